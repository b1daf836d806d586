#include "paint/panels/sonogram_overlays.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/frame/auditory_scale.h"
#include "dsp/lpc.h"
#include "dsp/lsp.h"
#include "paint/panels/f0_panel.h"
#include "paint/panels/frame_curves.h"
#include "paint/panels/motion_overlays.h"
#include "paint/panels/panel_painter.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"

namespace kelvora {

namespace {

constexpr double kRowLimit = 1.0e6;
constexpr int kFormants = 4;
constexpr double kParcorScale = 32768.0;

int CutRow(double y) {
    return static_cast<int>(std::clamp(y, -kRowLimit, kRowLimit));
}

// A formant track's value of frame f in Hz (bins of the record's frame length).
float FormantHz(const DisplayRecord& rec, int j, int f) {
    const float bins = static_cast<float>(rec.formant[j][f]);
    return bins / static_cast<float>(rec.framelength) * rec.sampfreq;
}

class FormantDots {
  public:
    FormantDots(ViewState& v, const DisplayRecord& rec, gdi::Dc& dc, const FrequencyScale& scale)
        : v_(v), rec_(rec), dc_(dc), scale_(scale) {
        const LipsyncSettings& s = rec.options.lipsync;
        boundary_ = MakeVowelBoundary(s.centerF1, s.melFormantScale);
    }

    void Draw() {
        const int method = rec_.options.lipsync.melFormantScale;
        const int tracks = std::min<int>(kFormants, static_cast<int>(rec_.formant.size()));
        for (int i = 0; i < v_.frameCount; ++i) {
            const int f = v_.frameIndex[i];
            if (i > 0 && v_.frameIndex[i - 1] > f) QueuePaintMessage(v_, "nx[i-1]>nx[i]");
            const bool shown = (method == 0 || method == 1) && FrameShown(f);
            for (int j = 0; j < kFormants; ++j) {
                dc_.SelectPen(j % 2 == 0 ? &penBlue1 : &penRed1);
                // A frame past the end of its track has no point to draw.
                if (j >= tracks || f < 0 || f >= static_cast<int>(rec_.formant[j].size())) {
                    QueuePaintMessage(v_, "formant[j].size()<nx[i]");
                    continue;
                }
                if (!shown) continue;
                const int y = scale_.Row(FormantHz(rec_, j, f));
                if (y < 0 || y > scale_.h) continue;
                // The overlay selects no brush: the dots are filled with the
                // buffer's last one.
                const int x = v_.frameX[i];
                dc_.Ellipse(x - 1, scale_.h - y - 2, x + 1, scale_.h - y + 2);
            }
        }
    }

  private:
    // Sonorant, with an F1, and on the vowel side of the boundary.
    bool FrameShown(int f) const {
        if (TrackAt(rec_.sonorantPower, f) <= rec_.options.powerThreshold) {
            return false;
        }
        if (rec_.formant.size() < 2 || rec_.framelength <= 0) return false;
        const int16_t f1 = TrackAt(rec_.formant[0], f);
        if (f1 <= 0 || f >= static_cast<int>(rec_.formant[1].size())) return false;
        return boundary_.Qualifies(FormantHz(rec_, 0, f), FormantHz(rec_, 1, f));
    }

