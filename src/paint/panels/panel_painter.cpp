/*
 * Runs one paint of the stacked panels from start to end on shared view state. PaintPanels checks
 * that the panels are shown and no paint is running, then PaintEveryPanel fits the view to the
 * record, lays out the column from the top down, reads the controls, and hands the record to the
 * panel painters. Layout must finish before painting, because the painters and the overlays work
 * from the rectangles it leaves in the view. The painted state is stored last, as the next paint
 * finds its changes by comparing with it. Messages queued meanwhile wait until the flags are
 * cleared.
 */
#include "paint/panels/panel_painter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/record/record_edits.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "base/busy_scope.h"
#include "base/user_message.h"
#include "paint/panels/acf_panel.h"
#include "paint/panels/array_sonograms.h"
#include "paint/panels/cursor_line.h"
#include "paint/panels/f0_panel.h"
#include "paint/panels/label_list_buttons.h"
#include "paint/panels/lip_panel.h"
#include "paint/panels/mcep_panel.h"
#include "paint/panels/panel_layout.h"
#include "paint/panels/power_panel.h"
#include "paint/panels/sonogram_panel.h"
#include "paint/panels/soundloc_panels.h"
#include "paint/panels/tier_panels.h"
#include "paint/panels/time_ruler.h"
#include "paint/panels/tracker_panels.h"
#include "paint/panels/waveform_panel.h"
#include "paint/state/display_model.h"
#include "paint/state/marked_span.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int kFirstLayoutY = 10;

// Step 5 of a paint: a window past the signal starts again at sample 0, and
// its end is kept inside the signal.
void ClampViewWindow(ViewState& v, const DisplayRecord& rec) {
    if (v.viewStart > rec.nstotal) v.viewStart = 0;
    if (v.viewEnd > rec.nstotal) v.viewEnd = rec.nstotal - 1;
    // Follows from the corrected ends: a view of 0 to 48000 on a 16000-sample record becomes 0 to
    // 15999, length 15999.
    v.viewLength = v.viewEnd - v.viewStart;
}

// The selection's edges as blue lines across the shown panels, drawn on the
// window: two pixels wide at the window's edges, three inside it.
void DrawSelectionLines(PanelView& v, gdi::Dc& dc) {
    if (v.viewLength <= 0) return;
    const int left = v.panelRects[kSlotWaveform].left;
    const int width = v.panelRects[kSlotWaveform].width;
    auto pixel = [&](int s) { return left + SamplePixel(s, v.viewStart, v.viewLength, width); };
    auto line = [&](int x) { DrawCursorLine(v, x, penBlue1, dc, 0); };
    const gdi::Rop2 oldRop = dc.SetRop2(gdi::Rop2::kCopyPen);
    if (v.viewStart <= v.selection.start && v.selection.start <= v.viewEnd) {
        const int x = pixel(v.selection.start);
        // At the panel's left edge the outer line is dropped, so the mark does not spill outside
        // the panel; the selection's end does the same at the right edge.
        if (x != left) line(x - 1);
        line(x);
        line(x + 1);
    }
    if (v.viewStart <= v.selection.end && v.selection.end <= v.viewEnd) {
        const int x = pixel(v.selection.end);
        line(x - 1);
        line(x);
        if (x != left + width) line(x + 1);
    }
    dc.SetRop2(oldRop);
}

// The legend of the MUSIC panels' level colours: 18 rows growing upward from
// each panel's middle, 11 columns growing leftward from its left edge.
void DrawMusicColourKey(PanelView& v, gdi::Dc& dc) {
    if (v.showSoundLocPanel <= 0 || v.showMusicSpectrogram != 1) return;
    // Bounds the slot index below, whatever the array count says.
    const int arrays = std::clamp(numArrays, 0, kMaxArrays);
    for (int k = 0; k < arrays; ++k) {
        const PanelRect& r = v.panelRects[kSlotSoundLoc + k];
        const int middle = r.baseY - r.height / 2;
        for (int row = 0; row < 18; ++row) {
            // Red, magenta, blue and cyan colour ramps from the top down.
            const int f = 5 * row;
            // With f = 5 * row, rows 14 to 17 take family 0, 9 to 13 family 1, 5 to 8 family 2 and
            // 0 to 4 family 3.
            const int family = f >= 67 ? 0 : f >= 45 ? 1 : f >= 22 ? 2 : 3;
            for (int c = 0; c <= 10; ++c) {
                // Integer steps from 0 to 25 within a family's ramp; column 3 gives 7.
                const int level = 25 * c / 10;
                dc.SelectPen(&v.rampPens[kRampSteps * family + level]);
                dc.SelectBrush(&v.rampBrushes[kRampSteps * family + level]);
                // Multiplying by the height before dividing by 64 makes neighbouring rows share an
                // edge, with no rounding gaps; at height 128 a row is 2 pixels.
                dc.Rectangle(r.left - 2 * c - 7, middle - (row + 1) * r.height / 64,
                             r.left - 2 * c - 5, middle - row * r.height / 64);
            }
        }
    }
}

