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
// engine's code; keep the construction in member initialisers: a record is
// built on zero-filled storage, so every fixed array without one starts at 0.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/global_record.h"
#include "base/worker_registry.h"
#include "dsp/fft.h"
#include "motion/prosody_fields.h"
#include "online/common/repeated_lines.h"
#include "online/common/socket_endpoint.h"
#include "online/common/speex_codec.h"
#include "online/common/utterance_table.h"
#include "platform/audio/audio_stream.h"
#include "platform/clock/clock.h"
#include "platform/net/allowed_peers.h"
#include "speechfiles/recording_file_set.h"

namespace kelvora {

struct FeatExtr;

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
    // Per slot: text received and not yet parsed; moves with its socket.
    std::array<std::string, kMaxClients> texts;
    // Per slot: the client's address, for the server's lines; moves with it.
    std::array<std::string, kMaxClients> peers;
    // The server's accepted, refused and departed lines of this run, once
    // per peer and then counted.
    RepeatedLines acceptedLines, refusedLines, leftLines;
};

// The textwav player's utterances: the start and end frames are kept in the
// utterance table's slot of the same index.
struct PlayerUtteranceSlot {
    int32_t id = -1;
    int32_t status = -1;
    int32_t lastFrame = -1;
    int32_t audioDone = 0;      // 1 once the utterance's audio has arrived whole
    int32_t receiverMark = -1;  // the network receiver's own column
    int32_t durationMs = -1;    // the duration the player announced
};

// Codes of the stream formats ("[input format]", "[output format]", ...).
enum StreamFormat : int {
    kFormatNone = 0,
    kFormatTxt = 2,
    kFormatRaw = 3,
    kFormatWav = 4,
    kFormatFsync = 5,
    kFormatMic = 6,  // the sound card, no peer
    kFormatJulius = 7,
    kFormatSpeex = 8,
    kFormatWav38 = 10,
    kFormatWav16 = 11,
    kFormatArray = 12,
    kFormatTextWav = 13,
    kFormatWav48 = 14,
    kFormatSsep = 15,
    kFormatWav80 = 16,
};

struct PlayerUtteranceTable {
    std::array<PlayerUtteranceSlot, kUtteranceSlots> slots;
    std::atomic<int32_t> receivedCount{0};  // utterances received
    std::atomic<int32_t> playIndex{0};      // slot being played
    std::atomic<int32_t> analysisIndex{0};  // slot being analysed
};

// Where the robot looks: a point in mm and three weights (the first is not
// used by look-at; the second and third are its first and second weights).
struct LookTarget {
    double x = 0.0, y = 0.0, z = 0.0;
    double weights[3] = {};
};

// A periodic timer of an engine (motion, prosody, idle blink): the id of the
// timer last started (0: none) and the resolution its period began with, ms.
// The id is written only when a start succeeded; the timer's callback stops
// the timer by it.
struct EngineTimer {
    std::atomic<int> id{0};
    std::atomic<int> resolutionMs{0};
};

// The workers an engine starts for its peers (RecSound::StartThreads), in the
// order they start; an engine keeps one worker id per entry.
enum EngineWorker : int {
    kInputReceiverWorker,
    kSaverWorker,
    kPlayerConnectWorker,
    kOutputSenderWorker,
    kPlayer2ConnectWorker,
    kOutput2SenderWorker,
    kControllerWorker,
    kSensorManagerWorker,
    kRobotConnectWorker,
    kProsodyConnectWorker,
    kProsodyLoopWorker,
    kFaceTrackWorker,
    kMotionInputClientWorker,
    kMotionInputAcceptWorker,
    kMotionInputReceiveWorker,
    kEchoCancellerWorker,
    kAsrReceiverWorker,
    kEngineWorkers
};

// The name a worker is registered under (the entry routine's name).
const char* EngineWorkerName(EngineWorker worker);

struct RecSound {
    // Resets the settings to their defaults and reads the configuration file
    // at `path` ("config-recsound.txt", "config-recsound<N>.txt"). 0, or -1
    // when the file cannot be opened (the defaults are then in force). Writes
    // nothing to any output, except a line for an unusable "[allowed peers]" entry.
    int ReadConfig(const std::string& path);

