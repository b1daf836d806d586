// The two-channel echo canceller: one EchoCanceller::Step (two 512-point
// transforms and two inverse ones per 160 samples) on rings of noise and a
// delayed copy at 16 kHz, one thread. Reported: audio seconds per second
// (one step is 10 ms of audio); 100 or more keeps the canceller below 1 % of
// a core.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "online/engine/echo_canceller.h"
#include "online/engine/rec_sound.h"

namespace {

void BM_EchoCancellerStep(benchmark::State& state) {
    kelvora::recsound.Construct();
    kelvora::RecSound& r = *kelvora::recsound;
    r.ReadConfig("");
    r.sampleRate = 16000.0f;
    r.inputChannels = 2;
    r.echoCanceller = 1;
    r.echoDelayBalance = 20;
    r.noiseSuppressionGain = 10;
    r.ResetSession(0);
    uint32_t seed = 99;
    for (int i = 0; i < r.ringSamples; ++i) {
        seed = seed * 1664525u + 1013904223u;
        r.channelRings[0][i] = static_cast<int16_t>(static_cast<int>(seed >> 16) % 8001 - 4000);
        r.channelRings[1][i] = r.channelRings[0][(i + r.ringSamples - 320) % r.ringSamples];
    }
    kelvora::EchoCanceller canceller(r);
    for (auto _ : state) {
        // Input always a hop ahead of the look-ahead.
        r.ringbuf_reccnt =
            (r.echoPos + kelvora::EchoCanceller::kLookAhead + kelvora::EchoCanceller::kHop) %
            r.ringSamples;
        benchmark::DoNotOptimize(canceller.Step());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 0.01, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EchoCancellerStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
