/*
 * Checks a tool that reads a tab-separated table and writes a grid of counts beside it, with 27
 * value bins as lines and 8 tag classes as columns. A row passes the selector test first, then its
 * tag picks the column and its value picks the line. The helpers build input rows and expected
 * lines in the same layout, so that whole output lines can be compared. The class and bin rules
 * also have table tests of their own, free of files.
 */
#include "batch/histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/split_text.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::SplitText;
using testing::TempFolder;

// A table row of 40 columns with the tag in column 10, the value in column 29
// and the selector in column 36 (counted from 1).
std::string HistogramRow(const std::string& selector, const std::string& tag,
                         const std::string& value) {
    // Indices count from 0, so cells 9, 28 and 35 are columns 10, 29 and 36. The filler keeps the
    // other columns from being empty.
    std::vector<std::string> cells(40, "c");
    cells[9] = tag;
    cells[28] = value;
    cells[35] = selector;
    std::string row;
    for (const std::string& cell : cells) row += cell + "\t";
    return row + "\n";
}

// The 27 bin labels, in order.
std::vector<std::string> BinLabels() {
    // Two lines come before the whole-number bins, so bin q stands at index q + 14: "-12 ~ -11" at
    // 2 and "0 ~ 1" at 14. The 24 bins and three outer lines make 27.
    std::vector<std::string> labels = {"null", "~ -12"};
    for (int q = -12; q <= 11; ++q)
        labels.push_back(std::to_string(q) + " ~ " + std::to_string(q + 1));
    labels.push_back("12 ~");
    return labels;
}

// A line of the output: its label and the counts of classes 1 to 8.
std::string Line(const std::string& label, std::vector<int> counts) {
    // Resizing pads with zeros, so a caller lists counts only up to the last nonzero class: {0, 1}
    // means one row in class 2.
    counts.resize(8);
    std::string line = label;
    for (int c : counts) line += "\t" + std::to_string(c);
    return line;
}

class HistogramTest : public ::testing::Test {
  protected:
    // Takes the whole table text, header included, since the tool does not count the first line.
    // The output name is the list's name with "-hist" before the extension.
    std::vector<std::string> Run(const std::string& table) {
        job.list = tmp.Write("data.txt", table);
        EXPECT_EQ(HistogramFromDataFile(job), 0);
        return SplitText(TempFolder::Read(tmp / "data-hist.txt"), '\n');
    }
    TempFolder tmp;
    BatchJob job;
};

TEST_F(HistogramTest, AHeaderOnlyGivesTwentySevenLinesOfZeros) {
    const std::vector<std::string> lines = Run("a\tb\tc\n");
    const std::vector<std::string> labels = BinLabels();
    ASSERT_EQ(lines.size(), 27u);
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(lines[i], Line(labels[i], {})) << i;
}

// The selector "H?" is counted while "H " with a trailing space is not. The empty line in the
// middle does not end the table, as the two rows after it still count.
TEST_F(HistogramTest, RowsCountByClassAndBin) {
    const std::vector<std::string> lines =
        Run("header\n" + HistogramRow("H", "k3", "0.5") + HistogramRow("H", "g", "-12.5") +
            HistogramRow("H", "g", "12") + HistogramRow("H", "g", "-100") +
            HistogramRow("L", "k", "0.5") + HistogramRow("H", "b2", "3.2") +
            HistogramRow("H", "x", "3.2") + HistogramRow("H?", "f0", "-0.5") +
            HistogramRow("H ", "k", "0.5") + "\n" + HistogramRow("H", "g1", "40") +
            HistogramRow("H", "i", "-13"));
    ASSERT_EQ(lines.size(), 27u);
    const std::vector<std::string> labels = BinLabels();
    // Counts of classes 1 .. 8 by output line (from 1); every other line is zeros.
    const std::map<size_t, std::vector<int>> expected = {
        {1, {0, 1}},                     // g at -100: "null"
        {2, {0, 1, 0, 0, 0, 1}},         // g at -12.5, i at -13
        {14, {0, 0, 0, 0, 1}},           // f0 at -0.5 (selector "H?")
        {15, {1}},                       // k3 at 0.5; selectors "L" and "H " count nowhere
        {18, {0, 0, 0, 0, 0, 0, 0, 1}},  // b2; x counts nowhere
        {27, {0, 1, 1}},                 // g at 12, g1 at 40
    };
    for (size_t i = 0; i < labels.size(); ++i) {
        const auto found = expected.find(i + 1);
        const std::vector<int> counts =
            found == expected.end() ? std::vector<int>{} : found->second;
        EXPECT_EQ(lines[i], Line(labels[i], counts)) << "line " << i + 1;
    }
}

// Class 9 stands for no class, and such rows are left out of the grid. Tags match exactly, case
// and spaces included, except that a leading "b" is enough for class 8.
TEST(HistogramClass, TagsGiveTheirClasses) {
    const struct {
        const char* tag;
        int category;
    } cases[] = {{"k", 1}, {"k3", 1}, {"g", 2},  {"g1", 3}, {"k1", 4},   {"f", 5}, {"f0", 5},
                 {"i", 6}, {"g2", 7}, {"b", 8},  {"b2", 8}, {"bx y", 8}, {"x", 9}, {"", 9},
                 {"K", 9}, {"k2", 9}, {"g3", 9}, {"f1", 9}, {" k", 9}};
    for (const auto& c : cases) EXPECT_EQ(HistogramClass(c.tag), c.category) << c.tag;
}

TEST(HistogramLine, ValuesGoToTheirBins) {
    const struct {
        double value;
        int line;  // 0-based
    } cases[] = {{-100.0, 0}, {-100.5, 1}, {-12.0001, 1}, {-12.0, 2},  {-11.5, 2},
                 {-0.5, 13},  {0.0, 14},   {0.999, 14},   {11.99, 25}, {12.0, 26},
                 {1e9, 26},   {-1e9, 1},   {NAN, -1}};
    for (const auto& c : cases) EXPECT_EQ(HistogramLine(c.value), c.line) << c.value;
}

TEST_F(HistogramTest, AMissingTableOrOutputIsReported) {
    job.list = tmp / "missing.txt";
    EXPECT_EQ(HistogramFromDataFile(job), -1);
    // A folder bearing the output's name cannot be opened as a file, which forces the write
    // failure.
    std::filesystem::create_directories(tmp / "blocked-hist.txt");
    job.list = tmp.Write("blocked.txt", "header\n");
    EXPECT_EQ(HistogramFromDataFile(job), -2);
}

}  // namespace
}  // namespace kelvora
