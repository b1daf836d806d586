// Frame feature extraction over a whole recording: ExtractFrameFeatures on 60 s
// of a synthetic speech-like signal at 16 kHz (6000 frames of 10 ms), mode 0,
// tracks sized outside the timed loop, on one thread (argument 1) and on one
// thread per core (argument 0). Throughput is reported as seconds of audio per
// second of computing (wall clock).
//
// The signal is made in code with a fixed seed: voiced stretches of 150 to
// 400 ms (a glottal pulse train whose F0 glides between 90 and 250 Hz with
// slight jitter, through three formant resonators chosen per stretch),
// fricative noise bursts of 40 to 120 ms, pauses of 100 to 600 ms with a low
// background noise, and a syllable-rate amplitude envelope over each sound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"

namespace {

constexpr double kRate = 16000.0;
constexpr int kSeconds = 60;

// Two-pole resonator at f Hz with bandwidth b Hz, unit gain at DC.
struct Resonator {
    Resonator(double f, double b) {
        double r = std::exp(-M_PI * b / kRate);
        a1 = 2.0 * r * std::cos(2.0 * M_PI * f / kRate);
        a2 = -r * r;
        gain = 1.0 - a1 - a2;
    }
    double Step(double x) {
        double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
    double a1, a2, gain, y1 = 0.0, y2 = 0.0;
};

// Rises and falls like a syllable over n samples (a raised sine).
double SyllableEnvelope(int i, int n) {
    double s = std::sin(M_PI * (i + 0.5) / n);
    return s * s;
}

std::vector<double> SpeechLikeSignal() {
    std::mt19937 gen(20240601);
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(gen);
    };
    std::normal_distribution<double> noise(0.0, 1.0);
    const size_t total = static_cast<size_t>(kSeconds * kRate);
    std::vector<double> x;
    x.reserve(total + 16000);
    while (x.size() < total) {
        double kind = uniform(0.0, 1.0);
        if (kind < 0.55) {  // voiced stretch
            int n = static_cast<int>(uniform(0.150, 0.400) * kRate);
            double f0a = uniform(90.0, 250.0), f0b = uniform(90.0, 250.0);
            Resonator f1(uniform(300.0, 800.0), 80.0), f2(uniform(900.0, 2300.0), 110.0),
                f3(uniform(2400.0, 3200.0), 160.0);
            double amplitude = uniform(3000.0, 9000.0);
            double nextPulse = 0.0, glottal = 0.0;
            for (int i = 0; i < n; ++i) {
                double f0 = f0a + (f0b - f0a) * i / n;
                double pulse = 0.0;
                if (i >= nextPulse) {
                    pulse = 1.0;
                    nextPulse += kRate / f0 * (1.0 + 0.01 * noise(gen));  // jitter
                }
                glottal = 0.9 * glottal + pulse;  // decaying glottal flow derivative
                double v = f3.Step(f2.Step(f1.Step(glottal)));
                x.push_back(amplitude * 0.02 * v * SyllableEnvelope(i, n) + 20.0 * noise(gen));
            }
        } else if (kind < 0.75) {  // fricative burst: high-passed noise
            int n = static_cast<int>(uniform(0.040, 0.120) * kRate);
            double amplitude = uniform(500.0, 2000.0), last = 0.0;
            for (int i = 0; i < n; ++i) {
                double w = noise(gen);
                x.push_back(amplitude * (w - last) * SyllableEnvelope(i, n));
                last = w;
            }
        } else {  // pause with background noise
            int n = static_cast<int>(uniform(0.100, 0.600) * kRate);
            for (int i = 0; i < n; ++i) x.push_back(20.0 * noise(gen));
        }
    }
    x.resize(total);
    return x;
}

void BM_ExtractFrameFeatures(benchmark::State& state) {
    kelvora::SetFrameLoopThreads(static_cast<int>(state.range(0)));
    std::vector<double> signal = SpeechLikeSignal();
    auto rec = std::make_unique<kelvora::FeatExtr>();
    kelvora::InitFeatExtr(*rec);
    int n = static_cast<int>(signal.size());
    rec->nstotal = n;
    kelvora::ResizeSignalBuffers(*rec, n);
    for (int i = 0; i < n; ++i) rec->samples[i] = kelvora::StoreRounded(signal[i]);
    rec->nframes = n / rec->frameshift;
    kelvora::ResizeFrameArrays(*rec, rec->nframes);
    rec->analysis.mode = 0;
    for (auto _ : state) {
        kelvora::ExtractFrameFeatures(*rec, rec->samples, n);
        benchmark::DoNotOptimize(rec->power.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = rec->nframes;
    state.counters["threads"] = kelvora::FrameLoopThreads();
    kelvora::SetFrameLoopThreads(0);
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ExtractFrameFeatures)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
