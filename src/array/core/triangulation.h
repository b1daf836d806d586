// Triangulation of the sources localised by several arrays: for every
// analysis frame (10 ms) the direction rays of every pair of arrays in the
// three localisation blocks around the frame are intersected into source
// points in the room, and every array ray that passes a tracked person's head
// is counted for that person (frameHumans, frame_humans.h).
//
//   ... arrays loaded and localised (sources, azimuth, elevation, power per block) ...
//   TriangulateSoundSources();
//   for (int n = 0; n < frameSources.count[f]; ++n) ... frameSources.x[n][f] ...
//
// An array at P (mm) turned by rotX, rotY, rotZ (degrees; R = Rz Ry Rx) sees a
// source at azimuth a and elevation e along the room direction
// R (cos e cos a, cos e sin a, sin e).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "linalg/geometry.h"

namespace kelvora {

struct MicArray;

constexpr int kFrameSourceSlots = 128;
constexpr int kMaxFrameSources = 127;

// Rays that pass closer than this make a point or meet a head, mm.
constexpr float kRayMeetDistance = 300.0f;
// Arrays further than this from a head are not counted for it, mm.
constexpr float kHumanRayRange = 4000.0f;

// Per slot one value per frame; -10000 = none.
struct FrameSourceTable {
    std::vector<int> count;                                   // points kept in the frame, 0 .. 127
    std::array<std::vector<int>, kFrameSourceSlots> x, y, z;  // midpoint of the two rays, mm
    std::array<std::vector<int16_t>, kFrameSourceSlots>
        power;  // sum of both MUSIC powers, dB x 100
    std::array<std::vector<int16_t>, kFrameSourceSlots> lineDistance;  // between the rays, mm
};

extern FrameSourceTable frameSources;

// Fills frameSources for every frame of the first analysis record and counts
// the rays of the people in frameHumans. A pair of rays makes a point when they
// pass closer than 300 mm, closer than the spread of a 3-degree error at both
// ranges, with both closest points in front of their arrays; points outside the
// room box are overwritten by the next. A ray meets a person when it passes the
// vertical through the person within 300 mm, within 4000 mm of its array, at
// the head's height (z - 300 .. z + 100, or 800 .. 1700 mm when z <= 0). Each
// array's curBlock is left at the last block visited. Returns 0.
int TriangulateSoundSources();

// R = Rz(rotZ) Ry(rotY) Rx(rotX) of an array's pose.
linalg::RotationMatrix3x3 ArrayRotation(const MicArray& a);

// The room direction, 1000 units long, of a source an array turned by `r`
// sees at `azimuth` and `elevation` (0.1 degree).
linalg::Point3 RoomDirection(const linalg::RotationMatrix3x3& r, int azimuth, int elevation);

// Sources of block b of an array: as many as its count says and its
// direction and power rows hold.
int SourcesIn(const MicArray& a, int b);

}  // namespace kelvora
