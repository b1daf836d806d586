// The sound-separation socket records: the global array mySoundSepSocket of two
// `SoundSepSocket` modules (instance 0 configured from
// "config-soundsepsocket.txt", instance 1 from "config-soundsepsocket2.txt").
//
// A module receives the separated sources a sound-separation server streams
// (up to ten channels of 160-sample packets with the source's position),
// files each block in a 20-second ring per channel at the position its time
// stamp gives, hands each channel to an online-engine instance, and follows a
// controller's start time and a listener's head angle. It plays a mix of the
// sources (sound_sep_player.h), optionally rendered for the listener's head
// direction (sound_sep_renderer.h), and saves each channel to its own files
// (sound_sep_saver.h).
//
//   SoundSepSocket& s = mySoundSepSocket[n];
//   s.ReadConfig(path);                         // settings, recorders
//   WorkerId id = StartSoundSepSocket(n);       // runs SoundSepSocketThread(n)
//   ...
//   StopSoundSepSocket(s);                      // quit + noRestart: the thread ends
//
// A module is built idle by the program's global-records object
// (base/global_record.h): ten empty channel rings, an empty work ring and
// cleared counters. The buffers of item "stream" below are allocated at the
// start of each run cycle and freed at its end. Destroying it frees them. Keep
// the construction in member initialisers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "base/global_record.h"
#include "base/worker_registry.h"
#include "platform/audio/audio_stream.h"
#include "platform/net/allowed_peers.h"
#include "platform/net/socket.h"
#include "speechfiles/recording_file_set.h"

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

// The three peers of a module. An empty host makes the module listen for
// one client; otherwise it connects. The listening socket is kept apart
// from the connected one so that a stop can wake a waiting accept.
struct SoundSepPeer {
    std::string host;                             // at most 63 characters
    int32_t port = -1;                            // -1: not set
    int32_t format = 0;                           // 0: the peer is not used
    std::atomic<int> listenSock{net::kNoSocket};  // server: the listening socket
    std::atomic<int> sock{net::kNoSocket};        // the connection
};

struct SoundSepSocket {
    static constexpr int kChannels = 10;
    static constexpr int kBlockSamples = 160;    // samples per packet and per ring block
    static constexpr int kRingSamples = 320000;  // 20 s at 16 kHz per channel
    static constexpr int kRingBlocks = kRingSamples / kBlockSamples;
    static constexpr int kPacketBytes = 358;  // PACKETBUF_SIZE: header 38 + 160 samples
    static constexpr int kPacketRingBytes = 2000 * kPacketBytes;
    static constexpr int kPlayerBufferValues = 320;  // 160 stereo frames
    static constexpr int kPlayerBuffers = 4;         // 10 ms each, kept queued
    static constexpr int kHeadRingSize = 1000;
    static constexpr int kSampleRate = 16000;  // Hz

    // Reads the settings file (see sound_sep_config.cpp); 0, or -1 when it
    // cannot be opened (the defaults and the recorders' set-up still apply).
    int ReadConfig(const std::string& path);
    // Runs the module's cycles until noRestart; 0, or -2 when the socket
    // library cannot be started.
    int main();
    // The stream's threads, each run by the cycle of main().
    void recvSeparatedAudio();
    void ControllerClient();
    void HeadAngleClient();
    // Opens the recorders' first period (mode 0: now; 1: the start time the
    // recorders hold) and sets `started`.
    void StartSaving(int mode);
    // The resynchronisation check of a packet (t in s); kept for the day the
    // receiver realigns on drift, not called by it.
    void CheckResync(double t, int32_t packetIndex, int channel);
    // Moves channel j's ring so that the block being written lands at J.
    void Realign(int channel, int32_t position);

    // The player (sound_sep_player.cpp): opens "[audio player device]" at
    // 16 kHz stereo with four 10 ms buffers; false when it cannot be used
    // ("waveOutOpen error" on standard error).
    bool OpenPlayer();
    // The player's thread: playPos 0, the four buffers cleared and queued,
    // playerRunning 1. The device's completion calls keep them going.
    void StartPlayer();
    // Refills buffer i (0..3) after the device played it and queues it again
    // while playerRunning; nothing once quit or the buffer's stop mark is set.
    void FillPlayerBlock(int buffer);
    // Queues buffer i, clearing its stop mark.
    void QueuePlayerBuffer(int buffer);
    // Marks the four buffers as not to be refilled and resets the device.
    void StopPlayer();
    // Stops, then releases the buffers and closes the device.
    void ClosePlayer();
    // The head-direction renderer's thread (sound_sep_renderer.cpp).
    void RenderHeadDirection();
    // The saver's thread (sound_sep_saver.cpp).
    void SaveAudio();

