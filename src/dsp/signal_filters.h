// Fixed filters on whole sample vectors: symmetric FIR high-, band- and
// low-passes, the FFT-domain band filter, a first-order pre-emphasis and a
// weighted straight-line fit.
//
//   CutDcAndLowFrequency(n, samples, samples);   // in place: hum and DC removed
//   FftBandFilter(tables, 16000.0f, n, in, out, 1000.0f, 4000.0f);
//
// The FIR filters are y[i] = h0 x[i] + sum_{k=1..K} h[k] (x[i-k] + x[i+k]) with
// samples outside 0 .. n-1 taken as 0. Their coefficients are fixed closed forms
// designed for 16 kHz and do not follow the recording's rate. Input and output
// may be the same vector: results wait in a ring of K + 1 values until no later
// output needs the input sample they replace.
//
// Every 16-bit result is rounded half away from zero and clipped to
// -32768 .. 32767, so a loud input never wraps around into a click.
#pragma once

#include <cstdint>

namespace kelvora {

class FftTables;

// High-pass at 70 Hz (K = 79, h0 = 0.99125, no window): removes DC and hum.
void CutDcAndLowFrequency(int n, const int16_t* in, int16_t* out);
// High-pass at 320 Hz (K = 25, Hann-weighted), the "BPF1 and BPF3" filter.
void ApplyBpf1Bpf3(int n, const int16_t* in, int16_t* out);
// High-pass at 480 Hz (K = 20, Hamming-weighted).
void HighPass480(int n, const int16_t* in, int16_t* out);
// Band-pass 100 - 1000 Hz (K = 25, Hamming-weighted).
void BandPass100to1000(int n, const int16_t* in, int16_t* out);
// Band-pass 1000 - 4500 Hz (K = 25, Hamming-weighted).
void BandPass1000to4500(int n, const int16_t* in, int16_t* out);
// Low-pass at 1000 Hz (K = 25, Hamming-weighted) on doubles, unrounded.
void LowPass1000(int n, const double* in, double* out);

// Coefficients of the FIR filters above, for inspection: h[0] is the centre
// coefficient and h[1 .. K] the side coefficients. Returns K.
enum class FirFilter {
    kCutDcAndLowFrequency,
    kBpf1Bpf3,
    kHighPass480,
    kBandPass100to1000,
    kBandPass1000to4500,
    kLowPass1000
};
int FirCoefficients(FirFilter filter, double* h /* K + 1 values, at most 80 */);

// Keeps the band lowHz .. highHz (Hz) of n 16-bit samples by 512-point Hann-windowed
// frames at a hop of 256 with overlap-add; bins 0 and 256 are always removed.
// fs is the rate the bin frequencies are computed at. Fewer than 512 samples, or
// tables without the 512-point size, give n zeros. in and out may be the same
// vector. The tables are only read.
void FftBandFilter(const FftTables& tables, float fs, int n, const int16_t* in, int16_t* out,
                   float lowHz, float highHz);

// out[0] = 0, out[i] = x[i] - 0.96 x[i-1] truncated toward zero and clipped;
// x and out may be the same vector.
void PreEmphasis96(int n, const int16_t* x, int16_t* out);

// Weighted least-squares line y = slope x + intercept over n points. Returns the
// root mean square of the unweighted residuals; -10000 with slope and intercept
// 0 when n <= 0, the weights sum to 0 or all weighted x are equal (no line is
// defined).
double WeightedLineFit(const double* x, const double* y, const double* w, int n, double& slope,
                       double& intercept);

}  // namespace kelvora
