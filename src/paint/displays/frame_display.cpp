#include "paint/displays/frame_display.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/record/record_edits.h"
#include "array/core/mic_array.h"
#include "base/control_ids.h"
#include "dsp/frame_windows.h"
#include "paint/panels/frame_curves.h"
#include "paint/state/array_bands.h"
#include "paint/state/display_analysis.h"
#include "paint/state/palette.h"

namespace kelvora {

namespace {

constexpr int kBoxHeight = 150;     // boxes A, B and C
constexpr int kMapSide = 128;       // slot 31
constexpr int kMapInset = 228;      // slot 31 starts this far left of the client's right edge
constexpr int kLipSlotInset = 388;  // slot 28 with the lip panel shown
constexpr int kLipSlotWidth = 150;
constexpr int kBoxGap = 10;
constexpr int kBoxesMargin = 178;  // what the three boxes leave of the waveform's width
constexpr int kEigenvaluePoints = 9;
constexpr int kModulationFrames = 128;  // frames of the speech-rate modulation spectrum
constexpr int kModulationPoints = 64;
constexpr int kBuffer = FrameAnalysis::kBuffer;

// The two frames cut at the cursor. Graphical thread only.
struct CursorFrames {
    double first[kBuffer];     // N samples of `samples` from p - N/2
    double spectral[kBuffer];  // M samples of `samples` on the same centre
    double second[kBuffer];    // the same M samples of `samples2`
    int N = 0, M = 0;
    int spectralOffset = 0;  // index of the spectral frame's first sample in the first frame
};
CursorFrames cursorFrames;

// How a curve continues: under the edge rule a point on the box's top or
// bottom row breaks the curve (the pen moves there), under the through rule
// every point is joined.
enum class CurveRule { kEdge, kThrough };

// The height trunc(y) clamped to 0..h.
int ClampedHeight(double y, int h) {
    if (!(y > 0.0)) return 0;
    if (y >= h) return h;
    return static_cast<int>(y);
}

// One curve in a box of height h; each point is a column and a height in
// pixels above the bottom row.
class BoxCurve {
  public:
    BoxCurve(gdi::Dc& dc, int h, const gdi::Pen& pen, CurveRule rule)
        : dc_(dc), h_(h), rule_(rule) {
        dc_.SelectPen(&pen);
    }
    void Point(int x, double y) {
        const int row = h_ - ClampedHeight(y, h_);
        const bool join = !first_ && (rule_ == CurveRule::kThrough || (row > 0 && row < h_));
        if (join) {
            dc_.LineTo(x, row);
        } else {
            dc_.MoveTo(x, row);
        }
        first_ = false;
    }

