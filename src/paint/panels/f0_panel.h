// The F0 panel: the painted record's post-processed F0 as one dot per listed
// frame on a semitone axis (lower and upper bound from spins 1403 and 1402),
// coloured by the frame's reliability code, with dotted lines at the notes A,
// vocal-fry bars, the F0 of other records (stereo pair or records 0..2 while
// arrays are loaded), the frame-to-frame change and, per segment of the
// current tier, red bars at its F0 levels. Value boxes 1605 and 1606 show the
// bounds in Hz. This step also writes the frame range that the feature panels
// after it use.
//
//   PaintWaveform(view, rec);   // waveform_panel.h
//   PaintF0Panel(view, rec);    // frameFirst, frameLast, frameStep always set
#pragma once

#include "paint/state/display_model.h"
#include "paint/state/panel_view.h"

namespace kelvora {

// frameFirst, frameLast and frameStep of the view window. The step is the
// frames per unit of the time scroll bar divided by `stepDivisor` (the
// feature panels' 4; the spectrogram's overlays take 1), at least 1.
void ComputeFrameRange(ViewState& v, const DisplayRecord& rec, int stepDivisor = 4);

// Lists frameFirst, frameFirst + frameStep, ... up to frameLast with their
// columns in a panel `width` pixels wide (none for an empty window).
void BuildFrameList(ViewState& v, const DisplayRecord& rec, int width);
// The same for frames of `shift` samples: frame f at column trunc((shift x f -
// viewStart) x width / viewLength), single precision.
void BuildFrameList(ViewState& v, int shift, int width);

// Sets subFrameShift to frameshift / 5 samples (at least 1) and returns the
// step of a sub-frame list over the view window, ((viewLength / 1000) /
// subFrameShift) / 5, at least 1.
int SetSubFrameShift(ViewState& v, const DisplayRecord& rec);

// Lists the sub-frames first, first + step, ... up to last (subFrameShift
// samples each) with their columns in a panel `width` pixels wide: sub-frame k
// at the column of sample (k - 2) x subFrameShift. None for an empty window.
void BuildSubFrameList(ViewState& v, int first, int last, int step, int width);

// Computes the frame range, then paints the panel when it is shown and
// redrawAll or its redraw flag is set.
void PaintF0Panel(PanelView& v, const DisplayRecord& rec);

}  // namespace kelvora
