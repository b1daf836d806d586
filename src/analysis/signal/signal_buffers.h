// Shifting an analysis record's sample vectors and tracks, and small repairs
// on sample vectors. ResizeSignalBuffers, which sizes the sample vectors, is
// declared with the record (feat_extr.h).
//
//   ResizeSignalBuffers(rec, n);         // samples, samples2: n + 100 zeros
//   ShiftSignal(rec, rec.ReadTimeShift());   // align the first channel; timeShift adds up
#pragma once

#include <cstdint>

#include "analysis/frame/track_values.h"

namespace kelvora {

struct FeatExtr;

// Shifts the first `nstotal` samples of the first channel by n samples: toward
// the start for n < 0 (the last -n become 0), toward the end for n > 0 (the
// first n become 0). A shift of nstotal or more clears them all. Nothing beyond
// the first nstotal samples is written. Adds n to `timeShift`, also for n = 0.
// The residual signal moves with the samples.
void ShiftSignal(FeatExtr& rec, int n);

// Moves every per-frame track of the record left by frames / 2 within its first
// `frames` frames (five entries per frame for the five-per-frame tracks) and
// fills the freed end with the track's empty value: -10000 (-10000.0 for the
// float cepstra), 0 for the tracks that start at 0, and -24464 for the sub-frame
// powers. The per-sample band signal moves by nstotal / 2 with zeros. The motion
// tracks move with ShiftMotionTracks.
void ShiftFrameTracks(FeatExtr& rec, int frames);

// The same for the motion and pose tracks (-10000, -10000.0, 0 or -1).
void ShiftMotionTracks(FeatExtr& rec, int frames);

// Moves the first `length` samples of `samples` and `samples2` left by
// length / 2 and zero-fills the freed half; the residual signal moves with
// them and reads 0 in the freed half.
void ShiftSignalBuffers(FeatExtr& rec, int length);

// Replaces each run of zero samples in v[0 .. n-1] by the straight line from
// the sample two before the run to the first non-zero sample after it. A run
// that starts within the first two samples or reaches the end stays as it is.
void BridgeZeroRuns(int16_t* v, int n);

// Exchanges the two bytes of each of the n values.
void SwapSampleBytes(int16_t* v, int n);

}  // namespace kelvora
