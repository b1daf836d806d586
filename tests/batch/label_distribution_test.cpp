/*
 * Checks how labels of a second tier are counted and timed inside the function labels of a first
 * tier. The first test covers the lookups that turn a base name, a function label and a category
 * label into table indexes. The others build tiers in memory, add pairs of them with
 * CountLabelDistribution and end with an index of -1, after which the summed table is read from
 * the file. The tables are indexed by speaker, function code and category, and category 0 is the
 * total.
 */
#include "batch/label_distribution.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

// A first tier uses label2, its function label; a second tier uses text1 and label4, which give
// the category.
struct Label {
    float ti, tf;
    std::string text1, label2, label4;
};

std::unique_ptr<LabelTier> Tier(const std::string& baseName, const std::vector<Label>& labels) {
    auto tier = std::make_unique<LabelTier>();
    // Makes the room before the loop writes by index. A test with more than 16 labels needs a
    // larger number here.
    tier->Allocate(16);
    tier->baseName = baseName;
    for (size_t i = 0; i < labels.size(); ++i) {
        tier->ti[i] = labels[i].ti;
        tier->tf[i] = labels[i].tf;
        tier->text1[i] = labels[i].text1;
        tier->labelColumns[i][2] = labels[i].label2;
        tier->labelColumns[i][4] = labels[i].label4;
    }
    tier->nLabels = static_cast<int>(labels.size());
    return tier;
}

