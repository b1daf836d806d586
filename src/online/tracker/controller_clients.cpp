// The controller, sensor-manager and face-track clients of an engine.
#include "online/tracker/controller_clients.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/record/feat_extr.h"
#include "online/engine/rec_sound.h"
#include "platform/net/socket.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr size_t kBlockBytes = 1460;      // one TCP segment
constexpr int kControllerFormatText = 2;  // commands are obeyed only in this format
constexpr int kFaceTrackOstrel = 21;      // lines are parsed only for this robot type
constexpr int kCloseWaitMs = 200;
constexpr int kControllerReopenMs = 100;
constexpr int kReopenMs = 2000;
constexpr size_t kMaxNumberChars = 31;
constexpr char kStopped[] = "Stopped";
constexpr char kStatusRequest[] = "Request Status";
constexpr char kFaceTrackLog[] = "test-recvfacetrack.txt";

// Matches a prefix only, so "started" counts as "start" and whatever follows the word is left to
// the caller. `block` must be zero-terminated; one shorter than `word` simply does not match.
bool StartsWith(const char* block, const char* word) {
    return std::strncmp(block, word, std::strlen(word)) == 0;
}

bool IsStart(const char* block, PeerKind kind) {
    return StartsWith(block, "start") || StartsWith(block, "START") ||
           (kind == PeerKind::kSensorManager && StartsWith(block, "Start"));
}

bool IsStop(const char* block, PeerKind kind) {
    return StartsWith(block, "stop") || StartsWith(block, "STOP") ||
           (kind == PeerKind::kSensorManager && StartsWith(block, "Stop"));
}

void StorePeriodStart(RecSound& r, long long seconds, int ms) {
    r.recording.periodStartSec = seconds;
    r.recording.periodStartMs = ms;
}

// Has two independent steps, and one block can trigger both: it opens a period when none is
// active, then, with a save interval below 1 and the run still on, it requests a cut of the
// period. A start that arrives during an active period can therefore still cut it.
void ApplyStart(RecSound& r, const char* block, PeerKind kind) {
    char word[16] = {};
    long long seconds = 0;
    int ms = 0;
    // The width 15 leaves room for the terminator in `word`. Conversions that fail leave the zeros
    // set above, so "start 1700000000 250" yields 1700000000 and 250, while a bare "start" yields
    // 0, which the tests below take as "no time sent".
    std::sscanf(block, "%15s %lld %d", word, &seconds, &ms);
    if (r.processingActive == 0) {
        // The time has to be stored before StartProcessing, which is told through its argument to
        // keep it.
        if (seconds > 0) StorePeriodStart(r, seconds, ms);
        // The controller always names the files after the stored period start;
        // the sensor manager only after a time it sent.
        const bool keepStart = kind == PeerKind::kController || seconds > 0;
        r.StartProcessing(keepStart ? 1 : 0);
    }
    if (r.saveIntervalMs < 1 && r.runFlag == 1) {
        if (seconds > 0) StorePeriodStart(r, seconds, ms);
        r.recording.periodCutRequest = 1;
    }
}

// A zero-terminated block of at most kBlockBytes received on `socket`; its
// length, 0 when the peer closed, -1 on failure.
long ReceiveBlock(int socket, char (&block)[kBlockBytes + 1]) {
    // The buffer is one byte longer than the most that is received, so clearing all of it
    // guarantees the terminator that the prefix tests, sscanf and "%s" rely on. It also removes
    // the tail of a longer earlier command.
    std::memset(block, 0, sizeof block);
    return net::Receive(socket, block, kBlockBytes);
}

// The end of a connection: not connected, a pause, both sockets closed.
void EndConnection(SocketEndpoint& e) {
    // Cleared before the pause and the close, so that SendSensorStatus already refuses to send
    // while the sockets are going away.
    e.connected = 0;
    sys::SleepMs(kCloseWaitMs);
    CloseEndpointSockets(e);
}

