// What an analysis record's LPC residual signal is computed from. The record
// keeps no per-sample residual: the residual of a stretch is computed when it
// is asked for (analysis/extract/residual_signal.h), from the record's
// samples, with the settings and over the frames of the record's last
// extraction from the view (analysis mode 2), which this record keeps.
//
//   ResizeSignalBuffers(rec, n);       // length n + 100, no frames: all zeros
//   ExtractFrameFeatures(rec, ...);    // in mode 2: the settings and frames kept
//   ShiftSignalBuffers(rec, length);   // the frames move with the samples
//   ClearResidual(rec);                // all zeros again
#pragma once

#include <algorithm>

#include "analysis/frame/analysis_geometry.h"

namespace kelvora {

struct ResidualSource {
    // Samples of the residual signal: as long as the per-sample buffers
    // (nstotal + 100 after ResizeSignalBuffers), 0 when it has none.
    long long length = 0;

    // Frames 0 .. frames-1 of the extraction add their residual; 0 when the
    // residual is all zeros (no mode-2 extraction since the last clear).
    int frames = 0;

    // The extraction read samples 0 .. samplesRead-1 of the signal (0 beyond
    // them) and wrote residual samples 0 .. limit-1, positions on its frame
    // grid (frame i centred on i x frameshift).
    int samplesRead = 0;
    int limit = 0;
    // Samples the signal has moved by since the extraction (toward the end
    // when positive): grid position g is signal sample g + offset.
    long long offset = 0;

    // The work area's settings at the extraction: LPC order and frame shift
    // (sampfreq and the frame lengths ride along), the F0 window N, the
    // spectral window L and the FFT size F (samples), the double pre-emphasis.
    AnalysisGeometry geometry;
    short f0Window = 0;
    short specWindow = 0;
    short fftSize = 0;
    int doublePreEmphasis = 0;
};

// No residual: every sample reads 0 (the length stays).
inline void ForgetResidual(ResidualSource& r) {
    r.frames = 0;
    r.offset = 0;
}

// The signal's samples 0 .. end-1 moved by `by` samples (toward the end when
// positive) and those from `end` on were left behind: the residual moves with
// the samples that moved, and reads 0 where it would come from the others.
inline void MoveResidual(ResidualSource& r, long long by, long long end) {
    r.limit = static_cast<int>(std::clamp<long long>(end - r.offset, 0, r.limit));
    r.offset += by;
}

}  // namespace kelvora
