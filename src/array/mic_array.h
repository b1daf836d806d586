// The microphone-array records: the global array myMicArray of 10 `MicArray`
// records, the number of loaded arrays and the selected one.
//
// A record is built by the program's global-records object (base/global_record.h):
// it starts with empty lists and a zero sample count, and destroying it frees
// its buffers and lists. Its FFT tables are built once by the start-up loader
// (myMicArray[i].fft.FFTof1Dim()). The record's localisation settings, grids,
// MUSIC state and results are added to it by the array code.
#pragma once

#include <cstdint>
#include <vector>

#include "base/global_record.h"
#include "dsp/fft.h"

namespace kelvora {

struct MicArray {
    FftTables fft;                                // the array's FFT object, built at start-up
    int nstotal = 0;                              // samples per channel of the loaded recording
    std::vector<std::vector<int16_t>> signals;    // the channel signals, nstotal samples each
};

constexpr int kMicArrays = 10;
extern GlobalRecordArray<MicArray, kMicArrays> myMicArray;
extern int numArrays;  // loaded arrays, 0 none
extern int curArray;   // 0-based index of the selected array
extern int roomRotation;  // display rotation of the room view, degrees: 0, 90, 180 or -90

}  // namespace kelvora
