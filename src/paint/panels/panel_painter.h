// The panel painter: lays out and paints the stacked, time-aligned panels of
// the current signal in the view's window. Callers set redrawAll or the
// panelDirty entries of the panels their change affects (and may tag the
// request in paintReason), then call it; only flagged panels are recomputed,
// each drawn at the origin of a shared back buffer and copied to its place,
// and a panel whose flags are clear keeps the pixels it has on the window.
// A paint ends with the selection's edges, the colour key of the MUSIC panels,
// the record of what it painted (lastPaint, for the next change detection)
// and all flags cleared.
//
//   view.redrawAll = 1;
//   view.paintReason = kPaintSignalChanged;
//   PaintPanels(view);
//
// Graphical thread only. A call made while a paint runs (a message served
// inside a panel step) clears the busy flag and returns, so the next call
// paints.
#pragma once

#include <string_view>

#include "paint/state/panel_view.h"

namespace kelvora {

struct FeatExtr;

// The record the panels show: element nSignal - 1 of myFeatExtr, or element 0
// while the online audio tracker runs.
FeatExtr& PaintedRecord();

// True when a call of PaintPanels now would paint: the panels are shown and
// no paint runs. The view marks the selection (Selection::Mark) then, before
// it calls; the painter only reads the selection.
bool PanelsPaintNow(const ViewState& v);

void PaintPanels(PanelView& v);

// Asks for a message box with `text` when the current paint ends; a text
// already asked for in this paint is not asked for again. The boxes are shown
// after the flags are cleared, so that the window's message loop, which a box
// runs, may paint again.
void QueuePaintMessage(ViewState& v, std::string_view text);

}  // namespace kelvora
