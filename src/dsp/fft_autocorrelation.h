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

// The inverse transform of a real even spectrum of M points (M a power of
// two up to the largest transform size), given as P[0 .. M/2]:
// c[j] = (1/M) sum_k P[k] e^(2 pi i j k / M) for j = 0 .. last (last <= M/2),
// which is real and even in j. Runs as a cosine transform through a real
// transform of M/2 points. c must not overlap P; work arrays are per thread.
// Returns 0; 1 when the tables of that size are not built, with c[0 .. last]
// set to 0.
int InverseOfEvenSpectrum(const FftTables& fft, const double* P, int M, int last, double* c);

}  // namespace kelvora
