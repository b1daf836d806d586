/*
 * Paints a record's F0 as dots on a semitone axis, and supplies the frame and sub-frame lists that
 * tie track indexes to pixel columns. PaintF0Panel sets the frame range, then BeginFeaturePanel
 * turns that range into frameIndex and frameX and clears the back buffer. F0Painter adds its
 * layers, later ones covering earlier ones, and the finished buffer is copied to the window. The
 * lists live in the shared view state, so they must be rebuilt after the range, record or panel
 * width changes.
 */
#include "paint/panels/f0_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "array/core/mic_array.h"
#include "base/control_ids.h"
#include "paint/panels/frame_curves.h"
#include "paint/state/display_model.h"
#include "paint/state/marked_span.h"
#include "paint/state/palette.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int16_t kMissing = -10000;
constexpr int kScrollRange = 1000;  // the time scroll bar's range
// Bits 4 to 9 of a vfflags value; any one of them set shades the sub-frame.
constexpr int kFryBits = 0x3f0;
constexpr float kUndefinedLevel = 12.0f;  // semitones of a segment level without value

struct DotStyle {
    const gdi::Pen* pen;
    const gdi::Brush* brush;
    int radius;
};

// Colours and radius of a frame's dot by its reliability code.
DotStyle ReliabilityStyle(int code) {
    switch (code) {
        case 0:
            return {&penBlue1, &brushBlue, 1};
        case 1:
            return {&penGreen1, &brushGreen, 1};
        case 3:
        case 4:
            return {&penRed1, &brushRed, 1};
        case 5:
            return {&penYellow1, &brushYellow, 1};
        case 6:
            return {&penCyan1, &brushCyan, 1};
        case 7:
            return {&penMagenta1, &brushMagenta, 1};
        case 9:
            return {&penBrown1, &brushGreen, 2};
        case 10:
            return {&penBlue1, &brushGrey, 2};
        case 11:
            return {&penBrown1, &brushRed, 2};
        case 12:
            return {&penBlue1, &brushBlue, 2};
        case 13:
            return {&penBrown1, &brushBlack, 2};
        case 14:
            return {&penBrown1, &brushBlue, 3};
        default:
            return {&penBlack1, &brushGreen, 3};
    }
}

// Notes count semitones with 69 at 440 Hz: (69 + 36.37632) / 12 = 8.78136, and 2 to that power is
// 440. Twelve notes more double the result.
void SetHzBox(PanelView& v, int id, float note) {
    SetValueBox(v, id, "%.1f Hz", std::pow(2.0f, (note + 36.37632f) / 12.0f));
}

// Draws the layers of one repaint. Placing a level divides by the width of the range, so the
// layers other than FryBars may run only when HasRange is true.
class F0Painter {
  public:
    F0Painter(PanelView& v, gdi::Dc& dc, const DisplayRecord& rec)
        : v_(v),
          dc_(dc),
          rec_(rec),
          w_(v.panelRects[kSlotF0].width),
          h_(v.panelRects[kSlotF0].height),
          low_(v.f0RangeLow),
          high_(v.f0RangeHigh) {}

    bool HasRange() const { return high_ != low_; }

    // Rows above the bottom row of a level in semitones.
    int Y0(float semitones) const {
        // With a range of 40 to 80 and 200 rows, note 57 gives 17 / 40 x 200 = 85. The cast
        // truncates toward zero, so a level less than one row below the range still gets 0.
        return static_cast<int>((semitones - low_) / (high_ - low_) * static_cast<float>(h_));
    }
    bool OnPanel(int y0) const { return y0 >= 0 && y0 <= h_; }

    void Dot(int x, int y0, int r, const gdi::Pen* pen, const gdi::Brush* brush) {
        dc_.SelectPen(pen);
        dc_.SelectBrush(brush);
        dc_.Ellipse(x - r, h_ - y0 - r, x + r, h_ - y0 + r);
    }

