/*
 * Turns recorded head and torso angles into per-frame tracks. Rows are parsed into a device's
 * HeadSample buffer, continuing at its count, so several files join into one run of samples.
 * Finishing a device walks frames and samples together, first to keep the head angles as read,
 * then, once the samples are negated, reduced by the torso or centred in place, to write actuator
 * values. Buffers and counts live in the global audio tracker and the two head kinds share one
 * pair, so preparing, reading, unwrapping and finishing have to run in that order.
 */
#include "motion/head_motion_files.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/motion_track_sizing.h"
#include "base/settings_file.h"
#include "base/time_stamp.h"
#include "motion/motion_minutes.h"
#include "motion/text_fields.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr size_t kFieldLength = 31;  // characters of a field that count
constexpr int kWrapLimit = 900;      // 90 degrees: means beyond it on both sides cross 180
constexpr int kFullTurn = 3600;

bool IsHead(MotionFileKind kind) {
    return kind != MotionFileKind::kTorsoText;
}

bool ValidDevice(int device) {
    return device >= 0 && device < kTrackerMotionDevices;
}

int16_t ToInt16(long long v) {
    return static_cast<int16_t>(std::clamp<long long>(v, std::numeric_limits<int16_t>::min(),
                                                      std::numeric_limits<int16_t>::max()));
}

// Degrees to tenths of a degree: (v + 1e-9) x 10 truncated toward zero.
int16_t Tenths(double degrees) {
    // 12.34 degrees becomes 123.4 and is stored as 123; a NaN or infinite value is stored as 0.
    const double v = (degrees + 1e-9) * 10.0;
    return std::isfinite(v) ? ToInt16(static_cast<long long>(v)) : 0;
}

double SampleTime(const HeadSample& s) {
    return s.seconds + s.ms / 1000.0;
}

// The whole seconds of a time, held in the range of the sample's field.
long long WholeSeconds(double t) {
    if (!std::isfinite(t)) return 0;
    return static_cast<long long>(std::clamp(t, -1.0e12, 1.0e12));
}

// Stores one row of a text file; false when it lies past the recording's end.
bool StoreTextRow(const std::vector<std::string>& f, HeadSample& s, double endTime) {
    const double time = ParseDouble(f[0]);
    const long long seconds = WholeSeconds(time);
    // Only whole seconds are compared, so with an end of 100.5 a row at 100.7 still counts and one
    // at 101.0 does not. The test comes before the stores, so a late row leaves the entry as it
    // was.
    if (static_cast<double>(seconds) > endTime) return false;
    s.seconds = static_cast<uint32_t>(seconds);
    s.ms = ToInt16(static_cast<long long>((time - static_cast<double>(seconds)) * 1000.0));
    s.yaw = Tenths(ParseDouble(f[1]));
    s.pitch = Tenths(ParseDouble(f[2]));
    s.roll = Tenths(ParseDouble(f[3]));
    return true;
}

// Stores one CSV row; false when it lies past the recording's end (its time is
// stored all the same). Columns beyond the row read as 0.
bool StoreCsvRow(const std::vector<std::string>& f, HeadSample& s, double fileStart,
                 double endTime) {
    const auto column = [&](size_t c) { return c - 1 < f.size() ? f[c - 1] : std::string(); };
    const double offset = ParseDouble(column(3));
    const double whole = std::trunc(offset);
    const long long seconds = WholeSeconds(whole + fileStart);
    s.seconds = static_cast<uint32_t>(seconds);
    if (static_cast<double>(seconds) > endTime) return false;
    // The milliseconds come from the row's offset alone: 61.5 adds 61 s to the file's start and
    // stores 500 ms.
    s.ms = ToInt16(static_cast<long long>((offset - whole) * 1000.0));
    s.yaw = Tenths(ParseDouble(column(6)));
    // The CSV has roll before pitch, the reverse of the text files.
    s.roll = Tenths(ParseDouble(column(7)));
    s.pitch = Tenths(ParseDouble(column(8)));
    return true;
}

// The start of a CSV file from its dated name; 0 when the name carries none.
double CsvFileStart(const std::string& path) {
    const std::string name = sys::FileNameOf(path);
    double start = 0.0;
    // A stamp like YYYYMMDD-HHMMSS-000 has 19 characters, so a shorter name is not parsed. With a
    // start of 0 the row offsets stand as absolute times.
    if (name.size() >= 19 && ParseTimeStampedName(name, start) == 0) return start;
    return 0.0;
}

// Axis numbers are 0 yaw, 1 pitch, otherwise roll; FillHeadAngleTracks uses the same numbers as
// track indices.
int16_t* Angle(HeadSample& s, int axis) {
    return axis == 0 ? &s.yaw : axis == 1 ? &s.pitch : &s.roll;
}

