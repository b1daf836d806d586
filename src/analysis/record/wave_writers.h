// Writers of sample vectors that need no record of their own: a stereo wave
// at the first record's rate and raw big-endian samples.
//
//   WriteStereoWaveFile(path, left, right, 0, n - 1);
//   WriteRawBigEndian(v, first, last, std::fopen(path.c_str(), "wb"));
#pragma once

#include <cstdio>
#include <string>

#include "analysis/frame/track_values.h"

namespace kelvora {

// Writes frames first..last inclusive of two vectors as a stereo wave at the
// first record's rate, through the first record's interleave buffer.
int WriteStereoWaveFile(const std::string& path, const FrameTrack& left, const FrameTrack& right,
                        int first, int last);

// Samples first..last inclusive, most significant byte first, to a file the
// caller opened; closes it. Returns 0.
int WriteRawBigEndian(const FrameTrack& v, int first, int last, std::FILE* f);

}  // namespace kelvora
