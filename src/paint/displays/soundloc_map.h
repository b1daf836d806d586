// The sound-localisation map at the cursor: the MUSIC result of the current
// array's block under the cursor sample, drawn into back buffer 0 and copied
// to slot 35 below the frame analysis display, with band lines over the frame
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

}  // namespace kelvora
