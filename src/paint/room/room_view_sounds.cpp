/*
 * Turns localised sound directions and triangulated points into coloured lines and circles in the
 * room picture. Tracker records and the arrays' own block results take the same path: angles
 * become a unit vector, the pose matrix gives its elevation in the room, the ray is cut at the
 * height-band limits, and the pieces are drawn in turn. Triangulated points, from the tracker or
 * the offline frame table, become clouds instead. Rays, clouds and legend share one set of scratch
 * objects, so a pen lasts only until the next step replaces it. The arrays' own lines give way
 * once the tracker holds records.
 */
#include "paint/room/room_view_sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "array/core/triangulation.h"
#include "linalg/vector_utilities.h"
#include "paint/panels/panel_painter.h"
#include "paint/room/online_status_line.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

constexpr float kLevelRayLength = 30000.0f;  // mm
constexpr int kRayPenWidth = 3;
constexpr int kRangeMarkLimit = 4900;  // mm: ranges from here on are not marked
constexpr int kRangeMarkRadius = 4;    // pixels
constexpr int kCloudCircles = 20;
constexpr float kCloudCircleRadius = 30.0f;  // mm
// Marks a slot that holds no point. The loops compare only the x coordinate with it.
constexpr int kEmptyPoint = -10000;

// Direction of an azimuth and elevation (0.1 degree) in the array's frame.
linalg::Point3 LookVector(int azimuth, int elevation) {
    // 1800 tenths of a degree make pi, so azimuth 900 with elevation 0 gives about (0, 1, 0). The
    // result has length 1, which lets callers multiply it by a distance in mm.
    const double a = azimuth / 1800.0 * std::numbers::pi;
    const double e = elevation / 1800.0 * std::numbers::pi;
    return {static_cast<float>(std::cos(e) * std::cos(a)),
            static_cast<float>(std::cos(e) * std::sin(a)), static_cast<float>(std::sin(e))};
}

// The ray's elevation in the room, radians.
float RoomElevation(const linalg::RotationMatrix3x3& R, linalg::Point3 v) {
    linalg::Point3 d;
    linalg::MultiplyMatrix3Vector(v, R, d);
    // d.z is the sine of the elevation because v has length 1. Rounding in the matrix product can
    // push it just past 1, where asin would return NaN, hence the clamp.
    return std::asin(std::clamp(d.z, -1.0f, 1.0f));
}

// First band of a rising ray from z0: the band z0 lies in, 4 above the top.
int FirstRisingBand(float z0) {
    if (z0 <= kBandHeight) return 0;
    // The first band whose upper limit reaches z0 wins: 700 mm gives band 1, as 1000 >= 700. A
    // height exactly on a limit, such as 1000, stays in the lower band, here 1.
    for (int k = 1; k < kHeightBands; ++k) {
        if (static_cast<float>((k + 1) * kBandHeight) >= z0) return k;
    }
    return kHeightBands - 1;
}

// First band of a falling or level ray from z0: 4 from 2000 mm up.
int FirstFallingBand(float z0) {
    if (z0 >= static_cast<float>((kHeightBands - 1) * kBandHeight)) return kHeightBands - 1;
    // Searches downwards for the first lower limit at or below z0: 1700 mm gives band 3, which
    // starts at 1500. On a limit the upper band wins, so 1000 gives band 2, unlike the rising
    // case.
    for (int k = kHeightBands - 2; k >= 0; --k) {
        if (static_cast<float>(k * kBandHeight) <= z0) return k;
    }
    return 0;
}

void DrawSegments(const RoomScene& s, const std::vector<RaySegment>& segments,
                  const linalg::RotationMatrix3x3& M, linalg::Point3 T, int shade) {
    RoomScratch& scratch = RoomScratchObjects();
    // Each piece starts where the one before ended, the first at the array itself, so the segments
    // must come ordered outwards from the array.
    linalg::Point3 from{};
    for (const RaySegment& seg : segments) {
        scratch.pen =
            gdi::Pen{gdi::PenStyle::kSolid, kRayPenWidth, HeightBandColour(seg.band, shade)};
        RoomLineLocal(s.dc, s.proj, from, seg.end, M, T, scratch.pen);
        from = seg.end;
    }
}

