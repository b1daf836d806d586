/*
 * Adds up how long and how often second-tier labels occur within the function labels of a first
 * tier, split by speaker, function code and category. The sums live in the caller's
 * LabelDistribution from call to call: index 0 clears them, each index from 0 up adds a pair of
 * tiers, and a negative index appends the finished table to the file. That table shows seconds
 * only, while the counts stay in the structure.
 */
#include "batch/label_distribution.h"

#include <algorithm>
#include <cstdio>

#include "base/c_file.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr const char* kSpeakers[kDistributionSpeakers] = {"FQZ", "FVX", "FVQ", "MJZ",
                                                          "MQX", "MXZ", "MQV"};

// Tested in this order: the first contained gives the column.
constexpr struct {
    // A text is matched anywhere in the label, so a longer one must precede a shorter one it
    // contains: "sp+" stands before "sp", or it would get code 13 instead of 1.
    const char* text;
    int code;
} kFunctionTable[] = {
    {"ax", 11}, {"ds", 2},  {"bl", 3},  {"an", 4},  {"bt", 5},  {"sy", 6},  {"ad", 21},
    {"lt", 7},  {"dp", 8},  {"dc", 9},  {"uc", 10}, {"th", 15}, {"eb", 12}, {"sp+", 1},
    {"sp", 13}, {"rt", 14}, {"bc", 16}, {"nt", 17}, {"cm", 18}, {"rl", 19}, {"st", 25},
    {"cf", 26}, {"et", 27}, {"vg", 28}, {"ht", 29}, {"ex", 30}, {"ch", 31}, {"fu", 32},
    {"hp", 31}, {"cr", 20}, {"ct", 24}, {"it", 22}, {"su", 23},
};

constexpr struct {
    // "mnd" and "mud" come before "nd" and "ud" because they contain them; both give category 2.
    const char* text;
    int category;
} kCategoryTable[] = {
    {"sh", 6}, {"mnd", 2}, {"mud", 2}, {"nd", 1}, {"ud", 3}, {"ti", 7},
    {"ty", 8}, {"tl", 8},  {"tr", 8},  {"fu", 4}, {"fd", 5}, {"no", 9},
};
constexpr int kOthers = 10;      // "others(tb,fb)": a label4 of none of the above
constexpr int kNonLabeled = 11;  // an empty label4

// Indexed by category, so the order must follow the numbers of kCategoryTable and the constants
// after it.
constexpr const char* kCategoryNames[kLabelCategories] = {
    "total", "nd", "mnd",           "ud",          "fu",           "fd", "sh", "ti",
    "ty",    "no", "others(tb,fb)", "non-labeled", "non-utterance"};

// The nth heading belongs to function code n, in the order in which AppendTable prints its
// columns. The two leading tabs match the empty cell and the category name that begin each row.
constexpr char kHeader[] =
    "\t\tsp+\tds\tbl\tan\tbt\tsy\tlt\tdp\tdc\tuc\tax\teb\tsp\trt\tth\tbc\tnt\tcm\trl\tcr\tad\tit"
    "\tsu\tct\tst\tcf\tet\tvg\tht\tex\tch\tfu\n";

bool Contains(std::string_view text, const char* part) {
    return text.find(part) != std::string_view::npos;
}

int LabelCount(const LabelTier& t) {
    // Keeps the loops inside the allocated arrays if nLabels is larger than the capacity.
    return std::min(t.nLabels, t.capacity);
}

void CountPair(LabelDistribution& tables, const LabelTier& tier1, const LabelTier& tier2) {
    const int speaker = DistributionSpeaker(tier1.baseName);
    if (speaker < 0) return;
    for (int h = 0; h < LabelCount(tier1); ++h) {
        const int code = FunctionCode(tier1.labelColumns[h][2]);
        if (code == 0) continue;
        for (int j = 0; j < LabelCount(tier2); ++j) {
            // Relies on the second tier's end times ascending: after the first label that ends too
            // late, the rest are not looked at.
            if (tier2.tf[j] > tier1.tf[h]) break;
            // The start must be strictly later, while equal ends are accepted. Under a first-tier
            // label 1.0-3.0, a label 1.5-3.0 counts and a label 1.0-2.0 does not.
            if (!(tier2.ti[j] > tier1.ti[h])) continue;
            const int c = LabelCategory(tier2.text1[j], tier2.labelColumns[j][4]);
            const float seconds = tier2.tf[j] - tier2.ti[j];
            tables.seconds[speaker][code][c] += seconds;
            tables.counts[speaker][code][c] += 1;
            // Category 0 is the total of 1 to 11; labels without text1 go into category 12 alone.
            if (c < kNonUtterance) {
                tables.seconds[speaker][code][0] += seconds;
                tables.counts[speaker][code][0] += 1;
            }
        }
    }
}

int AppendTable(const LabelDistribution& tables, const std::string& path) {
    CFile out(std::fopen(path.c_str(), "a"));
    if (!out) return -1;
    for (int c = 0; c < kLabelCategories; ++c) {
        std::fprintf(out.get(), "\t%s\t", kCategoryNames[c]);
        for (int code = 1; code <= kFunctionCodes; ++code) {
            float sum = 0.0f;
            for (int s = 0; s < kDistributionSpeakers; ++s) sum += tables.seconds[s][code][c];
            std::fprintf(out.get(), "%.03f\t", sum);
        }
        std::fputc('\n', out.get());
    }
    return 0;
}

}  // namespace

int DistributionSpeaker(std::string_view baseName) {
    for (int s = 0; s < kDistributionSpeakers; ++s) {
        if (Contains(baseName, kSpeakers[s])) return s;
    }
    return -1;
}

int FunctionCode(std::string_view label2) {
    for (const auto& f : kFunctionTable) {
        if (Contains(label2, f.text)) return f.code;
    }
    return 0;
}

int LabelCategory(std::string_view text1, std::string_view label4) {
    if (text1.empty()) return kNonUtterance;
    for (const auto& c : kCategoryTable) {
        if (Contains(label4, c.text)) return c.category;
    }
    // Reached when no listed code was found, which includes an empty label4.
    return label4.empty() ? kNonLabeled : kOthers;
}

bool WriteDistributionHeader(LabelDistribution& tables, const std::string& path) {
    // Cleared before the file is opened, so the tables are empty even when the result is false.
    tables = LabelDistribution{};
    CFile out(std::fopen(path.c_str(), "w"));
    if (!out) return false;
    std::fputs(kHeader, out.get());
    return true;
}

int CountLabelDistribution(LabelDistribution& tables, int index, const LabelTier& tier1,
                           const LabelTier& tier2, const std::string& path) {
    if (index < 0) return AppendTable(tables, path);
    if (index == 0) tables = LabelDistribution{};
    // Done before the file is opened: after a -1 from below the pair is already counted, and
    // repeating the call with an index above 0 would count it twice.
    CountPair(tables, tier1, tier2);
    // Above index 0 nothing is written; opening for append only shows that the file can be opened,
    // and creates it if it is absent.
    CFile out(std::fopen(path.c_str(), index == 0 ? "w" : "a"));
    if (!out) return -1;
    if (index == 0) std::fputs(kHeader, out.get());
    return 0;
}

}  // namespace kelvora