    // ---- The run (rec_sound_session.cpp, rec_sound_threads.cpp, rec_sound_run.cpp).
    // Prepares a run: ring geometry, the analysis record `channel` (and record
    // 1 with two input channels), counters, start positions, utterance
    // tables, buffers, robot-motion state. keepConnections 0 also clears the
    // connected flags of the output, output2, input, asr, robot, controller
    // and faceTrack peers.
    void ResetSession(int keepConnections);
    // Sizes the packet queue, the rings and the per-frame lists.
    void AllocBuffers();
    // Empties them (the storage stays); 0.
    int ClearBuffers();
    // Ends the network side of a run: the end packets of the output peers
    // and the robot, then every configured socket is shut down; 0. The
    // sockets are closed once the workers are joined (CloseThreadHandles).
    int Disconnect();
    // Starts one worker per configured peer (the order of EngineWorker); 0.
    int StartThreads();
    // Stops and joins the workers StartThreads started, then closes the
    // peers' sockets; 0.
    int CloseThreadHandles();
    // The engine thread's body: prepares the run, raises runFlag, starts the
    // workers, waits until runFlag drops, then ends the run; 0.
    int Run();

    // ---- Ring positions and the sound-card capture (ring_positions.cpp, capture.cpp).
    // Moves the write position to the frame boundary at `seconds` into the
    // ring, and every reader with it.
    void ResyncToTime(double seconds);
    // Moves the write position to `newPos`, the readers with it and the last
    // 20 frames' stamps to the frames before it; the old write position minus
    // `newPos` (0, and nothing moved, for a negative `newPos`).
    int ResyncReadPositions(int32_t newPos);
    // Opens the capture device ("[input device]", "[input channels]",
    // "[input sampfreq]") and queues its 30 buffers of 10 ms: 0, or the audio
    // layer's result (the device is then closed).
    int OpenCapture();
    // Resynchronises the ring to the clock phase, then starts capturing.
    void StartCapture();
    // Stops capturing, lets the last buffer come back, and closes the device.
    void CloseCapture();
    // Writes one captured buffer of interleaved samples into the rings at
    // the write position (the capture device's completion call).
    void OnCapturedBuffer(const int16_t* samples, int bytes);

    // ---- The engine's per-frame analysis (live_analysis.cpp), on its thread.
    // Copies one 10 ms frame from the rings into the analysis record when
    // one has arrived; true when it did.
    bool CopyRingFrame();
    // Samples ready for analysis behind the capture (or the canceller).
    int32_t ReadySpan() const;
    // Deletes the label whose audio the ring is about to overwrite.
    void CleanUpRingLabels();
    // Analyses the frame before analysisPos, marks utterances, and advances;
    // called with analysisMutex held. 0.
    int ProcessFrame();
    // Measures the finished utterance of slot `slot` on the analysis record
    // and publishes its results (segment_step.cpp); with analysisMutex held. 0.
    int ProcessSegment(int slot);
    // One pass of the engine thread's loop: copy, clean up, and analyse a
    // ready frame; false when there was nothing to analyse.
    bool RunStep();

    // ---- Recording periods and the saver (rec_sound_saver.cpp).
    // Opens a period (keepStart 0: starting now): its files, the counters,
    // the saver's read position; under analysisMutex. 0, or -1 when the
    // files cannot be made (processingActive stays 0).
    int StartProcessing(int keepStart);
    // Ends saving: no period open, then the files closed.
    void StopProcessing();
    // Closes the period and opens the next, which starts at `startSec` (s
    // since the epoch) or, for 0, now; the caller holds analysisMutex and
    // takes savedFrames off frameCounter and processedFrames.
    void NewPeriod(int64_t startSec);
    // Closes the period's files (the end of a run or of saving).
    void ClosePeriod();
    // The saver thread's body: writes the rings' frames into the period's
    // files, changes periods and writes the utterances' label lines; 0.
    int SaveAudio();
    // The label line of utterance slot `slot`, as the saver writes it.
    std::string UtteranceLabelLine(int slot) const;

