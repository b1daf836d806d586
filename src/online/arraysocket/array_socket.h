// The array socket record `myArraySocket`: the online microphone-array engine
// that receives one array's channels from an audio server into sample rings,
// localises and separates them and serves the results. The record holds the
// engine's settings ("config-arraysocket.txt", read by ReadConfig), its
// sockets, its threads, the rings and the positions in them.
//
//   StartArraySocket();        // array_socket_engine.h: settings, buffers, threads
//   ... threads fill rings[c][p % ringLength] and advance ringWriteCounter ...
//   StopArraySocket();         // the view's Stop: the engine closes in its fixed order
//
// Threads share the record without locks: every position, counter and flag
// that more than one thread touches is atomic; a writer stores the data
// first, then the position (release), and readers load the position
// (acquire) before the data. Settings are written by the start command
// before any worker exists and only read afterwards.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/global_record.h"
#include "base/worker_registry.h"
#include "online/common/client_table.h"
#include "online/common/repeated_lines.h"
#include "platform/net/allowed_peers.h"
#include "speechfiles/recording_file_set.h"

namespace kelvora {

// One target or source report of the controller, kept in the target ring.
// The field order and the 80-byte size are those of the report record that
// the separation and the saved target files use.
struct SlocItem {
    int32_t timeSec;         // time stamp, s since 1970
    int16_t timeMs;          // its milliseconds
    int16_t reportSensorId;  // the array the report is for
    int32_t packetCounter;   // packet index of the localisation record the report rests on
    int16_t sourceIndex;     //
    int16_t azimuth;         // 0.1 degree
    int16_t elevation;       // 0.1 degree
    int32_t rangeMm;         // mm
    int16_t power;           //
    int16_t latencyMs;       // filled when the report line is complete
    int32_t humanId;         //
    int16_t targetNumber;    // the target's priority slot; 0 for SLOCM reports
    int32_t personX;         // mm
    int32_t personY;         // mm
    int32_t personZ;         // mm
    int16_t intersectionCount;
    int32_t arrayX;    // mm
    int32_t arrayY;    // mm
    int32_t arrayZ;    // mm
    float arrayRotX;   // degrees
    float arrayRotY;   // degrees
    float arrayRotZ;   // degrees
    int16_t slotHeld;  // 1 for SLOCM reports
};
static_assert(sizeof(SlocItem) == 80, "SlocItem keeps its 80-byte layout");

// A recording-file set with the period settings the array engine keeps beside it.
struct ArrayFileSet {
    RecordingFileSet files;
    int saveInterval = 0;     // ms: recording period, -1 only on controller START
    int selectedChannel = 0;  // 1-based channel a single-channel set saves
    int paramFormat = 0;      // localisation result files: 2 txt, 1 bin, 0 none
    // Held around every period change (Close, NewFileBase, Open, Reopen),
    // every write, and the start time a controller START sets: the saver
    // and the controller client change the same set.
    std::mutex periodMutex;
    // A controller START's time, taken by the next period that begins: the
    // period still open keeps its own start for its row in the SQL list.
    int64_t pendingStartSec = 0;
    int pendingStartMs = 0;
    bool startPending = false;
};

// "No socket" in every socket field.
constexpr int kNoArraySocket = -1;

struct ArraySocket {
    static constexpr int kRingLength = 320000;  // samples per channel ring (20 s at 16 kHz)
    static constexpr int kHopSamples = 160;     // samples per channel in one packet (10 ms)
    static constexpr int kSlots = kRingLength / kHopSamples;  // 2000 packet slots per ring
    static constexpr int kMaxChannels = 64;                   // array channels received
    static constexpr int kMaxPlayerChannels = 16;
    static constexpr int kClients = 32;      // clients per server
    static constexpr int kSlocItems = 2048;  // target ring
    static constexpr int kPacketHeaderBytes = 12;
    // Threads the window joins once the engine has ended: the controller
    // client, the two servers and their two monitors (the engine itself
    // joins the audio client and the saver while it closes).
    static constexpr int kWaitedThreads = 5;
    static constexpr int kSeparationChannels = 16;     // entries of the separated-output tables
    static constexpr int kMaxSeparationChannels = 10;  // one Beamformer each

    ArraySocket();
    ArraySocket(const ArraySocket&) = delete;
    ArraySocket& operator=(const ArraySocket&) = delete;

    // Sets every default, then reads "config-arraysocket.txt" at `path`.
    // 0, or -1 when the file cannot be opened (the defaults stay).
    int ReadConfig(const std::string& path);
    // Sets the stream constants and sizes every ring, slot array and buffer
    // for Sock_NChannels and playerChannels; zeroes rings, counters and
    // positions. Always 0.
    int AllocBuffers();
    // Releases what AllocBuffers made. Always 0.
    int FreeBuffers();
    // The engine thread's body (array_socket_engine.cpp): buffers, the socket
    // library, the workers; then, once stopRequest is up, the closing order.
    // 0 after an orderly stop, -2 when the socket library cannot start.
    int main();

