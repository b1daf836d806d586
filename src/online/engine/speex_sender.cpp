// The Speex-coded UDP sender of the main engine ("[output format]" speex,
// RecSound::SendSpeexAudio). Without the echo canceller it relays the Speex
// packets the network input queued; with it, it sends the engine's own
// echo-cancelled voice: 100 ms (1600 samples at 16 kHz) per datagram, doubled
// to the codec's 32 kHz, with the header of the last queued packet.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "online/engine/rec_sound.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kSpeexDebugLevel = 1;
constexpr size_t kSpeexPacketBytes = 916;
constexpr size_t kSpeexHeaderBytes = 16;
constexpr size_t kSpeexBlockBytes = 450;  // one channel's Speex block
constexpr int kQueueEntries = 200;
constexpr int32_t kBlockSamples = 1600;    // samples per datagram
constexpr int32_t kCatchUpSamples = 4800;  // further behind: jump to the newest audio
constexpr int32_t kCatchUpBacklog = 3200;  // what is kept after the jump
constexpr auto kSenderPoll = std::chrono::microseconds(500);
constexpr int kRetryWaitMs = 100;

struct SpeexLog {
    std::FILE* file = nullptr;
    explicit SpeexLog(bool open) : file(open ? std::fopen("test_sendspeex.txt", "w") : nullptr) {}
    ~SpeexLog() {
        if (file != nullptr) std::fclose(file);
    }
    SpeexLog(const SpeexLog&) = delete;
    SpeexLog& operator=(const SpeexLog&) = delete;
    void Line(const char* format, int a, int b = 0, int c = 0) const {
        if (file != nullptr) std::fprintf(file, format, a, b, c);
    }
};

// The sender speaks UDP whatever "[output socket]" says.
long SendDatagram(const RecSound& r, const std::array<uint8_t, kSpeexPacketBytes>& packet) {
    return net::SendTo(r.output.sock.load(), packet.data(), packet.size(), r.output.address);
}

// Relays one queued packet, or waits when the queue is empty.
void RelayQueuedPacket(RecSound& r, const SpeexLog& log) {
    const int32_t read = r.packetReadIndex;
    if (read == r.packetWriteIndex) {
        std::this_thread::sleep_for(kSenderPoll);
        return;
    }
    if (r.output.format == kFormatSpeex &&
        (static_cast<size_t>(read) + 1) * kSpeexPacketBytes <= r.packetBuffer.size()) {
        std::array<uint8_t, kSpeexPacketBytes> packet;
        std::copy_n(r.packetBuffer.begin() + static_cast<std::ptrdiff_t>(read * kSpeexPacketBytes),
                    kSpeexPacketBytes, packet.begin());
        log.Line("%d\n", static_cast<int>(SendDatagram(r, packet)));
    }
    r.packetReadIndex = (read + 1) % kQueueEntries;
}

// 1600 samples of the echo-cancelled channel 0 from `pos`, at twice the rate:
// before each sample the mean of it and the one before (the sample before
// the ring's first is its last).
void DoubleRate(const std::vector<int16_t>& ring, int32_t pos, std::vector<int16_t>& out) {
    const auto n = static_cast<int32_t>(ring.size());
    for (int32_t k = 0; k < kBlockSamples; ++k) {
        const int32_t at = (pos + k) % n;
        const int32_t prev = (at - 1 + n) % n;
        out[static_cast<size_t>(2 * k)] = static_cast<int16_t>(
            (ring[static_cast<size_t>(prev)] + ring[static_cast<size_t>(at)]) / 2);
        out[static_cast<size_t>(2 * k + 1)] = ring[static_cast<size_t>(at)];
    }
}

// Sends the engine's own voice: one datagram per 1600 samples the canceller
// has produced, or waits.
void SendOwnVoice(RecSound& r, std::vector<int16_t>& doubled) {
    const int32_t ring = r.ringSamples;
    if (ring <= 0 || r.echoRing1.size() < static_cast<size_t>(ring)) {
        std::this_thread::sleep_for(kSenderPoll);
        return;
    }
    int32_t available = r.echoPos - r.outputReadPos;
    if (available < 0) available += ring;
    if (available >= kCatchUpSamples) {
        r.outputReadPos = ((r.echoPos - kCatchUpBacklog) % ring + ring) % ring;
        r.packetReadIndex = (r.outputReadPos / kBlockSamples) % kQueueEntries;
        return;
    }
    if (available < kBlockSamples) {
        std::this_thread::sleep_for(kSenderPoll);
        return;
    }
    std::array<uint8_t, kSpeexPacketBytes> packet{};
    const int32_t read = r.packetReadIndex;
    if ((static_cast<size_t>(read) + 1) * kSpeexPacketBytes <= r.packetBuffer.size())
        std::copy_n(r.packetBuffer.begin() + static_cast<std::ptrdiff_t>(read * kSpeexPacketBytes),
                    kSpeexHeaderBytes, packet.begin());
    r.packetReadIndex = (read + 1) % kQueueEntries;
    DoubleRate(r.echoRing1, r.outputReadPos, doubled);
    r.speexEncoder.Encode(doubled.data(), static_cast<int>(doubled.size()),
                          reinterpret_cast<char*>(packet.data() + kSpeexHeaderBytes),
                          static_cast<int>(kSpeexBlockBytes));
    // Both channel blocks carry the same voice.
    std::copy_n(packet.begin() + kSpeexHeaderBytes, kSpeexBlockBytes,
                packet.begin() + kSpeexHeaderBytes + kSpeexBlockBytes);
    SendDatagram(r, packet);
    r.outputReadPos = (r.outputReadPos + kBlockSamples) % ring;
}

}  // namespace

int RecSound::SendSpeexAudio() {
    const SpeexLog log(debugLevel == kSpeexDebugLevel);
    output.connected = 0;
    std::vector<int16_t> doubled(static_cast<size_t>(2 * kBlockSamples));
    while (runFlag == 1) {
        speexEncoder.InitEncoder();
        output.address = {net::ParseDottedIpv4(output.host), output.port};
        output.listenSock = net::kNoSocket;
        output.sock = net::CreateSocket(net::SocketKind::kUdp);
        if (output.sock.load() < 0 || output.address.address == net::kNoIpv4) {
            log.Line("invalid socket\n", 0);
        } else {
            output.connected = 1;
            const CSpeex::Settings& s = speexEncoder.EncoderSettings();
            log.Line("%d\t%d\t%d\n", s.quality, s.complexity, s.bitRate);
            while (output.connected > 0 && runFlag == 1) {
                if (echoCanceller == 1)
                    SendOwnVoice(*this, doubled);
                else
                    RelayQueuedPacket(*this, log);
            }
        }
        if (output.connected > 0) output.connected = 0;
        CloseEndpointSockets(output);
        speexEncoder.FreeEncoder();
        sys::SleepMs(kRetryWaitMs);
    }
    return 0;
}

}  // namespace kelvora
