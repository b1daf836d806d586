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

}  // namespace kelvora
