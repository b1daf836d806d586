#include "array/core/triangulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "array/core/frame_humans.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "linalg/geometry.h"

namespace kelvora {

FrameSourceTable frameSources;

namespace {

using linalg::Point3;

constexpr int kNone = -10000;
constexpr int kFramesPerBlock = 10;  // 10 ms frames in a 100 ms localisation block
constexpr double kTenthDegree = std::numbers::pi / 1800.0;
// Lateral spread per mm of range of a 3-degree direction error.
constexpr double kSpreadPerMm = std::numbers::pi / 60.0;
// Head band around a person's z (mm), or the fixed band of a person without height.
constexpr float kHeadBelow = 300.0f, kHeadAbove = 100.0f;
constexpr float kLowestHead = 800.0f, kHighestHead = 1700.0f;

// One localised source of one array in one block, as a ray in the room.
struct SourceRay {
    Point3 origin;     // the array's position, mm
    Point3 direction;  // 1000 units long
    int power;         // MUSIC power, dB x 100
};

// The rays of every array in every block, laid out block by block and within a
// block array by array: rays[first[b * arrays + i] .. first[b * arrays + i + 1]).
struct BlockRays {
    int arrays = 0;
    std::vector<SourceRay> rays;
    std::vector<size_t> first;

    const SourceRay* Begin(int b, int i) const { return rays.data() + first[Index(b, i)]; }
    const SourceRay* End(int b, int i) const { return rays.data() + first[Index(b, i) + 1]; }

