// The distribution of second-tier labels under the function labels of a first
// tier: per speaker (from the first tier's base name), function code (from a
// first-tier label's label2) and category (from a second-tier label's label4),
// the total duration and the count of the second tier's labels that start
// after a first-tier label starts and end before it ends.
//
//   LabelDistribution tables;               // the caller's, kept over one run
//   WriteDistributionHeader(tables, "distribution.txt");
//   CountLabelDistribution(tables, i, tier1, tier2, "distribution.txt");  // each pair i
//   CountLabelDistribution(tables, -1, tier1, tier2, "distribution.txt"); // the table
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kelvora {

struct LabelTier;

constexpr int kDistributionSpeakers = 7;
constexpr int kFunctionCodes = 32;    // columns 1 .. 32
constexpr int kLabelCategories = 13;  // 0 the total of 1 .. 11, then 1 .. 12
constexpr int kNonUtterance = 12;     // a second-tier label without text1
constexpr char kDistributionFile[] = "distribution.txt";

struct LabelDistribution {
    // [speaker][function code 0..32, 0 unused][category]
    std::array<std::array<std::array<float, kLabelCategories>, kFunctionCodes + 1>,
               kDistributionSpeakers>
        seconds{};
    std::array<std::array<std::array<int, kLabelCategories>, kFunctionCodes + 1>,
               kDistributionSpeakers>
        counts{};
};

// The speaker of a label file's base name (0 .. 6; the first of "FQZ", "FVX",
// "FVQ", "MJZ", "MQX", "MXZ", "MQV" it contains), or -1.
int DistributionSpeaker(std::string_view baseName);
// The function code (1 .. 32) of a label2 text, the first listed code it
// contains ("sp+" before "sp"), or 0 for none.
int FunctionCode(std::string_view label2);
// The category (1 .. 12) of a second-tier label from its text1 and label4.
int LabelCategory(std::string_view text1, std::string_view label4);

// Clears the tables and creates `path` with its header line; false when it
// cannot be created.
bool WriteDistributionHeader(LabelDistribution& tables, const std::string& path);

// index >= 0: counts the pair (index 0 first clears the tables and creates
// the file with its header). index -1: appends the 13 rows of the table, the
// seven speakers summed, to `path`. 0 done, -1 the file cannot be opened.
int CountLabelDistribution(LabelDistribution& tables, int index, const LabelTier& tier1,
                           const LabelTier& tier2, const std::string& path = kDistributionFile);

}  // namespace kelvora
