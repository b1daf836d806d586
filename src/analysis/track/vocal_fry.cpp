#include "analysis/track/vocal_fry.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "analysis/record/analysis_threads.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/f0_reliability.h"
#include "platform/sys/parallel_work.h"

namespace kelvora {

namespace {

constexpr int kShiftStep = 5;         // samples between the compared alignments
constexpr int kMaxShift = 40;         // alignments -40 .. 40 samples
constexpr int kWindowLead = 40;       // the compared window starts 40 samples before the pulse
constexpr int kHighBandExcess = 300;  // high band 3 dB above the sonorant band
constexpr int kMaxPeriodicLag = 227;  // longest lag of a periodic frame at a pulse, samples
constexpr int kMaxRegionLag = 159;    // longest lag of a periodic frame that ends a region walk
constexpr int kWalkCountLimit =
    15;                          // sub-frames of high-band or periodic frames that stop the walk
constexpr int kRegionLead = 5;   // sub-frames added before a region
constexpr int kRegionTail = 10;  // sub-frames added after the fry pulse that ends a region

bool IsFry(int16_t flags) {
    return (flags & kFryBits) != 0;
}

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

struct Detector {
    FeatExtr& r;
    FrameTrack& flags;
    const FrameTrack& P;       // sub-frame power of the 100-1500 Hz band
    const BandSignalTrack& x;  // the band signal
    int nsig;                  // samples of the signal
    int sub;                   // sub-frame length, samples
    int L;                     // sub-frames searched back for earlier pulses
    int R;                     // compared window, samples
    int powerThreshold;
    int periodicityThreshold;
    double similarityThreshold;
    std::vector<long long> squares = {};  // running sums of squares (PrepareSquares)
    int squaresFrom = 0;

    // Reference sample of sub-frame k.
    int Centre(int k) const { return sub * k - r.frameshift / 2 + sub / 2; }

    bool PeriodicFrame(int f, int maxLag) const {
        int lag = r.f0cand[0][f];
        return lag >= 1 && lag <= maxLag && r.f0reliability[f] > kF0OctaveCorrected &&
               r.f0cand[1][f] > periodicityThreshold;
    }

    bool HighBandFrame(int f) const {
        return r.highPower[f] > r.sonorantPower[f] + kHighBandExcess;
    }

    // The largest rise of P(k) over P(k -+ j), j = 1..5, stopping after the
    // first j from 2 on whose power reaches P(k).
    int Rise(int k, int dir) const {
        int rise = P[k] - P[k + dir];
        for (int j = 2; j <= 5; ++j) {
            rise = std::max(rise, P[k] - P[k + dir * j]);
            if (P[k + dir * j] >= P[k]) break;
        }
        return rise;
    }

    // Running sums of squares of x from sample `squaresFrom` on, over every
    // sample that a comparison with the pulse kp can reach (shifts included):
    // squares[j] = sum of x[q]^2 for squaresFrom <= q < squaresFrom + j.
    void PrepareSquares(int kp) {
        int c = Centre(kp);
        squaresFrom = std::max(c - 2 * kWindowLead, 0);
        int to = std::clamp(c + R, squaresFrom, nsig);
        squares.assign(static_cast<size_t>(to - squaresFrom) + 1, 0);
        for (int q = squaresFrom; q < to; ++q) {
            long long v = x[q];
            squares[q - squaresFrom + 1] = squares[q - squaresFrom] + v * v;
        }
    }

    // Normalised cross-correlation of the window at the pulse k with the
    // window at the earlier pulse kp shifted by sigma; terms with a sample
    // outside the signal are left out. PrepareSquares(kp) comes first.
    double Similarity(int k, int kp, int sigma, double e0) const {
        int c0 = Centre(k), c1 = Centre(kp) + sigma;
        int lo = std::max({-kWindowLead, -c0, -c1});
        int hi = std::min({R - kWindowLead - 1, nsig - 1 - c0, nsig - 1 - c1});
        long long c = 0, e1 = 0;
        if (hi >= lo) {
            const int16_t* base = x.data();
            c = SampleDot(base + c0 + lo, base + c1 + lo, hi - lo + 1);
            e1 = squares[c1 + hi + 1 - squaresFrom] - squares[c1 + lo - squaresFrom];
        }
        if (e1 <= 0 || e0 <= 0.0) return 0.0;
        return static_cast<double>(c) / std::sqrt(static_cast<double>(e1) * e0);
    }

