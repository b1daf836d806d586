#include "motion/lip_motion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/motion_track_sizing.h"
#include "base/settings_file.h"
#include "motion/robot_type.h"
#include "motion/text_fields.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr int kNoValue = -1;
constexpr size_t kTokenLength = 31;
constexpr double kLostMarker = 9999999.0;
constexpr int kMocapTokens = 32;        // tokens of a motion-capture line that are parsed
constexpr double kStartDelayMs = 66.0;  // a face tracker's "start" leads its first frame by 66 ms
constexpr int kFormantWindow = 9;       // frames averaged by the formant smoothing
constexpr int kFormantTail = 10;        // frames at the end the formant smoothing leaves alone

struct LipHeader {
    int start = 0;  // ms: the file's start (>= 0) or, below 0, lines to skip
    double heightGain = 1.0, heightOffset = 0.0;
    double shapeGain = 1.0, shapeOffset = 0.0;
};

struct LipValue {
    int height = kNoValue;
    int shape = kNoValue;
};

int16_t ToInt16(long long v) {
    return static_cast<int16_t>(std::clamp<long long>(v, std::numeric_limits<int16_t>::min(),
                                                      std::numeric_limits<int16_t>::max()));
}

// Truncation toward zero of a computed value; non-finite values give -1.
int Trunc(double v) {
    if (!std::isfinite(v)) return kNoValue;
    return static_cast<int>(std::clamp(std::trunc(v), -1.0e9, 1.0e9));
}

// The record's lip tracks with bounds: frames outside them read as -1 and are
// not written.
class LipTracks {
  public:
    explicit LipTracks(MotionTracks& m) : m_(m) {}
    size_t Size() const {
        return m_.lipTracks.size() < 2 ? 0
                                       : std::min(m_.lipTracks[0].size(), m_.lipTracks[1].size());
    }
    bool Has(int i) const { return i >= 0 && static_cast<size_t>(i) < Size(); }
    int Height(int i) const { return Has(i) ? m_.lipTracks[0][static_cast<size_t>(i)] : kNoValue; }
    int Shape(int i) const { return Has(i) ? m_.lipTracks[1][static_cast<size_t>(i)] : kNoValue; }
    LipValue At(int i) const { return {Height(i), Shape(i)}; }
    void Set(int i, LipValue v) {
        if (!Has(i)) return;
        m_.lipTracks[0][static_cast<size_t>(i)] = ToInt16(v.height);
        m_.lipTracks[1][static_cast<size_t>(i)] = ToInt16(v.shape);
    }
    void SetHeight(int i, int h) {
        if (Has(i)) m_.lipTracks[0][static_cast<size_t>(i)] = ToInt16(h);
    }

  private:
    MotionTracks& m_;
};

bool HasHeader(LipFileKind kind) {
    return kind == LipFileKind::kFaceTracker || kind == LipFileKind::kMotionCapture;
}

std::vector<std::string> Tokens(const std::string& line) {
    return SplitRow(line, "\t", kTokenLength, EmptyFields::kSkipped);
}

LipHeader ParseHeader(const std::string& line) {
    const std::vector<std::string> t = SplitRow(line, " \t", kTokenLength, EmptyFields::kSkipped);
    LipHeader h;
    if (t.size() > 0) h.start = ParseInt(t[0]);
    if (t.size() > 1) h.heightGain = ParseDouble(t[1]);
    if (t.size() > 2) h.heightOffset = ParseDouble(t[2]);
    if (t.size() > 3) h.shapeGain = ParseDouble(t[3]);
    if (t.size() > 4) h.shapeOffset = ParseDouble(t[4]);
    return h;
}

LipValue FormantValue(const std::vector<std::string>& t) {
    LipValue v;
    if (t.size() > 5) v.height = Trunc(ParseInt(t[5]) / 1000.0 * 255.0);
    if (t.size() > 6) v.shape = 127 - Trunc(-ParseInt(t[6]) / 1000.0 * 127.0);
    return v;
}

// Ten times the distance between the points at tokens p..p+2 and p+3..p+5;
// -1 when either point is lost or missing.
int MarkerDistance(const std::vector<double>& c, size_t p) {
    if (c.size() < p + 6 || c[p] == kLostMarker || c[p + 3] == kLostMarker) return kNoValue;
    const double dx = c[p + 3] - c[p], dy = c[p + 4] - c[p + 1], dz = c[p + 5] - c[p + 2];
    return Trunc(10.0 * std::sqrt(dx * dx + dy * dy + dz * dz));
}

