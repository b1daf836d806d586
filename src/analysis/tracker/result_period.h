// The names of the audio tracker's result periods: every result file of a
// period lies in `saveDir` + day folder + `saveSubfolder` and is named by the
// period's file base and the file's suffix. A period opened by hand carries
// the controller start's milliseconds in its base; one that begins at a save
// interval boundary carries "-000".
//
//   std::lock_guard lock(tracker.resultFileMutex);
//   ResultPeriodNames names = StartResultPeriod(tracker, boundarySeconds, 0);
//   CreateResultFolders(tracker, names);
//   std::string path = ResultFilePath(tracker, names, "-soundloc.txt");
#pragma once

#include <cstdint>
#include <string>

namespace kelvora {

struct AudioTracker;

struct ResultPeriodNames {
    std::string dayFolder;  // "%04d%02d%02d/" of the period start, local time
    std::string fileBase;   // "%04d%02d%02d-%02d%02d%02d-%03d"
};

// The names of a period that starts at `seconds` (since 1970, local time)
// and `ms`. They become the tracker's startDate, fileBase and dayFolder;
// call with resultFileMutex held.
ResultPeriodNames StartResultPeriod(AudioTracker& tracker, int64_t seconds, int ms);

// Creates saveDir + dayFolder, then that folder + saveSubfolder (an existing
// folder is no error).
void CreateResultFolders(const AudioTracker& tracker, const ResultPeriodNames& names);

// saveDir + dayFolder + saveSubfolder + fileBase + suffix.
std::string ResultFilePath(const AudioTracker& tracker, const ResultPeriodNames& names,
                           const char* suffix);

}  // namespace kelvora
