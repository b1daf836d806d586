// Autocorrelation of a frame up to a long lag through the FFT: the inverse
// transform of the power spectrum of the frame, zero-padded so that no
// product wraps around. It is the same sum as the lag-by-lag one of
// ComputeAutocorrelation (lpc.h) and differs from it only by rounding, at a
// cost that grows as N log N instead of N times the number of lags.
//
//   double meanPower = ComputeAutocorrelationByFft(record.fft, frame, n, 400, r);
//
// Short lag ranges, and frames whose padded length exceeds the largest
// transform, take the lag-by-lag sum.
#pragma once

namespace kelvora {

class FftTables;

// Fewest lags for which the transform pays off.
constexpr int kFftAutocorrelationMinLags = 64;

// The contract of ComputeAutocorrelation: r[0] = 1, r[j] = sum x[i] x[i+j] / E
// for j = 1 .. p (0 for lags of N or more), E = sum x[i]^2 over the N samples;
// returns E / N; a silent frame is taken as an impulse (r = 1, 0, 0 ... and
// 1/N). x is left as it was. Work arrays are per thread.
double ComputeAutocorrelationByFft(const FftTables& fft, double* x, int N, int p, double* r);

}  // namespace kelvora
