// The beamformer records: the global array myBeamformer of 10 `Beamformer`
// records, one per microphone array at the same index. A record starts
// zero-filled; its FFT tables are built once by the start-up loader. The
// separation state is added to it by the beamforming code.
#pragma once

#include "array/mic_array.h"
#include "base/global_record.h"
#include "dsp/fft.h"

namespace kelvora {

struct Beamformer {
    FftTables fft;  // built at start-up
};

extern GlobalRecordArray<Beamformer, kMicArrays> myBeamformer;

}  // namespace kelvora
