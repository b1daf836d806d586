// Local-time conversion (the TZ of the process applies) with milliseconds.
#pragma once

#include <cstdint>
#include <ctime>

namespace kelvora::sys {

struct LocalTime {
    int year = 1970;  // four digits
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0;     // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0;  // 0 = Sunday
};

// The local time of a calendar time in seconds since the epoch, with milliseconds.
LocalTime ToLocalTime(std::time_t seconds, int milliseconds = 0);

// Seconds since the epoch of a local time (milliseconds ignored); -1 when the
// fields do not name a time. Out-of-range fields are normalised as mktime does.
std::time_t FromLocalTime(const LocalTime& t);

// The same with the daylight-saving state given: 1 in effect, 0 not, -1 let
// the time zone decide (as above).
std::time_t FromLocalTime(const LocalTime& t, int isDst);

// 1 when daylight-saving time is in effect at that calendar time, else 0.
int DaylightSavingState(std::time_t seconds);

// The current local time with milliseconds.
LocalTime NowLocal();

// Milliseconds on the monotonic clock since an arbitrary start (for time-outs).
int64_t MonotonicMs();

}  // namespace kelvora::sys
