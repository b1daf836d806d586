// The vowel map at the cursor: the frame's F1 and F2 placed in an F1-F2
// plane (F1 200..1500 Hz to the right, F2 500..4000 Hz upwards, on log10 or
// mel scales) against ten reference vowels, the speaker's centre cross and
// boundary line, with the earlier points kept as grey or blue dots; beside it
// a small face shows the lip-sync mouth of the same frame.
//
// The map lives in back buffer 1, which keeps its dots between calls until
// vowelMapDirty asks for a reset; the face is drawn in back buffer 0. Both are
// copied to the window around slot 31 (kSlotVowelMap), which the caller sets
// first (left, bottom, W, H).
//
//   view.panelRects[kSlotVowelMap] = {view.clientRect.right - 228, top + 128, 128, 128};
//   DrawVowelMap(view, cursorSample / rec.frameshift);
#pragma once

#include "paint/state/panel_view.h"
#include "platform/gdi/types.h"

namespace kelvora {

// The last point drawn red (map pixels, x right and y up from the map's
// bottom-left corner) and its class, 'g' (grey: off the vowel side) or 'r';
// 0 before the first point. Shared by all records and kept across resets, so
// the first call after a reset recolours a dot at the old place.
extern gdi::Point vowelMapPrevPoint;
extern char vowelMapPrevClass;

// The map pixel of (F1, F2) in Hz for a map of W x H pixels (slot 31's size):
// 200 Hz and 500 Hz at 0, 1500 Hz and 4000 Hz at W and H, on log10 (mel = 0)
// or mel (mel = 1) scales, truncated toward zero and not clamped.
gdi::Point VowelMapPoint(const ViewState& v, int mel, float f1Hz, float f2Hz);

// Draws the vowel map and the face for analysis frame `frame` of the painted
// record; nothing when the formant switch is off or the frame lies outside
// the signal. Writes value box 1617 (the centre F1 of spin 1415).
void DrawVowelMap(PanelView& v, int frame);

}  // namespace kelvora
