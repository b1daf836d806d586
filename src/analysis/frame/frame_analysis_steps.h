// Helpers shared by the steps of the frame analysis (not part of the public
// interface of the work area): sizes clamped to the work area's buffers,
// frequency-to-bin mappings, windows and the LPC of a window.
#pragma once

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

// The lag of the largest peak (acf[j] > acf[j-1] and acf[j] >= acf[j+1]) of a
// band autocorrelation over lags 10 .. min(319, F-2); of equal peaks the
// first; 0 when there is none. acf[0] is set to 1 (it is cleared while the
// peaks are searched).
int LargestPeakLag(float* acf, int F);

}  // namespace kelvora::frame_steps
