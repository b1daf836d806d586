// The drawing entry: it makes the background drawing objects at the first
// paint and, once after each layout (paint code 98, or edit code -1), places
// the remaining controls, paints the edit panels and the panels, places the
// video windows and draws the cursor displays. Other paints draw nothing: the
// window shows what was drawn into it before.
#include "view/window/draw_entry.h"

#include <cstdio>

#include "base/control_ids.h"
#include "paint/displays/cursor_displays.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "view/window/kelvora_view.h"
#include "view/window/list_job.h"
#include "view/window/view_layout.h"

namespace kelvora {

namespace {

constexpr gdi::Colour kGrey150 = gdi::Rgb(150, 150, 150);
constexpr gdi::Colour kGrey220 = gdi::Rgb(220, 220, 220);

}  // namespace

void MakeBackgroundObjects(CKelvoraView& view, gdi::Colour c) {
    view.backgroundColour = c;
    view.brushBackground = view.brushBoxBackground = gdi::SolidBrush(c);
    view.brushGrey150 = gdi::SolidBrush(kGrey150);
    view.brushGrey220 = gdi::SolidBrush(kGrey220);
    view.penBackground = gdi::Pen{gdi::PenStyle::kSolid, 1, c};
    view.penGrey150 = gdi::Pen{gdi::PenStyle::kSolid, 1, kGrey150};
    view.penGrey220 = gdi::Pen{gdi::PenStyle::kSolid, 1, kGrey220};
}

// The background objects, the fields' background and the fonts the painters
// derive theirs from. The initial update makes them too, so that a layout
// before the first paint draws with the same fonts as every later one.
void MakeFirstPaintObjects(CKelvoraView& view) {
    MakeBackgroundObjects(view, view.BackgroundColour());
    for (ui::RichEdit& field : view.infoFields) field.SetBackColour(view.backgroundColour);
    // The font of a fresh device context: the view's own context keeps the
    // font the painters selected last.
    view.baseLogFont = gdi::kStockSystemFont;
    view.courierFont = view.baseLogFont;
    view.courierFont.face = "Courier";
    view.courierFont.height = 12;
    view.courierFont.width = 5;
}

void CKelvoraView::OnDraw(gdi::Dc& /*paintDc*/) {
    // Everything is drawn through the view's own client context.
    gdi::Dc& dc = ClientDc();
    // While a list job changes record 0 the window keeps its last picture.
    if (ListJobRunning()) return;
    if (firstPaint == 1) {
        MakeFirstPaintObjects(*this);
        vowelMapDirty = 1;
        firstPaint = 0;
    }
    if (paintReason != kPaintAfterLayout && editPaintReason != kPaintKeepButtons) return;

    clientRect = GetClientRect();
    if (teleopMode == 1 && hideAllPanels == 0) {
        DrawTeleoperationMeters(*this, dc);
        return;
    }

    PlaceRoomControls(*this);
    if (showRoom != 1) {
        if (OnlineEngine().AudioTrackerMode() || ArrayStatus().ArrayServiceRunning()) {
            PlaceGainControls(*this, 280, 170);
        } else {
            HideGainControls(*this);
        }
    }
    editPaintReason = kPaintDrawingEntry;
    DrawEditPanels();
    paintReason = kPaintDrawingEntry;
    spectrogramDirty = 1;
    redrawAll = 1;
    DrawPanels();
    cursorPaintReason = kPaintDrawingEntry;
    CorrectCursorSample(*this);
    PlacePictures(*this);
    DrawCursorDisplays(cursorSample);
}

// The teleoperation form's controls and its power and F0 scales.
void DrawTeleoperationMeters(CKelvoraView& view, gdi::Dc& dc) {
    const int record = view.OnlineEngine().AudioTrackerMode() ? 0 : nSignal - 1;
    const DisplayRecord& rec = ShownRecord(record >= 0 && record < ShownRecordCount() ? record : 0);
    PlaceTeleoperationFields(view, 180);
    if (view.OnlineEngine().InputChannels() == 2)
        view.panelScrollBar.SetScrollPos(view.OnlineEngine().EchoGainBalance(record));
    view.DrawThresholdMeter(dc, rec);
}

// The whole-band power threshold of `rec` on its scale, with its value in
// box 1618, and the F0 scale beside it.
void CKelvoraView::DrawThresholdMeter(gdi::Dc& dc, const DisplayRecord& rec) {
    const int threshold = rec.options.powerAfThreshold;
    DrawPowerMeterFrame(dc, *this, threshold);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f dB", threshold / 100.0);
    InfoField(kBoxPowerThreshold).SetWindowText(text);
    dc.Rectangle(140, 100, 150, 300);
    DrawF0Scale(*this, dc);
}

}  // namespace kelvora
