// Per-frame feature tracks of an analysis record: growable arrays of 16-bit
// values, one per 10 ms frame (five per frame, or one per sample, for a few).
// -10000 means undefined in every track filled with -10000; tracks filled with
// 0 use 0 for "nothing". Resizing discards the old contents.
//
// Values stored from real numbers go through StoreRounded (nearest, halves away
// from zero) or StoreTruncated, which both saturate at the int16 range: a
// converted value out of range is clipped, never wrapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/lpc.h"

namespace kelvora {

using FrameTrack = std::vector<int16_t>;
using FloatTrack = std::vector<float>;

constexpr int16_t kUndefinedTrackValue = -10000;
constexpr float kUndefinedFloatTrackValue = -10000.0f;

inline void ResizeTrack(FrameTrack& t, size_t n, int16_t fill) { t.assign(n, fill); }
inline void ResizeTrack(FloatTrack& t, size_t n, float fill) { t.assign(n, fill); }

// Rounds half away from zero and saturates at -32768 .. 32767 (NaN gives -10000).
int16_t StoreRounded(double v);
// Truncates toward zero and saturates.
int16_t StoreTruncated(double v);

struct FeatExtr;
struct FrameAnalysis;

// The record's single per-frame tracks (one entry per frame, outside the track
// groups), by the value a fresh resize fills them with: -10000 or 0.
std::vector<FrameTrack*> UndefinedFilledFrameTracks(FeatExtr& rec);
std::vector<FrameTrack*> ZeroFilledFrameTracks(FeatExtr& rec);

// Sizes every per-frame track of the record for n frames and fills it (n + 10
// entries; 5 (n + 10) for the vocal-fry flags, 5 (n + 2) for the sub-frame
// powers), gives the per-sample band arrays nstotal + 100 zeros, rebuilds the
// groups with 16, 4, 6, 65 and 130 tracks, and ends with ResizeMotionArrays.
void ResizeFrameArrays(FeatExtr& rec, int n);

// Sizes the motion and pose tracks for n + 20 frames.
void ResizeMotionArrays(FeatExtr& rec, int n);

// Turns the results of frame i, just left in the record's work area by the two
// analysis stages, into track values. A frame outside the tracks stores nothing.
void StoreFrameResults(FeatExtr& rec, int i);

// The same from another work area than the record's own, with its own work
// matrix for the warped cepstrum (each worker of the frame loop analyses in
// its own). With `deferred` (frameshift values), the residual overlap-add of
// mode 2 leaves the frame's contributions to samples (i-1) x frameshift ..
// i x frameshift - 1 there instead of adding them; AddDeferredResidual adds
// them later, after those of frame i-1, in the order a single loop adds them.
// PrepareResidualOverlapAdd builds the overlap-add window beforehand, so that
// concurrent stores only read it.
void StoreFrameResults(FeatExtr& rec, const FrameAnalysis& a, LpcWorkMatrix& warpWork, int i,
                       double* deferred = nullptr);
void PrepareResidualOverlapAdd(FeatExtr& rec);
void AddDeferredResidual(FeatExtr& rec, int i, const double* deferred);

// The part of StoreFrameResults that the sub-band pass stores: the five
// sub-frame powers of both bands at 5i .. 5i+4 (x 100, rounded) and the band
// signals lowBandWave and midBandEnvelope around sample i x frameshift (from
// -frameshift/2 to frameshift/2 - 1, from 0 for frame 0).
void StoreSubBandResults(FeatExtr& rec, int i);

}  // namespace kelvora