    std::mutex mutex;  // kept with the record; not locked
    // Held while the channel rings, their records and the positions that a
    // realignment moves are read or changed beside the receiver: the
    // receiver files each packet under it, the player fills each buffer,
    // the saver and the renderer take each block. No other lock is taken
    // while it is held.
    std::mutex ringMutex;
    int32_t index = 0;      // instance number, set by the starter
    int playerDevice = -1;  // "[audio player device]", -1 the default output device

    // One recording-file set per channel, each used under its own lock: the
    // controller client and the saver both start new periods.
    RecordingFileSet recorders[kChannels];
    std::mutex recorderLocks[kChannels];

    // The wave-output player: the stream, its four buffers of
    // kPlayerBufferValues samples (each queued with its number as user word)
    // and their stop marks (1: not refilled when the device hands it back).
    audio::OutputStream playerStream;
    std::vector<int16_t> playerBuffers[kPlayerBuffers];
    std::atomic<int32_t> playerStopMarks[kPlayerBuffers]{};

    std::atomic<int32_t> blocksPlayed{0};  // output blocks since the last latency check

    std::atomic<int32_t> active{0};     // claimed by a starter
    std::atomic<int32_t> quit{0};       // stop request for every thread of the cycle
    std::atomic<int32_t> started{0};    // recording period begun: save, play, render
    std::atomic<int32_t> noRestart{0};  // main() ends after the current cycle
    int32_t debug = 0;                  // "[debug]": which diagnostic file

    int32_t audioPlayer = 0;    // "[audio player]" 1: play the mix
    float playerGain = 1.0f;    // "[audio player gain]"
    int32_t playerDelay = 200;  // ms, "[audio player delay]"
    int32_t inputDelay = 0;     // ms, "[audio input delay]" (resynchronisation only)

    std::atomic<int32_t> audioConnected{0};  // 1 while the audio stream is connected
    std::atomic<int32_t> playerRunning{0};   // 1 once the player's buffers are queued
    std::atomic<int32_t> running{0};         // 1 while the threads of a cycle run

    int32_t headRingIndex = 0;  // next entry of headRing
    // The last head angles, degrees; [2] is the listener's head angle used for
    // rendering, bias included (the room view's head angle).
    std::atomic<int16_t> headAngles[3]{};
    std::atomic<int16_t> focusDirection{0};  // azimuth index last picked for channel 1

    // Stream geometry of the running cycle.
    int32_t packetBufSize = kPacketBytes;        // bytes per packet
    int32_t packetRingBytes = kPacketRingBytes;  // bytes of the packet ring
    int32_t blockSamples = kBlockSamples;        // samples per packet and ring block
    int32_t playerBufferLength = kPlayerBufferValues;
    int32_t ringSamples = kRingSamples;

    std::atomic<int32_t> controllerStartSec{0};  // the controller's last START, s since 1970
    std::atomic<int32_t> controllerStartMs{0};

    // The threads of the running cycle (0: not started).
    // Atomic: read from other threads while main() runs.
    std::atomic<WorkerId> controllerThread{0}, saverThread{0}, receiverThread{0};
    std::atomic<WorkerId> playerThread{0}, rendererThread{0}, headAngleThread{0};

    // Audio stream: "[audio format]", "[audio host]", "[audio port]".
    SoundSepPeer audio;
    int32_t channels = 0;  // "[audio channels]", 0..10
    std::atomic<int>& sockfd_Audio = audio.sock;

    std::string saveAudioDir;        // "[save audio dir]", "" or ending in "/"
    std::string saveAudioSubfolder;  // "[save audio subfolder]"
    int32_t saveInterval = 60000;    // ms, "[save time interval]"
    int32_t saveAudioFormat = 0;     // RecordingFormat; 0 no saving
    int32_t saveParamFormat = 0;     // "txt" 2, "bin" 1
    std::string paramDir;            // "[param dir]"; "" leaves the main setting

