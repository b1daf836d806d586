// The per-array spectrograms of the "Multi spectrogram" mode (showSpectrogram
// 2 or more): one grey spectrogram per loaded microphone array, of the array's
// channel nSignal - 1 over the view window, stacked in slots 5 + k, with the
// array's detected sources as small circles (azimuth upwards, tinted by
// elevation) and its selection radio button beside the panel's top-left
// corner. The columns live in channelSpecColumns[k] between paints and are
// recomputed only while spectrogramDirty is set; every array's panel is drawn
// in back buffer 4 and copied before the next one. Painted only with
// redrawAll set.
//
//   view.redrawAll = 1;  view.spectrogramDirty = 1;
//   PaintArraySpectrograms(view, PaintedRecord());  // sets rec's display words
#pragma once

#include <cstdint>

#include "analysis/frame/frame_analysis.h"
#include "paint/state/panel_view.h"

namespace kelvora {

struct FeatExtr;

// The spectrum routine of the array panels (ComputeMaskedFrameSpectrum); a
// test may put a counting wrapper in its place.
using MaskedSpectrumRoutine = int (*)(FrameAnalysis& a, const int16_t* samples, int centre,
                                      int16_t* out, int mask, int bark, int n, int F, int count);
extern MaskedSpectrumRoutine arraySpectrogramSpectrum;

void PaintArraySpectrograms(PanelView& v, FeatExtr& rec);

}  // namespace kelvora
