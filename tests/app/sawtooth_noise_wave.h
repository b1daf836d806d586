// A 60 s recording made in code for comparisons of whole "-outff" runs: a
// sawtooth whose F0 glides up and down between 90 and 260 Hz every 3 s, in
// bursts of 0.45 s with 20 ms fades and 0.15 s pauses, over white noise of
// +-300. Only integer and IEEE arithmetic (no library function), so the same
// samples come out wherever it runs.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/wave_bytes.h"

namespace kelvora::testing {

inline std::vector<int16_t> SawtoothAndNoise60s() {
    constexpr int kRate = 16000, kCount = 60 * kRate;
    std::vector<int16_t> x(kCount);
    uint32_t seed = 20240601u;
    double phase = 0.0;
    for (int i = 0; i < kCount; ++i) {
        double t = static_cast<double>(i) / kRate;
        double cycle = t / 3.0 - static_cast<int>(t / 3.0);            // 0..1 over 3 s
        double glide = cycle < 0.5 ? 2.0 * cycle : 2.0 - 2.0 * cycle;  // triangle 0..1..0
        phase += (90.0 + 170.0 * glide) / kRate;
        phase -= static_cast<int>(phase);
        double inBurst =
            (t / 0.6 - static_cast<int>(t / 0.6)) * 0.6;  // s into the 0.6 s burst cycle
        double envelope =
            inBurst >= 0.45 ? 0.0 : std::min({1.0, inBurst / 0.02, (0.45 - inBurst) / 0.02});
        seed = seed * 1664525u + 1013904223u;
        double noise =
            static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 600.0 - 300.0;
        double v = 8000.0 * envelope * (2.0 * phase - 1.0) + noise;
        x[i] = static_cast<int16_t>(std::lround(v));
    }
    return x;
}

// The recording as the bytes of a 16-bit mono wave file at 16 kHz.
inline std::string SawtoothAndNoise60sWave() {
    std::string samples = SampleBytes(SawtoothAndNoise60s());
    return Riff(1, 16000, static_cast<uint32_t>(samples.size()), samples);
}

}  // namespace kelvora::testing
