#include "paint/panels/power_panel.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "array/core/mic_array.h"
#include "base/control_ids.h"
#include "paint/panels/f0_panel.h"
#include "paint/panels/frame_curves.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"

namespace kelvora {

namespace {

constexpr int16_t kMissing = -10000;
constexpr int kScrollRange = 1000;     // the time scroll bar's range
constexpr int kSubFrames = 5;          // sub-frames per frame
constexpr int kFirstExtraSignal = 15;  // signal number of the array's first extra channel
constexpr int kUnreliableF0 = 1;       // reliability code that breaks the A1-A3 line
constexpr int kMaxChannelPens = 4;     // extra channels 4 and above share the grey pen

// dB of a track value in hundredths of a decibel.
float Decibels(int value) {
    return static_cast<float>(value) / 100.0f;
}

// The vocal-fry step curve's level (dB on the panel's axis) of a sub-frame's
// detector flags; the first matching row wins.
float VocalFryLevel(int16_t value) {
    const unsigned flags = static_cast<uint16_t>(value);
    struct Row {
        unsigned bits;
        float level;
    };
    static constexpr Row kRows[] = {
        {0x4000, 35.0f},  {0x2000, 25.0f}, {0x1000, 15.0f}, {0x8000, 20.0f},
        {0x0c00, -15.0f}, {0x0030, 55.0f}, {0x0080, 50.0f}, {0x0300, 45.0f},
    };
    if (flags == 0) return 0.0f;
    for (const Row& row : kRows) {
        if ((flags & row.bits) != 0) return row.level;
    }
    return 5.0f;
}

// Where the first listed frame's sub-frame steps of a contour stand: value k
// is drawn from base + (d (k - lag)) / 5, d the spacing of the first two
// listed frames.
struct FirstFrameSteps {
    int base;
    int lag;
};

class PowerPainter : public FeaturePanelPainter {
  public:
    PowerPainter(PanelView& v, gdi::Dc& dc, const DisplayRecord& rec, const PanelRect& slot)
        : FeaturePanelPainter(v, dc, rec, slot, v.powerRange) {}

    // Breathy frames shaded dark grey, from the second listed frame on.
    void BreathyShading() {
        if (v_.frameCount < 2) return;
        for (int i = 1; i < v_.frameCount; ++i) {
            if (TrackAt(rec_.aspirationFlags, v_.frameIndex[i]) != 1) continue;
            ShadeFrame(i);
        }
    }

    // Dotted lines at the multiples of 10 dB.
    void Grid() {
        for (int i = static_cast<int>(axis_.lower); i <= static_cast<int>(axis_.upper); ++i) {
            if (i % 10 == 0) HorizontalLine(penDotBlack, axis_.GridRow(i));
        }
    }

    // The band powers and the segmentation states, each when switched on.
    // Undefined values are drawn as they are, on the bottom row.
    void BandPowers() {
        if (v_.showTotalPower != 0) MarkedCurve(penBlack1, 2, rec_.power);
        if (v_.showPower4000To8000 != 0) MarkedCurve(penGreen1, 1, rec_.highPower);
        if (v_.showPowerSonorant != 0) MarkedCurve(penBlue1, 1, rec_.sonorantPower);
        if (v_.showUtteranceStates == 1) SegmentationStates();
    }

    void BreathinessCurves() {
        if (v_.showBreathiness == 0) return;
        SpectralTilt();
        HarmonicLevel();
        BreathinessPower();
    }

    // The 100-1500 Hz sub-frame powers; the last listed frame is left out.
    void LowBandContour() {
        if (v_.showPower100To1500 == 0 || v_.frameCount < 2) return;
        const int d = v_.frameX[1] - v_.frameX[0];
        Contour(penRed1, rec_.subframePowerLow, v_.frameCount - 1, {v_.frameX[0] - d / 2, 0});
    }

    // The 500-4000 Hz sub-frame powers of every listed frame. A single listed
    // frame has no spacing to draw its steps with.
    void MidBandContour() {
        if (v_.showPower2000To4500 == 0 || v_.frameCount < 2) return;
        Contour(penBlue1, rec_.subframePowerMid, v_.frameCount, {v_.frameX[0], 2});
    }

    // Sub-frames of the listed frames' span for the vocal-fry curve; frameStep
    // becomes the sub-frame step.
    void SubFrameList() {
        v_.frameStep = SetSubFrameShift(v_, rec_);
        BuildSubFrameList(v_, kSubFrames * v_.frameFirst, kSubFrames * v_.frameLast, v_.frameStep,
                          w_);
    }