    ViewState& v_;
    const DisplayRecord rec_;  // a copy: the caller's may be a temporary
    gdi::Dc& dc_;
    FrequencyScale scale_;
    VowelBoundary boundary_;
};

// The line frequencies (Hz) of every listed frame from its PARCOR
// coefficients, p values per entry into lspFrames.
void ComputeLspFrames(ViewState& v, const DisplayRecord& rec, int p) {
    static LpcWorkMatrix work;  // graphical thread only
    std::vector<double> k(p + 1, 0.0), a(p + 1, 0.0), lsf(p + 1, 0.0);
    v.lspFrames.assign(static_cast<size_t>(v.frameCount) * p, 0);
    for (int i = 0; i < v.frameCount; ++i) {
        const int f = v.frameIndex[i];
        for (int j = 1; j <= p; ++j) k[j] = TrackAt(rec.parcor[j], f) / kParcorScale;
        ReflectionToLpc(work, k.data(), p, a.data());
        LpcToLsp(a.data(), lsf.data(), p, 128, 4, 15, 1.0e-6);
        int* lines = v.lspFrames.data() + static_cast<size_t>(i) * p;
        for (int j = 0; j < p; ++j) lines[j] = static_cast<int>(rec.sampfreq * lsf[j]);
    }
}

// Each line frequency as a polyline over the listed frames; a point off the
// panel moves the pen to the edge it left by, so that the line continues from
// there when it returns.
void DrawLspLines(ViewState& v, gdi::Dc& dc, const FrequencyScale& scale, int p) {
    const int h = scale.h;
    for (int j = 1; j <= p; ++j) {
        dc.SelectPen(j % 2 == 0 ? &penBlue1 : &penRed1);
        for (int i = 0; i < v.frameCount; ++i) {
            const int x = v.frameX[i];
            const int y =
                scale.Row(static_cast<float>(v.lspFrames[static_cast<size_t>(i) * p + j - 1]));
            if (y < 0) {
                dc.MoveTo(x, h);
            } else if (y > h) {
                dc.MoveTo(x, 0);
            } else if (i == 0) {
                dc.MoveTo(x, h - y);
            } else {
                dc.LineTo(x, h - y);
            }
        }
    }
}

void DrawLspGram(ViewState& v, const DisplayRecord& rec, gdi::Dc& dc, const FrequencyScale& scale) {
    const int tracks = static_cast<int>(rec.parcor.size()) - 1;
    const int p = std::min({static_cast<int>(rec.lpcorder), tracks, kMaxLpcWorkOrder});
    if (p <= 0) return;
    ComputeLspFrames(v, rec, p);
    DrawLspLines(v, dc, scale, p);
}

}  // namespace

int FrequencyScale::Row(float hz) const {
    const float y = (hz - lower) / (upper - lower) * static_cast<float>(h);
    return std::isnan(y) ? -1 : CutRow(y);
}

int FrequencyScale::RowPrecise(double hz) const {
    const double y = (hz - lower) / (static_cast<double>(upper) - lower) * h;
    return std::isnan(y) ? -1 : CutRow(y);
}

VowelBoundary MakeVowelBoundary(float centreF1, int mel, const VowelBoundaryShape& shape) {
    const float c = centreF1;
    const double b = shape.base - shape.logSlope * static_cast<double>(std::log10(c));
    VowelBoundary line;
    line.centreF1 = c;
    line.mel = mel;
    if (mel == 1) {
        const double d = 0.8 / b;
        const double a = shape.angle;
        const double x1 = HzToMel(2.5f * c);
        const double x2 = HzToMel(c) - (HzToMel(1500.0f) - HzToMel(200.0f)) * std::cos(a) * d;
        const double y2 =
            HzToMel(2.9f * c) + (HzToMel(4000.0f) - HzToMel(500.0f)) * std::sin(a) * d;
        line.slope = static_cast<float>((y2 - x1) / (x2 - x1));
        line.intercept = static_cast<float>(x1 - line.slope * x1);
    } else {
        const double d = 0.9 / b;
        const double low = std::log10(200.0f);
        const double high = std::log10(4.0f * c);
        const double f2 = std::log10(2.9f * c);
        line.slope = static_cast<float>(d / (low - high));
        line.intercept = static_cast<float>(f2 + d - line.slope * low);
    }
    return line;
}

bool VowelBoundary::Qualifies(float f1Hz, float f2Hz) const {
    auto scale = [&](float hz) { return mel == 1 ? HzToMel(hz) : std::log10(hz); };
    return slope * scale(f1Hz) + intercept >= scale(f2Hz) && f1Hz >= 0.3f * centreF1;
}

void PaintSpectrogramOverlays(ViewState& v, const DisplayRecord& rec, gdi::Dc& dc, int w, int h) {
    // The spectrogram lists every frame per unit of the time scroll bar,
    // without the feature panels' division by 4.
    ComputeFrameRange(v, rec, 1);
    BuildFrameList(v, rec, w);
    const FrequencyScale scale{v.specFreqRange.lower, v.specFreqRange.upper, h};
    const bool redraw = v.redrawAll != 0 || v.panelDirty[kDirtySpectrogram] != 0;
    if (redraw && scale.Valid()) {
        if (rec.options.f0candState != 0 && v.showFormant != 0)
            FormantDots(v, rec, dc, scale).Draw();
        if (rec.options.parcorState > 0 && v.showLspgram > 0) DrawLspGram(v, rec, dc, scale);
    }
    PaintMotionOverlays(v, rec, dc, scale, w);
}

}  // namespace kelvora
