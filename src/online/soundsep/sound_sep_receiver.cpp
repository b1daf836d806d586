// The receiver of a sound-separation socket: it cuts the server's byte
// stream into 358-byte packets and files each 160-sample block in its
// channel's 20-second ring at the position the block's time stamp gives,
// realigning the channel when the stamps jump, and hands the block to the
// channel's online-engine instance.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "base/c_file.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/soundsep/sound_sep_link.h"
#include "platform/clock/clock.h"

namespace kelvora {

std::atomic<bool> soundSepRoundUp{false};

namespace {

constexpr int kRing = SoundSepSocket::kRingSamples;
constexpr int kBlock = SoundSepSocket::kBlockSamples;
constexpr int kHeaderBytes = 38;
constexpr int kFirstHandOverEngine = 16;  // engine instances 16..31 take the channels

int16_t Le16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}
int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// One packet of the stream, decoded from its little-endian, unaligned layout.
struct SepPacket {
    int16_t sensorId;
    int32_t seconds;
    int16_t ms;
    int32_t packetIndex;
    int16_t azimuth, elevation, range;
    uint16_t localSourceId;  // channel counted from 1; 0 counts as 1
    int16_t flagFocus;
    int32_t field22;
    int32_t x, y, z;
    int16_t samples[kBlock];
};

SepPacket Decode(const uint8_t* p) {
    SepPacket k{};
    k.sensorId = Le16(p);
    k.seconds = Le32(p + 2);
    k.ms = Le16(p + 6);
    k.packetIndex = Le32(p + 8);
    k.azimuth = Le16(p + 12);
    k.elevation = Le16(p + 14);
    k.range = Le16(p + 16);
    k.localSourceId = static_cast<uint16_t>(Le16(p + 18));
    k.flagFocus = Le16(p + 20);
    k.field22 = Le32(p + 22);
    k.x = Le32(p + 26);
    k.y = Le32(p + 30);
    k.z = Le32(p + 34);
    for (int i = 0; i < kBlock; ++i) k.samples[i] = Le16(p + kHeaderBytes + 2 * i);
    return k;
}

int Wrap(int64_t position) {
    const int64_t m = position % kRing;
    return static_cast<int>(m < 0 ? m + kRing : m);
}

double NowSeconds() {
    const clock::WallTime now = clock::NowWall();
    return static_cast<double>(now.seconds) + now.ms / 1000.0;
}

// The player keeps "[audio player delay]" - 100 ms behind the newest block.
int PlayerLagSamples(const SoundSepSocket& s) {
    return static_cast<int>((s.playerDelay - 100) / 1000.0 * SoundSepSocket::kSampleRate);
}

// The receiver's state of one connection.
struct Connection {
    long bytesReceived = 0;         // of the last receive
    bool droppedLogged = false;     // a packet of an unknown channel was reported
    std::FILE* delayLog = nullptr;  // "[debug]" 2
};

// Copies the block into the engine instance that analyses this channel,
// when there is one with a 20-second ring.
void HandOver(int engine, int position, const int16_t* samples) {
    if (!recsounds.Exists()) return;
    RecSound& r = recsounds[engine];
    if (r.channelRings.empty() || r.channelRings[0].size() < static_cast<size_t>(kRing)) return;
    std::copy(samples, samples + kBlock, r.channelRings[0].begin() + position);
}

void WriteDelayLine(const SoundSepSocket& s, const Connection& link, const SepPacket& k, int j,
                    int position, double t) {
    int engineWrite = 0, enginePlay = 0;
    if (recsound.Exists()) {
        engineWrite = recsound->ringbuf_reccnt;
        enginePlay = recsound->ringbuf_playcnt;
    }
    const double now = NowSeconds();
    std::fprintf(
        link.delayLog, "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%.03f\t%.03f\n",
        static_cast<int>(link.bytesReceived), SoundSepSocket::kPacketBytes, s.sockfd_Audio.load(),
        k.localSourceId, j, position / kBlock, position, engineWrite, enginePlay, k.packetIndex,
        k.azimuth, k.elevation, k.range, static_cast<int>((now - t) * 1000), k.flagFocus, t, now);
}

void FillRecord(PacketInfo& info, const SepPacket& k) {
    info.localSourceId = static_cast<int16_t>(k.localSourceId);
    info.firstField = k.sensorId;
    info.seconds = k.seconds;
    info.ms = k.ms;
    info.packetIndex = k.packetIndex;
    info.azimuth = k.azimuth;
    info.elevation = k.elevation;
    info.range = k.range;
    info.flagFocus = k.flagFocus;
    info.x = k.x;
    info.y = k.y;
    info.z = k.z;
    info.field22 = k.field22;
}

// Files one packet; false when its channel is beyond the ten rings.
bool HandlePacket(SoundSepSocket& s, Connection& link, const uint8_t* bytes) {
    const SepPacket k = Decode(bytes);
    const int j = k.localSourceId == 0 ? 0 : k.localSourceId - 1;
    if (j >= SoundSepSocket::kChannels) {
        if (!link.droppedLogged) {
            std::fprintf(stderr,
                         "[Soundsep] packets of channel %d dropped: channels 1 to %d only\n",
                         k.localSourceId, SoundSepSocket::kChannels);
            link.droppedLogged = true;
        }
        return false;
    }
    const double t = k.seconds + k.ms / 1000.0;
    s.latency = static_cast<int32_t>((NowSeconds() - t) * 1000);

    const int position = SoundSepRingPosition(SoundSepBlockTime(t));
    const std::lock_guard lock(s.ringMutex);
    if (position != s.ring_ch_reccnt[j]) s.Realign(j, position);
    const int at = s.ring_ch_reccnt[j];
    FillRecord(s.packetInfo[j][at / kBlock], k);
    s.sourceX[j] = k.x;
    s.sourceY[j] = k.y;
    s.sourceZ[j] = k.z;
    if (link.delayLog != nullptr) WriteDelayLine(s, link, k, j, at, t);

    std::copy(k.samples, k.samples + kBlock, s.channelRing[j].begin() + at);
    const int engine = s.index * s.channels + kFirstHandOverEngine + j;
    const bool handOver = engine < kRecSoundInstances;
    if (handOver) HandOver(engine, at, k.samples);
    const int next = Wrap(at + kBlock);
    s.ring_ch_reccnt[j] = next;
    if (handOver && recsounds.Exists()) recsounds[engine].ringbuf_reccnt = next;
    return true;
}

// Appends received bytes to the packet ring, wrapping at its end.
void AppendToRing(SoundSepSocket& s, const uint8_t* bytes, long count) {
    const int size = SoundSepSocket::kPacketRingBytes;
    const int first = static_cast<int>(std::min<long>(count, size - s.packetRingWrite));
    std::memcpy(s.packetRing.data() + s.packetRingWrite, bytes, static_cast<size_t>(first));
    std::memcpy(s.packetRing.data(), bytes + first, static_cast<size_t>(count - first));
    s.packetRingWrite = static_cast<int>((s.packetRingWrite + count) % size);
}

// Clears the stream positions of a new connection.
void ResetPositions(SoundSepSocket& s) {
    s.packetRingWrite = 0;
    for (int c = 0; c < SoundSepSocket::kChannels; ++c) {
        s.ring_ch_reccnt[c] = 0;
        s.saverPosition[c] = 0;
        s.lastPacketIndex[c] = 0;
        s.rendererPosition[c] = 0;
    }
    int play = s.ring_ch_reccnt[0] - PlayerLagSamples(s);
    if (play < 0) play += kRing;
    s.playPos = play;
}

// Receives until the connection ends or quit; every whole packet is filed.
void ReceivePackets(SoundSepSocket& s, Connection& link) {
    const int size = SoundSepSocket::kPacketRingBytes;
    int read = 0;
    while (s.audioConnected == 1 && s.quit == 0) {
        const long n = ReceiveUnlessQuit(s, s.sockfd_Audio, s.receiveBuffer.data(),
                                         SoundSepSocket::kPacketBytes);
        if (n <= 0) break;
        link.bytesReceived = n;
        AppendToRing(s, s.receiveBuffer.data(), n);
        // The ring holds a whole number of packets, so none crosses its end.
        while ((s.packetRingWrite - read + size) % size >= SoundSepSocket::kPacketBytes) {
            HandlePacket(s, link, s.packetRing.data() + read);
            read = (read + SoundSepSocket::kPacketBytes) % size;
        }
    }
}

// Rotates the ring so that sample i goes to i + shift (modulo its size):
// the shorter end goes through the work ring, the rest moves in place.
void RotateRight(std::vector<int16_t>& ring, std::vector<int16_t>& work, int shift) {
    int16_t* r = ring.data();
    const size_t n = ring.size();
    const size_t right = static_cast<size_t>(shift);
    const size_t left = n - right;  // the same rotation to the left
    if (right <= left) {
        std::copy(r + left, r + n, work.data());
        std::memmove(r + right, r, left * sizeof(int16_t));
        std::copy(work.data(), work.data() + right, r);
    } else {
        std::copy(r, r + left, work.data());
        std::memmove(r, r + left, right * sizeof(int16_t));
        std::copy(work.data(), work.data() + left, r + right);
    }
}

}  // namespace

