// The files of the head-related impulse-response set (dsp/hrtf_set.h): one
// 16-bit mono wave per ear and azimuth at elevation 0 in the "hrtf" folder
// beside the program, read once when a renderer starts.
//
//   HrtfSet& set = ...;
//   LoadHrtfFiles(set, sys::ProgramDir(), HrtfDefault::kUnitImpulse);
//
// A file is a RIFF/WAVE file with a block alignment of 2 or a headerless file
// of little-endian 16-bit samples; at most 512 samples are taken. A missing
// file leaves its slot at the default response without a word; a file in
// another format (stereo, 8-bit) or with a broken header is skipped with one
// diagnostic and leaves the default as well.
#pragma once

#include <cstdint>
#include <string>

#include "dsp/hrtf_set.h"

namespace kelvora {

enum class HrtfEar { kLeft, kRight };

// "<programDir>hrtf/wav/16k/elev<e>/L<e>e<aaa>a.wav" (R for the right ear);
// programDir ends in its separator, the azimuth is in degrees.
std::string HrtfFilePath(const std::string& programDir, HrtfEar ear, int elevation, int azimuth);

// Reads one response into `slot` (HrtfSet::kSlotSamples samples; the samples
// beyond those read are left as they were). Returns the samples read, or -1
// when the file is missing or was skipped (the slot is then untouched).
int ReadHrtfResponse(const std::string& path, int16_t* slot);

// Fills both tables: for each azimuth 0, 5, ..., 355, the right ear's slot
// and then the left's are set to `fallback` and read from their files.
void LoadHrtfFiles(HrtfSet& set, const std::string& programDir, HrtfDefault fallback);

}  // namespace kelvora
