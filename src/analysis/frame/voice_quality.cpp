// The last step of the second analysis stage: band signals of the spectrum
// flattened by the LPC envelope, their Hilbert envelopes and autocorrelations,
// sub-frame powers, envelope synchrony, the powers below and above the voiced
// upper edge, and the spectral amplitudes A1..A5 and H1.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "analysis/frame/frame_analysis.h"
#include "analysis/frame/frame_analysis_steps.h"
#include "dsp/fft_autocorrelation.h"
#include "dsp/vector4.h"

namespace kelvora {

using namespace frame_steps;

namespace {

constexpr double kDbFloor = -90.0;
constexpr int kPeakFirst = 10, kPeakLast = 239;  // lag range of the band-ACF peaks
constexpr double kWeightLag = 560.0;             // peaks are weighted by 560 / (560 - lag)
constexpr int kSubframeSamples = 64;
constexpr int kSyncSpan = 400;  // samples of the synchrony measure
constexpr int kSyncDelay = 16, kSyncStep = 4;
constexpr double kH1Periodicity = 0.4;

// Lags kept of the 100-1500 and 500-4000 Hz signal autocorrelations: the
// displays show half a window, the peak searches read up to lag 241.
int SignalAcfLags(int L) {
    return std::max(L / 2, kPeakLast + 3);
}

struct Band {
    int lo, hi;  // bins [lo, hi)
};

// Edges of a band moved inwards to the valleys of P.
Band ShrinkBand(const double* P, Band b, int F) {
    while (b.lo < F / 2 && P[b.lo + 1] < P[b.lo]) ++b.lo;
    while (b.hi > 1 && P[b.hi - 1] < P[b.hi]) --b.hi;
    return b;
}

Band BandOf(double f1, double f2, const Sizes& s) {
    return {RoundedBin(f1, s), RoundedBin(f2, s)};
}

// A spectrum of zeros for each thread, into which a band's bins are put for
// its inversion and zeroed again after it: cheaper than filling a whole
// spectrum with zeros for each band.
struct ZeroSpectrum {
    std::unique_ptr<double[]> re{new double[FrameAnalysis::kBuffer]()};
    std::unique_ptr<double[]> im{new double[FrameAnalysis::kBuffer]()};
};

// Puts bins [lo, hi) of the flattened spectrum into a spectrum of zeros (with
// their mirror bins when `mirror`, doubled otherwise) and inverts it into
// workRe/workIm.
void InvertBand(FrameAnalysis& a, Band b, int F, bool mirror) {
    thread_local ZeroSpectrum zeros;
    double* re = zeros.re.get();
    double* im = zeros.im.get();
    const int lo = std::max(b.lo, 0);
    const double gain = mirror ? 1.0 : 2.0;
    for (int i = lo; i < b.hi; ++i) {
        re[i] = gain * a.specRe[i];
        im[i] = gain * a.specIm[i];
        if (mirror && i > 0) {
            re[F - i] = a.specRe[F - i];
            im[F - i] = a.specIm[F - i];
        }
    }
    a.fft.ComputeFft(re, im, F, 1, a.workRe, a.workIm);
    for (int i = lo; i < b.hi; ++i) {
        re[i] = im[i] = 0.0;
        if (mirror && i > 0) re[F - i] = im[F - i] = 0.0;
    }
}

// The band's signal: the first L samples of the inverse transform, left in
// workRe and copied to out when out is given.
void BandSignal(FrameAnalysis& a, Band b, const Sizes& s, double* out) {
    InvertBand(a, b, s.F, true);
    if (out != nullptr) std::copy(a.workRe, a.workRe + s.L, out);
}

// out[i] = sqrt(re[i]^2 + im[i]^2) for i < n, four roots per instruction
// with AVX2 and two with SSE2 (a plain loop stays scalar for the library's
// error check); the square root is correctly rounded either way, so the bits
// are those of std::sqrt.
[[gnu::target("avx2")]] void MagnitudesAvx2(const double* re, const double* im, int n,
                                            double* out) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d r = _mm256_loadu_pd(re + i), m = _mm256_loadu_pd(im + i);
        _mm256_storeu_pd(out + i,
                         _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(r, r), _mm256_mul_pd(m, m))));
    }
    for (; i < n; ++i) out[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
}

