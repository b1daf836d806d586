// Feeds arbitrary bytes to one transcription reader, chosen when the target is
// built (KELVORA_TRANSCRIPT_READER, an index into kReaders), into a fresh tier,
// and stops on the first broken tier invariant: a label count outside the
// capacity, a string over its field's limit or a time that is not finite.

#include <cstdint>

#include "fuzz_input.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/label_tier_checks.h"

namespace {

using kelvora::LabelTier;

// The readers behind the label-file dispatcher; the two-sided formats are read
// for each side.
void (*const kReaders[])(LabelTier&, signed char) = {
    [](LabelTier& t, signed char side) { t.ReadTxtFile(side); },
    [](LabelTier& t, signed char) { t.ReadTrsFile(); },
    [](LabelTier& t, signed char) { t.ReadStmFile(); },
    [](LabelTier& t, signed char) { t.ReadLcfFile(); },
    [](LabelTier& t, signed char) { t.ReadLabFile(); },
    [](LabelTier& t, signed char) { t.ReadEspFile(); },
    [](LabelTier& t, signed char side) { t.ReadTrnFile(side); },
    [](LabelTier& t, signed char) { t.ReadLabsFile(); },
    [](LabelTier& t, signed char) { t.ReadSegFile(); },
    [](LabelTier& t, signed char) { t.ReadTextGridFile(); },
};
static_assert(KELVORA_TRANSCRIPT_READER >= 0 &&
              KELVORA_TRANSCRIPT_READER < static_cast<int>(sizeof kReaders / sizeof kReaders[0]));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (signed char side : {'L', 'R'}) {
        LabelTier tier;
        tier.Allocate(64);
        tier.file.Adopt(kelvora::fuzz::Stream(data, size));
        kReaders[KELVORA_TRANSCRIPT_READER](tier, side);
        kelvora::fuzz::Check("transcript_file_fuzz", kelvora::testing::BrokenTierInvariant(tier));
    }
    return 0;
}