  private:
    size_t Index(int b, int i) const { return static_cast<size_t>(b) * arrays + i; }
};

// Every ray of blocks 0 .. lastBlock, made once before the frames are visited.
BlockRays CollectRays(int arrays, int lastBlock) {
    BlockRays out;
    out.arrays = arrays;
    out.first.reserve(static_cast<size_t>(lastBlock + 1) * arrays + 1);
    std::vector<linalg::RotationMatrix3x3> rotation(static_cast<size_t>(arrays));
    for (int i = 0; i < arrays; ++i) {
        rotation[i] = ArrayRotation(myMicArray[i]);
    }
    for (int b = 0; b <= lastBlock; ++b) {
        for (int i = 0; i < arrays; ++i) {
            out.first.push_back(out.rays.size());
            const MicArray& a = myMicArray[i];
            const Point3 position{static_cast<float>(a.posX), static_cast<float>(a.posY),
                                  static_cast<float>(a.posZ)};
            for (int j = 0; j < SourcesIn(a, b); ++j)
                out.rays.push_back({position,
                                    RoomDirection(rotation[i], a.azimuth[b][j], a.elevation[b][j]),
                                    a.power[b][j]});
        }
    }
    out.first.push_back(out.rays.size());
    return out;
}

// Whether two lines whose closest points are `dist` apart meet in front of
// their origins: the distance comes negated, -0 included, when a closest point
// lies behind its origin, and -1 for parallel lines.
bool RaysMeet(float dist) {
    return !std::signbit(dist) && dist < kRayMeetDistance;
}

void ResetSources(int frames) {
    const size_t n = static_cast<size_t>(frames) + 10;
    frameSources.count.assign(n, 0);
    for (int s = 0; s < kFrameSourceSlots; ++s) {
        frameSources.x[s].assign(n, kNone);
        frameSources.y[s].assign(n, kNone);
        frameSources.z[s].assign(n, kNone);
        frameSources.power[s].assign(n, kNone);
        frameSources.lineDistance[s].assign(n, kNone);
    }
}

// Intersects a ray with a ray of a later array; a kept pair writes the next
// slot of frame f, which counts only when its point lies in the room.
void AddPair(const SourceRay& p, const SourceRay& q, int f) {
    Point3 fp, fq;
    const float dist =
        linalg::ClosestPointsOfLines(p.origin, p.direction, q.origin, q.direction, fp, fq);
    if (!RaysMeet(dist)) return;
    const double spread =
        (linalg::PointDistance(fp, p.origin) + linalg::PointDistance(fq, q.origin)) * kSpreadPerMm;
    if (!(dist < spread)) return;
    const float mx = (fp.x + fq.x) / 2.0f, my = (fp.y + fq.y) / 2.0f, mz = (fp.z + fq.z) / 2.0f;
    int& count = frameSources.count[f];
    const size_t n = static_cast<size_t>(count);
    frameSources.x[n][f] = static_cast<int>(mx);
    frameSources.y[n][f] = static_cast<int>(my);
    frameSources.z[n][f] = static_cast<int>(mz);
    frameSources.power[n][f] = static_cast<int16_t>(p.power + q.power);
    frameSources.lineDistance[n][f] = static_cast<int16_t>(dist);
    if (InsideRoomBox(mx, my, mz) && count < kMaxFrameSources) ++count;
}

// Counts the ray for every person of frame f whose head it passes. The
// vertical through the person starts at the bottom of the head band, so that a
// negative distance only says that the ray's closest point lies behind its array.
void CountHumanRays(const SourceRay& ray, int f) {
    for (int h = 0; h < kFrameHumanSlots; ++h) {
        if (static_cast<size_t>(f) >= frameHumans.id[h].size() || frameHumans.id[h][f] <= 0)
            continue;
        const float z = static_cast<float>(frameHumans.z[h][f]);
        const float low = z > 0.0f ? z - kHeadBelow : kLowestHead;
        const float high = z > 0.0f ? z + kHeadAbove : kHighestHead;
        const Point3 foot{static_cast<float>(frameHumans.x[h][f]),
                          static_cast<float>(frameHumans.y[h][f]), low};
        Point3 onRay, onVertical;
        const float dist = linalg::ClosestPointsOfLines(
            ray.origin, ray.direction, foot, Point3{0.0f, 0.0f, 1.0f}, onRay, onVertical);
        if (!RaysMeet(dist)) continue;
        if (!(linalg::PointDistance(onRay, ray.origin) < kHumanRayRange)) continue;
        if (onVertical.z > low && onVertical.z < high) ++frameHumans.rays[h][f];
    }
}

}  // namespace

int TriangulateSoundSources() {
    const FeatExtr& rec = myFeatExtr[0];
    const int frames = std::max(FrameCount(rec), 0);
    ResetSources(frames);
    const int arrays = std::clamp(numArrays, 0, kMicArrays);
    const int lastBlock = frames / kFramesPerBlock;
    const BlockRays rays = CollectRays(arrays, lastBlock);
    const bool humans = frameHumans.HasData();

    for (int f = 0; f < frames; ++f) {
        if (humans) {
            for (std::vector<int>& r : frameHumans.rays)
                if (static_cast<size_t>(f) < r.size()) r[f] = 0;
        }
        const int c = (f + kFramesPerBlock / 2) / kFramesPerBlock;
        for (int b = std::max(c - 1, 0); b <= std::min(c + 1, lastBlock); ++b) {
            for (int i = 0; i < arrays; ++i) {
                myMicArray[i].curBlock = b;
                for (const SourceRay* p = rays.Begin(b, i); p != rays.End(b, i); ++p) {
                    for (int k = i + 1; k < arrays; ++k)
                        for (const SourceRay* q = rays.Begin(b, k); q != rays.End(b, k); ++q)
                            AddPair(*p, *q, f);
                    if (humans) CountHumanRays(*p, f);
                }
            }
        }
    }
    return 0;
}

linalg::RotationMatrix3x3 ArrayRotation(const MicArray& a) {
    const float toRadians = static_cast<float>(std::numbers::pi / 180.0);
    linalg::RotationMatrix3x3 r;
    linalg::RotationMatrix3(r, a.rotX * toRadians, a.rotY * toRadians, a.rotZ * toRadians);
    return r;
}

Point3 RoomDirection(const linalg::RotationMatrix3x3& r, int azimuth, int elevation) {
    const double a = azimuth * kTenthDegree;
    const double e = elevation * kTenthDegree;
    const Point3 local{static_cast<float>(1000.0 * std::cos(e) * std::cos(a)),
                       static_cast<float>(1000.0 * std::cos(e) * std::sin(a)),
                       static_cast<float>(1000.0 * std::sin(e))};
    Point3 room;
    linalg::MultiplyMatrix3Vector(local, r, room);
    return room;
}

int SourcesIn(const MicArray& a, int b) {
    if (b < 0 || b >= static_cast<int>(a.sourceCount.size()) ||
        b >= static_cast<int>(a.azimuth.size()) || b >= static_cast<int>(a.elevation.size()) ||
        b >= static_cast<int>(a.power.size()))
        return 0;
    const size_t held = std::min({a.azimuth[b].size(), a.elevation[b].size(), a.power[b].size()});
    return std::clamp(a.sourceCount[b], 0, static_cast<int>(held));
}

}  // namespace kelvora
