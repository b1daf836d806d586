// A synthetic speech-like signal at 16 kHz for the benchmarks, made in code
// with a fixed seed: voiced stretches of 150 to 400 ms (a glottal pulse train
// whose F0 glides between 90 and 250 Hz with slight jitter, through three
// formant resonators chosen per stretch), fricative noise bursts of 40 to
// 120 ms, pauses of 100 to 600 ms with a low background noise, and a
// syllable-rate amplitude envelope over each sound. The same seconds give the
// same samples; a longer signal begins with a shorter one.
//
//   std::vector<double> x = bench::SpeechLikeSignal(60);          // 960,000 values
//   bench::GenerateSpeechLike(3600, [&](double s) { ... });        // one hour, streamed
#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace bench {

constexpr double kSpeechRate = 16000.0;  // Hz

// Two-pole resonator at f Hz with bandwidth b Hz, unit gain at DC.
struct Resonator {
    Resonator(double f, double b) {
        double r = std::exp(-M_PI * b / kSpeechRate);
        a1 = 2.0 * r * std::cos(2.0 * M_PI * f / kSpeechRate);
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
inline double SyllableEnvelope(int i, int n) {
    double s = std::sin(M_PI * (i + 0.5) / n);
    return s * s;
}

// Hands `seconds` x 16000 samples, in order, to sink(double).
template <class Sink>
void GenerateSpeechLike(int seconds, Sink&& sink) {
    std::mt19937 gen(20240601);
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(gen);
    };
    std::normal_distribution<double> noise(0.0, 1.0);
    const size_t total = static_cast<size_t>(seconds * kSpeechRate);
    size_t made = 0;
    auto put = [&](double v) {
        if (made < total) sink(v);
        ++made;
    };
    while (made < total) {
        double kind = uniform(0.0, 1.0);
        if (kind < 0.55) {  // voiced stretch
            int n = static_cast<int>(uniform(0.150, 0.400) * kSpeechRate);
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
                    nextPulse += kSpeechRate / f0 * (1.0 + 0.01 * noise(gen));  // jitter
                }
                glottal = 0.9 * glottal + pulse;  // decaying glottal flow derivative
                double v = f3.Step(f2.Step(f1.Step(glottal)));
                put(amplitude * 0.02 * v * SyllableEnvelope(i, n) + 20.0 * noise(gen));
            }
        } else if (kind < 0.75) {  // fricative burst: high-passed noise
            int n = static_cast<int>(uniform(0.040, 0.120) * kSpeechRate);
            double amplitude = uniform(500.0, 2000.0), last = 0.0;
            for (int i = 0; i < n; ++i) {
                double w = noise(gen);
                put(amplitude * (w - last) * SyllableEnvelope(i, n));
                last = w;
            }
        } else {  // pause with background noise
            int n = static_cast<int>(uniform(0.100, 0.600) * kSpeechRate);
            for (int i = 0; i < n; ++i) put(20.0 * noise(gen));
        }
    }
}

inline std::vector<double> SpeechLikeSignal(int seconds) {
    std::vector<double> x;
    x.reserve(static_cast<size_t>(seconds * kSpeechRate));
    GenerateSpeechLike(seconds, [&](double v) { x.push_back(v); });
    return x;
}

}  // namespace bench