    SoundSepPeer controller;  // "[controller …]"; format 2 data, 4 control
    std::atomic<int32_t> controllerConnected{0};

    int32_t hrtfMode = 0;  // "[hrtf mode]" 1: head-direction renderer

    SoundSepPeer headAngle;                      // "[headangle …]"; format 2 data
    std::atomic<int32_t> headAngleConnected{0};  // 1 while the head-angle client is connected
    std::atomic<int16_t> headAngleBias{0};       // degrees, "[headangle bias]"

    // Who may connect to the module's servers ("[allowed peers]").
    net::PeerCheck allowedPeers;

    // Stream state, samples unless said otherwise.
    int32_t packetRingWrite = 0;                       // bytes
    std::atomic<int32_t> ring_ch_reccnt[kChannels]{};  // where the next block goes
    std::atomic<int32_t> saverPosition[kChannels]{};
    std::atomic<int32_t> lastPacketIndex[kChannels]{};  // for CheckResync
    std::atomic<int32_t> playPos{0};                    // the player's position
    std::atomic<int32_t> rendererPosition[kChannels]{};
    // Per channel the ring position the player plays next (the view's marker).
    std::atomic<int32_t> playPosition[kChannels]{};

    // Buffers of a run cycle (empty outside one).
    std::vector<uint8_t> receiveBuffer;             // one packet
    std::vector<PacketInfo> packetInfo[kChannels];  // kRingBlocks records per channel
    std::vector<uint8_t> packetRing;                // kPacketRingBytes
    std::vector<int16_t> channelRing[kChannels];    // kRingSamples per channel
    std::vector<int16_t> renderedLeft[kChannels];
    std::vector<int16_t> renderedRight[kChannels];
    std::vector<int16_t> workRing;     // realignment scratch
    std::vector<HeadSample> headRing;  // kHeadRingSize

    // The last position received per channel, mm; read by the renderers.
    std::atomic<int32_t> sourceX[kChannels]{}, sourceY[kChannels]{}, sourceZ[kChannels]{};
    std::atomic<int32_t> latency{0};  // ms: how old the last packet was on arrival
};

// The separation mode that the audio tracker's threads apply: 0 off, -1 "ds",
// -2 "wfds", -3 "dsbm", -4 "wfdsbm" (the value names of "[soundsep mode]").
extern std::atomic<int32_t> soundSepMode;

constexpr int kSoundSepSockets = 2;
extern GlobalRecordArray<SoundSepSocket, kSoundSepSockets> mySoundSepSocket;

// The thread routine of instance n: runs its main(); when the socket library
// cannot be started it shows the message box, sets quit and clears running.
void SoundSepSocketThread(int n);

// The starter: index n, active 1, quit and running 0, then the thread.
// Returns the thread's id (0 when none could be started). The settings are
// read beforehand by the caller.
WorkerId StartSoundSepSocket(int n);

// The stopper: when the module is active, quit and noRestart 1, active 0.
// The threads end by themselves; nothing is joined here.
void StopSoundSepSocket(SoundSepSocket& s);

// The program-wide round-up flag of the block time, shared by both instances
// and all channels (see SoundSepBlockTime).
extern std::atomic<bool> soundSepRoundUp;

// The 10 ms block time of a packet time t (s since 1970), in ms, with the
// round-up rule that keeps consecutive packets in consecutive blocks.
double SoundSepBlockTime(double t);
// The sample position of a block time (ms) within the 20-second ring cycle.
int32_t SoundSepRingPosition(double blockTimeMs);

// Allocates and clears the buffers of a run cycle (packet records empty:
// seconds 0, packet_index -1), or frees them.
void AllocateSoundSepBuffers(SoundSepSocket& s);
void FreeSoundSepBuffers(SoundSepSocket& s);

// Files one 358-byte packet in its channel's ring as the receiver does
// (without the "[debug]" files); false when its channel is beyond the ten
// rings (reported on standard error). The buffers must be allocated.
bool FileSoundSepPacket(SoundSepSocket& s, const uint8_t* packet);

// Starts the socket library for a cycle; false when it cannot be started.
// Tests replace it to make the start fail.
extern bool (*soundSepStartSocketLibrary)();

}  // namespace kelvora
