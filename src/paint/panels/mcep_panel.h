// The MCep spectrogram panel ("MCep-Spectrogram"): for each pixel column the
// spectral envelope that the painted record's stored LPC mel-cepstrum
// describes at that time, grey with frequency upwards over 0..8000 Hz (an
// envelope of 0 or less white, 10 or more black). It needs the record's frame
// features and draws nothing from its samples. Drawn into back buffer 0 when
// the spectrogram's redraw flag or redrawAll is set; the envelopes are
// computed only while spectrogramDirty is set (the spectrogram clears it) and
// kept in mcepColumns for the other repaints.
//
//   PaintF0Panel(view, rec);
//   PaintMcepSpectrogram(view, PaintedRecord());   // sets rec's display words
#pragma once

#include "paint/state/panel_view.h"

namespace kelvora {

struct FeatExtr;

// FFT size of the envelopes and the reuse distance of a computed column (samples).
constexpr int kMcepFftSize = 512;
constexpr int kMcepColumnStep = 160;

// The grey level of a stored envelope value (1000 x the log envelope).
int McepShade(int value);

void PaintMcepSpectrogram(PanelView& v, FeatExtr& rec);

}  // namespace kelvora
