#include "array/files/speaker_activity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "analysis/tracker/result_period.h"
#include "array/core/room_geometry.h"
#include "linalg/geometry.h"

namespace kelvora {

namespace {

using linalg::Point3;

constexpr float kPi = std::numbers::pi_v<float>;
// Records of other arrays are paired, and track samples looked at, within
// this time of the record, s.
constexpr double kOnlineTolerance = 0.2;
constexpr double kOfflineTolerance = 0.1;
// The extent of a triangulated point is searched in steps of 20 mm up to 5 m.
constexpr float kExtentStep = 20.0f;
constexpr float kExtentLimit = 5000.0f;
constexpr int kMaxPoints = kTrackerRayPoints - 1;
// Start of the search for the matching point with the smallest ray distance, mm.
constexpr int kNoRayDistance = 10000;
constexpr int kRowBytes = 1460;  // rows are formatted into a block of this size

// A time of seconds and milliseconds minus another, s.
double TimeDifference(int seconds, int ms, int otherSeconds, int otherMs) {
    return (seconds - otherSeconds) + (ms - otherMs) / 1000.0;
}

// The arc cosine of a value that rounding may have carried just past +-1.
float ArcCosine(float value) {
    return std::acos(std::clamp(value, -1.0f, 1.0f));
}

Point3 Along(Point3 p, Point3 dir, float t) {
    return {p.x + t * dir.x, p.y + t * dir.y, p.z + t * dir.z};
}

Point3 Midpoint(Point3 a, Point3 b) {
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f};
}

float Dot(Point3 a, Point3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point3 Minus(Point3 a, Point3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Radians as whole tenths of a degree, truncated toward zero.
int TenthDegrees(float radians) {
    return static_cast<int>(radians * 1800.0f / kPi);
}

// An array's look ray for one record: its position and the record's direction
// turned by the array's pose, Rz(rotZ) Ry(rotY) Rx(rotX).
struct ArrayRay {
    Point3 origin;
    Point3 direction;  // unit length
};

ArrayRay RayOf(const RoomSensor& sensor, const SoundLocRecord& record) {
    const float toRadians = kPi / 180.0f;
    linalg::RotationMatrix3x3 r;
    linalg::RotationMatrix3(r, sensor.rotX * toRadians, sensor.rotY * toRadians,
                            sensor.rotZ * toRadians);
    const float a = record.azimuth / 1800.0f * kPi;
    const float e = record.elevation / 1800.0f * kPi;
    const Point3 local{std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
    ArrayRay ray;
    ray.origin = {static_cast<float>(sensor.x), static_cast<float>(sensor.y),
                  static_cast<float>(sensor.z)};
    linalg::MultiplyMatrix3Vector(local, r, ray.direction);
    return ray;
}

// The first of the first `count` sensors with this id (ids above 0 only
// when `positiveOnly`); null when there is none.
const RoomSensor* FindSensor(const AudioTracker& t, int id, int count, bool positiveOnly) {
    const int n = std::clamp(count, 0, static_cast<int>(t.roomSensors.size()));
    for (int i = 0; i < n; ++i) {
        const RoomSensor& s = t.roomSensors[static_cast<size_t>(i)];
        if (s.sensorId == id && (!positiveOnly || s.sensorId > 0)) return &s;
    }
    return nullptr;
}

// The state of one call: the record, its ray, its block and the walk rules.
struct Update {
    AudioTracker& t;
    const SoundLocRecord& record;
    RayResult& block;
    ArrayRay ray;
    TrackerRun run;
    double tolerance;
    // The last pair of rays whose closest points were measured: their
    // distance, the range along this record's ray and the height on the
    // other ray (the sound-activity rows show them).
    int pairDistance = 0;
    int pairRange = 0;
    int pairHeight = 0;
    // Speaker-activity rows with the second of the match each belongs to.
    std::vector<std::pair<int, std::string>> rows;

    bool Quit() const { return t.quit != 0; }
};

// The gap between the two rays `e` mm past their closest points, the second
// ray taken in direction `sign`.
float GapAt(Point3 f1, Point3 d1, Point3 f2, Point3 d2, float e, float sign) {
    return linalg::PointDistance(Along(f1, d1, e), Along(f2, d2, sign * e));
}

// How far behind its origin a closest point lies along its ray; 0 in front.
float BehindOrigin(Point3 foot, Point3 origin, Point3 dir) {
    return Dot(Minus(foot, origin), dir) < 0.0f ? linalg::PointDistance(origin, foot) : 0.0f;
}

// Triangulates this record's ray with another array's ray; a pair that
// meets inside the room adds a point with its extent along the rays.
void AddPairPoint(Update& u, const SoundLocRecord& other, const ArrayRay& ray2) {
    const ArrayRay& ray1 = u.ray;
    const SpeechActivitySettings& s = u.t.speechActivity;
    Point3 f1, f2;
    const float d = linalg::ClosestPointsOfLines(ray1.origin, ray1.direction, ray2.origin,
                                                 ray2.direction, f1, f2);
    u.pairDistance = static_cast<int>(d);
    u.pairRange = static_cast<int>(linalg::PointDistance(ray1.origin, f1));
    u.pairHeight = static_cast<int>(f2.z);
    if (!(d >= 0.0f && d < static_cast<float>(s.rayMaxDistance))) return;

    const Point3 centre = Midpoint(f1, f2);
    const float norms = std::sqrt(Dot(ray1.direction, ray1.direction)) *
                        std::sqrt(Dot(ray2.direction, ray2.direction));
    const float angle = ArcCosine(std::fabs(Dot(ray1.direction, ray2.direction)) / norms);

    // The far end: the rays followed away from the arrays while they stay
    // within half the largest distance.
    const float e0 = std::max(BehindOrigin(f1, ray1.origin, ray1.direction),
                              BehindOrigin(f2, ray2.origin, ray2.direction));
    float e = e0 + kExtentStep;
    const float gapSame = GapAt(f1, ray1.direction, f2, ray2.direction, e, 1.0f);
    const float gapOpposite = GapAt(f1, ray1.direction, f2, ray2.direction, e, -1.0f);
    const float sign = gapSame <= gapOpposite ? 1.0f : -1.0f;
    float gap = std::min(gapSame, gapOpposite);
    if (gap > static_cast<float>(s.rayMaxDistance)) return;
    const float halfMax = static_cast<float>(s.rayMaxDistance / 2);
    while (e < kExtentLimit && gap <= halfMax && !u.Quit()) {
        e += kExtentStep;
        gap = GapAt(f1, ray1.direction, f2, ray2.direction, e, sign);
    }
    const Point3 far = Midpoint(Along(f1, ray1.direction, e), Along(f2, ray2.direction, sign * e));

    // The near end: where the closest points lie behind an origin, there;
    // otherwise the rays followed back towards the arrays until they part.
    float t = e0;
    if (e0 <= 0.0f) {
        t = kExtentStep;
        while (GapAt(f1, ray1.direction, f2, ray2.direction, -t, sign) <=
                   static_cast<float>(s.rayMaxDistance) &&
               t < kExtentLimit && !u.Quit())
            t += kExtentStep;
        t = -t;
    }
    const Point3 near = Midpoint(Along(f1, ray1.direction, t), Along(f2, ray2.direction, sign * t));

    if (!InsideRoomBox(centre.x, centre.y, centre.z)) return;
    RayResult& b = u.block;
    if (b.count >= kMaxPoints) return;
    const int i = b.count++;
    b.x[i] = static_cast<int>(centre.x);
    b.y[i] = static_cast<int>(centre.y);
    b.z[i] = static_cast<int>(centre.z);
    b.respSum[i] = static_cast<int16_t>(u.record.response + other.response);
    b.rayDistance[i] = static_cast<int16_t>(d);
    b.angle[i] = static_cast<int16_t>(TenthDegrees(angle));
    b.farX[i] = static_cast<int>(far.x);
    b.farY[i] = static_cast<int>(far.y);
    b.farZ[i] = static_cast<int>(far.z);
    b.nearX[i] = static_cast<int>(near.x);
    b.nearY[i] = static_cast<int>(near.y);
    b.nearZ[i] = static_cast<int>(near.z);
}

// One index back in a ring of `size` entries (online), or -1 below 0 (offline).
int StepBack(int index, int size, TrackerRun run) {
    if (index > 0) return index - 1;
    return run == kOnlineTracker ? size - 1 : -1;
}

// Walks back over the records of about the same time and triangulates with
// each one of another array that is placed in the room.
void TriangulateWithOtherArrays(Update& u, int recordIndex) {
    AudioTracker& t = u.t;
    const int size = static_cast<int>(t.soundLocRecords.size());
    int j = StepBack(recordIndex, size, u.run);
    // At most once around the ring.
    for (int visited = 1; j >= 0 && j != recordIndex && visited < size; ++visited) {
        const SoundLocRecord& other = t.soundLocRecords[static_cast<size_t>(j)];
        if (other.seconds <= 0 || u.Quit()) break;
        const double diff = TimeDifference(u.record.seconds, u.record.ms, other.seconds, other.ms);
        if (diff >= u.tolerance || diff <= -u.tolerance) break;
        if (other.sensorId != u.record.sensorId) {
            const RoomSensor* sensor = FindSensor(t, other.sensorId, t.numRoomSensors, true);
            if (sensor != nullptr) AddPairPoint(u, other, RayOf(*sensor, other));
        }
        j = StepBack(j, size, u.run);
    }
}

void WriteSoundActivityRows(Update& u) {
    AudioTracker& t = u.t;
    std::lock_guard lock(t.resultFileMutex);
    std::FILE* f = t.soundActivityFile.get();
    if (f == nullptr) return;
    const SoundLocRecord& r = u.record;
    const RayResult& b = u.block;
    for (int i = 0; i < b.count; ++i) {
        // The record part has one column more than it has values; it stays 0.
        std::fprintf(f, "%d.%03d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t", r.seconds, r.ms,
                     r.sensorId, r.packetIndex, r.azimuth, r.elevation, r.response, r.range,
                     u.pairDistance, u.pairRange, u.pairHeight, 0);
        std::fprintf(f, "%d\t%d\t%d\t%d\t%d\t%d\n", i, b.x[i], b.y[i], b.z[i], b.rayDistance[i],
                     b.respSum[i]);
    }
}

// The single-ray measures of a person or source at (hx, hy, hz): the ray's
// distance from the vertical through it, the ray's height there and the
// range along the ray, with the closest points.
struct SingleRay {
    float distance = -1.0f;
    float height = 0.0f;
    float range = 0.0f;
    Point3 onRay, onPerson;
};

SingleRay MeasureSingleRay(const ArrayRay& ray, Point3 person) {
    SingleRay m;
    m.distance = linalg::ClosestPointsOfLines(ray.origin, ray.direction, {person.x, person.y, 0.0f},
                                              {0.0f, 0.0f, 1.0f}, m.onRay, m.onPerson);
    m.height = m.onPerson.z;
    m.range = linalg::PointDistance(ray.origin, m.onRay);
    return m;
}

// The tests of one person or source at `at`: triangulated points (detection
// type 2 with more than one array) and the single ray (type 1, or one array).
// Returns the number of matches and records the hit on `person` (may be
// null); `headDirection` (may be null) takes the direction to the best point.
struct MatchResult {
    int matches = 0;
    SingleRay single;
};

MatchResult TestPerson(Update& u, Point3 at, TrackedHuman* person, float* headDirection) {
    const AudioTracker& t = u.t;
    const SpeechActivitySettings& s = t.speechActivity;
    RayResult& b = u.block;
    MatchResult m;
    if (t.detectionType == 2 && t.numRoomSensors > 1) {
        int best = kNoRayDistance;
        const Point3 mouthLow{at.x, at.y, at.z - s.mouthRangeFromHeight};
        for (int i = 0; i < std::min(b.count, kMaxPoints); ++i) {
            const Point3 centre{static_cast<float>(b.x[i]), static_cast<float>(b.y[i]),
                                static_cast<float>(b.z[i])};
            float dist = 0.0f;
            if (at.z > 0.0f && s.mouthRangeFromHeight > 0) {
                const Point3 far{static_cast<float>(b.farX[i]), static_cast<float>(b.farY[i]),
                                 static_cast<float>(b.farZ[i])};
                const Point3 near{static_cast<float>(b.nearX[i]), static_cast<float>(b.nearY[i]),
                                  static_cast<float>(b.nearZ[i])};
                Point3 p1, p2;
                dist = linalg::ClosestPointsOfSegments(far, near, mouthLow, at, p1, p2);
            } else {
                dist = linalg::PointLineDistance(centre, {at.x, at.y, 0.0f}, {0.0f, 0.0f, 1.0f});
            }
            if (!(dist >= 0.0f && dist < static_cast<float>(s.rayHumanMaxDistance))) continue;
            ++m.matches;
            if (b.rayDistance[i] >= best) continue;
            best = b.rayDistance[i];
            const float direction = std::atan2(centre.y - at.y, centre.x - at.x);
            if (headDirection != nullptr) *headDirection = direction;
            if (person != nullptr) {
                person->hitAngle = TenthDegrees(direction);
                person->hitX = b.x[i];
                person->hitY = b.y[i];
                person->hitZ = b.z[i];
            }
        }
    }
    m.single = MeasureSingleRay(u.ray, at);
    if (t.detectionType == 1 || t.numRoomSensors == 1) {
        const SingleRay& r = m.single;
        if (r.distance >= 0.0f && r.distance < static_cast<float>(s.rayHumanMaxDistance) &&
            InMouthBand(s, r.height, at.z) && r.range < static_cast<float>(s.rayMaxRange)) {
            ++m.matches;
            b.count = 1;
            if (person != nullptr) {
                const Point3 hit = Midpoint(r.onRay, r.onPerson);
                person->hitX = static_cast<int>(hit.x);
                person->hitY = static_cast<int>(hit.y);
                person->hitZ = static_cast<int>(hit.z);
            }
        }
    }
    return m;
}

// A matched record raises the person's activity: the time of the match, the
// largest response, the start of a new speech, and one more record counted
// when the record has points.
void RaiseActivity(const Update& u, TrackedHuman& h) {
    const SoundLocRecord& r = u.record;
    h.activitySeconds = r.seconds;
    h.activityMs = r.ms;
    h.maxResponse = std::max(h.maxResponse, static_cast<int>(r.response));
    if (h.activity == -1) {
        h.speechStartSeconds = r.seconds;
        h.speechStartMs = r.ms;
        h.activity = 0;
    }
    if (u.block.count > 0) ++h.activity;
}

// The columns of a row that differ between people and fixed sources.
struct RowSubject {
    int column4;  // intersections of the sample, or the source's activity
    Point3 position;
    int direction;  // tenths of a degree
};

void AddRow(Update& u, const TrackedHuman& h, const RowSubject& subject, const SingleRay& single) {
    const SoundLocRecord& r = u.record;
    char row[kRowBytes] = {};
    std::snprintf(
        row, sizeof row,
        "%d\t%d.%03d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d.%03d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%"
        "d\t%d\t%d\n",
        h.id, h.activitySeconds, h.activityMs, h.activity, subject.column4,
        static_cast<int>(subject.position.x), static_cast<int>(subject.position.y),
        static_cast<int>(subject.position.z), static_cast<int>(single.distance),
        static_cast<int>(single.height), static_cast<int>(single.range), r.seconds, r.ms,
        r.sensorId, r.packetIndex, r.azimuth, r.elevation, r.response, r.range, subject.direction,
        h.hitX, h.hitY, h.hitZ);
    u.rows.emplace_back(h.activitySeconds, row);
}

// The person of a track sample among the first numHumans entries; -1 when absent.
int FindHuman(const AudioTracker& t, int id) {
    const int n = std::clamp(t.numHumans, 0, static_cast<int>(t.humans.size()));
    for (int k = 0; k < n; ++k)
        if (t.humans[static_cast<size_t>(k)].id == id) return k;
    return -1;
}

void ProcessTrackSample(Update& u, HumanTrackSample& sample) {
    AudioTracker& t = u.t;
    const int k = FindHuman(t, sample.humanId);
    TrackedHuman* person = k >= 0 ? &t.humans[static_cast<size_t>(k)] : nullptr;
    const Point3 at{static_cast<float>(sample.x), static_cast<float>(sample.y),
                    static_cast<float>(sample.z)};
    const MatchResult m = TestPerson(u, at, person, &sample.headDirection);
    if (m.matches > 0 && person != nullptr) {
        const SoundLocRecord& r = u.record;
        const bool newer =
            TimeDifference(r.seconds, r.ms, person->activitySeconds, person->activityMs) > 0.0;
        // With three arrays or more a sample counts once an earlier record hit it.
        const bool confirmed = t.numRoomSensors <= 2 || sample.intersections > 0;
        if (newer && confirmed) {
            RaiseActivity(u, *person);
            AddRow(u, *person, {sample.intersections, at, TenthDegrees(sample.headDirection)},
                   m.single);
        }
    }
    if (u.block.count > 0) ++sample.intersections;
}

// The track samples of about the record's time: from the newest one before
// trackPosition back past those newer than the record, then back over those
// within the tolerance; processed from there forward, the first too new one
// excluded.
void TestTrackedPeople(Update& u, int trackPosition) {
    AudioTracker& t = u.t;
    const int size = static_cast<int>(t.humanTrack.size());
    const bool online = u.run == kOnlineTracker;
    // Online the ring's write position is the caller's position; offline the
    // table holds numHumanTrack samples.
    const int used = std::min(online ? trackPosition : t.numHumanTrack, size);
    int s = trackPosition - 1;
    if (s < 0) s = online ? s + kTrackerHumanTrackSamples : 0;
    if (s < 0 || s >= used) return;
    const SoundLocRecord& r = u.record;
    auto diffOf = [&](int i) {
        const HumanTrackSample& h = t.humanTrack[static_cast<size_t>(i)];
        return TimeDifference(r.seconds, r.ms, h.seconds, h.ms);
    };
    auto usable = [&](int i) {
        return t.humanTrack[static_cast<size_t>(i)].seconds > 0 && !u.Quit();
    };
    int end = s;
    // Each walk visits every sample at most once.
    int steps = 0;
    while (steps++ < size && usable(s) && diffOf(s) < -u.tolerance) {
        end = s;
        const int back = StepBack(s, size, u.run);
        if (back < 0) break;
        s = back;
    }
    while (steps++ < size && usable(s) && diffOf(s) > -u.tolerance && diffOf(s) < u.tolerance) {
        const int back = StepBack(s, size, u.run);
        if (back < 0) break;
        s = back;
    }
    for (int n = 0; s != end && n < size && usable(s); ++n) {
        ProcessTrackSample(u, t.humanTrack[static_cast<size_t>(s)]);
        if (++s >= (online ? size : used)) {
            if (!online) break;
            s = 0;
        }
    }
}

// Fixed sources are tested like people standing still, without the
// newer-than and intersection rules.
void TestFixedSources(Update& u) {
    AudioTracker& t = u.t;
    const int n = std::clamp(t.numHumans, 0, static_cast<int>(t.humans.size()));
    for (int k = 0; k < n; ++k) {
        TrackedHuman& source = t.humans[static_cast<size_t>(k)];
        if (source.id >= 0) continue;
        const Point3 at{static_cast<float>(source.x), static_cast<float>(source.y),
                        static_cast<float>(source.z)};
        const MatchResult m = TestPerson(u, at, &source, nullptr);
        if (m.matches <= 0) continue;
        RaiseActivity(u, source);
        AddRow(u, source, {source.activity, at, source.hitAngle}, m.single);
    }
}

// People matched by no record for longer than the minimum pause stop speaking.
void EndSpeech(Update& u) {
    AudioTracker& t = u.t;
    const int n = std::clamp(t.numHumans, 0, static_cast<int>(t.humans.size()));
    for (int k = 0; k < n; ++k) {
        TrackedHuman& h = t.humans[static_cast<size_t>(k)];
        if (h.activity < 1) continue;
        const long long silentMs =
            (static_cast<long long>(u.record.seconds) - h.activitySeconds) * 1000 +
            (u.record.ms - h.activityMs);
        if (silentMs > t.speechActivity.minPause) h.activity = -1;
    }
}

// Online, a match at or past the next period boundary starts a new
// speaker-activity file in that period's day folder. Called with
// resultFileMutex held.
void RotateSpeakerActivityFile(AudioTracker& t, int matchSeconds) {
    int64_t& periodStart = t.periodStart[2];
    if (!t.speakerActivityFile || t.saveInterval <= 0 || periodStart == 0) return;
    const int64_t q = t.saveInterval / 1000;
    const int64_t boundary = (periodStart / q + 1) * q;
    if (matchSeconds < boundary) return;
    periodStart = boundary;
    t.speakerActivityFile.reset();
    const ResultPeriodNames names = StartResultPeriod(t, boundary, 0);
    if (t.audioTrackSave != 1) return;
    CreateResultFolders(t, names);
    const std::string path = ResultFilePath(t, names, "-speakeractivity.txt");
    t.speakerActivityFile.reset(std::fopen(path.c_str(), "w"));
    if (!t.speakerActivityFile) {
        std::fprintf(stderr, "[AudioTracker] cannot open %s\n", path.c_str());
        return;
    }
    std::fputs(kSpeakerActivityHeader, t.speakerActivityFile.get());
}

void WriteSpeakerActivityRows(Update& u) {
    if (u.rows.empty()) return;
    AudioTracker& t = u.t;
    std::lock_guard lock(t.resultFileMutex);
    for (const auto& [seconds, row] : u.rows) {
        if (u.run == kOnlineTracker) RotateSpeakerActivityFile(t, seconds);
        if (t.speakerActivityFile) std::fputs(row.c_str(), t.speakerActivityFile.get());
    }
}

}  // namespace

bool InMouthBand(const SpeechActivitySettings& s, float height, float hz) {
    if (s.mouthRangeFromHeight > 0 && hz > 0.0f)
        return hz - s.mouthRangeFromHeight < height && height < hz;
    return s.mouthMinHeight < height && height < s.mouthMaxHeight;
}

int UpdateSpeechActivity(AudioTracker& t, int recordIndex, int trackPosition, TrackerRun run) {
    if (recordIndex < 0 || recordIndex >= static_cast<int>(t.soundLocRecords.size()) ||
        recordIndex >= static_cast<int>(t.rayResults.size()))
        return -1;
    const SoundLocRecord& record = t.soundLocRecords[static_cast<size_t>(recordIndex)];
    if (record.sourceIndex < 0) return -1;
    // A record of an array that is not connected has no pose to go by.
    const RoomSensor* sensor = FindSensor(t, record.sensorId, t.numSoundLocClients, false);
    if (sensor == nullptr) return -1;

    Update u{t,
             record,
             t.rayResults[static_cast<size_t>(recordIndex)],
             RayOf(*sensor, record),
             run,
             run == kOfflineTracker ? kOfflineTolerance : kOnlineTolerance,
             0,
             0,
             0,
             {}};
    u.block.count = 0;
    TriangulateWithOtherArrays(u, recordIndex);
    WriteSoundActivityRows(u);
    {
        // The human-track client moves entries of the table while it runs.
        std::lock_guard lock(t.humanDataMutex);
        TestTrackedPeople(u, trackPosition);
        TestFixedSources(u);
        EndSpeech(u);
    }
    WriteSpeakerActivityRows(u);
    return 0;
}

}  // namespace kelvora
