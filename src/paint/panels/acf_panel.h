// The autocorrelation panel: how periodic the painted record is, frame by
// frame over the view window. One point per listed frame for the normalised
// autocorrelation at the best lag, the peak ratio, an indicator of strong
// periodicity at long lags, the scores of the third and fourth F0 candidates
// and, with "Breathiness", the F1-F3 synchrony; red marks at ten times the
// frame's F0 reliability code; frames with a reliable F0, a peak ratio above 1
// and a lag ratio inside (0, 0.95) shaded dark grey. The axis runs from the
// lower to the upper bound of spins 1405 and 1404 (default -50..50, where a
// correlation-like value v / 1000 of 0 lies at -50 and of 1 at 50), with dotted
// lines every 20 and a solid one at 0; value boxes 1607 and 1608 show the
// bounds. A break in the peak-ratio curve sets the view's penUp, which every
// curve here and in the power panel honours.
//
//   PaintF0Panel(view, rec);    // f0_panel.h: the frame range
//   PaintAcfPanel(view, rec);
#pragma once

#include "paint/state/display_model.h"
#include "paint/state/panel_view.h"

namespace kelvora {

// Paints the panel into back buffer 0 and copies it to the window when it is
// shown and redrawAll or its redraw flag is set; rebuilds the frame list for
// its width from the frame range of the F0 step.
void PaintAcfPanel(PanelView& v, const DisplayRecord& rec);

}  // namespace kelvora
