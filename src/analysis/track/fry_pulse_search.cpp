#include "analysis/track/fry_pulse_search.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "analysis/frame/track_values.h"
#include "analysis/record/feat_extr.h"

namespace kelvora {

namespace {

// sum a[t] b[t] over t < n, exact (a product of two samples fits 32 bits),
// in a loop the compiler runs in vector code.
[[gnu::always_inline]] inline long long DotBody(const int16_t* a, const int16_t* b, int n) {
    long long sum = 0;
    for (int t = 0; t < n; ++t) sum += static_cast<int32_t>(a[t]) * b[t];
    return sum;
}

// With AVX2: sixteen products per instruction, added in pairs into 32 bits
// and then into 64-bit sums. A pair sum overflows 32 bits only as
// (-32768)^2 + (-32768)^2 = 2^31, which reads as -2^31, a value no other pair
// sum takes: those lanes are counted and 2^32 added for each. Integer sums,
// so the value is that of the plain loop.
[[gnu::target("avx2")]] long long DotAvx2(const int16_t* a, const int16_t* b, int n) {
    const __m256i wrappedValue = _mm256_set1_epi32(INT32_MIN);
    __m256i sums = _mm256_setzero_si256();     // four 64-bit sums
    __m256i wrapped = _mm256_setzero_si256();  // eight counts of wrapped pair sums
    int t = 0;
    for (; t + 16 <= n; t += 16) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + t));
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + t));
        __m256i pairs = _mm256_madd_epi16(x, y);
        wrapped = _mm256_sub_epi32(wrapped, _mm256_cmpeq_epi32(pairs, wrappedValue));
        sums = _mm256_add_epi64(sums, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(pairs)));
        sums = _mm256_add_epi64(sums, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(pairs, 1)));
    }
    alignas(32) long long lane[4];
    alignas(32) int32_t count[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(count), wrapped);
    long long total = lane[0] + lane[1] + lane[2] + lane[3];
    for (int32_t c : count) total += static_cast<long long>(c) << 32;
    return total + DotBody(a + t, b + t, n - t);
}
long long DotBase(const int16_t* a, const int16_t* b, int n) {
    return DotBody(a, b, n);
}

}  // namespace

long long SampleDot(const int16_t* a, const int16_t* b, int n) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? DotAvx2(a, b, n) : DotBase(a, b, n);
}

PulseSearchSettings SearchSettingsOf(const FeatExtr& rec) {
    const VocalFryConfig& cfg = rec.vocalFryConfig;
    PulseSearchSettings s;
    s.sub = rec.frameshift / 5;
    s.shift = rec.frameshift;
    s.lookBack = StoreRounded(cfg.peakSearchRange / 10.0 * 5.0);
    s.window = cfg.similarityRange;
    s.powerThreshold = cfg.powerThreshold[0];
    s.signalLength = std::min(rec.nstotal, static_cast<int>(rec.lowBandWave.size()));
    return s;
}

FryPulseSearch::FryPulseSearch(const FeatExtr& rec)
    : P(rec.subframePowerLow), x(rec.lowBandWave), s(SearchSettingsOf(rec)) {}

// The largest rise of P(k) over P(k -+ j), j = 1..5, stopping after the
// first j from 2 on whose power reaches P(k).
int FryPulseSearch::Rise(int k, int dir) const {
    int rise = P[k] - P[k + dir];
    for (int j = 2; j <= 5; ++j) {
        rise = std::max(rise, P[k] - P[k + dir * j]);
        if (P[k + dir * j] >= P[k]) break;
    }
    return rise;
}

int16_t FryPulseSearch::PeakKind(int k) const {
    if (!(P[k] > P[k - 1] && P[k] >= P[k + 1])) return 0;
    if (Rise(k, -1) <= s.powerThreshold || Rise(k, +1) <= s.powerThreshold) return kFryRejectedPeak;
    return kFryPulse;
}

// Running sums of squares of x from sample `squaresFrom` on, over every
// sample that a comparison with the pulse kp can reach (shifts included):
// squares[j] = sum of x[q]^2 for squaresFrom <= q < squaresFrom + j.
void FryPulseSearch::PrepareSquares(int kp) {
    int c = Centre(kp);
    squaresFrom = std::max(c - 2 * kWindowLead, 0);
    int to = std::clamp(c + s.window, squaresFrom, s.signalLength);
    squares.assign(static_cast<size_t>(to - squaresFrom) + 1, 0);
    for (int q = squaresFrom; q < to; ++q) {
        long long v = x[q];
        squares[q - squaresFrom + 1] = squares[q - squaresFrom] + v * v;
    }
}

// Normalised cross-correlation of the window at the pulse k with the window
// at the earlier pulse kp shifted by sigma; terms with a sample outside the
// signal are left out. PrepareSquares(kp) comes first.
double FryPulseSearch::Similarity(int k, int kp, int sigma, double e0) const {
    int c0 = Centre(k), c1 = Centre(kp) + sigma;
    int lo = std::max({-kWindowLead, -c0, -c1});
    int hi =
        std::min({s.window - kWindowLead - 1, s.signalLength - 1 - c0, s.signalLength - 1 - c1});
    long long c = 0, e1 = 0;
    if (hi >= lo) {
        const int16_t* base = x.data();
        c = SampleDot(base + c0 + lo, base + c1 + lo, hi - lo + 1);
        e1 = squares[c1 + hi + 1 - squaresFrom] - squares[c1 + lo - squaresFrom];
    }
    if (e1 <= 0 || e0 <= 0.0) return 0.0;
    return static_cast<double>(c) / std::sqrt(static_cast<double>(e1) * e0);
}

double FryPulseSearch::WindowEnergy(int k) const {
    int from = Centre(k) - s.sub;
    double e = 0.0;
    for (int i = std::max(from, 0); i < std::min(from + s.window, s.signalLength); ++i)
        e += static_cast<double>(x[i]) * x[i];
    return e;
}

int FryPulseSearch::LowestSampleRead(int k) const {
    // The earliest compared pulse, shifted back the most, from the start of
    // its squares; or the pulse's own energy window.
    int earliest = Centre(k - s.lookBack + 1) - kMaxShift - kWindowLead;
    return std::min({earliest, Centre(k - s.lookBack + 1) - 2 * kWindowLead, Centre(k) - s.sub});
}

int FryPulseSearch::HighestSampleRead(int k) const {
    return Centre(k) + s.window;  // the pulse's own window, shifted forward at most by the lead
}

}  // namespace kelvora
