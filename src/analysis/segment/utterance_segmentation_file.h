// The utterance segmentation file ("-autoseg.ctr") of a record whose frame
// states SegmentUtterances has set:
//
//   SegmentUtterances(rec, frames, ...);
//   WriteUtteranceSegmentation(rec.wavDir + rec.wavBase + "-autoseg.ctr", rec, frames,
//                              globalStartTime, rec.wavDir);   // 0, or 1: not created
//
// With a global start time above 0 a "#globaltime" line comes first; then a
// header whose first cell the caller chooses, and one row per utterance with
// its local and global times (s).
#pragma once

#include <string>

namespace kelvora {

struct FeatExtr;

// Writes the utterances of frameState (5 or more inside an utterance) over
// frames 1 .. frames - 2. 0, or 1 when the file cannot be created.
int WriteUtteranceSegmentation(const std::string& path, const FeatExtr& rec, int frames,
                               double globalStart, const std::string& headerFirstCell);

}  // namespace kelvora
