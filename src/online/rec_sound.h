// The online engine records: the main engine `recsound` and the 32 numbered
// engines `recsounds` (element N, 1 to 31, is configured from the file numbered
// N; element 0 is not used).
//
// The engine's settings come from its configuration file (ReadConfig,
// rec_sound_config.cpp holds the table of keys, defaults and ranges); the
// fields below name their key in brackets.
//
// An engine is built idle by the program's global-records object
// (base/global_record.h): its two locks, empty sample and state lists, its own
// FFT tables, and no thread. Destroying it frees the lists. The engine's
// settings, sockets, run lifecycle and threads are added to it by the online
// engine's code; keep the construction in member initialisers, so that building
// a record zero-fills every fixed array first.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/global_record.h"
#include "dsp/fft.h"
#include "online/socket_endpoint.h"
#include "online/speex_codec.h"
#include "platform/net/allowed_peers.h"

namespace kelvora {

// FFT tables that are built together with the record that holds them.
struct SelfBuiltFftTables : FftTables {
    SelfBuiltFftTables() { FFTof1Dim(); }
};

// The accepted clients of the motion-input server. The accept thread adds
// sockets, the receive thread closes and compacts them, and the window's
// motion-switch commands send on them: all three hold `mutex` while they touch
// the list, so a send never reaches a descriptor that was closed or reused.
struct MotionInputClients {
    static constexpr int kMaxClients = 16;
    std::mutex mutex;
    // Slots 0 .. count - 1; -1 is an empty slot.
    std::array<int, kMaxClients> sockets = [] {
        std::array<int, kMaxClients> empty;
        empty.fill(-1);
        return empty;
    }();
    int count = 0;
};

struct RecSound {
    // Resets the settings to their defaults and reads the configuration file
    // at `path` ("config-recsound.txt", "config-recsound<N>.txt"). 0, or -1
    // when the file cannot be opened (the defaults are then in force). Writes
    // nothing to any output, except a line for an unusable "[allowed peers]" entry.
    int ReadConfig(const std::string& path);

    int32_t instanceNo = 0;  // 0 for recsound, N for recsounds[N]
    // The codec of the Speex sender and of the two received Speex streams.
    CSpeex speexDecoder1, speexEncoder, speexDecoder2;
    SelfBuiltFftTables fftTables;         // FFT object of the echo canceller
    std::atomic<int32_t> runFlag{0};      // 1 while the engine runs; clearing it ends the run
    std::atomic<int32_t> inputActive{0};  // 1 while the input socket is bound and receiving
    int32_t inputChannels = 1;            // "[input channels]": 0..16, otherwise 1
    std::mutex analysisMutex;   // per-frame analysis, recording periods, recogniser results
    std::mutex robotSendMutex;  // every write on the robot socket
    std::vector<std::vector<int16_t>> channelRings;  // one ring per input channel
    std::vector<int16_t> echoRing1;                  // echo-cancelled channels 1 and 2
    std::vector<int16_t> echoRing2;
    std::vector<int32_t>
        frameSeconds;  // per ring frame: capture time, utterance flag, frame number
    std::vector<int16_t> frameMillis;
    std::vector<int16_t> speechFlags;
    std::vector<int32_t> frameNumbers;
    std::vector<uint8_t> packetBuffer;  // packet queue of the network input

    // Motion-generator switches, 0 off and 1 on, read by the motion sender and
    // the idle-blink timer. sendIdleMotion takes "[send idle motion]" as it is
    // configured, so a larger value there also counts as on.
    std::atomic<int32_t> motionOn{1};
    std::atomic<int32_t> sendIdleMotion{0};
    std::atomic<int32_t> gazeMotionOn{1};
    std::atomic<int32_t> faceMotionOn{1};
    std::atomic<int32_t> lipMotionOn{1};
    // What the robot-motion sender sends besides the generated motion, 0 or 1.
    std::atomic<int32_t> sendHeadMotion{0};
    std::atomic<int32_t> sendTorsoMotion{0};
    std::atomic<int32_t> sendHandMotion{0};
    std::atomic<int32_t> sendReadHeadMotion{0};
    std::atomic<int32_t> sendReadTorsoMotion{0};
    MotionInputClients motionInputClients;

    // The peers. Their host, port, format and socket keys fill each endpoint
    // ("[output host]", "[output port]", "[output format]", "[output socket]", ...).
    SocketEndpoint output, output2, input, asr, motionInput, robot, prosody, controller,
        sensorManager, faceTrack;
    // Who may connect to the engine's servers and send to its UDP ports:
    // "[allowed peers]" (loopback only without it).
    net::PeerCheck allowedPeers;

    // Ring geometry and positions, samples; frameSeconds/frameMillis stamp each
    // ring frame (ring position / frameSamples) with its global capture time.
    int16_t frameSamples = 0;                // samples of one 10 ms frame
    float sampleRate = 0.0f;                 // Hz, "[input sampfreq]"
    int32_t ringSamples = 0;                 // length of every ring
    std::atomic<int32_t> ringbuf_reccnt{0};  // next sample to write
    std::atomic<int32_t> outputReadPos{0};   // next sample to send to the output peer
    std::atomic<int32_t> outputDelayMs{0};   // ms between a frame's stamp and its sending