// The ray of an array at world position `pos`, mirrored about the world plane
// x = 0 (mirrorX) or y = 0: its segment ends turned into the room and mirrored.
void DrawMirroredRay(const RoomScene& s, const std::vector<RaySegment>& segments,
                     const linalg::RotationMatrix3x3& R, linalg::Point3 pos, bool mirrorX,
                     int shade) {
    // Works on a copy, since the caller uses the same segments again for the other mirror plane.
    // The ends are turned by R before the sign changes, because the mirror planes follow the world
    // axes and not the array's frame.
    std::vector<RaySegment> mirrored = segments;
    for (RaySegment& seg : mirrored) {
        linalg::Point3 room;
        linalg::MultiplyMatrix3Vector(seg.end, R, room);
        (mirrorX ? room.x : room.y) = -(mirrorX ? room.x : room.y);
        seg.end = room;
    }
    // The origin is mirrored in world coordinates and only then made room-relative. An array at x
    // = 1200 whose ray ends 300 further on is drawn from -1200 to -1500. The identity matrix below
    // keeps the ends from being turned twice.
    const linalg::Point3 origin =
        mirrorX ? RoomRelative(-pos.x, pos.y, pos.z) : RoomRelative(pos.x, -pos.y, pos.z);
    DrawSegments(s, mirrored, IdentityMatrix(), origin, shade);
}

