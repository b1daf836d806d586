// Single entries of a record's motion tracks for tests: set as the writers
// set them (the track takes its frames when first written), read as the
// readers read them (the group's fill where nothing was written).
//
//   MotionEntry(rec.motion, rec.motion.motiontracks, 3, 30) = 90;
//   EXPECT_EQ(MotionAt(rec.motion, rec.motion.motiontracks, 4, 30), -10000);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/record/motion_track_sizing.h"
#include "analysis/record/motion_tracks.h"

namespace kelvora::testing {

inline int16_t& MotionEntry(MotionTracks& m, std::vector<FrameTrack>& group, int k, int f) {
    return (*MotionTrackToWrite(m, group, k)).at(static_cast<size_t>(f));
}

inline int16_t MotionAt(const MotionTracks& m, const std::vector<FrameTrack>& group, int k, int f) {
    return ViewMotionTrack(m, group, k)[static_cast<size_t>(f)];
}

}  // namespace kelvora::testing
