/*
 * Reads .seg transcripts, in which a line gives only the end time of its label. The start is taken
 * from the end of the label before it, beginning at 0. Nothing counts as a label until the header
 * has ended.
 */
#include <gtest/gtest.h>

#include "label_file_robustness.h"
#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

const char kSeg[] =
    "header\n"
    "more header\n"
    "# end of header\n"
    "1.5 x はい\n"
    "0 x skipped\n"
    "3.0\t121\tええ extra\r\n";

TEST(SegFile, EachLabelStartsWhereThePreviousEnded) {
    TempFolder tmp;
    LabelTier tier;
    // The line with end time 0 gives no label and does not move the start, so the second label
    // still begins at 1.5. Its text stops at the space before "extra".
    ASSERT_EQ(ReadTranscript(tier, tmp, "s.seg", kSeg), 0);
    ASSERT_EQ(Texts(tier), (TextList{"はい", "ええ"}));
    EXPECT_FLOAT_EQ(tier.ti[0], 0.0f);
    EXPECT_FLOAT_EQ(tier.tf[0], 1.5f);
    EXPECT_FLOAT_EQ(tier.ti[1], 1.5f);
    EXPECT_FLOAT_EQ(tier.tf[1], 3.0f);
    EXPECT_EQ(tier.speakerNo[1], 1);
    EXPECT_EQ(tier.filebase[1], "s");
}

TEST(SegFile, AFileWithoutHeaderEndGivesNoLabels) {
    TempFolder tmp;
    LabelTier tier;
    ASSERT_EQ(ReadTranscript(tier, tmp, "s.SEG", "1.5 x a\n3.0 x b\n"), 0);
    EXPECT_EQ(tier.nLabels, 0);
}

TEST(SegFile, CorruptFilesReadSafely) {
    ExpectReadsSafely(S(kSeg), [](LabelTier& t) { t.ReadSegFile(); });
}

}  // namespace
}  // namespace kelvora::testing
