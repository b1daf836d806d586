// Time stamps at the start of label file names: "20210315-101500-000" is year,
// month, day, '-', hours, minutes, seconds, '-', milliseconds (19 characters with
// '-' at positions 8 and 15), the wall-clock time of the recording in local time.
//
//   int64_t s; int16_t ms;
//   if (SplitLabelTimeStamp(baseName, s, ms) == 0) offset = s + ms / 1000.0 - start;
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/time_stamp.h"

namespace kelvora {

constexpr size_t kTimeStampLength = 19;

// 0 with the stamp's local time in whole seconds since 1970 and its milliseconds;
// -2 (outputs untouched) when `name` has no '-' at positions 8 and 15 or names a
// time before 1970. Fields are not range-checked: a field beyond its range carries
// over into the next unit.
int SplitLabelTimeStamp(std::string_view name, int64_t& seconds, int16_t& milliseconds);

// 0 with the stamp's local time in seconds (milliseconds as the fraction); 0 with
// `seconds` = 0 when the hours as written are outside 0..23 or the minutes or
// seconds outside 0..59, or the time is before 1970; -1 (output untouched) when `name` has no '-'
// at 8 and 15.
int ParseLabelTime(std::string_view name, double& seconds);

// The time ParseLabelTime gives, only for a name of at least 19 characters whose
// stamp it accepts with the clock fields in range; nothing otherwise.
std::optional<double> ValidLabelTime(std::string_view name);

}  // namespace kelvora
