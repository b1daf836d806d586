// Scroll bars, spins and zoom (scroll_input.cpp): the time scroll bar and the
// zoom spin scroll and zoom the time window; the spins and bars beside the
// panels set display bounds, thresholds, gains and the first row of the label
// edit grid.
#pragma once

namespace kelvora {

class CKelvoraView;
struct FeatExtr;

void OnZoomToSelection(CKelvoraView& view);
void OnZoomIn(CKelvoraView& view);
void OnZoomOut(CKelvoraView& view);
// Scroll steps.
void ScrollTime(CKelvoraView& view, int code, int pos);
void ZoomAboutLastPaint(CKelvoraView& view, double factor, int reason);
FeatExtr& DisplayedRecord(CKelvoraView& view);
void StepPowerThresholds(CKelvoraView& view, FeatExtr& rec, int pos);
void ScrollEditRows(CKelvoraView& view, int code, int pos);
void SetNoiseSuppressionGain(CKelvoraView& view, FeatExtr& rec, int code, int pos);
void SetSeparationGain(CKelvoraView& view, int k, int pos);

}  // namespace kelvora
