// Sizing of an analysis record's per-frame feature tracks, and the lists of
// its single tracks by fill value.
// The track value types are in analysis/frame/track_values.h.
//
//   ResizeFrameArrays(rec, rec.nstotal / rec.frameshift);
//   for (FrameTrack* t : ZeroFilledFrameTracks(rec)) ...
#pragma once

#include <vector>

#include "analysis/frame/track_values.h"

namespace kelvora {

struct FeatExtr;

// The record's single per-frame tracks (one entry per frame, outside the track
// groups), by the value a fresh resize fills them with: -10000 or 0.
std::vector<FrameTrack*> UndefinedFilledFrameTracks(FeatExtr& rec);
std::vector<FrameTrack*> ZeroFilledFrameTracks(FeatExtr& rec);

// Sizes every per-frame track of the record for n frames and fills it (n + 10
// entries; 5 (n + 10) for the vocal-fry flags, 5 (n + 2) for the sub-frame
// powers), gives the per-sample band arrays nstotal + 100 zeros, rebuilds the
// groups with 16, 4, 6, 65 and 130 tracks, and ends with ResizeMotionArrays.
void ResizeFrameArrays(FeatExtr& rec, int n);

// Sizes the motion and pose tracks for n + 20 frames.
void ResizeMotionArrays(FeatExtr& rec, int n);

}  // namespace kelvora
