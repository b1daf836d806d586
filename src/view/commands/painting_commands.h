// What the two selection commands that end in a full repaint compute: the
// offline separation of the selection towards the direction chosen on the
// sound-localisation displays, and the power thresholds estimated from a
// selected noise interval. The view's handlers (Ctrl+D and F12, and the
// noise-interval command) run them and then repaint every panel:
//
//   if (auto r = SelectionSeparation(view, numArrays, curArray)) {
//       SeparateSoundByDirection(r->first, r->last, r->azimuth, r->elevation,
//                                r->rangeMm, r->array);
//       view.redrawAll = 1;  view.spectrogramDirty = 1;  view.DrawPanels();
//   }
//   EstimateThresholdsFromSelection(view);  view.redrawAll = 1;  view.DrawPanels();
#pragma once

#include <optional>

#include "paint/state/view_state.h"

namespace kelvora {

class CKelvoraView;

// A separation of samples first..last towards one look direction with
// the beamformer of one array.
struct SelectionSeparationRequest {
    int first = 0;  // samples of the current signal
    int last = 0;
    short azimuth = 0;    // tenths of a degree
    short elevation = 0;  // tenths of a degree
    short rangeMm = 0;    // source distance, mm; 0 far field
    int array = 0;        // array and beamformer index
};

// A source distance in metres as the 16-bit millimetres the separation
// takes: truncated toward zero and held within -32768..32767 (beyond 32.767 m
// the plain 16-bit cut would turn the distance negative). NaN gives 0.
short SeparationRangeMm(float metres);

// The separation of the selection towards look direction 0 with array
// `array`'s beamformer and its source range; none when `arrays` is 0 (no
// array is loaded). A beamformer that does not exist gives the far field.
std::optional<SelectionSeparationRequest> SelectionSeparation(const ViewState& v, int arrays,
                                                              int array);

// Estimates the power thresholds of the current signal's record (nSignal - 1,
// also while the audio tracker runs) from the frames selStart / frameshift ..
// selEnd / frameshift; the estimate leaves them as they were when that range
// reaches past the signal's last frame.
void EstimateThresholdsFromSelection(const ViewState& v);

// Commands that end in a full repaint (kelvora_view.cpp). Ctrl+D and
// F12 separate the selection towards look direction 0 with the current
// array (nothing happens without arrays); the noise-interval command
// estimates the current signal's power thresholds from the selection.
void OnOfflineSoundSeparationSelection(CKelvoraView& view);
void OnSelectNoiseInterval(CKelvoraView& view);

}  // namespace kelvora
