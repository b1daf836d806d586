// A fresh analysis record on the heap (the record is megabytes), reset, with
// its sample vectors sized for nstotal samples and its tracks for `frames`.
#pragma once

#include <memory>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"

namespace kelvora::testing {

inline std::unique_ptr<FeatExtr> NewRecord(int nstotal, int frames) {
    auto rec = std::make_unique<FeatExtr>();
    InitFeatExtr(*rec);
    rec->nstotal = nstotal;
    ResizeSignalBuffers(*rec, nstotal);
    rec->nframes = frames;
    ResizeFrameArrays(*rec, frames);
    return rec;
}

}  // namespace kelvora::testing