// Each axis is centred by itself from a copy, so the median is that of the uncentred values.
// `count` must not exceed the size of `samples`.
void CentreOnMedian(std::vector<HeadSample>& samples, int count) {
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<int> values(count);
        for (int i = 0; i < count; ++i) values[i] = *Angle(samples[i], axis);
        const int median = MedianOfEveryTenth(values);
        for (int i = 0; i < count; ++i) *Angle(samples[i], axis) = ToInt16(values[i] - median);
    }
}

// Pairs samples by index, not by time, and head samples beyond the torso's count stay as they are.
// The torso buffer is used as it stands, so the result depends on whether the torso device was
// finished, and so centred, before the head.
void SubtractTorso(int device) {
    AudioTracker& t = *myAudioTracker;
    const int n = std::min(t.headMotionCount[device], t.torsoMotionCount[device]);
    for (int i = 0; i < n; ++i) {
        HeadSample& head = t.headMotion[device][i];
        const HeadSample& torso = t.torsoMotion[device][i];
        head.yaw = ToInt16(head.yaw - torso.yaw);
        head.pitch = ToInt16(head.pitch - torso.pitch);
        head.roll = ToInt16(head.roll - torso.roll);
    }
}

struct ActuatorUse {
    ActuatorAxis axis;
    int actuator;  // track number; 0 or below: unused
    int angle;     // 0 yaw, 1 pitch, 2 roll
};

std::vector<ActuatorUse> ActuatorsOf(MotionFileKind kind, const LipsyncSettings& s) {
    if (IsHead(kind)) {
        return {{ActuatorAxis::kHeadYaw, s.headYawActuator, 0},
                {ActuatorAxis::kHeadPitch, s.headPitchActuators[0], 1},
                {ActuatorAxis::kHeadRoll, s.headRollActuator, 2}};
    }
    return {{ActuatorAxis::kTorsoYaw, s.torsoYawActuator, 0},
            {ActuatorAxis::kTorsoPitch, s.torsoPitchActuator, 1},
            {ActuatorAxis::kTorsoRoll, s.torsoRollActuator, 2}};
}

// The frame step of the device pass: for each frame of record `device`, the
// device's sample not earlier than the frame (the last one after every
// sample), handed to onFrame(frame, sample, frame time in s). Nothing for an
// empty device.
template <typename OnFrame>
void StepFrames(MotionFileKind kind, int device, OnFrame onFrame) {
    const FeatExtr& rec = myFeatExtr[device];
    const AudioTracker& t = *myAudioTracker;
    const std::vector<HeadSample>& samples = MotionBuffer(kind, device);
    const int count = std::min<int>(MotionCount(kind, device), static_cast<int>(samples.size()));
    if (count <= 0 || !(rec.sampfreq > 0.0f)) return;
    const double start = static_cast<double>(t.recordingStartTime) + t.recordingStartMs / 1000.0;
    const int frames = FrameCount(rec);
    // `j` never steps back, so the pass is linear and relies on samples in rising time order.
    // Entries with time 0 count as earlier than a dated frame and are stepped over unless they
    // come last.
    int j = 0;
    for (int frame = 0; frame < frames; ++frame) {
        // With a frameshift of 160 at 16000 Hz, frame 100 lies 1.0 s after the start.
        const double time = start + static_cast<double>(frame) * rec.frameshift / rec.sampfreq;
        while (j < count - 1 && SampleTime(samples[j]) < time) ++j;
        onFrame(frame, samples[j], time);
    }
}

// Writes the device's samples into the actuator tracks of record `device`.
void DriveActuatorTracks(MotionFileKind kind, int device) {
    FeatExtr& rec = myFeatExtr[device];
    const LipsyncSettings& settings = rec.options.lipsync;
    const std::vector<ActuatorUse> uses = ActuatorsOf(kind, settings);
    MotionTracks& m = rec.motion;
    // The sample is taken by value because Angle needs a modifiable one. Its time is not tested
    // here: frames after the last sample hold that sample's pose, where FillHeadAngleTracks leaves
    // them empty.
    StepFrames(kind, device, [&](int frame, HeadSample s, double) {
        for (const ActuatorUse& use : uses) {
            if (use.actuator <= 0) continue;
            FrameTrack* track = MotionTrackToWrite(m, m.motiontracks, use.actuator);
            if (track == nullptr || frame >= static_cast<int>(track->size())) continue;
            (*track)[frame] = static_cast<int16_t>(
                ActuatorValue(use.axis, *Angle(s, use.angle), settings.idleTorsoPitch));
        }
    });
}

}  // namespace

std::vector<HeadSample>& MotionBuffer(MotionFileKind kind, int device) {
    AudioTracker& t = *myAudioTracker;
    return IsHead(kind) ? t.headMotion[device] : t.torsoMotion[device];
}

