// Measures over a stretch of a recording: the long-term average spectrum of
// its loud frames, the mean power and F0 of its loud frames under selected
// labels, and the scaling of a stretch to a target amplitude.
//
//   int16_t ltas[kLongTermSpectrumSize];
//   ComputeLongTermSpectrum(rec, rec.samples, selStart, selEnd, ltas);
//   // ltas[0 .. 256]: bins 0 Hz .. fs/2 in dB x 100; -9000 when no frame counted
//   int16_t power, pitch;
//   ComputeLongTermPowerPitch(rec, labelTiers[curLabelTier], selStart, selEnd, power, pitch);
//   NormalizeAmplitude(rec, selStart, selEnd, 10000);
//
// A frame is loud when its sonorantPower is above the record's working
// powerThreshold. Spectra are averaged in the power domain.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/frame/track_values.h"

namespace kelvora {

struct FeatExtr;
struct LabelTier;

// Values of a long-term spectrum: 512, of which bins 0 .. 256 (0 Hz to half
// the sampling rate) are measured.
constexpr int kLongTermSpectrumSize = 512;
constexpr int kLongTermSpectrumBins = 257;
// Spectrum value when nothing was measured (-90 dB).
constexpr int16_t kLongTermSpectrumFloor = -9000;

// Positions c = 102 k for k = first / 102 .. last / 102 (sample positions,
// both included) count when the frame c / frameshift is loud; for each, the
// 512-point spectrum centred on c (the record's display spectrum, dB x 100)
// is added in the power domain. out[0 .. 256] = trunc(1000 log10(mean)),
// out[257 .. 511] = -9000; every value -9000 when no position counted.
// Positions whose frame lies outside the tracks, or whose spectrum cannot be
// taken (fewer than 512 samples), do not count.
void ComputeLongTermSpectrum(FeatExtr& rec, const FrameTrack& samples, int first, int last,
                             int16_t out[kLongTermSpectrumSize]);

// The same for any spectrum size F (a power of two, 16 .. 4096) over every
// position of the range F/5 samples apart, loud or not, on the spectra minus
// the auditory masking curve. Writes F/2 values (dB x 100), every one -9000
// when no position counted; nothing (returns 1) when F is not usable, else 0.
int ComputeLongTermMaskedSpectrum(FeatExtr& rec, const FrameTrack& samples, int first, int last,
                                  int F, int16_t* out);

// Mean power (dB x 100) and mean F0 (f0semitone units) of the loud frames of
// the labels of `tier` that overlap samples first .. last and whose label2
// begins with "k" or "g" and whose label1 does not begin with "w". Frames are
// limited to first / frameshift .. last / frameshift. A mean without frames is
// -10000.
void ComputeLongTermPowerPitch(const FeatExtr& rec, const LabelTier& tier, int first, int last,
                               int16_t& power, int16_t& pitch);

// Scales samples first .. last - 1 of the first channel by target / ((c - b) / 2),
// b the smallest and c the largest sample (both counted from 0), truncating
// toward zero and clipping to 16 bits. A range of zeros stays as it is.
void NormalizeAmplitude(FeatExtr& rec, int first, int last, int target);

// The number of frames firstFrame .. lastFrame (frame i at i x 0.01 s) whose
// label in `tier` has the text1 `text`.
int CountFramesWithLabelText(const LabelTier& tier, int firstFrame, int lastFrame,
                             std::string_view text);

// Means of the linear sonorant power 10^(value/1000) over the frames
// firstFrame .. lastFrame (frame i at i x 0.01 s) of three classes of labels
// of `tier`, by the beginning of their text1: 0 "pau"; 1 "C" except "C1"
// (so "C?", "CW" ...) and "SH"; 2 "M". Stored into the record's
// longTermMeasures[0 .. 2]; a class without frames gets -10000.
void ComputeLabelClassPowers(FeatExtr& rec, const LabelTier& tier, int firstFrame, int lastFrame);

}  // namespace kelvora
