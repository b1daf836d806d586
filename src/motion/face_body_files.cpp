/*
 * Loads comma-separated body tracking rows into the tracker's skeleton frames, one table and one
 * running count per device. The table has to be sized first, since reading fills free slots and
 * never adds any. Each file read appends after the frames already counted, which lets a recording
 * be pieced together from a first file and the minute files that follow it. Centring the angles
 * comes last, as it works on everything read so far.
 */
#include "motion/face_body_files.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/tracker/audio_tracker.h"
#include "base/settings_file.h"
#include "base/time_stamp.h"
#include "motion/motion_minutes.h"
#include "motion/text_fields.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr size_t kFieldLength = 31;
constexpr int kJoints = 25;
constexpr int kFirstJointColumn = 16;
// 16 + 3 * 25 - 1 = 90, counted from 1 like the other column numbers.
constexpr int kLastColumn = kFirstJointColumn + 3 * kJoints - 1;  // z of joint 24
// Columns 10 to 15 hold the angles stored at these indices.
constexpr int kAngleOfColumn[6] = {4, 5, 3, 1, 2, 0};
constexpr int kUnset = -10000;

bool ValidDevice(int device) {
    return device >= 0 && device < kTrackerMotionDevices;
}

int16_t ToInt16(double v) {
    // NaN and infinities become 0, because clamping cannot bring a NaN into range. Finite values
    // lose their fraction and stop at the limits: -12.7 gives -12, 40000 gives 32767.
    if (!std::isfinite(v)) return 0;
    return static_cast<int16_t>(std::clamp(std::trunc(v),
                                           double{std::numeric_limits<int16_t>::min()},
                                           double{std::numeric_limits<int16_t>::max()}));
}

bool CanOpen(const std::string& path) {
    return sys::LineReader().Open(path);
}

SkeletonFrame EmptyFrame() {
    SkeletonFrame f{};
    std::fill(std::begin(f.leftHandReliability), std::end(f.leftHandReliability), kUnset);
    return f;
}

// Stores a row's columns into `f`; empty fields leave their values. Returns
// false when the row's seconds lie past the recording's end.
bool StoreRow(const std::vector<std::string>& fields, SkeletonFrame& f, double endTime) {
    // Takes 1-based column numbers; a column that is empty or beyond the row's end gives null, and
    // the caller then leaves the frame's value alone.
    const auto column = [&](int c) -> const std::string* {
        return c - 1 < static_cast<int>(fields.size()) && !fields[c - 1].empty() ? &fields[c - 1]
                                                                                 : nullptr;
    };
    if (const std::string* s = column(1)) f.seconds = ParseInt(s->substr(0, s->find(' ')));
    // The seconds are already stored in f by now, so the caller must not count this frame.
    if (f.seconds > endTime) return false;
    if (const std::string* ms = column(2))
        f.ms = static_cast<int16_t>(ParseInt(ms->size() > 13 ? ms->substr(10, 3) : *ms));
    if (const std::string* body = column(4)) f.humanIndex = ParseInt(*body);
    for (int c = 0; c < 6; ++c) {
        if (const std::string* a = column(10 + c))
            f.angles[kAngleOfColumn[c]] = ToInt16(ParseDouble(*a) * 10.0);
    }
    int16_t* axes[3] = {f.jointX, f.jointY, f.jointZ};
    for (int k = 0; k < kJoints; ++k) {
        for (int a = 0; a < 3; ++a) {
            // Joint k has its x, y and z side by side, so joint 2's y is column 16 + 6 + 1 = 23; a
            // coordinate of 0.5 is stored as 500.
            if (const std::string* v = column(kFirstJointColumn + 3 * k + a))
                axes[a][k] = ToInt16(ParseDouble(*v) * 1000.0);
        }
    }
    return true;
}

long long RoundUpToTen(long long seconds) {
    const long long r = seconds % 10;
    // 123 gives 130 and 120 stays. The inner + 10 makes negative remainders work too: -3 gives 0.
    return r == 0 ? seconds : seconds + (10 - (r + 10) % 10);
}

}  // namespace

FaceBodyFile LocateFaceBodyFile(const std::string& recordingFolder, int device,
                                const std::string& configuredFolder, double startSeconds) {
    const std::string joint = "joint" + std::to_string(device + 1) + "/";
    const std::string folders[] = {recordingFolder + "FaceDir-Joint/", recordingFolder + joint,
                                   sys::ParentFolder(recordingFolder) + joint,
                                   sys::WithTrailingSeparator(configuredFolder)};
    FaceBodyFile found;
    std::string folder;
    // The first folder that exists is taken, even if the wanted file is not in it; later
    // candidates are then not searched.
    for (const std::string& candidate : folders) {
        if (!candidate.empty() && sys::IsDirectory(candidate)) {
            folder = candidate;
            found.folderFound = true;
            break;
        }
    }
    if (!found.folderFound) {
        found.path = "*";
        return found;
    }
    const PieceFileNames names =
        PieceFileNamesAt(static_cast<long long>(std::floor(startSeconds)), "csv");
    found.path = folder + names.clockName;
    // The minute name is not tested, so the returned path may still fail to open; the reader
    // reports that with -1.
    if (!CanOpen(found.path)) found.path = folder + names.minuteName;
    return found;
}

