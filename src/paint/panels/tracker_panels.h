// The audio tracker's panels at the foot of the stacked panels, over the view
// window of the painted record:
// - the sound-source track panel (slot 18, back buffer 6): every
//   sound-localisation record as a small circle at its time and azimuth
//   (+180 degrees at the top, -180 at the bottom), in the colour of its array's
//   sensor id; painted with tracker data open (trackerDataMode 1), at most one
//   array loaded and detected sources on, and it places slot 18 itself;
// - the human position panel (slot 17, back buffer 5): every human-track
//   sample as a dot at its time and the person's x in the room (the room's
//   smallest x at the bottom), black, or the colour of the person's place in
//   the list of people (mod 11) once the person is picked on the room map.
// Times are global: the tracker's recording start is subtracted. Both panels
// are painted only with redrawAll set.
//
//   view.redrawAll = 1;
//   PaintTrackerPanels(view, PaintedRecord());
//
// Graphical thread. The human panel copies the human track and the list of
// people under the tracker's humanDataMutex, which must not be held by the
// caller.
#pragma once

#include "paint/state/display_model.h"
#include "paint/state/panel_view.h"

namespace kelvora {

void PaintTrackerPanels(PanelView& v, const DisplayRecord& rec);

}  // namespace kelvora
