// The connection threads of the output and output2 peers
// (RecSound::ConnectPlayer, RecSound::ConnectPlayer2): connect (or accept one
// player), greet it, read its replies, and reconnect every 2.2 s for as long
// as the engine runs.
//
// The player's replies start and stop recording periods, so a server-role
// engine accepts only the peers OpenSocket admits ("[allowed peers]",
// loopback only without it).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "online/common/debug_log.h"
#include "online/engine/output_packets.h"
#include "online/engine/output_stream_frames.h"
#include "online/engine/rec_sound.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kConnectDebugLevel = 9;
constexpr const char* kConnectLogName = "test-connectplayerserver.txt";
constexpr int kReplyPollMs = 100;     // a reply wait; the run flag is looked at in between
constexpr int kUdpRoundMs = 100;      // a UDP peer sends no replies
constexpr int kLostPeerWaitMs = 200;  // before the sockets are closed
constexpr int kRetryWaitMs = 2000;    // before the next connection attempt
constexpr int kRunPollMs = 10;
constexpr int32_t kReplyStart = -1;  // int32 reply that starts a period
constexpr int32_t kReplyStop = -10;  // int32 reply that ends it

// The two connection threads differ only in these.
struct PlayerRole {
    SocketEndpoint RecSound::*endpoint;
    const char* tag;          // of the debug lines
    int32_t greeting;         // wav greeting packet type
    bool oneChannelGreeting;  // output2: one channel, 4 + F bytes
    size_t replyBytes;        // the most read per reply
    bool udpReadsReplies;     // output2 reads replies over UDP too
    bool textWavIgnoresReplies;
    bool endPacket;     // the -9 packet when a wav stream ends
    bool logOpenError;  // "error\n" after a failed open
};

constexpr PlayerRole kPlayer = {
    &RecSound::output, "[player]", kOutputGreeting, false, 5200, false, true, true, false};
constexpr PlayerRole kPlayer2 = {
    &RecSound::output2, "[player2]", kOutput2Greeting, true, 324, true, false, false, true};

void ConnectLog(const RecSound& r, const char* format, ...) {
    if (r.debugLevel != kConnectDebugLevel) return;
    va_list args;
    va_start(args, format);
    AppendDebugLogV(kConnectLogName, format, args);
    va_end(args);
}

// Sleeps `ms` in short steps; false as soon as the engine stops running.
bool SleepWhileRunning(const RecSound& r, int ms) {
    for (int waited = 0; waited < ms && r.runFlag == 1; waited += kRunPollMs)
        sys::SleepMs(kRunPollMs);
    return r.runFlag == 1;
}

size_t FrameBytes(const RecSound& r) {
    return static_cast<size_t>(std::max(r.frameBytes, 0));
}

// The wav greeting or end packet of a role.
void SendWavControl(const RecSound& r, const PlayerRole& role, const SocketEndpoint& e,
                    int32_t type) {
    const int channels =
        role.oneChannelGreeting ? 1 : std::clamp(r.outputChannels, 1, kMaxOutputChannels);
    SendWavControlPacket(e, type, channels, static_cast<int>(r.sampleRate), r.frameBytes);
}

// The fsync recogniser's "tof" and "start" packets, counted on standard output.
void SendFsyncOpening(const RecSound& r, const SocketEndpoint& e) {
    std::vector<uint8_t> packet(4 + FrameBytes(r));
    BuildFsyncControlPacket(kFsyncTof, packet.data(), packet.size());
    std::printf("%d bytes (tof) sent.\n",
                static_cast<int>(SendToEndpoint(e, packet.data(), packet.size())));
    BuildFsyncControlPacket(kFsyncStart, packet.data(), packet.size());
    std::printf("%d bytes (start) sent.\n",
                static_cast<int>(SendToEndpoint(e, packet.data(), packet.size())));
    std::fflush(stdout);
}