void RecordPaint(ViewState& v) {
    LastPaint& last = v.lastPaint;
    last.viewStart = v.viewStart;
    last.viewEnd = v.viewEnd;
    last.vzoom = v.vzoom;
    last.markStartX = v.markStartX;
    last.markEndX = v.markEndX;
    last.selectedTier = SelectedSegmentTier(v);
    last.f0Range = ValueRange{v.f0RangeLow, v.f0RangeHigh};
    last.acfRange = v.acfRange;
    last.powerRange = v.powerRange;
    last.specFreqRange = v.specFreqRange;
}

// The boxes the panels asked for, each text once.
void ShowPaintMessages(ViewState& v) {
    std::vector<std::string> texts;
    // The list is emptied before the first box opens, since a paint run from the box's message
    // loop may queue texts of its own.
    texts.swap(v.paintMessages);
    for (const std::string& text : texts) ShowUserMessage(text);
}

}  // namespace

// A signal number outside 1 to ShownRecordCount() also falls back to element 0.
FeatExtr& PaintedRecord() {
    if (audioTrackerMode == 1 || nSignal < 1 || nSignal > ShownRecordCount())
        return AnalysisRecord(0);
    return AnalysisRecord(nSignal - 1);
}

namespace {

// The whole paint while the panels' busy flag is held.
void PaintEveryPanel(PanelView& v) {
    gdi::Dc& dc = v.ClientDc();
    v.clientRect = v.GetClientRect();
    const DisplayRecord rec = PaintedRecord();
    ClampViewWindow(v, rec);
    v.specHeight = v.specHeightSetting;
    v.layoutY = kFirstLayoutY;
    PlaceLabelListButtons(v);
    if (v.showEditPanels > 0) v.layoutY += v.editHeight;
    PlaceTimeScrollBar(v, rec);

    // A moved or resized window shifts the time axis of all panels, so everything is redrawn. This
    // runs before RecordPaint overwrites the previous window.
    if (v.viewStart != v.lastPaint.viewStart || v.viewEnd != v.lastPaint.viewEnd) {
        v.spectrogramDirty = 1;
        v.redrawAll = 1;
        UpdateTickStep(v);
    }
    const PanelColumn column = PanelColumnOf(v);
    v.panelRects[kSlotWaveform].left = column.left;
    v.panelRects[kSlotWaveform].width = column.width;
    PaintTimeBar(v, rec);

    // Comes before the painters because a changed range may set the dirty flags they test.
    ReadPanelSpins(v);
    LayoutPanels(v);
    PlacePanelControls(v, rec);
    ComputeMarkedSpan(v);

    if (rec.nChannels > 0) {
        PaintLabelTiers(v, rec);
        PaintWaveform(v, rec);
        PaintF0Panel(v, rec);
        PaintAcfPanel(v, rec);
        PaintPowerPanel(v, rec);
        PaintMcepSpectrogram(v, PaintedRecord());
        PaintLipPanel(v, rec);
        PaintSpectrogram(v, PaintedRecord());
        PaintArraySpectrograms(v, PaintedRecord());
        PaintSoundLocPanels(v);
    }
    PaintTrackerPanels(v, rec);

    // The overlays go straight onto the window, so they follow the panels, whose copied pixels
    // would cover them.
    DrawSelectionLines(v, dc);
    DrawMusicColourKey(v, dc);

    RecordPaint(v);
}

}  // namespace

namespace {

bool PanelsShown(const ViewState& v) {
    return v.hideAllPanels != 1 && v.teleopMode != 1;
}

}  // namespace

bool PanelsPaintNow(const ViewState& v) {
    return PanelsShown(v) && panelsBusy != 1;
}

void PaintPanels(PanelView& v) {
    // Returning here leaves the redraw flags set, so changes requested while hidden are still
    // pending when the panels show again.
    if (!PanelsShown(v)) return;
    if (panelsBusy == 1) {
        panelsBusy = 0;
        return;
    }
    {
        // The block ends the busy scope before the boxes are shown; otherwise a paint from a box's
        // message loop would take the busy branch above.
        BusyScope busy(panelsBusy);
        PaintEveryPanel(v);
    }
    v.redrawAll = 0;
    v.panelDirty.fill(0);
    v.lastCursorX = 0;
    v.paintReason = kPaintNone;
    ShowPaintMessages(v);
}

void QueuePaintMessage(ViewState& v, std::string_view text) {
    if (std::find(v.paintMessages.begin(), v.paintMessages.end(), text) != v.paintMessages.end())
        return;
    v.paintMessages.emplace_back(text);
}

}  // namespace kelvora
