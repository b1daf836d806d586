// The audio-out relay of the array engine: its listening thread, its sender
// thread with the 1 ms tick, the request parser and the packet builder.
#include "online/arraysocket/array_audio_out_relay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/net/socket.h"
#include "platform/net/socket_send.h"
#include "platform/net/tcp_endpoint.h"
#include "platform/sys/process.h"
#include "platform/timer/periodic_timer.h"

namespace kelvora {

namespace {

constexpr char kRequestPrefix[] = "channels=";
constexpr size_t kMaxNumberChars = 7;
constexpr int kMaxChannelNumber = 63;
constexpr int kRetryMs = 2000;       // after a failed open
constexpr int kReconnectMs = 200;    // after a client has gone
constexpr int kSenderPollMs = 10;    // the sender's wait while connected
constexpr int kReceivePollMs = 100;  // the receive loop looks at the stop request
constexpr int kTimerPeriodMs = 1;
constexpr size_t kReceiveBytes = 1460;
constexpr int kDebugConnection = 10;  // "[debug]" levels
constexpr int kDebugLines = 1;
constexpr int kDebugSender = 11;

// The request tables are written by the relay thread and read by the tick:
// the lock keeps a half-written request off the wire.
std::mutex requestMutex;
std::atomic<int> listenSocket{kNoArraySocket};
std::atomic<int> listenRounds{0};

bool StopRaised(const ArraySocket& s) {
    return s.stopRequest.load(std::memory_order_acquire) != 0;
}

void PauseUnlessStopped(const ArraySocket& s, int ms) {
    for (int waited = 0; waited < ms && !StopRaised(s); waited += kSenderPollMs)
        sys::SleepMs(kSenderPollMs);
}

// A file that cannot be opened loses the line. A format may use fewer than four numbers, as
// fprintf ignores the rest.
void AppendDebugLine(const char* name, const char* format, int a, int b, int c = 0, int d = 0) {
    FILE* f = std::fopen(name, "a");
    if (f == nullptr) return;
    std::fprintf(f, format, a, b, c, d);
    std::fclose(f);
}

void PutInt16(char* p, int v) {
    const auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<char>(u & 0xff);
    p[1] = static_cast<char>(u >> 8);
}

void PutInt32(char* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((u >> (8 * i)) & 0xff);
}

int HeaderBytes(int format) {
    return format == kAudioOutWav16 ? 16 : ArraySocket::kPacketHeaderBytes;
}

// The ring of channel n (1-based): array channels first, then player channels.
const std::vector<int16_t>* ChannelRing(const ArraySocket& s, int n) {
    // With 8 array rings, channel 8 is rings[7] and channel 9 is playerRings[0]. Numbers start at
    // 1.
    const size_t index = static_cast<size_t>(n - 1);
    if (index < s.rings.size()) return &s.rings[index];
    const size_t player = index - s.rings.size();
    if (player < s.playerRings.size()) return &s.playerRings[player];
    return nullptr;
}

RelayRequest CurrentRequest(const ArraySocket& s) {
    std::lock_guard<std::mutex> lock(requestMutex);
    RelayRequest r;
    r.count = s.audioOutRequestCount[kRelayClient];
    r.flags = s.audioOutChannelFlags[kRelayClient];
    return r;
}

// Receives from the client until it goes or the engine stops.
void ServeClient(ArraySocket& s, int client) {
    // The buffer belongs to this client, so an unfinished line of one client cannot run into the
    // next client's request.
    RelayLineBuffer lines;
    char block[kReceiveBytes];
    while (!StopRaised(s)) {
        // The wait is cut to 100 ms so that the stop request is seen while the client sends
        // nothing.
        const int ready = net::WaitReadable(client, kReceivePollMs);
        if (ready == 0) continue;
        const long got = ready < 0 ? -1 : net::Receive(client, block, sizeof block);
        if (got <= 0) {
            std::printf("[AudioTracker] Disconnected by Audio server <%s:%d>\n",
                        s.audioOutHost.c_str(), s.audioOutPort);
            std::fflush(stdout);
            return;
        }
        lines.Add(s, std::string_view(block, static_cast<size_t>(got)));
    }
}

// One round: listen, take one client, serve it. False when the open failed.
bool RelayRound(ArraySocket& s, net::PeerCheck& peers) {
    const size_t k = kRelayClient;
    s.audioOutConnected[k] = 0;
    if (s.debugLevel == kDebugConnection)
        AppendDebugLine("test-audiooutconnection.txt", "[audio out]%d\t%d(before connection)\n", 0,
                        s.audioOutClients[k].load());
    listenSocket = net::CreateSocket(net::SocketKind::kTcp);
    listenRounds.fetch_add(1);
    // The stop is looked at again once the socket is stored, so a stop raised while it was being
    // made does not lead into the open.
    if (StopRaised(s)) {
        net::CloseField(listenSocket);
        return true;
    }
    net::Ipv4Endpoint where;
    if (net::TcpEndpointOpen(listenSocket, s.audioOutHost, static_cast<uint16_t>(s.audioOutPort),
                             s.audioOutClients[k], where, peers,
                             net::TcpProgress::kTwoLines) != 0) {
        net::CloseField(listenSocket);
        return false;
    }
    // The old client's request goes before the flag rises and the sender starts, so a new client
    // gets nothing until it has asked.
    ClearRelayRequest(s);
    // Set before the sender starts, because its loop runs only while this is 1.
    s.audioOutConnected[k] = 1;
    std::thread sender([] { AudioOutRelaySenderThread(kRelayClient); });
    if (s.debugLevel == kDebugLines)
        AppendDebugLine(
            "test-audiooutconnection.txt", "[audio out]%d\t%d\t%d\t%d(after connection)\n", 0,
            s.audioOutClients[k].load(), s.audioOutConnected[k].load(), listenSocket.load());
    ServeClient(s, s.audioOutClients[k].load());
    // Clearing the flag ends the sender's loop. The join must come before the client socket is
    // closed below, as the sender's timer writes to that socket.
    s.audioOutConnected[k] = 0;
    sender.join();
    PauseUnlessStopped(s, kReconnectMs);
    if (s.debugLevel == kDebugLines)
        AppendDebugLine("test-audiooutconnection.txt", "%d\t%d\t%d(disconnection)\n", 0,
                        s.audioOutClients[k].load(), listenSocket.load());
    net::ShutdownField(s.audioOutClients[k]);
    net::CloseField(s.audioOutClients[k]);
    net::ShutdownField(listenSocket);
    net::CloseField(listenSocket);
    return true;
}

}  // namespace

// Without the prefix the request is left untouched. Otherwise "channels=1,3,3,70" gives count 4
// with only flags 1 and 3 set: repeated and out-of-range items are counted too, and the count
// fixes the size of the packets sent.
bool ParseRelayRequest(std::string_view line, RelayRequest& request) {
    const std::string_view prefix(kRequestPrefix);
    if (line.substr(0, prefix.size()) != prefix) return false;
    request = RelayRequest{};
    std::string_view rest = line.substr(prefix.size());
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (item.empty()) continue;
        ++request.count;
        // Seven digits keep n at 9999999 or less, so the sum below cannot overflow an int. A
        // longer item has been counted but sets no flag.
        if (item.size() > kMaxNumberChars) continue;
        int n = 0;
        bool digits = true;
        for (char c : item) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            n = n * 10 + (c - '0');
        }
        if (digits && n >= 1 && n <= kMaxChannelNumber) request.flags[static_cast<size_t>(n)] = 1;
    }
    return true;
}

