// Spectrum columns for display, computed on a work area's display FFT tables
// and display buffers without touching the results of the last analysed frame:
//
//   int16_t column[2048];
//   ComputeFrameSpectrum(displayAnalysis, rec.samples, cursor, column, 0, 512, 512);
//   ComputeMaskedFrameSpectrum(displayAnalysis, data, cursor, column, 1, 0, 512, 512, count);
//   ComputeCepstralFrameSpectrum(displayAnalysis, cursor, column, rec.lpcmcep, 512);
//
// Outputs are F/2 values: dB x 100 for the power spectra (-9000 for silence),
// thousandths of the log spectrum for the cepstral one. Each returns 0 when it
// wrote its column and 1 when it wrote nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/frame/frame_analysis.h"
#include "analysis/frame/track_values.h"

namespace kelvora {

// Power spectrum of the n samples centred on `centre` (zeros outside the
// track), pre-emphasised by displayPreEmphasis, Hann-windowed, zero-padded to
// F points (a power of two from n to 4096). bark = 1 puts it on a Bark axis.
// Writes nothing when the track holds fewer than n samples.
int ComputeFrameSpectrum(FrameAnalysis& a, const FrameTrack& samples, int centre, int16_t* out,
                         int bark, int n, int F);

// The same on count plain samples; mask = 1 subtracts the masking threshold
// curve (whose value at 0 Hz, infinite, is replaced by the first bin's).
int ComputeMaskedFrameSpectrum(FrameAnalysis& a, const int16_t* samples, int centre, int16_t* out,
                               int mask, int bark, int n, int F, int count);

// Log spectrum without its level (c0) from the warped LPC cepstrum tracks
// cepstra[1 .. geometry->lpcorder] at the frame of sample `position`.
int ComputeCepstralFrameSpectrum(FrameAnalysis& a, int position, int16_t* out,
                                 const std::vector<FloatTrack>& cepstra, int F);

}  // namespace kelvora
