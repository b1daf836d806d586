// The audio tracker's per-human localisation sender.
#include "online/tracker/human_soundloc_sender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <numbers>
#include <vector>

#include "array/files/speaker_activity.h"
#include "linalg/geometry.h"
#include "online/tracker/human_track_client.h"
#include "online/tracker/tracker_engine_state.h"

namespace kelvora {

namespace {

using linalg::Point3;

// Samples younger than this are passed over, ms; the person's sample is
// looked for among those younger than the second limit.
constexpr int64_t kSampleSkipMs = 200;
constexpr int64_t kSampleSearchMs = 300;
// Records younger than this are tried for a match, ms.
constexpr int64_t kRecordSearchMs = 300;
// Length of a record's direction vector, mm.
constexpr float kDirectionLength = 1000.0f;
constexpr int kPauseMs = 50;
// Marks an undefined angle. Real angles here stay within -1800 to 1800 tenths, so the value cannot
// be mistaken for one.
constexpr int kNoAngle = -10000;

// Seconds and milliseconds are subtracted separately, and a negative ms part borrows from the
// seconds: 10 s 50 ms against 9 s 900 ms gives 1000 - 850 = 150. A stamp ahead of `now` gives a
// negative age and so counts as young.
int64_t AgeMs(clock::WallTime now, int seconds, int ms) {
    return (now.seconds - seconds) * 1000 + (now.ms - ms);
}

// Index 0 wraps to the last entry, so `size` must be at least 1; both callers rule out an empty
// ring before they step.
int StepBack(int index, int size) {
    return index > 0 ? index - 1 : size - 1;
}

// Radians as tenths of a degree, to the nearest.
int TenthDegrees(double radians) {
    return static_cast<int>(std::lround(radians * 1800.0 / std::numbers::pi));
}

// The array's pose: R = Rz(rot_z) Ry(rot_y) Rx(rot_x).
linalg::RotationMatrix3x3 PoseRotation(const RoomSensor& sensor) {
    // The sensor's rotations are in degrees. The matrix turns array-frame vectors into the room:
    // FindHumanDirection applies it to a record's ray, DirectionFromPose applies its inverse to a
    // room vector.
    const float toRadians = std::numbers::pi_v<float> / 180.0f;
    linalg::RotationMatrix3x3 r;
    linalg::RotationMatrix3(r, sensor.rotX * toRadians, sensor.rotY * toRadians,
                            sensor.rotZ * toRadians);
    return r;
}

// The newest sample of human `id` that is 0.2 to 0.3 s old at `now`: the
// younger ones are passed over, and a sample without an id ends the search.
// Call with humanDataMutex held.
bool FindSample(const AudioTracker& t, int id, int write, clock::WallTime now,
                HumanTrackSample& found) {
    const int size = static_cast<int>(t.humanTrack.size());
    if (size == 0 || write < 0 || write >= size) return false;
    // `write` is the entry that StoreHumanTrackLine fills next, so the newest finished sample is
    // the one before it.
    int i = StepBack(write, size);
    int steps = 0;
    auto age = [&](int k) {
        const HumanTrackSample& s = t.humanTrack[static_cast<size_t>(k)];
        return AgeMs(now, s.seconds, s.ms);
    };
    // `steps` runs on through both loops, so together they go round the ring at most once, even
    // when every entry is young.
    for (; steps < size && age(i) < kSampleSkipMs; ++steps) i = StepBack(i, size);
    // The first sample of 300 ms or more ends the search, whoever it belongs to. With ages 150,
    // 210 and 320 going back, only the one of 210 is compared with `id`.
    for (; steps < size && age(i) < kSampleSearchMs && t.quit.load() == 0; ++steps) {
        const HumanTrackSample& s = t.humanTrack[static_cast<size_t>(i)];
        if (s.humanId == 0) return false;
        if (s.humanId == id) {
            found = s;
            return true;
        }
        i = StepBack(i, size);
    }
    return false;
}

// The direction towards (x, y, mouth height) computed from the array's pose.
HumanDirection DirectionFromPose(const RoomSensor& sensor, const linalg::RotationMatrix3x3& r,
                                 const int (&person)[3], float height) {
    const Point3 v{static_cast<float>(person[0] - sensor.x),
                   static_cast<float>(person[1] - sensor.y), height - static_cast<float>(sensor.z)};
    // Starts as the room-frame vector, so a matrix that cannot be inverted leaves the direction
    // unrotated instead of undefined.
    Point3 local = v;
    linalg::RotationMatrix3x3 inverse;
    if (linalg::Invert3x3(r, inverse) == 0) linalg::MultiplyMatrix3Vector(v, inverse, local);
    const double length =
        std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                  static_cast<double>(v.z) * v.z);
    HumanDirection d;
    d.range = static_cast<int>(length);
    // A point at the array itself has no direction, and the divisions by `length` below need it
    // above 0.
    if (length <= 0.0) {
        d.azimuth = d.elevation = kNoAngle;
        return d;
    }
    // A rotation keeps the length, so z / length is the sine of the elevation; the clamp keeps
    // rounding from leaving the domain of asin. Local (1000, 0, 1000) gives 0.7071, 45 degrees,
    // stored as 450.
    const double elevation = std::asin(std::clamp(local.z / length, -1.0, 1.0));
    d.elevation = TenthDegrees(elevation);
    const double horizontal = std::cos(elevation) * length;
    if (local.x == 0.0f && local.y == 0.0f) {
        d.azimuth = kNoAngle;  // straight above or below the array
        return d;
    }
    // acos yields 0 to 180 degrees only, so the sign of y picks the side: local (0, -1000, 0)
    // gives 90, then -90, stored as -900.
    double azimuth = std::acos(std::clamp(local.x / horizontal, -1.0, 1.0));
    if (local.y < 0.0f) azimuth = -azimuth;
    d.azimuth = TenthDegrees(azimuth);
    return d;
}

// The clients in order with their room-sensor rows, and the localisation
// ring's write position, as one consistent view.
struct SoundLocClients {
    std::vector<Client> clients;
    std::vector<RoomSensor> sensors;
    int recordWrite = 0;
};

SoundLocClients TakeSoundLocClients(const AudioTracker& t) {
    SoundLocClients view;
    std::lock_guard lock(audioTrackerEngine.soundLocMutex);
    view.clients = audioTrackerEngine.soundLocClients.Snapshot();
    // A client beyond the last room-sensor row gets a default row, which keeps sensors[j] paired
    // with clients[j] for every j.
    for (size_t j = 0; j < view.clients.size(); ++j)
        view.sensors.push_back(j < t.roomSensors.size() ? t.roomSensors[j] : RoomSensor{});
    view.recordWrite = t.numSoundLocRecords;
    return view;
}

}  // namespace

