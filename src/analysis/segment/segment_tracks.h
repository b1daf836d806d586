// Track access shared by the segment analyses: reads that tolerate frames
// outside a track, the wrap of a circular frame store, the fry test, and the
// check that a record's tracks are sized for its frame count.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/track/vocal_fry.h"

namespace kelvora {

// Entry f of a track, or `outside` when f lies outside it.
template <class T>
T TrackAt(const std::vector<T>& track, int f, std::type_identity_t<T> outside) {
    return f >= 0 && static_cast<size_t>(f) < track.size() ? track[f] : outside;
}

// A frame index wrapped into 0..n-1 (n > 0).
inline int WrapFrame(int f, int n) {
    f %= n;
    return f < 0 ? f + n : f;
}

// A frame is a fry frame when the first of its five vocal-fry flags has a fry bit.
inline bool IsFryFrame(const FeatExtr& r, int f) {
    return (TrackAt(r.vfflags, 5 * f, 0) & kFryBits) != 0;
}

// True when every track the segment analyses read or write holds frames
// 0..frames (the frame after the last is read by the last-syllable search).
bool SegmentTracksHold(const FeatExtr& r, int frames);

}  // namespace kelvora
