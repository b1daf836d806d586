// Clicks on the room map (the room's top view): picking, labelling and placing
// the tracked people, and picking and moving the robots of the online engines,
// the room sensors and the microphone arrays. The pointer handlers
// (pointer_input.cpp) and the long-press timer call in here:
//
//   RoomClickRelease(view, x, y, shift);   // left release strictly inside the map
//   RoomRightClick(view, x, y, shift);     // right press strictly inside the map
//   RoomLongPress(view, view.downX, view.downY);   // timer 9 while the button is held
//
// People are changed under myAudioTracker->humanDataMutex only, because the
// human-tracker client thread inserts and moves them at the same time; the
// displays are redrawn after the lock is released (their painter takes it
// too). Robots, sensors and arrays are plain values the online threads read.
//
// Radii, mm in the floor plane: people 200 on release and 160 on a right
// click; sensors and arrays 160; robots 300 (100 on a right click); a picked
// object moves only to a point more than 300 away.
#pragma once

#include <string>

#include "paint/state/view_state.h"

namespace kelvora {

class CKelvoraView;

// A point on the room floor, mm.
struct RoomPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// The room point under client pixel (x, y) of the room map `room` (left,
// baseY, width, height; top = baseY - height), for the room box and display
// rotation of room_geometry.h; the inverse of the room view's projection.
RoomPoint RoomPointAt(const PanelRect& room, int x, int y);
// The same for the view's room map, with "Select human or sensor: (%d,%d)
// (%d,%d) (mlb=%d)" in the status bar.
RoomPoint RoomPointFromPixel(CKelvoraView& view, int x, int y);

// Left release: picks or moves a room object, then labels the person within
// 200 mm (without Shift) or places the person with id -1 (with Shift).
void RoomClickRelease(CKelvoraView& view, int x, int y, bool shift);
// Robot, sensor and array picking and moving at P.
void RoomClickSelect(CKelvoraView& view, RoomPoint p);
// The left button held 1 s: the person under it becomes the robot's partner
// (label 1) and the listener's head turns towards the room's origin.
void RoomLongPress(CKelvoraView& view, int x, int y);
// Right press: renumbers the labels of the people within 160 mm (without
// Shift) or places the person with id -2 (with Shift); toggles the robots
// within 100 mm.
void RoomRightClick(CKelvoraView& view, int x, int y, bool shift);

// Label person i with the smallest free speaker number 2..10 (or its preset),
// or take the label away; both log "%d\t%d\t%d\t%d\n" (s, ms, label, id).
// The caller holds the human-data lock.
void AssignHumanLabel(int i, int seconds, int ms);
void RemoveHumanLabel(int i, int seconds, int ms);

// The status bar's first pane.
void ShowRoomStatus(CKelvoraView& view, const std::string& text);

}  // namespace kelvora