    void FryBars() {
        ViewState& v = v_;
        v.subFrameStep = SetSubFrameShift(v, rec_);
        if (v.viewLength <= 0) {
            v.subFrameCount = 0;
            return;
        }
        BuildSubFrameList(v, v.viewStart / v.subFrameShift, v.viewEnd / v.subFrameShift,
                          v.subFrameStep, w_);
        v.subFrameX[v.subFrameCount] = w_;
        dc_.SelectPen(&v.penGrey100);
        dc_.SelectBrush(&v.brushGrey100);
        // Starts at 1 because a bar takes its width from the distance to the sub-frame before it.
        for (int j = 1; j < v.subFrameCount; ++j) {
            if ((TrackAt(rec_.vfflags, v.subFrameIndex[j]) & kFryBits) == 0) continue;
            ShadeFrameColumn(dc_, v.subFrameX[j], v.subFrameX[j - 1], h_);
        }
    }

    void Grid() {
        dc_.SelectPen(&penDotBlack);
        for (int i = static_cast<int>(low_); i <= static_cast<int>(high_); ++i) {
            // Passes notes such as 57 and 69, the As. Adding 12 before the second modulo brings
            // negative remainders into 0..11: note -1 gives -10, then 2.
            if (((i - 9) % 12 + 12) % 12 != 0) continue;
            const int y = ValueAxis{low_, high_, h_}.GridRow(i);
            dc_.MoveTo(0, y);
            dc_.LineTo(w_, y);
        }
    }

    // Dots of another record, read only below its frame count.
    void OtherRecord(const DisplayRecord& other, const gdi::Pen* pen, const gdi::Brush* brush) {
        if (other.options.f0candState <= 0) return;
        for (int i = 0; i < v_.frameCount; ++i) {
            const int f = v_.frameIndex[i];
            if (f >= other.nframes) continue;
            const int16_t value = TrackAt(other.f0semitone, f);
            // Zero or below means no F0 in this frame. Positive values are hundredths of a
            // semitone, so 5700 is note 57.
            if (value <= 0) continue;
            const int y0 = Y0(static_cast<float>(value) / 100.0f);
            if (!OnPanel(y0)) continue;
            const int r = TrackAt(other.f0reliability, f) > 10 ? 2 : 1;
            // While arrays are loaded, the best-only setting keeps just the dots with codes above
            // 10.
            if (r == 1 && numArrays > 0 && v_.bestF0Only != 0) continue;
            Dot(v_.frameX[i], y0, r, pen, brush);
        }
    }

    void OtherRecords() {
        if (v_.showMaskedSpectrogram <= 0) return;
        if (numArrays == 0) {
            const DisplayRecord& other =
                rec_.SameRecord(ShownRecord(0)) ? ShownRecord(1) : ShownRecord(0);
            OtherRecord(other, &penSkyBlue1, &brushSkyBlue);
            return;
        }
        OtherRecord(ShownRecord(0), &penSkyBlue1, &brushSkyBlue);
        OtherRecord(ShownRecord(1), &penDarkRed1, &brushDarkRed);
        OtherRecord(ShownRecord(2), &penMidGreen1, &brushDarkGreen);
    }

    void OwnDots() {
        if (v_.showMaskedSpectrogram > 0 && numArrays > 0) return;  // drawn as records 0..2
        for (int i = 0; i < v_.frameCount; ++i) {
            const int f = v_.frameIndex[i];
            const int16_t value = TrackAt(rec_.f0semitone, f);
            if (value <= 0) continue;
            const int y0 = Y0(static_cast<float>(value) / 100.0f);
            if (!OnPanel(y0)) continue;
            const int code = TrackAt(rec_.f0reliability, f);
            DotStyle style = ReliabilityStyle(code);
            // Black replaces the reliability colours, so only the size still tells the code: above
            // 10 gets radius 2, the rest an ellipse box of no width.
            if (v_.bestF0Only == 1 && v_.showMaskedSpectrogram == 0) {
                style = {&penBlack1, &brushBlack, code > 10 ? 2 : 0};
            } else if (v_.showMaskedSpectrogram > 0) {
                style = {&penBlack1, &brushBlack, code > 10 ? 2 : 1};
            }
            Dot(v_.frameX[i], y0, style.radius, style.pen, style.brush);
        }
    }

