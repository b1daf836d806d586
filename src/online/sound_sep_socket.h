// The sound-separation socket records: the global array mySoundSepSocket of two
// `SoundSepSocket` modules (instance 0 configured from
// "config-soundsepsocket.txt", instance 1 from "config-soundsepsocket2.txt").
//
// A module is built idle by the program's global-records object
// (base/global_record.h): its lock, ten empty channel rings, an empty work ring
// and cleared counters. Destroying it frees them. Its settings, streams and
// threads are added to it by the sound-separation code; keep the construction
// in member initialisers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/global_record.h"

namespace kelvora {

struct SoundSepSocket {
    static constexpr int kChannels = 10;

    std::mutex mutex;
    int32_t index = 0;                            // instance number, set by the starter
    std::vector<int16_t> channelRing[kChannels];  // per channel 20 s of samples while a cycle runs
    std::vector<int16_t> workRing;                // realignment work ring
    int32_t blocksPlayed = 0;                     // output blocks since the last latency check
    int32_t audioConnected = 0;                   // 1 while the audio stream is connected
    int32_t running = 0;                          // 1 while the threads of a cycle run
};

// The separation mode that the audio tracker's threads apply: 0 off, -1 "ds",
// -2 "wfds", -3 "dsbm", -4 "wfdsbm" (the value names of "[soundsep mode]").
extern std::atomic<int32_t> soundSepMode;

constexpr int kSoundSepSockets = 2;
extern GlobalRecordArray<SoundSepSocket, kSoundSepSockets> mySoundSepSocket;

}  // namespace kelvora
