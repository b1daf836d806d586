// Records for the segment analyses: tracks set directly, frame by frame.
#pragma once

#include <cmath>
#include <memory>

#include "analysis/new_record.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/post_process.h"
#include "analysis/track/vocal_fry.h"

namespace kelvora::testing {

// A record of `frames` 10 ms frames at 16 kHz, power threshold 0 dB, every
// frame at 60 dB sonorant power and unvoiced, no fry, flat mel-cepstrum.
inline std::unique_ptr<FeatExtr> SegmentRecord(int frames) {
    auto r = NewRecord(frames * 160, frames);
    r->options.powerThreshold = 0;
    r->options.powerMfThreshold = 0;
    r->options.f0candState = 1;
    for (int f = 0; f < frames; ++f) r->sonorantPower[f] = 6000;
    for (auto& track : r->lpcmcep) track.assign(track.size(), 0.0f);
    return r;
}

// A reliable F0 of `semitones` at frame f.
inline void SetF0(FeatExtr& r, int f, double semitones) {
    r.f0semitone[f] = static_cast<int16_t>(std::lround(semitones * 100.0));
    r.f0reliability[f] = kF0Voiced;
}

// An unreliable F0 at frame f.
inline void SetUnvoiced(FeatExtr& r, int f) {
    r.f0semitone[f] = kUndefinedTrackValue;
    r.f0reliability[f] = kF0NoCandidate;
}

inline void SetFry(FeatExtr& r, int f) {
    r.vfflags[5 * f] = kFryRegion;
}

}  // namespace kelvora::testing