  private:
    gdi::Dc& dc_;
    int h_;
    CurveRule rule_;
    bool first_ = true;
};

// Column of point i of n across w pixels: trunc(w i / n).
int Column(int w, int i, int n) {
    return static_cast<int>(static_cast<int64_t>(w) * i / n);
}

// A box's background in back buffer 0: (0, 0)-(w + 1, h + 1) in `pen` over
// the box background brush.
gdi::Dc& BeginBox(PanelView& v, const PanelRect& slot, const gdi::Pen& pen) {
    gdi::Dc& dc = v.memDC[0];
    dc.SelectPen(&pen);
    dc.SelectBrush(&v.brushBoxBackground);
    dc.Rectangle(0, 0, slot.width + 1, slot.height + 1);
    return dc;
}

void VerticalLine(gdi::Dc& dc, int x, int fromRow, int toRow) {
    dc.MoveTo(x, fromRow);
    dc.LineTo(x, toRow);
}

void HorizontalLine(gdi::Dc& dc, int row, int w) {
    dc.MoveTo(0, row);
    dc.LineTo(w, row);
}

// Samples start .. start + n - 1 of a signal, 0 outside it.
void CutFrame(const FrameTrack& s, int nstotal, int start, int n, double* out) {
    const int64_t end = std::min<int64_t>(nstotal, static_cast<int64_t>(s.size()));
    for (int i = 0; i < n; ++i) {
        const int64_t pos = static_cast<int64_t>(start) + i;
        out[i] = pos >= 0 && pos < end ? s[static_cast<size_t>(pos)] : 0.0;
    }
}

void BuildHann(double* w, int& builtLength, int n) {
    if (n >= 2) MakeHannWindow(n, w);
    builtLength = n;
}

// Both analysis stages at cursor sample p. The spectral frame shares the F0
// frame's centre; when it is the longer one it reaches past the F0 frame into
// the record's samples (zeros outside the signal).
void AnalyzeAtCursor(const DisplayRecord& rec, int p) {
    FrameAnalysis& a = displayAnalysis;
    CursorFrames& f = cursorFrames;
    a.mode = 1;
    f.N = std::clamp<int>(a.f0Window, 0, kBuffer);
    f.M = std::clamp<int>(a.specWindow, 0, kBuffer);
    f.spectralOffset = (f.N - f.M) / 2;
    const int start = p - f.N / 2;
    BuildHann(a.f0Hann, a.f0HannLength, 2 * (f.N / 2));
    CutFrame(rec.samples, rec.nstotal, start, f.N, f.first);
    CutFrame(rec.samples, rec.nstotal, start + f.spectralOffset, f.M, f.spectral);
    CutFrame(rec.samples2, rec.nstotal, start + f.spectralOffset, f.M, f.second);
    AnalyzeFrameF0Candidates(a, f.first);
    BuildHann(a.specHann, a.specHannLength, 2 * (f.M / 2));
    AnalyzeFrameSpectralFeatures(a, f.spectral);
}

// The eigenvalues of FFT bin `bin` of the last localised block: the row of
// the response bin that holds it; nullptr when no row does.
const std::vector<double>* EigenvaluesOfBin(const MicArray& a, int bin) {
    const size_t rows = std::min(a.binIndex.size(), a.eigValues.size());
    for (size_t j = 0; j < rows; ++j) {
        if (a.binIndex[j] == bin) return &a.eigValues[j];
    }
    return nullptr;
}

// Array 0's eigenvalues of each band's bin in slot 31, -50..0 dB over the
// box's height.
void DrawEigenvaluePlot(PanelView& v) {
    const PanelRect& slot = v.panelRects[kSlotVowelMap];
    const int w = slot.width, h = slot.height;
    gdi::Dc& dc = BeginBox(v, slot, v.showLipActuatorCommand != 0 ? v.penBackground : penBlack1);

    dc.SelectPen(&penDotBlack);
    for (int k = -2; k <= 3; ++k) HorizontalLine(dc, h - h * (10 * k + 20) / 50, w);
    for (int i = 0; i <= 7; ++i) VerticalLine(dc, w * i / 7, h, 0);

    const MicArray& a = myMicArray[0];
    const int bands = BandCount(a);
    const std::vector<int> rank = BandRanks(a, bands);
    for (int e = 0; e < bands; ++e) {
        const gdi::Pen* pen = BandPen(v, rank[e]);
        const int bin = a.bandBins[e];
        if (pen == nullptr || bin <= 0 || bin >= a.nBins) continue;
        const std::vector<double>* values = EigenvaluesOfBin(a, bin);
        if (values == nullptr) continue;
        // A bin holds one eigenvalue per sensor: fewer sensors, fewer points.
        const int points = std::min<int>(kEigenvaluePoints, static_cast<int>(values->size()));
        BoxCurve curve(dc, h, *pen, CurveRule::kThrough);
        for (int X = 0; X < points; ++X) {
            const double value = (*values)[X];
            const double y =
                value > 0.0 ? std::trunc((10.0 * std::log10(value) + 50.0) / 50.0 * h) : 0.0;
            curve.Point(static_cast<int>(w * X * 0.125), y);
        }
    }
    CopyFeaturePanel(v, slot);
}

// Box A: autocorrelations over the lags 0 .. M/2 - 1 of the spectral window,
// -1 at the bottom, 1 at the top.
void DrawAcfBox(PanelView& v) {
    const PanelRect& slot = v.panelRects[kSlotFrameAcf];
    const int w = slot.width, h = slot.height;
    gdi::Dc& dc = BeginBox(v, slot, penBlack1);
    const FrameAnalysis& a = displayAnalysis;
    const int M = cursorFrames.M, lags = M / 2;
    if (lags <= 0) {
        CopyFeaturePanel(v, slot);
        return;
    }
    auto x = [&](int i) { return Column(w, i, lags); };
    auto level = [&](double value) { return (value + 1.0) * 0.5 * h; };
    auto curve = [&](const gdi::Pen& pen, CurveRule rule, auto valueAt) {
        BoxCurve c(dc, h, pen, rule);
        for (int i = 0; i < lags; ++i) c.Point(x(i), valueAt(i));
    };

    const double threshold = a.peakVoicingThreshold;
    curve(penDotBlack, CurveRule::kEdge, [&](int i) { return level((M - i) * threshold / M); });
    curve(penDotBlack, CurveRule::kEdge,
          [&](int i) { return level(static_cast<double>(M - i) / M); });
    const int half = static_cast<int>(0.5 * h);
    if (half > 0 && half < h) HorizontalLine(dc, h - half, w);
    const float fs = displayGeometry.sampfreq;
    for (float divisor : {200.0f, 100.0f, 66.6667f}) {  // 5, 10 and 15 ms
        const int lag = static_cast<int>(fs / divisor);
        if (lag >= 0 && lag < lags) VerticalLine(dc, x(lag), h - h / 2, h);
    }

    if (v.showBreathiness == 1) {
        const double* breathiness[3] = {a.band500Acf, a.lowBandAcf, a.f3EnvelopeAcf};
        const gdi::Pen* pens[3] = {&penRed1, &penGreen1, &penMagenta1};
        for (int k = 0; k < 3; ++k) {
            curve(*pens[k], CurveRule::kEdge, [&](int i) { return level(breathiness[k][i]); });
        }
    }
    // Bands 1 (80-1200 Hz) and 3 (1800-4300 Hz), relative to their lag 0.
    const struct {
        int band;
        const gdi::Pen* pen;
    } bands[] = {{1, &penBlue1}, {3, &penRed1}};
    for (const auto& b : bands) {
        const float* acf = a.bandAcf[b.band];
        if (acf[0] == 0.0f) continue;
        curve(*b.pen, CurveRule::kThrough, [&](int i) { return level(acf[i] / acf[0]); });
    }
    curve(penBlack1, CurveRule::kEdge, [&](int i) { return level(a.residualAcf[i]); });

    const int L = a.mainLag;
    if (L >= 1 && L < lags) {
        dc.SelectPen(&penBlack1);
        VerticalLine(dc, x(L), h, h - h / 2);
    }
    CopyFeaturePanel(v, slot);
}

// Box B's frequency axis: bins bLo .. bHi of the record's frame length over
// the range fLo .. fHi of the spectrogram (Hz).
struct SpectrumAxis {
    float fLo = 0.0f, fHi = 0.0f;
    int bLo = 0, n = 0;
    int w = 0, h = 0;

