// Feature post-processing of an analysis record, run after the frame features
// were extracted or loaded from parameter files:
//
//   PostProcessFeatures(rec);         // speech rate, vocal fry, F0 path, motion
//
// which, over the whole signal (or per label of the current tier in
// per-segment mode), runs
//   EstimateSpeechRate(rec, 0, N - 1);        // speech_rate.h
//   DetectVocalFryWithF0Codes(rec, 0, N - 1); // F0 codes first, then vocal_fry.h
//   PostProcessF0(rec, 0, N - 1);             // the steps below
//   rec.GenerateSpeechMotion(0, N - 1);
// with N = nstotal / frameshift. PostProcessF0 works in this order: spectral
// change, power peaks (syllable marks in frameState), mid-band activity, the
// F0 method's candidate, the continuity walk from the most reliable frame of
// each peak with octave correction (f0_best_path.cpp), aspiration, power,
// isolated-jump and isolated-frame codes, the F0 in semitones x 100, the
// breathiness power with the aspiration flags, and the F0 slope.
#pragma once

#include <cstdint>

#include "analysis/track/f0_reliability.h"

namespace kelvora {

struct FeatExtr;
struct PulseSimilarities;

// Nothing until F0 candidates exist (f0candState 0). Over the whole signal:
// the speech rate and the vocal fry when their options are on, then the F0
// path and the speech motion; in per-segment mode with a label tier the vocal
// fry, the F0 path and the motion of each label's frames. Ends by clearing the
// motion state carried between calls. `known`: pulse similarities found ahead
// for the whole-signal vocal-fry detector (DetectVocalFry).
void PostProcessFeatures(FeatExtr& rec, const PulseSimilarities* known = nullptr);

// Whether PostProcessFeatures works per label (per-segment mode with a
// current label tier) rather than over the whole signal.
bool PostProcessesPerSegment(const FeatExtr& rec);

// The F0 path and the measures that follow it over frames startFrame ..
// endFrame; nothing unless 0 <= startFrame < endFrame < nstotal / frameshift,
// the LPC order is valid and the tracks hold endFrame + 2 frames.
void PostProcessF0(FeatExtr& rec, int startFrame, int endFrame);

// The vocal-fry detector over frames startFrame .. endFrame, on reliability
// codes made from the record's current F0 candidates: its periodic-frame and
// low-power tests read the codes, which a freshly extracted or loaded record
// does not hold yet (they are all 0 until the F0 path has run once). So the F0
// path runs first; the caller's PostProcessF0 afterwards replaces what it
// wrote, fry downgrades included, as a second post-processing would.
void DetectVocalFryWithF0Codes(FeatExtr& rec, int startFrame, int endFrame,
                               const PulseSimilarities* known = nullptr);

// The F0 of a lag as semitones above the reference of the F0 tracks:
// 12 log2(sampfreq / lag). Only meaningful for lag >= 1.
double LagSemitones(double sampfreq, int lag);

// The value of f0semitone for a chosen lag: (12 log2(fs / lag) - 36.37632) x 100,
// truncated toward zero; -10000 for a lag below 1.
int16_t F0SemitoneValue(double sampfreq, int lag);

// The F0 method's candidate lag of each frame, and the continuity walk with
// octave correction that chooses the F0 path (f0_best_path.cpp), as
// PostProcessF0 runs them on frames s..e of a range it has already checked.
void ChooseF0Candidates(FeatExtr& rec, int s, int e);
void FollowF0Contours(FeatExtr& rec, int s, int e);

}  // namespace kelvora
