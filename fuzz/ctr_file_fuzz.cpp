// Feeds arbitrary bytes to the ".ctr" reader, once into a fresh tier and once
// appended with an offset onto a tier that holds three labels, and stops on the
// first broken invariant: a label count outside the capacity, a string over its
// field's limit, a time that is not finite, or a change to the labels held before.

#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/label_tier_checks.h"

namespace {

using kelvora::LabelTier;

void Check(const char* broken) {
    kelvora::fuzz::Check("ctr_file_fuzz", broken);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const LabelTier held = [] {
        LabelTier tier;
        tier.CreateNew("held", "", 0.0, 64);
        for (int i = 0; i < 3; ++i) {
            tier.InsertLabel(i * 1.0f, i * 1.0f + 0.5f, i, "held");
            tier.text1[i] = "known" + std::to_string(i);
        }
        return tier;
    }();

    LabelTier fresh;
    fresh.Allocate(64);
    // A channel-recording name sends every row through the participant lookup.
    fresh.baseName = "20210315-101500-000-c02";
    fresh.file.Adopt(kelvora::fuzz::Stream(data, size));
    fresh.ReadCtrFile(0.0);
    Check(kelvora::testing::BrokenTierInvariant(fresh));

    LabelTier appended = held;
    appended.file.Adopt(kelvora::fuzz::Stream(data, size));
    appended.ReadCtrFile(7.5);
    Check(kelvora::testing::BrokenTierInvariant(appended));
    Check(appended.nLabels < 3 ? "held labels lost" : nullptr);
    for (int i = 0; i < 3; ++i) {
        Check(kelvora::testing::SameLabel(appended, held, i) ? nullptr : "held label changed");
    }
    return 0;
}
