// The array socket record `myArraySocket`: the online microphone-array engine
// that receives one array's channels from an audio server into sample rings,
// localises and separates them and serves the results. This header holds the
// part of the record that the window reads while the engine runs (its run and
// stop flags, the threads the window waits for at the end, the rings and the
// positions in them); the engine's settings, sockets and threads are added by
// the engine's own code.
//
// Every counter is written by one engine thread and read by the window's
// timer without a lock: ring data are written before the counter that
// publishes them advances.
//
//   myArraySocket->engineRunning = 1;          // the start command
//   ... threads fill rings[c][p % ringLength] and advance ringWriteCounter ...
//   myArraySocket->stopRequest = 1;            // the Stop command
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "base/global_record.h"
#include "base/worker_registry.h"

namespace kelvora {

struct ArraySocket {
    static constexpr int kRingLength = 320000;  // samples per channel ring (20 s at 16 kHz)
    static constexpr int kWaitedThreads = 5;    // audio client, two servers, two monitors
    static constexpr int kSeparationChannels = 16;

    // 1 from the start command until the engine ends; a second start is refused while 1.
    std::atomic<int> engineRunning{0};
    std::atomic<int> stopRequest{0};  // 1 asks every thread to end
    // The worker threads the window joins once the engine has ended (0: none).
    std::array<WorkerId, kWaitedThreads> waitedThreads{};
    // 1 while the audio server connection is up, so that live samples arrive.
    std::atomic<int> audioConnected{0};
    int ringLength = kRingLength;             // samples per ring
    std::vector<std::vector<int16_t>> rings;  // per received channel, ringLength samples
    std::atomic<int> ringWriteCounter{0};     // samples written into the rings, modulo ringLength
    std::atomic<int> processedCounter{0};     // ring position the noise stage has passed
    std::atomic<int> playerPosition{0};       // next ring position the monitor player plays
    int audioPlayerOn = 0;                    // "[audio player]": the monitor player runs
    int soundSepChannels = 0;                 // "[soundsep channels]": separation streams, <= 10
    // Per separation channel, the output ring position up to which separated
    // audio exists (the beamformer of that channel holds the output ring).
    std::array<std::atomic<int>, kSeparationChannels> separatedCounter{};
};

extern GlobalRecord<ArraySocket> myArraySocket;

}  // namespace kelvora
