// The motion data drawn over the spectrogram after its acoustic overlays: the
// robot commands generated from the speech ("Lip actuator command") as
// coloured dots at 10 Hz per command unit, the rotation-angle or
// motion-capture curves of one person (angles at 3000 Hz plus the angle in
// tenths of a degree), the head and torso angles ("Head motion") and the
// face and body values of the tracked person on a fixed symmetric scale of
// the panel's height.
//
//   PaintSpectrogramOverlays(view, rec, dc, w, h);   // calls this last
//
// Both motion-frame tables live in the view's sub-frame arrays (subFrameX,
// subFrameIndex, subFrameCount): the command frames are listed when the
// record's command interval is above 0 (else the series use the table the
// last pass left), the angle frames on every pass.
#pragma once

#include "paint/panels/sonogram_overlays.h"
#include "paint/state/display_model.h"
#include "paint/state/view_state.h"
#include "platform/gdi/dc.h"

namespace kelvora {

void PaintMotionOverlays(ViewState& v, const DisplayRecord& rec, gdi::Dc& dc,
                         const FrequencyScale& scale, int w);

}  // namespace kelvora
