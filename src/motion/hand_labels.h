// The names of the gesture label files of a recording's hands, one pair per
// channel c (1 to 3), local time:
//   first files, the 20-second piece T of the start:
//     "YYYYMMDD/HHMMSS-cNN-lefthand.ctr", "YYYYMMDD-HHMM00-000-cNN-lefthand.ctr",
//     "YYYYMMDD/YYYYMMDD-HHMMSS-000-cNN-lefthand.ctr"
//   minute files at time t:
//     "YYYYMMDD/YYYYMMDD-HHMMSS-000-cNN-lefthand.ctr", "YYYYMMDD-HHMMSS-000-cNN-lefthand.ctr"
// The right hand's file replaces "lefthand.ctr" with "righthand.ctr".
//
//   std::string folder = FindHandLabelFolder(rec0.wavDir);
//   for (const std::string& name : FirstHandLabelNames(folder, start, c)) ...
#pragma once

#include <array>
#include <string>

namespace kelvora {

// recordingFolder + "hand/", else its grandparent's "gesture/hand/"; empty
// when neither exists. The working folder is not changed.
std::string FindHandLabelFolder(const std::string& recordingFolder);

std::array<std::string, 3> FirstHandLabelNames(const std::string& folder, long long startSeconds,
                                               int channel);
std::array<std::string, 2> MinuteHandLabelNames(const std::string& folder, long long seconds,
                                                int channel);

// The right hand's twin of a left-hand file name.
std::string RightHandLabelName(const std::string& leftPath);

}  // namespace kelvora
