// The sensor geometry of a microphone array: a name and one position per sensor
// in metres, in the array's own frame, read from a small text file:
//
//   ring8            <- line 1: the first word is the name
//   8                <- line 2: the sensor count
//   0.1 0.0 0.0      <- one line per sensor: x y z in metres
//   ...
//
//   SensorGeometry g;
//   sys::LineReader in;
//   if (in.Open(path) && ReadSensorGeometry(in, g) == 0) ... g.Nsensor, g.x[m] ...
#pragma once

#include <string>
#include <vector>

#include "platform/sys/line_reader.h"

namespace kelvora {

// The frame buffers and enable flags of the localiser and the beamformer have
// room for this many sensors; a geometry with more is refused.
constexpr int kMaxArraySensors = 16;

// Longest geometry name kept (the name field holds 63 characters and its terminator).
constexpr size_t kGeometryNameLength = 63;

struct SensorGeometry {
    std::string name;            // first word of the file's first line
    int Nsensor = 0;             // number of sensors, 0 .. kMaxArraySensors
    std::vector<float> x, y, z;  // Nsensor positions each, metres
    // Empty, or the first sensor line that is missing or holds a position that
    // is not a finite number: "line N: ..." (lines counted from 1).
    std::string fault;
};

// Reads a geometry from an open file and closes it. Positions whose line is
// missing or not finite stay 0 and the first such line is named in `fault`. Returns 0; -1 (Nsensor
// 0, no positions) when the count is negative or above kMaxArraySensors, the latter with one line
// on standard error.
int ReadSensorGeometry(sys::LineReader& file, SensorGeometry& geometry);

}  // namespace kelvora
