// Whole-signal noise suppression over the samples of analysis records:
// spectral subtraction, Wiener filtering of one signal against a marked noise
// interval, dual-channel leakage suppression, masking of a target by a
// reference channel, and the noise-spectrum and compensation-curve files.
//
// All workers use 512-point transforms at a hop of 160 samples. An input frame
// is tapered over 96 samples at both ends by the rising half of a 192-point
// Hann window; the resynthesised samples 96 .. 415 are weighted by a 320-point
// Hann window and overlap-added. Output samples are rounded half away from
// zero and clipped to 16 bits.
//
// Alignment of the outputs (part of the result):
//   SpectralSubtraction           lags the input by 224 samples (out[0..319] = 0)
//   the Wiener workers and RightChannelSpectralSubtraction are aligned with it.
//
// The workers use the record's `workerFft` tables and its noise suppressor;
// two workers must not run at once on the same record. The marked interval
// and the file paths chosen in the view are passed as arguments:
//
//   FeatExtr& rec = myFeatExtr[0];
//   rec.noiseSuppressor.Reset(1);
//   ApplyWienerFilter(rec, rec.samples.data(), markStart, markEnd);
#pragma once

#include <cstdint>
#include <string>

#include "analysis/record/feat_extr.h"

namespace kelvora {

// Adds to acc (512 values) the power spectrum of the 512 samples centre-256 ..
// centre+255 of `samples` (0 outside 0 .. rec.nstotal-1), tapered at both
// ends. Sets rec.options.frameHalfWindow to 256.
void AccumulateFramePower(FeatExtr& rec, const int16_t* samples, int centre, double* acc);

// Subtracts four times the noise power spectrum `noise` (512 bins) frame by
// frame from in[0..n-1] into out[0..n-1]; in may equal out. The output lags
// the input by 224 samples.
void SpectralSubtraction(FeatExtr& rec, int n, const int16_t* in, int16_t* out,
                         const double* noise);

// Wiener-filters signal[0 .. rec.nstotal-1] in place with the record's noise
// suppressor (reset by the caller), taking markStart .. markEnd as noise.
void ApplyWienerFilter(FeatExtr& rec, int16_t* signal, int markStart, int markEnd);

// Accumulates the mean and maximum noise power spectrum of markStart ..
// markEnd of `samples` into channel `channel` of rec's suppressor and writes
// it to rec.wavDir + "noisespectrum-c%02d.txt" (channel + 1): 257 lines
// "frequency<TAB>mean<TAB>max". 0 written, 1 the file cannot be created (the
// spectrum is still accumulated), -1 a channel outside 0 .. 31.
int WriteNoiseSpectrumFile(FeatExtr& rec, int channel, const int16_t* samples, int markStart,
                           int markEnd);

// Loads a noise-spectrum file (the second field of each line, bin 0 upwards;
// bins 257 .. 511 mirror 255 .. 1) into channel `channel` of rec's
// suppressor. 0 read, 1 the file cannot be opened (nothing changed), -1 a
// channel outside 0 .. 31.
int ReadNoiseSpectrumFile(FeatExtr& rec, const std::string& path, int channel);

// Loads a compensation curve in dB (same file layout) into channel 1 of rec's
// suppressor's diffSpectrum. 0 read, 1 the file cannot be opened.
int ReadCompensationCurve(FeatExtr& rec, const std::string& path);

// Subtracts the reference's power spectrum from the target's frame by frame
// into out (aligned with the input); out may equal target or reference.
void RightChannelSpectralSubtraction(FeatExtr& rec, int n, const int16_t* target,
                                     const int16_t* reference, int16_t* out);

// Suppresses in each of two signals (n samples each, in place) the leakage of
// the other at leakDb1 / leakDb2 dB, raised to channel 0 / 1 of rec's noise
// spectrum when useNoise1 / useNoise2 is set; the signals are weighted by
// scale1 / scale2 first.
void DualChannelWienerFilter(FeatExtr& rec, int16_t* signal1, int16_t* signal2, int n,
                             bool useNoise1, bool useNoise2, double leakDb1, double leakDb2,
                             double scale1, double scale2);

// Masks in the target what the reference explains through the compensation
// curve (channel 1 of the suppressor's diffSpectrum, dB) and the echo gain
// balance (hundredths of a dB); the result goes to out, aligned.
void LeftByRightWienerFilter(FeatExtr& rec, const int16_t* target, const int16_t* reference, int n,
                             int16_t* out, int echoGainBalance);

}  // namespace kelvora
