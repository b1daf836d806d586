/*
 * Reads small .labs transcripts through ReadTranscript and checks the labels left in the tier. The
 * number after the dash in the second column is an offset added to both times, and a line without
 * a dash stops the reading.
 */
#include <gtest/gtest.h>

#include "label_file_robustness.h"
#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

const char kLabs[] =
    "1 A01-10.5 0.5 1.0 L はい ハイ\n"
    "2\tA01-10.5\t1.5\t2.0\t2\tええ\r\n"
    "3 A01-10.5 2.5 3.0 そう ソウ\n"
    "4 nodash 3.5 4.0 L x\n"
    "5 A01-10.5 4.5 5.0 L y\n";

TEST(LabsFile, AddsTheOffsetAndTakesTheSideOrTheText) {
    TempFolder tmp;
    LabelTier tier;
    ASSERT_EQ(ReadTranscript(tier, tmp, "l.labs", kLabs), 0);
    ASSERT_EQ(Texts(tier), (TextList{"はい", "ええ", "そう"}));
    EXPECT_EQ(U(tier.text2[0]), "ハイ");
    EXPECT_EQ(tier.text2[1], "");
    EXPECT_EQ(U(tier.text2[2]), "ソウ");
    const int speakers[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tier.filebase[i], "NUV0A01");
        EXPECT_EQ(tier.speakerNo[i], speakers[i]);
    }
    // 0.5 plus the offset 10.5 gives 11.0, and the reader adds a further 0.0001.
    EXPECT_FLOAT_EQ(tier.ti[0], 11.0001f);
    EXPECT_FLOAT_EQ(tier.tf[2], 13.5001f);
}

TEST(LabsFile, ALineWithoutADashEndsTheReading) {
    TempFolder tmp;
    LabelTier tier;
    ASSERT_EQ(ReadTranscript(tier, tmp, "l.LABS", std::string("0 nodash 0 1 L x\n") + kLabs), 0);
    EXPECT_EQ(tier.nLabels, 0);
}

TEST(LabsFile, CorruptFilesReadSafely) {
    ExpectReadsSafely(S(kLabs), [](LabelTier& t) { t.ReadLabsFile(); });
}

}  // namespace
}  // namespace kelvora::testing
