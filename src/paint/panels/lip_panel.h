// The lip panel of an audio-video recording ("Open Audio-Video (varmolen)
// Data"): the lip height the face tracker saw ("Lip height", black, 0.1 at
// the bottom to 0.35 at the top), its change ("Delta lip height", blue) and
// the smoothed change ("Smoothed delta lip", red), both 0 to 0.02 over the
// height, against the face rows' times from the first audio block, with a
// dotted reference line a fifth of the height above the bottom. Drawn whole
// into back buffer 0 on every paint while shown (the layout marks it).
//
//   PaintMcepSpectrogram(view, PaintedRecord());
//   PaintLipPanel(view, rec);
#pragma once

#include "paint/state/display_model.h"
#include "paint/state/panel_view.h"

namespace kelvora {

void PaintLipPanel(PanelView& v, const DisplayRecord& rec);

}  // namespace kelvora
