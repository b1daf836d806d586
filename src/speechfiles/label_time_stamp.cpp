#include "speechfiles/label_time_stamp.h"

#include "base/settings_file.h"
#include "platform/sys/local_time.h"

namespace kelvora {

namespace {

bool HasStampDashes(std::string_view name) {
    return name.size() > 15 && name[8] == '-' && name[15] == '-';
}

sys::LocalTime ReadStampFields(std::string_view name) {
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

// The stamp's time when its clock fields, as written, are in range.
std::optional<double> ClockTime(std::string_view name) {
    sys::LocalTime t = ReadStampFields(name);
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 ||
        t.second > 59) {
        return std::nullopt;
    }
    std::time_t seconds = sys::FromLocalTime(t);
    if (seconds < 0) return std::nullopt;  // before 1970: no stamp
    return static_cast<double>(seconds) + t.millisecond / 1000.0;
}

}  // namespace

int ReadTimeStampField(std::string_view name, size_t pos, size_t width) {
    if (pos >= name.size()) return 0;
    return ParseInt(name.substr(pos, width));
}

int SplitLabelTimeStamp(std::string_view name, int64_t& seconds, int16_t& milliseconds) {
    if (!HasStampDashes(name)) return -2;
    sys::LocalTime t = ReadStampFields(name);
    std::time_t stamp = sys::FromLocalTime(t);
    // A time before 1970 (or one the conversion cannot represent) is no stamp.
    if (stamp < 0) return -2;
    seconds = static_cast<int64_t>(stamp);
    milliseconds = static_cast<int16_t>(t.millisecond);
    return 0;
}

int ParseLabelTime(std::string_view name, double& seconds) {
    if (!HasStampDashes(name)) return -1;
    seconds = ClockTime(name).value_or(0.0);
    return 0;
}

std::optional<double> ValidLabelTime(std::string_view name) {
    if (name.size() < kTimeStampLength || !HasStampDashes(name)) return std::nullopt;
    return ClockTime(name);
}

}  // namespace kelvora
