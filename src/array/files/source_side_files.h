// The reference source data of an array recording, kept beside the results in
// the parameter folder's "soundloc/SOURCE/" under the recording's base name:
//   "<base>-source.txt"         one integer per localisation block, the number of
//                               sources active in it (MicArray::blockSourceCount);
//   "<base>-sourcelocinfo.txt"  a first line "n x" (n reference sources; x is not
//                               used), then lines "s az el b1 b2": source s (from 1)
//                               at azimuth and elevation (0.1 degree) over blocks
//                               b1 .. b2, with gaps between lines of one source
//                               filled (ReadSourceLocInfo).
//
//   ResizeSignals...; a.AllocSoundLocResults();   // blockSourceCount sized
//   ReadSourceSideFiles(a, paramDir);             // sets a.soundlocDir
#pragma once

#include <string>

namespace kelvora {

struct MicArray;

inline constexpr const char* kSourceSideFolder = "soundloc/SOURCE/";

// Most reference sources a "-sourcelocinfo.txt" file may announce.
constexpr int kMaxReferenceSources = 256;

// Sets the array's soundlocDir to `paramDir` + "soundloc/SOURCE/" and reads the
// two files of its base name that exist there.
void ReadSourceSideFiles(MicArray& a, const std::string& paramDir);

// Reads one integer per block, blocks 0 .. nstotal / BLOCK_LENGTH - 1, into
// blockSourceCount, stopping at the first word that is not a number. 0, or -1
// when the file cannot be opened.
int ReadBlockSourceCounts(MicArray& a, const std::string& path);

// Reads the reference tracks into refAzimuth and refElevation (n tracks of
// B + 1 blocks, B = nstotal / BLOCK_LENGTH, preset to -10000) and numRefSources.
// Per line (s, az, el, b1, b2), b2 cut to B - 1, against the previous line of
// the same source (a new source starts with nothing before it):
//   b1 < 0:   blocks from the previous b1 to b2 run linearly from the previous
//             values to these (when 0 <= previous b1 < b2);
//   b1 > b2:  with b2 < 0, blocks from the previous b2 to b1 take these values
//             (when 0 <= previous b2 < b1);
//   else:     blocks from the previous b2 to b1 run linearly to these values
//             (when 0 <= previous b2 <= b1 - 2), then b1 .. b2 take them.
// Values are truncated to integers; only sources 1 .. n and blocks 0 .. B are
// written. A count n above kMaxReferenceSources is refused with a diagnostic.
// 0, or -1 when the file cannot be opened or is refused.
int ReadSourceLocInfo(MicArray& a, const std::string& path);

}  // namespace kelvora
