// The time bar above the panels: the horizontal time scroll bar with its small
// zoom spin, and the time ruler under it, a row of ticks every 1, 2 or 5 x 10^k
// samples with their times and the unit. Both are drawn or moved straight on
// the window, never through a back buffer. A paint calls, in this order:
//
//   PlaceTimeScrollBar(view, rec);     // after the label edit area
//   if (view range changed) UpdateTickStep(view);
//   PaintTimeBar(view, rec);           // scroll info, ruler; advances layoutY
//
// The ruler's strip is panel slot 16 (kSlotLabelTierRow): it keeps its height
// and bottom row between paints, so the strip erased before a redraw is the one
// drawn the time before.
#pragma once

#include <string>
#include <vector>

#include "paint/state/display_model.h"
#include "paint/state/panel_view.h"

namespace kelvora {

// The spacing of the ruler's ticks for a view of `viewLength` samples in a
// client `clientRight` pixels wide: at most one tick per 100 pixels
// (maxTicks = (clientRight - 50) / 100) and more than half that many.
struct TickSpacing {
    int step = 1;        // samples between ticks, at least 1
    float count = 0.0f;  // tick steps in the view
    float maxTicks = 0.0f;
};
TickSpacing ComputeTickSpacing(int viewLength, int clientRight);

// One tick of the ruler: its sample, its client column and its label, which
// reads "m:ss.sss" from the first minute on and "s.sss" before.
struct RulerTick {
    int sample = 0;
    int x = 0;
    int minutes = 0;
    std::string label;
};
// The ticks of the view window at multiples of v.tickStep from the first at or
// after viewStart, placed across slot 0 with truncated columns; none for an
// empty window.
std::vector<RulerTick> RulerTicks(const ViewState& v, float sampfreq);

// The unit label after the last tick: "(m:s)" when its minutes are above 0.
const char* RulerUnitLabel(int lastTickMinutes);

// True when the painted record holds a signal, label tiers are open or the
// audio tracker's data or mode is on: then the time bar takes its rows.
bool HasTimeLine(const ViewState& v, const DisplayRecord& rec);

// Moves the scroll bar and its spin to layoutY while there is a time line and
// the time bar is switched on (showLabelTiers 1); else hides both.
void PlaceTimeScrollBar(PanelView& v, const DisplayRecord& rec);

// Recomputes tickStep, tickCount and maxTicks for the current view range.
void UpdateTickStep(ViewState& v);

// With a time line: writes the view's page and position into the scroll bar,
// advances layoutY past its row (its height in timeBarHeight, else 0), redraws the ruler when
// redrawAll is set and the record holds a signal, writes the time information line at the
// strip's foot while the time bar is on, and advances layoutY past the ruler's strip.
void PaintTimeBar(PanelView& v, const DisplayRecord& rec);

}  // namespace kelvora
