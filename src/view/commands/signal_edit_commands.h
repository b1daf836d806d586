// The view's signal-editing commands: they change the samples of the open
// recording in memory (derivative, the "Compute DEGG" chain, DC cut,
// pre-emphasis, added noise or wave, gains, band-pass, cepstral mean
// subtraction, normalisations, FFT band filtering and the byte-order swap of
// "Change endian") and end with the panels recomputed. Nothing is written to
// disk.
//
// The members of CKelvoraView are in signal_edit_commands.cpp; the sample
// arithmetic they run is here, on plain sample arrays, so that it can be
// checked on its own. Every computed sample is clipped to 16 bits.
//
//   NegatedDerivative(rec.samples.data(), rec.nstotal);
//   GainX2(rec.samples.data() + first, last - first);
//   sys::Srand15(seed);
//   AddUniformNoise(rec.samples.data(), rec.nstotal);
//   BandLimits band = FftFilterBand(centreSpin, widthSpin);   // Hz
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/frame/track_values.h"

namespace kelvora {

class CKelvoraView;
struct FeatExtr;

struct LabelTier;

// Target of the normalisations: half the peak-to-peak range, sample units.
constexpr int kNormalizedHalfRange = 8192;
// Room of the tier "Compute DEGG" creates, segments.
constexpr int kDeggTierCapacity = 40000;
// Values of the noise generator discarded before "Add Noise" uses it.
constexpr int kDiscardedNoiseValues = 16000;
// Samples of the added wave whose mean square sets its gain.
constexpr int kAddedWavePowerSamples = 16000;

// y[n] = -d(n) for 2 <= n <= N - 3 with d(n) = (-2 x[n-2] - x[n-1] + x[n+1]
// + 2 x[n+2]) / 10 rounded half away from zero, from the unchanged input;
// the two samples at each end become 0. In place.
void NegatedDerivative(int16_t* x, int n);

// Doubles each sample: 16384 and above become 32767, below -16383 -32768.
void GainX2(int16_t* x, int n);
// Halves each sample, truncating toward zero.
void AttenuateHalf(int16_t* x, int n);

// Discards the next 16000 values of the calling thread's 15-bit generator, then
// adds to each sample the truncation of (r - 16384) x 20 / 16384 for the next
// value r: a uniform integer in -20 .. 19.
void AddUniformNoise(int16_t* x, int n);
// Adds (r - 16384) / 16 of the next generator value r to each sample.
void AddCoarseNoise(int16_t* x, int n);

// Multiplies each sample by `factor`, truncating toward zero.
void ScaleSamples(int16_t* x, int n, double factor);

// The pass band of "FFT filtering" for the band-centre and band-width spin
// positions a and b: low = max(0, 100 a - 10 b), high = low + 20 b, Hz.
struct BandLimits {
    float lowHz = 0.0f;
    float highHz = 0.0f;
};
BandLimits FftFilterBand(int a, int b);

// Cepstral mean subtraction over tracks[0 .. order]: each track's mean over
// frames markStart / shift .. markEnd / shift - 1, divided by (markEnd -
// markStart) / shift, is subtracted from every one of its first `frames`
// frames. False, with nothing changed, when the mark is shorter than one frame.
bool SubtractCepstralMean(std::vector<FloatTrack>& tracks, int order, int frames, int markStart,
                          int markEnd, int shift);

// The sample range of a segment from start to end seconds at fs: each product
// truncated, then both clamped to 0 .. n (a missing time of -1, or one past the
// end of the signal, stays inside it). first == last for an empty range.
struct SampleRange {
    int first = 0;
    int last = 0;  // exclusive
};
SampleRange SegmentSamples(float start, float end, float fs, int n);

// Reads the samples of a wave file to be added, at most `limit` of them (the
// longest stretch the command walks before it rewinds). They start at byte 44
// of a file that is not RIFF or has "data" at byte 36; otherwise after the
// "data" tag found by a scan from byte 37 and its 4-byte size. Empty when the
// file cannot be read, a RIFF file has no "data" before its end, or no sample
// follows.
std::vector<int16_t> ReadAddedWave(const std::string& path, size_t limit);

// Mean square of `count` samples of `wave` taken from its start and rewinding at
// its end; 0 for an empty wave.
double RewoundMeanSquare(const std::vector<int16_t>& wave, int count);

// Signal-editing commands (signal_edit_commands.cpp): the samples of
// the current signal, or of signal 1 where the command says so, changed in
// memory; each ends with the panels recomputed.
void OnDerivative(CKelvoraView& view);
void OnComputeDegg(
    CKelvoraView& view);  // Cut DC, Manual WF, Reverse, Derivative, then a tier of marks
void OnCutDcAndLowFreq(CKelvoraView& view);
void OnPreEmphasis(CKelvoraView& view);
void OnAddNoise(CKelvoraView& view);        // signal 1, uniform -20 .. 19
void OnAddCoarseNoise(CKelvoraView& view);  // the current signal, (r - 16384) / 16; no command
void OnAddWaveSignal(CKelvoraView& view);   // a chosen wave file added to signal 1
void OnAdjustGain(CKelvoraView& view);
void OnBpf1Bpf3(CKelvoraView& view);
void OnGainX2(CKelvoraView& view);
void OnGainSelectionX2(CKelvoraView& view);
void OnAttenuateHalf(CKelvoraView& view);
void OnAttenuateSelectionHalf(CKelvoraView& view);
void OnCepstralMeanSubtraction(CKelvoraView& view);
void OnNormalizePower(CKelvoraView& view);
void OnNormalizeSegmentPower(CKelvoraView& view);
void OnFftFiltering(CKelvoraView& view);
void OnChangeEndian(CKelvoraView& view);
// redrawAll, the signal-changed flag when samplesChanged, the paint reason
// and a repaint.
void RepaintEditedSignal(CKelvoraView& view, int reason, bool samplesChanged);
// Sub-bands when configured, then the best F0 path, which repaints.
void FinishAddingToSignal(CKelvoraView& view, FeatExtr& rec);

}  // namespace kelvora