void ApplyRelayRequest(ArraySocket& s, const RelayRequest& request) {
    {
        // Count and flags change under one lock, so the tick never sees the count of one request
        // with the flags of another.
        std::lock_guard<std::mutex> lock(requestMutex);
        s.audioOutRequestCount[kRelayClient] = request.count;
        s.audioOutChannelFlags[kRelayClient] = request.flags;
    }
    // The count may exceed the highest channel in the flag table, so the printout stops at 63.
    const int shown = std::min(request.count, kMaxChannelNumber);
    for (int n = 1; n <= shown; ++n) std::printf("%d,", request.flags[static_cast<size_t>(n)]);
    std::printf("\n");
    std::fflush(stdout);
    // Raised last: a tick that sees 1 finds the tables filled.
    s.audioOutReady[kRelayClient] = 1;
}

void ClearRelayRequest(ArraySocket& s) {
    std::lock_guard<std::mutex> lock(requestMutex);
    s.audioOutRequestCount[kRelayClient] = 0;
    s.audioOutChannelFlags[kRelayClient] = {};
    s.audioOutReady[kRelayClient] = 0;
}

// Lines are put together across receives, as one block may hold half a request or several. A line
// longer than kMaxLine is dropped whole at its newline, since a number cut short could name the
// wrong channel.
void RelayLineBuffer::Add(ArraySocket& s, std::string_view bytes) {
    for (char c : bytes) {
        if (c != '\n') {
            if (line_.size() < kMaxLine)
                line_.push_back(c);
            else
                overflowed_ = true;
            continue;
        }
        RelayRequest request;
        if (!overflowed_ && ParseRelayRequest(line_, request)) ApplyRelayRequest(s, request);
        line_.clear();
        overflowed_ = false;
    }
}