// The row of a category in the table, cells split at tabs (the first two are
// "" and the name).
std::vector<std::string> TableRow(const std::string& file, const std::string& category) {
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
        // With position 0, rfind tests the start of the line alone. The tabs on both sides make nd
        // match the row nd and not mnd. Function code n stands in cell n + 1, so "bl", code 3, is
        // cell 4.
        if (line.rfind("\t" + category + "\t", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        return cells;
    }
    return {};
}

TEST(LabelDistribution, CodesAndCategoriesTakeTheFirstMatchInTableOrder) {
    // Both FQZ and MQV occur in this name, and FQZ decides. An unknown speaker gives -1, because 0
    // is a real one.
    EXPECT_EQ(DistributionSpeaker("rec-FQZ-MQV"), 0);
    EXPECT_EQ(DistributionSpeaker("x_MQV"), 6);
    EXPECT_EQ(DistributionSpeaker("nobody"), -1);
    const struct {
        const char* label2;
        // "sp+" also contains "sp" but must give 1, not 13. "xax-ds" comes out as 11, the column
        // of ax, and not as 2, the column of ds. An unknown label gives 0.
        int code;
    } codes[] = {{"sp+", 1}, {"sp", 13}, {"xax-ds", 11}, {"hp", 31}, {"su", 23}, {"zz", 0}};
    for (const auto& c : codes) EXPECT_EQ(FunctionCode(c.label2), c.code) << c.label2;
    const struct {
        const char* text1;
        const char* label4;
        int category;
    } categories[] = {{"", "nd", 12},   {"a", "mnd", 2}, {"a", "mud", 2}, {"a", "nd", 1},
                      {"a", "shnd", 6}, {"a", "tr", 8},  {"a", "no", 9},  {"a", "tb", 10},
                      {"a", "", 11},    {"a", "ud", 3},  {"a", "fd", 5},  {"a", "ti", 7}};
    for (const auto& c : categories) {
        EXPECT_EQ(LabelCategory(c.text1, c.label4), c.category) << c.text1 << "/" << c.label4;
    }
}

TEST(LabelDistribution, CountsSecondTierLabelsInsideEachFunctionLabel) {
    TempFolder tmp;
    const std::string out = tmp / "distribution.txt";
    // h0 (1 .. 5, "sp+"): j0 starts with it (not counted), j1 and j2 inside,
    // j3 ends after it and stops the walk, j4 would be inside again.
    const auto tier1 = Tier("s-MQX-1", {{1.0f, 5.0f, "q", "sp+", ""}, {6.0f, 7.0f, "q", "ds", ""}});
    const auto tier2 = Tier("s-MQX-2", {{1.0f, 2.0f, "a", "", "nd"},
                                        {2.0f, 2.5f, "a", "", "nd"},
                                        {3.0f, 3.25f, "", "", ""},
                                        {4.0f, 6.0f, "a", "", "ud"},
                                        {6.5f, 6.75f, "a", "", "fu"}});
    LabelDistribution tables;
    ASSERT_EQ(CountLabelDistribution(tables, 0, *tier1, *tier2, out), 0);
    // Passes the same tiers again, but the counts below stay at 1, so a call with -1 adds nothing.
    ASSERT_EQ(CountLabelDistribution(tables, -1, *tier1, *tier2, out), 0);
    // Speaker 4 is MQX, taken from the base name. Under "sp+", j1 gives 2.5 - 2.0 = 0.5 s.
    EXPECT_FLOAT_EQ(tables.seconds[4][1][1], 0.5f);
    EXPECT_EQ(tables.counts[4][1][1], 1);
    EXPECT_EQ(tables.counts[4][1][kNonUtterance], 1);
    EXPECT_EQ(tables.counts[4][1][0], 1);  // the non-utterance is not in the total
    // h1 ("ds", 6 .. 7): only j4 starts after it.
    EXPECT_EQ(tables.counts[4][2][4], 1);
    EXPECT_EQ(tables.counts[4][2][0], 1);
    EXPECT_EQ(tables.counts[4][2][3], 0);

    const std::string file = TempFolder::Read(out);
    EXPECT_EQ(file.substr(0, file.find('\n') + 1),
              "\t\tsp+\tds\tbl\tan\tbt\tsy\tlt\tdp\tdc\tuc\tax\teb\tsp\trt\tth\tbc\tnt\tcm\trl\tcr"
              "\tad\tit\tsu\tct\tst\tcf\tet\tvg\tht\tex\tch\tfu\n");
    const std::vector<std::string> total = TableRow(file, "total");
    ASSERT_EQ(total.size(), 2u + 32u);
    EXPECT_EQ(total[2], "0.500");  // column 1 ("sp+")
    EXPECT_EQ(total[3], "0.250");  // column 2 ("ds")
    EXPECT_EQ(total[4], "0.000");
    EXPECT_EQ(TableRow(file, "non-utterance")[2], "0.250");
    EXPECT_EQ(TableRow(file, "nd")[2], "0.500");
    // One header line, then the total and the twelve categories.
    int rows = 0;
    for (char c : file) rows += c == '\n';
    EXPECT_EQ(rows, 1 + 13);
}

TEST(LabelDistribution, LaterPairsAddUpAndTheSpeakersAreSummed) {
    TempFolder tmp;
    const std::string out = tmp / "distribution.txt";
    const auto a1 = Tier("FQZ-a", {{0.0f, 10.0f, "q", "bl", ""}});
    const auto a2 = Tier("FQZ-b", {{1.0f, 2.0f, "a", "", "no"}});
    const auto b1 = Tier("MJZ-a", {{0.0f, 10.0f, "q", "bl", ""}});
    const auto b2 = Tier("MJZ-b", {{1.0f, 1.5f, "a", "", "no"}});
    const auto none = Tier("other", {{0.0f, 10.0f, "q", "bl", ""}});
    LabelDistribution tables;
    ASSERT_TRUE(WriteDistributionHeader(tables, out));
    ASSERT_EQ(CountLabelDistribution(tables, 1, *a1, *a2, out), 0);
    ASSERT_EQ(CountLabelDistribution(tables, 2, *b1, *b2, out), 0);
    // The base name other holds no known speaker, so this pair must add nothing. The sum stays 1.0
    // + 0.5 = 1.5 s; counting b2 again would make it 2.0.
    ASSERT_EQ(CountLabelDistribution(tables, 3, *none, *b2, out), 0);
    ASSERT_EQ(CountLabelDistribution(tables, -1, *a1, *a2, out), 0);
    EXPECT_EQ(TableRow(TempFolder::Read(out), "no")[4], "1.500");  // column 3 ("bl")
    EXPECT_EQ(TableRow(TempFolder::Read(out), "total")[4], "1.500");
    // A new header clears the tables.
    ASSERT_TRUE(WriteDistributionHeader(tables, out));
    // Speaker FQZ, "bl", category no: the first pair had counted one label here.
    EXPECT_EQ(tables.counts[0][3][9], 0);
}

}  // namespace
}  // namespace kelvora
