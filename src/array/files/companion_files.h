// Finding the data that other devices recorded beside a recording: head,
// body and video files in device folders next to it, named by the dated
// start of the 20-second piece or the minute that holds the recording's start.
//
//   CompanionFile found = LocateCompanionDataFile(
//       {"head", device, "", rec0.wavDir, initHeadDir, startSeconds});
//   if (found.result != 0) dlgFilePath = found.path;   // may not exist (third name)
//
// Device folders, first that exists: recordingFolder + kind + "/"; then
// kind + (device + 1) + suffix + "/" in the recording folder's parent and in
// its grandparent; then the configured folder of the kind (none for "body").
// Names in a device folder, for T, the start of the 20-second piece that holds
// the start (second 40 when s > 40, 20 when 20 < s <= 40, else 0), local time:
//   "YYYYMMDD/HHMMSS.ext", "YYYYMMDD-HHMM00-000.ext" (T's minute) and
//   "YYYYMMDD/YYYYMMDD-HHMMSS-000.ext"; the first two only when they can be
//   opened, the third taken as it is.
// The working folder of the process is never changed.
#pragma once

#include <string>

namespace kelvora {

struct CompanionRequest {
    std::string kind;              // "head", "body" or "video"
    int device = 0;                // 0-based; folder names use device + 1
    std::string suffix;            // "" or "c" (head CSV files), "a" (video)
    std::string recordingFolder;   // ends with a separator
    std::string configuredFolder;  // "[initheaddir]" or "[initvideodir]"; "" for body
    double startSeconds = 0.0;     // the recording's start, s since 1970
};

struct CompanionFile {
    // 1 a device folder beside the recording, -1 the configured folder, 0 none.
    int result = 0;
    std::string folder;  // the device folder (for 0: the last one tried)
    std::string path;    // folder + file name; "*" for result 0
};

// "txt", or "csv" for the suffix "c"; "avi" for video.
std::string CompanionExtension(const std::string& kind, const std::string& suffix);

CompanionFile LocateCompanionDataFile(const CompanionRequest& request);

}  // namespace kelvora
