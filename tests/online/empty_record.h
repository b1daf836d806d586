// Puts an analysis record back as if nothing had been loaded into it, so the
// engine tests leave the global records as they found them.
#pragma once

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"

namespace kelvora::testing {

inline void EmptyRecord(FeatExtr& rec) {
    rec.nstotal = rec.nframes = rec.nChannels = 0;
    ResizeSignalBuffers(rec, 0);
    ResizeFrameArrays(rec, 0);
    SetAnalysisGeometry(rec, 16000.0f);
}

}  // namespace kelvora::testing