    void DeltaDots() {
        if (v_.showDeltaF0 <= 0) return;
        for (int i = 0; i < v_.frameCount; ++i) {
            const int16_t d = TrackAt(rec_.deltaF0, v_.frameIndex[i]);
            if (d == kMissing) continue;
            // Changes are drawn at a fifth of the axis scale around mid-height, rises upward. With
            // 200 rows and a range of 40, d = 1000 gives scaled = -10 / 5 / 40 = -0.05, and y0 =
            // 100 + 10 = 110.
            const float scaled = (static_cast<float>(d) / -100.0f / 5.0f) / (high_ - low_);
            const int y0 = h_ / 2 - static_cast<int>(scaled * static_cast<float>(h_));
            if (OnPanel(y0)) Dot(v_.frameX[i], y0, 2, &penGreen1, &brushMagenta);
        }
    }

    void SegmentBars() {
        if (v_.showLastSyllable <= 0 || v_.tierPanelCount <= 0) return;
        if (curLabelTier < 0 || curLabelTier >= kLabelTierCount) return;
        const LabelTier& tier = labelTiers[curLabelTier];
        const int labels = std::min<int>(
            tier.nLabels, static_cast<int>(std::min(tier.ti.size(), tier.f0Features.size())));
        if (labels <= 0 || v_.viewLength <= 0) return;
        dc_.SelectPen(&penRed1);
        for (int s = 0; s < labels; ++s) Bars(tier, s);
    }

  private:
    // Times are scaled to the waveform slot's width, whereas the dots use the F0 slot's; bars and
    // dots line up only while the two widths agree.
    float W0() const { return static_cast<float>(v_.panelRects[kSlotWaveform].width); }

    // Column of time t (s) in the view, clamped to the panel.
    int X(float t) const {
        const int sample = RoundHalfAway(t * rec_.sampfreq);
        const float q =
            static_cast<float>(sample - v_.viewStart) / static_cast<float>(v_.viewLength);
        return std::clamp(RoundHalfAway(q * W0()), 0, static_cast<int>(W0()));
    }
    int Unclamped(float t) const {
        const float q = (t * rec_.sampfreq - static_cast<float>(v_.viewStart)) /
                        static_cast<float>(v_.viewLength);
        return RoundHalfAway(q * W0());
    }
    void Bar(int16_t value, float from, float to) {
        // A missing value is drawn at note 12, and so appears only when the axis takes in that
        // note.
        const float level =
            value == kMissing ? kUndefinedLevel : static_cast<float>(value) / 100.0f;
        const int y0 = Y0(level);
        if (!OnPanel(y0)) return;
        dc_.MoveTo(X(from), h_ - y0);
        dc_.LineTo(X(to), h_ - y0);
    }
    void Bars(const LabelTier& tier, int s) {
        const float t0 = tier.ti[s];
        const float t1 = tier.tf[s];
        const int xs = Unclamped(t0);
        const int xe = Unclamped(t1);
        const int w0 = static_cast<int>(W0());
        // A segment has to start inside the view. One that runs past the right edge is kept, and
        // the clamp in X cuts its bars there.
        if (xs < 0 || !((xe >= 0 && xe <= w0) || xs <= w0)) return;
        const auto& f = tier.f0Features[s];
        // The third target decides the split: a segment from 0.2 to 0.5 s is cut at 0.3 and 0.4
        // when it is present, otherwise at 0.35 into two halves.
        const bool thirds = f[F0Entry::f0tgt3c] != kMissing;
        const float ta = thirds ? t0 + (t1 - t0) / 3.0f : (t0 + t1) / 2.0f;
        const float tb = thirds ? t0 + 2.0f * (t1 - t0) / 3.0f : t1;
        Bar(f[F0Entry::f0avg2a], t0, ta);
        Bar(f[F0Entry::f0tgt2b], ta, tb);
        if (thirds) Bar(f[F0Entry::f0tgt3c], tb, t1);
    }

    PanelView& v_;
    gdi::Dc& dc_;
    const DisplayRecord rec_;  // a copy: the caller's may be a temporary
    int w_, h_;
    float low_, high_;
};

}  // namespace

