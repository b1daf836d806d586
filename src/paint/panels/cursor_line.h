// The vertical line at one pixel column across every shown panel, and the
// wiping of the whole view before the panel set changes.
//
// DrawCursorLine draws with the pen and on the context the caller gives, in
// the raster operation the caller has set: plain for the selection lines,
// XOR for moving cursors, which the caller erases by drawing the same line
// again:
//   dc.SetRop2(gdi::Rop2::kXorPen);
//   DrawCursorLine(view, x, penYellow1, view.ClientDc(), tier);   // shows it
//   DrawCursorLine(view, x, penYellow1, view.ClientDc(), tier);   // removes it
//
// ClearPanelView fills the client area with the background, hides every child
// control and, while videos are shown, every video player; the caller then
// lays the view out again:
//   ClearPanelView(view);  view.UpdateLayout();
#pragma once

#include "paint/state/panel_view.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/types.h"

namespace kelvora {

// Draws the line at column x (not clipped to the panels) over each shown
// panel's slot, selecting `pen` into dc first. tier (1-based index into
// tierRects, 0 for none): while a boundary is dragged, the line is also drawn
// 5 pixels wide in yellow across that tier's row.
void DrawCursorLine(const ViewState& v, int x, const gdi::Pen& pen, gdi::Dc& dc, int tier);

// Wipes the view: the whole client area in the background colour, every child
// control hidden, and the video players hidden while showVideo > 0.
void ClearPanelView(PanelView& v);

}  // namespace kelvora
