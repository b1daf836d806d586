/*
 * Checks the reader of dialogue files in which each utterance is spread over lines for time (T),
 * side (S) and text (X). The reader keeps one side, and as the format has no end times, a label
 * ends where the next one of the same side starts. The last utterance of a side therefore has no
 * end and is left out.
 */
#include <gtest/gtest.h>

#include "label_file_robustness.h"
#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

// Also holds an unknown key, a line without a colon and an utterance without a side; none of them
// may add a label.
const char kDialogue[] =
    "@0001:T 1.0\n@0001:S L\n@0001:X はい\n"
    "@0002:T 2.0\r\n@0002:S R\r\n@0002:X ええ\r\n"
    "@0003:T 3.0\n@0003:S L\n@0003:Q ignored\n@0003:X そう です\n"
    "@0004:T 4.5\n@0004:S L\n@0004:X うん\n"
    "@0005:T 5.0\n@0005:S R\n@0005:X ね\n"
    "no colon here\n"
    "@0006:T 6.0\n@0006:X no side\n";

TEST(TxtFile, KeepsOneSideEachLabelEndingWhereTheNextStarts) {
    TempFolder tmp;
    LabelTier tier;
    ASSERT_EQ(ReadTranscript(tier, tmp, "dlg.txt", kDialogue, 'L'), 0);
    ASSERT_EQ(Texts(tier), (TextList{"はい", "そう です"}));
    EXPECT_FLOAT_EQ(tier.ti[0], 1.0f);
    // The end is 3.0, the next start on side L, and not 2.0, where the other side speaks. The
    // utterance at 4.5 only supplies an end.
    EXPECT_FLOAT_EQ(tier.tf[0], 3.0f);
    EXPECT_FLOAT_EQ(tier.ti[1], 3.0f);
    EXPECT_FLOAT_EQ(tier.tf[1], 4.5f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tier.filebase[i], "dlg");
        EXPECT_EQ(tier.speakerNo[i], 1);
        EXPECT_EQ(tier.sortIndex[i], i);
        EXPECT_EQ(tier.lsti[i], tier.ti[i]);
        EXPECT_EQ(tier.lstf[i], tier.tf[i]);
        EXPECT_EQ(tier.orig_ti[i], -1);
    }

    ASSERT_EQ(ReadTranscript(tier, tmp, "dlg.TXT", kDialogue, 'R'), 0);
    ASSERT_EQ(Texts(tier), (TextList{"ええ"}));
    EXPECT_EQ(tier.speakerNo[0], 2);
    EXPECT_FLOAT_EQ(tier.tf[0], 5.0f);
}

TEST(TxtFile, WithoutASideTheTierIsEmpty) {
    TempFolder tmp;
    LabelTier tier;
    // Side 0 matches no utterance, and the read still succeeds.
    ASSERT_EQ(ReadTranscript(tier, tmp, "dlg.txt", kDialogue, 0), 0);
    EXPECT_EQ(tier.nLabels, 0);
}

TEST(TxtFile, CorruptFilesReadSafely) {
    ExpectReadsSafely(S(kDialogue), [](LabelTier& t) { t.ReadTxtFile('L'); });
}

}  // namespace
}  // namespace kelvora::testing
