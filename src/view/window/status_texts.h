// The pose texts the room map writes into the status bar when a room sensor,
// an array or a robot is picked (status_texts.cpp): "sensor:id (x,y,z)
// (angle about x,about y,about z)", shown only in the mode the object belongs
// to. Each returns "" when its text is not shown:
//
//   const std::string text = ArrayPoseText(myMicArray[a], view.trackerDataMode);
//   if (!text.empty()) SetStatus(frame, text);
#pragma once

#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "platform/gdi/dc.h"

namespace kelvora {

class CKelvoraView;

// An object's place in the room: mm and degrees.
struct RoomPose {
    int sensorId = 0;
    int x = 0;
    int y = 0;
    int z = 0;
    float aboutX = 0.0f;
    float aboutY = 0.0f;
    float aboutZ = 0.0f;
};

// "sensor:%d (%d,%d,%d) (%.0f,%.0f,%.0f)" of the pose.
std::string PoseText(const RoomPose& p);

// A room sensor's text while audio-tracker data are open or the tracker runs.
std::string RoomSensorText(const RoomSensor& s, int trackerDataMode);
// An array's text, and the picked room point's before it, while neither is so.
std::string ArrayText(const MicArray& a, int trackerDataMode);
std::string ArrayPickText(float pointX, float pointY, const MicArray& a, int trackerDataMode);
// A robot's text (its pose as the engine holds it) in the audio tracker's modes.
std::string RobotText(const RoomPose& robot, int trackerDataMode);

// Status texts and owner-drawn buttons (status_texts.cpp).
// Draws the time information line for `sample` under the label list and
// edit area (layoutY takes the line's top).
void DrawTimeInfoLine(CKelvoraView& view, gdi::Dc& dc, int sample);

}  // namespace kelvora
