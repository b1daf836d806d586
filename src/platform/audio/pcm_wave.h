// The samples of a RIFF WAVE file of 16-bit PCM, for the layer's own
// players and for the recording backend's input file.
#pragma once

#include <string_view>

namespace kelvora::audio {

struct PcmFile {
    int channels = 0;
    int rate = 0;             // Hz
    std::string_view frames;  // 16-bit interleaved samples, whole frames (a view into the file)
};

// Finds the format and the samples of a RIFF WAVE file of 16-bit PCM, mono
// or stereo. Chunk sizes are checked against the file; a data chunk that runs
// past the end keeps what is there. False for anything else.
bool ParsePcmWave(std::string_view file, PcmFile& out);

}  // namespace kelvora::audio