void PrepareSkeletonDevice(int device, bool keep) {
    if (!ValidDevice(device)) return;
    AudioTracker& t = *myAudioTracker;
    std::vector<SkeletonFrame>& frames = t.skeletonFrames[device];
    // Every device is sized by the frame count of record 0, not by a record of its own.
    const size_t capacity = static_cast<size_t>(std::max(FrameCount(myFeatExtr[0]), 0));
    if (!keep) {
        frames.assign(capacity, EmptyFrame());
        t.skeletonFrameCount[device] = 0;
        return;
    }
    // A joined recording grows the frames; those read stay.
    if (frames.size() < capacity) frames.resize(capacity, EmptyFrame());
    t.skeletonFrameCount[device] =
        std::min(t.skeletonFrameCount[device], static_cast<int>(frames.size()));
}

int ReadFaceBodyMotionFile(const std::string& path, int device) {
    if (!ValidDevice(device)) return -1;
    sys::LineReader in;
    if (!in.Open(path)) return -1;
    AudioTracker& t = *myAudioTracker;
    std::vector<SkeletonFrame>& frames = t.skeletonFrames[device];
    int& count = t.skeletonFrameCount[device];
    // count refers to the tracker's own counter, so each counted row shows there at once and the
    // next file goes on behind it.
    count = std::clamp(count, 0, static_cast<int>(frames.size()));
    std::string line;
    in.ReadLine(line);  // the header
    // A full table is tested before reading, so the loop ends without taking another row. That
    // case returns 0, just like the end of the file.
    while (count < static_cast<int>(frames.size()) && in.ReadLine(line)) {
        const std::vector<std::string> fields =
            SplitRow(line, ",", kFieldLength, EmptyFields::kKept);
        // 1 tells ReadFaceBodyMinutes that the recording's end is passed and no later file is
        // needed.
        if (!StoreRow(fields, frames[count], t.dataEndTime)) return 1;
        // A row without joint 24's z is overwritten by the next one.
        if (static_cast<int>(fields.size()) >= kLastColumn && !fields[kLastColumn - 1].empty())
            ++count;
    }
    return 0;
}

void ReadFaceBodyMinutes(const std::string& firstPath, int device) {
    if (!ValidDevice(device)) return;
    const AudioTracker& t = *myAudioTracker;
    const FeatExtr& rec0 = myFeatExtr[0];
    if (t.recordingStartTime <= 0 || !(rec0.sampfreq > 0.0f)) return;
    const std::string folder = sys::SplitPath(firstPath).folder;
    const double end = static_cast<double>(t.recordingStartTime) + rec0.nstotal / rec0.sampfreq;
    const int count = t.skeletonFrameCount[device];
    // Continues from the last stored frame, or from the recording's start when nothing was read.
    // The index relies on the count lying within the table, as the preparing and reading functions
    // leave it.
    long long second =
        count > 0 ? t.skeletonFrames[device][count - 1].seconds : t.recordingStartTime;
    // Only the first rounding moves the time; after that the steps are a plain 60 s. A start at
    // 1003 tries 1010, 1070, 1130 and so on.
    for (second = RoundUpToTen(second); static_cast<double>(second) < end;
         second = RoundUpToTen(second + 60)) {
        const MinuteFileNames names = MinuteFileNamesAt(folder, second, "csv");
        int result = ReadFaceBodyMotionFile(names.inDayFolder, device);
        // Only a file that could not be opened leads to the second name. If both are absent the
        // loop moves on, so a gap in the minutes does not end the reading.
        if (result == -1) result = ReadFaceBodyMotionFile(names.flat, device);
        if (result == 1) break;
    }
}

// Call it once all rows are in: frames appended afterwards would hold raw angles beside centred
// ones.
void CentreFaceBodyAngles(int device) {
    if (!ValidDevice(device)) return;
    AudioTracker& t = *myAudioTracker;
    std::vector<SkeletonFrame>& frames = t.skeletonFrames[device];
    const int count = std::min<int>(t.skeletonFrameCount[device], static_cast<int>(frames.size()));
    if (count <= 0) return;
    for (int a = 0; a < 6; ++a) {
        long long sum = 0;
        for (int i = 0; i < count; ++i) sum += frames[i].angles[a];
        // Angles 10 and 13 have the sum 23 and the mean 11, and become -1 and 2.
        const auto mean = static_cast<int>(sum / count);  // truncated toward zero
        // The difference of two 16-bit values can leave the 16-bit range, so it is clamped again.
        for (int i = 0; i < count; ++i) frames[i].angles[a] = ToInt16(frames[i].angles[a] - mean);
    }
}

}  // namespace kelvora
