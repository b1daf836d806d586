// Utterance and syllable segmentation of a recording from its frame tracks,
// after the frame features have been extracted or loaded:
//
//   const FeatExtrOptions& o = rec.options;
//   SegmentUtterances(rec, rec.nframes, o.afterRoll / 1000.0, o.pauseDur / 1000.0,
//                     o.minUtteranceDur / 1000.0, o.preRoll / 1000.0);
//   bool inUtterance = rec.frameState[i] >= kUtteranceStateMin;
//   FixUtteranceSegmentation(rec, rec.nframes);   // labels of the current tier
//   SegmentSyllables(rec, rec.nframes);
//   ComputeSpectralChange(rec, rec.nframes);
//
// Each writer overwrites what the others (and the F0 post-processing's syllable
// marks) left in `frameState`. Power tracks are dB x 100; durations are
// seconds and span trunc(d x sampfreq / frameshift) frames. Frame counts above
// the sized tracks are lowered to them.
#pragma once

#include <cstdint>

namespace kelvora {

struct FeatExtr;
struct LabelTier;

// Codes that SegmentUtterances leaves in frameState.
constexpr int16_t kUttLoud = 9;            // whole-band power above the threshold
constexpr int16_t kUttJoined = 6;          // high-band neighbour, short pause, pre- or after-roll
constexpr int16_t kUttBurst = 3;           // burst shorter than the minimum utterance
constexpr int16_t kUttLone = 4;            // single frame of 6 or more between frames below 6
constexpr int16_t kUtteranceStateMin = 5;  // a frame belongs to an utterance from this code on

// Codes that SegmentSyllables leaves in frameState.
constexpr int16_t kSyllOnset = 9;
constexpr int16_t kSyllPeak = 8;
constexpr int16_t kSyllFall = 3;
constexpr int16_t kSyllShort = 2;
constexpr int16_t kSyllReplaced = 1;

// Frames spanned by a duration in seconds: trunc(d x sampfreq / frameshift).
int DurationFrames(const FeatExtr& rec, double seconds);

// Marks frames 1 .. frameCount - 2 of frameState as inside (5 or more) or
// outside an utterance from `power`, `highPower` and the working thresholds
// powerThreshold and powerHfThreshold; writes voicingMarks from f0reliability.
void SegmentUtterances(FeatExtr& rec, int frameCount, double afterRoll, double pauseDur,
                       double minUtteranceDur, double preRoll);

// Moves the start and end times of the tier's labels onto the nearest quiet
// frames (sonorantPower below powerThreshold and highPower below it + 300).
// Sets the tier's `modified` flag when a time moved. Labels with an unset
// time are left alone.
void FixUtteranceSegmentation(FeatExtr& rec, int frameCount, LabelTier& tier);
// The same on the current label tier.
void FixUtteranceSegmentation(FeatExtr& rec, int frameCount);

// Marks syllable onsets, power peaks and falls in frameState from
// sonorantPower, deltaPower and sonorantNoiseLevel; frames 0, 1,
// frameCount - 2 and frameCount - 1 get 0. voicingMarks takes a copy.
void SegmentSyllables(FeatExtr& rec, int frameCount);

// Cepstral change around each frame from `lpcmcep` (c1 .. c_lpcorder):
// spectralChange over frames j - 2 .. j + 2, spectralChangeLong over j - 4 ..
// j + 4 (cepstra past the last frame count as 0; frames 1 to 4 of the long
// measure are left as they were), both x 1000, and the peak marks specPeaks
// (10 at a peak of the short measure of at least 13000).
void ComputeSpectralChange(FeatExtr& rec, int frameCount);

}  // namespace kelvora
