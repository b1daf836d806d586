// The objects of the room map that are picked and moved rather than labelled:
// the robots of the online engines (recsound and recsounds[1..15]), the room
// sensors of the audio tracker and the loaded microphone arrays. A click picks
// one (every other object is then deselected) and the next click moves it
// there, or only deselects it when the point lies within 300 mm; while a
// sensor or an array is picked, the twelve jog buttons beside the map move and
// turn it in small steps.
//
//   if (!MoveSelectedObject(view, p)) { ...robots...; PickSensorAt(view, p); PickArrayAt(view, p);
//   } view.Commands().OnRange(7000, 7012, [&](int id) { OnJogButton(view, id); });
#pragma once

#include "view/input/room_map_input.h"

namespace kelvora {

struct RecSound;
struct RoomPose;

constexpr int kRoomEngines = 16;         // recsound and the instances 1..15 take part
constexpr float kSensorRadius = 160.0f;  // sensors and arrays, mm
constexpr float kRobotRadius = 300.0f;   // robots, people on long press, and moves, mm
constexpr int kJogFirstId = 7000;        // "x-", "y-", "z-", "rx-", "ry-", "rz-", then the "+"
constexpr int kAllObjectsId = 7012;      // the "all" box

// Whether (x, y) lies within `radius` mm of p in the floor plane.
bool Within(RoomPoint p, float x, float y, float radius);
bool Within(RoomPoint p, int x, int y, float radius);

// An engine instance takes part in the room map while its input peer is connected.
bool EngineInRoom(const RecSound& r);
// An engine's robot as a pose text shows it.
RoomPose RobotPose(const RecSound& r);

// Moves the picked robot, instance or sensor to p (when p is more than 300 mm
// away) and deselects it; false when nothing was picked.
bool MoveSelectedObject(CKelvoraView& view, RoomPoint p);
// Toggles the pick of the first sensor (id 1 or more), or array, within 160 mm of p.
void PickSensorAt(CKelvoraView& view, RoomPoint p);
void PickArrayAt(CKelvoraView& view, RoomPoint p);

// A jog button (7000..7011) or the "all" box (7012).
void OnJogButton(CKelvoraView& view, int id);
void RegisterJogCommands(CKelvoraView& view);
// Turns every sensor but sensor k about sensor k, and every array but array k
// about array k, by the angles (degrees) about x, y and z, and adds the angles
// to theirs; positions are truncated to mm. A kind without an object k is not
// turned.
void RotateRoomObjects(int k, float aboutX, float aboutY, float aboutZ);

}  // namespace kelvora
