// The sound-localisation panels: per loaded microphone array a MUSIC
// spectrogram over azimuth in slot 18 + k, one column per localisation block
// of the view (about 1000 at most), 72 sectors of 5 degrees from -180 at the
// bottom through 0 in the middle to +180 at the top. A sector shows the
// strongest look direction's power against T = |th_response| dB (T or less
// white, 3 T or more the pure colour), in the colour family of that
// direction's elevation; detected sources are black circles over it, and
// dotted lines mark 0 and +-90 degrees. While the online engine localises an
// array (locRunState 1) each paint adds the column of the newest block
// (onlineSoundLocBlock) beside the last one drawn instead of redrawing the
// panel. All panels are drawn in back buffer 6; painted only with redrawAll.
//
//   view.showSoundLocPanel = 1;  view.showMusicSpectrogram = 1;
//   view.redrawAll = 1;
//   PaintSoundLocPanels(view);
#pragma once

#include "paint/state/panel_view.h"

namespace kelvora {

// The online block whose column the panel drew last (graphical thread only).
extern int musicLastDrawnBlock;

// The level (0 pure colour .. 26 white) of a sector power P (dB x 100)
// against T = |thResponse| dB; a T of 0 gives 0 to any P above 0.
int MusicLevel(int power, double thResponse);

void PaintSoundLocPanels(PanelView& v);

}  // namespace kelvora
