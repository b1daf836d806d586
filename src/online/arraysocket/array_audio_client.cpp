// recvAudio: the array engine's audio client and its packet parser.
#include "online/arraysocket/array_audio_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "online/arraysocket/array_audio_saver.h"
#include "online/arraysocket/array_monitor_player.h"
#include "platform/net/socket.h"
#include "platform/net/socket_send.h"
#include "platform/net/tcp_endpoint.h"
#include "platform/sys/local_time.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kRequestPauseMs = 100;  // between the connection and the request
constexpr int kRetryPauseMs = 2000;   // between two connection attempts
constexpr int kRetrySliceMs = 50;     // the pause looks at the stop request this often
constexpr int kDebugLevelAudio = 5;

// The listening socket of the server role (empty "[audio host]").
std::atomic<int> audioListenSocket{net::kNoSocket};

int16_t ReadInt16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

// 160 little-endian samples to `ring` at `position`.
void CopyHop(const uint8_t* p, int16_t* ring) {
    for (int i = 0; i < ArraySocket::kHopSamples; ++i) ring[i] = ReadInt16(p + 2 * i);
}

bool StopRaised(const ArraySocket& s) {
    return s.stopRequest.load(std::memory_order_acquire) != 0;
}

// Sleeps in slices, so a stop request ends the pause within about 50 ms instead of the full 2 s.
void PauseUnlessStopped(const ArraySocket& s, int ms) {
    for (int waited = 0; waited < ms && !StopRaised(s); waited += kRetrySliceMs)
        sys::SleepMs(kRetrySliceMs);
}

// "\r[receive audio]MM/DD hh:mm" once per wall-clock minute.
void PrintMinuteLine(int& lastMinute) {
    const sys::LocalTime now = sys::NowLocal();
    if (now.minute == lastMinute) return;
    lastMinute = now.minute;
    std::fprintf(stderr, "\r[receive audio]%02d/%02d %02d:%02d", now.month, now.day, now.hour,
                 now.minute);
}

// Steps 2 and 3: a connection, the request and, without a controller, a
// recording period. False when no connection came.
bool Connect(ArraySocket& s, net::PeerCheck& peers, FILE* debug) {
    // Without "[audio port]" there is nothing to connect to or listen on.
    if (s.audioPort < 0 || s.audioPort > 65535) return false;
    // In the server role the endpoint listens and the accepted peer lands in audioSocket; as a
    // client both arguments below are the same audioSocket.
    std::atomic<int>& endpoint = s.audioHost.empty() ? audioListenSocket : s.audioSocket;
    if (endpoint.load() == net::kNoSocket) endpoint = net::CreateSocket(net::SocketKind::kTcp);
    // Checked after the socket exists: the closing order raises the stop first and then wakes the
    // listener, so a wake that found no socket yet is caught here.
    if (StopRaised(s)) return false;
    net::Ipv4Endpoint where;
    if (net::TcpEndpointOpen(endpoint, s.audioHost, static_cast<uint16_t>(s.audioPort),
                             s.audioSocket, where, peers, net::TcpProgress::kFourLines) != 0)
        return false;
    sys::SleepMs(kRequestPauseMs);
    const std::string request = BuildAudioRequest(s);
    net::SendBytes(s.audioSocket.load(), request.data(), request.size());
    if (debug) std::fprintf(debug, "[recvAudio] Sent:%s", request.c_str());
    if (s.audioFiles.saveInterval > 0 && s.controllerFormat == 0) StartRecordingPeriod(0);
    return true;
}

