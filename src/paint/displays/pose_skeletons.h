// The pose skeletons of the recording's video devices at the cursor time, in
// the video area beneath the panels: one box per device (up to three side by
// side, slot 33 giving the left edge, the bottom row and one box's size),
// each showing every person of the frame at that time as a stick figure with
// body (18 keypoints in COCO order), face (70 points) and hands (21 points
// each), in the pose estimator's keypoint layout. Drawn into back buffer 3.
//
//   DrawPoseSkeletons(view, p, 0);                       // the cursor's time
//   for (int i = 1; i < view.skeletonFrames; ++i)        // earlier frames, lighter
//       DrawPoseSkeletons(view, p - int(i * fs / 30), i);
//
// Step 0 clears the buffer and draws the boxes; later steps draw over them,
// so the earlier frames trail behind the cursor's in fading colours.
#pragma once

#include <cstdint>
#include <vector>

#include "paint/state/panel_view.h"
#include "platform/gdi/types.h"

namespace kelvora {

struct SkeletonFrame;

// The frame shown for a global time (whole seconds and milliseconds) among
// the first n frames (in time order): the last frame at or before it, frame 0
// when the time lies before every frame. -1 when n is 0.
int SkeletonFrameAt(const std::vector<SkeletonFrame>& frames, int n, int64_t seconds, int ms);

// The colour of the figures of person `person` at fade level L (0 full
// colour): person 0 (L, L, L), 1 (255, L, L), 2 (L, 255, L); persons above 2
// take person 0's colour.
gdi::Colour SkeletonBodyColour(int person, int L);

// The fade level of step `step` when `frames` steps are drawn: the low eight
// bits of trunc(step / (frames + 1) x 255).
int SkeletonFadeLevel(int step, int frames);

// The width the three device boxes of width `boxWidth` take side by side.
int SkeletonStripWidth(int boxWidth);

// Draws the skeletons of devices 0, 1, 2 at `sample` of the painted record
// (the newest frame while the online audio tracker runs) and copies the
// boxes to the window. Devices without frames are skipped.
void DrawPoseSkeletons(PanelView& v, int sample, int step);

}  // namespace kelvora
