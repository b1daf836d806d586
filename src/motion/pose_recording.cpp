/*
 * Finds a camera's pose tables on disk and loads them into the shared audio tracker, which holds
 * the frames, their count and the eye openness for each device. LocatePoseFile only tests names;
 * its result also yields the video index path and the folder for the later minute tables.
 * PreparePoseDevice has to run before a read, because the readers fill no frame beyond the
 * vector's size. ReadPoseMinutes comes after the first table, since it resumes at the last frame
 * stored and reads each further table through ReadPoseTable, which appends.
 */
#include "motion/pose_recording.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "base/time_stamp.h"
#include "motion/eye_openness.h"
#include "motion/face_body_files.h"
#include "motion/pose_files.h"
#include "platform/sys/files.h"
#include "platform/sys/local_time.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr int16_t kUnknownOpenness = -10000;

bool ValidDevice(int device) {
    return device >= 0 && device < kTrackerMotionDevices;
}

bool CanOpen(const std::string& path) {
    return sys::IsRegularFile(path);
}

bool EndsWith(const std::string& s, const std::string& end) {
    // The size test comes first so that the unsigned subtraction cannot wrap when the ending is
    // longer than the text.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The second modulo keeps the remainder in 0..9 for negative input too: 41 gives 50, 40 stays 40,
// and -13 has remainder 7 and gives -10.
long long RoundUpToTen(long long seconds) {
    const long long r = ((seconds % 10) + 10) % 10;
    return r == 0 ? seconds : seconds + (10 - r);
}

// The first device folder that exists, with its separator; empty when none.
std::string FindDeviceFolder(const PoseFileRequest& r) {
    const std::string joint = "joint" + std::to_string(r.device + 1) + "c/";
    const std::string recording = sys::WithTrailingSeparator(r.recordingFolder);
    const std::string folders[] = {recording + joint, sys::ParentFolder(recording) + joint,
                                   sys::WithTrailingSeparator(r.configuredFolder)};
    for (const std::string& folder : folders) {
        if (!folder.empty() && sys::IsDirectory(folder)) return folder;
    }
    return {};
}

// The four names of the 20-second piece that holds the start.
std::vector<std::string> DatedNames(const std::string& folder, double startSeconds) {
    const PieceNameParts p = PieceNamePartsAt(static_cast<long long>(std::floor(startSeconds)));
    const std::string inDay = folder + p.dayFolder + p.clock;
    const std::string flat = folder + p.minuteStamp;
    return {inDay + "-pose.bin", inDay + "-pose.txt", flat + "-pose.bin", flat + "-pose.txt"};
}

std::vector<std::string> UndatedNames(const std::string& folder, const std::string& base) {
    std::vector<std::string> names;
    for (const char* end : {"-pose.bin", "-pose.txt"}) {
        names.push_back(base + end);  // from the working folder
        if (!folder.empty()) names.push_back(folder + base + end);
    }
    return names;
}

}  // namespace

PoseFileSearch LocatePoseFile(const PoseFileRequest& request) {
    PoseFileSearch found;
    found.folder = FindDeviceFolder(request);
    const std::vector<std::string> names = !found.folder.empty() && request.startSeconds > 0.0
                                               ? DatedNames(found.folder, request.startSeconds)
                                               : UndatedNames(found.folder, request.baseName);
    for (const std::string& name : names) {
        // Stored before the test, so that a failed search still leaves a path from which the index
        // path and minute folder can be derived.
        found.path = name;
        if (CanOpen(name)) {
            found.opens = true;
            break;
        }
    }
    return found;
}

// With folder "/r/joint1c/", path "/r/joint1c/20240102/101500-pose.bin" and device 0, the name is
// cut to "20240102/101500" and the result is "/r/video1/20240102/101500.idx". The day folder
// survives because the whole device folder prefix is removed, not just the last path part.
std::string PoseVideoIndexPath(const PoseFileSearch& found, int device) {
    const bool inFolder = !found.folder.empty() && found.path.rfind(found.folder, 0) == 0;
    const std::string folder = inFolder ? found.folder : sys::SplitPath(found.path).folder;
    std::string name = found.path.substr(inFolder ? found.folder.size() : folder.size());
    const size_t dash = name.rfind('-');
    if (dash != std::string::npos) name.resize(dash);
    return sys::ParentFolder(folder) + "video" + std::to_string(device + 1) + "/" + name + ".idx";
}