    bool HasRange() const { return fHi != fLo; }
    bool HasPoints() const { return n > 0; }
    int PointX(int i) const { return Column(w, i, n); }
    int FrequencyX(float f) const { return static_cast<int>((f - fLo) / (fHi - fLo) * w); }
    // dB levels -20 .. 40 over the box.
    double Level(double db) const { return (db + 20.0) / 60.0 * h; }
};

SpectrumAxis MakeSpectrumAxis(const ViewState& v, const DisplayRecord& rec, const PanelRect& slot) {
    SpectrumAxis axis;
    axis.fLo = v.specFreqRange.lower;
    axis.fHi = v.specFreqRange.upper;
    axis.w = slot.width;
    axis.h = slot.height;
    if (rec.sampfreq > 0.0f) {
        axis.bLo = static_cast<int>(axis.fLo * rec.framelength / rec.sampfreq);
        const int bHi = static_cast<int>(rec.framelength * axis.fHi / rec.sampfreq);
        axis.n = axis.HasRange() ? bHi - axis.bLo : 0;
    }
    return axis;
}

class SpectrumBox {
  public:
    SpectrumBox(PanelView& v, const DisplayRecord& rec, int p)
        : v_(v),
          rec_(rec),
          p_(p),
          slot_(v.panelRects[kSlotFrame]),
          axis_(MakeSpectrumAxis(v, rec, slot_)),
          dc_(BeginBox(v, slot_, penBlack1)) {}