    // One horizontal step per listed sub-frame, centred on its column and
    // joined to the next by a vertical line. A single sub-frame has no
    // spacing to start from.
    void VocalFry() {
        if (v_.showVocalFry == 0 || v_.subFrameCount < 2) return;
        dc_.SelectPen(&penCyan1);
        const auto row = [&](int j) {
            return axis_.RowDouble(VocalFryLevel(TrackAt(rec_.vfflags, v_.subFrameIndex[j])));
        };
        const int x0 = v_.subFrameX[0];
        dc_.MoveTo(x0 - (v_.subFrameX[1] - x0) / 2, row(0));
        for (int j = 1; j < v_.subFrameCount; ++j) {
            const int x = v_.subFrameX[j];
            const int d = (x - v_.subFrameX[j - 1]) / 2;
            dc_.LineTo(x - d, row(j));
            dc_.LineTo(x + d, row(j));
        }
    }

    // The block power of the array channel shown as signal 15 and above, as a
    // min/max trace over the array's blocks, with its mean level as a line.
    void ArrayChannel() {
        if (numArrays <= 0 || !myMicArray.Exists()) return;
        const MicArray& array = myMicArray[0];
        const int c = nSignal - kFirstExtraSignal;
        if (array.BLOCK_LENGTH <= 0 || c < 0 || c >= array.N_arraysignals - array.N_SENSORS) return;
        BlockList(array.BLOCK_LENGTH);
        static const gdi::Pen* const kPens[kMaxChannelPens + 1] = {&penRed1, &penBlue1, &penGreen1,
                                                                   &penCyan1, &penGrey1};
        const gdi::Pen& pen = *kPens[std::min(c, kMaxChannelPens)];
        // The loader may leave the block powers empty: only what exists is read.
        if (c < static_cast<int>(array.extraThreshold.size()))
            HorizontalLine(pen, axis_.Row(Decibels(array.extraThreshold[c])));
        dc_.SelectPen(&pen);
        dc_.MoveTo(0, h_);
        if (c >= static_cast<int>(array.extraPower.size())) return;
        const std::vector<int16_t>& blocks = array.extraPower[c];
        for (int i = 0; i < v_.frameCount; ++i) {
            const int b = v_.frameIndex[i];
            const int64_t end = std::min<int64_t>(static_cast<int64_t>(b) + v_.frameStep,
                                                  static_cast<int64_t>(blocks.size()));
            if (b < 0 || b >= end) continue;
            const auto [low, high] = std::minmax_element(blocks.begin() + b, blocks.begin() + end);
            dc_.LineTo(v_.frameX[i], axis_.Row(Decibels(*low)));
            dc_.LineTo(v_.frameX[i], axis_.Row(Decibels(*high)));
        }
    }

    // The whole-band power threshold, only when it lies on the panel.
    void ThresholdLine() {
        int row = 0;
        if (!axis_.RowWithin(Decibels(rec_.options.powerAfThreshold), row)) return;
        HorizontalLine(penRed1, row);
    }

  private:
    // The point mark of a curve, filled with whichever brush the background
    // and shading left selected.
    void Mark(int x, int row, int a) { dc_.Ellipse(x - 1, row - a, x + 1, row + a); }

    // A track in hundredths of a decibel as marks joined by one line.
    void MarkedCurve(const gdi::Pen& pen, int a, const FrameTrack& track) {
        dc_.SelectPen(&pen);
        for (int i = 0; i < v_.frameCount; ++i) {
            const int x = v_.frameX[i];
            const int row = axis_.Row(Decibels(TrackAt(track, v_.frameIndex[i])));
            Mark(x, row, a);
            PlainPoint(i, x, row);
        }
    }

    void PlainPoint(int i, int x, int row) {
        if (i == 0)
            dc_.MoveTo(x, row);
        else
            dc_.LineTo(x, row);
    }

    // The state codes at 20 dB plus 10 dB per state.
    void SegmentationStates() {
        dc_.SelectPen(&penMagenta1);
        for (int i = 0; i < v_.frameCount; ++i) {
            const int state = TrackAt(rec_.frameState, v_.frameIndex[i]);
            PlainPoint(i, v_.frameX[i], axis_.Row(static_cast<float>(10 * state + 20)));
        }
    }

    bool BelowSonorantThreshold(int f) const {
        return TrackAt(rec_.sonorantPower, f) < rec_.options.powerThreshold;
    }

    // A1-A3, broken at frames whose F0 has reliability code 1 (their marks stay).
    void SpectralTilt() {
        dc_.SelectPen(&penGreen1);
        for (int i = 0; i < v_.frameCount; ++i) {
            const int f = v_.frameIndex[i];
            const int x = v_.frameX[i];
            const int row = axis_.Row(Decibels(TrackAt(rec_.a1a3, f)));
            Mark(x, row, 2);
            if (i > 0 && TrackAt(rec_.f0reliability, f) == kUnreliableF0)
                v_.penUp = 1;
            else
                CurvePoint(v_, dc_, i == 0, x, row);
        }
    }

