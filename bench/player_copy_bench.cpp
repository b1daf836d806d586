// Cost of one play request of the sound-card player on 20 M samples (about
// 21 minutes at 16 kHz) with automatic gain: the copy into its block, the peak
// and the gain, on the mono path and on the balanced stereo path, queued on
// the null sound backend. Throughput is seconds of audio per second of
// computing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "view/commands/audio_player.h"
#include "view/window/main_config.h"

namespace {

constexpr int kSamples = 20'000'000;
constexpr int kRate = 16000;

const std::vector<int16_t>& Signal() {
    static const std::vector<int16_t> signal = [] {
        std::mt19937 gen(7);
        std::uniform_int_distribution<int> dist(-20000, 20000);
        std::vector<int16_t> v(kSamples);
        for (int16_t& x : v) x = static_cast<int16_t>(dist(gen));
        return v;
    }();
    return signal;
}

void BM_PlayRange(benchmark::State& state) {
    setenv("KELVORA_AUDIO", "null", 1);
    kelvora::playerAutoGain = 1;
    kelvora::audioPlayerDelay = 0;
    const int balance = static_cast<int>(state.range(0));
    const std::vector<int16_t>& signal = Signal();
    kelvora::AudioPlayer player;
    player.rate = kRate;
    for (auto _ : state) {
        player.PlayRange(signal, 0, kSamples, 1.0f, balance);
        state.PauseTiming();
        player.StopPlayback();
        state.ResumeTiming();
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSamples / kRate, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PlayRange)->Arg(0)->Arg(30)->ArgName("balance")->Unit(benchmark::kMillisecond);
