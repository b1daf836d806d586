// The marked interval (markStart .. markEnd) as a pixel span across the
// panels, computed once per paint before the first panel is drawn; the panels
// that shade the marked interval fill that span behind their curves. A change
// of the span, or of the tier of the selected segment-list entry, makes the
// paint recompute every panel.
//
//   ComputeMarkedSpan(view);   // markStartX, markEndX; may set redrawAll
//   if (view.markStartX >= 0) dc.Rectangle(view.markStartX, 0, view.markEndX, h);
#pragma once

#include "paint/state/view_state.h"

namespace kelvora {

// v rounded half away from zero.
inline int RoundHalfAway(float v) {
    return static_cast<int>(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

// Column of sample s in a window of viewLength (> 0) samples from viewStart
// drawn `width` pixels wide: the quotient first, then the product, in single
// precision, rounded half away from zero. Not offset by the panels' left.
int SamplePixel(int s, int viewStart, int viewLength, int width);

// The segment-list tier of the selected entry (segListTier at selectedSegment;
// 0 for an index outside the list).
int SelectedSegmentTier(const ViewState& v);

// Sets markStartX and markEndX (-1 and -1: no span) from the marks, the view
// window and the width of panel slot 0, and sets redrawAll when the span or
// the selected entry's tier differs from the previous paint's. An empty window
// (viewLength <= 0) has no span.
void ComputeMarkedSpan(ViewState& v);

}  // namespace kelvora
