// The power panel: the painted record's frame powers in dB over the view
// window, on an axis from the lower to the upper bound of spins 1407 and 1406
// (default 0..80 dB) with dotted lines every 10 dB. As switched on: the
// whole-band, high-band and sonorant powers as curves with point marks, the
// utterance segmentation's state track, the breathiness measures (A1-A3,
// H1-A1, breathiness power) with breathy frames shaded, the 100-1500 Hz and
// 500-4000 Hz sub-frame powers as five steps per frame, the vocal-fry
// detector's decisions as a step curve, the block power of the array channel
// shown as signal 15 and above, and the whole-band power threshold as a red
// line. Value boxes 1609 and 1610 show the bounds, box 1618 the threshold.
//
//   PaintAcfPanel(view, rec);     // acf_panel.h
//   PaintPowerPanel(view, rec);
//
// The frame list, frameStep and the sub-frame list are left as the panel's
// last step built them (sub-frames, or the array's blocks).
#pragma once

#include "paint/state/display_model.h"
#include "paint/state/panel_view.h"

namespace kelvora {

// Paints the panel into back buffer 0 and copies it to the window when it is
// shown and redrawAll or its redraw flag is set.
void PaintPowerPanel(PanelView& v, const DisplayRecord& rec);

}  // namespace kelvora
