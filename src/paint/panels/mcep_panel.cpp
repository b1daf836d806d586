#include "paint/panels/mcep_panel.h"

#include <algorithm>
#include <cstdint>

#include "analysis/frame/display_columns.h"
#include "analysis/record/record_edits.h"
#include "paint/panels/frame_curves.h"
#include "paint/panels/sonogram_panel.h"
#include "paint/state/display_analysis.h"
#include "paint/state/display_model.h"
#include "paint/state/marked_span.h"

namespace kelvora {

namespace {

constexpr int kBins = kMcepFftSize / 2;

// The envelopes of columns 0..w: one per reuse distance of signal, nearer
// columns repeat their left neighbour. A position whose frame lies past the
// stored coefficients gets a zero envelope (white).
void ComputeColumns(ViewState& v, const DisplayRecord& rec, int w) {
    SpectrumColumns& store = v.mcepColumns;
    store.Resize(w + 1, kBins);
    const float length = static_cast<float>(v.viewEnd - v.viewStart);
    int last = v.viewStart - kMcepColumnStep;
    for (int x = 0; x <= w; ++x) {
        const float q = static_cast<float>(x) / static_cast<float>(w);
        const int pos = v.viewStart + RoundHalfAway(q * length);
        int16_t* column = store.Column(x);
        if (pos < last + kMcepColumnStep) {
            if (x > 0) std::copy_n(store.Column(x - 1), kBins, column);
            continue;
        }
        if (ComputeCepstralFrameSpectrum(displayAnalysis, pos, column, rec.lpcmcep, kMcepFftSize) !=
            0) {
            std::fill(column, column + kBins, int16_t{0});
        }
        last = pos;
    }
}

}  // namespace

int McepShade(int value) {
    const int g = 255 - static_cast<int>(static_cast<float>(value) / 10000.0f * 255.0f);
    return std::clamp(g, 0, 255);
}

void PaintMcepSpectrogram(PanelView& v, FeatExtr& edited) {
    const DisplayRecord rec(edited);
    if (v.showMcepSpectrogram <= 0 || rec.options.f0candState <= 0) return;
    if (v.redrawAll == 0 && v.panelDirty[kDirtySpectrogram] == 0) return;
    const PanelRect& slot = v.panelRects[kSlotMcepSpectrogram];
    const int w = slot.width;
    const int h = slot.height;
    if (w <= 0 || h <= 0) return;

    SetDisplayWords(edited, kMcepFftSize, kMcepFftSize, kMcepColumnStep);
    // A store that does not fit the panel (never filled, or the panel grew)
    // is filled now, whatever the flag says.
    const bool fits = v.mcepColumns.columns == w + 1 && v.mcepColumns.bins == kBins;
    if (v.spectrogramDirty == 1 || !fits) ComputeColumns(v, rec, w);

    gdi::Dc& dc = v.memDC[0];
    const std::vector<int> rows =
        SpectrogramRowBins(v.mcepFreqRange, rec.sampfreq, kMcepFftSize, kBins, h);
    WriteColumnRows(dc, v.mcepColumns, rows, w + 1, 0, [](int value) {
        const int g = McepShade(value);
        return gdi::PixelOf(gdi::Rgb(g, g, g));
    });
    CopyFeaturePanel(v, slot);
}

}  // namespace kelvora
