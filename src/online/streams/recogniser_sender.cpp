// The recogniser sender and its tools.
#include "online/streams/recogniser_sender.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>

#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "base/worker_registry.h"
#include "platform/net/socket.h"
#include "platform/net/socket_send.h"
#include "platform/sys/process.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

// Streams 16-bit samples of the analysis record or a microphone array over a local TCP connection
// in fixed-size packets, and starts and ends helper programs around such a send. A whole-tier or
// whole-waveform run launches the tools, connects, sends one or more frame ranges, disconnects and
// ends the tools; a single-range send uses a connection that is already open. ConnectRecognizer
// has to succeed before the first send, because it sizes the packet buffer. The send loops poll
// recognizerRunning, so lowering it stops them at the next frame or label.
std::atomic<int> recognizerRunning{0};

namespace {

std::atomic<int> recognizerPort{kRecognizerPort};

constexpr int kConnectAttempts = 20;
constexpr int kConnectRetryMs = 500;
constexpr int kCloseWaitMs = 1000;
constexpr int kAudioPacingMs = 10;
constexpr int kToolStartGapMs = 100;
constexpr int kBetweenLabelsMs = 1000;
constexpr int kToolsEndWaitMs = 10000;
constexpr int kToolsEndWaitMs2 = 8000;
constexpr int kMaxTools = 32;

// The sender's state: one per program.
struct Sender {
    std::atomic<int> sock{net::kNoSocket};
    int channels = 1;
    // One buffer reused for control and audio packets; its length follows the channel count of the
    // last successful connection and is empty before the first.
    std::vector<uint8_t> packet;
    std::atomic<int> firstFrame{0};
    std::atomic<int> endFrame{0};
    std::mutex toolsMutex;  // the tool lists and the started processes
    std::vector<std::string> tools[2];
    std::vector<int> processes;
    WorkerId thread = 0;
    WorkerId connecting = 0;  // the worker of StartConnectRecognizer
    std::atomic<bool> stopConnecting{false};
};

Sender& TheSender() {
    static Sender sender;
    return sender;
}

std::atomic<RecognizerStatusReport> statusReport{nullptr};
std::atomic<RecognizerSleep> sleepHook{nullptr};

void Pause(int ms) {
    // The hook is loaded once into a local, so the pointer that was tested is the one called even
    // if another thread replaces it in between.
    if (auto sleep = sleepHook.load())
        sleep(ms);
    else
        sys::SleepMs(ms);
}

void Report(const std::string& text) {
    if (auto report = statusReport.load())
        report(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// The packet of `type` with all samples zero.
void SendControl(Sender& s, int type) {
    // Clearing the whole buffer removes the previous audio. Control packets keep the full audio
    // length, so every packet of a connection has the same size.
    std::fill(s.packet.begin(), s.packet.end(), uint8_t{0});
    s.packet[3] = static_cast<uint8_t>(type);
    net::SendBytes(s.sock.load(), s.packet.data(), s.packet.size());
}

void OpenUtterance(Sender& s) {
    SendControl(s, kRecogTof);
    SendControl(s, kRecogStart);
}

void CloseUtterance(Sender& s) {
    SendControl(s, kRecogEnd);
    SendControl(s, kRecogLineFeed);
}

// Reads past the end as silence, which pads the last packet: with 1000 samples and a shift of 160,
// frame 6 starts at 960 and carries 40 samples and 120 zeros.
int16_t SampleAt(const std::vector<int16_t>& signal, size_t i) {
    return i < signal.size() ? signal[i] : int16_t{0};
}

// Frame f's audio packet: channel c from record 0 (C = 1) or array channel c.
void SendAudio(Sender& s, int f) {
    const FeatExtr& rec = myFeatExtr[0];
    // Both factors are raised to at least 0 before the cast; a negative value would turn into a
    // huge size_t offset.
    const size_t first =
        static_cast<size_t>(std::max(f, 0)) * static_cast<size_t>(std::max<int>(rec.frameshift, 0));
    std::fill(s.packet.begin(), s.packet.end(), uint8_t{0});
    for (int c = 0; c < s.channels; ++c) {
        const std::vector<int16_t>* signal = &rec.samples;
        if (s.channels > 1) {
            // A missing array or channel leaves the pointer null and its samples zero, so the
            // interleaving of the other channels does not shift.
            signal = nullptr;
            if (myMicArray.Exists() && static_cast<size_t>(c) < myMicArray[0].signals.size())
                signal = &myMicArray[0].signals[static_cast<size_t>(c)];
        }
        for (int i = 0; i < kRecognizerSamples; ++i) {
            const int16_t v =
                signal != nullptr ? SampleAt(*signal, first + static_cast<size_t>(i)) : 0;
            // With 8 channels, sample 2 of channel 3 lands at 4 + 2 * (2 * 8 + 3) = 42, so it
            // fills bytes 42 and 43.
            const size_t at = 4 + 2 * (static_cast<size_t>(i) * static_cast<size_t>(s.channels) +
                                       static_cast<size_t>(c));
            s.packet[at] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
            s.packet[at + 1] = static_cast<uint8_t>(v & 0xff);
        }
    }
    net::SendBytes(s.sock.load(), s.packet.data(), s.packet.size());
}

// The pause labels of the current tier as frame ranges [start, end].
struct PauseLabel {
    int start, end;
};
std::vector<PauseLabel> PauseLabels(float framesPerSecond) {
    std::vector<PauseLabel> pauses;
    if (curLabelTier < 0 || curLabelTier >= std::min(nLabelTiers, kLabelTierCount)) return pauses;
    const LabelTier& t = labelTiers[curLabelTier];
    // The label count is limited to the shortest of the vectors read below, so no index runs past
    // one of them.
    const size_t n = std::min(
        {static_cast<size_t>(std::max(t.nLabels, 0)), t.ti.size(), t.tf.size(), t.text1.size()});
    for (size_t i = 0; i < n; ++i) {
        // Times are cut to whole frames: at 100 frames per second, a pause from 0.25 s to 0.5 s
        // becomes frames 25 to 50, both included.
        if (!t.text1[i].empty() && t.text1[i][0] == '-')
            pauses.push_back({static_cast<int>(t.ti[i] * framesPerSecond),
                              static_cast<int>(t.tf[i] * framesPerSecond)});
    }
    return pauses;
}

int TierLabelCount() {
    if (curLabelTier < 0 || curLabelTier >= std::min(nLabelTiers, kLabelTierCount)) return 0;
    return labelTiers[curLabelTier].nLabels;
}

// 16000 Hz with a shift of 160 gives 100. Without a shift the result is 0, and every label time
// then maps to frame 0.
float FramesPerSecond() {
    const FeatExtr& rec = myFeatExtr[0];
    return rec.frameshift > 0 ? rec.sampfreq / static_cast<float>(rec.frameshift) : 0.0f;
}

const PauseLabel* PauseAt(const std::vector<PauseLabel>& pauses, int f) {
    for (const PauseLabel& p : pauses) {
        if (p.start <= f && f <= p.end) return &p;
    }
    return nullptr;
}

// Takes the set as a 0-based index, unlike the public functions that count from 1. The lock is
// held through the gaps between starts, so KillRecognizerTools on another thread waits until the
// whole set has been gone through.
int Launch(int set) {
    Sender& s = TheSender();
    std::lock_guard lock(s.toolsMutex);
    const std::vector<std::string>& tools = s.tools[set];
    int pid = -1;
    for (size_t i = 0; i < tools.size(); ++i) {
        const std::vector<std::string> argv = sys::SplitCommandLine(tools[i]);
        if (argv.empty()) continue;
        // The tool runs in its own folder, where it finds its configuration.
        const std::string folder = std::filesystem::path(argv[0]).parent_path().string();
        pid = sys::StartProcess(argv, folder);
        if (pid > 0 && s.processes.size() < kMaxTools) s.processes.push_back(pid);
        if (i + 1 < tools.size()) Pause(kToolStartGapMs);
    }
    return pid;
}

// The body shared by the whole-tier threads: tools, connection, one range per
// label (labels added meanwhile included), disconnection, tools ended.
// The start of a whole-tier or whole-waveform run: the tools, then the
// connection. When it fails the run ends at once: nothing would reach the
// recogniser, so its tools are ended and the code is reported.
bool BeginToolRun(int toolSet) {
    recognizerRunning = 1;
    Launch(toolSet);
    const int port = RecognizerPort();
    // One channel makes SendAudio read record 0 and not the microphone array.
    const int code = ConnectRecognizer(port, 1);
    if (code == 0) return true;
    KillRecognizerTools();
    Report(RecognizerConnectFailure(code, port));
    recognizerRunning = 0;
    return false;
}

// The end of such a run: the last results come back, the connection closes,
// the tools finish their work and are ended.
void EndToolRun(int toolsEndWaitMs) {
    Pause(kBetweenLabelsMs);
    CloseRecognizer();
    Pause(toolsEndWaitMs);
    KillRecognizerTools();
    // Lowered last, so the run still counts as running while its tools finish and are ended.
    recognizerRunning = 0;
}

void RecognizeSegments(int toolSet, int pauseBetweenMs, int toolsEndWaitMs) {
    if (!BeginToolRun(toolSet)) return;
    const float fps = FramesPerSecond();
    // The label count is read afresh on each pass, which is how labels added during the run are
    // picked up. SendRangeToRecognizer returns only after its range is sent, so labels go out one
    // after another.
    for (int i = 0; i < TierLabelCount() && recognizerRunning == 1; ++i) {
        const LabelTier& t = labelTiers[curLabelTier];
        if (static_cast<size_t>(i) >= std::min(t.ti.size(), t.tf.size())) break;
        SetRecognizerRange(static_cast<int>(t.ti[static_cast<size_t>(i)] * fps),
                           static_cast<int>(t.tf[static_cast<size_t>(i)] * fps));
        SendRangeToRecognizer();
        if (pauseBetweenMs > 0) Pause(pauseBetweenMs);
    }
    EndToolRun(toolsEndWaitMs);
}

}  // namespace

void SetRecognizerPort(int port) {
    recognizerPort = port >= 1 && port <= 65535 ? port : kRecognizerPort;
}

int RecognizerPort() {
    return recognizerPort.load();
}

int ConnectRecognizer(int port, int channels) {
    Sender& s = TheSender();
    const int sock = net::CreateSocket(net::SocketKind::kTcp);
    if (sock < 0) return kRecogNoSocket;
    int fd = sock;
    net::SetOption(fd, net::SocketOption::kDebug, true);  // refused without privileges
    net::SetOption(fd, net::SocketOption::kReuseAddress, true);
    for (int attempt = 0; attempt < kConnectAttempts && !s.stopConnecting; ++attempt) {
        // The wait comes before each attempt, the first included, which gives tools launched just
        // before half a second to start listening.
        Pause(kConnectRetryMs);
        if (net::Connect(fd, {net::LoopbackIpv4(), static_cast<uint16_t>(port)})) {
            s.channels = std::clamp(channels, 1, 64);
            // One channel gives 4 + 320 = 324 bytes, eight give 2564. Channels and buffer are set
            // before the socket is stored, so RecognizerConnected does not report a first
            // connection whose packet has no size yet.
            s.packet.assign(4 + static_cast<size_t>(s.channels) * 2 * kRecognizerSamples, 0);
            int old = s.sock.exchange(fd);
            net::Close(old);
            return 0;
        }
        // A failed connect leaves the socket unusable: try again with a new one.
        net::Close(fd);
        fd = net::CreateSocket(net::SocketKind::kTcp);
        if (fd < 0) return kRecogNoSocket;
        net::SetOption(fd, net::SocketOption::kReuseAddress, true);
    }
    net::Close(fd);
    return kRecogNoConnection;
}

std::string RecognizerConnectFailure(int code, int port) {
    std::string why;
    switch (code) {
        case kRecogNoSocketLibrary:
        case kRecogNoSocket:
            why = "no socket could be created";
            break;
        case kRecogUnknownHost:
            why = "the address is unknown";
            break;
        case kRecogNoConnection:
            // The numbers come from the constants: 20 attempts of 500 ms read as 10 s. Attempts
            // cut short by StopConnectingRecognizer return the same code.
            why = "nothing accepted the connection in " + std::to_string(kConnectAttempts) +
                  " attempts over " + std::to_string(kConnectAttempts * kConnectRetryMs / 1000) +
                  " s; is the recogniser running?";
            break;
        default:
            why = "error " + std::to_string(code);
            break;
    }
    return "Can't connect to QOXASR at 127.0.0.1:" + std::to_string(port) + ": " + why;
}

bool StartConnectRecognizer(int port, int channels, std::function<void(int code)> done) {
    Sender& s = TheSender();
    if (RecognizerConnecting()) return false;
    // No connection worker is running at this point, so the join only collects a finished one
    // before its id is overwritten.
    JoinWorker(s.connecting);
    // A stop request left from an earlier worker would end the loop before its first attempt and
    // give kRecogNoConnection.
    s.stopConnecting = false;
    s.connecting = StartWorker(
        "recogniser connection", [] { TheSender().stopConnecting = true; },
        [port, channels, done = std::move(done)] {
            const int code = ConnectRecognizer(port, channels);
            if (done) done(code);
        });
    return s.connecting != 0;
}

bool RecognizerConnecting() {
    return WorkerRunning(TheSender().connecting);
}

void StopConnectingRecognizer() {
    Sender& s = TheSender();
    // The flag is tested only between attempts, so the join may last for one more pause and
    // connect; if that connect succeeds, the connection stays open.
    s.stopConnecting = true;
    JoinWorker(s.connecting);
    s.connecting = 0;
    // Cleared again so that a later direct call of ConnectRecognizer, as in BeginToolRun, gets its
    // attempts.
    s.stopConnecting = false;
}

int CloseRecognizer() {
    // The exchange hands the socket to one caller only; a second call finds none and returns -1
    // without closing it twice.
    int sock = TheSender().sock.exchange(net::kNoSocket);
    if (sock < 0) return -1;
    net::Shutdown(sock);
    net::Close(sock);
    Pause(kCloseWaitMs);
    return 0;
}

bool RecognizerConnected() {
    return TheSender().sock.load() >= 0;
}

void SetRecognizerRange(int firstFrame, int endFrame) {
    TheSender().firstFrame = firstFrame;
    TheSender().endFrame = endFrame;
}

void SendRangeToRecognizer() {
    Sender& s = TheSender();
    if (s.packet.empty()) return;
    OpenUtterance(s);
    // The range is copied here, so a SetRecognizerRange during the send affects only the next one.
    int f = s.firstFrame;
    const int end = s.endFrame;
    const std::vector<PauseLabel> pauses = PauseLabels(FramesPerSecond());
    if (const PauseLabel* p = PauseAt(pauses, f)) f = p->end + 1;
    while (f < end && recognizerRunning == 1) {
        // For range 0 to 100 with a pause on frames 40 to 50, frames 0 to 39 go out, the utterance
        // is closed and a new one opened, and audio resumes at 51. The pause contains f, so f
        // moves forward each time.
        if (const PauseLabel* p = PauseAt(pauses, f)) {
            CloseUtterance(s);
            OpenUtterance(s);
            f = p->end + 1;
            continue;
        }
        SendAudio(s, f);
        Pause(kAudioPacingMs);
        ++f;
    }
    // Reached on an early stop too, so the open utterance is ended with its closing packets either
    // way.
    CloseUtterance(s);
}

void SetRecognizerTools(int set, std::vector<std::string> commandLines) {
    if (set != 1 && set != 2) return;
    Sender& s = TheSender();
    std::lock_guard lock(s.toolsMutex);
    s.tools[set - 1] = std::move(commandLines);
}

void AddRecognizerTool(int set, const std::string& commandLine) {
    if ((set != 1 && set != 2) || commandLine.empty()) return;
    Sender& s = TheSender();
    std::lock_guard lock(s.toolsMutex);
    s.tools[set - 1].push_back(commandLine);
}

int LaunchRecognizerTools() {
    return Launch(0);
}

int LaunchRecognizerTools2() {
    return Launch(1);
}

void KillRecognizerTools() {
    Sender& s = TheSender();
    std::vector<int> processes;
    {
        std::lock_guard lock(s.toolsMutex);
        // The list is taken under the lock but the processes are ended outside it, so the waits do
        // not block other users of the lists. The emptied list keeps a second call from ending the
        // same ids again.
        processes.swap(s.processes);
    }
    for (int pid : processes) sys::TerminateProcess(pid);
}

void RecognizeSegmentsThread() {
    RecognizeSegments(0, kBetweenLabelsMs, kToolsEndWaitMs);
}

void RecognizeSegmentsThread2() {
    RecognizeSegments(1, 0, kToolsEndWaitMs2);
}

void RecognizeWaveThread() {
    if (!BeginToolRun(0)) return;
    const FeatExtr& rec = myFeatExtr[0];
    // The division drops an incomplete last shift: 16100 samples at 160 give frames 0 to 99. A
    // shift of 0 gives an empty range, for which only control packets are sent.
    SetRecognizerRange(0, rec.frameshift > 0 ? rec.nstotal / rec.frameshift : 0);
    SendRangeToRecognizer();
    EndToolRun(kToolsEndWaitMs);
}

// Neither connects nor disconnects, so several ranges can be sent one after another over the same
// connection.
void RangeToRecognizerThread() {
    recognizerRunning = 1;
    SendRangeToRecognizer();
    recognizerRunning = 0;
}

void StartRecognizerThread(void (*body)()) {
    Sender& s = TheSender();
    // Blocks until the previous body has returned; only then may its id be replaced.
    JoinWorker(s.thread);
    // The running flag is raised before the command returns, so that a second
    // command refuses at once.
    recognizerRunning = 1;
    s.thread = StartWorker(
        "recogniser sender", [] { recognizerRunning = 0; }, body);
    // Without a worker nobody would lower the flag, and later commands would go on refusing.
    if (s.thread == 0) recognizerRunning = 0;
}

void JoinRecognizerThread() {
    Sender& s = TheSender();
    JoinWorker(s.thread);
    s.thread = 0;
}

int StartRangeToRecognizer(int firstSample, int endSample) {
    if (!RecognizerConnected()) return -1;
    const int shift = std::max<int>(myFeatExtr[0].frameshift, 1);
    // Positions are rounded down to frames: samples 1600 to 3300 with a shift of 160 become frames
    // 10 to 20, the end excluded.
    SetRecognizerRange(firstSample / shift, endSample / shift);
    StartRecognizerThread(RangeToRecognizerThread);
    return 0;
}

int StartRecognizeSegments() {
    StartRecognizerThread(RecognizeSegmentsThread);
    return 0;
}

void InstallRecognizerStatusReport(RecognizerStatusReport report) {
    statusReport = report;
}

void InstallRecognizerSleep(RecognizerSleep sleep) {
    sleepHook = sleep;
}

}  // namespace kelvora
