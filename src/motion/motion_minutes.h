// The names of the per-minute (and per-10-second) files that trackers write
// beside a recording, for a calendar time t in local time:
//   inDayFolder  folder + "YYYYMMDD/YYYYMMDD-HHMMSS-000.ext"
//   flat         folder + "YYYYMMDD-HHMMSS-000.ext"
// The seconds are t's own: a recording starting at 10:15:05 asks for
// "...-101605-000" one minute later.
#pragma once

#include <string>

namespace kelvora {

struct MinuteFileNames {
    std::string inDayFolder;
    std::string flat;
};

MinuteFileNames MinuteFileNamesAt(const std::string& folder, long long seconds,
                                  const std::string& ext);

}  // namespace kelvora