    // ---- The two-channel echo canceller (echo_canceller.cpp).
    // The canceller thread's body: steps until runFlag drops; 0.
    int RunEchoCanceller();

    // ---- The local player ("[input player]", local_player.cpp).
    // Opens the player device ("[output device]", stereo at "[input
    // sampfreq]") with 4 silent buffers of 10 ms, each marked busy: 0, or -1
    // when the device cannot be opened.
    int OpenPlayer();
    // Builds the next 10 ms stereo frame of the input into `out` (2 x
    // frameSamples samples); 0.
    int FillPlayerBuffer(int16_t* out);
    // Queues player buffer `i` and marks it free.
    void WritePlayerBuffer(int i);
    // Lets the queued buffers come back unfilled and closes the device.
    void ClosePlayer();

    // ---- The output streams (output_senders.cpp, player_connections.cpp,
    // play_selection_packets.cpp, speex_sender.cpp).
    // Builds the "[output format]" packet of ring frame `frame` (the output
    // send position) and sends it when the frame is to go out; 0, -1 for a
    // frame outside the ring, -2 without an output socket.
    int SendAudioFrame(int frame);
    // The output sender thread's body: follows the ring frame by frame; -1 at
    // once in play-selection mode, else 0 when runFlag drops.
    int RunOutputSender();
    // The same for the output2 peer ("[output2 format]", output2ReadPos); 0.
    int SendOutput2Frame(int frame);
    int RunOutput2Sender();
    // Sends frame `frame` of the opened waveform to the output peer: -1 when
    // the peer is not connected, 1 after the end packet, else 0.
    int SendPacketToPlayer(int frame);
    // The Speex sender thread's body (main engine, "[output format]" speex); 0.
    int SendSpeexAudio();
    // The connection threads of the output and output2 peers: connect, greet,
    // read the replies, reconnect; 0 when runFlag drops.
    int ConnectPlayer();
    int ConnectPlayer2();
    // ---- The network audio input (network_input.cpp, input_decoders.cpp).
    // The input receiver thread's body: connects to the input peer, writes
    // its stream into the rings, reconnects every 2 s; 0 when runFlag drops.
    int ReceiveAudioInput();
    // The Speex receiver thread's body (main engine, "[input format]" speex):
    // -1 when its UDP socket cannot be made, else 0 when runFlag drops.
    int ReceiveSpeexAudio();
    // The recogniser result receiver's body ("[asr format]" julius, zelk,
    // lurva, asr_receiver.cpp): 0 when runFlag drops.
    int ReceiveAsr();

    // ---- Controller, sensor-manager and face-track clients (controller_clients.cpp).
    // Thread bodies: connect or accept, obey the peer's commands or lines,
    // reconnect; 0 when runFlag drops.
    int ReceiveControllerCommands();
    int ServeSensorManager();
    int ReceiveFaceTrack();
    // Sends the status reply on the sensor-manager socket: -1 when the sensor
    // manager is not connected, else the bytes sent (-1 on failure).
    int SendSensorStatus();
    // The status the sensor manager is told: "Stopped" or "Recording" (a
    // literal; StartProcessing sets "Recording").
    std::atomic<const char*> sensorManagerStatus{"Stopped"};

    // The view's stop packet (wav: -6 with the time and the wave-format
    // block; textwav: -6 alone) on the output peer when it is connected.
    void SendStopPacket();

    // ---- The robot and prosody links (robot_link.cpp, motion_timing.cpp).
    // The robot link's connection thread: connects (or accepts one robot
    // controller), greets it by robot type, starts the idle-blink and, in live
    // mode, the motion timer, discards what the controller sends, and tries
    // again 2.2 s after a loss; 0 when runFlag drops.
    int ConnectRobot();
    // The same for the prosody consumer; in live mode with "[input
    // asynchronous]" 0 it starts the 10 ms prosody timer; 0 when runFlag drops.
    int ConnectProsody();
    // Start the motion timer (`periodMs` 10 or 20) or the 10 ms prosody timer
    // of this engine while its link is up; the id is kept when a start fails. 0.
    int StartMotionTimer(int periodMs);
    int StartProsodyTimer();
    // The prosody pacing of an asynchronous input: one prosody line per frame
    // the analysis finishes, motionDelay frames behind it; 0 when runFlag drops.
    int RunProsodyLoop();

