/*
 * Converts between calendar seconds and local date fields with localtime_r and mktime, which count
 * years from 1900 and months from 0; both are shifted here to the ranges of LocalTime.
 */
#include "platform/sys/local_time.h"

#include <chrono>

namespace kelvora::sys {

LocalTime ToLocalTime(std::time_t seconds, int milliseconds) {
    std::tm tm{};
    localtime_r(&seconds, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = milliseconds;
    t.weekday = tm.tm_wday;
    return t;
}

std::time_t FromLocalTime(const LocalTime& t) {
    return FromLocalTime(t, -1);
}

std::time_t FromLocalTime(const LocalTime& t, int isDst) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // In the hour that repeats when clocks go back, the same fields fit two times: 1 or 0 picks
    // one of them.
    tm.tm_isdst = isDst;
    return std::mktime(&tm);
}

int DaylightSavingState(std::time_t seconds) {
    std::tm tm{};
    localtime_r(&seconds, &tm);
    // A negative tm_isdst means unknown and counts as 0.
    return tm.tm_isdst > 0 ? 1 : 0;
}

LocalTime NowLocal() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Both parts come from one clock reading, so they agree: 1234567 ms gives 1234 s and 567 ms.
    return ToLocalTime(static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000));
}

int64_t MonotonicMs() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

}  // namespace kelvora::sys