    void Draw() {
        Grid();
        if (axis_.HasRange()) {
            if (numArrays > 0) BandLines();
            if (axis_.HasPoints()) Curves();
        }
        CopyFeaturePanel(v_, slot_);
    }

  private:
    void Grid() {
        const int w = axis_.w, h = axis_.h;
        dc_.SelectPen(&penDotBlack);
        if (axis_.HasRange()) {
            const int top = static_cast<int>(rec_.sampfreq / 2.0f / 1000.0f) * 1000;
            for (int f = 0; f <= top; f += 1000) {
                if (f < axis_.fLo || f > axis_.fHi) continue;
                VerticalLine(dc_, axis_.FrequencyX(static_cast<float>(f)), h, 0);
            }
        }
        for (int k = -2; k <= 4; ++k) HorizontalLine(dc_, h + h * (-20 - 10 * k) / 60, w);
    }

    void BandLines() {
        const MicArray& a = myMicArray[0];
        if (a.NFFT <= 0) return;
        for (int e = 0; e < BandCount(a); ++e) {
            const gdi::Pen* pen = BandPen(v_, e);
            if (pen == nullptr) continue;
            const float f =
                static_cast<float>(a.bandBins[e]) / static_cast<float>(a.NFFT) * rec_.sampfreq;
            const int x = axis_.FrequencyX(f);
            if (x < 0 || x > axis_.w) continue;
            dc_.SelectPen(pen);
            VerticalLine(dc_, x, axis_.h, 0);
        }
    }

    void Curves() {
        const FrameAnalysis& a = displayAnalysis;
        const int half = std::clamp<int>(a.fftSize, 0, kBuffer) / 2;
        const bool bark = v_.showBarkSpectrogram != 0;
        // The spectra hold bins 0 .. F/2 (the Bark one below F/2).
        Spectrum(bark ? a.barkSpectrumDb : a.spectrumDb, bark ? half - 1 : half, penBlack1,
                 CurveRule::kThrough);
        if (v_.showSmoothedSpectrum == 1) {
            Spectrum(a.lpcEnvelopeDb, half, penBlue1, CurveRule::kEdge);
            Spectrum(a.smoothedSpectrumDb, half, penRed1, CurveRule::kEdge);
            LongTermSpectrum();
        }
        if (v_.showSpeechRate == 1) ModulationSpectrum();
        Harmonicities();
    }

    // Points i = 0..n of a spectrum from bin bLo on, up to bin `lastBin`.
    template <class Value>
    void Spectrum(const Value* bins, int lastBin, const gdi::Pen& pen, CurveRule rule) {
        BoxCurve curve(dc_, axis_.h, pen, rule);
        for (int i = 0; i <= axis_.n; ++i) {
            const int bin = axis_.bLo + i;
            if (bin < 0 || bin > lastBin) continue;
            curve.Point(axis_.PointX(i), axis_.Level(bins[bin]));
        }
    }

