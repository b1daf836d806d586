// Opening a microphone-array recording: one file per channel, named
// "<folder><base>-cNN.<ext>" with NN from 01, as RIFF waves ("wav") or headerless
// big-endian 16-bit samples ("raw"), or one recorder block file of 16 channels
// ("dat", recorder_blocks.h).
//
// The loader fills array record k (files, pose, localisation state, result
// arrays, channel signals), gives the array's beamformer the folder and the
// sample count, adds the array's pose to the audio tracker's sensor table and
// hands channel j to analysis record j, so that every panel can show it:
//
//   std::string path = chosenChannelFile;          // left holding its folder
//   int channels = ReadMicArrayFiles(path, k, 0, -1, paramDir);
//   if (channels == 0) ... nothing loaded ...
//
// The array's pose comes from "config/sensorposition.txt" of the recording's
// folder, else of its parent, else from the first line of the folder's
// "config/sensor.txt" ("id x y z rotZ rotX rotY", mm and degrees); without any
// the array stands at (0, 0, 1000) mm, id 0, unrotated.
#pragma once

#include <string>

namespace kelvora {

struct MicArray;

// Highest sensor id counted in the audio tracker's sensor table.
constexpr int kMaxCountedSensorId = 32674;

// Loads the recording of which `path` names one channel file into array k and
// the analysis records 0 .. channels - 1. Samples first .. last are read (last
// -1: to the end). The reference source files are looked for in
// `paramDir` + "soundloc/SOURCE/". When `path` holds a separator it is cut
// after the last one. Returns the channel count (the last loaded channel + 1),
// or 0 when the block file cannot be read, the extension is none of "wav",
// "raw" and "dat", or the recording is refused: a sensor line of the geometry
// missing or not finite; the first or last channel file of the geometry
// missing; a channel file unreadable, not one 16-bit channel, or at a rate
// other than 16000 Hz. A refusal is one line on standard error and in
// `problem`; a recording read otherwise than its files hold (a middle channel
// missing, channels of different lengths read to the shortest) is named the
// same way with a channel count returned.
int ReadMicArrayFiles(std::string& path, int k, int first, int last, const std::string& paramDir,
                      std::string* problem = nullptr);

// The recording name of a channel folder: its last component; a day folder (8
// characters beginning with "2") gives the component above it instead.
std::string ArrayRecordingName(const std::string& folder);

// Resets the array's pose and reads it from the files named above. Returns 0
// when a file was read, -1 when the reset pose stays.
int ReadArrayPose(MicArray& array);

// Puts the array's pose into the audio tracker's sensor table: an entry with
// the same id is updated; otherwise the pose is appended, counted only for ids
// 1 .. kMaxCountedSensorId. A full table takes no new sensor (one line on
// standard error).
void AddArrayToSensorTable(const MicArray& array);

// Replaces the audio tracker's sensor table by an empty one of its full size
// (the batch localisation starts from no sensors).
void EmptySensorTable();

// The audio tracker's recording start, s since 1970 (0 without a tracker).
double TrackerRecordingStartTime();

}  // namespace kelvora