LipValue MotionCaptureValue(const std::vector<std::string>& t) {
    std::vector<double> c;
    for (size_t k = 0; k < t.size() && k < static_cast<size_t>(kMocapTokens); ++k)
        c.push_back(ParseDouble(t[k]));
    return {MarkerDistance(c, 20), MarkerDistance(c, 26)};
}

// The face tracker's lines: a time stamp, then "start", "stop" or the values.
class FaceTrackerLines {
  public:
    FaceTrackerLines(LipTracks& tracks, int frames, int firstFrame)
        : tracks_(tracks), frames_(frames), next_(firstFrame) {}

    int Next() const { return next_; }

    void Read(const std::vector<std::string>& t) {
        if (t.empty()) return;
        const double time = ParseDouble(t[0]);
        const std::string word = t.size() > 1 ? t[1] : std::string();
        if (word == "start") {
            start_ = time + kStartDelayMs;
            haveStart_ = true;
            return;
        }
        if (word == "stop") return;
        if (!haveStart_) {
            start_ = time;
            haveStart_ = true;
        }
        const LipValue v{t.size() > 1 ? Trunc(ParseDouble(t[1]) * 100.0) : kNoValue,
                         t.size() > 2 ? Trunc(ParseDouble(t[2]) * 100.0) : kNoValue};
        const int f = Trunc((time - start_) / 10.0);
        if (first_) {
            // The first line only fixes where writing starts.
            first_ = false;
            next_ = f + 1;
        } else if (f >= next_) {
            // The frames up to the midpoint keep the last value, the rest take the new one.
            const int mid = next_ + (f - next_) / 2;
            for (int j = next_; j <= f && j < frames_; ++j) tracks_.Set(j, j < mid ? last_ : v);
            next_ = f + 1;
        }
        last_ = v;
    }

  private:
    LipTracks& tracks_;
    int frames_;
    int next_;  // the first frame not yet written
    double start_ = 0.0;
    bool haveStart_ = false;
    bool first_ = true;
    LipValue last_;
};

// The header's start: frames before it get -1; a negative start skips lines.
// Returns the frame where reading starts.
int ApplyHeaderStart(LipFileKind kind, const LipHeader& h, sys::LineReader& in, LipTracks& tracks,
                     int frames) {
    const bool face = kind == LipFileKind::kFaceTracker;
    std::string line;
    if (h.start < 0) {
        const int skip = face ? -(h.start / 30) : -(h.start / 10);
        for (int k = 0; k < skip && in.ReadLine(line); ++k) {
        }
        return 0;
    }
    const int startFrame = h.start / 10;
    const int blank = face ? startFrame + 1 : startFrame;
    for (int j = 0; j < blank && j < frames; ++j) tracks.Set(j, {});
    if (face) in.ReadLine(line);
    return blank;
}

// Reads the data lines; returns the frame after the last one read.
int ReadDataLines(LipFileKind kind, sys::LineReader& in, LipTracks& tracks, int frames,
                  int counter) {
    FaceTrackerLines face(tracks, frames, counter);
    std::string line;
    while ((kind == LipFileKind::kFaceTracker ? face.Next() : counter) < frames &&
           in.ReadLine(line)) {
        switch (kind) {
            case LipFileKind::kFaceTracker:
                face.Read(Tokens(line));
                break;
            case LipFileKind::kFormant:
                tracks.Set(counter++, FormantValue(Tokens(line)));
                break;
            case LipFileKind::kMotionCapture:
                tracks.Set(counter++, MotionCaptureValue(Tokens(line)));
                break;
            case LipFileKind::kOther:
                ++counter;
                break;
        }
    }
    return kind == LipFileKind::kFaceTracker ? face.Next() : counter;
}

void Scale(LipTracks& tracks, const LipHeader& h, int count) {
    for (int i = 0; i < count; ++i) {
        LipValue v = tracks.At(i);
        if (v.height > 0) v.height = Trunc((v.height - 10.0 * h.heightOffset) * h.heightGain);
        if (v.shape > 0) v.shape = Trunc((v.shape - 10.0 * h.shapeOffset) * h.shapeGain + 127.0);
        tracks.Set(i, v);
    }
}