    void LongTermSpectrum() {
        if (nSignal < 1 || nSignal > static_cast<int>(v_.longTermSpectra.size())) return;
        const auto& row = v_.longTermSpectra[nSignal - 1];
        double db[ViewState::kLongTermBins];
        for (int i = 0; i < ViewState::kLongTermBins; ++i) db[i] = row[i] / 100.0;
        Spectrum(db, ViewState::kLongTermBins - 1, penGreen1, CurveRule::kEdge);
    }

    // The modulation spectrum of the band power over the last 128 frames,
    // 30 dB below the spectrum's scale; modulation bins past the 128-point
    // transform are left out.
    void ModulationSpectrum() {
        const FrameTrack& power = rec_.power1000to2500;
        const int q = rec_.frameshift > 0 ? p_ / rec_.frameshift : 0;
        const int frames = static_cast<int>(power.size());
        if (q <= kModulationFrames || frames <= kModulationFrames || frames <= q) return;

        double re[kModulationFrames], im[kModulationFrames] = {};
        double mean = 0.0;
        for (int j = 0; j < kModulationFrames; ++j) {
            re[j] = power[q - kModulationFrames + j] / 100.0;
            mean += re[j];
        }
        mean /= kModulationFrames;
        for (double& x : re) x -= mean;
        displayAnalysis.fftDisplay.ComputeFft(re, im, kModulationFrames, 0, re, im);

        BoxCurve curve(dc_, axis_.h, penGrey1, CurveRule::kEdge);
        for (int i = 0; i <= std::min(axis_.n, kModulationPoints); ++i) {
            const int bin = axis_.bLo + i;
            if (bin < 0 || bin >= kModulationFrames) continue;
            const double db = 10.0 * std::log10(re[bin] * re[bin] + im[bin] * im[bin]);
            curve.Point(axis_.PointX(i), axis_.Level(db - 30.0));
        }
    }

    // Each band's harmonicity as a segment across the band; -100 dB (none)
    // lies below the box.
    void Harmonicities() {
        const FrameAnalysis& a = displayAnalysis;
        const gdi::Pen* pens[6] = {nullptr,  &penBlue1, &penGreen1,
                                   &penRed1, &penCyan1, &penMagenta1};
        const int F = std::max<int>(a.fftSize, 1);
        const int n = axis_.n, h = axis_.h;
        for (int k = 1; k <= 5; ++k) {
            const int from = static_cast<int>(2LL * a.bandLo[k] * n / F);
            const int to = static_cast<int>(2LL * a.bandHi[k] * n / F);
            if (from < 0 || from > n || to < 0 || to > n) continue;
            const int row = h - static_cast<int>((a.hnr[k] + 20.0f) / 60.0f * h);
            dc_.SelectPen(pens[k]);
            dc_.MoveTo(axis_.PointX(from), row);
            dc_.LineTo(axis_.PointX(to), row);
        }
    }