void Magnitudes(const double* re, const double* im, int n, double* out) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        MagnitudesAvx2(re, im, n, out);
        return;
    }
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        __m128d r = _mm_loadu_pd(re + i), m = _mm_loadu_pd(im + i);
        _mm_storeu_pd(out + i, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(r, r), _mm_mul_pd(m, m))));
    }
    for (; i < n; ++i) out[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
}

// out[i] = sqrt(m[i]) where m[i] > 0, else 10^(90/20) (the factor of the
// envelope's -90 dB floor), four roots per instruction with AVX2; the square
// root is correctly rounded either way, so the bits are those of std::sqrt.
constexpr double kFloorFactor = 31622.776601683792;  // 10^(90/20)

double WhiteningFactor(double m) {
    return m > 0.0 ? std::sqrt(m) : kFloorFactor;
}

[[gnu::target("avx2")]] void WhiteningFactorsAvx2(const double* m, int n, double* out) {
    const __m256d zero = _mm256_setzero_pd(), floor = _mm256_set1_pd(kFloorFactor);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d v = _mm256_loadu_pd(m + i);
        __m256d positive = _mm256_cmp_pd(v, zero, _CMP_GT_OQ);
        _mm256_storeu_pd(out + i, _mm256_blendv_pd(floor, _mm256_sqrt_pd(v), positive));
    }
    for (; i < n; ++i) out[i] = WhiteningFactor(m[i]);
}

void WhiteningFactors(const double* m, int n, double* out) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        WhiteningFactorsAvx2(m, n, out);
        return;
    }
    for (int i = 0; i < n; ++i) out[i] = WhiteningFactor(m[i]);
}

// The band's Hilbert envelope: positive-frequency bins doubled, magnitude of
// the first L samples.
void HilbertEnvelope(FrameAnalysis& a, Band b, const Sizes& s, double* out) {
    InvertBand(a, b, s.F, false);
    Magnitudes(a.workRe, a.workIm, s.L, out);
}

// The band's signal and its Hilbert envelope from one inverse transform: the
// analytic signal of the band (positive-frequency bins doubled) has the band
// signal as its real part, the spectrum of a real frame being conjugate
// symmetric, and the envelope as its magnitude.
void BandSignalAndEnvelope(FrameAnalysis& a, Band b, const Sizes& s, double* signal,
                           double* envelope) {
    HilbertEnvelope(a, b, s, envelope);
    std::copy(a.workRe, a.workRe + s.L, signal);
}

// Normalised autocorrelation of x[skip .. L-skip-1] up to `lags` (0 beyond
// the last lag the samples reach), through the FFT for these long lag ranges.
void TrimmedAutocorrelation(const FrameAnalysis& a, double* x, int L, int skip, int lags,
                            double* out) {
    int n = std::max(L - 2 * skip, 0);
    int computed = std::clamp(lags, 0, n);
    ComputeAutocorrelationByFft(a.fft, x + std::min(skip, L), n, computed, out);
    if (lags > computed) std::fill(out + computed + 1, out + lags + 1, 0.0);
}

// Value and lag of the largest peak (a[j] > a[j-1], a[j] >= a[j+1]) over
// lags 10..239, the first of equal ones; 0 and 0 when none.
void LargestPeak(const double* acf, double& value, int& lag) {
    double largest = LargestPeakValue(acf, kPeakFirst, kPeakLast, 1);
    lag = FirstPeakOf(acf, kPeakFirst, kPeakLast, 1, largest);
    value = lag > 0 ? largest : 0.0;
}

double Weighted(const double* acf, int j) {
    return acf[j] * kWeightLag / (kWeightLag - j);
}

