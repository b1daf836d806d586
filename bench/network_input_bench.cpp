// The network input's receiving side: 60 s of 16-channel array packets at
// 16 kHz (6000 packets of 12 + 16 x 320 bytes) through the receiver's byte
// ring and the frame decoder, aligned to their times, one thread, as the
// receiver takes them (in 1024-byte reads). Reported: audio seconds per
// second; the target is 100 or more (the receiver below 1 % of a core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "online/engine/rec_sound.h"
#include "online/streams/network_input.h"

namespace {

constexpr int kChannels = 16;
constexpr int kFrameBytes = 320;
constexpr int kPackets = 6000;  // 60 s
constexpr int kReadBytes = 1024;

std::vector<uint8_t> ArrayStream() {
    const int packet = 12 + kChannels * kFrameBytes;
    std::vector<uint8_t> s(static_cast<size_t>(packet) * kPackets, 0);
    uint32_t seed = 7;
    for (int k = 0; k < kPackets; ++k) {
        uint8_t* p = s.data() + static_cast<size_t>(k) * packet;
        const int64_t ms = 1700000000000LL + 10LL * k;
        const auto seconds = static_cast<uint32_t>(ms / 1000);
        const auto millis = static_cast<uint16_t>(ms % 1000);
        for (int i = 0; i < 4; ++i) p[2 + i] = static_cast<uint8_t>(seconds >> 8 * i);
        p[6] = static_cast<uint8_t>(millis);
        p[7] = static_cast<uint8_t>(millis >> 8);
        for (int i = 0; i < 4; ++i)
            p[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(k) >> 8 * i);
        for (int i = 12; i < packet; ++i) {
            seed = seed * 1664525u + 1013904223u;
            p[i] = static_cast<uint8_t>(seed >> 24);
        }
    }
    return s;
}

void BM_ArrayInputMinute(benchmark::State& state) {
    kelvora::recsound.Construct();
    kelvora::RecSound& r = *kelvora::recsound;
    r.ReadConfig("");
    r.sampleRate = 16000.0f;
    r.inputChannels = kChannels;
    r.input.format = kelvora::kFormatArray;
    r.inputAsynchronous = 0;
    r.ResetSession(0);
    const std::vector<uint8_t> stream = ArrayStream();
    kelvora::InputReceiver rx(r);
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += kReadBytes) {
            const size_t n = std::min<size_t>(kReadBytes, stream.size() - at);
            rx.Arrived(stream.data() + at, n);
        }
        benchmark::DoNotOptimize(r.ringbuf_reccnt.load());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 60.0, benchmark::Counter::kIsRate);
    kelvora::recsound.Destroy();
}

BENCHMARK(BM_ArrayInputMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