// Step 6: receives until the peer closes or the engine stops.
void ReceiveLoop(ArraySocket& s, FILE* debug) {
    AudioStreamParser parser;
    parser.debug = debug;
    int lastMinute = -1;
    while (!StopRaised(s)) {
        // Asking for at most packetBytes keeps the size limit StoreReceivedBytes relies on; a
        // receive may still hold part of a packet or straddle two.
        const long got = net::Receive(s.audioSocket.load(), s.packetBuffer.data(),
                                      static_cast<size_t>(s.packetBytes));
        if (got <= 0) {
            std::fprintf(stderr, "[recvAudio] Disconnected by Audio socket.\n");
            if (debug) std::fprintf(debug, "[recvAudio] Disconnected by Audio socket.\n");
            s.audioConnected = 0;
            return;
        }
        PrintMinuteLine(lastMinute);
        StoreReceivedBytes(s, parser, s.packetBuffer.data(), static_cast<int>(got));
    }
}

}  // namespace

int PacketLatencyMs(int32_t seconds, int millis) {
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // A stamp of 1000 s and 250 ms read at 1000400 ms gives 150. The result is negative when the
    // sender's clock is ahead of this one.
    return static_cast<int>(now - (static_cast<int64_t>(seconds) * 1000 + millis));
}

std::string BuildAudioRequest(const ArraySocket& s) {
    std::string text = "channels=";
    for (int c : s.selectedChannels)
        if (c != 0) text += std::to_string(c) + ",";
    text += "\n";
    // Channels 1, 0 and 3 give "channels=1,3," and a newline; the zeros after it bring the request
    // to its fixed 1460 bytes.
    text.resize(kAudioRequestBytes, '\0');
    return text;
}

// RecvAudio calls this after each connection attempt and before the first receive, so no new
// samples are wiped. If the wait for the readers fails, the positions and rings keep their old
// content.
void ResetAudioStream(ArraySocket& s) {
    // The readers of the last connection are done before the rings are zeroed.
    if (!s.WaitForRingReaders()) return;
    s.byteRingWriteIndex = 0;
    s.ringWriteCounter = 0;
    s.processedCounter = 0;
    s.separationCounter = 0;
    s.musicPosition = 0;
    s.saverPosition = 0;
    s.lastPacketCounter = 0;
    for (std::atomic<int>& c : s.separatedCounter) c = 0;
    // A delay of 500 at 16000 Hz gives -8000, which wraps to 312000 in a ring of 320000. Only one
    // ring length is added, so the delay must stay within the ring's duration.
    int player = static_cast<int>(-s.audioPlayerDelay / 1000.0 * s.sampleRate);
    if (player < 0) player += s.ringLength;
    s.playerPosition = player;
    for (std::vector<int16_t>& ring : s.rings) std::fill(ring.begin(), ring.end(), 0);
    for (std::vector<int16_t>& ring : s.playerRings) std::fill(ring.begin(), ring.end(), 0);
}

void ParseAudioPacket(ArraySocket& s, const uint8_t* packet, FILE* debug) {
    const int32_t seconds = ReadInt32(packet + 2);
    const int16_t millis = ReadInt16(packet + 6);
    const int32_t counter = ReadInt32(packet + 8);
    const int write = s.ringWriteCounter.load(std::memory_order_relaxed);
    // One slot per hop of 160 samples: write position 480 is slot 3. The relay finds the stamp and
    // counter again by the same division.
    const size_t slot = static_cast<size_t>(write / ArraySocket::kHopSamples);
    s.slotSeconds[slot] = seconds;
    s.slotMillis[slot] = millis;
    s.slotCounter[slot] = counter;
    const int last = s.lastPacketCounter.load(std::memory_order_relaxed);
    // A jump in the counter is printed and the packet is stored all the same. After a reset the
    // last counter is 0, so a connection's first packet prints nothing.
    if (counter != last + 1 && last > 0)
        std::fprintf(stderr, "%d %d %d.%03d\n", last, counter, seconds, millis);
    s.lastPacketCounter = counter;
    if (debug)
        std::fprintf(debug, "%d\t%d.%03d\tbefore\t", PacketLatencyMs(seconds, millis), seconds,
                     millis);

    const uint8_t* p = packet + ArraySocket::kPacketHeaderBytes;
    for (std::vector<int16_t>& ring : s.rings) {
        CopyHop(p, ring.data() + write);
        p += s.hopBytes;
    }
    for (std::vector<int16_t>& ring : s.playerRings) {
        CopyHop(p, ring.data() + write);
        p += s.hopBytes;
    }
    // The position moves in whole hops from 0, so with a ring length that is a multiple of 160 it
    // lands exactly on the end: 319840 + 160 wraps to 0.
    int next = write + ArraySocket::kHopSamples;
    if (next >= s.ringLength) next = 0;
    // The release store comes after the samples, stamp and counter, so a reader that acquires this
    // position finds the whole hop written.
    s.ringWriteCounter.store(next, std::memory_order_release);
    if (debug)
        std::fprintf(debug, "%d\tafter\t%d\n", PacketLatencyMs(seconds, millis),
                     next / ArraySocket::kHopSamples);
}

