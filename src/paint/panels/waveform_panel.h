// The waveform panel: the painted record's samples over the view window as
// one vertical min/max stroke per block of samples (about 4000 blocks across
// the window), the marked interval grey behind them, and, while the masked
// (stereo) spectrogram is shown, a companion record's samples as a second,
// sky-blue trace. Drawn at the origin of back buffer 0 and copied to panel
// slot 0, whose baseY is the middle row and whose height the half height H,
// so the panel has 2H + 1 rows; the value boxes 1603 and 1604 get the sample
// values of its top and bottom edges.
//
//   ComputeMarkedSpan(view);          // marked_span.h, earlier in the paint
//   PaintWaveform(view, ShownRecord(nSignal - 1));
#pragma once

#include "paint/state/display_model.h"
#include "paint/state/panel_view.h"

namespace kelvora {

// Paints the panel when the record holds a signal, the waveform is shown and
// redrawAll or the waveform's redraw flag is set; otherwise the window keeps
// the panel's pixels. An empty view window draws the background only.
void PaintWaveform(PanelView& v, const DisplayRecord& rec);

// Samples per block of the traces: the window's length over 4000, rounded
// half away from zero, at least 1.
int WaveformBlockStep(int viewLength);

}  // namespace kelvora
