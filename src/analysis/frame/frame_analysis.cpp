// The first analysis stage (LPC residual and F0 candidates), the driver of the
// second stage and the helpers both stages share.
#include "analysis/frame/frame_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/frame/auditory_scale.h"
#include "analysis/frame/f0_candidates.h"
#include "analysis/frame/frame_analysis_steps.h"
#include "dsp/fft_autocorrelation.h"
#include "dsp/frame_windows.h"
#include "dsp/vector4.h"

namespace kelvora {

namespace frame_steps {

Sizes StageSizes(const FrameAnalysis& a) {
    Sizes s;
    s.F = std::clamp<int>(a.fftSize, 16, FrameAnalysis::kBuffer);
    s.L = std::clamp<int>(a.specWindow, 0, s.F);
    s.N = std::clamp<int>(a.f0Window, 0, kMaxF0Window);
    s.p = std::clamp<int>(a.geometry->lpcorder, 0, FrameAnalysis::kMaxLpcOrder);
    s.fs = a.geometry->sampfreq > 0.0f ? a.geometry->sampfreq : 16000.0;
    return s;
}

int RoundedBin(double f, const Sizes& s) {
    return static_cast<int>(std::clamp<long>(std::lround(s.F * f / s.fs), 0, s.F / 2));
}

int TruncatedBin(double f, const Sizes& s) {
    double bin = f / s.fs * s.F;
    return bin >= s.F / 2 ? s.F / 2 : std::max(0, static_cast<int>(bin));
}

void EnsureHann(double* w, int& builtLength, int n) {
    if (builtLength == n) return;
    MakeHannWindow(n, w);
    builtLength = n;
}

void ApplySymmetricWindow(double* e, int n, const double* w) {
    for (int i = 0; i < n / 2; ++i) {
        e[i] *= w[i];
        e[n - 1 - i] *= w[i];
    }
}

void AnalyzeWindowLpc(FrameAnalysis& a, double* e, int n, int p) {
    a.meanPower = ComputeAutocorrelation(e + std::min(p, n), std::max(n - p, 0), p, a.acf);
    a.normError = LevinsonDurbin(a.levinsonWork, a.acf, p, a.parcor);
    ReflectionToLpc(a.levinsonWork, a.parcor, p, a.lpc);
    double residualPower = a.meanPower * a.normError;
    a.lpc[0] = residualPower;
    a.residualPowerDb = residualPower > 0.0 ? 10.0 * std::log10(residualPower) : 0.0;
}

void AnalyzeF0WindowLpc(FrameAnalysis& a, double* e, int n, int p) {
    a.lpcWindowLength = -1;
    bool keep = n >= 0 && n <= FrameAnalysis::kBuffer;
    if (keep) std::copy(e, e + n, a.lpcWindow);
    AnalyzeWindowLpc(a, e, n, p);
    if (keep) {
        a.lpcWindowLength = n;
        a.lpcWindowOrder = p;
    }
}

void ReuseOrAnalyzeWindowLpc(FrameAnalysis& a, double* e, int n, int p) {
    bool same = n == a.lpcWindowLength && p == a.lpcWindowOrder &&
                std::memcmp(e, a.lpcWindow, sizeof(double) * n) == 0;
    a.lpcWindowLength = -1;
    if (!same) AnalyzeWindowLpc(a, e, n, p);
}

namespace {

// Sixteen sums at a time held in four vectors while the terms k = 1 .. p are
// added in turn (each sum still in its own order of k, with separate products
// and sums, so with the bits of the plain loop); the sums left over take the
// plain loop.
[[gnu::always_inline]] inline void AddPredictionTermsIn(const double* lpc, int p,
                                                        const double* __restrict x, int from,
                                                        int to, double* __restrict sums) {
    int j = from;
    for (; j + 16 <= to; j += 16) {
        V4 acc[4];
        for (int b = 0; b < 4; ++b) acc[b] = Load(sums + j + 4 * b);
        for (int k = 1; k <= p; ++k) {
            const V4 c = Broadcast(lpc[k]);
            for (int b = 0; b < 4; ++b) acc[b] += c * Load(x + j + 4 * b - k);
        }
        for (int b = 0; b < 4; ++b) Store(sums + j + 4 * b, acc[b]);
    }
    for (int k = 1; k <= p; ++k) {
        const double c = lpc[k];
        for (int i = j; i < to; ++i) sums[i] += c * x[i - k];
    }
}

[[gnu::target("avx2")]] void AddPredictionTermsAvx2(const double* lpc, int p, const double* x,
                                                    int from, int to, double* sums) {
    AddPredictionTermsIn(lpc, p, x, from, to, sums);
}

}  // namespace

void AddPredictionTerms(const double* lpc, int p, const double* __restrict x, int from, int to,
                        double* __restrict sums) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        AddPredictionTermsAvx2(lpc, p, x, from, to, sums);
    } else {
        AddPredictionTermsIn(lpc, p, x, from, to, sums);
    }
}

double DbOr(double v, double floor) {
    return v > 0.0 ? 10.0 * std::log10(v) : floor;
}

double SumBins(const double* P, int lo, int hi) {
    double sum = 0.0;
    for (int i = lo; i < hi; ++i) sum += P[i];
    return sum;
}