void ComputeFrameRange(ViewState& v, const DisplayRecord& rec, int stepDivisor) {
    const int shift = std::max<int>(rec.frameshift, 1);
    const float quotient = static_cast<float>(v.viewStart) / static_cast<float>(shift);
    const int whole = v.viewStart / shift;
    // viewStart 1000 with shift 80 is 12.5 and gives frame 13; viewStart 1030 is 12.875 and gives
    // 14. From a viewStart of 0 or more, the first frame thus lies right of the window's start.
    v.frameFirst = whole + (quotient - static_cast<float>(whole) > 0.5f ? 2 : 1);
    v.frameLast = v.viewEnd / shift;
    // The divisions truncate one by one: 1600000 samples give 1600 per scroll unit, 20 frames of
    // 80, and with divisor 4 a step of 5. The floor of 1 keeps the list loop advancing.
    v.frameStep = std::max((v.viewLength / kScrollRange) / shift / std::max(stepDivisor, 1), 1);
}

void BuildFrameList(ViewState& v, const DisplayRecord& rec, int width) {
    BuildFrameList(v, rec.frameshift, width);
}

// Reads the range left in the view, so ComputeFrameRange must have run for the same window. Once
// the list is full, the remaining frames get no entry.
void BuildFrameList(ViewState& v, int shift, int width) {
    v.frameCount = 0;
    const int length = v.viewEnd - v.viewStart;
    if (length <= 0) return;
    for (int f = v.frameFirst; f <= v.frameLast && v.frameCount < kFrameListSize;
         f += v.frameStep) {
        const float offset = static_cast<float>(shift * f - v.viewStart);
        v.frameIndex[v.frameCount] = f;
        v.frameX[v.frameCount] =
            static_cast<int>(offset * static_cast<float>(width) / static_cast<float>(length));
        ++v.frameCount;
    }
}

int SetSubFrameShift(ViewState& v, const DisplayRecord& rec) {
    v.subFrameShift = std::max(rec.frameshift / 5, 1);
    return std::max((v.viewLength / kScrollRange) / v.subFrameShift / 5, 1);
}

// Columns can be negative: with viewStart 1000 and subFrameShift 16, sub-frame 62 starts at 60 x
// 16 - 1000 = -40 samples, which over 8000 samples in 800 pixels is column -4.
void BuildSubFrameList(ViewState& v, int first, int last, int step, int width) {
    v.subFrameCount = 0;
    if (v.viewLength <= 0) return;
    for (int k = first; k <= last && v.subFrameCount < kFrameListSize; k += step) {
        // The product is formed in 64 bits: long views times wide panels overflow 32.
        const int64_t sample = static_cast<int64_t>(k - 2) * v.subFrameShift - v.viewStart;
        v.subFrameIndex[v.subFrameCount] = k;
        v.subFrameX[v.subFrameCount] = static_cast<int>(sample * width / v.viewLength);
        ++v.subFrameCount;
    }
}

void PaintF0Panel(PanelView& v, const DisplayRecord& rec) {
    ComputeFrameRange(v, rec);
    if (v.redrawAll == 0 && v.panelDirty[kDirtyF0] == 0) return;
    if (v.showF0 <= 0) return;

    const PanelRect& slot = v.panelRects[kSlotF0];
    gdi::Dc& dc = BeginFeaturePanel(v, rec, slot);
    SetHzBox(v, kBoxF0Upper, v.f0RangeHigh);
    SetHzBox(v, kBoxF0Lower, v.f0RangeLow);

    F0Painter painter(v, dc, rec);
    // The bars need only the time axis, so they are drawn even for an empty range, and first, so
    // that grid and dots stay on top.
    if (rec.options.f0candState > 0) painter.FryBars();
    // An empty range has no scale: nothing is placed on it.
    if (painter.HasRange()) {
        painter.Grid();
        painter.OtherRecords();
        if (rec.options.f0candState > 0) {
            painter.OwnDots();
            painter.DeltaDots();
            painter.SegmentBars();
        }
    }
    CopyFeaturePanel(v, slot);
}

}  // namespace kelvora