HumanDirection FindHumanDirection(const AudioTracker& t, const RoomSensor& sensor,
                                  const int (&person)[3], int recordWrite, clock::WallTime now,
                                  HumanSoundLocState& state) {
    const linalg::RotationMatrix3x3 r = PoseRotation(sensor);
    const SpeechActivitySettings& s = t.speechActivity;
    const Point3 origin{static_cast<float>(sensor.x), static_cast<float>(sensor.y),
                        static_cast<float>(sensor.z)};
    // The person's vertical is a line through x, y on the floor; the head's height person[2]
    // enters only through the mouth-band test.
    const Point3 vertical{static_cast<float>(person[0]), static_cast<float>(person[1]), 0.0f};
    const int size = static_cast<int>(t.soundLocRecords.size());
    HumanDirection best;
    float bestDistance = std::numeric_limits<float>::max();
    bool matched = false;
    int i = size > 0 ? StepBack(std::clamp(recordWrite, 0, size - 1), size) : 0;
    for (int steps = 0; steps < size; ++steps, i = StepBack(i, size)) {
        const SoundLocRecord& record = t.soundLocRecords[static_cast<size_t>(i)];
        // Records are visited from the newest back, so the first one that is too old ends the
        // search.
        if (AgeMs(now, record.seconds, record.ms) >= kRecordSearchMs) break;
        if (record.sensorId != sensor.sensorId || record.sourceIndex < 0) continue;
        const double az = record.azimuth / 1800.0 * std::numbers::pi;
        const double el = record.elevation / 1800.0 * std::numbers::pi;
        const Point3 look{static_cast<float>(std::cos(el) * std::cos(az)) * kDirectionLength,
                          static_cast<float>(std::cos(el) * std::sin(az)) * kDirectionLength,
                          static_cast<float>(std::sin(el)) * kDirectionLength};
        Point3 direction, onRay, foot;
        // The record's angles are in the array's frame, while the person's vertical is in the
        // room, so the ray is turned into the room before the two lines are compared.
        linalg::MultiplyMatrix3Vector(look, r, direction);
        const float b =
            linalg::ClosestPointsOfLines(origin, direction, vertical, {0, 0, 1}, onRay, foot);
        const float range = linalg::PointDistance(origin, onRay);
        // The comparisons are written as negated "is within" tests, so a NaN from degenerate lines
        // is turned down as well.
        if (!(b >= 0.0f && b < static_cast<float>(s.rayHumanMaxDistance)) ||
            !InMouthBand(s, foot.z, static_cast<float>(person[2])) ||
            !(range < static_cast<float>(s.rayMaxRange)) || !(b < bestDistance))
            continue;
        bestDistance = b;
        matched = true;
        // The record's own angles are passed on unchanged, since they are already in the array's
        // frame; only the range is computed here.
        best = {record.packetIndex, record.azimuth, record.elevation, static_cast<int>(range)};
        state.remembered = true;
        state.mouthHeight = foot.z;
    }
    if (matched) return best;
    return DirectionFromPose(sensor, r, person, state.remembered ? state.mouthHeight : 0.0f);
}