// The device indexes the tracker's arrays directly, so it has to be checked before the call.
int& MotionCount(MotionFileKind kind, int device) {
    AudioTracker& t = *myAudioTracker;
    return IsHead(kind) ? t.headMotionCount[device] : t.torsoMotionCount[device];
}

void PrepareMotionDevice(MotionFileKind kind, int device, bool keep) {
    if (!ValidDevice(device)) return;
    std::vector<HeadSample>& buffer = MotionBuffer(kind, device);
    const size_t capacity = static_cast<size_t>(std::max(FrameCount(myFeatExtr[0]), 0));
    if (!keep) {
        buffer.assign(capacity, HeadSample{});
        MotionCount(kind, device) = 0;
        return;
    }
    // A joined recording grows the buffer; the entries already read stay.
    if (buffer.size() < capacity) buffer.resize(capacity, HeadSample{});
    int& count = MotionCount(kind, device);
    count = std::min(count, static_cast<int>(buffer.size()));
}

int ReadMotionFile(MotionFileKind kind, const std::string& path, int device) {
    if (!ValidDevice(device)) return -1;
    sys::LineReader in;
    if (!in.Open(path)) return -1;
    std::vector<HeadSample>& buffer = MotionBuffer(kind, device);
    int& count = MotionCount(kind, device);
    const double endTime = myAudioTracker->dataEndTime;
    const bool csv = kind == MotionFileKind::kHeadCsv;
    const double fileStart = csv ? CsvFileStart(path) : 0.0;
    std::string line;
    in.ReadLine(line);  // the header
    int index = std::max(count, 0);
    int result = 0;
    // The size is tested before a line is read, and a full buffer ends the read with 0.
    while (index < static_cast<int>(buffer.size()) && in.ReadLine(line)) {
        HeadSample& s = buffer[index];
        if (csv) {
            // Empty fields are kept so that later columns hold their numbers.
            const std::vector<std::string> f =
                SplitRow(line, ",", kFieldLength, EmptyFields::kKept);
            if (!StoreCsvRow(f, s, fileStart, endTime)) {
                result = 1;
                break;
            }
            // Flagged rows are overwritten by the next one.
            if (ParseInt(f.size() >= 2 ? f[1] : std::string()) == 0) ++index;
            continue;
        }
        // Runs of white space count as one separator, so the values stay at 0 to 3.
        const std::vector<std::string> f =
            SplitRow(line, " \t\v\f", kFieldLength, EmptyFields::kSkipped);
        // A row without all four values takes its entry all the same (time 0).
        if (f.size() >= 4 && !StoreTextRow(f, s, endTime)) {
            result = 1;
            break;
        }
        ++index;
    }
    // Also reached after a late row, so the rows before it stay counted.
    count = index;
    return result;
}

void ReadMotionMinutes(MotionFileKind kind, const std::string& firstPath, int device) {
    const AudioTracker& t = *myAudioTracker;
    const FeatExtr& rec0 = myFeatExtr[0];
    if (t.recordingStartTime <= 0 || !(rec0.sampfreq > 0.0f)) return;
    const std::string folder = sys::SplitPath(firstPath).folder;
    const double end = static_cast<double>(t.recordingStartTime) + rec0.nstotal / rec0.sampfreq;
    const char* ext = kind == MotionFileKind::kHeadCsv ? "csv" : "txt";
    // For a start at 1000 and 150 s of sound, the files at 1060 and 1120 are tried and 1180 is
    // not.
    for (long long second = t.recordingStartTime + 60; static_cast<double>(second) < end;
         second += 60) {
        const MinuteFileNames names = MinuteFileNamesAt(folder, second, ext);
        int result = ReadMotionFile(kind, names.inDayFolder, device);
        // -1 means nothing was stored, so the second name cannot add the same rows twice. When
        // both are missing the loop goes on to the next minute.
        if (result == -1) result = ReadMotionFile(kind, names.flat, device);
        if (result == 1) break;
    }
}

void UnwrapHeadAngles(int device) {
    if (!ValidDevice(device)) return;
    std::vector<HeadSample>& samples = myAudioTracker->headMotion[device];
    const int count =
        std::min<int>(myAudioTracker->headMotionCount[device], static_cast<int>(samples.size()));
    for (int axis = 0; axis < 3; ++axis) {
        long long positiveSum = 0, negativeSum = 0;
        int positives = 0, negatives = 0;
        for (int i = 0; i < count; ++i) {
            const int v = *Angle(samples[i], axis);
            if (v > 0) positiveSum += v, ++positives;
            if (v < 0) negativeSum += v, ++negatives;
        }
        if (positives == 0 || negatives == 0) continue;
        const double positiveMean = static_cast<double>(positiveSum) / positives;
        const double negativeMean = static_cast<double>(negativeSum) / negatives;
        if (positiveMean <= kWrapLimit || negativeMean >= -kWrapLimit) continue;
        // With means of 1700 and -1600 the positives move: 1750 becomes -1850, while a 300 on the
        // same axis stays.
        const bool lowerThePositives = positiveMean >= -negativeMean;
        for (int i = 0; i < count; ++i) {
            int16_t& v = *Angle(samples[i], axis);
            if (lowerThePositives && v > kWrapLimit) v = ToInt16(v - kFullTurn);
            if (!lowerThePositives && v < -kWrapLimit) v = ToInt16(v + kFullTurn);
        }
    }
}

