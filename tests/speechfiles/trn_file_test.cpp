/*
 * Checks the reader of ".trn" transcripts, which keeps the entries of one side and puts that side
 * into the tier's name. ReadTranscript goes through a file and its extension, while the other
 * tests call ReadTrnFile on the tier's stream directly. The text lines after an entry line are
 * gathered into that entry's label until something ends it.
 */
#include <gtest/gtest.h>

#include "label_file_robustness.h"
#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

// An entry ends at an empty line, at a "%" line or at the next entry line. A tag on the entry line
// is itself the text, and the lines below it are then ignored. "&" separates the first text from
// the second.
const char kTrn[] =
    "header line\n"
    "% comment\n"
    "0001 00001.500-00002.750 L\n"
    "はい & ハイ\n"
    "です\n"
    "\n"
    "0002 00003.000-00004.000 R\r\n"
    "そう です & ソウ デス\r\n"
    "%\n"
    "ignored after the comment\n"
    "0003 00005.000-00006.000 R <laugh>\n"
    "ignored after a tag\n"
    "0004 00007.000-00008.000 R\n"
    "ええ\n";

TEST(TrnFile, TakesTheEntriesOfOneSideAndNamesTheTierAfterIt) {
    TempFolder tmp;
    LabelTier tier;
    ASSERT_EQ(ReadTranscript(tier, tmp, "conv.trn", kTrn, 'R'), 0);
    EXPECT_EQ(tier.baseName, "conv-R");
    ASSERT_EQ(Texts(tier), (TextList{"そうです", "<laugh>", "ええ"}));
    EXPECT_EQ(U(tier.text2[0]), "ソウデス");
    EXPECT_EQ(tier.orig_filebase[0], "0002");
    EXPECT_EQ(tier.filebase[0], "conv-R");
    EXPECT_FLOAT_EQ(tier.ti[0], 3.0f);
    EXPECT_FLOAT_EQ(tier.tf[0], 4.0f);
    EXPECT_DOUBLE_EQ(tier.orig_ti[1], 5.0);
    EXPECT_DOUBLE_EQ(tier.orig_tf[2], 8.0);
    EXPECT_EQ(tier.lstf[2], tier.tf[2]);
    EXPECT_EQ(tier.speakerNo[2], 1);

    ASSERT_EQ(ReadTranscript(tier, tmp, "conv.TRN", kTrn, 'L'), 0);
    EXPECT_EQ(tier.baseName, "conv-L");
    ASSERT_EQ(Texts(tier), (TextList{"はいです"}));
    // The second text line has no "&", so it adds to the first text alone. Spaces inside the texts
    // are dropped.
    EXPECT_EQ(U(tier.text2[0]), "ハイ");

    // Side 0 matches no entry, which gives an empty tier but no error.
    ASSERT_EQ(ReadTranscript(tier, tmp, "conv.trn", kTrn, 0), 0);
    EXPECT_EQ(tier.baseName, "conv-");
    EXPECT_EQ(tier.nLabels, 0);
}

TEST(TrnFile, TextsStayWithinTheirCells) {
    std::string trn = "h\n0001 00001.500-00002.750 L\n";
    // Offers 40 * 100 = 4000 characters to each text; 1535 of them may be kept.
    for (int i = 0; i < 40; ++i)
        trn += std::string(100, 'a') + " & " + std::string(100, 'b') + "\n";
    LabelTier tier;
    tier.Allocate(4);
    tier.file.Adopt(MemoryStream(trn));
    tier.ReadTrnFile('L');
    ASSERT_EQ(tier.nLabels, 1);
    EXPECT_EQ(tier.text1[0], std::string(1535, 'a'));
    EXPECT_EQ(tier.text2[0], std::string(1535, 'b'));
}

TEST(TrnFile, CorruptFilesReadSafely) {
    ExpectReadsSafely(S(kTrn), [](LabelTier& t) { t.ReadTrnFile('R'); });
}

}  // namespace
}  // namespace kelvora::testing