std::string HumanSoundLocLine(const TrackedHuman& h, const int (&person)[3], int intersections,
                              const RoomSensor& sensor, const HumanDirection& d,
                              clock::WallTime now) {
    char line[kTrackerBlockBytes];
    std::snprintf(line, sizeof line,
                  "SLOC1H1\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%.2f\t%"
                  ".2f\t%.2f\t%d\t%d\n",
                  h.prioritySlot, h.id, static_cast<int>(now.seconds), now.ms, sensor.sensorId,
                  d.packetIndex, d.azimuth, d.elevation, d.range, person[0], person[1], person[2],
                  intersections, sensor.x, sensor.y, sensor.z, static_cast<double>(sensor.rotX),
                  static_cast<double>(sensor.rotY), static_cast<double>(sensor.rotZ), h.activity,
                  h.slotHeld);
    return line;
}

bool SendHumanSoundLocOf(AudioTracker& t, int index, clock::WallTime now,
                         HumanSoundLocState& state) {
    TrackedHuman human{};
    HumanTrackSample sample{};
    bool hasSample = false;
    {
        std::lock_guard lock(t.humanDataMutex);
        const int n = std::clamp(t.numHumans, 0, static_cast<int>(t.humans.size()));
        if (index < 0 || index >= n) return false;
        human = t.humans[static_cast<size_t>(index)];
        // True although nothing is sent: the caller reads false as the end of the list and would
        // skip everyone after a person without a slot.
        if (human.prioritySlot <= 0) return true;
        // The acquire load pairs with the release store in StoreHumanTrackLine, so the samples
        // before this position are completely written.
        hasSample =
            FindSample(t, human.id, t.humanTrackWrite.load(std::memory_order_acquire), now, sample);
    }
    const bool fixedSource = human.id < 0;
    // A negative id marks a fixed source, which is placed by its list entry and needs no sample.
    if (!hasSample && !fixedSource) return true;
    const int person[3] = {fixedSource ? human.x : sample.x, fixedSource ? human.y : sample.y,
                           fixedSource ? human.z : sample.z};
    const int intersections = hasSample ? sample.intersections : 0;
    const SoundLocClients view = TakeSoundLocClients(t);
    for (size_t j = 0; j < view.clients.size(); ++j) {
        const RoomSensor& sensor = view.sensors[j];
        // `state` is shared by all arrays, so a mouth height matched for one client also serves
        // the fallback direction of the next.
        const HumanDirection d =
            FindHumanDirection(t, sensor, person, view.recordWrite, now, state);
        const std::string line = HumanSoundLocLine(human, person, intersections, sensor, d, now);
        view.clients[j]->Send(line.data(), line.size());
    }
    return true;
}

void SendHumanSoundLoc() {
    AudioTracker& t = *myAudioTracker;
    HumanSoundLocState state;
    while (t.quit.load() == 0) {
        int index = 0;
        // The time is taken anew for each person, because the pauses would otherwise make the
        // sample and record ages stale within one round.
        while (t.quit.load() == 0 && SendHumanSoundLocOf(t, index, clock::NowWall(), state)) {
            ++index;
            SleepUnlessQuit(kPauseMs);
        }
        if (index == 0) SleepUnlessQuit(kPauseMs);
    }
}

}  // namespace kelvora
