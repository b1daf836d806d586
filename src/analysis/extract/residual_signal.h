// The LPC residual signal of an analysis record, computed for the stretch
// asked for. The extraction from the view (analysis mode 2) keeps only what
// the residual is computed from (ResidualSource, analysis/record/
// residual_source.h); Play residual and the residual resynthesis compute the
// samples they need from the record's samples:
//
//   ExtractFrameFeatures(rec, rec.samples, rec.nstotal);   // mode 2: KeepResidualSource
//   FrameTrack e = ComputeResidualSignal(rec, from, to);   // samples from .. to-1
//
// The residual is that of the frame loop: each frame's residual of its
// spectral window (the spectral stage's LPC), Hann-weighted over two frame
// shifts, rounded and added into the samples (i-1) x frameshift ..
// (i+1) x frameshift - 1, each add rounded and clamped to 16 bits, frames
// added in order. For a recording not edited since its extraction the values
// are those the loop once overlap-added into a per-sample track.
#pragma once

#include "analysis/record/analysis_threads.h"  // FrameLoopThreads
#include "analysis/record/frame_track.h"

namespace kelvora {

struct FeatExtr;

// Called by the frame loop of a mode-2 extraction over samples 0 .. n-1 of
// `frames` frames, before the loop: keeps the work area's settings, the extent
// and the frames. After a stop, the loop calls it again with the frames
// analysed without a gap.
void KeepResidualSource(FeatExtr& rec, int n, int frames);

// The residual signal's samples from .. to-1 (to - from values, none when
// to <= from): 0 outside the residual's length and the extraction's samples,
// and everywhere when the record has no residual. Computed from the record's
// current samples (the signal moved with ShiftSignal or ShiftSignalBuffers is
// read where it moved), on `threads` threads.
FrameTrack ComputeResidualSignal(const FeatExtr& rec, long long from, long long to,
                                 int threads = FrameLoopThreads());

// Samples in the residual signal (0 when the record has none).
long long ResidualLength(const FeatExtr& rec);

}  // namespace kelvora
