#include "batch/mora_count.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

constexpr char kMoraHeader[] =
    "filebase\tti\ttf\ttext1\tfilebase_orig\tti_orig\ttf_orig\tlsti\tlstf\ttext2\tdur\tls_dur\t"
    "label1\tcnt_mora\tcnt_colon\tcnt_hat\tlabel5\n";

// An input row: the cells after filebase, ti, tf and the texts keep fixed
// values; the pauses are given.
std::string InputRow(const std::string& filebase, const std::string& ti, const std::string& tf,
                     const std::string& text1, const std::string& text2,
                     const std::string& pauses = "\t") {
    return filebase + "\t" + ti + "\t" + tf + "\t" + text1 + "\torig\t1.0\t2.0\t\t\t" + text2 +
           "\t0.5\t\tL1\tL2\tL3\tL4\tL5\t" + pauses + "\n";
}

std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        if (!line.empty() && line.back() == '\t') cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

// The text in CP932, as the lists hold it.
std::string Cp932(const TempFolder& tmp, const std::string& utf8) {
    const std::string in = tmp.Write("utf8.txt", utf8);
    const std::string cmd = "iconv -f UTF-8 -t CP932 '" + in + "' > '" + tmp / "cp932.txt" + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return TempFolder::Read(tmp / "cp932.txt");
}

int Count(const std::string& list) {
    BatchJob job;
    job.list = list;
    return CountMoraInList(job);
}

TEST(MoraCount, OutputIsNamedAfterTheListWithoutItsExtension) {
    EXPECT_EQ(MoraCountPath("/c/a.ctr"), "/c/a-moracount.ctr");
    EXPECT_EQ(MoraCountPath("/c/a.b.txt"), "/c/a.b-moracount.ctr");
    EXPECT_EQ(MoraCountPath("noext"), "noext-moracount.ctr");
}

TEST(MoraCount, RowsCarryCountsPausesAndCleanTexts) {
    TempFolder tmp;
    const std::string hai = Cp932(tmp, "はい");
    const std::string list = tmp.Write("a.ctr",
                                       "filebase\tti\ttf\ttext1\n"  // a header row: no output
                                       "# a comment\n\n" +
                                           InputRow("x_headset", "1.0", "2.5", "a:b^", hai) +
                                           InputRow("x_egg", "3.0", "4.0", "c", "d::^^") +
                                           InputRow("y", "9.0", "9.5", "e", "f", "0.7\t0.8") +
                                           InputRow("z", "10.0", "10.25", "g", "h"));
    ASSERT_EQ(Count(list), 0);
    const std::string out = TempFolder::Read(tmp / "a-moracount.ctr");
    ASSERT_EQ(out.substr(0, sizeof kMoraHeader - 1), kMoraHeader);
    const auto rows = Rows(out.substr(sizeof kMoraHeader - 1));
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& r : rows) ASSERT_EQ(r.size(), 21u);
    // File bases lose their channel words with the separator before them.
    EXPECT_EQ(rows[0][0], "x");
    EXPECT_EQ(rows[1][0], "x");
    // Morae of text2; the larger colon and caret counts of both texts.
    EXPECT_EQ(rows[0][13], "2");
    EXPECT_EQ(rows[0][14], "1");
    EXPECT_EQ(rows[0][15], "1");
    EXPECT_EQ(rows[1][13], "1");
    EXPECT_EQ(rows[1][14], "2");
    EXPECT_EQ(rows[1][15], "2");
    // Pauses: the first has no row before it; the next line's ti gives the pause after.
    EXPECT_EQ(rows[0][17], "-1");
    EXPECT_EQ(rows[0][18], "0.500");
    EXPECT_EQ(rows[1][17], "0.500");
    EXPECT_EQ(rows[1][18], "5.000");
    // Given pauses are copied and leave the previous end where it was.
    EXPECT_EQ(rows[2][17], "0.7");
    EXPECT_EQ(rows[2][18], "0.8");
    EXPECT_EQ(rows[3][17], "6.000");
    EXPECT_EQ(rows[3][18], "-1");  // no line after the last
    // The other cells as they came, and the clean texts last.
    EXPECT_EQ(rows[0][1], "1.0");
    EXPECT_EQ(rows[0][2], "2.5");
    EXPECT_EQ(rows[0][3], "a:b^");
    EXPECT_EQ(rows[0][4], "orig");
    EXPECT_EQ(rows[0][9], hai);
    EXPECT_EQ(rows[0][10], "0.5");
    EXPECT_EQ(rows[0][12], "L1");
    EXPECT_EQ(rows[0][16], "L5");
    EXPECT_EQ(rows[0][19], "ab");
    EXPECT_EQ(rows[0][20], hai);
}

TEST(MoraCount, MissingListOrOutputHaveTheirCodes) {
    TempFolder tmp;
    EXPECT_EQ(Count(tmp / "none.ctr"), -1);
    const std::string list = tmp.Write("b.ctr", InputRow("x", "1", "2", "a", "b"));
    std::filesystem::create_directories(tmp / "b-moracount.ctr");
    EXPECT_EQ(Count(list), -2);
}

}  // namespace
}  // namespace kelvora
