// The sound-localisation map at the cursor: the MUSIC result of the current
// array's block under the cursor sample, drawn into back buffer 0 and copied
// to slot 35 below the frame analysis display and its controls, with band lines over the frame
// display's spectrum box (slot 29) on the window. Two forms, chosen by
// showAzimuthPerElevation:
//   0  a polar map of the upper hemisphere (and of the lower one when the
//      grid reaches below the horizon), one dot per look direction shaded
//      blue by its power, with the block's sources (cyan) and the two chosen
//      separation directions (red, blue circles);
//   1  one small polar plot of power over azimuth per elevation band and
//      band, then an elevation and a range profile for each of the first six
//      sources.
// With a stored result loaded (and form 0) the block's stored spectrum and
// sources are shown; otherwise, when neither the online engine nor a
// localisation run owns the array, the block is localised first.
//
//   DrawSoundLocMap(view, cursorSample);   // the cursor displays
#pragma once

#include "paint/state/panel_view.h"

namespace kelvora {

// Draws the map of the current array for `sample`; sets the array's
// curBlock, layoutY and slot 35. Draws nothing without arrays, without a
// direction grid or frame shift, or for a sample at or after the array's last
// whole block.
void DrawSoundLocMap(PanelView& v, int sample);

// Slot 35 below the frame display and its controls (PicturesTop), at the
// left edge: the hemisphere map at most 180 rows high and as wide (twice and
// 10 with the lower hemisphere), the azimuth-per-elevation plots across the
// window; both leave 40 rows of the client area below their top unused.
// False without a current array or when the window leaves the map no room.
// The layout pass places the map so, and the map itself each time it draws.
bool PlaceSoundLocMap(ViewState& v);

// The window rectangle the map covers: slot 35 with its frame row and
// column, cut 11 pixels left of the room map's left edge (slot 36).
gdi::Rect SoundLocMapWindowRect(const ViewState& v);

}  // namespace kelvora
