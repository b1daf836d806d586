// Signals and work areas for the frame-analysis tests, all made in code.
//
//   auto rec = MakeRecord(16000.0f);                 // record with the 16 kHz geometry
//   std::vector<double> v = SynthesizeVowel(16000.0, 4000);
//   AnalyzeFrameAt(*rec, v, 2000);                   // both stages centred on sample 2000
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "analysis/frame/frame_analysis.h"
#include "analysis/record/feat_extr.h"

namespace kelvora::testing {

// Glottal pulses at the given times (seconds) through two damped resonances
// near 600 and 1100 Hz (bandwidths b and 1.5 b), scaled to a peak of 12000,
// with faint noise (sigma 3, generator seeded with `seed`): `seconds` long.
inline std::vector<int16_t> ResonantPulses(const std::vector<double>& times, double seconds,
                                           int rate, double bandwidth, unsigned seed = 11) {
    size_t n = static_cast<size_t>(seconds * rate);
    std::vector<double> x(n, 0.0);
    for (double t : times) x[static_cast<size_t>(t * rate)] += 1.0;
    for (auto [f, b] : {std::pair{600.0, bandwidth}, std::pair{1100.0, 1.5 * bandwidth}}) {
        double r = std::exp(-M_PI * b / rate), c = 2.0 * r * std::cos(2.0 * M_PI * f / rate);
        double y1 = 0.0, y2 = 0.0;
        for (double& v : x) {
            double y = v + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(std::lround(x[i] / peak * 12000.0 + noise(rng)));
    return out;
}

// One second of faint noise, then voice through the two resonances of
// ResonantPulses that takes turns each second: creaky (pulses 20 to 33 ms
// apart at random) and modal (120 Hz), `seconds` long at `rate`.
inline std::vector<int16_t> CreakAndModalVoice(double seconds, int rate) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> creakGap(1.0 / 50.0, 1.0 / 30.0);
    std::vector<double> times;
    for (double t = 1.0; t < seconds - 0.5;) {
        times.push_back(t);
        t += static_cast<int>(t) % 2 == 1 ? creakGap(rng) : 1.0 / 120.0;
    }
    return ResonantPulses(times, seconds, rate, 80.0, 5);
}

// A record reset to its defaults, with the analysis geometry of rate fs.
inline std::unique_ptr<FeatExtr> MakeRecord(float fs) {
    auto rec = std::make_unique<FeatExtr>();
    InitFeatExtr(*rec);
    rec->sampfreq = fs;
    SetAnalysisGeometry(*rec, fs);
    return rec;
}

// Impulses of `amplitude` every `period` samples from `first` on.
inline std::vector<double> ImpulseTrain(int n, int period, double amplitude, int first) {
    std::vector<double> x(n, 0.0);
    for (int i = first; i < n; i += period) x[i] = amplitude;
    return x;
}

inline std::vector<double> Sine(int n, double f, double fs, double amplitude) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = amplitude * std::sin(2.0 * M_PI * f * i / fs);
    return x;
}

// A vowel: a pulse train at f0 Hz (optionally with a few percent of period
// jitter, fixed seed) through second-order resonators at 700, 1200 and
// 2500 Hz with 80, 100 and 120 Hz bandwidths, scaled to a peak of 10000.
inline std::vector<double> SynthesizeVowel(double fs, int n, double f0 = 125.0,
                                           double jitter = 0.0) {
    std::vector<double> x(n, 0.0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-jitter, jitter);
    for (double t = 0.0; t < n; t += fs / f0 * (1.0 + d(rng))) x[static_cast<int>(t)] = 1.0;
    const double formants[3] = {700.0, 1200.0, 2500.0};
    const double bandwidths[3] = {80.0, 100.0, 120.0};
    for (int k = 0; k < 3; ++k) {
        double r = std::exp(-M_PI * bandwidths[k] / fs);
        double c1 = 2.0 * r * std::cos(2.0 * M_PI * formants[k] / fs), c2 = -r * r;
        double y1 = 0.0, y2 = 0.0;
        for (double& v : x) {
            double y = v + c1 * y1 + c2 * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    for (double& v : x) v *= 10000.0 / peak;
    return x;
}

// The n samples of x centred on sample c (c - n/2 .. c - n/2 + n - 1), 0 outside.
inline std::vector<double> CentredWindow(const std::vector<double>& x, int c, int n) {
    std::vector<double> w(n, 0.0);
    for (int j = 0; j < n; ++j) {
        long k = static_cast<long>(c) - n / 2 + j;
        if (k >= 0 && k < static_cast<long>(x.size())) w[j] = x[k];
    }
    return w;
}

// Runs both stages on the frame centred on sample c, as the frame loop does.
inline void AnalyzeFrameAt(FrameAnalysis& a, const std::vector<double>& x, int c) {
    std::vector<double> f0 = CentredWindow(x, c, a.f0Window);
    AnalyzeFrameF0Candidates(a, f0.data());
    std::vector<double> spec = CentredWindow(x, c, a.specWindow);
    AnalyzeFrameSpectralFeatures(a, spec.data());
}

}  // namespace kelvora::testing
