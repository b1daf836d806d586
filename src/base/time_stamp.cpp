#include "base/time_stamp.h"

#include <cstdio>

namespace kelvora {

std::string FormatTimeStamp(const sys::LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof(text), "%04d%02d%02d-%02d%02d%02d-%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return text;
}

std::string FormatDayFolder(const sys::LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof(text), "%04d%02d%02d/", t.year, t.month, t.day);
    return text;
}

}  // namespace kelvora
