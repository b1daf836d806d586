// Splitting the rows of the motion and keypoint tables into fields.
//
//   std::vector<std::string> f = SplitRow(line, ",", 31, EmptyFields::kKept);
//   std::vector<std::string> w = SplitRow(line, " \t", 31, EmptyFields::kSkipped);
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// kKept: every separator ends a field, so "a,,b" has three (tables with
// columns); kSkipped: runs of separators count as one (white-space rows).
enum class EmptyFields { kKept, kSkipped };

// The fields of `line` split at any character of `separators`, each cut to its
// first `maxLength` characters. A trailing "\r" is not part of the last field.
std::vector<std::string> SplitRow(std::string_view line, std::string_view separators,
                                  size_t maxLength, EmptyFields empty);

}  // namespace kelvora
