// What the spectrogram panel draws over its columns, into its back buffer
// before the copy: the frame list rebuilt at the spectrogram's own step, the
// formant dots of the frames on the vowel side of the speaker's F1-F2
// boundary ("Formant"), the LSP-gram of every listed frame ("Lspgram"), and
// then the motion overlays (motion_overlays.h).
//
//   DrawGrid(dc, w, h);
//   PaintSpectrogramOverlays(view, rec, view.memDC[4], w, h);
//   view.ClientDc().BitBlt(left, baseY - h, w + 1, h + 1, view.memDC[4], 0, 0);
//
// Inconsistent tracks are reported once per text per paint (QueuePaintMessage).
#pragma once

#include "paint/state/display_model.h"
#include "paint/state/view_state.h"
#include "platform/gdi/dc.h"

namespace kelvora {

// Rows of the spectrogram's frequency axis: a frequency hz lies on row
// trunc((hz - lower) / (upper - lower) x h) counted up from the bottom, in
// single precision (pixel row h - y). Rows far outside the panel are cut to
// +-1e6 so that they stay comparable without overflowing.
struct FrequencyScale {
    float lower = 0.0f;  // Hz
    float upper = 0.0f;
    int h = 0;

    // An empty range places nothing.
    bool Valid() const { return upper != lower && h > 0; }
    int Row(float hz) const;
    // The same with the quotient and product in double precision.
    int RowPrecise(double hz) const;
};

// The speaker constants a boundary is built from: with c the centre F1 (Hz),
// b = base - logSlope log10 c; the mel line leans at `angle` (radians).
// The formant overlay and the vowel map each keep their own.
struct VowelBoundaryShape {
    double base = 9.07;
    double logSlope = 2.63;
    double angle = 1.2566370614359172;  // 0.4 pi, 72 degrees
};
inline constexpr VowelBoundaryShape kFormantOverlayBoundary{};

// The vowel boundary line in the (F1, F2) plane for a centre F1 (Hz), on the
// log10 scale (mel = 0) or the mel scale (mel = 1); the slope and intercept
// are single-precision values.
struct VowelBoundary {
    float slope = 0.0f;
    float intercept = 0.0f;
    float centreF1 = 0.0f;
    int mel = 0;

    // F1 at least 0.3 times the centre, and F2 on or below the line.
    bool Qualifies(float f1Hz, float f2Hz) const;
};
VowelBoundary MakeVowelBoundary(float centreF1, int mel,
                                const VowelBoundaryShape& shape = kFormantOverlayBoundary);

// Rebuilds the frame list for the panel's width w at the spectrogram's step,
// draws the formant dots and the LSP-gram when their switches are on and the
// panel is redrawn, then the motion overlays.
void PaintSpectrogramOverlays(ViewState& v, const DisplayRecord& rec, gdi::Dc& dc, int w, int h);

}  // namespace kelvora
