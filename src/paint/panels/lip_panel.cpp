#include "paint/panels/lip_panel.h"

#include <algorithm>
#include <vector>

#include "paint/panels/frame_curves.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"

namespace kelvora {

namespace {

struct LipCurve {
    const std::vector<float>* values;
    const gdi::Pen* pen;
    double bottom;  // value on the bottom row
    double top;     // value on the top row
};

// One curve over the face rows inside the view window: rows at or before its
// start are skipped, the first row past its end ends the curve.
void DrawCurve(gdi::Dc& dc, const AudioVisualBlock& av, const LipCurve& c, double fs, int viewStart,
               int viewEnd, int w, int h) {
    const int rows = std::min(
        {av.faceCount, static_cast<int>(av.faceTime.size()), static_cast<int>(c.values->size())});
    // The window in milliseconds from the first audio block.
    const int from = static_cast<int>(viewStart * 1000.0 / fs);
    const int to = static_cast<int>(viewEnd * 1000.0 / fs);
    const float span = static_cast<float>((viewEnd - viewStart) * 1000.0 / fs);
    dc.SelectPen(c.pen);
    bool first = true;
    for (int i = 0; i < rows; ++i) {
        const int t = av.faceTime[i] - av.audioTime[0];
        if (t > to) break;
        if (t <= from) continue;
        const int x = static_cast<int>(static_cast<float>(t - from) * static_cast<float>(w) / span);
        const double v = (*c.values)[i];
        const int y = h - std::clamp(static_cast<int>(std::clamp(
                                         (v - c.bottom) / (c.top - c.bottom) * h, -1.0e6, 1.0e6)),
                                     0, h);
        if (first) {
            dc.MoveTo(x, y);
            first = false;
        } else {
            dc.LineTo(x, y);
        }
    }
}

}  // namespace

void PaintLipPanel(PanelView& v, const DisplayRecord& rec) {
    if (v.redrawAll == 0 && v.panelDirty[kDirtyAvData] == 0) return;
    if (v.showAvData <= 0) return;
    const PanelRect& slot = v.panelRects[kSlotAvData];
    const int w = slot.width;
    const int h = slot.height;
    gdi::Dc& dc = v.memDC[0];
    dc.SelectPen(&v.penBackground);
    dc.SelectBrush(&v.brushBackground);
    dc.Rectangle(0, 0, w + 1, h + 1);
    if (v.markStartX > 0) {
        dc.SelectPen(&v.penGrey150);
        dc.SelectBrush(&v.brushGrey150);
        dc.Rectangle(v.markStartX, 0, v.markEndX, h);
    }
    const int reference = h - static_cast<int>(0.2 * h);
    dc.SelectPen(&penDotBlack2);
    dc.MoveTo(0, reference);
    dc.LineTo(w, reference);

    // Face rows are stamped in milliseconds; the view in samples of the record.
    const AudioVisualBlock& av = rec.options.avBlock;
    const bool timed = !av.audioTime.empty() && rec.sampfreq > 0.0f && v.viewEnd > v.viewStart;
    if (timed) {
        const LipCurve curves[] = {
            {&av.lipHeight, &penBlack1, 0.1, 0.35},
            {&av.lipDelta, &penBlue1, 0.0, 0.02},
            {&av.lipDeltaSmooth, &penRed1, 0.0, 0.02},
        };
        const int shown[] = {v.showLipHeight, v.showDeltaLipHeight, v.showSmoothedDeltaLip};
        for (int c = 0; c < 3; ++c) {
            if (shown[c] == 1)
                DrawCurve(dc, av, curves[c], rec.sampfreq, v.viewStart, v.viewEnd, w, h);
        }
    }
    CopyFeaturePanel(v, slot);
}

}  // namespace kelvora
