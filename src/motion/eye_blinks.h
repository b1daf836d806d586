// Eye blinks as a label tier: the eyelid gaps that the pose reading computed
// (motion/eye_openness.h) are walked in time order, and every stretch below
// the threshold that lasts long enough becomes a segment "eb".
//
//   if (myAudioTracker->skeletonFrameCount[d] > 0) SegmentEyeBlinks(d, globalStartTime);
//   ++nLabelTiers;   // the caller adds the tier to the tier list
#pragma once

namespace kelvora {

constexpr int kEyeBlinkThreshold = 90;      // tenths of a pixel: below closes, above opens
constexpr double kShortestEyeBlink = 0.06;  // s: shorter blinks are not kept
constexpr int kEyeBlinkTierCapacity = 4000;

// Fills the tier at index nLabelTiers with the blinks of device d, which is
// also the analysis record whose name and folder the tier takes ("eyeblink"
// when the record holds no signal), and makes it the current tier.
// `globalStart` is the recording's start, s since 1970 (0 undated). Only
// frames strictly inside the recording's time window with a known eye
// openness count; times are seconds from the window's start. A blink still
// open at the last frame is not counted. Returns 0, -1 for a device without
// a record or when no tier is free.
int SegmentEyeBlinks(int device, double globalStart);

}  // namespace kelvora
