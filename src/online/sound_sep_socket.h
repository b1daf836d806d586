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

// One 160-sample block of a channel's ring: the packet that filled it.
// seconds 0 and packetIndex -1 mark an empty block.
struct PacketInfo {
    int16_t localSourceId;
    int16_t firstField;
    int32_t seconds;  // global time of the packet
    int16_t ms;
    int16_t unused1;
    int32_t packetIndex;
    int16_t azimuth, elevation;  // 0.1 degree
    int16_t unused2;
    int16_t range;  // mm
    int16_t unused3;
    int16_t flagFocus;  // 1 = mixed by the player
    int32_t x, y, z;    // mm
    int16_t unused4;
    int16_t unused5;
    int32_t field22;  // the packet's 32-bit field at offset 22
};
static_assert(sizeof(PacketInfo) == 48);

struct SoundSepSocket {
    static constexpr int kChannels = 10;
    static constexpr int kBlockSamples = 160;    // samples per packet and per ring block
    static constexpr int kRingSamples = 320000;  // 20 s at 16 kHz per channel
    static constexpr int kRingBlocks = kRingSamples / kBlockSamples;

    std::mutex mutex;
    int32_t index = 0;                            // instance number, set by the starter
    std::vector<int16_t> channelRing[kChannels];  // per channel 20 s of samples while a cycle runs
    std::vector<int16_t> workRing;                // realignment work ring
    int32_t blocksPlayed = 0;                     // output blocks since the last latency check
    int32_t audioConnected = 0;                   // 1 while the audio stream is connected
    int32_t running = 0;                          // 1 while the threads of a cycle run

    // Stream geometry of the running cycle, samples.
    int32_t blockSamples = kBlockSamples;
    int32_t ringSamples = kRingSamples;
    // Per channel one record per ring block (kRingBlocks), its packet's stamp and source.
    std::vector<PacketInfo> packetInfo[kChannels];
    std::atomic<int32_t> latency{0};  // ms: how old the last packet was on arrival
    // The last head angles, degrees; [2] is the listener's head angle used for
    // rendering, bias included (the room view's head angle).
    std::atomic<int16_t> headAngles[3]{};
    std::atomic<int16_t> headAngleBias{0};       // degrees, "[headangle bias]"
    std::atomic<int32_t> headAngleConnected{0};  // 1 while the head-angle client is connected
    // Per channel the ring position the player plays next, samples.
    std::atomic<int32_t> playPosition[kChannels]{};
};

// The separation mode that the audio tracker's threads apply: 0 off, -1 "ds",
// -2 "wfds", -3 "dsbm", -4 "wfdsbm" (the value names of "[soundsep mode]").
extern std::atomic<int32_t> soundSepMode;

constexpr int kSoundSepSockets = 2;
extern GlobalRecordArray<SoundSepSocket, kSoundSepSockets> mySoundSepSocket;

}  // namespace kelvora
