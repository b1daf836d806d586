// Filters that run on an analysis record's transform engine.
//
//   FftBandFilter(n, rec.samples.data(), rec.samples2.data(), 1000.0f, 4000.0f);
//
// FftBandFilter works with the first record's FFT tables and sampling rate, so
// it must not run while that record's tables are being rebuilt.
#pragma once

#include <cstdint>

namespace kelvora {

// Keeps the band lowHz .. highHz (Hz) of n samples at the first analysis
// record's rate (see the FFT band filter of dsp/signal_filters.h).
void FftBandFilter(int n, const int16_t* in, int16_t* out, float lowHz, float highHz);

// CutDcAndLowFrequency (dsp/signal_filters.h) of samples[0 .. n-1] in place,
// on `threads` threads: stretches of the signal are filtered apart, each from
// a copy that reaches the filter's half length into its neighbours, and every
// output sample is summed in the same order as in one pass, so the result is
// the same bit for bit whatever the number of threads.
void CutDcAndLowFrequencyInPlace(int n, int16_t* samples, int threads);

}  // namespace kelvora
