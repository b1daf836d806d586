// Time shifts between devices: the shift of a microphone array, applied to its
// channels and its per-block localisation results and kept in a "-shift.txt"
// file beside the recording (one number, seconds; positive delays the data),
// and the offset of a video file from its own shift files.
//
//   a.timeShift = 0;
//   ApplyArrayTimeShift(ReadArrayTimeShift(k), k);   // the stored shift
//   ApplyArrayTimeShift(selStart - selEnd, curArray); // by hand ...
//   WriteArrayTimeShift();                           // ... kept for the next opening
//   int ms = ReadVideoTimeShift(videoPath);          // the video's own offset
#pragma once

#include <string>

namespace kelvora {

// The first white-space-delimited word of a shift file as a number (0 when
// it is none); false when the file cannot be opened.
bool ReadShiftFileSeconds(const std::string& path, double& seconds);

// Moves array k's channels (those below N_SENSORS) by n samples, later for a
// positive n, copies its first channel into the first analysis record (whose
// second channel is cleared) and moves its per-block results by n /
// BLOCK_LENGTH whole blocks (truncated toward zero); vacated samples are 0,
// vacated blocks have no source (-10000, power 0, counts 0). Adds n to the
// array's timeShift. -1 when no array is loaded, else 0.
int ApplyArrayTimeShift(int n, int k);

// The stored shift of array k in samples at the first record's rate: from
// folder + baseName + "-shift.txt", else from the first file (in name order)
// matching folder + baseName less its last 8 characters + "*-shift.txt";
// trunc(float(seconds + 0.00001) x rate). 0 when none is found.
int ReadArrayTimeShift(int k);

// Writes the current array's timeShift (without arrays: the first record's)
// as "%.4f" seconds to its "-shift.txt". 0, or -1 when the file cannot be
// created or the first record has no rate.
int WriteArrayTimeShift();

// The offset of a video read from the first of: "shift.txt" in its folder,
// the path less its extension + "-shift.txt", and for a dated name the first
// 19, 15, 11 and 8 characters of the name + "-shift.txt" in its folder. The
// first word as an integer; 0 when none is found.
int ReadVideoTimeShift(const std::string& path);

}  // namespace kelvora
