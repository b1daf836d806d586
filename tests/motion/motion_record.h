// An analysis record prepared for the motion-file readers: a mono signal of
// `frames` 10 ms frames at 16 kHz with its motion tracks sized, and the same
// record given back at the end of a test.
#pragma once

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"

namespace kelvora::testing {

inline void PrepareMotionRecord(FeatExtr& rec, int frames) {
    rec.options = FeatExtrOptions{};
    rec.sampfreq = 16000.0f;
    rec.frameshift = 160;
    rec.nChannels = 1;
    rec.nstotal = frames * 160;
    rec.nframes = frames;
    rec.robotType = 0;
    rec.motion.motionKind = 0;
    ResizeMotionArrays(rec, frames);
}

inline void ReleaseMotionRecord(FeatExtr& rec) {
    ResizeMotionArrays(rec, 0);
    ResizeSignalBuffers(rec, 0);
    rec.options = FeatExtrOptions{};
    rec.nChannels = 0;
    rec.nstotal = rec.nframes = 0;
    rec.robotType = 0;
    rec.motion.motionKind = 0;
}

}  // namespace kelvora::testing