bool FileSoundSepPacket(SoundSepSocket& s, const uint8_t* packet) {
    Connection link;
    return HandlePacket(s, link, packet);
}

double SoundSepBlockTime(double t) {
    double block = std::floor(t * 100) * 10;            // ms, cut to 10 ms
    const double digit = std::floor(t * 1000 - block);  // may come out as 10
    if (digit >= 7) {
        block += 10;
        soundSepRoundUp = true;
    } else if (digit <= 3) {
        soundSepRoundUp = false;
    } else if (soundSepRoundUp) {
        block += 10;
    }
    return block;
}

int32_t SoundSepRingPosition(double blockTimeMs) {
    const double seconds = blockTimeMs / 1000.0;
    const double whole = std::floor(seconds);
    const double cycleStart = 20.0 * std::floor(whole / 20.0);
    return static_cast<int32_t>((seconds - cycleStart + 0.000001) * SoundSepSocket::kSampleRate);
}

void SoundSepSocket::Realign(int channel, int32_t position) {
    const int j = channel;
    const int old = ring_ch_reccnt[j] - ring_ch_reccnt[j] % kBlock;
    ring_ch_reccnt[j] = position;
    const int shift = Wrap(position - old);
    saverPosition[j] = Wrap(saverPosition[j] + shift);
    rendererPosition[j] = Wrap(rendererPosition[j] + shift);
    playPos = Wrap(position - PlayerLagSamples(*this));
    if (shift == 0) return;
    std::vector<int16_t>& ring = channelRing[j];
    std::vector<PacketInfo>& records = packetInfo[j];
    if (ring.size() != static_cast<size_t>(kRing) || workRing.size() != ring.size()) return;
    RotateRight(ring, workRing, shift);
    if (records.size() == static_cast<size_t>(kRingBlocks))
        std::rotate(records.begin(), records.end() - shift / kBlock, records.end());
}