    // --- Run state.
    // 1 from the start command until the engine ends; a second start is refused while 1.
    std::atomic<int> engineRunning{0};
    std::atomic<int> bgmsState{
        0};  // background spectrum: 0 idle, 1 estimating, 2 completing, 3 ready
    std::atomic<int> periodRestartRequest{0};  // a controller START during a recording
    std::atomic<int> startState{0};            // 1 starting its threads, 0 running, -1 finished
    std::atomic<int> stopRequest{0};           // 1 asks every thread to end
    std::atomic<int> recordingActive{0};
    std::atomic<int> audioConnected{0};  // 1 while the audio server connection is up
    // The ring readers in a stretch now (RingPass); with the connection
    // down, the audio client waits for none to be left before it zeroes
    // the rings (WaitForRingReaders: false when the stop came first).
    mutable std::atomic<int> ringReaders{0};
    bool WaitForRingReaders() const;
    std::atomic<int> controllerConnected{0};

    // --- Threads (0: none). The engine thread and the workers the start
    // command starts; the engine thread's own workers.
    WorkerId engineThread = 0;
    std::vector<WorkerId> startedWorkers;  // started by StartArraySocket
    WorkerId audioThread = 0;              // audio client
    WorkerId saverThread = 0;              // audio saver
    // The worker threads the window joins once the engine has ended (0: none).
    std::array<WorkerId, kWaitedThreads> waitedThreads{};

    // --- Stream constants (AllocBuffers).
    double sampleRate = 16000.0;  // Hz
    double ringSeconds = 20.0;    // s
    double hopSeconds = 0.01;     // s
    int hopSamples = kHopSamples;
    int ringLength = kRingLength;    // samples per ring
    int hopBytes = 2 * kHopSamples;  // bytes of one channel in one packet
    int packetBytes = 0;             // 12 + 320 x (Sock_NChannels + playerChannels)
    int byteRingSize = 0;            // packetBytes x 2000

    // --- Target ring (controller client writes, separation reads).
    std::atomic<int> slocWriteIndex{0};
    std::vector<SlocItem> slocItems;  // kSlocItems

    // --- Sockets (kNoArraySocket when closed).
    std::atomic<int> audioSocket{kNoArraySocket};
    std::atomic<int> controllerSocket{kNoArraySocket};
    // Held around every send on the controller socket and around its close,
    // so a send never reaches a descriptor number the system has handed on.
    mutable std::mutex controllerSendMutex;
    // The SoundLoc and SoundSep servers' client lines of this run ([0]
    // accepted, [1] departed), once per peer and then counted.
    RepeatedLines soundLocLines[2], soundSepLines[2];
    // One send on the controller socket under controllerSendMutex; -1 when
    // there is none.
    long SendToController(const void* data, size_t size) const;
    // Shuts the controller socket down and closes it (under the mutex).
    void CloseController();
    // The servers' listening sockets: each server closes its own; the
    // closing order only shuts them down to wake an accept.
    std::atomic<int> soundLocListenSocket{kNoArraySocket};
    std::atomic<int> soundSepListenSocket{kNoArraySocket};
    // Localisation and separated-audio clients in order of arrival (at most
    // 32 each; their count is the table's). The server adds, the monitor
    // removes, the senders write to a snapshot: a client's descriptor closes
    // only once nobody holds it.
    ClientTable soundLocClients;
    ClientTable soundSepClients;
    std::array<std::atomic<int>, kClients> audioOutClients;
    // Peers every listening endpoint of the engine admits ("[allowed peers]").
    net::AllowedPeers allowedPeers = net::AllowedPeers::LoopbackOnly();

