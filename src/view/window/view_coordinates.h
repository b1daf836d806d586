// The conversions the pointer, the label editing and the displays share: a
// pixel column of the panel column to a sample or a time of the displayed
// signal, a label time to a sample, and a segment's bounds to samples.
//
//   int s = PixelToSample(view, x);                       // the sample under x
//   int b = SegmentStartSample(labelTiers[t], i, fs, view.showLastSyllable != 0);
//   if (std::abs(PixelToSample(view, x - 4) - b) ...)     // boundary within 4 pixels
//
// The mouse handlers that use them (CKelvoraView::OnLButtonDown and the
// others) are in input/pointer_input.cpp.
#pragma once

#include "paint/state/view_state.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

// Pixels on either side of a boundary within which a press grabs it.
constexpr int kBoundaryGrabPixels = 4;

// The sample under client column x: ((x - left) / width) x (viewEnd -
// viewStart) + viewStart of the waveform panel's left and width, in single
// precision, rounded half away from zero. viewStart when the panel has no width.
int PixelToSample(const ViewState& v, int x);

// The time under column x, s at `fs` Hz, unrounded (single precision).
float PixelToTime(const ViewState& v, int x, float fs);

// t x fs rounded half away from zero (single precision): a label time as a sample.
int TimeToSample(float t, float fs);

// Start and end of segment i of `tier` in samples at `fs` Hz. With
// `lastSyllable` set, a last-syllable bound that is not negative replaces the
// segment's own.
int SegmentStartSample(const LabelTier& tier, int i, float fs, bool lastSyllable);
int SegmentEndSample(const LabelTier& tier, int i, float fs, bool lastSyllable);

}  // namespace kelvora