void SoundSepSocket::CheckResync(double t, int32_t packetIndex, int channel) {
    if (channel < 0 || channel >= kChannels) return;
    latency = static_cast<int32_t>((NowSeconds() - t) * 1000);
    const double x = t - inputDelay / 1000.0;
    const double inCycle = x - 20.0 * std::floor(std::floor(x) / 20.0);
    const double e = std::fabs(ring_ch_reccnt[channel] / double(kSampleRate) - inCycle);
    const bool drifted = e >= 0.3 && e <= 19.7;
    const bool skipped =
        lastPacketIndex[channel] > 0 && packetIndex - lastPacketIndex[channel] >= 2;
    if (drifted || skipped) Realign(channel, ring_ch_reccnt[channel]);
    lastPacketIndex[channel] = packetIndex;
}

void SoundSepSocket::recvSeparatedAudio() {
    CFile jumpLog;
    if (debug == 8) CFile(std::fopen("test-soundsepsocket-recvaudio.txt", "w"));  // left empty
    if (debug == 9) {
        jumpLog.reset(std::fopen("test-soundsepsocket-recvaudio-jump.txt", "w"));
        if (jumpLog) {
            std::fputs(
                "channel\tcurr time\tcurr time\tlast rectime\tnew rec time\tdiff rec "
                "time\tlast next reccnt2\tlast reccnt2\tnew reccnt2\n",
                jumpLog.get());
        }
    }
    latency = 0;
    while (quit == 0) {
        audioConnected = 0;
        // Cleared before the connection is announced, so that the saver and
        // the renderer, which start on it, never see the last connection's.
        ResetPositions(*this);
        const int created = OpenSoundSepPeer(audio, *this) ? sockfd_Audio.load() : -1;
        if (created >= 0) {
            audioConnected = 1;
            if (saveInterval > 0 && controller.format == 0) StartSaving(0);
        }
        Connection link;
        CFile delayLog;
        if (debug == 2) {
            const std::string name = "delay-test" + std::to_string(index) + ".txt";
            delayLog.reset(std::fopen(name.c_str(), "a"));
            link.delayLog = delayLog.get();
        }
        if (link.delayLog != nullptr) {
            std::fprintf(link.delayLog, "%d\t%d\t%d\t%s\t%d\n", audioConnected.load(),
                         sockfd_Audio.load(), created, audio.host.c_str(), audio.port);
            std::fputs(
                "bytesRecv\tPACKETBUF_SIZE\tsockfd_Audio\tlocal_sourceid\tj\taux2\tring_"
                "ch_reccnt[j]\trecsound.ringbuf_reccnt\trecsound.ringbuf_playcnt\tpacket_"
                "index\tazi\tele\trange\tdelay\tflag_focus\n",
                link.delayLog);
        }
        ReceivePackets(*this, link);
        if (link.delayLog != nullptr) std::fputs("Disconnected by Audio socket.\n", link.delayLog);
        audioConnected = 0;
        CloseSoundSepPeer(audio);
        started = 0;
        SleepUnlessQuit(*this, 2000);
        std::fprintf(stderr, "[Soundsep] quit: %d\n", quit.load());
    }
}

}  // namespace kelvora
