// The per-frame human table (frame_humans.h) read from an external human
// tracker's file: the people it saw, one row per analysis frame of the first
// analysis record (10 ms), up to 100 people a frame, with the number of array
// rays that passed each person's head (filled by TriangulateSoundSources,
// triangulation.h). Also the time shift between the tracker and the
// recording, kept in "<base>-humanshift.txt".
//
//   ReadFrameHumanTrack(path);     // the tracker's ".txt" or ".csv"; applies a
//                                  // stored shift and triangulates
//   ShiftHumanTrack(samples);      // a manual correction ...
//   WriteHumanShiftFile();         // ... kept for the next opening
//
// Tracker files: lines beginning with "#" are comments; the first other line
// only gives the daylight-saving state of the tracker's clock and the line
// after it is skipped too. Records are "id time x0 x y z" (blanks, ".txt") or
// "time x0 id x1 x y z" (commas, ".csv"), times in seconds since 1970 with an
// optional fraction read as milliseconds ("12.5" is 12 s and 5 ms), positions
// in mm.
#pragma once

#include <string>

#include "array/core/frame_humans.h"

namespace kelvora {

extern int humanTrackShift;         // samples the table has been shifted by since it was read
extern std::string humanTrackBase;  // the tracker file's path without its extension

// Reads a human-tracker file into frameHumans for the recording of the first
// analysis record, whose name starts with its dated start "YYYYMMDD-HHMMSS-mmm"
// (local time): records inside the recording fill their frame's slots in file
// order; a person missing for up to 20 frames before being seen again is filled
// in. Then applies a stored shift and triangulates. 0, or -1 when the file
// cannot be opened (nothing changes).
int ReadFrameHumanTrack(const std::string& path);

// Moves the audio tracker's human-track samples by `shift` samples (their
// times) and frameHumans by whole frames of it (truncated towards zero), later
// for a positive shift; vacated frames become empty. Adds the shift to both
// shift counters. Returns 0.
int ShiftHumanTrack(int shift);

// Writes the shift in seconds ("%.3f") beside the audio tracker's human-track
// file when it holds samples, else beside humanTrackBase when frameHumans holds
// data. 0, or -1 when there is nothing to write for or the file cannot be made.
int WriteHumanShiftFile();

// Applies the shift stored in "<humanTrackBase>-humanshift.txt", or else in the
// first file (in name order) of the same folder matching the base name without
// its last four characters followed by "*-humanshift.txt". Nothing happens when
// neither exists.
void ReadHumanShiftFile();

// A tracker time stamp "s.ms": the whole seconds and, when a "." stands at the
// third character or later, the digits after it as milliseconds ("12.5" is
// 12 s and 5 ms; "12" is 12 s and 0 ms).
struct TrackerStamp {
    long long seconds = 0;
    long ms = 0;
};
TrackerStamp ParseTrackerStamp(const std::string& field);

}  // namespace kelvora
