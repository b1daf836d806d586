// The Speex receiver of the main engine (RecSound::ReceiveSpeexAudio): UDP
// datagrams of 916 bytes, a 16-byte header and two 450-byte Speex blocks (one
// per channel, 32 kHz), are queued for the Speex relay and decoded into
// channel rings 0 and 1 at 16 kHz.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "online/engine/input_decoders.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr size_t kDatagramBytes = 916;
constexpr size_t kHeaderBytes = 16;
constexpr size_t kBlockBytes = 450;
// Larger than a valid datagram on purpose: a 950-byte datagram arrives as 950 and fails the length
// test, where a 916-byte buffer would cut it to a seemingly valid size.
constexpr size_t kReceiveBytes = 1000;
constexpr int kQueueEntries = 200;
constexpr int kDecodedSamples = 25600 / 2;  // at most 25600 bytes per block
constexpr int kRetryWaitMs = 100;
constexpr int kReadPollMs = 100;
constexpr int kSpeexDebugLevel = 1;

// A debug log that is only there with "[debug]" 1.
class SpeexLog {
  public:
    // With another debug level the file stays null and each call returns at once, so callers log
    // without a test. Mode "w" empties the file once per receiver run; reconnects within a run
    // keep adding to it.
    explicit SpeexLog(int debugLevel)
        : file_(debugLevel == kSpeexDebugLevel ? std::fopen("audiotest.txt", "w") : nullptr) {}
    ~SpeexLog() {
        if (file_ != nullptr) std::fclose(file_);
    }
    // A copy would share the FILE pointer and close it a second time.
    SpeexLog(const SpeexLog&) = delete;
    SpeexLog& operator=(const SpeexLog&) = delete;
    template <typename... Args>
    void operator()(const char* format, Args... args) {
        if (file_ == nullptr) return;
        if constexpr (sizeof...(args) == 0)
            std::fputs(format, file_);
        else
            std::fprintf(file_, format, args...);
        std::fflush(file_);
    }

  private:
    std::FILE* file_;
};

// Writes the 32 kHz decoder outputs as means of sample pairs (16 kHz) into
// channel rings 0 and 1, and their echo-cancelled mirrors.
void WritePairMeans(RecSound& r, const std::vector<int16_t>& x1, const std::vector<int16_t>& x2,
                    int count) {
    if (r.channelRings.empty() || r.ringSamples <= 0) return;
    std::vector<int16_t>& ring0 = r.channelRings[0];
    std::vector<int16_t>* ring1 = r.channelRings.size() > 1 ? &r.channelRings[1] : nullptr;
    // An odd last sample has no partner and is dropped: a count of 640 gives 320 ring samples, 641
    // also 320.
    for (int j = 0; j + 1 < count; j += 2) {
        const auto at = static_cast<size_t>(r.ringbuf_reccnt.load());
        // The sum is formed in int, so two loud samples cannot overflow; the cast cuts towards
        // zero, so 3 and 4 give 3, and -3 and -4 give -3.
        const auto a = static_cast<int16_t>((x1[j] + x1[j + 1]) * 0.5);
        const auto b = static_cast<int16_t>((x2[j] + x2[j + 1]) * 0.5);
        ring0[at] = a;
        if (ring1 != nullptr) (*ring1)[at] = b;
        r.echoRing1[at] = a;
        r.echoRing2[at] = b;
        AdvanceWriteSample(r);
    }
}

}  // namespace

int RecSound::ReceiveSpeexAudio() {
    SpeexLog log(debugLevel);
    std::vector<uint8_t> datagram(kReceiveBytes);
    std::vector<int16_t> x1(kDecodedSamples), x2(kDecodedSamples);
    SocketEndpoint& e = input;
    while (runFlag == 1) {
        speexDecoder1.InitDecoder();
        speexDecoder2.InitDecoder();
        log("frame_size = %d\n", speexDecoder1.DecoderFrameSize());
        net::Ipv4Endpoint bound;
        const int opened =
            OpenSocket(e.listenSock, "", e.port, e.sock, bound, kUdpSocket, allowedPeers);
        // Without a socket the receiver gives up, and this return skips the cleanup below, so the
        // decoders are freed here. A failed bind instead skips the inner loop and is retried after
        // the wait.
        if (opened == kOpenSocketNoSocket) {
            log("create socket failed\n");
            speexDecoder1.FreeDecoder();
            speexDecoder2.FreeDecoder();
            return -1;
        }
        e.connected = opened == kOpenSocketOk ? 1 : 0;
        if (opened != kOpenSocketOk) log("bind failed\n");
        while (runFlag == 1 && e.connected == 1) {
            const int s = e.sock.load();
            // The timeout bounds how long a cleared runFlag goes unnoticed while no datagrams
            // arrive.
            const int ready = net::WaitReadable(s, kReadPollMs);
            if (ready == 0) continue;
            if (ready < 0) break;
            // Datagrams of refused senders are dropped here.
            const long n =
                ReceiveFromAllowedPeer(s, datagram.data(), datagram.size(), allowedPeers);
            if (n <= 0) break;
            const clock::WallTime now = clock::NowWall();
            log("%d\t%03d\t%d\n", static_cast<int>(now.seconds), now.ms, static_cast<int>(n));
            if (static_cast<size_t>(n) != kDatagramBytes) {
                log("%d\n", static_cast<int>(n));
                continue;
            }
            // Taken only after the blocking receive, then held through queueing, decoding and ring
            // writes, so holders of this mutex never see a datagram half stored.
            std::lock_guard lock(analysisMutex);
            const auto entry = static_cast<size_t>(packetWriteIndex.load());
            // Entry 199 needs 200 * 916 = 183200 bytes. With a smaller buffer the copy is skipped,
            // yet the index still moves on and the audio is still decoded.
            if ((entry + 1) * kDatagramBytes <= packetBuffer.size())
                std::copy_n(
                    datagram.begin(), kDatagramBytes,
                    packetBuffer.begin() + static_cast<std::ptrdiff_t>(entry * kDatagramBytes));
            packetWriteIndex = (packetWriteIndex + 1) % kQueueEntries;
            const char* bytes = reinterpret_cast<const char*>(datagram.data());
            // The first block covers bytes 16 to 465, the second 466 to 915, which ends the
            // datagram exactly.
            const int n1 =
                speexDecoder1.Decode(bytes + kHeaderBytes, kBlockBytes, x1.data(), kDecodedSamples);
            const int n2 = speexDecoder2.Decode(bytes + kHeaderBytes + kBlockBytes, kBlockBytes,
                                                x2.data(), kDecodedSamples);
            // The shorter result counts, and a negative one becomes 0: if either decoder fails,
            // neither channel advances and the two stay aligned.
            WritePairMeans(*this, x1, x2, std::min(std::max(n2, 0), std::max(n1, 0)));
        }
        CloseEndpointSockets(e);
        speexDecoder1.FreeDecoder();
        speexDecoder2.FreeDecoder();
        e.connected = 0;
        sys::SleepMs(kRetryWaitMs);
    }
    return 0;
}

}  // namespace kelvora
