// The online engine records: the main engine `recsound` and the 32 numbered
// engines `recsounds` (element N, 1 to 31, is configured from the file numbered
// N; element 0 is not used).
//
// An engine is built idle by the program's global-records object
// (base/global_record.h): its two locks, empty sample and state lists, its own
// FFT tables, and no thread. Destroying it frees the lists. The engine's
// settings, sockets, run lifecycle and threads are added to it by the online
// engine's code; keep the construction in member initialisers, so that building
// a record zero-fills every fixed array first.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/global_record.h"
#include "dsp/fft.h"

namespace kelvora {

// FFT tables that are built together with the record that holds them.
struct SelfBuiltFftTables : FftTables {
    SelfBuiltFftTables() { FFTof1Dim(); }
};

struct RecSound {
    int32_t instanceNo = 0;            // 0 for recsound, N for recsounds[N]
    SelfBuiltFftTables fftTables;      // FFT object of the echo canceller
    std::atomic<int32_t> runFlag{0};   // 1 while the engine runs; clearing it ends the run
    std::mutex analysisMutex;          // per-frame analysis, recording periods, recogniser results
    std::mutex robotSendMutex;         // every write on the robot socket
    std::vector<std::vector<int16_t>> channelRings;  // one ring per input channel
    std::vector<int16_t> echoRing1;    // echo-cancelled channels 1 and 2
    std::vector<int16_t> echoRing2;
    std::vector<int32_t> frameSeconds; // per ring frame: capture time, utterance flag, frame number
    std::vector<int16_t> frameMillis;
    std::vector<int16_t> speechFlags;
    std::vector<int32_t> frameNumbers;
    std::vector<uint8_t> packetBuffer; // packet queue of the network input
};

constexpr int kRecSoundInstances = 32;
extern GlobalRecord<RecSound> recsound;
extern GlobalRecordArray<RecSound, kRecSoundInstances> recsounds;

}  // namespace kelvora
