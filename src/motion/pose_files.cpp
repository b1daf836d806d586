#include "motion/pose_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "base/settings_file.h"
#include "motion/video_frame_size.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"

namespace kelvora {

namespace {

constexpr int16_t kUnknown = -10000;
constexpr int kNeck = 1, kRightShoulder = 2, kLeftShoulder = 5, kRightHip = 8, kLeftHip = 11;
constexpr int kHandPositionPoints[] = {6, 7, 8, 10, 11, 12};
constexpr int kHandGatePoint = 8;   // the text reader's hand position needs it reliable
constexpr size_t kRecordHead = 10;  // int32 seconds, int16 ms, frame number, person index
constexpr size_t kLineLength = 4095;
constexpr size_t kFieldLength = 127;

enum class Part { kFace, kLeftHand, kRightHand };

bool ValidDevice(int device) {
    return device >= 0 && device < kTrackerMotionDevices;
}

int16_t ToInt16(double v) {
    if (!std::isfinite(v)) return kUnknown;
    return static_cast<int16_t>(std::clamp(std::trunc(v),
                                           double{std::numeric_limits<int16_t>::min()},
                                           double{std::numeric_limits<int16_t>::max()}));
}

// The table of another part: the pose path with its text from the last '-'
// replaced by `suffix` and the pose path's extension.
std::string PartPath(const std::string& posePath, const char* suffix) {
    const size_t dash = posePath.rfind('-');
    const size_t dot = posePath.rfind('.');
    const std::string extension =
        dot != std::string::npos && (dash == std::string::npos || dot > dash) ? posePath.substr(dot)
                                                                              : std::string();
    return (dash == std::string::npos ? posePath : posePath.substr(0, dash)) + suffix + extension;
}

const char* PartSuffix(Part part) {
    switch (part) {
        case Part::kFace:
            return "-face";
        case Part::kLeftHand:
            return "-hand_left";
        case Part::kRightHand:
            return "-hand_right";
    }
    return "";
}

int PartPoints(Part part) {
    return part == Part::kFace ? kFacePoints : kHandPoints;
}

// The three point arrays of a part of a frame.
struct PointArrays {
    int16_t* x;
    int16_t* y;
    int16_t* reliability;
};

PointArrays PointsOf(SkeletonFrame& f, Part part) {
    switch (part) {
        case Part::kFace:
            return {f.faceX, f.faceY, f.faceReliability};
        case Part::kLeftHand:
            return {f.leftHandX, f.leftHandY, f.leftHandReliability};
        case Part::kRightHand:
            return {f.rightHandX, f.rightHandY, f.rightHandReliability};
    }
    return {f.faceX, f.faceY, f.faceReliability};
}

// The frames of one device, the count and the last frame a reader may fill.
struct DeviceFrames {
    std::vector<SkeletonFrame>& frames;
    int& count;
    int limit;  // frames below this index may be filled
};

DeviceFrames FramesOf(int device) {
    AudioTracker& t = *myAudioTracker;
    std::vector<SkeletonFrame>& frames = t.skeletonFrames[device];
    int& count = t.skeletonFrameCount[device];
    count = std::clamp(count, 0, static_cast<int>(frames.size()));
    const int limit =
        std::min(std::max(myFeatExtr[0].nstotal, 0) / 30, static_cast<int>(frames.size()));
    return {frames, count, limit};
}

// ---- Binary records ------------------------------------------------------

using BinaryFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

BinaryFile OpenBinary(const std::string& path) {
    if (!sys::IsRegularFile(path)) return {nullptr, &std::fclose};
    return {std::fopen(path.c_str(), "rb"), &std::fclose};
}

int16_t Int16At(const unsigned char* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

int32_t Int32At(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

// One decoded record; the points stay as read.
struct BinaryRecord {
    int seconds = 0;
    int16_t ms = 0, frameNumber = 0, humanIndex = 0;
    std::vector<unsigned char> bytes;
    int16_t Point(int i, int axis) const { return Int16At(&bytes[kRecordHead + 6 * i + 2 * axis]); }
};

// Reads the next whole record of `points` points; false at the end of the file.
bool ReadRecord(std::FILE* file, int points, BinaryRecord& r) {
    r.bytes.resize(kRecordHead + 6 * static_cast<size_t>(points));
    if (std::fread(r.bytes.data(), 1, r.bytes.size(), file) != r.bytes.size()) return false;
    r.seconds = Int32At(&r.bytes[0]);
    r.ms = Int16At(&r.bytes[4]);
    r.frameNumber = Int16At(&r.bytes[6]);
    r.humanIndex = Int16At(&r.bytes[8]);
    return true;
}

// Where a record lies against the recording's time window.
enum class RecordTime { kBefore, kInside, kAfter };

RecordTime TimeOf(const BinaryRecord& r) {
    const AudioTracker& t = *myAudioTracker;
    if (r.seconds + r.ms / 1000.0 < t.dataStartTime) return RecordTime::kBefore;
    if (r.seconds > t.dataEndTime) return RecordTime::kAfter;
    return RecordTime::kInside;
}

// Reads the pose records into the frames from the count on; true when a
// record past the recording's end stopped it.
bool ReadBinaryPoses(std::FILE* file, DeviceFrames& d) {
    BinaryRecord r;
    while (d.count < d.limit && ReadRecord(file, kPoseJoints, r)) {
        const RecordTime when = TimeOf(r);
        if (when == RecordTime::kBefore) continue;
        if (when == RecordTime::kAfter) return true;
        SkeletonFrame& f = d.frames[d.count++];
        f.seconds = r.seconds;
        f.ms = r.ms;
        f.frameNumber = r.frameNumber;
        f.humanIndex = r.humanIndex;
        for (int j = 0; j < kPoseJoints; ++j) {
            f.jointX[j] = r.Point(j, 0);
            f.jointY[j] = r.Point(j, 1);
            f.jointZ[j] = r.Point(j, 2);
        }
    }
    return false;
}

// Reads one part's records into the frames from `first` on, in order; true
// when a record past the recording's end stopped it.
bool ReadBinaryPart(std::FILE* file, Part part, int first, DeviceFrames& d, int device) {
    const int points = PartPoints(part);
    BinaryRecord r;
    for (int i = first; i < d.limit && ReadRecord(file, points, r);) {
        const RecordTime when = TimeOf(r);
        if (when == RecordTime::kBefore) continue;
        if (when == RecordTime::kAfter) return true;
        SkeletonFrame& f = d.frames[i++];
        const PointArrays p = PointsOf(f, part);
        for (int k = 0; k < points; ++k) {
            p.x[k] = r.Point(k, 0);
            p.y[k] = r.Point(k, 1);
            p.reliability[k] = r.Point(k, 2);
            if (part != Part::kFace && p.reliability[k] < 1) {
                p.x[k] = static_cast<int16_t>(-p.x[k]);
                p.y[k] = static_cast<int16_t>(-p.y[k]);
            }
        }
        if (part != Part::kFace) {
            ComputeHandPosition(f, myAudioTracker->meanPose[device], part == Part::kLeftHand,
                                HandPointRule::kBinary);
        }
    }
    return false;
}

// The neck's distance from the picture's centre, pixels, in single precision.
float NeckDistance(const SkeletonFrame& f, int device) {
    const float dx = f.jointX[kNeck] / 10.0f - static_cast<float>(videoFrameWidth[device] * 0.5);
    const float dy = f.jointY[kNeck] / 10.0f - static_cast<float>(videoFrameHeight[device] * 0.5);
    return std::sqrt(dx * dx + dy * dy);
}

// Within each video frame, a person nearer the centre than one before it
// takes that one's index, when its own index is above 0. Only the indices move.
void RenumberPeople(DeviceFrames& d, int first, int device) {
    const int devIndex = std::clamp(device, 0, kVideoDevices - 1);
    for (int j = std::max(first, 0) + 1; j < d.count; ++j) {
        SkeletonFrame& fj = d.frames[j];
        if (fj.frameNumber != d.frames[j - 1].frameNumber) continue;
        for (int k = j - 1; k >= 0 && d.frames[k].frameNumber == fj.frameNumber; --k) {
            SkeletonFrame& fk = d.frames[k];
            if (NeckDistance(fk, devIndex) > NeckDistance(fj, devIndex) && fj.humanIndex > 0)
                std::swap(fk.humanIndex, fj.humanIndex);
        }
    }
}

// ---- Text tables ---------------------------------------------------------

// The fields of a row, taken one by one with the separators each may end at.
class FieldCursor {
  public:
    explicit FieldCursor(std::string_view line) : rest_(line) {
        while (!rest_.empty() && (rest_.back() == '\r' || rest_.back() == '\n'))
            rest_.remove_suffix(1);
    }
    // The next field cut to 127 characters; false when the row has no more.
    bool Next(std::string_view separators, std::string& field) {
        if (done_) return false;
        const size_t end = rest_.find_first_of(separators);
        field.assign(rest_.substr(0, std::min(end, rest_.size())).substr(0, kFieldLength));
        if (end == std::string_view::npos) {
            done_ = true;
            // A row ends with a tab: nothing after it is no further field.
            if (field.empty()) return false;
        } else {
            rest_.remove_prefix(end + 1);
        }
        return true;
    }

  private:
    std::string_view rest_;
    bool done_ = false;
};

constexpr std::string_view kTabOrComma = "\t,";
constexpr std::string_view kTab = "\t";

bool ReadTextLine(sys::LineReader& in, std::string& line) {
    if (!in.ReadLine(line)) return false;
    if (line.size() > kLineLength) line.resize(kLineLength);
    return true;
}

// One pose row into `f`; the row's last field read tells whether it counts.
// Sets `pastEnd` and returns false when the row lies past the recording's end.
bool StorePoseRow(const std::string& line, SkeletonFrame& f, bool& counts, bool& pastEnd) {
    FieldCursor row(line);
    std::string field;
    std::string last;
    row.Next(kTabOrComma, field);
    const double time = ParseDouble(field);
    const int seconds = TruncateToInt(time);
    if (seconds > myAudioTracker->dataEndTime) {
        pastEnd = true;
        return false;
    }
    f.seconds = seconds;
    f.ms = ToInt16((time - seconds) * 1000.0);
    last = field;
    if (row.Next(kTabOrComma, field)) {
        f.frameNumber = ParseInt(field);
        last = field;
    }
    if (row.Next(kTabOrComma, field)) {
        f.humanIndex = ParseInt(field);
        last = field;
        if (f.humanIndex >= 0) {
            int16_t* axes[3] = {f.jointX, f.jointY, f.jointZ};
            const double scale[3] = {10.0, 10.0, 100.0};
            for (int j = 0; j < kPoseJoints; ++j) {
                for (int a = 0; a < 3; ++a) {
                    if (!row.Next(kTabOrComma, field)) field.clear();
                    axes[a][j] = ToInt16(ParseDouble(field) * scale[a]);
                    last = field;
                }
            }
        }
    }
    counts = !last.empty();
    return true;
}

// Reads the pose rows after the header; true when a row past the
// recording's end stopped it.
bool ReadTextPoses(sys::LineReader& in, DeviceFrames& d) {
    std::string line;
    ReadTextLine(in, line);  // the header
    while (d.count < d.limit && ReadTextLine(in, line)) {
        bool counts = false, pastEnd = false;
        if (!StorePoseRow(line, d.frames[d.count], counts, pastEnd)) return pastEnd;
        if (counts) ++d.count;
    }
    return false;
}

// Reads one part's rows after the header into the frames from `first` on;
// every row with a person index takes the next frame, and rows of a person
// (index 0 or more) store their points.
void ReadTextPart(sys::LineReader& in, Part part, int first, DeviceFrames& d, int device) {
    const int points = PartPoints(part);
    std::string line, field;
    ReadTextLine(in, line);  // the header
    for (int i = first; i < d.limit && ReadTextLine(in, line);) {
        FieldCursor row(line);
        row.Next(kTabOrComma, field);  // time
        row.Next(kTabOrComma, field);  // frame number
        if (!row.Next(kTabOrComma, field) || field.empty()) continue;
        SkeletonFrame& f = d.frames[i++];
        if (ParseInt(field) < 0) continue;
        const PointArrays p = PointsOf(f, part);
        int16_t* axes[3] = {p.x, p.y, p.reliability};
        const double scale[3] = {10.0, 10.0, 100.0};
        for (int k = 0; k < points; ++k) {
            for (int a = 0; a < 3; ++a) {
                if (!row.Next(kTab, field)) field.clear();
                axes[a][k] = ToInt16(ParseDouble(field) * scale[a]);
            }
        }
        if (part != Part::kFace && p.reliability[kHandGatePoint] > 0) {
            ComputeHandPosition(f, myAudioTracker->meanPose[device], part == Part::kLeftHand,
                                HandPointRule::kText);
        }
    }
}

}  // namespace

void ComputeMeanPose(int device) {
    if (!ValidDevice(device)) return;
    AudioTracker& t = *myAudioTracker;
    const std::vector<SkeletonFrame>& frames = t.skeletonFrames[device];
    const int count = std::clamp(t.skeletonFrameCount[device], 0, static_cast<int>(frames.size()));
    SkeletonFrame& mean = t.meanPose[device];
    for (int j = 0; j < kPoseJoints; ++j) {
        long long sumX = 0, sumY = 0;
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const SkeletonFrame& f = frames[i];
            if (f.humanIndex != 0 || f.jointX[j] == kUnknown) continue;
            sumX += f.jointX[j];
            sumY += f.jointY[j];
            ++n;
        }
        mean.jointX[j] = n > 0 ? static_cast<int16_t>(sumX / n) : kUnknown;
        mean.jointY[j] = n > 0 ? static_cast<int16_t>(sumY / n) : kUnknown;
    }
}

void ComputeHandPosition(SkeletonFrame& f, const SkeletonFrame& meanPose, bool leftHand,
                         HandPointRule rule) {
    const bool binary = rule == HandPointRule::kBinary;
    const float shoulderWidth =
        static_cast<float>(meanPose.jointX[kLeftShoulder] - meanPose.jointX[kRightShoulder]);
    float hipX = (f.jointX[kRightHip] + f.jointX[kLeftHip]) * 0.5f;
    if (binary) hipX = std::trunc(hipX);
    const float hipY = (f.jointY[kRightHip] + f.jointY[kLeftHip]) * 0.5f;
    const float neckX = f.jointX[kNeck];
    const float neckY = f.jointY[kNeck];
    float torso = hipY - neckY;
    if (binary) torso = std::trunc(torso);

    const int16_t* xs = leftHand ? f.leftHandX : f.rightHandX;
    const int16_t* ys = leftHand ? f.leftHandY : f.rightHandY;
    const int16_t* rs = leftHand ? f.leftHandReliability : f.rightHandReliability;
    const auto counts = [&](int16_t v, int16_t r) {
        return binary ? v > 0 && r > 0 : v != kUnknown;
    };
    float sumX = 0.0f, sumY = 0.0f;
    int nX = 0, nY = 0;
    for (int k : kHandPositionPoints) {
        if (counts(xs[k], rs[k])) sumX += xs[k], ++nX;
        if (counts(ys[k], rs[k])) sumY += ys[k], ++nY;
    }
    int16_t lateral = kUnknown, height = kUnknown;
    if (nX > 0) {
        const float handX = sumX / nX;
        const float handY = nY > 0 ? sumY / nY : static_cast<float>(kUnknown);
        const float slope = (neckY - hipY) / (neckX - hipX);
        lateral = ToInt16(((handX - ((handY - hipY) / slope + hipX)) / shoulderWidth) * 100.0f);
    }
    if (nY > 0) height = ToInt16(((sumY / nY - hipY) / torso) * -100.0f);
    (leftHand ? f.leftHandLateral : f.rightHandLateral) = lateral;
    (leftHand ? f.leftHandHeight : f.rightHandHeight) = height;
}

int ReadPoseBinFile(const std::string& path, int device) {
    if (!ValidDevice(device)) return -1;
    BinaryFile pose = OpenBinary(path);
    if (!pose) return -1;
    DeviceFrames d = FramesOf(device);
    const int first = d.count;
    bool pastEnd = ReadBinaryPoses(pose.get(), d);
    RenumberPeople(d, first, device);
    ComputeMeanPose(device);
    for (Part part : {Part::kFace, Part::kLeftHand, Part::kRightHand}) {
        BinaryFile file = OpenBinary(PartPath(path, PartSuffix(part)));
        if (file) pastEnd = ReadBinaryPart(file.get(), part, first, d, device);
    }
    return pastEnd ? 1 : 0;
}

int ReadPoseTxtFile(const std::string& path, int device) {
    if (!ValidDevice(device)) return -1;
    sys::LineReader pose;
    if (!pose.Open(path)) return -1;
    DeviceFrames d = FramesOf(device);
    const int first = d.count;
    const bool pastEnd = ReadTextPoses(pose, d);
    ComputeMeanPose(device);
    sys::LineReader face;
    if (!face.Open(PartPath(path, PartSuffix(Part::kFace)))) return -2;
    ReadTextPart(face, Part::kFace, first, d, device);
    for (Part part : {Part::kLeftHand, Part::kRightHand}) {
        sys::LineReader hand;
        if (hand.Open(PartPath(path, PartSuffix(part)))) ReadTextPart(hand, part, first, d, device);
    }
    return pastEnd ? 1 : 0;
}

}  // namespace kelvora
