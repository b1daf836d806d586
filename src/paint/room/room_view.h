// The room's top view at one moment, one of the cursor displays: the room box
// to scale, turned by the room's display rotation, drawn into back buffer 7
// and copied to the window below the other cursor displays (slot 36). This
// file holds its frame: the re-entry guard, the rectangle, the projection
// from room millimetres to pixels, the five drawing primitives all room
// drawing goes through, the white field with its 1 m grid and the world's
// origin axes, the moment shown and the copy. What is located in the room is
// drawn over the field by the steps of room_view_sounds.h (sound directions,
// source points, legend), room_view_people.h (people, sources, engines,
// sensors and arrays) and online_status_line.h.
//
//   DrawRoomView(view, cursorSample);     // the cursor displays, the tracker's view timer
//
//   // what is located in the room is drawn through the primitives:
//   RoomCircle(dc, proj, {x - roomX[0], y - roomY[0], 0}, penRed1, brushRed, 150.0f);
//   RoomLine(dc, proj, from, to, penBlue3);
#pragma once

#include <cstdint>
#include <string_view>

#include "linalg/geometry.h"
#include "paint/state/panel_view.h"

namespace kelvora {

// Room-relative millimetres to pixels of the room picture: corner 0 of an
// unturned room at the bottom left, x to the right, y upwards.
struct RoomProjection {
    int width = 0;                // pixels of the picture
    int height = 0;               // pixels
    linalg::RotationMatrix3x3 P;  // turn about the vertical axis; rows 0 and 1 are used
    float ox = 0.0f, oy = 0.0f;   // mm added after the turn, so the turned room stays in view
    float W = 0.0f, H = 0.0f;     // displayed extents, mm (horizontal, vertical)
    float dz = 0.0f;              // room height, mm

    gdi::Point Project(linalg::Point3 p) const;
};

// The projection of the current room box (roomX/Y/Z corners 0 and 2,
// roomRotation) onto a picture of width x height pixels.
RoomProjection MakeRoomProjection(int width, int height);

// The moment a room picture shows: global seconds since 1970 and
// milliseconds, and both as one number of seconds.
struct RoomMoment {
    int64_t seconds = 0;
    int ms = 0;
    double now = 0.0;
};

// The moment of `sample` of the painted record (the tracker recording's start
// added); while the online audio tracker runs, the wall clock's.
RoomMoment RoomMomentOf(int sample);

// A circle of `radiusMm` (at least 1 pixel) around p, in pen and brush.
void RoomCircle(gdi::Dc& dc, const RoomProjection& proj, linalg::Point3 p, const gdi::Pen& pen,
                const gdi::Brush& brush, float radiusMm);
// A line from a to b.
void RoomLine(gdi::Dc& dc, const RoomProjection& proj, linalg::Point3 a, linalg::Point3 b,
              const gdi::Pen& pen);
// A line between points of a local frame placed by M q + t in the room.
void RoomLineLocal(gdi::Dc& dc, const RoomProjection& proj, linalg::Point3 a, linalg::Point3 b,
                   const linalg::RotationMatrix3x3& M, linalg::Point3 t, const gdi::Pen& pen);
// One line of bold text `sizeMm` wide per character, centred on p in the
// current text colour; re-makes v.infoFont.
void RoomText(ViewState& v, gdi::Dc& dc, const RoomProjection& proj, linalg::Point3 p,
              std::string_view text, float sizeMm);
// The pixel at p.
void RoomPixel(gdi::Dc& dc, const RoomProjection& proj, linalg::Point3 p, gdi::Colour colour);

// Draws the room picture for `sample` of the painted record and copies it to
// the window; sets layoutY and slot 36. Returns at once while roomViewBusy is
// set. What is located in the room is drawn over the field at the moment
// RoomMomentOf(sample): sounds of the last 0.2 s (online 0.6 s), the gaze
// target, people, source points, directions, engines, sensors or arrays. The
// list of people is read under the tracker's humanDataMutex, so the caller
// must not hold it. A room with no extent on a displayed axis, or no free area in the
// window, draws nothing (slot 36 is then empty).
void DrawRoomView(PanelView& v, int sample);

// Slot 36 as DrawRoomView places it, without drawing: below the frame display
// and its controls (PicturesTop; the teleoperation view's fixed top there),
// down to 20 rows above the client's bottom, with the room's proportions.
// False (and slot 36 empty) when the window or the room leaves no area.
bool PlaceRoomView(ViewState& v);

}  // namespace kelvora
