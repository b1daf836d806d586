/*
 * Reads .lcf transcripts and checks labels, speakers, pauses and the order by start time. Labels
 * keep their file order, pauses are appended behind them, and sortIndex gives the order in time.
 * Text may be Shift_JIS or ISO-2022-JP and ends up as the same Shift_JIS bytes.
 */
#include <gtest/gtest.h>

#include "label_file_robustness.h"
#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

const char kLcf[] =
    "0.5 1.0 A: はい? ab\n"
    "1.0 0.8 A: dropped\n"
    "1.5  2.0   A:  そう\\\r\n"
    "0.2 0.6 B: ええ\n"
    "x\n"
    "2.5 3.0 C: うん\n"
    "2.8 4.0 X: よ\n";

TEST(LcfFile, OrdersLabelsByStartAndAddsPausesAfterTheFileLabels) {
    TempFolder tmp;
    LabelTier tier;
    // The half-width question mark becomes full-width and the "ab" after it is gone, while the
    // closing backslash turns into ＠. The lines of C and X both get speaker 2; they overlap, so no
    // pause lies between them.
    ASSERT_EQ(ReadTranscript(tier, tmp, "s.lcf", kLcf), 0);
    // The line whose end is not after its start is dropped; one pause fills the
    // gap between the two A lines.
    ASSERT_EQ(Texts(tier), (TextList{"はい？", "そう＠", "ええ", "うん", "よ", "＄"}));
    const int speakers[] = {0, 0, 1, 2, 2, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tier.speakerNo[i], speakers[i]) << i;
        EXPECT_EQ(tier.filebase[i], "s");
    }
    EXPECT_FLOAT_EQ(tier.ti[5], 1.0f);
    EXPECT_FLOAT_EQ(tier.tf[5], 1.5f);
    // Starts by index are 0.5, 1.5, 0.2, 2.5, 2.8 and 1.0, so index 2 comes first and the pause at
    // index 5 comes third.
    const int order[] = {2, 0, 5, 1, 3, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tier.sortIndex[i], order[i]) << i;
}

TEST(LcfFile, Iso2022JpTextReadsLikeItsShiftJisTwin) {
    const char kLine[] = "0.5 1.0 L: 笑い声です、ね？\n";
    TempFolder tmp;
    LabelTier jis;
    LabelTier sjis;
    std::string path = WriteConverted(tmp, "jis.lcf", kLine, "ISO-2022-JP");
    // Without an escape byte in the file, the comparison would not exercise the ISO-2022-JP path.
    ASSERT_NE(TempFolder::Read(path).find('\x1b'), std::string::npos);
    ASSERT_EQ(jis.ReadLabelFile(path, 0, 0.0), 0);
    ASSERT_EQ(ReadTranscript(sjis, tmp, "sjis.LCF", kLine), 0);
    ASSERT_EQ(jis.nLabels, 1);
    ASSERT_EQ(sjis.nLabels, 1);
    EXPECT_EQ(U(jis.text1[0]), "笑い声です、ね？");
    EXPECT_EQ(jis.text1[0], sjis.text1[0]);
}

TEST(LcfFile, AJisPairOutsideTheRangeEndsTheText) {
    TempFolder tmp;
    LabelTier tier;
    // The pair ">P" is 笑. The next pair is "$" and a space, and 0x20 lies below 0x21, the lowest
    // byte of a JIS pair.
    ASSERT_EQ(tier.ReadLabelFile(tmp.Write("a.lcf", "0 1 A: \x1b$B>P$ \x1b(B\n"), 0, 0.0), 0);
    ASSERT_EQ(tier.nLabels, 1);
    EXPECT_EQ(U(tier.text1[0]), "笑");
}

TEST(LcfFile, PausesStopAtTheTierCapacity) {
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += std::to_string(i) + " " + std::to_string(i) + ".5 A: \x82\xa0\n";
    LabelTier tier;
    tier.Allocate(50);
    tier.file.Adopt(MemoryStream(many));
    tier.ReadLcfFile();
    EXPECT_EQ(tier.nLabels, 50);  // 40 lines and 10 of their 39 pauses
    EXPECT_EQ(tier.text1[49], "\x81\x90");
}

TEST(LcfFile, CorruptFilesReadSafely) {
    // The added line brings escape sequences, which kLcf itself lacks, so the JIS decoding is
    // covered too.
    ExpectReadsSafely(S(kLcf) + "3 4 A: \x1b$B>P$$\x1b(B\n", [](LabelTier& t) { t.ReadLcfFile(); });
}

}  // namespace
}  // namespace kelvora::testing