    double WindowEnergy(int k) const {
        int from = Centre(k) - sub;
        double e = 0.0;
        for (int i = std::max(from, 0); i < std::min(from + R, nsig); ++i)
            e += static_cast<double>(x[i]) * x[i];
        return e;
    }

    // What the power alone makes of sub-frame k: 0 (no local maximum), a
    // rejected peak, or a pulse.
    int16_t PeakKind(int k) const {
        if (!(P[k] > P[k - 1] && P[k] >= P[k + 1])) return 0;
        if (Rise(k, -1) <= powerThreshold || Rise(k, +1) <= powerThreshold) return kFryRejectedPeak;
        return kFryPulse;
    }

    // Sub-frames testFrom .. testTo are being tested; their kinds, found first,
    // tell which earlier sub-frames are pulses, so that the tests need not run
    // in order. Below testFrom the flags already stored tell.
    int testFrom = 0;
    const std::vector<int16_t>* kinds = nullptr;
    bool IsPulse(int kp) const {
        if (kp >= testFrom && kinds != nullptr) return (*kinds)[kp - testFrom] == kFryPulse;
        return (flags[kp] & kFryPulse) != 0;
    }

    // Flags sub-frame k: a local maximum of the band power with a large enough
    // rise and fall becomes a pulse, marked by its frame's power, high band and
    // periodicity and by its similarity to the earlier pulses. Writes flags[k]
    // and the similarity of frame k / 5 alone.
    void TestPeak(int k) {
        int f = k / 5;
        int16_t kind = PeakKind(k);
        if (kind != kFryPulse) {
            flags[k] = kind;
            return;
        }
        int v = kFryPulse;
        if (r.f0reliability[f] == kF0LowPower) v |= kFryLowPower;
        if (HighBandFrame(f)) v |= static_cast<uint16_t>(kFryHighBand);
        if (PeriodicFrame(f, kMaxPeriodicLag)) v |= kFryPeriodic;

        double e0 = WindowEnergy(k);
        double best = 0.0;
        for (int d = 4; d <= L - 1; ++d) {
            int kp = k - d;
            if (kp <= 5) break;
            if (!IsPulse(kp)) continue;
            PrepareSquares(kp);
            for (int sigma = -kMaxShift; sigma <= kMaxShift; sigma += kShiftStep) {
                double sim = Similarity(k, kp, sigma, e0);
                if (sim > best) {
                    best = sim;
                    r.ips[f] = StoreRounded(best * 100.0);
                }
            }
        }
        if (best > 0.0 && best < similarityThreshold) v |= kFryDissimilar;
        if (best >= similarityThreshold && (static_cast<unsigned>(v) & kFryExcluding) == 0)
            v |= kFrySimilarPulse;
        flags[k] = static_cast<int16_t>(v);
    }

    // Joins the fry pulse k with the earlier fry pulses of its walk.
    void JoinRegion(int k) {
        int highCount = 0, periodicCount = 0;
        for (int d = 4; d <= L - 1; ++d) {
            int j = k - d;
            if (j <= 0) break;
            int g = j / 5;
            if (g > 0) {
                if (HighBandFrame(g) && ++highCount >= kWalkCountLimit) break;
                if (PeriodicFrame(g, kMaxRegionLag) && ++periodicCount >= kWalkCountLimit) break;
            }
            if (flags[j] & kFrySimilarPulse) {
                for (int i = j; i <= k; ++i) flags[i] |= kFryRegion;
                highCount = periodicCount = 0;
            }
        }
    }
};

// TestPeak over sub-frames from .. to, in stretches on the analysis threads.
// A test reads which earlier sub-frames are pulses, and that the power alone
// decides, so the kinds come first; each stretch holds whole frames (the
// similarity is stored per frame) and has its own detector scratch.
void TestPeaks(const Detector& det, int from, int to) {
    constexpr int kStretch = 5 * 1000;  // sub-frames: 10 s at 10 ms frames
    if (to < from) return;
    std::vector<int16_t> kinds(static_cast<size_t>(to - from) + 1);
    for (int k = from; k <= to; ++k) kinds[k - from] = det.PeakKind(k);
    const int first = from / kStretch, last = to / kStretch;  // stretches are aligned to frames
    sys::ParallelFor(last - first + 1, FrameLoopThreads(), [&](int c) {
        Detector own = det;
        own.testFrom = from;
        own.kinds = &kinds;
        int lo = std::max(from, (first + c) * kStretch);
        int hi = std::min(to, (first + c + 1) * kStretch - 1);
        for (int k = lo; k <= hi; ++k) own.TestPeak(k);
    });
}

}  // namespace

long long SampleDot(const int16_t* a, const int16_t* b, int n) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? DotAvx2(a, b, n) : DotBase(a, b, n);
}

