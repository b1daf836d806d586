// Filing of a sound-separation stream: 10 channels of 100 packets per second
// each for 60 s (60000 packets of 358 bytes), one in ten packets of a
// channel swapped with its successor so that it arrives out of time order
// and makes the channel realign. One thread, no sockets: the packets are
// filed as the receiver files them. Reported: seconds of stream per second
// of computing (target: 20 or more); the cost of one realignment of a
// 20-second ring is measured apart.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"

namespace {

using kelvora::SoundSepSocket;

constexpr int kChannels = 10;
constexpr int kPacketsPerSecond = 100;
constexpr int kStreamSeconds = 60;

void Put(std::string& p, int at, int64_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) p[at + b] = static_cast<char>((v >> (8 * b)) & 0xff);
}

std::string Packet(int64_t ms, int channel, int32_t index) {
    std::string p(SoundSepSocket::kPacketBytes, '\0');
    Put(p, 2, ms / 1000, 4);
    Put(p, 6, ms % 1000, 2);
    Put(p, 8, index, 4);
    Put(p, 18, channel + 1, 2);
    Put(p, 20, 1, 2);
    for (int i = 0; i < SoundSepSocket::kBlockSamples; ++i) Put(p, 38 + 2 * i, index + i, 2);
    return p;
}

// The stream in arrival order, 10 % of each channel's packets out of order.
std::string Stream() {
    std::mt19937 random(7);
    std::vector<std::vector<std::string>> perChannel(kChannels);
    const int64_t start = 1600000000000;  // ms
    for (int c = 0; c < kChannels; ++c) {
        std::vector<std::string>& packets = perChannel[c];
        for (int k = 0; k < kPacketsPerSecond * kStreamSeconds; ++k)
            packets.push_back(Packet(start + 10LL * k + 3, c, k));
        for (size_t k = 0; k + 1 < packets.size(); ++k)
            if (random() % 10 == 0) std::swap(packets[k], packets[k + 1]), ++k;
    }
    std::string stream;
    for (int k = 0; k < kPacketsPerSecond * kStreamSeconds; ++k)
        for (int c = 0; c < kChannels; ++c) stream += perChannel[c][k];
    return stream;
}

void BM_SoundSepReception(benchmark::State& state) {
    kelvora::mySoundSepSocket.Construct();
    SoundSepSocket& s = kelvora::mySoundSepSocket[0];
    s.ReadConfig("");
    s.channels = kChannels;
    s.index = 1;  // no online-engine instance takes the channels
    kelvora::AllocateSoundSepBuffers(s);
    const std::string stream = Stream();
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += SoundSepSocket::kPacketBytes)
            kelvora::FileSoundSepPacket(s, bytes + at);
        benchmark::DoNotOptimize(s.channelRing[0].data());
    }
    state.counters["stream_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kStreamSeconds, benchmark::Counter::kIsRate);
    kelvora::FreeSoundSepBuffers(s);
    kelvora::mySoundSepSocket.Destroy();
}
BENCHMARK(BM_SoundSepReception)->Unit(benchmark::kMillisecond);

// One realignment of a channel by one block: its 320000 samples and 2000
// packet records rotate.
void BM_SoundSepRealignment(benchmark::State& state) {
    kelvora::mySoundSepSocket.Construct();
    SoundSepSocket& s = kelvora::mySoundSepSocket[0];
    s.ReadConfig("");
    kelvora::AllocateSoundSepBuffers(s);
    int32_t position = 0;
    for (auto _ : state) {
        position = (position + 2 * SoundSepSocket::kBlockSamples) % SoundSepSocket::kRingSamples;
        s.Realign(0, position);
        benchmark::DoNotOptimize(s.channelRing[0].data());
    }
    kelvora::FreeSoundSepBuffers(s);
    kelvora::mySoundSepSocket.Destroy();
}
BENCHMARK(BM_SoundSepRealignment)->Unit(benchmark::kMicrosecond);

}  // namespace