// Formant heights: the mean of the heights above 0 among the next nine frames.
void SmoothFormantHeights(LipTracks& tracks, int count) {
    for (int i = 0; i < count - kFormantTail; ++i) {
        long long sum = 0;
        int n = 0;
        for (int j = i; j < i + kFormantWindow; ++j) {
            const int h = tracks.Height(j);
            if (h > 0) {
                sum += h;
                ++n;
            }
        }
        tracks.SetHeight(i, n > 0 ? static_cast<int>(sum / n) : 0);
    }
}

// A seven-frame mean over frames that hold a height: the three before (two
// already smoothed, the one just before as it was read) and the frame with
// the three after it as read.
void SmoothMeasuredLips(LipTracks& tracks, int count) {
    LipValue before;  // the previous frame as it was read
    for (int i = 3; i <= count - 5; ++i) {
        const LipValue read = tracks.At(i);
        if (tracks.Height(i - 3) != kNoValue) {
            LipValue window[7] = {tracks.At(i - 3), tracks.At(i - 2), before,          read,
                                  tracks.At(i + 1), tracks.At(i + 2), tracks.At(i + 3)};
            long long heights = 0, shapes = 0;
            int n = 0;
            for (int w = i == 3 ? 3 : 0; w < 7; ++w) {
                if (window[w].height == kNoValue) continue;
                heights += window[w].height;
                shapes += window[w].shape;
                ++n;
            }
            tracks.Set(i,
                       n > 0 ? LipValue{static_cast<int>(heights / n), static_cast<int>(shapes / n)}
                             : LipValue{});
        }
        before = read;
    }
}

// The actuator track that moves the mouth of a robot type; -1 for none.
int MouthActuator(int robotType) {
    switch (robotType) {
        case kRobotAndroid:
        case kRobotHalvinexF:
        case kRobotHalvinexJ2:
            return 5;
        case kRobotPendrock:
            return 3;
        case kRobotHalvinexJ4:
            return 4;
        default:
            return -1;
    }
}

void CopyToRobot(FeatExtr& rec, const LipTracks& tracks, int count) {
    const int actuator = MouthActuator(rec.robotType);
    FrameTrack* track = MotionTrackToWrite(rec.motion, rec.motion.motiontracks, actuator);
    if (track == nullptr) return;
    const int limit = rec.options.lipsync.maxLipHeight;
    for (int i = 0; i < count && static_cast<size_t>(i) < track->size(); ++i)
        (*track)[static_cast<size_t>(i)] = ToInt16(std::min(tracks.Height(i), limit));
}

}  // namespace

LipFileKind LipFileKindOf(const std::string& path) {
    const std::string name = sys::FileNameOf(path);
    const size_t dash = name.rfind('-');
    const std::string tail = dash == std::string::npos ? std::string() : name.substr(dash);
    if (tail == "-faceapi.txt") return LipFileKind::kFaceTracker;
    if (tail == "-formant.txt") return LipFileKind::kFormant;
    if (tail == "-mocap.txt") return LipFileKind::kMotionCapture;
    return LipFileKind::kOther;
}

void ReadLipMotionFile(FeatExtr& rec, const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return;
    const LipFileKind kind = LipFileKindOf(path);
    if (kind != LipFileKind::kOther) rec.options.lipsync.motionFrameInterval = 10;
    const int frames = FrameCount(rec);
    if (rec.options.f0candState == 0) ResizeMotionArrays(rec, frames);
    LipTracks tracks(rec.motion);

    LipHeader header;
    int counter = 0;
    if (HasHeader(kind)) {
        std::string line;
        if (in.ReadLine(line)) header = ParseHeader(line);
        counter = ApplyHeaderStart(kind, header, in, tracks, frames);
    }
    counter = ReadDataLines(kind, in, tracks, frames, counter);
    for (int j = std::max(counter, 0); j < frames; ++j) tracks.Set(j, {});
    const int count = std::clamp(counter, 0, frames);

    if (HasHeader(kind)) {
        Scale(tracks, header, count);
        SmoothMeasuredLips(tracks, count);
    } else if (kind == LipFileKind::kFormant) {
        SmoothFormantHeights(tracks, count);
    }
    CopyToRobot(rec, tracks, count);
}

}  // namespace kelvora
