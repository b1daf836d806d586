// What the frame-by-frame feature panels (F0, autocorrelation, power) share
// when they draw: the panel's background with the marked interval, the value
// axis that places a value on a row, the dark shading of one listed frame and
// the points of a curve that may break where the view's penUp flag says so.
//
//   const PanelRect& slot = view.panelRects[kSlotPower];
//   gdi::Dc& dc = BeginFeaturePanel(view, rec, slot);   // frame list, background
//   const ValueAxis axis{view.powerRange.lower, view.powerRange.upper, slot.height};
//   if (!axis.Empty()) {
//       for (int i = 0; i < view.frameCount; ++i)
//           CurvePoint(view, dc, i == 0, view.frameX[i], axis.Row(value));
//   }
//   CopyFeaturePanel(view, slot);
#pragma once

#include <cstdint>

#include "analysis/frame/track_values.h"
#include "paint/state/display_model.h"
#include "paint/state/panel_view.h"
#include "platform/gdi/dc.h"

namespace kelvora {

// Value i of a track, 0 for an index outside it.
int16_t TrackAt(const FrameTrack& track, int i);

// Paints (0, 0)-(w + 1, h + 1) of `dc` in the view's background and, when
// there is a marked interval, (markStartX, 0)-(markEndX, h) grey. Leaves that
// pen and brush selected.
void PaintPanelBackground(PanelView& v, gdi::Dc& dc, int w, int h);

// Rebuilds the frame list for the panel `slot` and paints the panel's
// background into back buffer 0, which it returns: (0, 0)-(w + 1, h + 1) in
// the view's background and, when there is a marked interval, (markStartX,
// 0)-(markEndX, h) grey. Leaves that pen and brush selected.
gdi::Dc& BeginFeaturePanel(PanelView& v, const DisplayRecord& rec, const PanelRect& slot);

// Copies the panel `slot`, (w + 1) x (h + 1) pixels from the origin of back
// buffer 0, to its place in the window.
void CopyFeaturePanel(PanelView& v, const PanelRect& slot);

// Sets value box `id` to `value` written with the printf `format` (one
// floating-point conversion).
void SetValueBox(PanelView& v, int id, const char* format, float value);

// A panel's vertical axis from `lower` at the bottom row to `upper` at the top
// row, `height` rows apart. A value c is y0 = trunc((c - lower) / (upper -
// lower) x height) rows above the bottom row, drawn at row height - y0.
struct ValueAxis {
    float lower = 0.0f;
    float upper = 0.0f;
    int height = 0;

    // A range without width places nothing.
    bool Empty() const { return upper == lower; }
    // The row of c, clamped to the panel; computed in single precision.
    int Row(float c) const;
    // The same computed in double precision.
    int RowDouble(double c) const;
    // The row of c when its y0 lies within 0..height, without clamping.
    bool RowWithin(float c, int& row) const;
    // Row of the grid line at value i: height - trunc(height / (upper - lower)
    // x (i - lower)), single precision.
    int GridRow(int i) const;
};

// Shades a listed frame at column x, whose predecessor is at prevX, over the
// panel's full height with the selected pen and brush: (x - d, 0)-(x + 1 + d,
// height + 1), d = (x - prevX) / 2 truncated toward zero.
void ShadeFrameColumn(gdi::Dc& dc, int x, int prevX, int height);

// What a feature panel's painter draws with: the view, back buffer 0, the
// painted record, the panel's size and its value axis.
class FeaturePanelPainter {
  public:
    // Whether the axis has a scale to place values on.
    bool HasAxis() const { return !axis_.Empty(); }

  protected:
    FeaturePanelPainter(PanelView& v, gdi::Dc& dc, const DisplayRecord& rec, const PanelRect& slot,
                        ValueRange range)
        : v_(v),
          dc_(dc),
          rec_(rec),
          w_(slot.width),
          h_(slot.height),
          axis_{range.lower, range.upper, slot.height} {}

    // A line across the panel at row y.
    void HorizontalLine(const gdi::Pen& pen, int y);
    // Selects the dark grey pen and brush and, for any listed frame but the
    // first (which has no predecessor to take its width from), shades frame
    // i's span over the panel's height.
    void ShadeFrame(int i);

    PanelView& v_;
    gdi::Dc& dc_;
    const DisplayRecord rec_;  // a copy: the caller's may be a temporary
    int w_, h_;
    ValueAxis axis_;
};

// One point of a curve over the listed frames: the first point, and the first
// after a break (penUp 1), moves to (x, row) and clears penUp; any other draws
// a line to it.
void CurvePoint(ViewState& v, gdi::Dc& dc, bool first, int x, int row);

}  // namespace kelvora
