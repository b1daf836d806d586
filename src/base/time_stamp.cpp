/*
 * Turns local times into fixed-width stamps and day folders, and turns stamped names back into
 * times. Writing and reading depend on the same character positions, so a change to the format
 * strings must be matched in ReadTimeStampFields and HasTimeStampDashes. File names for a moment
 * are built by rounding it to a 20-second piece first, then formatting that one time several ways.
 */
#include "base/time_stamp.h"

#include <cstdio>
#include <ctime>

#include "base/settings_file.h"

namespace kelvora {

namespace {

constexpr size_t kShortestStamp = 16;  // the milliseconds need at least one digit
// The last second the calendar conversion of the stamps represents:
// 3000-12-31 23:59:59 UTC.
constexpr std::time_t kLastRepresentable = 32535215999;

}  // namespace

std::string FormatTimeStamp(const sys::LocalTime& t) {
    char text[64];
    // The widths are minimums padded with zeros; a five-digit year would push the dashes and later
    // fields off the positions the readers use.
    std::snprintf(text, sizeof(text), "%04d%02d%02d-%02d%02d%02d-%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return text;
}

std::string FormatDayFolder(const sys::LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof(text), "%04d%02d%02d/", t.year, t.month, t.day);
    return text;
}

int ReadTimeStampField(std::string_view name, size_t pos, size_t width) {
    // substr throws when its start lies past the end, so short names are caught here and read as
    // 0.
    if (pos >= name.size()) return 0;
    return ParseInt(name.substr(pos, width));
}

sys::LocalTime ReadTimeStampFields(std::string_view name) {
    sys::LocalTime t;
    t.year = ReadTimeStampField(name, 0, 4);
    t.month = ReadTimeStampField(name, 4, 2);
    t.day = ReadTimeStampField(name, 6, 2);
    t.hour = ReadTimeStampField(name, 9, 2);
    t.minute = ReadTimeStampField(name, 11, 2);
    t.second = ReadTimeStampField(name, 13, 2);
    t.millisecond = ReadTimeStampField(name, 16, 3);
    return t;
}

long long TwentySecondPieceStart(long long seconds) {
    const int s = sys::ToLocalTime(static_cast<std::time_t>(seconds)).second;
    // Strict comparisons put a boundary second in the earlier piece: 12:34:40 gives 12:34:20, and
    // passing that result in again gives 12:34:00. Callers therefore pass the raw time, not a
    // piece start.
    const int pieceStart = s > 40 ? 40 : s > 20 ? 20 : 0;
    return seconds - (s - pieceStart);
}

PieceNameParts PieceNamePartsAt(long long seconds) {
    const sys::LocalTime t =
        sys::ToLocalTime(static_cast<std::time_t>(TwentySecondPieceStart(seconds)));
    char clock[16];
    std::snprintf(clock, sizeof(clock), "%02d%02d%02d", t.hour, t.minute, t.second);
    sys::LocalTime minute = t;
    minute.second = 0;
    minute.millisecond = 0;
    return {FormatDayFolder(t), clock, FormatTimeStamp(minute), FormatTimeStamp(t)};
}

PieceFileNames PieceFileNamesAt(long long seconds, const std::string& ext) {
    const PieceNameParts p = PieceNamePartsAt(seconds);
    return {p.dayFolder + p.clock + "." + ext, p.minuteStamp + "." + ext,
            p.dayFolder + p.stamp + "." + ext};
}

bool HasTimeStampDashes(std::string_view name) {
    // The length test must come first, as it keeps both index reads inside the name.
    return name.size() > 15 && name[8] == '-' && name[15] == '-';
}

bool ClockFieldsInRange(const sys::LocalTime& t) {
    // The lower bounds matter because a field written "-5" reads as a negative number.
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59;
}

int ParseTimeStampedName(std::string_view name, double& startTime) {
    if (name.size() < kShortestStamp || !HasTimeStampDashes(name)) return -1;
    const sys::LocalTime t = ReadTimeStampFields(name);
    if (!ClockFieldsInRange(t)) {
        startTime = 0.0;
        return 0;
    }
    // The daylight-saving state of the instant itself: a summer stamp converted
    // with the state of 1 January would land an hour off.
    std::time_t seconds = sys::FromLocalTime(t, -1);
    if (seconds < 0 || seconds > kLastRepresentable) seconds = -1;
    // After a failed conversion the sum stays below zero, for example -1 + 0.250 = -0.75, so a
    // test for start > 0 still rejects it.
    startTime = static_cast<double>(seconds) + t.millisecond / 1000.0;
    return 0;
}

}  // namespace kelvora
