// Auditory frequency scales and threshold curves (f in Hz, z in Bark, e in
// ERB-rate). The single-precision forms are the program's conversion routines;
// the analysis code that needs full precision (Bark resampling of spectra, the
// gammatone centres, the masking curve of the display spectra) uses the double
// forms below them, which follow the same formulas.
//
//   float mel = HzToMel(1000.0f);          // ~1000 mel
//   float z = HzToBark(1000.0f);           // ~8.5 Bark
#pragma once

namespace kelvora {

// Masking threshold curve in dB at f Hz (infinite at 0 Hz).
float ThresholdCurve(float f);
// Bark of f Hz: 13 atan(0.00076 f) + 3.5 atan((f / 7500)^2).
float HzToBark(float f);
// Hz of z Bark: 600 sinh(z / 6).
float BarkToHz(float z);
// Critical bandwidth in Hz at f Hz.
float CriticalBandwidth(float f);
// Absolute threshold of hearing in dB SPL at f Hz.
float ThresholdInQuiet(float f);
// Spreading function in dB at x Bark from the masker.
float SpreadingFunction(float x);
// ERB-rate of f Hz: 21.4 log10(0.00437 f + 1).
float HzToErbRate(float f);
// Hz of e on the ERB-rate scale.
float ErbRateToHz(float e);
// Mel of f Hz: 2595 log10(1 + f / 700), in single precision (the painter's
// vowel map and formant axes use it).
float HzToMel(float f);

// Double forms.
// The masking curve at fKhz kHz (the curve ThresholdCurve evaluates at f/1000).
double MaskingCurveKhz(double fKhz);
double BarkToHzPrecise(double z);
double HzToErbRatePrecise(double f);
double ErbRateToHzPrecise(double e);

}  // namespace kelvora
