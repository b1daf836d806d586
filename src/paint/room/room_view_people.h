// Who and what is in the room picture: the robot's gaze target, the tracked
// people at the moment shown (speaking state, facing direction, the
// listener's head, labels) or the line saying how old the last track data
// are, the fixed sound sources, the online engines' robots or listeners, and
// the room sensors or, without them, the loaded arrays with their axes.
// DrawRoomView calls the steps in this order:
//
//   DrawGazeTarget(scene);
//   DrawPeople(scene);         // takes the tracker's humanDataMutex while it reads the people
//   ...
//   DrawOnlineEngines(scene);  // online only
//   DrawRoomSensors(scene);
//
// Nothing may call the room view while it holds humanDataMutex.
#pragma once

#include <string>

#include "paint/room/room_view_scene.h"

namespace kelvora {

struct TrackedHuman;

// The label of a person or fixed source in label mode 0..3 (showHumanId);
// empty when the mode shows none for it. `faceConnected`: the person-face
// client is connected, so a picked tracked person's name is shown in mode 2.
std::string RoomPersonLabel(int mode, const TrackedHuman& h, bool trackedPerson,
                            bool faceConnected);

// The text of a loaded array's label: its sensor id from the fifth digit on,
// so the ids 11001 .. 11004 show 1 .. 4; empty for four digits or fewer.
std::string ArraySensorLabel(int sensorId);

// A grey disc of 300 mm where the robot was last told to look.
void DrawGazeTarget(RoomScene& s);
// The human track's people at the moment shown (or online the age line of
// stale data), the fixed sources and the listener's head without a track.
void DrawPeople(RoomScene& s);
// The main engine (blue) and the connected engines 1..15 (black), filled red while speaking.
void DrawOnlineEngines(RoomScene& s);
// The room sensors, else the loaded arrays, with rings, labels and local axes.
void DrawRoomSensors(RoomScene& s);

}  // namespace kelvora
