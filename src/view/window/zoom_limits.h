// The limits every zoom of the time window obeys (the wheel, the zoom spin and
// the Zoom In and Zoom Out commands): a window is never shorter than two frame
// shifts of the first analysis record and never reaches outside its signal.
//
//   const int p0 = view.viewStart, p1 = view.viewEnd;     // the range to fall back to
//   view.viewStart = ...; view.viewEnd = ...;              // the zoomed range
//   ApplyZoomLimits(view, p0, p1);                         // then repaint
#pragma once

#include "paint/state/view_state.h"

namespace kelvora {

// A time window, samples.
struct SampleRange {
    int start = 0;
    int end = 0;
    friend bool operator==(const SampleRange&, const SampleRange&) = default;
};

// The zoomed range `r` made acceptable: an empty range (end = start) becomes
// 2 frameShift long; a start before 0 becomes 0 and an end after nstotal
// becomes nstotal; a range still shorter than 2 frameShift samples gives
// `restore` (the range before the zoom) instead.
SampleRange LimitZoomRange(SampleRange r, SampleRange restore, int frameShift, int nstotal);

// The same on the view's window (viewStart, viewEnd) with the first analysis
// record's frame shift and length; viewLength follows the result.
void ApplyZoomLimits(ViewState& v, int restoreStart, int restoreEnd);

// x rounded half away from zero and cut to the int range.
int RoundToInt(double x);

}  // namespace kelvora
