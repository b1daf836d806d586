// Pointer input on the panels (pointer_input.cpp): the steps of the view's
// press, release, move and wheel handlers. Presses select, pick segments and
// drag boundaries; moves draw the XOR cursor line; the wheel zooms, steps the
// spins beside the panels or scrolls the edit rows.
#pragma once

#include "platform/gdi/dc.h"

namespace kelvora {

class CKelvoraView;

// A left press in the panel column: a point click moves the selection's
// start; in a tier row it grabs a boundary within 4 pixels or selects the
// segment or gap under x.
void PickInPanels(CKelvoraView& view, int x, int y);
// A right press in the panel column: the selection's end.
void RightClickInPanels(CKelvoraView& view, int x, int y);
bool InPanelRows(const CKelvoraView& view, int y);                // waveform top .. panelsBottom
int TierRowAt(const CKelvoraView& view, int y, bool includeTop);  // -1 when no tier row holds y
bool GrabBoundary(CKelvoraView& view, int tier, int sL, int sR);
void SelectInTier(CKelvoraView& view, int tier, int s);
void SelectSegment(CKelvoraView& view, int tier, int j);
void ForgetSelectedSegment(CKelvoraView& view);
bool CommitBoundaryDrag(CKelvoraView& view, int x);
bool CommitStartDrag(CKelvoraView& view, int k, int s, float t);
bool CommitEndDrag(CKelvoraView& view, int k, int s, float t, int x);
bool PointerFrozen(CKelvoraView& view);  // the engine runs, teleoperation, array 0 busy
// Strictly inside the polar panel while it takes clicks, or the room map while shown.
bool PolarPanelHit(const CKelvoraView& view, int x, int y);
bool RoomMapHit(const CKelvoraView& view, int x, int y);
void MoveCursorLine(CKelvoraView& view, gdi::Dc& dc, int x);
void DrawAnalysisWindowBars(CKelvoraView& view, gdi::Dc& dc);
bool InWheelZoomRows(const CKelvoraView& view, int y);
void WheelZoom(CKelvoraView& view, int delta, int x);
bool WheelSpin(CKelvoraView& view, int delta, int y);
void WheelEditRows(CKelvoraView& view, int delta);

}  // namespace kelvora
