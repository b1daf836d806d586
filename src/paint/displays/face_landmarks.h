// The face landmarks of an audio-video recording at the cursor time: the two
// eye contours (eight points each) and the mouth figure (22 points) of the
// "-face.txt" row after the cursor, in red, scaled so that the span between
// the two eyes fills most of the box and centred between the eyes and the
// mouth. Drawn straight onto the window in slot 28, which the frame analysis
// display leaves 150 pixels wide for it while the audio-video panel is shown.
//
//   if (view.showAvData == 1) DrawFaceLandmarks(view, cursorSample);
#pragma once

#include "analysis/record/audio_visual_block.h"
#include "paint/state/panel_view.h"

namespace kelvora {

// The face row shown at `sample` of a signal sampled at `fs` Hz: the first row
// whose time from the first audio block is later than the sample's
// millisecond (truncated); -1 when there is none (no rows, no audio block,
// the cursor after the last row).
int FaceRowAt(const AudioVisualBlock& av, int sample, float fs);

// Draws the box of slot 28 and the landmarks of the current signal's face
// row at `sample`. A row whose eye corners 0 and 9 coincide, or that lacks
// one of the points 0, 9, 16 and 17 the scale and centre come from, leaves
// the box empty; a missing point (-1, -1) breaks its contour.
void DrawFaceLandmarks(PanelView& v, int sample);

}  // namespace kelvora
