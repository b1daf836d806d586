// Time stamps in file and folder names: "20210315-101500-000" (year, month, day,
// then hours, minutes, seconds, then milliseconds), and day folders "20210315/".
//
// Reading a stamp back goes by character position: 0-3 year, 4-5 month, 6-7
// day, 8 '-', 9-10 hours, 11-12 minutes, 13-14 seconds, 15 '-', 16-18
// milliseconds. Each reader of stamps keeps its own rule for which names count
// and which times it accepts; they share the field reading:
//
//   double start = 0.0;
//   if (ParseTimeStampedName(base, start) == 0 && start > 0.0) ...   // s since 1970
//   sys::LocalTime t = ReadTimeStampFields(base);                    // fields as written
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/sys/local_time.h"

namespace kelvora {

// "%04d%02d%02d-%02d%02d%02d-%03d"
std::string FormatTimeStamp(const sys::LocalTime& t);

// "%04d%02d%02d/"
std::string FormatDayFolder(const sys::LocalTime& t);

// The integer in `width` characters of `name` from `pos`, read as the standard
// string-to-integer conversion reads it (leading blanks and a sign allowed, 0
// when there are no digits); characters past the end of `name` are not read.
int ReadTimeStampField(std::string_view name, size_t pos, size_t width);

// The seven fields of a stamp at the start of `name`, by position, as written:
// nothing is range-checked and a field without digits is 0 (weekday unset).
sys::LocalTime ReadTimeStampFields(std::string_view name);

// The start of the 20-second piece of a minute that holds `seconds` (s since
// 1970, local time): second 40 when the second is above 40, 20 when it is
// above 20 (so 12:34:40 belongs to the piece of 12:34:20), else 0.
long long TwentySecondPieceStart(long long seconds);

// The names of a tracker's or camera's file that starts at the 20-second piece
// T holding `seconds` (TwentySecondPieceStart), local time:
struct PieceFileNames {
    std::string clockName;   // "YYYYMMDD/HHMMSS.ext"
    std::string minuteName;  // "YYYYMMDD-HHMM00-000.ext", T's minute
    std::string datedName;   // "YYYYMMDD/YYYYMMDD-HHMMSS-000.ext"
};
PieceFileNames PieceFileNamesAt(long long seconds, const std::string& ext);

// The pieces those names are made of, for names with other endings.
struct PieceNameParts {
    std::string dayFolder;    // "YYYYMMDD/"
    std::string clock;        // "HHMMSS"
    std::string minuteStamp;  // "YYYYMMDD-HHMM00-000", T's minute
    std::string stamp;        // "YYYYMMDD-HHMMSS-000"
};
PieceNameParts PieceNamePartsAt(long long seconds);

// True when `name` has the two dashes of a stamp, at positions 8 and 15.
bool HasTimeStampDashes(std::string_view name);

// True when the hours are in 0..23 and the minutes and seconds in 0..59.
bool ClockFieldsInRange(const sys::LocalTime& t);

// The start time of a time-stamped name, in s since 1970 with the milliseconds
// as the fraction. The fields are local time, converted with the daylight
// saving state the time zone has at that instant; a month or day beyond its
// range rolls over into the next. A date that the conversion cannot represent
// (before 1970 or after the year 3000) converts to -1 s before the
// milliseconds are added.
//   -1  the name has fewer than 16 characters or no '-' at 8 or 15
//       (`startTime` untouched);
//    0  otherwise; `startTime` is 0 when the hours as written are outside
//       0..23 or the minutes or seconds outside 0..59.
// A name of 16 to 18 characters has fewer millisecond digits ("...-2" is 2 ms).
int ParseTimeStampedName(std::string_view name, double& startTime);

}  // namespace kelvora