void StoreReceivedBytes(ArraySocket& s, AudioStreamParser& parser, const uint8_t* data, int size) {
    int write = s.byteRingWriteIndex.load(std::memory_order_relaxed);
    for (int done = 0; done < size;) {
        // At the end of the byte ring the block is split: with 100 bytes left and 300 received,
        // 100 go to the end and 200 to the start.
        const int part = std::min(size - done, s.byteRingSize - write);
        std::memcpy(s.byteRing.data() + write, data + done, static_cast<size_t>(part));
        done += part;
        write += part;
        if (write >= s.byteRingSize) write = 0;
    }
    s.byteRingWriteIndex = write;
    // A remainder shorter than a packet stays counted here until later receives complete it: 700
    // bytes received twice, with packets of 1000, parse one packet and leave 400.
    parser.unparsed += size;
    // Packets start at multiples of packetBytes and the ring holds a whole
    // number of them, so a packet never wraps.
    while (parser.unparsed >= s.packetBytes && !StopRaised(s)) {
        ParseAudioPacket(s, s.byteRing.data() + parser.parseOffset, parser.debug);
        parser.parseOffset += s.packetBytes;
        if (parser.parseOffset >= s.byteRingSize) parser.parseOffset = 0;
        parser.unparsed -= s.packetBytes;
    }
}

void RecvAudio() {
    ArraySocket& s = *myArraySocket;
    FILE* debug = nullptr;
    net::PeerCheck peers;
    peers.Configure(s.allowedPeers, "[recvAudio]", "\"[allowed peers]\" in config-arraysocket.txt");
    if (s.audioPort < 0 || s.audioPort > 65535)
        std::fprintf(stderr, "[recvAudio] no [audio port] set: not connecting\n");
    while (!StopRaised(s)) {
        // The file is opened once, at the first pass that finds the level set, and stays open over
        // reconnects.
        if (s.debugLevel == kDebugLevelAudio && debug == nullptr)
            debug = std::fopen("debug_receiveAudioData.txt", "w");
        const bool connected = Connect(s, peers, debug);
        ResetAudioStream(s);
        if (connected) {
            s.audioConnected = 1;
            // Primed after the reset, which sets the player position, and before the first packet
            // is filed.
            if (s.audioPlayerOn == 1) MonitorPlayer().Prime();
            ReceiveLoop(s, debug);
        }
        s.audioConnected = 0;
        net::ShutdownField(s.audioSocket);
        net::CloseField(s.audioSocket);
        PauseUnlessStopped(s, kRetryPauseMs);
    }
    // The loop closes only audioSocket, so the server role's listening socket is closed here, once
    // the thread is done.
    net::CloseField(audioListenSocket);
    if (debug) {
        std::fprintf(debug, "[recvAudio] quit: %d\n", s.stopRequest.load());
        std::fclose(debug);
    }
}

void WakeAudioListener() {
    net::ShutdownWhenListening(audioListenSocket, 0);
}

}  // namespace kelvora
