// The connection threads of an engine's robot link and prosody link
// (RecSound::ConnectRobot, RecSound::ConnectProsody): open the link (connect,
// or accept one peer that "[allowed peers]" admits), greet the peer as its
// robot type or prosody format needs, start the timers that send on it, then
// read and discard what the peer sends until it closes; after a loss wait
// 200 ms plus 2 s and try again, for as long as the engine runs.
//
// The greeting of robot type 1 carries the "[robot auth token]"; nothing
// here writes it to a log.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "motion/robot_type.h"
#include "online/common/debug_log.h"
#include "online/engine/motion_timing.h"
#include "online/engine/rec_sound.h"
#include "platform/net/socket_send.h"

namespace kelvora {

namespace {

constexpr int kLinkDebugLevel = 1;
constexpr const char* kRobotDebugFile = "test-sendmotion.txt";
constexpr const char* kProsodyDebugFile = "test-sendprosody.txt";
constexpr const char* kMotionCommandLogFile = "motioncommand-log.txt";
constexpr int kSettleWaitMs = 200;   // after a loss, before the sockets close
constexpr int kRetryWaitMs = 2000;   // before the next attempt
constexpr int kEnableWaitMs = 1000;  // between the two greeting lines of type 1
constexpr int kIdleBlinkPeriodMs = 20;
constexpr size_t kGreetingReadBytes = 256;  // the robot's first block, ignored
constexpr size_t kRobotReadBytes = 128;
constexpr size_t kProsodyReadBytes = 1460;
constexpr size_t kBlockBytes = 1460;  // the zero-filled greeting block
constexpr char kMultipleLines[] = "AM 1.1 MULTIPLE_LINES\n";
constexpr int kProsodyLayer2 = 10;  // "[prosody format]" layer2

void LinkLog(const RecSound& r, const char* file, const char* format, ...) {
    if (r.debugLevel != kLinkDebugLevel) return;
    va_list args;
    va_start(args, format);
    AppendDebugLogV(file, format, args);
    va_end(args);
}

// Opens the link as TCP whatever "[motion socket]" says.
bool OpenLink(RecSound& r, SocketEndpoint& e) {
    return OpenSocket(e.listenSock, e.host, e.port, e.sock, e.address, 0, r.allowedPeers) ==
           kOpenSocketOk;
}

void SendText(const SocketEndpoint& e, const std::string& text) {
    net::SendBytes(e.sock.load(), text.data(), text.size());
}

// "AM 1.1 MULTIPLE_LINES\n" in a zeroed 1460-byte block, sent whole.
void SendMultipleLinesBlock(const SocketEndpoint& e) {
    std::vector<char> block(kBlockBytes, '\0');
    std::memcpy(block.data(), kMultipleLines, sizeof kMultipleLines - 1);
    net::SendBytes(e.sock.load(), block.data(), block.size());
}

void GreetRobot(RecSound& r) {
    SocketEndpoint& e = r.robot;
    switch (r.robot.format) {
        case kRobotQuintar: {
            std::vector<char> hello(kGreetingReadBytes);
            net::Receive(e.sock.load(), hello.data(), hello.size());
            SendText(e, "AUTH " + r.robotAuthToken + "\r\n");
            linkWait(r, kEnableWaitMs);
            SendText(e, "MOVE HEAD ENABLE\r\n");
            break;
        }
        case kRobotBeaglebone:
            SendText(e, "S\n");
            break;
        case kRobotLayer2:
            SendMultipleLinesBlock(e);
            break;
        default:
            break;
    }
}

// Reads and discards until the peer closes, the read fails or the run ends.
void DiscardUntilClosed(RecSound& r, SocketEndpoint& e, size_t bytes) {
    std::vector<char> buffer(bytes);
    while (e.connected != 0 && r.runFlag == 1) {
        if (net::Receive(e.sock.load(), buffer.data(), buffer.size()) <= 0) break;
    }
}

void OpenMotionCommandLog(RecSound& r) {
    if (r.saveMotionCommand != 1) return;
    std::lock_guard lock(r.robotSendMutex);
    if (r.motionCommandLog == nullptr) r.motionCommandLog = std::fopen(kMotionCommandLogFile, "a");
}

// After a loss or at the end: the link down, the idle blinks stopped, both
// sockets closed (-1), the motion-command log ended.
void CleanUpRobotLink(RecSound& r) {
    r.robot.connected = 0;
    linkWait(r, kSettleWaitMs);
    StopEngineTimer(r.idleBlinkTimer);
    std::lock_guard lock(r.robotSendMutex);
    CloseEndpointSockets(r.robot);
    if (r.saveMotionCommand == 1 && r.motionCommandLog != nullptr) {
        std::fputs("\n", r.motionCommandLog);
        std::fclose(r.motionCommandLog);
        r.motionCommandLog = nullptr;
    }
}

// One attempt: open, greet, start the timers, watch the link, clean up.
void RobotLinkAttempt(RecSound& r) {
    LinkLog(r, kRobotDebugFile, "try to connect\n");
    OpenMotionCommandLog(r);
    if (!OpenLink(r, r.robot)) {
        LinkLog(r, kRobotDebugFile, "error during connection\n");
        CleanUpRobotLink(r);
        return;
    }
    r.robot.connected = 1;
    LinkLog(r, kRobotDebugFile, "connected\n");
    GreetRobot(r);
    // The idle blinks always serve the main engine.
    StartEngineTimer(r.idleBlinkTimer, kIdleBlinkPeriodMs, engineTimerProcs.idleBlink, 0);
    // In play-selection mode the selection's start starts the motion timer.
    if (r.playSelectionMode == 0 && r.robot.format != kRobotNone)
        r.StartMotionTimer(MotionTimerPeriod(r.robot.format));
    DiscardUntilClosed(r, r.robot, kRobotReadBytes);
    CleanUpRobotLink(r);
}

void CloseProsodyLink(RecSound& r) {
    r.prosody.connected = 0;
    linkWait(r, kSettleWaitMs);
    CloseEndpointSockets(r.prosody);
}

void ProsodyLinkAttempt(RecSound& r) {
    LinkLog(r, kProsodyDebugFile, "try to connect\n");
    if (!OpenLink(r, r.prosody)) {
        LinkLog(r, kProsodyDebugFile, "error during connection\n");
        CloseProsodyLink(r);
        return;
    }
    r.prosody.connected = 1;
    LinkLog(r, kProsodyDebugFile, "connected\n");
    if (r.prosody.format == kProsodyLayer2) SendMultipleLinesBlock(r.prosody);
    // The timer stops itself once it finds the link down.
    if (r.playSelectionMode == 0 && r.prosody.format != 0 && r.inputAsynchronous == 0)
        r.StartProsodyTimer();
    DiscardUntilClosed(r, r.prosody, kProsodyReadBytes);
    CloseProsodyLink(r);
}

}  // namespace

int RecSound::ConnectRobot() {
    while (runFlag == 1) {
        RobotLinkAttempt(*this);
        if (runFlag != 1) break;
        linkWait(*this, kRetryWaitMs);
    }
    CleanUpRobotLink(*this);
    return 0;
}

int RecSound::ConnectProsody() {
    while (runFlag == 1) {
        ProsodyLinkAttempt(*this);
        if (runFlag != 1) break;
        linkWait(*this, kRetryWaitMs);
    }
    return 0;
}

}  // namespace kelvora
