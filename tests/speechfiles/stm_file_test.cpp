/*
 * Reads .stm transcripts and checks that spaces and parts in angle or square brackets leave the
 * text, while round brackets stay. A line without quotes is skipped and reading goes on.
 */
#include <gtest/gtest.h>

#include "label_file_robustness.h"
#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

const char kStm[] =
    "rec \"A\" 0.50 1.75 <o,f0,male> はい そう <unk> です [noise] ね\n"
    "rec \"B\" 2.00 3.00 <o,f0,female>  [1] first part [2] second part\r\n"
    "broken line without quotes\n"
    "rec \"A\" 4.00 4.50 <o> (あ)\n";

TEST(StmFile, DropsBracketedPartsAndSpaces) {
    TempFolder tmp;
    LabelTier tier;
    ASSERT_EQ(ReadTranscript(tier, tmp, "x.stm", kStm), 0);
    // The first text continues after [noise], but the second stops at [2], so "second part" is
    // missing.
    ASSERT_EQ(Texts(tier), (TextList{"はいそうですね", "firstpart", "(あ)"}));
    EXPECT_FLOAT_EQ(tier.ti[0], 0.5f);
    EXPECT_FLOAT_EQ(tier.tf[0], 1.75f);
    EXPECT_FLOAT_EQ(tier.ti[1], 2.0f);
    EXPECT_FLOAT_EQ(tier.tf[2], 4.5f);
    // The quoted A and B do not affect the speaker, and the file base stays empty.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tier.speakerNo[i], 0);
        EXPECT_EQ(tier.filebase[i], "");
    }
}

TEST(StmFile, CorruptFilesReadSafely) {
    ExpectReadsSafely(S(kStm), [](LabelTier& t) { t.ReadStmFile(); });
}

}  // namespace
}  // namespace kelvora::testing
