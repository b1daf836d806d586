// Time stamps in file and folder names: "20210315-101500-000" (year, month, day,
// then hours, minutes, seconds, then milliseconds), and day folders "20210315/".
#pragma once

#include <string>

#include "platform/sys/local_time.h"

namespace kelvora {

// "%04d%02d%02d-%02d%02d%02d-%03d"
std::string FormatTimeStamp(const sys::LocalTime& t);

// "%04d%02d%02d/"
std::string FormatDayFolder(const sys::LocalTime& t);

}  // namespace kelvora
