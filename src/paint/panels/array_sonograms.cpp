#include "paint/panels/array_sonograms.h"

#include <algorithm>
#include <array>
#include <vector>

#include "analysis/frame/display_columns.h"
#include "analysis/record/record_edits.h"
#include "array/core/mic_array.h"
#include "online/engine/rec_sound.h"
#include "paint/panels/sonogram_panel.h"
#include "paint/state/array_blocks.h"
#include "paint/state/display_analysis.h"
#include "paint/state/display_model.h"
#include "paint/state/marked_span.h"

namespace kelvora {

MaskedSpectrumRoutine arraySpectrogramSpectrum = &ComputeMaskedFrameSpectrum;

namespace {

constexpr int kColumnSlots =
    static_cast<int>(std::tuple_size_v<decltype(ViewState::channelSpecColumns)>);
constexpr int kSourceLevel = 5;  // level of the colour families the source circles take
constexpr int kButtonSide = 20;  // pixels

// Negative levels of the masked display are shaded by their magnitude.
const LevelPixels& MaskedGreyLevelPixels() {
    static const LevelPixels pixels = [] {
        LevelPixels p = GreyLevelPixels();
        for (int v = -kSpecLevelLimit; v < 0; ++v) p[v + kSpecLevelLimit] = p[-v + kSpecLevelLimit];
        return p;
    }();
    return pixels;
}

bool EngineRunning() {
    return recsound.Exists() && recsound->runFlag == 1;
}

// Channel c of the array, nullptr unless it holds the array's nstotal samples.
const int16_t* ChannelSamples(const MicArray& a, int c) {
    if (c < 0 || c >= a.N_arraysignals || c >= static_cast<int>(a.signals.size())) return nullptr;
    if (a.nstotal <= 0 || a.signals[c].size() < static_cast<size_t>(a.nstotal)) return nullptr;
    return a.signals[c].data();
}

// The display settings of one pass: N, L, S of the main configuration.
struct SpectrumSettings {
    int n = 0;     // FFT size
    int l = 0;     // frame length, samples
    int s = 0;     // frame shift, samples
    int half = 1;  // values stored per column
    int bark = 0;
    bool masked = false;
};

// Columns 0..w of the array's channel into its store: a spectrum where the
// position has moved on by S since the last computed one, else a copy of the
// left neighbour.
void ComputeColumns(const ViewState& v, const MicArray& a, const int16_t* samples,
                    const SpectrumSettings& s, int w, SpectrumColumns& store) {
    store.Resize(w + 1, s.half);
    std::vector<int16_t> spectrum(s.half);
    int last = v.viewStart - s.s;
    for (int x = 0; x <= w; ++x) {
        const float q = static_cast<float>(x) / static_cast<float>(w);
        const int pos =
            v.viewStart + RoundHalfAway(q * static_cast<float>(v.viewEnd - v.viewStart));
        int16_t* column = store.Column(x);
        if (x > 0 && pos < last + s.s) {
            std::copy_n(store.Column(x - 1), s.half, column);
            continue;
        }
        if (arraySpectrogramSpectrum(displayAnalysis, samples, pos, spectrum.data(), 1, s.bark, s.l,
                                     s.n, a.nstotal) != 0) {
            std::fill(spectrum.begin(), spectrum.end(), static_cast<int16_t>(-kSpecLevelLimit));
        }
        for (int i = 0; i < s.half; ++i) {
            column[i] = static_cast<int16_t>(
                std::clamp<int>(spectrum[i], -kSpecLevelLimit, kSpecLevelLimit));
        }
        last = pos;
    }
}

void PaintArray(PanelView& v, const DisplayRecord& rec, int k, const SpectrumSettings& s,
                bool running) {
    const PanelRect& r = v.panelRects[kSlotSpectrogram + k];
    const int w = r.width;
    const int h = r.height;
    if (w <= 0 || h <= 0) return;
    const MicArray& a = myMicArray[k];
    gdi::Dc& dc = v.memDC[4];
    SpectrumColumns& store = v.channelSpecColumns[k];
    const int16_t* samples = ChannelSamples(a, nSignal - 1);

    if (samples == nullptr) {
        // No such channel: the panel's background only.
        if (!running) {
            dc.SelectPen(&v.penBackground);
            dc.SelectBrush(&v.brushBackground);
            dc.Rectangle(0, 0, w + 1, h + 1);
        }
    } else {
        if (v.spectrogramDirty > 0) ComputeColumns(v, a, samples, s, w, store);
        if (!running) {
            const std::vector<int> bins =
                SpectrogramRowBins(v.specFreqRange, rec.sampfreq, s.n, store.bins, h);
            WriteSpectrumRows(dc, store, bins, w + 1,
                              s.masked ? MaskedGreyLevelPixels() : GreyLevelPixels());
        }
        if (a.N_arraysignals >= 2 && a.BLOCK_LENGTH > 0 && v.showDetectedSources == 1) {
            DrawDetectedSources(
                dc, a, ViewBlocksOf(v, a.BLOCK_LENGTH), w, h,
                [&](int, int elevation) {
                    const int family = ElevationFamily(elevation / 10.0);
                    return &v.rampPens[kRampSteps * family + kSourceLevel];
                },
                v.hollowBrush);
        }
    }

    v.ArrayRadioButton(k).MoveWindow(r.left - kButtonSide, r.baseY - h + 2, kButtonSide,
                                     kButtonSide);
    v.ClientDc().BitBlt(r.left, r.baseY - h, w + 1, h + 1, dc, 0, 0);
}

}  // namespace

void PaintArraySpectrograms(PanelView& v, FeatExtr& rec) {
    const int arrays = std::clamp(numArrays, 0, std::min(kMaxArrays, kColumnSlots));
    if (v.showSpectrogram == 0) {
        for (int k = 0; k < arrays; ++k) v.ArrayRadioButton(k).MoveWindow(0, 0, 0, 0);
        return;
    }
    if (v.showSpectrogram <= 1 || v.redrawAll == 0) return;

    // The record's display words follow the main configuration on every pass.
    SetDisplayWords(rec, static_cast<short>(v.nfftSpec), static_cast<short>(v.nframeSpec),
                    static_cast<short>(v.nframeShiftSpec));
    SpectrumSettings s;
    s.n = v.nfftSpec;
    s.l = v.nframeSpec;
    s.s = v.nframeShiftSpec;
    // Columns hold N/2 values; sizes the spectrum routine refuses give the
    // lowest level.
    s.half = std::clamp(s.n / 2, 1, FrameAnalysis::kBuffer / 2);
    s.bark = v.showBarkSpectrogram == 1 ? 1 : 0;
    s.masked = v.showMaskedSpectrogram == 1;

    const bool running = EngineRunning();
    if (myMicArray.Exists()) {
        for (int k = 0; k < arrays; ++k) PaintArray(v, rec, k, s, running);
    }
    v.spectrogramDirty = 0;
}

}  // namespace kelvora
