/*
 * Reads .lab lines of start, end and text into a tier and checks which lines become labels and how
 * their cells are cut, then runs the reader over damaged input.
 */
#include <gtest/gtest.h>

#include "label_file_robustness.h"
#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

TEST(LabFile, ReadsStartEndAndTextWithinTheirCells) {
    std::string longText;
    for (int i = 0; i < 200; ++i) longText += "あ";
    // Six lines give three labels: "x", the blank line and the lone "1.5" lack the cells for one
    // and are skipped.
    std::string lab =
        "0.5 1.25 はい そう\n"
        "x\n"
        "\n"
        "1.5\n"
        "  2.0    3.0   " +
        longText +
        "\r\n"
        "4.000000000000000099 5.5 a\n";
    TempFolder tmp;
    LabelTier tier;
    ASSERT_EQ(ReadTranscript(tier, tmp, "p.lab", lab), 0);
    ASSERT_EQ(tier.nLabels, 3);
    EXPECT_EQ(U(tier.text1[0]), "はい そう");
    EXPECT_FLOAT_EQ(tier.ti[0], 0.5f);
    EXPECT_FLOAT_EQ(tier.tf[0], 1.25f);
    // The stored kana take two bytes, so 127 of them make 254.
    EXPECT_EQ(tier.text1[1].size(), 254u);  // 255 bytes, cut before a split character
    EXPECT_FLOAT_EQ(tier.ti[1], 2.0f);
    EXPECT_FLOAT_EQ(tier.ti[2], 4.0f);  // 15 characters of the cell
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tier.speakerNo[i], 1);
        EXPECT_EQ(tier.filebase[i], "p");
    }
}

TEST(LabFile, CorruptFilesReadSafely) {
    ExpectReadsSafely(S("0.5 1.25 はい そう\n1 2 b\n2 3 ええ\n"),
                      [](LabelTier& t) { t.ReadLabFile(); });
}

}  // namespace
}  // namespace kelvora::testing