// 1500-2500 Hz envelope: R2500 is the largest weighted peak; the best lag is
// the heaviest peak above the lag-tapered voicing threshold, dropped (with
// R2500) when a short lag's multiples fall under the threshold at lag 240.
void WeightedEnvelopePeak(FrameAnalysis& a) {
    const double* acf = a.f3EnvelopeAcf;
    double T = a.peakVoicingThreshold;
    double best = 0.0, bestWeight = 0.0;
    int bestLag = 0;
    for (int j = kPeakFirst; j <= kPeakLast; ++j) {
        if (!(acf[j] > acf[j - 1] && acf[j] >= acf[j + 1])) continue;
        double w = Weighted(acf, j);
        best = std::max(best, w);
        if (acf[j] > (512 - j) * T / 512.0 && w > bestWeight) {
            bestWeight = w;
            bestLag = j;
        }
    }
    if (bestLag >= 1 && bestLag <= 79) {
        for (int m = 2; m * bestLag < 160; ++m) {
            if (acf[m * bestLag] < (512 - 240) * T / 512.0) {
                bestLag = 0;
                best = 0.0;
                break;
            }
        }
    }
    a.R2500 = best;
    a.f3EnvelopeLag = bestLag;
}

// 500-4000 Hz signal: peaks over two lags on either side; the best lag is the
// largest peak (the first of equal ones), the weighted maximum the heaviest
// (0 when no peak weighs more).
void MidBandPeak(FrameAnalysis& a) {
    const double* acf = a.midBandAcf;
    constexpr int kFirst = 20;
    double largest = LargestPeakValue(acf, kFirst, kPeakLast, 2);
    int lag = FirstPeakOf(acf, kFirst, kPeakLast, 2, largest);
    double weighted = 0.0;
    if (lag > 0) {
        for (int j = kFirst; j <= kPeakLast; ++j) {
            if (acf[j] > acf[j - 2] && acf[j] >= acf[j + 2])
                weighted = std::max(weighted, Weighted(acf, j));
        }
    }
    a.midBandLag = lag;
    a.midBandWeightedMax = weighted;
}

double SubframePower(const double* x, int start, int L) {
    double sum = 0.0;
    for (int i = std::max(start, 0); i < std::min(start + kSubframeSamples, L); ++i)
        sum += x[i] * x[i];
    return sum > 0.0 ? 10.0 * std::log10(sum / kSubframeSamples) : kDbFloor;
}

void SubframePowers(FrameAnalysis& a, const Sizes& s) {
    int L = s.L, len = a.subframeLen, len2 = a.subframeLen2, shift = a.geometry->frameshift;
    for (int k = 0; k < 5; ++k) {
        int low = len * k - len2 / 2 + L / 2 - shift / 2 + len / 2;
        a.subframePower[0][k] = SubframePower(a.lowBandSignal, low, L);
        a.subframePower[1][k] = SubframePower(a.midBandSignal, L / 2 - 96 + 32 * k, L);
    }
}

double PositiveMean(const double* e, int from, int to) {
    double sum = 0.0;
    int n = 0;
    for (int i = from; i < to; ++i) {
        bool positive = e[i] > 0.0;  // adding 0 leaves the sum as it is
        sum += positive ? e[i] : 0.0;
        n += positive ? 1 : 0;
    }
    return n > 0 ? sum / n : 0.0;
}

// The sums of delays of the synchrony measure over n samples:
// ab = sum x[i] y[i] and bb = sum y[i]^2 with y[i] = used[i] (o[i] - mean),
// each delay in four interleaved partial sums of its own. kGroup delays run
// together (delay k reads o + k stride), so that their additions overlap;
// each delay's sums are the same as alone.
struct DelaySums {
    double ab, bb;
};

