/*
 * Converts the marked samples to panel columns, clips them to the view window and compares the
 * result with the last paint to decide on a full redraw.
 */
#include "paint/state/marked_span.h"

#include "paint/state/view_globals.h"

namespace kelvora {

int SamplePixel(int s, int viewStart, int viewLength, int width) {
    const float quotient = static_cast<float>(s - viewStart) / static_cast<float>(viewLength);
    return RoundHalfAway(quotient * static_cast<float>(width));
}

int SelectedSegmentTier(const ViewState& v) {
    if (v.selectedSegment < 0 || v.selectedSegment >= kSegmentListSize) return 0;
    return segListTier[v.selectedSegment];
}

void ComputeMarkedSpan(ViewState& v) {
    const int width = v.panelRects[kSlotWaveform].width;
    const int start = v.viewStart;
    const int end = v.viewEnd;
    const int length = end - start;
    auto x = [&](int m) { return SamplePixel(m, start, length, width); };

    if (length <= 0) {
        v.markStartX = v.markEndX = -1;
    } else if (start <= v.selection.markStart && v.selection.markStart <= end) {
        // An empty mark inside the window gives a span of zero width, not -1.
        v.markStartX = x(v.selection.markStart);
        v.markEndX = v.selection.markEnd > end ? width : x(v.selection.markEnd);
    } else if (start <= v.selection.markEnd && v.selection.markEnd <= end) {
        v.markEndX = x(v.selection.markEnd);
        // For a view of 1000 .. 5000 at width 800, marks 500 .. 2000 give columns 0 .. 200.
        v.markStartX = v.selection.markStart < start ? 0 : x(v.selection.markStart);
    } else if (v.selection.markStart < start && v.selection.markEnd > end) {
        v.markStartX = 0;
        v.markEndX = width;
    } else {
        v.markStartX = v.markEndX = -1;
    }

    const LastPaint& last = v.lastPaint;
    if (v.markStartX != last.markStartX || v.markEndX != last.markEndX ||
        SelectedSegmentTier(v) != last.selectedTier) {
        // The flag is only raised here, never cleared, so a redraw requested earlier survives an
        // unchanged span.
        v.redrawAll = 1;
    }
}

}  // namespace kelvora
