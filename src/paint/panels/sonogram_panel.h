// The spectrogram panel: the painted record's short-time spectrum over the
// view window, one column per pixel column, grey with frequency upwards over
// the spin range (value boxes 1611 and 1612 show its upper and lower edge).
// The Bark switch warps the frequency axis of the columns; the masked switch
// compares the record with a second channel (the other record of a stereo
// pair, or its own second channel) and shows in blue the bins where that
// channel dominates, or, with microphone arrays open, colours each bin by the
// dominant channel of the current array. Drawn into back buffer 4, whose
// pixels stay between paints: columns are computed and drawn only while
// spectrogramDirty is set, other repaints draw the grid again and copy.
//
//   view.spectrogramDirty = 1;  view.redrawAll = 1;
//   PaintSpectrogram(view, PaintedRecord());   // sets rec's display words
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "analysis/frame/frame_analysis.h"
#include "analysis/frame/track_values.h"
#include "paint/state/panel_view.h"

namespace kelvora {

struct FeatExtr;

// The spectrum routine the panel calls for each computed column
// (ComputeFrameSpectrum); a test may put a counting wrapper in its place.
using FrameSpectrumRoutine = int (*)(FrameAnalysis& a, const FrameTrack& samples, int centre,
                                     int16_t* out, int bark, int n, int F);
extern FrameSpectrumRoutine spectrogramSpectrum;

// Lowest and highest stored level, dB x 100.
constexpr int kSpecLevelLimit = 9000;

// The grey level (g') of a stored value: 255 at -10 dB and below, 43 at 90 dB.
int SpectrogramShade(int value);

// The pixel of every stored level, at index level + kSpecLevelLimit.
using LevelPixels = std::array<gdi::Pixel, 2 * kSpecLevelLimit + 1>;
// Grey in the shades of SpectrogramShade.
const LevelPixels& GreyLevelPixels();

// A row above the spectrum: drawn at the lowest level.
constexpr int kNoSpectrumBin = -1;
// The bin of each row y = 0..h (counted upwards) of a panel over the
// frequency range `range` (Hz) for an n-point spectrum of `bins` stored values
// at rate fs: the row's frequency x n / fs, truncated; the Nyquist row shows
// the highest bin, rows above it kNoSpectrumBin.
std::vector<int> SpectrogramRowBins(ValueRange range, float fs, int n, int bins, int h);

// Writes pixel columns 0..columns-1 of a panel of rowBins.size() rows into
// the buffer: row y (counted upwards, scan line h - y) shows bin rowBins[y] of
// each stored column in the pixel colourOf(value); a row without a bin shows
// colourOf(noBinValue). Writes run along the scan lines, in blocks of columns;
// colourOf depends on the value alone, so a row of the same bin as the row
// below it is a copy of that row.
template <class ColourOf>
void WriteColumnRows(gdi::Dc& dc, const SpectrumColumns& store, const std::vector<int>& rowBins,
                     int columns, int noBinValue, ColourOf colourOf) {
    constexpr int kBlock = 64;
    const int h = static_cast<int>(rowBins.size()) - 1;
    columns = std::min({columns, dc.Width(), store.columns});
    if (columns <= 0) return;
    // Scan line h first: the buffer's image grows to it at once, and the
    // lines above stay where they are.
    std::vector<gdi::Pixel*> rows(rowBins.size());
    for (int y = 0; y <= h; ++y) rows[y] = dc.ScanLine(h - y);
    for (int x0 = 0; x0 < columns; x0 += kBlock) {
        const int x1 = std::min(x0 + kBlock, columns);
        const gdi::Pixel* below = nullptr;
        int belowBin = kNoSpectrumBin;
        for (int y = 0; y <= h; ++y) {
            gdi::Pixel* row = rows[y];
            if (row == nullptr) {
                below = nullptr;
                continue;
            }
            const int b = rowBins[y] < store.bins ? rowBins[y] : kNoSpectrumBin;
            if (below != nullptr && b == belowBin) {
                std::copy(below + x0, below + x1, row + x0);
            } else {
                for (int x = x0; x < x1; ++x)
                    row[x] = colourOf(b == kNoSpectrumBin ? noBinValue : store.Column(x)[b]);
            }
            below = row;
            belowBin = b;
        }
    }
}

// The same with the spectrogram's levels in `colours`, rows without a bin at
// the lowest level.
void WriteSpectrumRows(gdi::Dc& dc, const SpectrumColumns& store, const std::vector<int>& rowBins,
                       int columns, const LevelPixels& colours);

void PaintSpectrogram(PanelView& v, FeatExtr& rec);

}  // namespace kelvora