template <int kGroup>
[[gnu::always_inline]] inline void SumDelays(const double* x, const double* used, const double* o,
                                             int stride, double mean, int n, DelaySums* out) {
    V4 ab[kGroup] = {}, bb[kGroup] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        V4 xv = Load(x + i), uv = Load(used + i);
        for (int k = 0; k < kGroup; ++k) {
            V4 y = uv * (Load(o + k * stride + i) - mean);
            ab[k] += xv * y;
            bb[k] += y * y;
        }
    }
    for (; i < n; ++i) {
        for (int k = 0; k < kGroup; ++k) {
            double y = used[i] * (o[k * stride + i] - mean);
            ab[k][0] += x[i] * y;
            bb[k][0] += y * y;
        }
    }
    for (int k = 0; k < kGroup; ++k) out[k] = {LaneSum(ab[k]), LaneSum(bb[k])};
}

constexpr int kDelayGroup = 3;

[[gnu::target("avx2,fma")]] void SumDelayGroupAvx2(const double* x, const double* used,
                                                   const double* o, int stride, double mean, int n,
                                                   DelaySums* out) {
    SumDelays<kDelayGroup>(x, used, o, stride, mean, n, out);
}

void SumDelayGroupBase(const double* x, const double* used, const double* o, int stride,
                       double mean, int n, DelaySums* out) {
    SumDelays<kDelayGroup>(x, used, o, stride, mean, n, out);
}

// The sum of squares of x over n samples where used: bb of x as its own
// delay of mean 0, with the products and sums rounded apart (no fused
// product), in AVX2 where there is one: the same bits either way.
[[gnu::always_inline]] inline double UsedSquaresIn(const double* x, const double* used, int n) {
    DelaySums sums;
    SumDelays<1>(x, used, x, 0, 0.0, n, &sums);
    return sums.bb;
}

[[gnu::target("avx2")]] double UsedSquaresAvx2(const double* x, const double* used, int n) {
    return UsedSquaresIn(x, used, n);
}

double UsedSquares(const double* x, const double* used, int n) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? UsedSquaresAvx2(x, used, n) : UsedSquaresIn(x, used, n);
}

// Largest correlation coefficient between the low-band envelope and another
// envelope over the delays -16..16, on the samples where the low and the mid
// envelopes are positive; -1 when none is defined. A sample left out adds
// nothing (its terms are 0).
double Synchrony(const FrameAnalysis& a, const double* other, double otherMean, int from, int to,
                 int L) {
    constexpr int kDelays = 2 * kSyncDelay / kSyncStep + 1;
    double lowMean = a.envelopeMeans[0];
    double sab[kDelays] = {}, saa[kDelays] = {}, sbb[kDelays] = {};
    if (from >= kSyncDelay && to + kSyncDelay <= L && to - from <= kSyncSpan) {
        // Every delayed sample lies inside the window: the low band's sum of
        // squares is the same for all delays, and each delay's sums run over
        // the samples as dot products.
        const int n = to - from;
        double x[kSyncSpan], used[kSyncSpan];
        for (int i = 0; i < n; ++i) {
            used[i] =
                a.lowBandEnvelope[from + i] > 0.0 && a.midEnvelope[from + i] > 0.0 ? 1.0 : 0.0;
            x[i] = used[i] * (a.lowBandEnvelope[from + i] - lowMean);
        }
        // x is its own delay of mean 0 with every sample used: bb is the sum
        // of x^2, the low band's sum of squares for every delay.
        const double squares = UsedSquares(x, used, n);
        static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        static_assert(kDelays % kDelayGroup == 0);
        for (int d = 0; d < kDelays; d += kDelayGroup) {
            const double* o = other + from - kSyncDelay + d * kSyncStep;
            DelaySums sums[kDelayGroup];
            if (avx2) {
                SumDelayGroupAvx2(x, used, o, kSyncStep, otherMean, n, sums);
            } else {
                SumDelayGroupBase(x, used, o, kSyncStep, otherMean, n, sums);
            }
            for (int k = 0; k < kDelayGroup; ++k) {
                sab[d + k] = sums[k].ab;
                sbb[d + k] = sums[k].bb;
                saa[d + k] = squares;
            }
        }
    } else {
        for (int i = from; i < to; ++i) {
            bool used = a.lowBandEnvelope[i] > 0.0 && a.midEnvelope[i] > 0.0;
            double x = used ? a.lowBandEnvelope[i] - lowMean : 0.0;
            for (int n = 0; n < kDelays; ++n) {
                int k = i - kSyncDelay + n * kSyncStep;
                bool inside = used && k >= 0 && k < L;
                double xi = inside ? x : 0.0;
                double y = inside ? other[k] - otherMean : 0.0;
                sab[n] += xi * y;
                saa[n] += xi * xi;
                sbb[n] += y * y;
            }
        }
    }
    double best = -1.0;
    for (int n = 0; n < kDelays; ++n) {
        if (saa[n] > 0.0 && sbb[n] > 0.0)
            best = std::max(best, sab[n] / std::sqrt(saa[n] * sbb[n]));
    }
    return best;
}

