/*
 * Reads space- and tab-separated .esp rows into a tier and checks how cells become label fields
 * and where long ones are cut, then runs the same reader over damaged input.
 */
#include <gtest/gtest.h>

#include "label_file_robustness.h"
#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

TEST(EspFile, ReadsSevenCellsWithTheirLimits) {
    std::string base(140, 'f');
    std::string longText(300, 't');
    // Five lines give four labels, because the blank one adds none. The third row overruns the
    // limits: its 140-byte name is cut to 127 and its 300-byte texts to 255.
    std::string esp =
        "rec1 0.5 1.0 B はい ハイ x\n"
        "rec2\t1.5\t2.0\tR\n"
        "\n" +
        base + " 2.5 3.0 A " + longText + " " + longText +
        "\n"
        "rec4 12345678901234567 4 L a\n";
    TempFolder tmp;
    LabelTier tier;
    ASSERT_EQ(ReadTranscript(tier, tmp, "e.esp", esp), 0);
    ASSERT_EQ(tier.nLabels, 4);
    EXPECT_EQ(tier.filebase[0], "rec1");
    EXPECT_EQ(U(tier.text1[0]), "はい");
    EXPECT_EQ(U(tier.text2[0]), "ハイ");
    EXPECT_EQ(tier.speakerNo[0], 2);
    EXPECT_EQ(tier.text1[1], "#");  // no fifth cell
    EXPECT_EQ(tier.text2[1], "");
    // R counts as speaker 2 like B above, while A gives 1.
    EXPECT_EQ(tier.speakerNo[1], 2);
    EXPECT_EQ(tier.filebase[2], base.substr(0, 127));
    EXPECT_EQ(tier.text1[2], longText.substr(0, 255));
    EXPECT_EQ(tier.text2[2], longText.substr(0, 255));
    EXPECT_EQ(tier.speakerNo[2], 1);
    EXPECT_FLOAT_EQ(tier.ti[3], 123456789012345.0f);  // 15 characters of the cell
}

TEST(EspFile, CorruptFilesReadSafely) {
    ExpectReadsSafely(S("rec1 0.5 1.0 B はい ハイ x\nrec2 1 2 A え\n"),
                      [](LabelTier& t) { t.ReadEspFile(); });
}

}  // namespace
}  // namespace kelvora::testing
