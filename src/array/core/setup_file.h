// The binary array set-up file: a look-direction grid with its steering vectors,
// computed elsewhere, that replaces the grid built from a sensor geometry.
//
// The file name carries the grid's parameters in its last five "-"-separated
// fields: angle step, elevation min, elevation max (degrees; a doubled "-" makes a
// number negative), range tag and name, e.g. "grid-5--10-80-FAR-ring8.bin".
// The content is little-endian:
//   int16 format (1), sampling rate (16000), NFFT, sensors, directions Ndir;
//   int16 2, 2, Ndir, then per direction float32 azimuth, elevation (radians);
//   int16 3, Ndir, sensors, NFFT/2 + 1, then float32 (re, im) pairs with the bin
//   outermost, then the sensor, the direction innermost.
// MicArray::ReadSetupFile (mic_array.h) reads it.
#pragma once

#include <string>

namespace kelvora {

// The grid parameters carried by a set-up file's name. Fields whose "-" is
// missing keep these defaults.
struct SetupFileName {
    float angleStep = 5.0f;       // degrees
    float elevationMin = -90.0f;  // degrees
    float elevationMax = 90.0f;   // degrees
    bool hasRangeTag = false;
    std::string rangeTag;  // e.g. "FAR", "NEAR1.5"
    std::string name;      // the last field without its extension; "" when missing
};

// Parses the file name of `path` (its folder is ignored).
SetupFileName ParseSetupFileName(const std::string& path);

}  // namespace kelvora