    // ---- Gaze aversion and the commanded smile (gaze.cpp).
    // Looks away towards `label` ("f", "u", "d", "r", "l" and the four
    // diagonals) for `durationMs` with random angles scaled by `eyeScale` and
    // `headScale`; -1 when `priority` is below the aversion in force, else 0.
    // `unusedFlag` and `unusedValue` are taken and ignored.
    int AvertGaze(const std::string& label, int priority, int durationMs, int unusedFlag,
                  double eyeScale, double headScale, double unusedValue);
    // Starts (level 1..3) or ends (level 0 or less) a commanded smile on the
    // engine's channel record. 0.
    int SetSmileMode(int level);
    // A sudden gaze shift: asks for a blink of record 0's gazeBlinkDur, adds
    // the time to the blink ring and logs "<t>\t<tag>\n" when logging.
    void RequestGazeBlink(const char* tag);
    // Turns head and eyes towards the point (x, y, z) mm by at most 2 degrees
    // per call: the head pitch and yaw (gazeAxes 0, 1) take `firstWeight` of
    // the direction, entries 3 and 4 `secondWeight`, the eyes the rest.
    // `withAversion` 1 adds record 0's aversion offsets. -1 while an aversion
    // of a higher priority lasts; else 0, or for robot types 15, 16 and 19 the
    // eye clamp code (1, 10, 100, 1000 summed, see gaze.cpp). `unusedWeight`
    // is taken and ignored.
    int LookAt(int priority, int durationMs, int withAversion, double x, double y, double z,
               double unusedWeight, double firstWeight, double secondWeight);

    // ---- The Motion Input channel (motion_input.cpp, motion_input_commands.cpp).
    // Thread bodies of the server role (empty "[motion input host]"): the
    // first takes up to 16 clients on "[motion input port]" and greets each
    // with the five state lines, the second reads their text; and of the
    // client role, which connects to the host and reconnects after a loss.
    // 0 when runFlag drops.
    int AcceptMotionInputClients();
    int ReceiveMotionInputCommands();
    int ReceiveMotionInput();
    // Interprets (formats 15, 16, 19) or relays (other formats) the text of
    // `sender` (a server slot 0..15, or -1 for the client connection) and
    // removes it from `text`; answers go to the sender, the other clients or
    // the robot. 0.
    int ParseMotionCommand(std::string& text, int sender);
    // The direction label of the last "/lookaway"; the motion-input thread's.
    std::string lastAversionDirection;

    // ---- Motion frames (motion_sender.cpp), on the motion timer and from
    // the view's robot commands.
    // Sends the robot the commands of analysis frame `frame` of the engine's
    // channel, one locked send per line: 1 when motionOn is 0, -1 when the
    // robot link is down or the frame lies beyond the generated motion, else 0.
    int SendMotion(int frame);

    // ---- The prosody line (prosody_line.cpp), on the prosody timer, the
    // prosody loop and the play command.
    // Sends the line of analysis frame `frame` of the engine's channel on the
    // prosody link: -1 when the link is down, else 0 (nothing is sent unless
    // "[prosody format]" is layer2).
    int SendProsody(int frame);
    // The line of frame `frame`, "\n" included (robot type 10 sends it too);
    // read under analysisMutex, which the caller does not hold.
    std::string ProsodyLine(int frame);
    // Its time stamp: the frame's capture time for the wav16, wav48 and wav80
    // inputs, else the wall clock less the motion delay.
    ProsodyLineTime ProsodyTime(int frame) const;