// A wait of `ms` that ends early when the run ends.
void PauseWhileRunning(const RecSound& r, int ms) {
    // Sleeps in steps of 10 ms: a wait of 2000 ms takes up to 200 steps, and the end of the run is
    // noticed after about one of them.
    for (int waited = 0; waited < ms && r.runFlag == 1; waited += 10) sys::SleepMs(10);
}

// An empty word means that the line ended too early. 31 characters still pass, 32 do not.
bool NumberFits(std::string_view word) {
    return !word.empty() && word.size() <= kMaxNumberChars;
}

// The next blank-separated word of `text` from `at` on; empty at the end.
std::string_view NextWord(std::string_view text, size_t& at) {
    while (at < text.size() && text[at] == ' ') ++at;
    // `at` stays behind the word, so repeated calls walk through the line. Only the space
    // separates; a tab would become part of a word.
    const size_t start = at;
    while (at < text.size() && text[at] != ' ') ++at;
    return text.substr(start, at - start);
}

// The copy supplies the terminator that strtod needs and a string_view does not promise. Text that
// does not begin with a number gives 0.0.
double ParseNumber(std::string_view word) {
    const std::string text(word);
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

void ApplyPeerCommand(RecSound& r, const char* block, PeerKind kind) {
    if (IsStart(block, kind)) ApplyStart(r, block, kind);
    if (IsStop(block, kind)) {
        r.StopProcessing();
        if (kind == PeerKind::kSensorManager) r.sensorManagerStatus = kStopped;
    }
}

std::string SensorStatusReply(const char* status) {
    return std::string("id audiotracker\nTYPE audiotracker\nSTATUS ") + status + "\n";
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// Reads the first five characters by position and the rest by words. In "W 1A a b 0.5 0.25" the
// digits give 16 * 1 + 10 = 26, "a" and "b" are skipped, and x and y become 0.5 and 0.25. `out` is
// written only after every check, so a rejected line leaves it unchanged.
bool ParseFaceTrackLine(std::string_view line, FaceTrackLine& out) {
    // With lines ending in "\r\n" the carriage return would otherwise stay in the word for y and
    // count towards its length limit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The length test keeps the reads of line[2] and line[3] and the start position 5 within the
    // line.
    if (line.size() < 5 || line[0] != 'W') return false;
    size_t at = 5;  // W, separator, two hex digits, separator
    NextWord(line, at);
    NextWord(line, at);
    const std::string_view x = NextWord(line, at);
    const std::string_view y = NextWord(line, at);
    if (!NumberFits(x) || !NumberFits(y)) return false;
    out.value = 16 * HexDigitValue(line[2]) + HexDigitValue(line[3]);
    out.x = ParseNumber(x);
    out.y = ParseNumber(y);
    return true;
}

void FaceTrackRing::Append(const char* data, size_t size) {
    pending_.append(data, size);
    // Trims from the front: 2000 waiting bytes plus 100 new ones make 2100, so the first 52 go.
    if (pending_.size() > kBytes) pending_.erase(0, pending_.size() - kBytes);
}

// Takes the oldest line out together with its line feed. Anything behind it waits for the next
// Append, which is how a line split over two receives is joined again.
bool FaceTrackRing::NextLine(std::string& line) {
    const size_t end = pending_.find('\n');
    if (end == std::string::npos) return false;
    line.assign(pending_, 0, end);
    pending_.erase(0, end + 1);
    return true;
}

// The outer loop makes one connection per pass, the inner one handles a block per receive until
// the peer closes, a receive fails or the run ends. EndConnection runs after a failed open as
// well, before the next attempt.
int RecSound::ReceiveControllerCommands() {
    char block[kBlockBytes + 1];
    while (runFlag == 1) {
        if (OpenSocket(controller, allowedPeers) == kOpenSocketOk) {
            controller.connected = 1;
            while (runFlag == 1 && ReceiveBlock(controller.sock, block) > 0) {
                // Blocks in another format are still received and then dropped, so the loop keeps
                // noticing when the peer closes.
                if (controller.format == kControllerFormatText)
                    ApplyPeerCommand(*this, block, PeerKind::kController);
            }
        }
        EndConnection(controller);
        PauseWhileRunning(*this, kControllerReopenMs);
    }
    return 0;
}

// Returns -1 without a connection, otherwise the result of the send. ServeSensorManager calls it
// for each status request.
int RecSound::SendSensorStatus() {
    if (sensorManager.connected <= 0) return -1;
    const std::string reply = SensorStatusReply(sensorManagerStatus.load());
    return static_cast<int>(SendToEndpoint(sensorManager, reply.data(), reply.size()));
}

int RecSound::ServeSensorManager() {
    sensorManagerStatus = kStopped;
    char block[kBlockBytes + 1];
    while (runFlag == 1) {
        sensorManager.connected = OpenSocket(sensorManager, allowedPeers) == kOpenSocketOk ? 1 : 0;
        while (sensorManager.connected > 0 && runFlag == 1) {
            if (ReceiveBlock(sensorManager.sock, block) <= 0) {
                std::printf("[SoundSep] Disconnected by Sensor Manager.\n");
                break;
            }
            if (IsStart(block, PeerKind::kSensorManager) ||
                IsStop(block, PeerKind::kSensorManager)) {
                std::printf("Received from Sensor Manager: %s", block);
                ApplyPeerCommand(*this, block, PeerKind::kSensorManager);
            } else if (StartsWith(block, kStatusRequest)) {
                SendSensorStatus();
            }
        }
        EndConnection(sensorManager);
        sensorManagerStatus = kStopped;
        PauseWhileRunning(*this, kReopenMs);
    }
    EndConnection(sensorManager);
    sensorManagerStatus = kStopped;
    return 0;
}

int RecSound::ReceiveFaceTrack() {
    // The clamp keeps the index inside the records: channel -1, for example, uses record 0.
    FeatExtr& rec = myFeatExtr[std::clamp(channel, 0, kAnalysisRecords - 1)];
    std::atomic_ref<int16_t> faceValue(rec.trackedFaceValue);
    // -1 stands for "no face yet". It cannot be confused with a received value, because two hex
    // digits give 0 to 255.
    faceValue = -1;
    std::FILE* log = debugLevel == 1 ? std::fopen(kFaceTrackLog, "w") : nullptr;
    FaceTrackRing ring;
    char block[FaceTrackRing::kBytes];
    std::string line;
    while (runFlag == 1) {
        if (OpenSocket(faceTrack, allowedPeers) == kOpenSocketOk) {
            faceTrack.connected = 1;
            for (;;) {
                const long n = net::Receive(faceTrack.sock, block, sizeof block);
                // The run flag is tested after the blocking receive, so a block that arrives once
                // the run has ended is not evaluated.
                if (n <= 0 || runFlag != 1) break;
                if (faceTrack.format != kFaceTrackOstrel) continue;
                ring.Append(block, static_cast<size_t>(n));
                // One block may complete several lines or none. All complete ones are taken, and
                // the last valid one decides the face value.
                while (ring.NextLine(line)) {
                    FaceTrackLine face;
                    if (!ParseFaceTrackLine(line, face)) continue;
                    faceValue = static_cast<int16_t>(face.value);
                    if (log != nullptr)
                        std::fprintf(log, "%d\t%.6f\t%.6f\n", face.value, face.x, face.y);
                }
            }
        } else if (log != nullptr) {
            std::fputs("connection error\n", log);
        }
        EndConnection(faceTrack);
        PauseWhileRunning(*this, kReopenMs);
    }
    if (log != nullptr) std::fclose(log);
    return 0;
}

}  // namespace kelvora
