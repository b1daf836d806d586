// Cost of one hop (160 samples, 10 ms at 16 kHz) of the noise suppressor: the
// single-channel Wiener filter, and the inter-channel suppression with 8 and 32
// active channels. Throughput is seconds of audio per second of computing; for
// the inter-channel suppression also summed over its channels.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "dsp/noise_suppressor.h"

namespace {

using kelvora::NoiseSuppressor;

constexpr int kN = NoiseSuppressor::kBins;
constexpr double kHopSeconds = 0.01;

std::vector<double> Noise(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1000.0, 1000.0);
    std::vector<double> x(n);
    for (double& v : x) v = dist(gen);
    return x;
}

void BM_WienerFilterFrame(benchmark::State& state) {
    auto ns = std::make_unique<NoiseSuppressor>();
    ns->fft.FFTof1Dim();
    ns->Reset(1);
    for (int k = 0; k < kN; ++k) ns->noiseSpectrum[0][k] = 1e6;
    std::vector<double> frame = Noise(kN, 2);
    for (auto _ : state) {
        ns->WienerFilterFrame(frame.data());
        benchmark::DoNotOptimize(ns->wfOutput[0][0]);
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kHopSeconds, benchmark::Counter::kIsRate);
}

void BM_SuppressInterChannelFrame(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    auto ns = std::make_unique<NoiseSuppressor>();
    ns->fft.FFTof1Dim();
    ns->Reset(n);
    for (int c = 0; c < n; ++c) {
        ns->active[c] = 1;
        ns->channelLevel[c] = 1.0;
        for (int j = 0; j < n; ++j) ns->coupling[c][j] = 0.5;
        std::vector<double> x = Noise(kN, 10 + c);
        for (int k = 0; k < kN; ++k) ns->icsInput[c][k] = x[k];
    }
    for (auto _ : state) {
        ns->SuppressInterChannelFrame(n, 0, 0);
        benchmark::DoNotOptimize(ns->icsOutput[0][0]);
    }
    double hops = static_cast<double>(state.iterations());
    state.counters["audio_s_per_s"] =
        benchmark::Counter(hops * kHopSeconds, benchmark::Counter::kIsRate);
    state.counters["channel_audio_s_per_s"] =
        benchmark::Counter(hops * kHopSeconds * n, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_WienerFilterFrame);
BENCHMARK(BM_SuppressInterChannelFrame)->Arg(8)->Arg(32);

}  // namespace