void EnvelopeSynchrony(FrameAnalysis& a, int L) {
    int from = std::max((L - kSyncSpan) / 2, 0), to = std::min((L + kSyncSpan) / 2, L);
    a.envelopeMeans[0] = PositiveMean(a.lowBandEnvelope, from, to);
    a.envelopeMeans[1] = PositiveMean(a.midEnvelope, from, to);
    a.envelopeMeans[2] = PositiveMean(a.highEnvelope, from, to);
    a.f1f3syn = Synchrony(a, a.midEnvelope, a.envelopeMeans[1], from, to, L);
    a.f1f4syn = Synchrony(a, a.highEnvelope, a.envelopeMeans[2], from, to, L);
}

double MaxBins(const double* P, int lo, int hi) {
    double m = 0.0;
    for (int i = lo; i < hi; ++i) m = std::max(m, P[i]);
    return m;
}

void Amplitudes(FrameAnalysis& a, const Sizes& s) {
    const double* P = a.workA;
    int F = s.F, half = s.F / 2;
    auto maxOver = [&](double f1, double f2) {
        return MaxBins(P, RoundedBin(f1, s), RoundedBin(f2, s));
    };
    a.A1 = maxOver(100.0, 1500.0);
    a.A2 = maxOver(2000.0, 3000.0);
    a.A3 = maxOver(2500.0, 4000.0);
    a.A4 = maxOver(4000.0, 5500.0);
    a.A5 = maxOver(6000.0, 7500.0);

    int bin220 = RoundedBin(220.0, s);
    a.A1peak = 0.0;
    bool peakFound = false;
    for (int i = std::max(bin220, 1), end = RoundedBin(1200.0, s); i < end && i < half; ++i) {
        if (P[i] > P[i - 1] && P[i] >= P[i + 1] && (!peakFound || P[i] > a.A1peak)) {
            a.A1peak = P[i];
            peakFound = true;
        }
    }
    if (!peakFound) a.A1peak = SumBins(P, RoundedBin(100.0, s), RoundedBin(1500.0, s)) / F;

    int c0 = a.mainLag;
    long h = 0;
    if (c0 >= 1 && c0 < FrameAnalysis::kUnbiasedLength && a.unbiasedAcf[c0] > kH1Periodicity) {
        h = std::lround(static_cast<double>(F) / c0);
    } else if (a.lowBandLag > 0 && a.lowBandAcf[a.lowBandLag] > kH1Periodicity) {
        h = std::lround(static_cast<double>(F) / a.lowBandLag);
    }
    if (h > bin220 && h <= half) {
        a.H1 = std::max({P[h - 1], P[h], P[std::min<long>(h + 1, half)]});
        if (a.H1 != 0.0) return;
    }
    a.H1 = MaxBins(P, RoundedBin(100.0, s), RoundedBin(250.0, s) + 1);
}

// Powers of [100 Hz, U) and [U, top of the 500-4000 Hz band), U being the
// upper edge of the highest band whose periodicity passes the threshold.
void VoicedRegionPowers(FrameAnalysis& a, const Sizes& s, Band low, Band f3, Band mid) {
    double T = a.peakVoicingThreshold;
    int bin100 = RoundedBin(100.0, s);
    int U = a.R2500 > T ? f3.hi : a.R1500 > T ? low.hi : a.R500 > T ? RoundedBin(500.0, s) : bin100;
    const double* P = a.workA;
    int F = s.F;
    a.lowPowerDb = U <= bin100 ? 0.0 : DbOr(SumBins(P, bin100, U) / F, kDbFloor);
    a.midPowerDb = mid.hi <= U ? kDbFloor : DbOr(SumBins(P, U, mid.hi) / F, kDbFloor);
}

}  // namespace

