// Signals filled in code for the tests of the commands that edit samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/record/feat_extr.h"

namespace kelvora::testing {

// Record k holds `samples` as a loaded mono signal at `fs` Hz.
inline void LoadSignal(int k, const std::vector<int16_t>& samples, float fs = 16000.0f) {
    FeatExtr& rec = myFeatExtr[k];
    SetAnalysisGeometry(rec, fs);
    rec.nChannels = 1;
    rec.nstotal = static_cast<int>(samples.size());
    rec.nframes = rec.nstotal / rec.frameshift;
    ResizeSignalBuffers(rec, rec.nstotal);
    std::copy(samples.begin(), samples.end(), rec.samples.begin());
}

// The first n values of a sample buffer.
inline std::vector<int16_t> Head(const FrameTrack& v, int n) {
    return {v.begin(), v.begin() + n};
}

}  // namespace kelvora::testing