void DetectVocalFry(FeatExtr& r, int startFrame, int endFrame) {
    if (endFrame - startFrame < 3 || endFrame < 0) return;
    if (r.frameshift < 5 || r.sampfreq <= 0.0f) return;
    int frames = FrameCount(r);
    startFrame = std::max(startFrame, 0);
    endFrame = std::min(endFrame, frames - 1);
    if (endFrame < startFrame) return;
    int a = 5 * startFrame, b = 5 * endFrame;
    size_t frameNeed = static_cast<size_t>(endFrame) + 1;
    if (r.vfflags.size() < static_cast<size_t>(b) + 5 + kRegionTail ||
        r.subframePowerLow.size() < static_cast<size_t>(b) + 5 || r.f0cand.size() < 2 ||
        r.f0cand[0].size() < frameNeed || r.f0cand[1].size() < frameNeed ||
        r.f0reliability.size() < frameNeed || r.highPower.size() < frameNeed ||
        r.sonorantPower.size() < frameNeed || r.ips.size() < frameNeed)
        return;

    FrameAnalysis& fa = r.analysis;
    fa.subframeLen = static_cast<short>(r.frameshift / 5);
    fa.subframeLen2 = static_cast<short>(2 * fa.subframeLen);
    fa.subframeDur = fa.subframeLen / r.sampfreq;
    fa.frameDur = r.frameshift / r.sampfreq;

    const VocalFryConfig& cfg = r.vocalFryConfig;
    Detector det{r,
                 r.vfflags,
                 r.subframePowerLow,
                 r.lowBandWave,
                 std::min(r.nstotal, static_cast<int>(r.lowBandWave.size())),
                 fa.subframeLen,
                 StoreRounded(cfg.peakSearchRange / 10.0 * 5.0),
                 cfg.similarityRange,
                 cfg.powerThreshold[0],
                 cfg.periodicityThreshold[0],
                 cfg.similarityThreshold};
    FrameTrack& flags = r.vfflags;

    for (int i = 0; i < 5; ++i) flags[a + i] = flags[b + i] = 0;
    TestPeaks(det, a + 5, b - 1);
    for (int k = a + 2; k <= b + 2; ++k)
        if (flags[k] & kFrySimilarPulse) det.JoinRegion(k);
    for (int k = a + 1; k <= b + 3; ++k)
        if (!IsFry(flags[k - 1]) && !IsFry(flags[k + 1]))
            flags[k] &= static_cast<int16_t>(~kFryBits);
    for (int k = a + 5; k <= b - 1; ++k) {
        if ((flags[k] & kFryRegion) && flags[k - 1] == 0) {
            for (int i = k - kRegionLead; i <= k - 1; ++i) flags[i] = kFryRegion;
        } else if ((flags[k] & kFrySimilarPulse) && flags[k + 1] == 0) {
            for (int i = k + 1; i <= k + kRegionTail; ++i) flags[i] = kFryRegion;
        }
    }
    for (int f = startFrame; f <= endFrame; ++f)
        if (IsFry(flags[5 * f])) r.f0reliability[f] = kF0VocalFry;
}

}  // namespace kelvora