float Dot(linalg::Point3 a, linalg::Point3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
linalg::Point3 Minus(linalg::Point3 a, linalg::Point3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The hit of the ray from o along d on the plane when it lies ahead and inside
// the plane's quadrilateral.
bool ReflectionHit(linalg::Point3 o, linalg::Point3 d, const ReflectorPlane& plane,
                   linalg::Point3& hit) {
    if (linalg::IntersectRayPlane(linalg::Ray{o, d}, plane, hit) < 0.0f) return false;
    // Drops a hit that lies behind the ray's origin.
    if (Dot(Minus(hit, o), d) < 0.0f) return false;
    linalg::Point3 c[4];
    for (int i = 0; i < 4; ++i) c[i] = {plane.x[i], plane.y[i], plane.z[i]};
    // With a rectangle's corners in order round its edge, two tests from opposite corners bound
    // each side direction. Along a 4000 mm side, a hit at 1000 gives 4000 x 1000 from c[0] and
    // 4000 x 3000 from c[2], both positive; at 4500 the second turns negative. A hit exactly on an
    // edge gives 0 and is rejected.
    return Dot(Minus(c[1], c[0]), Minus(hit, c[0])) > 0.0f &&
           Dot(Minus(c[3], c[2]), Minus(hit, c[2])) > 0.0f &&
           Dot(Minus(c[3], c[0]), Minus(hit, c[0])) > 0.0f &&
           Dot(Minus(c[1], c[2]), Minus(hit, c[2])) > 0.0f;
}

// Puts every plane hit of the ray from o along d into the status bar; the last stays.
void ReportReflections(const RoomScene& s, linalg::Point3 o, linalg::Point3 d) {
    // Holds the global count to 0..kMaxReflectorPlanes before it is used as an index limit. The
    // caller passes o and d in world coordinates, so the reported hit is in them too.
    const int planes = std::clamp(numReflectorPlanes, 0, kMaxReflectorPlanes);
    for (int p = 0; p < planes; ++p) {
        linalg::Point3 hit;
        if (!ReflectionHit(o, d, reflectorPlanes[p], hit)) continue;
        std::string text;
        AppendFormat(text, "reflection: %.0f %.0f %.0f", static_cast<double>(hit.x),
                     static_cast<double>(hit.y), static_cast<double>(hit.z));
        s.v.SetStatusMessage(text);
    }
}

// A triangulated point at world (x, y, z) with value w and spread sigma (mm):
// twenty 30 mm circles scattered around it, in its band's colour at a shade
// from its value.
void DrawPointCloud(RoomScene& s, int x, int y, int z, int w, int sigma) {
    RoomScratch& scratch = RoomScratchObjects();
    // The division truncates towards zero: 1200 mm is band 2, -499 still band 0 and -500 band -1.
    // Heights above the top band share its colour.
    const int band = std::min(z / kBandHeight, kHeightBands - 1);
    // A point in a negative band leaves the scratch pen and brush as they are, except that the
    // scene's first cloud must set them and then uses band 0.
    if (band >= 0 || !s.cloudColourSet) {
        // A value of 500 gives 127 and so shade 128; 1000 or more gives 0, the full colour.
        const int c = (255 - std::min(255, static_cast<int>(w / 1000.0 * 255.0))) & 0xFF;
        const gdi::Colour colour = HeightBandColour(std::max(band, 0), c);
        scratch.pen = gdi::Pen{gdi::PenStyle::kSolid, 1, colour};
        scratch.brush = gdi::SolidBrush(colour);
        s.cloudColourSet = true;
    }
    const linalg::Point3 p =
        RoomRelative(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    for (int i = 0; i < kCloudCircles; ++i) {
        const double g1 = linalg::GaussianRandom(0.0, sigma);
        const double g2 = linalg::GaussianRandom(0.0, sigma);
        const double g3 = linalg::GaussianRandom(0.0, sigma);
        RoomCircle(s.dc, s.proj,
                   {p.x + static_cast<float>(g1), p.y + static_cast<float>(g2),
                    p.z + static_cast<float>(g3)},
                   scratch.pen, scratch.brush, kCloudCircleRadius);
    }
}

// Age of a global time stamp at the moment shown, s.
double AgeOf(const RoomMoment& t, int seconds, int ms) {
    // Seconds and milliseconds are subtracted separately, so the millisecond part may be negative:
    // 12 s 100 ms against 11 s 900 ms is -0.8 + 1 = 0.2 s. A stamp later than the moment gives a
    // negative age.
    return (t.ms - ms) / 1000.0 + static_cast<double>(t.seconds - seconds);
}

// Index of the first room sensor with this id, -1 none.
int SensorIndexOf(const AudioTracker& tracker, int sensorId) {
    // The smaller of the stated count and the list's real size bounds the search.
    const int n = std::min<int>(tracker.numRoomSensors, tracker.roomSensors.size());
    for (int i = 0; i < n; ++i) {
        if (tracker.roomSensors[i].sensorId == sensorId) return i;
    }
    return -1;
}

// Gates the source points only: a known sensor with id 0 or below still gets its ray.
bool HasPositiveSensor(const AudioTracker& tracker, int sensorId) {
    return sensorId > 0 && SensorIndexOf(tracker, sensorId) >= 0;
}

// The ray of one record from its sensor and, when asked, the mark of its range.
void DrawRecordRay(RoomScene& s, const SoundLocRecord& r, const RoomSensor& sensor) {
    const linalg::RotationMatrix3x3 R = PoseMatrix(sensor.rotX, sensor.rotY, sensor.rotZ);
    const linalg::Point3 v = LookVector(r.azimuth, r.elevation);
    const linalg::Point3 T = RoomRelative(
        static_cast<float>(sensor.x), static_cast<float>(sensor.y), static_cast<float>(sensor.z));
    DrawBandedRay(s, static_cast<float>(sensor.z), T, R, v, PowerShade(r.response));
    if (s.v.showDetectedRange != 1 || r.range >= kRangeMarkLimit) return;
    const float range = static_cast<float>(r.range);
    linalg::Point3 q;
    // The range is applied in the sensor's frame, so the turn by R must come before the shift by
    // T, which is already room-relative.
    linalg::MultiplyMatrix3Vector({range * v.x, range * v.y, range * v.z}, R, q);
    linalg::AddVector3(q, T);
    const gdi::Point c = s.proj.Project(q);
    s.dc.SelectPen(&penBlack1);  // the brush stays whatever was selected last
    s.dc.Ellipse(c.x - kRangeMarkRadius, c.y - kRangeMarkRadius, c.x + kRangeMarkRadius,
                 c.y + kRangeMarkRadius);
}

// The point's ray distance serves as the cloud's spread, so rays that pass each other further
// apart give a wider cloud.
void DrawRecordPoints(RoomScene& s, const RayResult& points) {
    const int n = std::clamp(points.count, 0, kTrackerRayPoints);
    for (int j = 0; j < n; ++j) {
        if (points.x[j] == kEmptyPoint) continue;
        DrawPointCloud(s, points.x[j], points.y[j], points.z[j], points.respSum[j],
                       points.rayDistance[j]);
    }
}

// Only in this state does the walk over the records wrap from index 0 to the end of the list.
bool OnlineRing(const RoomScene& s) {
    return audioTrackerMode == 1 && s.v.trackerDataMode == 0;
}

// Block of an array at the sample shown: rounded to the nearer block start.
int BlockAt(int sample, int blockLength) {
    // With blocks of 1000 samples, sample 1500 stays in block 1 and 1501 goes to block 2.
    // blockLength must not be 0; DrawArrayBlock checks that first.
    const float blocks = static_cast<float>(sample) / static_cast<float>(blockLength);
    const int b = static_cast<int>(blocks);
    return blocks - static_cast<float>(b) > 0.5f ? b + 1 : b;
}

}  // namespace

// The channels that take the shade rise to 255 with it, which fades the colour to white. Band 4
// and any band outside the range get the red of the default case.
gdi::Colour HeightBandColour(int band, int shade) {
    switch (band) {
        case 0:
            return gdi::Rgb(shade, 255, shade);
        case 1:
            return gdi::Rgb(shade, 255, 255);
        case 2:
            return gdi::Rgb(shade, shade, 255);
        case 3:
            return gdi::Rgb(255, shade, 255);
        default:
            return gdi::Rgb(255, shade, shade);
    }
}

// Power 500 is 5 dB: 127 is taken off and shade 128 remains. The clamp catches 1200, which would
// otherwise give -51.
int PowerShade(int power) {
    return std::clamp(255 - static_cast<int>(power / 100.0 / 10.0 * 255.0), 0, 255);
}

// Cuts the ray at each band limit, in order outwards from the array. h is the height from z0 to
// the limit, and h over the sine is the distance along v. From 700 mm at +30 degrees the limits
// lie 300, 800, 1300 and 1800 mm up, so the distances are 600, 1600, 2600 and 3600 mm in bands 1
// to 4. At -30 degrees h is -200, then -700; the sine is negative too, so the distances are 400
// and 1400 mm in bands 1 and 0.
std::vector<RaySegment> BandedRaySegments(float z0, linalg::Point3 v, float elev) {
    std::vector<RaySegment> segments;
    const float sinElev = std::sin(elev);
    if (elev > 0.0f) {
        for (int k = FirstRisingBand(z0); k < kHeightBands; ++k) {
            const float h = static_cast<float>((k + 1) * kBandHeight) - z0;
            const float t = h / sinElev;
            segments.push_back({{v.x * t, v.y * t, h}, k});
        }
    } else {
        for (int k = FirstFallingBand(z0); k >= 0; --k) {
            const float h = static_cast<float>(k * kBandHeight) - z0;
            // A level ray has sine 0, which cannot be the divisor, so it takes a fixed length.
            const float t = elev < 0.0f ? h / sinElev : kLevelRayLength;
            segments.push_back({{v.x * t, v.y * t, h}, k});
        }
    }
    return segments;
}

// z0 is the absolute height that picks the bands, while T places the ray relative to the room;
// both must describe the same array position.
void DrawBandedRay(const RoomScene& s, float z0, linalg::Point3 T,
                   const linalg::RotationMatrix3x3& R, linalg::Point3 v, int shade) {
    DrawSegments(s, BandedRaySegments(z0, v, RoomElevation(R, v)), R, T, shade);
}

int SoundLocStartRecord(const std::vector<SoundLocRecord>& records, int count, const RoomMoment& t,
                        bool online) {
    if (!online) return LastRecordNotAfter(records, count, t);
    // Online the last record held is the start whatever the moment shown, so 12 records give index
    // 11.
    const int n = std::min<int>(count, records.size());
    return n > 0 ? n - 1 : -1;
}

void DrawTrackerSoundLoc(RoomScene& s) {
    if (!myAudioTracker.Exists()) return;
    const AudioTracker& tracker = *myAudioTracker;
    const int count = std::min<int>(tracker.numSoundLocRecords, tracker.soundLocRecords.size());
    if (count <= 0) return;
    const std::vector<SoundLocRecord>& records = tracker.soundLocRecords;
    const int start = SoundLocStartRecord(records, count, s.t, audioTrackerMode == 1);
    if (audioTrackerMode == 1 || s.v.trackerDataMode > 0) DrawOnlineStatusLine(s, records[start]);

    // Counts the records with source index 0 met so far for each sensor. The second one ends that
    // sensor's drawing: source indices 0, 1, 0, 1 met in this order give counts 1, 1, 2, 2, so
    // only the first two are drawn.
    std::vector<int> sourceZeroSeen(std::max(0, tracker.numRoomSensors), 0);
    // Newest first; online the ring wraps, but each record is visited once.
    int index = start;
    for (int visited = 0; visited < static_cast<int>(records.size()); ++visited) {
        const SoundLocRecord& r = records[index];
        const double dt = AgeOf(s.t, r.seconds, r.ms);
        // Ends the walk instead of skipping the record, which relies on the records getting older
        // from step to step. A record without positive seconds also stops it.
        if (r.seconds <= 0 || !(dt > 0.0 && dt < s.window)) break;
        const int sensor = SensorIndexOf(tracker, r.sensorId);
        if (sensor >= 0) {
            if (r.sourceIndex == 0) ++sourceZeroSeen[sensor];
            if (sourceZeroSeen[sensor] <= 1 && r.sourceIndex >= 0) {
                if (s.v.showDirectionLines == 1) DrawRecordRay(s, r, tracker.roomSensors[sensor]);
                // rayResults runs parallel to the records, so the same index picks the points that
                // belong to this ray; the list may be shorter and is checked.
                if (s.v.showIntersections == 1 && HasPositiveSensor(tracker, r.sensorId) &&
                    index < static_cast<int>(tracker.rayResults.size())) {
                    DrawRecordPoints(s, tracker.rayResults[index]);
                }
            }
        }
        // In a ring of 100 records a start at 3 visits 3, 2, 1, 0, 99 and so on; without the ring
        // the walk ends after 0.
        if (--index < 0) {
            if (!OnlineRing(s)) break;
            index = static_cast<int>(records.size()) - 1;
        }
    }
}

void DrawOfflineSourcePoints(RoomScene& s) {
    if (s.v.showIntersections != 1) return;
    const DisplayRecord& rec = PaintedRecord();
    if (rec.frameshift <= 0) return;
    // Integer division picks the frame that contains the sample: sample 1650 with a shift of 160
    // is frame 10.
    const int frame = s.sample / rec.frameshift;
    if (frame < 0 || frame >= static_cast<int>(frameSources.count.size())) return;
    const int n = std::min(frameSources.count[frame], kFrameSourceSlots);
    for (int j = 0; j < n; ++j) {
        // The columns are separate vectors, indexed by slot and then frame, so each one's length
        // is checked before the frame is read.
        const auto has = [&](const auto& column) {
            return frame < static_cast<int>(column[j].size());
        };
        if (!has(frameSources.x) || !has(frameSources.y) || !has(frameSources.z) ||
            !has(frameSources.power) || !has(frameSources.lineDistance)) {
            continue;
        }
        if (frameSources.x[j][frame] == kEmptyPoint) continue;
        DrawPointCloud(s, frameSources.x[j][frame], frameSources.y[j][frame],
                       frameSources.z[j][frame], frameSources.power[j][frame],
                       frameSources.lineDistance[j][frame]);
    }
}

namespace {

// The pointer refers into the global array table and is not owned by the caller, who must test it
// for nullptr.
const MicArray* CurrentArray() {
    if (!myMicArray.Exists() || numArrays <= 0 || curArray < 0 || curArray >= kMicArrays) {
        return nullptr;
    }
    return &myMicArray[curArray];
}

// Reflections and mirroring need this world position; drawing needs the room-relative one below.
linalg::Point3 ArrayWorldPosition(const MicArray& a) {
    return {static_cast<float>(a.posX), static_cast<float>(a.posY), static_cast<float>(a.posZ)};
}

linalg::Point3 ArrayRoomPosition(const MicArray& a) {
    const linalg::Point3 w = ArrayWorldPosition(a);
    return RoomRelative(w.x, w.y, w.z);
}

// One array's sources at the block shown.
void DrawArrayBlock(RoomScene& s, MicArray& a) {
    if (a.BLOCK_LENGTH <= 0) return;
    const int b = BlockAt(s.sample, a.BLOCK_LENGTH);
    // Stored before the range check, so it is updated even when the block has no results.
    a.curBlock = b;
    if (b < 0 || b >= static_cast<int>(a.sourceCount.size())) return;
    const linalg::RotationMatrix3x3 R = PoseMatrix(a.rotX, a.rotY, a.rotZ);
    const linalg::Point3 T = ArrayRoomPosition(a);
    const linalg::Point3 world = ArrayWorldPosition(a);
    // A missing row counts as length 0, so the minimum below then gives no sources. With a source
    // count of 3 but only two powers, two sources are drawn.
    const auto row = [b](const std::vector<std::vector<int16_t>>& rows) {
        return b < static_cast<int>(rows.size()) ? static_cast<int>(rows[b].size()) : 0;
    };
    const int sources =
        std::min({a.sourceCount[b], row(a.azimuth), row(a.elevation), row(a.power)});
    for (int j = 0; j < sources; ++j) {
        const int shade = PowerShade(a.power[b][j]);
        const linalg::Point3 v = LookVector(a.azimuth[b][j], a.elevation[b][j]);
        // Computed once and used for the direct ray and both mirrored copies.
        const std::vector<RaySegment> segments =
            BandedRaySegments(static_cast<float>(a.posZ), v, RoomElevation(R, v));
        DrawSegments(s, segments, R, T, shade);
        linalg::Point3 d;
        // The reflector planes are tested in world coordinates, so the direction must be turned
        // out of the array's frame first.
        linalg::MultiplyMatrix3Vector(v, R, d);
        ReportReflections(s, world, d);
        if (s.v.showReflection == 1) {
            DrawMirroredRay(s, segments, R, world, true, shade);
            DrawMirroredRay(s, segments, R, world, false, shade);
        }
    }
}

}  // namespace

void DrawSeparationDirection(RoomScene& s) {
    const MicArray* a = CurrentArray();
    // The legend follows this check but comes before the slot check, so it appears even when
    // curArray has no picked direction.
    if (a == nullptr || s.v.showSoundLocFrame <= 0 || a->arraysetup.Ndir <= 0) return;
    DrawHeightLegend(s);
    // The direction picked on the map for this array (slot curArray).
    if (curArray >= kClickDirections) return;
    const linalg::RotationMatrix3x3 R = PoseMatrix(a->rotX, a->rotY, a->rotZ);
    const linalg::Point3 v = LookVector(clickAzimuth[curArray], clickElevation[curArray]);
    DrawBandedRay(s, static_cast<float>(a->posZ), ArrayRoomPosition(*a), R, v, 0);
}

void DrawArrayDirectionLines(RoomScene& s) {
    if (s.v.showDirectionLines != 1 || !myMicArray.Exists()) return;
    // The tracker's records take precedence, so the two sets of rays are not drawn over each
    // other.
    if (myAudioTracker.Exists() && myAudioTracker->numSoundLocRecords > 0) return;
    const int arrays = std::min(numArrays, kMicArrays);
    for (int n = 0; n < arrays; ++n) {
        if (myMicArray[n].arraysetup.Ndir > 0) DrawArrayBlock(s, myMicArray[n]);
    }
}

void DrawHeightLegend(RoomScene& s) {
    const int h = s.proj.height;
    const int vMin = QuarterTurn(roomRotation) ? roomX[0] : roomY[0];
    // Scales by the picture's height in mm: with H = 5000 and 500 pixels, one 500 mm band is 50
    // pixels.
    const auto pixels = [&](float mm) {
        return static_cast<int>(mm / s.proj.H * static_cast<float>(h));
    };
    int y0 = pixels(static_cast<float>(vMin / 1000 * 1000 - vMin));
    RoomScratch& scratch = RoomScratchObjects();
    for (int k = 0; k < kHeightBands; ++k) {
        scratch.pen = gdi::Pen{gdi::PenStyle::kSolid, 1, HeightBandColour(k, 0)};
        s.dc.SelectPen(&scratch.pen);
        const int y1 = pixels(static_cast<float>((k + 1) * kBandHeight));
        for (int x = 0; x < 3; ++x) {
            s.dc.MoveTo(x, h - y0);
            s.dc.LineTo(x, h - y1);
        }
        y0 = y1;
    }
}

}  // namespace kelvora
