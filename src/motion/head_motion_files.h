// Head and torso angles that trackers recorded beside a recording, one file a
// minute: read into the audio tracker's motion buffers (devices 0 to 2),
// centred, and turned into the head and torso actuator tracks of the
// analysis record with the device's index.
//
//   PrepareMotionDevice(MotionFileKind::kHeadText, d, keep);  // buffer sized, count 0
//   ReadMotionFile(MotionFileKind::kHeadText, path, d);        // the located file
//   ReadMotionMinutes(MotionFileKind::kHeadText, path, d);     // the minutes after it
//   UnwrapHeadAngles(d);                                       // three head devices only
//   FinishMotionDevice(MotionFileKind::kHeadText, d);          // centre, drive the tracks
//
// Text files: a header line, then "time yaw pitch roll" (white space; time in
// s since 1970 with decimals, angles in degrees). Head-tracker CSV files: a
// header line, then comma-separated rows "x, flag, time from the file's start,
// x, x, yaw, roll, pitch"; only rows with flag 0 count, and the file's start
// comes from its dated name. Angles are stored in tenths of a degree.
// The time base is the audio tracker's: recordingStartTime (+ Ms) and
// dataEndTime, the recording's start plus its duration.
#pragma once

#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"

namespace kelvora {

enum class MotionFileKind { kHeadText, kHeadCsv, kTorsoText };

// The buffer the kind fills: head or torso.
std::vector<HeadSample>& MotionBuffer(MotionFileKind kind, int device);
int& MotionCount(MotionFileKind kind, int device);

// Sizes the device's buffer to the frame count of analysis record 0 with every
// entry's time 0. With `keep` (a joined recording) the entries already read
// stay and only a larger size is taken; otherwise the count becomes 0.
void PrepareMotionDevice(MotionFileKind kind, int device, bool keep);

// Reads one file into the device's buffer from its count on, at most up to the
// buffer's size: 1 when a row later than the recording's end stopped it, 0
// after a complete read, -1 when the file cannot be opened (nothing changes).
int ReadMotionFile(MotionFileKind kind, const std::string& path, int device);

// The per-minute files after the one at `firstPath`, from the recording's
// start + 60 s while inside the recording: "YYYYMMDD/YYYYMMDD-HHMMSS-000.ext"
// in the folder of `firstPath`, else "YYYYMMDD-HHMMSS-000.ext" there. Stops
// at a file that reaches past the recording's end. Nothing for an undated
// recording.
void ReadMotionMinutes(MotionFileKind kind, const std::string& firstPath, int device);

// Takes head angles that cross +-180 degrees onto one side: when the positive
// values average above 90 degrees and the negative ones below -90, 360 degrees
// go off the values above 90 (positive mean at least as large) or onto those
// below -90.
void UnwrapHeadAngles(int device);

// The recorded head angles of record `device` (headAngleTracks), as read:
// per frame the sample the device pass's frame step picks, -10000 where that
// sample stored nothing or the data ended before the frame. Head kinds only;
// the device pass runs it first.
void FillHeadAngleTracks(MotionFileKind kind, int device);

// The device pass: the recorded head angles (FillHeadAngleTracks); CSV pitch negated; head minus
// the torso at the same index; the text kinds centred on their median (every tenth entry); then the
// actuator tracks of analysis record `device`. Nothing for an empty device.
void FinishMotionDevice(MotionFileKind kind, int device);

// The value at index n / 2 of the sorted entries 0, 10, 20, ... of `values`.
int MedianOfEveryTenth(const std::vector<int>& values);

// One actuator value (0..255) of a head or torso angle, 0.1 degree.
enum class ActuatorAxis { kHeadYaw, kHeadPitch, kHeadRoll, kTorsoYaw, kTorsoPitch, kTorsoRoll };
int ActuatorValue(ActuatorAxis axis, int angle, int idleTorsoPitch);

}  // namespace kelvora