    // --- Settings ("config-arraysocket.txt").
    int soundLocPort = -1;       // "[soundloc port]"
    int soundLocFormat = 0;      // "[soundloc format]": 2 data
    int soundSepPort = -1;       // "[soundsep port]"
    int soundSepSendFormat = 0;  // "[soundsep send format]": 10 data, 7 julius
    int audioFormat = 0;         // "[audio format]"
    std::string audioHost;       // "[audio host]", at most 63 characters
    int audioPort = -1;          // "[audio port]"
    int Sock_NChannels = 0;      // array channels received, at most 64
    std::array<int, kMaxChannels> selectedChannels{};  // 1-based; 0 = empty slot
    std::string audioOutHost;  // always empty: the audio-out relay is a server
    int audioOutPort = -1;     // "[audio out port]"
    int audioOutFormat = 1;    // "[audio out format]": 1 array/bin, 11 wav16
    std::array<std::array<int, kMaxChannels>, kClients> audioOutChannelFlags{};
    std::array<int, kClients> audioOutRequestCount{};
    std::array<std::atomic<int>, kClients> audioOutReady{};
    std::array<std::atomic<int>, kClients> audioOutConnected{};
    int controllerPort = -1;     // "[controller port]"
    std::string controllerHost;  // "[controller host]", at most 63 characters
    int controllerFormat = 0;    // "[controller format]": 1 head, 2 data, 3 hark, 4 control
    std::string controllerAuthToken = "QUINTAR";  // "[controller auth token]"
    int sensorId = -1;                            // "[sensor id]"
    int arrayNumber = 0;                     // names the localisation result folder when above 0
    std::array<int, 3> sensorPosition{};     // mm, sent in SENSOR lines; no setting fills them
    std::array<double, 3> sensorRotation{};  // degrees
    int debugLevel = 0;                      // "[debug]"
    int audioPlayerOn = 0;                   // "[audio player]": the monitor player runs
    int audioPlayerChannel = 0;              // "[audio player channel]"
    float audioPlayerGain = 1.0f;            // "[audio player gain]"
    int audioPlayerDelay = 300;              // "[audio player delay]", ms
    int soundSepChannels = 0;                // "[soundsep channels]": separation channels, <= 10
    std::atomic<int> soundSepSendMode{0};    // "[soundsep send mode]": -1 ds, -2 wfds; SEPMODE
    int soundSepSaveChannels = 1;            // "[soundsep save channels]"
    int playerChannels = 0;                  // "[player channels]": extra channels in every packet
    std::string paramDir;  // "[param dir]": replaces the program's; "" when not given
    // The folder the localisation results go under: "[param dir]", else the
    // program's parameter folder (taken by the start command).
    std::string resultParamDir;

    // --- Recording files.
    ArrayFileSet audioFiles;  // the received channels
    // Per separation channel, its first (delay-and-sum) and second output.
    std::array<ArrayFileSet, kSeparationChannels> separatedFiles;
    std::array<ArrayFileSet, kSeparationChannels> separatedFiles2;

    // --- Ring positions (samples, modulo ringLength).
    std::atomic<int> byteRingWriteIndex{0};
    std::atomic<int> ringWriteCounter{0};   // samples written into the rings
    std::atomic<int> processedCounter{0};   // ring position the noise stage has passed
    std::atomic<int> separationCounter{0};  // ring position the separation has analysed
    std::array<std::atomic<int>, kClients> relayPosition{};
    std::atomic<int> saverPosition{0};
    std::atomic<int> musicPosition{0};
    // The block of myMicArray[0] the localisation is filling; the sender and
    // the result saver read a block only once this has moved past it.
    std::atomic<int> soundLocCurrentBlock{0};
    // Per separation channel, the output ring position up to which separated
    // audio exists (the beamformer of that channel holds the output ring).
    std::array<std::atomic<int>, kSeparationChannels> separatedCounter{};
    std::atomic<int> playerPosition{0};  // next ring position the monitor player plays
    std::atomic<int> lastPacketCounter{0};

    // --- Buffers (AllocBuffers).
    std::vector<uint8_t> packetBuffer;  // packetBytes
    std::vector<int32_t> slotSeconds;   // per 160-sample slot: the packet's time stamp
    std::vector<int16_t> slotMillis;
    std::vector<int32_t> slotCounter;
    std::vector<std::vector<uint8_t>> separatedSlotFlags;  // per separation channel, kSlots
    std::vector<uint8_t> byteRing;                         // byteRingSize raw bytes
    std::vector<std::vector<int16_t>> rings;               // per received channel, ringLength
    std::vector<std::vector<int16_t>> playerRings;         // per player channel, ringLength
};

// One reader's stretch over the channel rings while the audio is connected;
// the audio client zeroes the rings of a new connection only once every
// stretch of the last one has ended.
//
//   { RingPass pass(s); while (pass.Active() && ...) Step(s); }
class RingPass {
  public:
    explicit RingPass(const ArraySocket& s);
    ~RingPass();
    RingPass(const RingPass&) = delete;
    RingPass& operator=(const RingPass&) = delete;
    // True while the connection that was up when the stretch began is up.
    bool Active() const;

  private:
    const ArraySocket& s_;
    bool connected_;
};

extern GlobalRecord<ArraySocket> myArraySocket;

// State of the background-noise button: 0 idle, 1 accumulate the noise
// estimate, -1 finalise it. The button steps it; the stop command and the
// engine's start set it to 0; the audio tracker's renderer steps it from its
// timer thread and hands it to its suppression.
extern std::atomic<int> bgNoiseState;

// The controller's target directions (0.1 degree), entry k for target k
// (1..9; entry 0 unused). The controller client writes them; the view reads.
constexpr int kTargetDirections = 10;
extern std::array<std::atomic<int16_t>, kTargetDirections> targetAzimuth;
extern std::array<std::atomic<int16_t>, kTargetDirections> targetElevation;

// Copies the field of `line` that starts at `start` up to the next tab or
// newline (or up to `length`) into `out`, at most 1023 bytes. A Shift_JIS
// lead byte takes its trail byte with it, which is never a delimiter (but
// never the line's end either). Returns the position after the delimiter.
int ExtractToken(const char* line, int start, std::string& out, int length);

}  // namespace kelvora
