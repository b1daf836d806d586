/*
 * Holds the drawing steps the feature panels have in common: preparing back buffer 0, turning
 * values into rows, shading frames, drawing curves and copying the result to the window.
 * BeginFeaturePanel lists frames from the range already in the view, so ComputeFrameRange has to
 * come first. Back buffer 0 is shared, so a panel must be copied out with CopyFeaturePanel before
 * the next one begins.
 */
#include "paint/panels/frame_curves.h"

#include <cstdio>

#include "paint/panels/f0_panel.h"
#include "paint/state/display_model.h"

namespace kelvora {

namespace {

// y0 clamped to 0..h as a row; T is the precision the panel asks for. A value
// that is not a number lands on the bottom row.
template <class T>
int ClampedRow(T c, T lower, T upper, int h) {
    const T y = (c - lower) / (upper - lower) * static_cast<T>(h);
    // Both tests come before the cast, since converting a value beyond int's range is undefined.
    // With 0 to 100 over 200 rows, 25 gives y = 50 and row 150.
    if (!(y > T(0))) return h;
    if (y >= static_cast<T>(h)) return 0;
    return h - static_cast<int>(y);
}

}  // namespace

int16_t TrackAt(const FrameTrack& track, int i) {
    return i >= 0 && i < static_cast<int>(track.size()) ? track[i] : 0;
}

void PaintPanelBackground(PanelView& v, gdi::Dc& dc, int w, int h) {
    dc.SelectPen(&v.penBackground);
    dc.SelectBrush(&v.brushBackground);
    // Rectangle leaves out its right and bottom edges, so w + 1 and h + 1 are needed to cover
    // column w and row h, which CopyFeaturePanel also copies.
    dc.Rectangle(0, 0, w + 1, h + 1);
    if (v.markStartX >= 0) {
        dc.SelectPen(&v.penGrey150);
        dc.SelectBrush(&v.brushGrey150);
        dc.Rectangle(v.markStartX, 0, v.markEndX, h);
    }
}

gdi::Dc& BeginFeaturePanel(PanelView& v, const DisplayRecord& rec, const PanelRect& slot) {
    BuildFrameList(v, rec, slot.width);
    gdi::Dc& dc = v.memDC[0];
    PaintPanelBackground(v, dc, slot.width, slot.height);
    return dc;
}

void CopyFeaturePanel(PanelView& v, const PanelRect& slot) {
    const int h = slot.height;
    v.ClientDc().BitBlt(slot.left, slot.baseY - h, slot.width + 1, h + 1, v.memDC[0], 0, 0);
}

void FeaturePanelPainter::ShadeFrame(int i) {
    dc_.SelectPen(&v_.penGrey100);
    dc_.SelectBrush(&v_.brushGrey100);
    if (i > 0) ShadeFrameColumn(dc_, v_.frameX[i], v_.frameX[i - 1], h_);
}

void FeaturePanelPainter::HorizontalLine(const gdi::Pen& pen, int y) {
    dc_.SelectPen(&pen);
    dc_.MoveTo(0, y);
    dc_.LineTo(w_, y);
}

void SetValueBox(PanelView& v, int id, const char* format, float value) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    v.InfoField(id).SetWindowText(text);
}

int ValueAxis::Row(float c) const {
    return ClampedRow(c, lower, upper, height);
}

int ValueAxis::RowDouble(double c) const {
    return ClampedRow(c, static_cast<double>(lower), static_cast<double>(upper), height);
}

bool ValueAxis::RowWithin(float c, int& row) const {
    const float y = (c - lower) / (upper - lower) * static_cast<float>(height);
    // Truncation toward zero keeps y0 within 0..height for -1 < y < height + 1.
    if (!(y > -1.0f) || !(y < static_cast<float>(height) + 1.0f)) return false;
    row = height - static_cast<int>(y);
    return true;
}

int ValueAxis::GridRow(int i) const {
    const float perUnit = static_cast<float>(height) / (upper - lower);
    return height - static_cast<int>(perUnit * (static_cast<float>(i) - lower));
}

void ShadeFrameColumn(gdi::Dc& dc, int x, int prevX, int height) {
    // x = 20 after prevX = 10 gives d = 5 and fills columns 15 to 25, half the gap on either side.
    const int d = (x - prevX) / 2;
    dc.Rectangle(x - d, 0, x + 1 + d, height + 1);
}

void CurvePoint(ViewState& v, gdi::Dc& dc, bool first, int x, int row) {
    // Moving leaves no mark by itself, so a value standing alone between two breaks stays
    // invisible.
    if (first || v.penUp == 1) {
        dc.MoveTo(x, row);
        v.penUp = 0;
        return;
    }
    dc.LineTo(x, row);
}

}  // namespace kelvora