    PanelView& v_;
    const DisplayRecord rec_;
    int p_;
    const PanelRect& slot_;
    SpectrumAxis axis_;
    gdi::Dc& dc_;
};

// Largest absolute value of x[0 .. n-1].
double Peak(const double* x, int n) {
    double peak = 0.0;
    for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(x[i]));
    return peak;
}

// Box C: the frame's waveform, each channel scaled to its own peak; a
// second channel shares the points of the first over the spectral window.
void DrawWaveformBox(PanelView& v, const DisplayRecord& rec) {
    const PanelRect& slot = v.panelRects[kSlotFrameWaveform];
    const int w = slot.width, h = slot.height;
    gdi::Dc& dc = BeginBox(v, slot, penBlack1);
    const CursorFrames& f = cursorFrames;
    const bool twoChannels = rec.nChannels > 1 || ShownRecord(1).nChannels > 0;
    const int shift = twoChannels ? 2 * h / 8 : 0;

    const double peak1 = Peak(f.first, f.N);
    if (peak1 > 0.0 && f.N > 0) {
        BoxCurve curve(dc, h, penBlack1, CurveRule::kEdge);
        for (int i = 0; i < f.N; ++i)
            curve.Point(Column(w, i, f.N), (0.25 * f.first[i] / peak1 + 0.5) * h + shift);
    }
    const double peak2 = Peak(f.second, f.M);
    if (twoChannels && peak2 > 0.0 && f.N > 0) {
        BoxCurve curve(dc, h, penBlue1, CurveRule::kEdge);
        for (int j = 0; j < f.M; ++j) {
            const int i = j + f.spectralOffset;
            if (i < 0 || i >= f.N) continue;
            curve.Point(Column(w, i, f.N), (0.25 * f.second[j] / peak2 + 0.5) * h - shift);
        }
    }
    CopyFeaturePanel(v, slot);
}

void WriteValueBoxesOfFilter(PanelView& v) {
    SetValueBox(v, kBoxBandCentre, "%.0f Hz",
                100.0f * static_cast<float>(v.PanelSpin(kSpinBandCentre).GetPos()));
    SetValueBox(v, kBoxBandWidth, "%.0f Hz",
                20.0f * static_cast<float>(v.PanelSpin(kSpinBandWidth).GetPos()));
}

// The smoothing width of spin 1412 in Hz and the window of spin 1410 in ms.
void WriteValueBoxesOfAnalysis(PanelView& v) {
    const int step = std::clamp(v.PanelSpin(kSpinSmoothing).GetPos(), 1, 3);
    const int x = 3 * ((1 << step) - 1);
    const float F = std::max<float>(displayAnalysis.fftSize, 1.0f);
    SetValueBox(v, kBoxSmoothing, "%.1f Hz",
                static_cast<float>(2 * x + 1) / F * displayGeometry.sampfreq / 2.0f);
    SetValueBox(v, kBoxAnalysisWindow, "%.0f ms",
                static_cast<float>(v.PanelSpin(kSpinAnalysisWindow).GetPos()));
}

}  // namespace

void SetFrameDisplaySlots(ViewState& v) {
    const int R = v.clientRect.right;
    const int y0 = v.displaysTop;
    const int w = (v.panelRects[kSlotWaveform].width - kBoxesMargin) / 3 - kBoxGap;
    const int mapLeft = R - kMapInset;
    const int acfLeft = mapLeft - w - kBoxGap;
    const int spectrumLeft = acfLeft - w - kBoxGap;
    const int bottom = y0 + kBoxHeight;
    v.panelRects[kSlotVowelMap] = PanelRect{mapLeft, y0 + kMapSide, kMapSide, kMapSide};
    v.panelRects[kSlotFrameAcf] =
        v.showAvData != 0 ? PanelRect{R - kLipSlotInset, bottom, kLipSlotWidth, kBoxHeight}
                          : PanelRect{acfLeft, bottom, w, kBoxHeight};
    v.panelRects[kSlotFrame] = PanelRect{spectrumLeft, bottom, w, kBoxHeight};
    v.panelRects[kSlotFrameWaveform] = PanelRect{spectrumLeft - w - kBoxGap, bottom, w, kBoxHeight};
    v.layoutY = y0 + 160;
}

bool DrawFrameDisplay(PanelView& v, FeatExtr& edited, int p) {
    const DisplayRecord rec(edited);
    WriteValueBoxesOfFilter(v);
    const double ms = v.PanelSpin(kSpinAnalysisWindow).GetPos();
    SetF0WindowSetting(edited, static_cast<short>(std::lround(ms * rec.sampfreq / 1000.0)));
    AnalyzeAtCursor(rec, p);
    if (v.showFrame <= 0) return false;

    WriteValueBoxesOfAnalysis(v);
    SetFrameDisplaySlots(v);
    if (numArrays > 0) DrawEigenvaluePlot(v);
    if (v.showAvData == 0) DrawAcfBox(v);
    SpectrumBox(v, rec, p).Draw();
    DrawWaveformBox(v, rec);
    return true;
}

}  // namespace kelvora
