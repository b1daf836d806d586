// The commands that shift data by hand between the two selection bars: the
// data at the right bar (selEnd) move to the left bar (selStart). "Shift array
// data (manual)" moves the current array, "Shift signal" the current signal
// and "Shift human track data (manual)" the human track; each keeps the shift
// in its shift file for the next opening.
#include "view/commands/shift_commands.h"

#include <algorithm>

#include "analysis/record/record_edits.h"
#include "analysis/signal/signal_buffers.h"
#include "array/core/human_track.h"
#include "array/core/mic_array.h"
#include "array/core/time_shift.h"
#include "batch/time_stamped_names.h"
#include "paint/state/display_model.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

bool BarsInside(const CKelvoraView& view, const DisplayRecord& rec) {
    const auto inside = [&](int s) { return s >= 0 && s <= rec.nstotal; };
    return inside(view.selection.start) && inside(view.selection.end);
}

// The second channel of a stereo pair takes the shifted samples of its partner.
void CopyIntoSecondChannel(const DisplayRecord& from, FeatExtr& to) {
    FrameTrack& second = EditedSamples2(to);
    const size_t n = std::min(from.samples.size(), second.size());
    std::copy_n(from.samples.begin(), n, second.begin());
}

}  // namespace

void RepaintShiftedData(CKelvoraView& view) {
    view.redrawAll = 1;
    view.spectrogramDirty = 1;
    view.DrawPanels();
}

void OnShiftArrayData(CKelvoraView& view) {
    if (!BarsInside(view, ShownRecord(0))) return;
    ApplyArrayTimeShift(view.selection.start - view.selection.end, curArray);
    WriteArrayTimeShift();
    RepaintShiftedData(view);
}

void OnShiftSignal(CKelvoraView& view) {
    if (nSignal < 1 || nSignal > ShownRecordCount()) return;
    FeatExtr& rec = AnalysisRecord(nSignal - 1);
    if (!BarsInside(view, rec)) return;
    ShiftSignal(rec, view.selection.start - view.selection.end);
    WriteTimeShift(rec);  // a file that cannot be made is skipped
    if (nSignal - 1 == 1) {
        CopyIntoSecondChannel(rec, AnalysisRecord(0));
    } else if (ShownRecord(1).nChannels > 0) {
        CopyIntoSecondChannel(rec, AnalysisRecord(1));
    }
    RepaintShiftedData(view);
}

void OnShiftHumanTrackData(CKelvoraView& view) {
    if (!BarsInside(view, ShownRecord(0))) return;
    ShiftHumanTrack(view.selection.end - view.selection.start);
    WriteHumanShiftFile();
    RepaintShiftedData(view);
}

}  // namespace kelvora