    // ---- Idle blinking (idle_blink.cpp), on the idle-blink timer.
    // One 20 ms tick: -1 with the robot link down, -2 with "[send idle
    // motion]" 0, -3 with "[send eye motion]" 0; otherwise 0. For the robot
    // types whose eyelids the motion sender drives, decides when a blink is due
    // and records it in the blink ring with blinkDuration.
    int SendIdleBlink();
    // The tick of the robots with direct eyelid axes: closes the eyes at
    // countdown 0, reopens them at 5 from the eyelid tracks, and steps the
    // countdown through 6000 / "[sampling interval]" ticks.
    void SendDirectBlink();
    // The motion frame being played (the selection cursor analysisPos less the
    // selection start and the motion delay, wrapped into the signal); -1
    // without a frame length.
    int PlayedMotionFrame() const;

    // "[sensor manager port]" set (0 is no port).
    bool SensorManagerConfigured() const { return sensorManager.port > 0; }
    // The main engine with "[output format]" speex: its Speex sender thread
    // is the one writer of outputReadPos (no output sender, no packet timer).
    bool SendsSpeex() const { return instanceNo == 0 && output.format == kFormatSpeex; }
    // No network input without a port: "[input format]" becomes none unless
    // it is mic or ssep.
    void DropInputWithoutPort();

    int32_t channel = 0;         // the analysis record this engine fills and analyses
    int32_t labelTierIndex = 0;  // the tier that receives the engine's utterance labels
    int32_t frameBytes = 0;      // bytes of one 10 ms frame of one channel
    // Ring positions, samples.
    std::atomic<int32_t> echoPos{0};           // echo-cancelled up to here
    std::atomic<int32_t> saveReadPos{0};       // the saver's next sample
    std::atomic<int32_t> output2ReadPos{0};    // next sample for the output2 peer
    std::atomic<int32_t> speechFlagPos{0};     // utterance flags set up to here
    std::atomic<int32_t> outputFrameIndex{0};  // the output send position in frames
    std::atomic<int32_t> analysisPos{0};       // per-frame analysis up to here
    std::atomic<int32_t> recordPos{0};         // where the next frame goes in the record
    std::atomic<int32_t> copyPos{0};           // ring position copied into the record
    std::atomic<int32_t> packetWriteIndex{0};  // packet queue of the network input
    std::atomic<int32_t> packetReadIndex{0};
    // Frames captured, analysed and saved since the recording period began.
    std::atomic<int32_t> frameCounter{0};
    std::atomic<int32_t> processedFrames{0};
    std::atomic<int32_t> savedFrames{0};
    // Utterance state of the per-frame analysis.
    int32_t analysisFrame = 0;
    int32_t analysisLag = 1;
    std::atomic<int32_t> inUtterance{0};
    // 1 while the live analysis (or the recogniser's turns) is inside an
    // utterance: what the prosody line's flag and the room view's ring show.
    int32_t Speaking() const { return inUtterance > 0 ? 1 : 0; }
    // The turn counter of the recogniser's visitor role (tier index 1); the
    // other roles count in inUtterance.
    std::atomic<int32_t> inUtterance2{0};
    std::atomic<int32_t> thresholdsKnown{0};
    int32_t aboveCount = 0;
    int32_t belowCount = 0;
    int32_t prevSpeechFlag = 0;
    int32_t peakPower = 0;          // dB x 100, the loudest frame of the current utterance
    int32_t runAnalysedFrames = 0;  // frames analysed since the run began
    std::atomic<int32_t> uttSlot{0};
    std::atomic<int32_t> uttWrittenSlot{0};
    std::atomic<int32_t> uttCount{0};
    std::atomic<int32_t> resultTick{0};
    std::atomic<int32_t> resultSlot{0};  // the utterance slot the next recogniser text belongs to
    std::string lastResultText;          // the last recogniser text, under analysisMutex
    UtteranceTable utterances;
    PlayerUtteranceTable playerUtterances;
    // Recording periods: the engine's recording-file set, written by the
    // saver thread (rec_sound_saver.cpp).
    std::atomic<int32_t> processingActive{0};  // 1 while a period is open
    RecordingFileSet recording;
    // Local player.
    std::atomic<int32_t> playerFramesLeft{1};  // textwav: frames of the player utterance left
    int32_t playerWriteIndex = 0;              // player buffers primed
    static constexpr int kPlayerBuffers = 4;
    audio::OutputStream playerStream;
    std::array<std::vector<int16_t>, kPlayerBuffers> playerBlocks;  // 10 ms of stereo each
    std::array<std::atomic<int32_t>, kPlayerBuffers> playerBusy{};  // 1 while being refilled
    std::atomic<int32_t> playerNext{0};     // the buffer after the one last refilled
    std::atomic<int32_t> playerClosing{0};  // 1: buffers coming back are not refilled