void PreparePoseDevice(int device, bool keep) {
    if (!ValidDevice(device)) return;
    PrepareSkeletonDevice(device, keep);
    std::vector<int16_t>& openness = myAudioTracker->eyeOpenness[device];
    // Taken after PrepareSkeletonDevice, which may change the size; openness needs one entry per
    // frame slot.
    const size_t capacity = myAudioTracker->skeletonFrames[device].size();
    if (!keep)
        openness.assign(capacity, kUnknownOpenness);
    else if (openness.size() < capacity)
        openness.resize(capacity, kUnknownOpenness);
}

int ReadPoseTable(const std::string& path, int device) {
    int result = -1;
    if (EndsWith(path, "bin"))
        result = ReadPoseBinFile(path, device);
    else if (EndsWith(path, "txt"))
        result = ReadPoseTxtFile(path, device);
    // Openness is derived from the frames just read, so results -1 and -2 leave it as it was.
    if (result == 0 || result == 1) ComputeEyeOpenness(device);
    return result;
}

std::string MinuteFolderOf(const PoseFileSearch& found) {
    if (!found.folder.empty() && found.path.rfind(found.folder, 0) == 0) return found.folder;
    return sys::SplitPath(found.path).folder;
}

void ReadPoseMinutes(const std::string& folder, int device, double startSeconds,
                     double durationSeconds) {
    if (!ValidDevice(device) || startSeconds <= 0.0) return;
    const AudioTracker& t = *myAudioTracker;
    // The stored count is capped by the vector's size before it serves as an index.
    const int count = std::min<int>(t.skeletonFrameCount[device],
                                    static_cast<int>(t.skeletonFrames[device].size()));
    const long long first = count > 0 ? t.skeletonFrames[device][count - 1].seconds
                                      : static_cast<long long>(std::floor(startSeconds));
    const double end = startSeconds + durationSeconds;
    // With a last frame at second 1059, start 1000 and duration 180, the loop visits 1060 and
    // 1120; 1180 equals the end and is left out.
    for (long long second = RoundUpToTen(first); static_cast<double>(second) < end;
         second = RoundUpToTen(second + 60)) {
        const sys::LocalTime lt = sys::ToLocalTime(static_cast<std::time_t>(second));
        const std::string stamp = FormatTimeStamp(lt);
        const std::string inDay = folder + FormatDayFolder(lt) + stamp;
        int result = ReadPoseTable(inDay + "-pose.bin", device);
        // The text table is a fallback for -1 only: both readers append, so reading it after a
        // successful binary read would store the same poses twice.
        if (result == -1) result = ReadPoseTable(inDay + "-pose.txt", device);
        if (result == 1) break;
        if (result == 0) continue;
        const std::string flat = folder + stamp;
        if (ReadPoseTable(flat + "-pose.bin", device) == -1)
            ReadPoseTable(flat + "-pose.txt", device);
    }
}

void ShiftSkeletonTimesBack(int device, int shiftMs) {
    if (!ValidDevice(device) || shiftMs == 0) return;
    AudioTracker& t = *myAudioTracker;
    std::vector<SkeletonFrame>& frames = t.skeletonFrames[device];
    const int count = std::min<int>(t.skeletonFrameCount[device], static_cast<int>(frames.size()));
    for (int i = 0; i < count; ++i) {
        // The same instant with the milliseconds kept in 0..999.
        long long ms = static_cast<long long>(frames[i].seconds) * 1000 + frames[i].ms - shiftMs;
        // Rounds towards minus infinity, since plain division would leave negative milliseconds.
        // Second 0, ms 20 shifted by 50 gives -30, hence second -1 and ms 970.
        const long long seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        frames[i].seconds = static_cast<int>(seconds);
        frames[i].ms = static_cast<int16_t>(ms - seconds * 1000);
    }
}

}  // namespace kelvora
