/*
 * Puts a vertical line at one pixel column through the slot of each shown panel, and blanks a view
 * ahead of a new layout. Row extents and show flags are read from the view state at the moment of
 * the call, and nothing is remembered between calls. An XOR line is therefore erased only if the
 * layout, the flags and the tier are still what they were when it was drawn.
 */
#include "paint/panels/cursor_line.h"

#include <algorithm>

#include "array/core/mic_array.h"
#include "paint/state/palette.h"

namespace kelvora {

namespace {

// From the bottom row up the rectangle's height (the end row left out).
void LineUp(gdi::Dc& dc, int x, const PanelRect& r) {
    dc.MoveTo(x, r.baseY);
    dc.LineTo(x, r.baseY - r.height);
}

}  // namespace

void DrawCursorLine(const ViewState& v, int x, const gdi::Pen& pen, gdi::Dc& dc, int tier) {
    const auto& slot = v.panelRects;
    // Keeps the slot offsets k below within 0..kMaxArrays - 1, whatever the global count holds.
    const int arrays = std::clamp(numArrays, 0, kMaxArrays);
    dc.SelectPen(&pen);
    if (v.showWaveform == 1) {
        // The waveform's slot holds its middle row and half height.
        dc.MoveTo(x, slot[kSlotWaveform].baseY - slot[kSlotWaveform].height);
        dc.LineTo(x, slot[kSlotWaveform].baseY + slot[kSlotWaveform].height);
    }
    if (v.showF0 == 1) LineUp(dc, x, slot[kSlotF0]);
    if (v.showAutocorrelation == 1) LineUp(dc, x, slot[kSlotAutocorrelation]);
    if (v.showPower == 1) LineUp(dc, x, slot[kSlotPower]);
    LineUp(dc, x, slot[kSlotAvData]);  // height 0 while hidden
    if (v.showSpectrogram == 1) {
        LineUp(dc, x, slot[kSlotSpectrogram]);
    } else if (v.showSpectrogram >= 2) {
        for (int k = 0; k < arrays; ++k) LineUp(dc, x, slot[kSlotSpectrogram + k]);
    }
    LineUp(dc, x, slot[kSlotMcepSpectrogram]);  // no length while hidden
    if (v.showSoundLocPanel > 0 &&
        (v.showMusicSpectrogram == 1 || v.showDetectedSources == 1 || v.showMusicDeltaSpec == 1)) {
        for (int k = 0; k < arrays; ++k) LineUp(dc, x, slot[kSlotSoundLoc + k]);
    }
    if (v.trackerDataMode == 1 && v.showDetectedSources == 1) LineUp(dc, x, slot[kSlotSoundLoc]);
    if (v.showHumanData == 1) LineUp(dc, x, slot[kSlotHumanData]);
    if (tier > 0 && tier <= kTierRects && v.tierPanelsEnabled == 1 && v.tierPanelCount > 0 &&
        v.dragKind > 0) {
        // This pen stays selected on return, so a caller that goes on drawing with dc must select
        // its own again.
        dc.SelectPen(&penYellow5);
        LineUp(dc, x, v.tierRects[tier - 1]);
    }
}

void ClearPanelView(PanelView& v) {
    // Refreshed first, because the fill below covers exactly this rectangle.
    v.clientRect = v.GetClientRect();
    gdi::Dc& dc = v.ClientDc();
    dc.SelectPen(&v.penBackground);
    dc.SelectBrush(&v.brushBackground);
    dc.Rectangle(v.clientRect);
    v.HideChildControls();
    if (v.showVideo > 0) v.HideVideoPlayers();
}

}  // namespace kelvora
