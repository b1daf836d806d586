/*
 * Turns the view's selection into work for two commands, separation by direction and
 * power-threshold estimation, and repaints the panels afterwards. Each handler passes the view to
 * a helper that reads the selection, then sets the redraw flags before calling DrawPanels.
 */
#include "view/commands/painting_commands.h"

#include <cmath>
#include <cstdint>

#include "analysis/extract/power_thresholds.h"
#include "analysis/record/record_edits.h"
#include "array/core/beamformer.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

short SeparationRangeMm(float metres) {
    const double mm = std::trunc(static_cast<double>(metres) * 1000.0);
    // Tested before the limits because NaN fails both comparisons and would reach the cast, where
    // its conversion is undefined.
    if (std::isnan(mm)) return 0;
    // 40 m arrives as 40000 and is held at 32767; 1.5 m passes through as 1500.
    if (mm > INT16_MAX) return INT16_MAX;
    if (mm < INT16_MIN) return INT16_MIN;
    return static_cast<short>(mm);
}

std::optional<SelectionSeparationRequest> SelectionSeparation(const ViewState& v, int arrays,
                                                              int array) {
    if (arrays == 0) return std::nullopt;
    SelectionSeparationRequest r;
    r.first = v.selection.start;
    r.last = v.selection.end;
    r.azimuth = clickAzimuth[0];
    r.elevation = clickElevation[0];
    r.array = array;
    // Both checks precede the subscript; if either fails, rangeMm keeps its initial 0.
    if (myBeamformer.Exists() && array >= 0 && array < kMicArrays)
        r.rangeMm = SeparationRangeMm(myBeamformer[array].sourceRange);
    return r;
}

void EstimateThresholdsFromSelection(const ViewState& v) {
    if (nSignal < 1 || nSignal > ShownRecordCount()) return;
    const DisplayRecord rec = ShownRecord(nSignal - 1);
    // Guards the integer divisions below, which truncate: sample 1000 at a frameshift of 160 gives
    // frame 6.
    if (rec.frameshift <= 0) return;
    EstimatePowerThresholds(AnalysisRecord(nSignal - 1), v.selection.start / rec.frameshift,
                            v.selection.end / rec.frameshift);
}

void OnOfflineSoundSeparationSelection(CKelvoraView& view) {
    const std::optional<SelectionSeparationRequest> r = SelectionSeparation(
        view, view.ArrayStatus().NumArrays(), view.ArrayStatus().CurrentArray());
    if (!r) return;
    // Whether it separated or not, the panels show the current signal anew.
    view.ArrayStatus().SeparateSoundByDirection(r->first, r->last, r->azimuth, r->elevation,
                                                r->rangeMm, r->array);
    view.redrawAll = 1;
    view.spectrogramDirty = 1;
    view.DrawPanels();
}

void OnSelectNoiseInterval(CKelvoraView& view) {
    EstimateThresholdsFromSelection(view);
    // Reached even when the estimate returned early, so the panels are redrawn either way.
    view.redrawAll = 1;
    view.DrawPanels();
}

}  // namespace kelvora