void ComputeVoiceQualityMeasures(FrameAnalysis& a) {
    Sizes s = StageSizes(a);
    int F = s.F, L = s.L;
    bool full = a.mode != 5;
    a.subframeLen = static_cast<short>(a.geometry->frameshift / 5);
    a.subframeLen2 = static_cast<short>(2 * a.subframeLen);
    a.subframeDur = static_cast<float>(a.subframeLen / s.fs);
    a.frameDur = static_cast<float>(a.geometry->frameshift / s.fs);

    // Whiten the spectrum of the pre-emphasised window by the LPC envelope:
    // multiply by 10^(-E/20) with E = -10 log10 |A|^2 the envelope in dB, that
    // is by |A| (by 10^4.5 where the envelope took its -90 dB floor); the
    // factors first (workRe is free until the band inversions), then the
    // products, which so run in vector code.
    double* factor = a.workRe;
    WhiteningFactors(a.lpcInversePower, F / 2 + 1, factor);
    for (int i = 0; i <= F / 2; ++i) {
        a.specRe[i] *= factor[i];
        a.specIm[i] *= factor[i];
    }
    for (int i = 1; i < F / 2; ++i) {
        a.specRe[F - i] *= factor[i];
        a.specIm[F - i] *= factor[i];
    }

    const double* P = a.workA;
    Band low = ShrinkBand(P, BandOf(100.0, 1500.0, s), F);
    Band f3 = ShrinkBand(P, BandOf(1500.0, 2500.0, s), F);
    Band mid = ShrinkBand(P, BandOf(500.0, 4000.0, s), F);
    Band high = ShrinkBand(P, BandOf(4000.0, 8000.0, s), F);

    if (full) {
        BandSignal(a, BandOf(100.0, 500.0, s), s, nullptr);
        TrimmedAutocorrelation(a, a.workRe, L, 10, L - 20, a.band500Acf);
        int lag500;
        LargestPeak(a.band500Acf, a.R500, lag500);
    }

    if (!full) BandSignal(a, low, s, a.lowBandSignal);
    if (full) {
        BandSignalAndEnvelope(a, low, s, a.lowBandSignal, a.lowBandEnvelope);
        std::copy(a.lowBandSignal, a.lowBandSignal + L, a.workRe);
        TrimmedAutocorrelation(a, a.workRe, L, 16, SignalAcfLags(L), a.lowBandAcf);
        LargestPeak(a.lowBandAcf, a.R1500, a.lowBandLag);

        HilbertEnvelope(a, f3, s, a.f3BandEnvelope);
        double mean = 0.0;
        for (int i = 0; i < L; ++i) mean += a.f3BandEnvelope[i];
        mean = L > 0 ? mean / L : 0.0;
        for (int i = 0; i < L; ++i) a.workRe[i] = a.f3BandEnvelope[i] - mean;
        TrimmedAutocorrelation(a, a.workRe, L, 8, 3 * L / 4, a.f3EnvelopeAcf);
        WeightedEnvelopePeak(a);
    }

    BandSignalAndEnvelope(a, mid, s, a.midBandSignal, a.midEnvelope);
    if (full) {
        std::copy(a.midBandSignal, a.midBandSignal + L, a.workRe);
        TrimmedAutocorrelation(a, a.workRe, L, 64, SignalAcfLags(L), a.midBandAcf);
        MidBandPeak(a);
        HilbertEnvelope(a, high, s, a.highEnvelope);
    }

    SubframePowers(a, s);
    EnvelopeSynchrony(a, L);
    VoicedRegionPowers(a, s, low, f3, mid);
    Amplitudes(a, s);
}

}  // namespace kelvora