void FillHeadAngleTracks(MotionFileKind kind, int device) {
    if (!ValidDevice(device) || !IsHead(kind)) return;
    MotionTracks& m = myFeatExtr[device].motion;
    std::vector<FrameTrack>& tracks = m.headAngleTracks;
    // Emptied tracks read -10000 (no sample) until written.
    for (size_t a = 0; a < tracks.size(); ++a) ReleaseMotionTrack(tracks, a);
    StepFrames(kind, device, [&m, &tracks](int frame, HeadSample s, double time) {
        // An entry that stored nothing, or data that ended before the frame.
        if (s.seconds == 0 || SampleTime(s) < time) return;
        for (int a = 0; a < 3; ++a) {
            FrameTrack* track = MotionTrackToWrite(m, tracks, a);
            if (track != nullptr && frame < static_cast<int>(track->size()))
                (*track)[frame] = *Angle(s, a);
        }
    });
}

// Changes the samples in place, so a second call without a new read would negate CSV pitch and
// subtract the torso again.
void FinishMotionDevice(MotionFileKind kind, int device) {
    if (!ValidDevice(device)) return;
    std::vector<HeadSample>& samples = MotionBuffer(kind, device);
    const int count = std::min<int>(MotionCount(kind, device), static_cast<int>(samples.size()));
    // Runs before the samples change, and before the empty test so that a head device without
    // samples also has its old tracks released.
    FillHeadAngleTracks(kind, device);
    if (count <= 0) return;
    if (kind == MotionFileKind::kHeadCsv) {
        // Negated before the torso is subtracted; afterwards the torso's share would change sign
        // as well.
        for (int i = 0; i < count; ++i) samples[i].pitch = ToInt16(-samples[i].pitch);
    }
    if (IsHead(kind) && myAudioTracker->torsoMotionCount[device] > 0) SubtractTorso(device);
    // The median is taken after the torso is removed, so it is the relative angle that gets
    // centred. CSV angles keep their own zero.
    if (kind != MotionFileKind::kHeadCsv) CentreOnMedian(samples, count);
    DriveActuatorTracks(kind, device);
}

int MedianOfEveryTenth(const std::vector<int>& values) {
    std::vector<int> taken;
    // 35 values give entries 0, 10, 20 and 30; index 4 / 2 then picks the third smallest, the
    // upper of the middle two.
    for (size_t i = 0; i < values.size(); i += 10) taken.push_back(values[i]);
    if (taken.empty()) return 0;
    std::sort(taken.begin(), taken.end());
    return taken[taken.size() / 2];
}

int ActuatorValue(ActuatorAxis axis, int angle, int idleTorsoPitch) {
    // Single precision, truncated toward zero, as the robot tables were made.
    const float a = static_cast<float>(angle);
    // Truncating the part and not the sum keeps both directions symmetric: head yaw 100 (10
    // degrees) gives 28.3, so 100, and -100 gives 156.
    const auto part = [](float v) { return static_cast<int>(v); };
    int value = 128;
    switch (axis) {
        case ActuatorAxis::kHeadYaw:
            value = 128 - part(a * 255.0f / 900.0f);
            break;
        case ActuatorAxis::kHeadPitch:
            value = 128 + part(a * 255.0f / 510.0f);
            break;
        case ActuatorAxis::kHeadRoll:
            value = 128 - part(a * 255.0f / 300.0f);
            break;
        case ActuatorAxis::kTorsoYaw:
            value = 128 - part(a * 255.0f / 620.0f);
            break;
        case ActuatorAxis::kTorsoPitch:
            // The rest position is the setting, not 128: an angle of 40 (4 degrees) adds 51 to it.
            value = idleTorsoPitch + part(a * 255.0f / 200.0f);
            break;
        case ActuatorAxis::kTorsoRoll:
            value = 128 - part(a * 255.0f / 280.0f * 0.5f);
            break;
    }
    // Large angles stop at the ends: head yaw 900 gives 128 - 255 = -127, held at 0.
    return std::clamp(value, 0, 255);
}

}  // namespace kelvora
