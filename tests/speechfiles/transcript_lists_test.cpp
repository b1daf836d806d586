/*
 * Checks two list writers that work through the global labelTiers[0]. One writes a cleaned text
 * per label, the other reads a .labs file and lists times, sides and the total length. Since the
 * tier is shared, its content outlasts a call.
 */
#include "speechfiles/transcript_lists.h"

#include <gtest/gtest.h>

#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

TEST(TranscriptLists, CleanTextListHasOneCleanTextPerLabel) {
    LabelTier& t = labelTiers[0];
    t.CreateNew("x", "", 0.0, 8);
    const char* texts[] = {"<笑>", "あい、う\t", "(F えー)"};
    for (int i = 0; i < 3; ++i) {
        t.InsertLabel(i * 1.0f, i + 0.5f, i, "x");
        t.text1[i] = S(texts[i]);
    }
    TempFolder tmp;
    ASSERT_EQ(WriteCleanTextList(tmp / "list", 1, "|"), 0);
    // The name "list" gets .txt added, while "zero.txt" below keeps its own. The separator follows
    // each text, even the last.
    EXPECT_EQ(U(TempFolder::Read(tmp / "list.txt")), "　|\nあい、う|\nF えー|\n");
    ASSERT_EQ(WriteCleanTextList(tmp / "zero.txt", 0, ""), 0);
    EXPECT_EQ(U(TempFolder::Read(tmp / "zero.txt")), "\nあいう\nFえー\n");
    EXPECT_EQ(U(t.text1[1]), "あい、う");  // the tab is gone from the label too
    EXPECT_EQ(WriteCleanTextList("/nonexistent-folder/l", 0, ""), 1);
    // The tier is global, so its labels would otherwise remain for later tests.
    t.Free();
}

TEST(TranscriptLists, LabsListKeepsLinesWithTimeAndSumsHours) {
    TempFolder tmp;
    std::string list = tmp.Write("lists/a.labs",
                                 "1\tA01-10\t0.5\t1.0\tL\tx\n"
                                 "2\tA01-10\t2.0\t1.0\tL\ty\n"
                                 "3\tB02-0\t0\t1799.5\tR\tz\n"
                                 "4\tnodash\t0\t1\tL\tw\n"
                                 "5\tA01-10\t0\t1\tL\tv\n");
    ASSERT_EQ(ConvertLabsList(list), 0);
    EXPECT_EQ(labelTiers[0].ext, "labs");
    EXPECT_EQ(TempFolder::Read(tmp / "lists/a-listout.txt"),
              "NUV0A01\t10.5001\t11.0001\tL\n"
              "NUV0B02\t0.0001\t1799.5001\tR\n"
              "total length =\t0.5000\thours.\n");
    EXPECT_EQ(ConvertLabsList(tmp / "missing.labs"), 1);
}

}  // namespace
}  // namespace kelvora::testing
