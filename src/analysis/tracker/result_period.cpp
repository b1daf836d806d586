/*
 * Turns a period's start time into folder and file names, creates the folders and joins the paths.
 * Folder and path building take the names as an argument and use only the tracker's saveDir and
 * saveSubfolder, not its stored copies of the names.
 */
#include "analysis/tracker/result_period.h"

#include <ctime>

#include "analysis/tracker/audio_tracker.h"
#include "base/time_stamp.h"
#include "platform/sys/files.h"
#include "platform/sys/local_time.h"

namespace kelvora {

ResultPeriodNames StartResultPeriod(AudioTracker& t, int64_t seconds, int ms) {
    t.startDate = sys::ToLocalTime(static_cast<std::time_t>(seconds), ms);
    ResultPeriodNames names{FormatDayFolder(t.startDate), FormatTimeStamp(t.startDate)};
    t.dayFolder = names.dayFolder;
    t.fileBase = names.fileBase;
    return names;
}

void CreateResultFolders(const AudioTracker& t, const ResultPeriodNames& names) {
    const std::string day = t.saveDir + names.dayFolder;
    // The day folder comes first because the subfolder lies inside it.
    sys::CreateFolder(day);
    sys::CreateFolder(day + t.saveSubfolder);
}

std::string ResultFilePath(const AudioTracker& t, const ResultPeriodNames& names,
                           const char* suffix) {
    return t.saveDir + names.dayFolder + t.saveSubfolder + names.fileBase + suffix;
}

}  // namespace kelvora