    // Robot-motion state of the engine, set for a run by ResetSession.
    std::atomic<int32_t> motionFrameCount{0};   // motion frames sent in the run
    std::atomic<int32_t> prosodyFrameCount{0};  // prosody frames sent in the run
    std::array<int32_t, 9> lookAtLimits{};      // degrees; -10000 = no limit
    std::array<int32_t, 6> lookAtLimitExtras{};
    std::array<double, 4>
        lookAngles{};          // degrees: first-weight yaw, pitch; second-weight yaw, pitch
    double lastGazeYaw = 0.0;  // degrees
    double lastGazePitch = 0.0;
    LookTarget lookTarget;
    // The last value sent per wire axis 0..13 and for the upper and lower
    // eyelid (motion_sender.h: SentAxis); -10000 before the first. Not reset
    // when the link drops: after a reconnection only moves are sent.
    std::array<int32_t, 16> lastSentAxisValue = [] {
        std::array<int32_t, 16> none;
        none.fill(-10000);
        return none;
    }();
    // Robot type 16: the 15 values of the last "M" line, held while a source is unset.
    std::array<int32_t, 15> lastMotionLine{};
    // The identifier (header bytes 10 to 13) of the last received wav16
    // packet; 0 before any.
    std::atomic<int32_t> inputPacketId{0};
    static constexpr int kBlinkTimes = 512;
    std::array<double, kBlinkTimes> blinkTimes{};  // s, a ring of recent blinks
    std::atomic<int32_t> blinkWriteIndex{0};       // the last entry written
    std::atomic<int32_t> blinkReadIndex{0};
    std::atomic<int32_t> blinkRequest{0};   // 1: a blink is wanted now
    std::atomic<int32_t> blinkDuration{0};  // ms
    // Guards the blink ring, its indexes, lastGazeYaw and record 0's aversion
    // fields, which the motion-input thread and the timer threads share.
    std::mutex gazeMutex;
    // The last aversion's scaled offsets (eye pitch, eye yaw, head pitch, head
    // yaw), repeated by a label outside the table.
    std::array<double, 4> aversionOffsets{};
    // Idle-blink ticks (20 ms) until the next blink; kept per engine.
    int32_t idleBlinkCountdown = 100;
    // The timers of the robot and prosody links.
    EngineTimer idleBlinkTimer, motionTimer, prosodyTimer;
    std::atomic<int32_t> gazeMode{0};  // 0..3; 3 whenever a motion timer starts
    // The next frame RunProsodyLoop sends.
    std::atomic<int32_t> lastProsodyFrame{0};
    // The prosody timer's own position in play-selection mode, samples (the
    // motion timer walks analysisPos): both start at the selection start.
    std::atomic<int32_t> prosodyPlayPos{0};
    // "motioncommand-log.txt", open on the robot link while "[save motion
    // command]" is 1; opened, written and closed under robotSendMutex.
    std::FILE* motionCommandLog = nullptr;
    // "[robot auth token]": the word after "AUTH " in the greeting of robot type 1.
    std::string robotAuthToken = "QUINTAR";

    // The capture device of a run with "[input format]" mic (main engine only).
    static constexpr int kCaptureBuffers = 30;
    audio::InputStream captureStream;
    std::array<std::vector<int16_t>, kCaptureBuffers> captureBuffers;
    double captureDrift = 0.0;  // s between the ring and the clock at the last buffer

    // Workers of the run (0: none), and how many of them have not returned.
    std::array<WorkerId, kEngineWorkers> threadHandles{};
    std::atomic<int32_t> workersRunning{0};