std::string RelayPacket(const ArraySocket& s, int position) {
    // One copy serves both the size and the flags, so a request that arrives meanwhile cannot make
    // them disagree.
    const RelayRequest request = CurrentRequest(s);
    const int header = HeaderBytes(s.audioOutFormat);
    // Zero-filled for count hops: with hopBytes 320, a 16-byte header and count 3 it is 976 bytes,
    // and hops that no channel fills stay silent.
    std::string packet(static_cast<size_t>(header + request.count * s.hopBytes), '\0');
    const size_t slot = static_cast<size_t>(position / ArraySocket::kHopSamples);
    char* p = packet.data();
    if (s.audioOutFormat == kAudioOutArray) {
        PutInt16(p, s.sensorId);
        PutInt32(p + 2, s.slotSeconds[slot]);
        PutInt16(p + 6, s.slotMillis[slot]);
        PutInt32(p + 8, s.slotCounter[slot]);
    } else if (s.audioOutFormat == kAudioOutWav16) {
        PutInt32(p, s.slotSeconds[slot]);
        PutInt32(p + 6, s.slotCounter[slot]);
    }
    size_t offset = static_cast<size_t>(header);
    // Channels go out in rising number whatever the order asked for. One without a ring is skipped
    // and the next moves up, so the silence gathers at the end of the packet.
    for (int n = 1; n <= kMaxChannelNumber && offset < packet.size(); ++n) {
        if (request.flags[static_cast<size_t>(n)] == 0) continue;
        const std::vector<int16_t>* ring = ChannelRing(s, n);
        if (ring == nullptr) continue;
        const size_t bytes = std::min(static_cast<size_t>(s.hopBytes), packet.size() - offset);
        std::memcpy(p + offset, ring->data() + position, bytes);
        offset += bytes;
    }
    return packet;
}

// Sends at most one hop per call. With a call every 1 ms against a new hop every 10 ms, a relay
// that fell behind can catch up.
bool AudioOutRelayTick(ArraySocket& s, RelayTickState& state) {
    // A tick that comes while another is still at work leaves at once; the hop it would have sent
    // goes with a later tick.
    if (state.ticking.exchange(1) != 0) return false;
    const size_t k = kRelayClient;
    const int write = s.ringWriteCounter.load(std::memory_order_acquire);
    const int position = s.relayPosition[k].load();
    bool sent = false;
    if (s.audioOutReady[k].load() != 1) {
        // Until a request is there the position follows the writer, rounded down to a hop (1000
        // gives 960), so the client starts with live audio.
        s.relayPosition[k] = write - write % ArraySocket::kHopSamples;
    } else if (const RingPass pass(s);
               position != write && s.engineRunning.load() == 1 && !StopRaised(s)) {
        // The pass declared in the condition lives to the end of the branch, so it covers both the
        // copy from the rings and the send.
        const std::string packet = RelayPacket(s, position);
        // A request without channels sends nothing, but the position still moves on.
        if (CurrentRequest(s).count > 0) {
            net::SendBytes(s.audioOutClients[k].load(), packet.data(), packet.size());
            sent = true;
        }
        int next = position + ArraySocket::kHopSamples;
        if (next >= s.ringLength) next = 0;
        s.relayPosition[k] = next;
    }
    state.ticking = 0;
    return sent;
}

int AudioOutRelaySenderThread(int slot) {
    ArraySocket& s = *myArraySocket;
    const size_t k = static_cast<size_t>(slot);
    const int write = s.ringWriteCounter.load(std::memory_order_acquire);
    const int start = write - write % ArraySocket::kHopSamples;
    if (s.debugLevel == kDebugSender) {
        const std::string name = "test_out" + std::to_string(slot) + ".txt";
        AppendDebugLine(name.c_str(), "%d\t%d\n", write, start);
    }
    s.relayPosition[k] = start;
    if (timer::MinimumResolutionMs() < 1) return -3;
    RelayTickState state;
    const int timer = timer::Start(kTimerPeriodMs, [&s, &state] { AudioOutRelayTick(s, state); });
    if (timer == 0) std::fprintf(stderr, "[ArraySocket] audio-out timer did not start\n");
    while (s.audioOutConnected[k].load() == 1 && !StopRaised(s)) sys::SleepMs(kSenderPollMs);
    // The callback holds the tick state by reference, so the timer is stopped before that state
    // goes out of scope.
    timer::Stop(timer);
    return 0;
}

std::atomic<int>& AudioOutListenSocket() {
    return listenSocket;
}

int AudioOutListenRounds() {
    return listenRounds.load();
}

void WakeAudioOutListener() {
    net::ShutdownWhenListening(listenSocket, 0);
}

void AudioOutRelayThread() {
    ArraySocket& s = *myArraySocket;
    net::PeerCheck peers;
    peers.Configure(s.allowedPeers, "[ArraySocket]",
                    "\"[allowed peers]\" in config-arraysocket.txt");
    // A round that served a client has made its own short pause; only a failed open waits the 2 s
    // here.
    while (!StopRaised(s))
        if (!RelayRound(s, peers)) PauseUnlessStopped(s, kRetryMs);
}

}  // namespace kelvora
