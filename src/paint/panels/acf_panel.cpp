#include "paint/panels/acf_panel.h"

#include <cmath>
#include <cstdint>

#include "base/control_ids.h"
#include "paint/panels/frame_curves.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"

namespace kelvora {

namespace {

constexpr int16_t kMissing = -10000;
constexpr float kNoRatio = -9000.0f;  // axis value of a ratio of 0 or less: the bottom row
constexpr int kThirdScoreTrack = 5;   // score tracks of the third and fourth F0 candidates
constexpr int kFourthScoreTrack = 7;
constexpr int kReliableCode = 9;        // shaded frames have at least this reliability code
constexpr int kLongLagSamples = 178;    // lags above it are below 90 Hz at 16 kHz
constexpr int kStrongPeak = 700;        // periodicity x 1000 of the long-lag indicator
constexpr float kLongLagLevel = 30.0f;  // the indicator's level when it fires

// A correlation-like track value v (x 1000) on the panel's axis: 0 at -50, 1000 at 50.
float AxisValue(int16_t v) {
    return static_cast<float>(v) / 10.0f - 50.0f;
}

// The peak ratio v (x 1000) as 100 log10 of the ratio; no ratio below 0.
float RatioValue(int16_t v) {
    if (v <= 0) return kNoRatio;
    return 100.0f * std::log10(static_cast<float>(v) / 1000.0f);
}

const FrameTrack& CandidateTrack(const DisplayRecord& rec, int k) {
    static const FrameTrack kNone;
    return k < static_cast<int>(rec.f0cand.size()) ? rec.f0cand[k] : kNone;
}

class AcfPainter : public FeaturePanelPainter {
  public:
    AcfPainter(PanelView& v, gdi::Dc& dc, const DisplayRecord& rec, const PanelRect& slot)
        : FeaturePanelPainter(v, dc, rec, slot, v.acfRange) {}

    // Frames with a reliable F0, a peak ratio above 1 and a lag ratio inside
    // (0, 0.95) shaded dark grey.
    void Shading() {
        for (int i = 0; i < v_.frameCount; ++i) {
            const int f = v_.frameIndex[i];
            const int lagRatio = TrackAt(rec_.lobeWidthRatio, f);
            if (TrackAt(rec_.f0reliability, f) < kReliableCode ||
                TrackAt(rec_.peakRatio, f) <= 1000 || lagRatio <= 0 || lagRatio >= 950) {
                continue;
            }
            ShadeFrame(i);
        }
    }

    // Dotted lines at the multiples of 20, the line at 0 solid.
    void Grid() {
        const int low = static_cast<int>(axis_.lower);
        const int high = static_cast<int>(axis_.upper);
        for (int i = low; i <= high; ++i) {
            if (i % 20 != 0) continue;
            const int y = axis_.GridRow(i);
            HorizontalLine(penDotBlack, y);
            if (i == 0) HorizontalLine(penBlack1, y);
        }
    }

    // Red marks at ten times the reliability code, filled with whichever brush
    // the background and shading left selected.
    void ReliabilityMarks() {
        dc_.SelectPen(&penRed1);
        for (int i = 0; i < v_.frameCount; ++i) {
            const int code = TrackAt(rec_.f0reliability, v_.frameIndex[i]);
            const int row = axis_.Row(10.0f * static_cast<float>(code));
            const int x = v_.frameX[i];
            dc_.Ellipse(x - 1, row - 2, x + 1, row + 2);
        }
    }

    // A correlation-like track as one curve, placed in double precision.
    void TrackCurve(const gdi::Pen& pen, const FrameTrack& track) {
        Curve(pen, [&](int f) { return axis_.RowDouble(AxisValue(TrackAt(track, f))); });
    }

    // The peak ratio; an undefined frame after the first breaks the curve.
    void PeakRatio() {
        dc_.SelectPen(&penMagenta1);
        for (int i = 0; i < v_.frameCount; ++i) {
            const int16_t value = TrackAt(rec_.peakRatio, v_.frameIndex[i]);
            if (i > 0 && value == kMissing) {
                v_.penUp = 1;
                continue;
            }
            CurvePoint(v_, dc_, i == 0, v_.frameX[i], axis_.RowDouble(RatioValue(value)));
        }
    }

    // 30 where a strong peak lies at a long lag, else 0.
    void LongLagIndicator() {
        Curve(penGrey1, [&](int f) {
            const bool longLag = TrackAt(rec_.periodicity, f) > kStrongPeak &&
                                 TrackAt(rec_.bestLag, f) > kLongLagSamples;
            return axis_.RowDouble(longLag ? kLongLagLevel : 0.0f);
        });
    }

    void CandidateScores() {
        TrackCurve(penRed1, CandidateTrack(rec_, kThirdScoreTrack));
        TrackCurve(penBlue1, CandidateTrack(rec_, kFourthScoreTrack));
    }

    // The F1-F3 synchrony, placed in single precision.
    void Synchrony() {
        Curve(penCyan1, [&](int f) { return axis_.Row(AxisValue(TrackAt(rec_.f1f3syn, f))); });
    }

  private:
    template <class RowOfFrame>
    void Curve(const gdi::Pen& pen, RowOfFrame rowOf) {
        dc_.SelectPen(&pen);
        for (int i = 0; i < v_.frameCount; ++i)
            CurvePoint(v_, dc_, i == 0, v_.frameX[i], rowOf(v_.frameIndex[i]));
    }
};

}  // namespace

void PaintAcfPanel(PanelView& v, const DisplayRecord& rec) {
    if (v.showAutocorrelation <= 0) return;
    if (v.redrawAll <= 0 && v.panelDirty[kDirtyAutocorrelation] <= 0) return;

    const PanelRect& slot = v.panelRects[kSlotAutocorrelation];
    gdi::Dc& dc = BeginFeaturePanel(v, rec, slot);
    SetValueBox(v, kBoxAcfUpper, "%.0f", v.acfRange.upper);
    SetValueBox(v, kBoxAcfLower, "%.0f", v.acfRange.lower);

    if (rec.options.f0candState > 0) {
        AcfPainter painter(v, dc, rec, slot);
        painter.Shading();
        // An empty range has no scale: nothing is placed on it.
        if (painter.HasAxis()) {
            painter.Grid();
            painter.ReliabilityMarks();
            painter.TrackCurve(penBlack1, rec.periodicity);
            painter.PeakRatio();
            painter.LongLagIndicator();
            painter.CandidateScores();
            if (v.showBreathiness != 0) painter.Synchrony();
        }
    }
    CopyFeaturePanel(v, slot);
}

}  // namespace kelvora