    int32_t instanceNo = 0;  // 0 for recsound, N for recsounds[N]
    // The codec of the Speex sender and of the two received Speex streams.
    CSpeex speexDecoder1, speexEncoder, speexDecoder2;
    SelfBuiltFftTables fftTables;     // FFT object of the echo canceller
    std::atomic<int32_t> runFlag{0};  // 1 while the engine runs; clearing it ends the run
    // Set when the engine thread is asked to stop, so that a stop that comes
    // before the run has raised runFlag still ends it.
    std::atomic<bool> stopRequested{false};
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
    // The audio tracker's renderer publishes its block position here while
    // the engine runs; the tracker's separation-mode change copies it into
    // the second ring position.
    std::atomic<int32_t> renderedPosition{0};
    // The 32-bit field at offset 22 of the last separated block the renderer
    // handed to this instance.
    std::atomic<int32_t> handedBlockField{0};
    std::atomic<int32_t> secondRingPosition{0};
    std::atomic<int32_t> outputReadPos{0};   // next sample to send to the output peer
    std::atomic<int32_t> outputDelayMs{0};   // ms between a frame's stamp and its sending
    std::atomic<int32_t> output2DelayMs{0};  // the same for the output2 peer
    std::atomic<int32_t> outputMute{0};      // 1: output frames are skipped (MUTE/SEND button)
    // The played selection, frames of the opened waveform (play-selection mode).
    std::atomic<int32_t> selectionStartFrame{0};
    std::atomic<int32_t> selectionEndFrame{0};
    // The audio packet timer (engine_timers.cpp; the robot's timers are above).
    // The motion timer sets motionTimerStopped when it stops itself.
    EngineTimer audioPacketTimer;
    std::atomic<int32_t> motionTimerStopped{0};
    // Starts the audio packet timer (20 ms for "[output format]" julius, else
    // 10 ms; a running one is stopped first): 0, or -5 when it cannot start.
    int StartAudioPacketTimer();
    // Packet buffers of the output sender, the output2 sender and the
    // play-selection sender, sized by AllocBuffers for the largest packet.
    std::vector<uint8_t> outputPacket, output2Packet, selectionPacket;

    // State shown in the room view and changed on the room map.
    int32_t roomPosition[3] = {};  // mm, world x, y, z of the engine's robot or listener
    int32_t roomSelected = 0;      // 1 picked for the jog buttons, -1 shown as a cross
    int8_t markState = 1;          // 1 ring, -1 cross; the room map toggles -1 and 0
    int16_t sensorId = -1;         // "[sensor id]": the sensor the engine stands for
    float roomAngles[3] = {};      // degrees about z, x and y of the robot (kept 0)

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

// The engine with instance number n: recsound for 0, recsounds[n] otherwise.
RecSound& EngineInstance(int n);

// "Record audio data" starts recsounds[1 .. kRecordedInstances].
constexpr int kRecordedInstances = 15;

// The engine threads: entry n (1 .. 31) runs recsounds[n], entry 32 recsound.
constexpr int kMainEngineThread = 32;
extern std::array<WorkerId, kRecSoundInstances + 1> recsoundThreads;

// Starts the engine thread of recsound, or of recsounds[n], registered with a
// stop action that clears its run flag and wakes its peers' sockets.
void StartRecSoundThread();
void StartRecSoundInstanceThread(int n);

// Ends the engine thread of instance n (0: recsound) and forgets it: a
// previous run winds down before the engine is configured and started again.
void JoinRecSoundThread(int n);

// Joins and forgets the engine threads of recsound (unless it plays a
// selection) and of recsounds[1 .. 15] that play none.
void CloseRecSoundThreads();

// The ring's clock phase of a wall-clock time: seconds into the current
// 20-second cycle, with milliseconds.
double ClockPhase(const clock::WallTime& now);

// An engine's motion delay ("[motion delay]", 10-ms frames) is never shorter
// than the minimum utterance duration of analysis record `rec` (start-up
// measures every engine by record 0, "Read config file" and "Record audio
// data" engine N by record N).
void RaiseMotionDelay(RecSound& engine, const FeatExtr& rec);

}  // namespace kelvora
