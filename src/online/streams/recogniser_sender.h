// The recogniser sender: streams the opened waveform (a range of it, each
// label of the current tier, or all of it) to the recogniser on this machine
// as fsync packets paced in real time, and starts and ends the recogniser's
// tool programs. One sender runs at a time, program-wide, guarded by the
// running flag.
//
//   if (ConnectRecognizer(RecognizerPort(), 1) == 0) ...     // 127.0.0.1:7009
//   SetRecognizerRange(firstFrame, endFrame);
//   RangeToRecognizerThread();                               // on a worker
//   CloseRecognizer();
//
// Packets: bytes 0-2 zero, byte 3 the type, then C x 160 big-endian samples
// (interleaved sample by sample for C > 1): 4 + C x 320 bytes. Frame f covers
// samples f x shift .. f x shift + 159 of analysis record 0's waveform (C = 1)
// or of the first microphone array's channels (C > 1); shift is record 0's
// frame shift. An utterance opens with "tof" (9) and "start" (1), carries audio
// (0) every 10 ms, and closes with 2 and a line feed (10). A label whose text
// begins with "-" is a pause: it closes the utterance and opens the next.
//
// The tools are command lines from the main settings ("[recognizer tool 1]"
// and "[recognizer tool 2]", one key line per program, in starting order); each
// is split into words and started without a shell, in the program's folder.
// The recogniser's port is a main setting too ("[recognizer port]", 7009 when
// the file does not name one).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace kelvora {

constexpr int kRecognizerPort = 7009;       // the recogniser's port by default
constexpr int kArrayRecognizerPort = 8000;  // the old array connection (8 channels)
constexpr int kRecognizerSamples = 160;     // samples per channel of every packet

// Packet types (byte 3).
constexpr int kRecogAudio = 0;
constexpr int kRecogStart = 1;
constexpr int kRecogEnd = 2;
constexpr int kRecogTof = 9;
constexpr int kRecogLineFeed = 10;

// Results of ConnectRecognizer.
constexpr int kRecogNoSocketLibrary = -1;
constexpr int kRecogNoSocket = -2;
constexpr int kRecogUnknownHost = -3;
constexpr int kRecogNoConnection = -4;

// 1 while a send thread runs; the commands refuse to start another.
extern std::atomic<int> recognizerRunning;

// The port the recogniser listens on ("[recognizer port]"). A port outside
// 1 .. 65535 sets kRecognizerPort.
void SetRecognizerPort(int port);
int RecognizerPort();

// Connects to 127.0.0.1:`port` for `channels` channels: up to 20 attempts,
// each after 500 ms (fewer when StopConnectingRecognizer asks). 0, or a
// kRecog... code.
int ConnectRecognizer(int port, int channels);
// The sentence that tells the user why a connection to `port` failed with `code`.
std::string RecognizerConnectFailure(int code, int port);

// ConnectRecognizer on a worker of its own, so that the window stays live
// through its attempts; `done` receives the result on that worker. False
// (nothing started) while a connection is being made or when no worker starts.
bool StartConnectRecognizer(int port, int channels, std::function<void(int code)> done);
bool RecognizerConnecting();
// Ends the attempts of a connection being made and waits for its worker.
void StopConnectingRecognizer();
// -1 when no connection is open; else closes it (then a pause of 1 s) and 0.
int CloseRecognizer();
bool RecognizerConnected();

// The range the next send covers: frames [first, end).
void SetRecognizerRange(int firstFrame, int endFrame);
// Sends the range (see above); stops early when the running flag drops.
void SendRangeToRecognizer();

// The recogniser's tools: tool set 1 or 2, one command line per program.
void SetRecognizerTools(int set, std::vector<std::string> commandLines);
void AddRecognizerTool(int set, const std::string& commandLine);
// Starts tool set 1 (or 2) in order, 100 ms apart. The last start's process
// id, or -1 (also for an empty set).
int LaunchRecognizerTools();
int LaunchRecognizerTools2();
// Ends every tool started (SIGTERM, then SIGKILL after a grace time) and
// waits for each.
void KillRecognizerTools();

// The send threads' bodies. The whole-tier and whole-waveform threads start
// the tools, connect, send, disconnect and end the tools; when the connection
// fails they end the tools at once and report the code.
void RecognizeSegmentsThread();
void RecognizeWaveThread();
void RecognizeSegmentsThread2();
void RangeToRecognizerThread();

// Starts a send thread on a worker (the previous one is joined first).
void StartRecognizerThread(void (*body)());
void JoinRecognizerThread();

// -1 without a connection; else the range from two sample positions, the
// range thread started, 0.
int StartRangeToRecognizer(int firstSample, int endSample);
int StartRecognizeSegments();

// Where a failed connection of a send thread is reported (the window's first
// status pane); without one it goes to standard error. Any thread may call it.
using RecognizerStatusReport = void (*)(const std::string& text);
void InstallRecognizerStatusReport(RecognizerStatusReport report);

// The pauses of the sender (connection retries, the waits around the tools)
// and of its audio pacing; tests shorten the long ones.
using RecognizerSleep = void (*)(int ms);
void InstallRecognizerSleep(RecognizerSleep sleep);

}  // namespace kelvora
