// Helpers shared by the steps of the frame analysis (not part of the public
// interface of the work area): sizes clamped to the work area's buffers,
// frequency-to-bin mappings, windows and the LPC of a window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "analysis/frame/frame_analysis.h"

namespace kelvora::frame_steps {

// The sizes a stage runs with: F within the buffers, L <= F, N within the
// unbiased autocorrelation, p within the coefficient arrays.
struct Sizes {
    int F;  // FFT size
    int L;  // spectral window
    int N;  // F0 window
    int p;  // LPC order
    double fs;
};
Sizes StageSizes(const FrameAnalysis& a);

// round(F f / fs), halves away from zero, kept within 0 .. F/2 (edges above the
// Nyquist frequency land on the Nyquist bin, where the spectra end).
int RoundedBin(double f, const Sizes& s);
// (int)(f / fs x F), truncated, kept within 0 .. F/2.
int TruncatedBin(double f, const Sizes& s);

// Builds the Hann window of n points into w unless `builtLength` says it holds
// one already.
void EnsureHann(double* w, int& builtLength, int n);

// Multiplies e[i] and e[n-1-i] by w[i] for i < n/2.
void ApplySymmetricWindow(double* e, int n, const double* w);

// LPC of the windowed sequence e[0 .. n-1]: autocorrelation of e[p .. n-1]
// into acf (mean power into meanPower), PARCOR, predictor, residual power in
// lpc[0] and residualPowerDb.
void AnalyzeWindowLpc(FrameAnalysis& a, double* e, int n, int p);

// AnalyzeWindowLpc of the F0 window, whose windowed samples are kept for
// ReuseOrAnalyzeWindowLpc.
void AnalyzeF0WindowLpc(FrameAnalysis& a, double* e, int n, int p);

// AnalyzeWindowLpc of the spectral window, unless the F0 stage of the same
// frame analysed the same n windowed samples at the same order (the default
// geometry, where both windows cover the same samples): then its results,
// still in the work area, are those of this window. Drops the kept window.
void ReuseOrAnalyzeWindowLpc(FrameAnalysis& a, double* e, int n, int p);

// sums[j] += lpc[k] x[j-k] for j = from .. to-1, k = 1 .. p: the terms of
// every j in order of k, as a sum over k taken alone adds them, but k by k
// over all j, which runs in vector code. x and sums must not overlap.
void AddPredictionTerms(const double* lpc, int p, const double* __restrict x, int from, int to,
                        double* __restrict sums);

// 10 log10(v), or `floor` when v is not positive.
double DbOr(double v, double floor);

// Sum of P[lo .. hi-1] (0 when the range is empty).
double SumBins(const double* P, int lo, int hi);

// Bin read for point i (< F/2) of a spectrum on a Bark axis: z = 20 i / (F/2),
// f = 600 sinh(z/6) Hz, its bin rounded or truncated. Above the Nyquist
// frequency (the top points at 16 kHz) it repeats bin F/2.
int BarkAxisBin(int i, const Sizes& s, bool truncate);

// The largest of acf[j] over the peaks j = first .. last (acf[j] > acf[j-d]
// and acf[j] >= acf[j+d]); -infinity when there is none. T is float or
// double: 16 bytes of lanes at a time, each lane a peak test, a mask and a
// maximum, so the loop has no branch to mispredict.
template <typename T>
T LargestPeakValue(const T* acf, int first, int last, int d) {
    constexpr int kLanes = 16 / sizeof(T);
    using Lane = std::conditional_t<sizeof(T) == 4, int32_t, int64_t>;
    typedef T Lanes __attribute__((vector_size(16)));
    typedef Lane Mask __attribute__((vector_size(16)));
    constexpr T kNone = -std::numeric_limits<T>::infinity();
    const Lanes none = Lanes{} + kNone;
    Lanes lanes = none;
    auto load = [](const T* p) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    int j = first;
    for (; j + kLanes <= last + 1; j += kLanes) {
        Lanes v = load(acf + j);
        Mask peak = (v > load(acf + j - d)) & (v >= load(acf + j + d));
        Lanes candidate = (Lanes)(((Mask)v & peak) | ((Mask)none & ~peak));
        Mask larger = candidate > lanes;
        lanes = (Lanes)(((Mask)candidate & larger) | ((Mask)lanes & ~larger));
    }
    T largest = kNone;
    for (int k = 0; k < kLanes; ++k) largest = std::max(largest, lanes[k]);
    for (; j <= last; ++j) {
        if (acf[j] > acf[j - d] && acf[j] >= acf[j + d]) largest = std::max(largest, acf[j]);
    }
    return largest;
}

// The first peak (as above) over first .. last whose value is `value`; 0 when
// there is none.
template <typename T>
int FirstPeakOf(const T* acf, int first, int last, int d, T value) {
    for (int j = first; j <= last; ++j) {
        if (acf[j] == value && acf[j] > acf[j - d] && acf[j] >= acf[j + d]) return j;
    }
    return 0;
}

// The lag of the largest peak (acf[j] > acf[j-1] and acf[j] >= acf[j+1]) of a
// band autocorrelation over lags 10 .. min(319, F-2); of equal peaks the
// first; 0 when there is none. acf[0] is set to 1 (it is cleared while the
// peaks are searched).
int LargestPeakLag(float* acf, int F);

}  // namespace kelvora::frame_steps