int BarkAxisBin(int i, const Sizes& s, bool truncate) {
    int half = s.F / 2;
    double f = BarkToHzPrecise(20.0 * i / half);
    return truncate ? TruncatedBin(f, s) : RoundedBin(f, s);
}

}  // namespace frame_steps

using namespace frame_steps;

namespace {

constexpr double kPreEmphasis = 0.96;
constexpr double kResidualFactor =
    0.7;                              // partial inverse filter: keeps some of the formant ringing
constexpr int kResidualLags = 400;    // lags of the residual autocorrelation
constexpr int kCandidateLags = 1024;  // lags copied for the candidate search

// tiltCoef = -max(0, r1) of the raw window: one Levinson step from the
// normalised autocorrelation up to lag 1.
void ComputeTilt(FrameAnalysis& a, int N) {
    double r[2];
    ComputeAutocorrelation(a.f0Frame, N, 1, r);
    a.tiltCoef = std::min(0.0, -r[1]);
}

// res[j] = x[j] + 0.7 sum a_k x[j-k] from j = p on; 0 before. The sums of
// all j grow together, term k for every j in turn (so each sum is added in
// its own order of k, with the bits of a sum taken alone), in vector code.
void PartialResidual(const FrameAnalysis& a, const double* __restrict x, int N, int p,
                     double* __restrict res) {
    std::fill(res, res + std::max(N, 0), 0.0);
    AddPredictionTerms(a.lpc, p, x, p, N, res);
    for (int j = p; j < N; ++j) res[j] = x[j] + kResidualFactor * res[j];
}

// u[i] = N peakAcf[i] / (N - i) over the search range, 0 above.
void UnbiasedAutocorrelation(FrameAnalysis& a, int N, int end) {
    int last = std::min(end + 1, FrameAnalysis::kUnbiasedLength);
    // The divisor N - i is positive below N: that loop has no branch, so the
    // divisions run in vector code.
    int positive = std::clamp(N, 0, last);
    for (int i = 0; i < positive; ++i) {
        float divisor = static_cast<float>(N - i);
        a.unbiasedAcf[i] = N * a.peakAcf[i] / divisor;
    }
    std::fill(a.unbiasedAcf + positive, a.unbiasedAcf + FrameAnalysis::kUnbiasedLength, 0.0);
}

}  // namespace

void AnalyzeFrameF0Candidates(FrameAnalysis& a, const double* x) {
    Sizes s = StageSizes(a);
    int N = s.N, p = s.p;
    x += (std::max<int>(a.f0Window, 0) - N) / 2;  // an over-long window keeps its centre
    std::memmove(a.f0Frame, x, sizeof(double) * N);
    ComputeTilt(a, N);

    double* e = a.workA;
    if (N > 0) e[0] = 0.0;
    for (int i = 1; i < N; ++i) e[i] = a.f0Frame[i] - kPreEmphasis * a.f0Frame[i - 1];
    a.halfWindow = static_cast<short>(N / 2);
    EnsureHann(a.f0Hann, a.f0HannLength, 2 * (N / 2));
    ApplySymmetricWindow(e, N, a.f0Hann);
    AnalyzeF0WindowLpc(a, e, N, p);

    PartialResidual(a, a.f0Frame, N, p, a.workA);
    if (a.mode == 1) std::copy(a.workA, a.workA + N, a.residualCopy);
    ComputeAutocorrelationByFft(a.fft, a.workA, N, std::min(kResidualLags, std::max(N - 1, 0)),
                                a.residualAcf);
    std::fill(a.residualAcf + std::min(kResidualLags, std::max(N, 1)),
              a.residualAcf + kCandidateLags, 0.0);

    std::copy(a.residualAcf, a.residualAcf + kCandidateLags, a.peakAcf);
    a.f0WindowUsed = static_cast<short>(N);
    std::fill(a.cand, a.cand + 4, 0);
    a.peakAcf[0] = 0.0;
    a.zeroCrossings = 0;
    a.positiveRun = 0;
    int end = CandidateSearchEnd(N);
    SearchF0Candidates(a.peakAcf, end, a.cand, a.zeroCrossings, a.positiveRun);
    a.peakAcf[0] = 1.0;
    a.cand[0] = CheckCandidateMultiples(a.residualAcf, a.cand[0], end, a.peakVoicingThreshold);

    UnbiasedAutocorrelation(a, N, end);
    a.mainLag = a.cand[0];
    a.secondLag = a.cand[1];
    a.fourthLag = a.cand[3];
    a.unbiasedAcf[0] = 0.0;
    a.halfLag = FindHalfLag(a.unbiasedAcf, a.mainLag);
    a.unbiasedAcf[0] = 1.0;

    int limit = std::min(N, FrameAnalysis::kUnbiasedLength);
    a.mainWidth = LobeWidth(a.unbiasedAcf, a.mainLag, limit);
    a.secondWidth = LobeWidth(a.unbiasedAcf, a.secondLag, limit);
    a.halfWidth = a.halfLag > 0 && a.unbiasedAcf[a.halfLag] > 0.2
                      ? LobeWidth(a.unbiasedAcf, a.halfLag, limit)
                      : 0;
}

}  // namespace kelvora
