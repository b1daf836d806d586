// What the drawing steps of the room picture share: the picture being drawn
// (view, back buffer, projection, moment shown and time window) and the few
// helpers every step uses to place things in the room. DrawRoomView
// (room_view.h) builds one RoomScene per call and hands it to the steps of
// room_view_sounds.h, room_view_people.h and online_status_line.h:
//
//   RoomScene scene{view, view.memDC[7], proj, RoomMomentOf(sample), sample, 0.2};
//   DrawTrackerSoundLoc(scene);
//   DrawPeople(scene);
//
// Positions handed to the primitives are room-relative millimetres (world
// position minus the room's corner 0); angles in the records are tenths of a
// degree or degrees as each record says.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "linalg/geometry.h"
#include "paint/room/room_view.h"
#include "paint/state/panel_view.h"

namespace kelvora {

struct RoomScene {
    PanelView& v;
    gdi::Dc& dc;  // back buffer 7, the picture's top-left corner at (0, 0)
    const RoomProjection& proj;
    RoomMoment t;   // the moment shown
    int sample;     // position of the painted record the picture belongs to
    double window;  // s: sound and people data older than this are not drawn
    // A point cloud has set the scratch pen and brush in this call: a point
    // below the floor keeps their colour.
    bool cloudColourSet = false;
};

// The drawing objects the room picture re-makes as it goes (a ray segment's
// colour, a point cloud's shade, the status line's font). They outlive every
// call, so the back buffer never holds a stale selection.
struct RoomScratch {
    gdi::Pen pen;
    gdi::Brush brush;
    gdi::Font statusFont;
};
RoomScratch& RoomScratchObjects();

// True for the display rotations that turn the room by a quarter (90, -90, 270).
bool QuarterTurn(int rotation);

// World millimetres minus the room's corner 0.
linalg::Point3 RoomRelative(float x, float y, float z);

// R = Rz(rotZ) Ry(rotY) Rx(rotX), the angles in degrees.
linalg::RotationMatrix3x3 PoseMatrix(float rotXDeg, float rotYDeg, float rotZDeg);

// The identity matrix, for lines drawn straight in the room.
linalg::RotationMatrix3x3 IdentityMatrix();

// A line of `length` mm from p towards `angle` (radians, from the room's x
// axis towards its y axis).
void RoomPointer(const RoomScene& s, linalg::Point3 p, float length, double angle,
                 const gdi::Pen& pen);

// Index of the last time-stamped record (fields seconds and ms, in time
// order) that is not after the moment t, found as the tracker's replay does:
// back over the records of t's second and later, forward over those not after
// t, then one back. -1 when `count` (at most records.size()) is 0.
template <class Stamped>
int LastRecordNotAfter(const std::vector<Stamped>& records, int count, const RoomMoment& t) {
    const int n = std::min<int>(count, static_cast<int>(records.size()));
    if (n <= 0) return -1;
    int i = n - 1;
    while (i > 0 && records[i].seconds >= t.seconds) --i;
    while (i < n - 1 &&
           (static_cast<int64_t>(records[i].seconds) - t.seconds) * 1000 + records[i].ms - t.ms <=
               0) {
        ++i;
    }
    return std::max(0, i - 1);
}

}  // namespace kelvora
