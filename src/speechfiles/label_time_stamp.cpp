#include "speechfiles/label_time_stamp.h"

#include "platform/sys/local_time.h"

namespace kelvora {

namespace {

// The stamp's time when its clock fields, as written, are in range.
std::optional<double> ClockTime(std::string_view name) {
    sys::LocalTime t = ReadTimeStampFields(name);
    if (!ClockFieldsInRange(t)) return std::nullopt;
    std::time_t seconds = sys::FromLocalTime(t);
    if (seconds < 0) return std::nullopt;  // before 1970: no stamp
    return static_cast<double>(seconds) + t.millisecond / 1000.0;
}

}  // namespace

int SplitLabelTimeStamp(std::string_view name, int64_t& seconds, int16_t& milliseconds) {
    if (!HasTimeStampDashes(name)) return -2;
    sys::LocalTime t = ReadTimeStampFields(name);
    std::time_t stamp = sys::FromLocalTime(t);
    // A time before 1970 (or one the conversion cannot represent) is no stamp.
    if (stamp < 0) return -2;
    seconds = static_cast<int64_t>(stamp);
    milliseconds = static_cast<int16_t>(t.millisecond);
    return 0;
}

int ParseLabelTime(std::string_view name, double& seconds) {
    if (!HasTimeStampDashes(name)) return -1;
    seconds = ClockTime(name).value_or(0.0);
    return 0;
}

std::optional<double> ValidLabelTime(std::string_view name) {
    if (name.size() < kTimeStampLength || !HasTimeStampDashes(name)) return std::nullopt;
    return ClockTime(name);
}

}  // namespace kelvora