    // State shown in the room view and changed on the room map.
    std::atomic<int32_t> speechActive{0};  // 1 inside an utterance
    int32_t roomPosition[3] = {};          // mm, world x, y, z of the engine's robot or listener
    int32_t roomSelected = 0;              // 1 picked for the jog buttons, -1 shown as a cross
    int8_t markState = 1;                  // 1 ring, -1 cross; the room map toggles -1 and 0
    int16_t sensorId = -1;                 // "[sensor id]": the sensor the engine stands for
    float roomAngles[3] = {};              // degrees about z, x and y of the robot (kept 0)

    // What the view's status timer shows while the engine runs, and what its
    // stop tick reopens.
    std::atomic<int32_t> playSelectionMode{0};  // 1 while a selection of the opened wave plays out
    int32_t saveAudioFormat = 0;                // "[save audio format]": 0 saves nothing
    std::string saveAudioDir;                   // "[save audio dir]"
    std::atomic<int32_t> saveDirExists{1};      // 0 when "[save audio dir]" was not found
    std::atomic<int32_t> recordingOpen{0};      // 1 while the period's files are open
    // The path of the period's first channel file; the saver sets it under
    // analysisMutex before it raises recordingOpen.
    std::string firstFilePath;
    std::atomic<int32_t> ringbuf_playcnt{0};      // next sample the local player plays
    std::atomic<int32_t> windowStart{0};          // ring position the displayed window starts at
    std::atomic<int32_t> displayOffset{0};        // where that window starts in analysis record 0
    int16_t motionDelay = 0;                      // "[motion delay]", frames
    int32_t inputAsynchronous = 1;                // "[input asynchronous]"
    int16_t inputPlayer = 0;                      // "[input player]": the input is played locally
    std::atomic<int32_t> inputNetworkDelayMs{0};  // measured delay of the audio input, ms
    int32_t blinkOn = 0;                          // the idle-blink switch
    std::atomic<int32_t> blinkPhase{0};           // 0, 1, 2: stepped by the status timer
    int32_t ringDisplay = 1;  // the main ring is shown while several engines run
    std::atomic<int8_t> peerMarkState{
        1};  // state byte of the received audio packets (0 stored as 1)

    // Further settings of the configuration file (defaults and ranges in
    // rec_sound_config.cpp). Run-time code reads them; the configuration
    // dialog may change them in memory.
    std::atomic<int32_t> paralinguisticMode{0};  // 1: paralinguistic run ("[input format]" fsync)
    int32_t playerBuffers = 4;                   // buffers of the local player
    std::string saveAudioSubfolder;              // "[save audio subfolder]", ends in "/"
    int32_t saveOutputFormat = 0;                // "[save output format]"
    int32_t saveIntervalMs = 300000;             // "[save time interval ms]"; -1: one period
    std::string saveParamDir = "./";             // "[save param dir]"
    int32_t saveParam = 0;                       // "[save param]": -1, 0, 1
    int32_t saveMotionCommand = 0;               // "[save motion command]": -1, 0, 1
    int16_t outputDevice = -1;                   // "[output device]": local player, -1 default
    int16_t outputActiveSegment = 0;             // "[output active segment]"
    int32_t outputChannels = 1;                  // "[output channels]": 1..16
    int16_t inputDevice = -1;                    // "[input device]": capture, -1 default
    int32_t inputSourceChannel = 1;              // "[input source channel]"
    int32_t inputIcsType = 0;                    // "[input ics type]": -2..1
    int16_t inputDelayMs = 0;                    // "[input delay]", -2000..2000 ms
    static constexpr int kInputChannelSlots = 64;
    std::array<float, kInputChannelSlots> inputGain = [] {  // "[input gain]", factors
        std::array<float, kInputChannelSlots> g;
        g.fill(1.0f);
        return g;
    }();
    std::array<int32_t, kInputChannelSlots> inputChannelSelector = [] {  // 0-based sources
        std::array<int32_t, kInputChannelSlots> c;
        for (int i = 0; i < kInputChannelSlots; ++i) c[i] = i;
        return c;
    }();
    int16_t ringBufferDur = 20;                    // "[ring buffer dur]", s (at least 20)
    int32_t processSegment = 0;                    // "[process segment]"
    int16_t inputPlayerDelayMs = 100;              // "[input player delay]", 0..2000 ms
    int16_t inputPlayerDelayEnable = 0;            // "[input player delay enable]" (stored only)
    int16_t inputPlayerBalance = 0;                // "[input player balance]", -100..100
    float inputPlayerGain = 1.0f;                  // "[input player gain]", factor
    int16_t inputPlayerMode = 0;                   // "[input player mode]", 0..2
    int16_t echoCanceller = 0;                     // "[echo canceller]": 0 off, 1 on, 2 ring mode
    int16_t echoGainBalance = 0;                   // "[echo gain balance]", -60..60
    int16_t echoDelayBalance = 0;                  // "[echo delay balance]", -2000..2000
    int16_t noiseSuppressionGain = 0;              // "[noise suppression gain]", tenths, 0..100
    float powerThreshold = 30.0f;                  // "[power threshold]" (stored only)
    int32_t motionAsynchronous = 0;                // "[motion asynchronous]" (stored only)
    std::string motionCommandHeader = "moveaxis";  // "[motion command header]"
    std::atomic<int32_t> sendEyeMotion{1};         // "[send eye motion]"
    int16_t angryMotion = 0;                       // "[angry motion]" (stored only)
    std::string sensorManagerDatabaseName;         // "[sensor manager database name]"
    int16_t debugLevel = 0;                        // "[debug]"
};

constexpr int kRecSoundInstances = 32;
extern GlobalRecord<RecSound> recsound;
extern GlobalRecordArray<RecSound, kRecSoundInstances> recsounds;

}  // namespace kelvora
