// The vocal-fry detector over 60 s of a creaky signal made in code: glottal
// pulses 60 to 80 Hz apart with jitter, shaped by a two-formant vowel filter.
// The band signal and its sub-frame power are taken from that signal
// directly. Throughput: seconds of audio per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/vocal_fry.h"

namespace {

constexpr int kRate = 16000;
constexpr int kSeconds = 60;

// Two-pole resonator coefficients for a formant at f Hz with bandwidth bw Hz.
void Resonator(double f, double bw, double& a1, double& a2) {
    double r = std::exp(-M_PI * bw / kRate);
    a1 = 2 * r * std::cos(2 * M_PI * f / kRate);
    a2 = -r * r;
}

std::unique_ptr<kelvora::FeatExtr> CreakyRecord() {
    auto r = std::make_unique<kelvora::FeatExtr>();
    int n = kRate * kSeconds;
    r->nstotal = n;
    r->nframes = n / r->frameshift;
    kelvora::ResizeFrameArrays(*r, r->nframes);
    std::vector<double> source(n, 0.0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> gap(1.0 / 80, 1.0 / 60), jitter(-0.002, 0.002);
    for (double t = 0.01; t < kSeconds - 0.1; t += gap(rng) + jitter(rng))
        source[static_cast<int>(t * kRate)] = 8000.0;
    double a1, a2, b1, b2;
    Resonator(500, 80, a1, a2);
    Resonator(1500, 120, b1, b2);
    double y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    for (int i = 0; i < n; ++i) {
        double y = source[i] + a1 * y1 + a2 * y2;
        y2 = y1, y1 = y;
        double z = y + b1 * z1 + b2 * z2;
        z2 = z1, z1 = z;
        r->lowBandWave[i] = kelvora::StoreRounded(std::clamp(z * 0.05, -30000.0, 30000.0));
    }
    int sub = r->frameshift / 5;
    for (int k = 0; k < 5 * r->nframes; ++k) {
        double e = 1.0;
        for (int j = 0; j < sub; ++j) {
            int s = k * sub - r->frameshift / 2 + j;
            if (s >= 0 && s < n) e += static_cast<double>(r->lowBandWave[s]) * r->lowBandWave[s];
        }
        r->subframePowerLow[k] = kelvora::StoreRounded(1000.0 * std::log10(e / sub));
    }
    return r;
}

void BM_DetectVocalFry(benchmark::State& state) {
    static std::unique_ptr<kelvora::FeatExtr> rec = CreakyRecord();
    for (auto _ : state) {
        kelvora::DetectVocalFry(*rec, 0, rec->nframes - 1);
        benchmark::DoNotOptimize(rec->vfflags.data());
    }
    int fry = 0;
    for (int f = 0; f < rec->nframes; ++f) fry += (rec->vfflags[5 * f] & kelvora::kFryBits) != 0;
    state.counters["fry_frames"] = fry;
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DetectVocalFry)->Unit(benchmark::kMillisecond);

}  // namespace