    // H1-A1 over its threshold; frames below the sonorant threshold on the bottom row.
    void HarmonicLevel() {
        dc_.SelectPen(&penMagenta1);
        const int threshold = rec_.breathyConfig.fixedThreshold1;
        for (int i = 0; i < v_.frameCount; ++i) {
            const int f = v_.frameIndex[i];
            const int x = v_.frameX[i];
            const int row = BelowSonorantThreshold(f)
                                ? h_
                                : axis_.Row(Decibels(TrackAt(rec_.h1a1, f) - threshold));
            Mark(x, row, 2);
            CurvePoint(v_, dc_, i == 0, x, row);
        }
    }

    // The breathiness power over its threshold; undefined frames are left out
    // and bridged, frames below the sonorant threshold on the bottom row.
    void BreathinessPower() {
        dc_.SelectPen(&penBlue1);
        const int threshold = rec_.breathyConfig.breathpowThreshold;
        bool first = true;
        for (int i = 0; i < v_.frameCount; ++i) {
            const int f = v_.frameIndex[i];
            const int16_t value = TrackAt(rec_.breathpow, f);
            if (value == kMissing) continue;
            const int x = v_.frameX[i];
            const int row = BelowSonorantThreshold(f) ? h_ : axis_.Row(Decibels(value - threshold));
            Mark(x, row, 2);
            CurvePoint(v_, dc_, first, x, row);
            first = false;
        }
    }

    // Listed frames 0 .. frames - 1 of a sub-frame power track, five steps a
    // frame: frame i covers from the middle between its predecessor's column
    // and its own to one spacing further. At least two frames are listed.
    void Contour(const gdi::Pen& pen, const FrameTrack& track, int frames, FirstFrameSteps first) {
        dc_.SelectPen(&pen);
        const auto row = [&](int i, int k) {
            return axis_.Row(Decibels(TrackAt(track, kSubFrames * v_.frameIndex[i] + k)));
        };
        const int d0 = v_.frameX[1] - v_.frameX[0];
        const auto firstX = [&](int k) { return first.base + d0 * (k - first.lag) / kSubFrames; };
        // The first frame starts at its value 0 and skips value 1.
        dc_.MoveTo(firstX(0), row(0, 0));
        for (int k = 2; k < kSubFrames; ++k) {
            dc_.LineTo(firstX(k), row(0, k));
            dc_.LineTo(firstX(k + 1), row(0, k));
        }
        for (int i = 1; i < frames; ++i) {
            const int d = v_.frameX[i] - v_.frameX[i - 1];
            const int m = (v_.frameX[i - 1] + v_.frameX[i]) / 2;
            for (int k = 0; k < kSubFrames; ++k) {
                dc_.LineTo(m + d * k / kSubFrames, row(i, k));
                dc_.LineTo(m + d * (k + 1) / kSubFrames, row(i, k));
            }
        }
    }

    // The frame list over the array's blocks of `length` samples.
    void BlockList(int length) {
        const int whole = v_.viewStart / length;
        const float quotient = static_cast<float>(v_.viewStart) / static_cast<float>(length);
        v_.frameFirst = whole + (quotient - static_cast<float>(whole) > 0.5f ? 1 : 0);
        v_.frameLast = v_.viewEnd / length;
        v_.frameStep = std::max((v_.viewLength / kScrollRange) / length, 1);
        BuildFrameList(v_, length, w_);
    }
};

}  // namespace

void PaintPowerPanel(PanelView& v, const DisplayRecord& rec) {
    if (v.showPower <= 0) return;
    if (v.redrawAll == 0 && v.panelDirty[kDirtyPower] == 0) return;

    const PanelRect& slot = v.panelRects[kSlotPower];
    gdi::Dc& dc = BeginFeaturePanel(v, rec, slot);
    SetValueBox(v, kBoxPowerUpper, "%.0f dB", v.powerRange.upper);
    SetValueBox(v, kBoxPowerLower, "%.0f dB", v.powerRange.lower);
    SetValueBox(v, kBoxPowerThreshold, "%.0f dB", Decibels(rec.options.powerAfThreshold));

    PowerPainter painter(v, dc, rec, slot);
    // Breathy frames are shaded from whatever the record holds, features or not.
    if (v.showBreathiness > 0) painter.BreathyShading();
    // An empty range has no scale: nothing is placed on it.
    if (painter.HasAxis()) {
        painter.Grid();
        if (rec.options.f0candState > 0) {
            painter.BandPowers();
            painter.BreathinessCurves();
            painter.LowBandContour();
            painter.MidBandContour();
            painter.SubFrameList();
            painter.VocalFry();
            painter.ArrayChannel();
            painter.ThresholdLine();
        }
    }
    CopyFeaturePanel(v, slot);
}

}  // namespace kelvora
