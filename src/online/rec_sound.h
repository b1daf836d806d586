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

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/global_record.h"
#include "dsp/fft.h"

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

// One peer of an engine. The connection threads set `connected`; the painters
// and the view read it.
struct SocketEndpoint {
    uint16_t port = 0;
    std::string host;    // empty: the engine is the server
    int32_t format = 0;  // the peer's protocol code; 0 = not used, 6 = microphone capture
    std::atomic<int32_t> connected{0};  // 1 while the peer is connected
    int32_t socketType = 0;             // 1 = UDP, otherwise TCP
};

struct RecSound {
    int32_t instanceNo = 0;               // 0 for recsound, N for recsounds[N]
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

    // The peers.
    SocketEndpoint output, output2, input, asr, motionInput, robot, prosody, controller,
        sensorManager, faceTrack;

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
};

constexpr int kRecSoundInstances = 32;
extern GlobalRecord<RecSound> recsound;
extern GlobalRecordArray<RecSound, kRecSoundInstances> recsounds;

}  // namespace kelvora