bool BeginsWith(const std::vector<char>& reply, long n, const char* word) {
    const size_t len = std::strlen(word);
    return n >= static_cast<long>(len) && std::memcmp(reply.data(), word, len) == 0;
}

int32_t FirstInt32(const std::vector<char>& reply) {
    const auto* b = reinterpret_cast<const uint8_t*>(reply.data());
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// A player's reply: "start", "START" or -1 opens a recording period, "stop",
// "STOP" or -10 closes it; both are looked for in every reply. Only when no
// controller peer drives the periods.
void HandleReply(RecSound& r, const std::vector<char>& reply, long n) {
    if (r.controller.format != kFormatNone) return;
    const int32_t code = n >= 4 ? FirstInt32(reply) : 0;
    if (BeginsWith(reply, n, "start") || BeginsWith(reply, n, "START") || code == kReplyStart)
        r.StartProcessing(0);
    if (BeginsWith(reply, n, "stop") || BeginsWith(reply, n, "STOP") || code == kReplyStop)
        r.StopProcessing();
}

// Reads the replies until the peer goes away or the engine stops.
void ReadReplies(RecSound& r, const PlayerRole& role, SocketEndpoint& e) {
    std::vector<char> reply(role.replyBytes);
    const bool udp = e.socketType == kUdpSocket;
    while (e.connected > 0 && r.runFlag == 1) {
        if (udp && !role.udpReadsReplies) {
            sys::SleepMs(kUdpRoundMs);
            continue;
        }
        const int s = e.sock.load();
        const int ready = net::WaitReadable(s, kReplyPollMs);
        if (ready == 0) continue;
        if (ready < 0) break;
        const long n = udp ? ReceiveFromAllowedPeer(s, reply.data(), reply.size(), r.allowedPeers)
                           : net::Receive(s, reply.data(), reply.size());
        if (n <= 0) {
            if (udp && n == 0 && r.runFlag == 1) continue;  // an empty datagram
            break;
        }
        if (role.textWavIgnoresReplies && e.format == kFormatTextWav) continue;
        HandleReply(r, reply, n);
    }
}

int RunPlayerConnection(RecSound& r, const PlayerRole& role) {
    SocketEndpoint& e = r.*role.endpoint;
    while (r.runFlag == 1) {
        ConnectLog(r, "%s%d\t%d\t<%s:%d>(before connection)\n", role.tag, e.sock.load(),
                   e.connected.load(), e.host.c_str(), e.port);
        if (OpenSocket(e, r.allowedPeers) != kOpenSocketOk) {
            e.connected = 0;
            if (role.logOpenError) ConnectLog(r, "error\n");
        } else {
            ConnectLog(r, "%s%d\t%d\t<%s:%d>(after connection)\n", role.tag, e.sock.load(),
                       e.listenSock.load(), e.host.c_str(), e.port);
            if (e.format == kFormatFsync) SendFsyncOpening(r, e);
            if (e.format == kFormatWav) SendWavControl(r, role, e, role.greeting);
            e.connected = 1;
            ConnectLog(r, "%s%d\t%d\t%d\t<%s:%d>(after connection)\n", role.tag, e.sock.load(),
                       e.listenSock.load(), e.connected.load(), e.host.c_str(), e.port);
            ReadReplies(r, role, e);
            if (role.endPacket && e.format == kFormatWav) SendWavControl(r, role, e, kEndPacket);
        }
        e.connected = 0;
        if (r.runFlag != 1) break;
        sys::SleepMs(kLostPeerWaitMs);
        CloseEndpointSockets(e);
        SleepWhileRunning(r, kRetryWaitMs);
    }
    e.connected = 0;
    sys::SleepMs(kLostPeerWaitMs);
    CloseEndpointSockets(e);
    return 0;
}

}  // namespace

int RecSound::ConnectPlayer() {
    return RunPlayerConnection(*this, kPlayer);
}

int RecSound::ConnectPlayer2() {
    return RunPlayerConnection(*this, kPlayer2);
}

}  // namespace kelvora
