#include "paint/panels/sonogram_panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/frame/display_columns.h"
#include "analysis/record/record_edits.h"
#include "array/core/mic_array.h"
#include "base/control_ids.h"
#include "dsp/noise_suppressor.h"
#include "online/engine/rec_sound.h"
#include "paint/panels/sonogram_overlays.h"
#include "paint/state/display_analysis.h"
#include "paint/state/display_model.h"
#include "paint/state/marked_span.h"
#include "paint/state/palette.h"

namespace kelvora {

FrameSpectrumRoutine spectrogramSpectrum = &ComputeFrameSpectrum;

namespace {

constexpr int kChannelSlots =
    static_cast<int>(std::tuple_size_v<decltype(ViewState::channelSpecColumns)>);
constexpr int kNoBin = kNoSpectrumBin;
constexpr int kDrawBlock = 64;  // columns drawn together

int Clamped(int value) {
    return std::clamp(value, -kSpecLevelLimit, kSpecLevelLimit);
}

// The shade of a bin where another channel dominates (masked, no arrays).
int DominatedShade(int value) {
    const int g = (1000 - value) * 255 / 12000;
    return std::clamp(255 - g, 0, 255);
}

gdi::Pixel Grey(int g) {
    return gdi::PixelOf(gdi::Rgb(g, g, g));
}
gdi::Pixel BlueTint(int g) {
    return gdi::PixelOf(gdi::Rgb(g, 127 + g / 2, 255));
}
gdi::Pixel RedTint(int g) {
    return gdi::PixelOf(gdi::Rgb(127 + g / 2, g, g));
}
gdi::Pixel GreenTint(int g) {
    return gdi::PixelOf(gdi::Rgb(g, 190 + g / 4, g));
}

// Pixel colours of every stored level: grey, and grey with the blue tint for
// the negative levels of the masked display.
struct LevelColours {
    LevelPixels grey;
    LevelPixels masked;
};

const LevelColours& Colours() {
    static const LevelColours colours = [] {
        LevelColours c;
        for (int v = -kSpecLevelLimit; v <= kSpecLevelLimit; ++v) {
            c.grey[v + kSpecLevelLimit] = Grey(SpectrogramShade(v));
            c.masked[v + kSpecLevelLimit] =
                v < 0 ? BlueTint(DominatedShade(v)) : Grey(SpectrogramShade(v));
        }
        return c;
    }();
    return colours;
}

bool EngineRunning() {
    return recsound.Exists() && recsound->runFlag == 1;
}

bool FirstArrayIdle() {
    return !myMicArray.Exists() || myMicArray[0].locRunState == 0;
}

// Channels of the current array, 0 without arrays.
int CurrentArrayChannels() {
    if (numArrays <= 0 || !myMicArray.Exists() || curArray < 0 || curArray >= kMicArrays) return 0;
    return std::max(myMicArray[curArray].N_arraysignals, 0);
}

// Compensation curve `curve` of a record at `bin`, dB (each masked mode
// rounds it its own way); bins beyond the curve's 512 add nothing.
double CurveAt(const DisplayRecord& rec, int curve, int bin) {
    if (curve < 0 || curve >= NoiseSuppressor::kChannels || bin >= NoiseSuppressor::kBins) return 0;
    return std::clamp(rec.noiseSuppressor.diffSpectrum[curve][bin], -1.0e4, 1.0e4);
}

// The record's display words, set on every column pass: FFT size and frame
// length from the display engine, reuse distance 5 ms of its rate.
void FollowDisplayEngine(FeatExtr& rec) {
    const short n = displayAnalysis.fftSize;
    SetDisplayWords(rec, n, n,
                    static_cast<short>(0.005 * static_cast<double>(displayGeometry.sampfreq)));
}

void SetFrequencyBoxes(PanelView& v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f Hz", static_cast<double>(v.specFreqRange.upper));
    v.InfoField(kBoxSpecUpper).SetWindowText(text);
    std::snprintf(text, sizeof text, "%.0f Hz", static_cast<double>(v.specFreqRange.lower));
    v.InfoField(kBoxSpecLower).SetWindowText(text);
}

// One column pass over pixel columns 0..W: spectra computed at most once per
// reuse distance, the columns stored and, unless the online engine runs,
// drawn into the back buffer.
class ColumnPass {
  public:
    ColumnPass(PanelView& v, const DisplayRecord& rec, int w, int h)
        : v_(v), rec_(rec), w_(w), h_(h), dc_(v.memDC[4]) {
        n_ = rec.options.displayFftSize;
        half_ = std::clamp(n_ / 2, 1, FrameAnalysis::kBuffer / 2);
        step_ = rec.options.displayStep;
        masked_ = v.showMaskedSpectrogram == 1;
        bark_ = v.showBarkSpectrogram == 1 ? 1 : 0;
        if (masked_ && numArrays > 0) UseArrayChannels();
        for (int k = 0; k < ShownRecordCount(); ++k) {
            if (rec.SameRecord(ShownRecord(k))) painted_ = k;
        }
        primary_.resize(half_);
        second_.resize(half_);
        v.specColumns.Resize(w + 1, half_);
        for (int k = 0; k < channels_; ++k) v.channelSpecColumns[k].Resize(w + 1, half_);
    }

    void Run() {
        int last = v_.viewStart - step_;
        for (int x = 0; x <= w_; ++x) {
            const float q = static_cast<float>(x) / static_cast<float>(w_);
            const int pos =
                v_.viewStart + RoundHalfAway(q * static_cast<float>(v_.viewEnd - v_.viewStart));
            if (pos < last + step_) {
                if (x > 0) CopyLeftColumn(x);
            } else {
                ComputeColumn(x, pos);
                last = pos;
            }
        }
        if (EngineRunning()) return;
        PrepareRows();
        const int columns = std::min(w_ + 1, dc_.Width());
        if (!arrays_) {
            WriteSpectrumRows(dc_, v_.specColumns, bins_, columns,
                              masked_ ? Colours().masked : Colours().grey);
            return;
        }
        // Drawn in blocks of columns, row by row, so that writes run along
        // the scan lines.
        for (int x0 = 0; x0 < columns; x0 += kDrawBlock) {
            const int x1 = std::min(x0 + kDrawBlock, columns);
            for (int y = 0; y <= h_; ++y) {
                if (rows_[y] != nullptr) DrawDominantChannels(y, x0, x1);
            }
        }
    }

  private:
    void UseArrayChannels() {
        const int count = CurrentArrayChannels();
        if (count > kChannelSlots) {
            std::fprintf(stderr,
                         "[spectrogram] the array has %d channels; channels %d and above are not "
                         "shown\n",
                         count, kChannelSlots);
        }
        arrays_ = true;
        channels_ = std::min(count, kChannelSlots);
        channelLoaded_.assign(channels_, false);
        channelLevels_.assign(channels_, std::vector<int>(half_));
        for (int k = 0; k < channels_; ++k) channelLoaded_[k] = ShownRecord(k).nChannels > 0;
    }

    // Spectrum of `samples` at pos into out; a signal shorter than the frame
    // gives the lowest level everywhere.
    void Spectrum(const FrameTrack& samples, int pos, int16_t* out) {
        if (spectrogramSpectrum(displayAnalysis, samples, pos, out, bark_, n_, n_) != 0)
            std::fill(out, out + half_, static_cast<int16_t>(-kSpecLevelLimit));
    }

    void ComputeColumn(int x, int pos) {
        Spectrum(rec_.samples, pos, primary_.data());
        int16_t* column = v_.specColumns.Column(x);
        if (!masked_) {
            for (int i = 0; i < half_; ++i) column[i] = static_cast<int16_t>(Clamped(primary_[i]));
        } else if (!arrays_) {
            MaskedAgainstSecond(pos, column);
        } else {
            MaskedAgainstChannels(x, pos, column);
        }
    }

    // The other record of a stereo pair (record 1 compensated for record 0),
    // else the record's own second channel.
    void MaskedAgainstSecond(int pos, int16_t* column) {
        const FrameTrack* other = &rec_.samples2;
        int curve = -1;
        if (ShownRecord(1).nChannels > 0) {
            if (painted_ == 1) other = &ShownRecord(0).samples;
            if (painted_ == 0) {
                other = &ShownRecord(1).samples;
                curve = 1;
            }
        }
        Spectrum(*other, pos, second_.data());
        const int mask = rec_.options.echoGainBalance;
        for (int i = 0; i < half_; ++i) {
            int s2 = second_[i];
            if (curve >= 0) s2 += 100 * static_cast<int>(CurveAt(ShownRecord(0), curve, i));
            const int s1 = primary_[i];
            const int value = s1 < s2 + mask ? std::min(0, -s2) : std::max(s1, 0);
            column[i] = static_cast<int16_t>(Clamped(value));
        }
    }

    // Each loaded channel's raw spectrum into its slot, compensated for the
    // comparison; a bin takes the negated level of the last channel that
    // dominates the painted one.
    void MaskedAgainstChannels(int x, int pos, int16_t* column) {
        for (int k = 0; k < channels_; ++k) {
            int16_t* slot = v_.channelSpecColumns[k].Column(x);
            if (!channelLoaded_[k]) {
                std::fill(slot, slot + half_, static_cast<int16_t>(-kSpecLevelLimit));
                continue;
            }
            Spectrum(ShownRecord(k).samples, pos, slot);
            std::vector<int>& levels = channelLevels_[k];
            for (int i = 0; i < half_; ++i)
                levels[i] = slot[i] + static_cast<int>(100.0 * CurveAt(ShownRecord(k), k, i));
        }
        const bool own = painted_ >= 0 && painted_ < channels_ && channelLoaded_[painted_];
        const int mask = rec_.options.echoGainBalance;
        for (int i = 0; i < half_; ++i) {
            const int sp = own ? channelLevels_[painted_][i] : primary_[i];
            int value = sp;
            for (int k = 0; k < channels_; ++k) {
                if (k == painted_ || !channelLoaded_[k]) continue;
                if (sp < channelLevels_[k][i] + mask) value = -channelLevels_[k][i];
            }
            column[i] = static_cast<int16_t>(Clamped(value));
        }
    }

    void CopyLeftColumn(int x) {
        std::copy_n(v_.specColumns.Column(x - 1), half_, v_.specColumns.Column(x));
        for (int k = 0; k < channels_; ++k) {
            SpectrumColumns& slot = v_.channelSpecColumns[k];
            std::copy_n(slot.Column(x - 1), half_, slot.Column(x));
        }
    }

    // The scan line and the bin of every row y = 0..H (counted upwards).
    void PrepareRows() {
        rows_.assign(h_ + 1, nullptr);
        for (int y = 0; y <= h_; ++y) rows_[y] = dc_.ScanLine(h_ - y);
        bins_ = SpectrogramRowBins(v_.specFreqRange, rec_.sampfreq, n_, half_, h_);
    }

    // The loudest raw channel of the row's bin: blue for channel 0, red for
    // 1, green for 2; a louder channel 3 or above keeps the colour before it.
    void DrawDominantChannels(int y, int x0, int x1) {
        const int b = bins_[y];
        for (int x = x0; x < x1; ++x) {
            auto level = [&](int k) {
                return b == kNoBin ? -kSpecLevelLimit
                                   : static_cast<int>(v_.channelSpecColumns[k].Column(x)[b]);
            };
            int s = channels_ > 0 ? level(0) : -kSpecLevelLimit;
            gdi::Pixel colour = BlueTint(SpectrogramShade(s));
            for (int k = 1; k < channels_; ++k) {
                const int value = level(k);
                if (value <= s) continue;
                s = value;
                const int g = SpectrogramShade(s);
                if (k == 1) colour = RedTint(g);
                if (k == 2) colour = GreenTint(g);
            }
            rows_[y][x] = colour;
        }
    }

    PanelView& v_;
    const DisplayRecord rec_;
    int w_, h_;
    gdi::Dc& dc_;
    int n_ = 0, half_ = 1, step_ = 0;
    int bark_ = 0;
    bool masked_ = false;
    bool arrays_ = false;
    int channels_ = 0;
    int painted_ = -1;
    std::vector<bool> channelLoaded_;
    std::vector<std::vector<int>> channelLevels_;  // compensated channel spectra
    std::vector<int16_t> primary_, second_;
    std::vector<gdi::Pixel*> rows_;
    std::vector<int> bins_;
};

void DrawGrid(gdi::Dc& dc, int w, int h) {
    dc.SelectPen(&penDotBlack);
    for (int y : {h / 2, h - h / 4, h - 3 * h / 4}) {
        dc.MoveTo(0, y);
        dc.LineTo(w, y);
    }
}

}  // namespace

int SpectrogramShade(int value) {
    const int g = (value + 1000) * 255 / 12000;
    return std::clamp(255 - g, 0, 255);
}

const LevelPixels& GreyLevelPixels() {
    return Colours().grey;
}

std::vector<int> SpectrogramRowBins(ValueRange range, float fs, int n, int bins, int h) {
    std::vector<int> rowBins(std::max(h + 1, 0), kNoBin);
    if (!(fs > 0.0f) || bins <= 0) return rowBins;
    for (int y = 0; y <= h; ++y) {
        const float f = range.lower +
                        static_cast<float>(y) / static_cast<float>(h) * (range.upper - range.lower);
        const float bin = f * static_cast<float>(n) / fs;
        if (!(bin >= 0.0f) || bin > static_cast<float>(bins)) continue;
        // The Nyquist row shows the highest bin the spectrum has.
        rowBins[y] = std::min(static_cast<int>(bin), bins - 1);
    }
    return rowBins;
}

void WriteSpectrumRows(gdi::Dc& dc, const SpectrumColumns& store, const std::vector<int>& rowBins,
                       int columns, const LevelPixels& colours) {
    WriteColumnRows(dc, store, rowBins, columns, -kSpecLevelLimit,
                    [&](int value) { return colours[value + kSpecLevelLimit]; });
}

void PaintSpectrogram(PanelView& v, FeatExtr& rec) {
    if (v.showSpectrogram <= 0) return;
    SetFrequencyBoxes(v);
    if (v.showSpectrogram != 1) return;

    const PanelRect& slot = v.panelRects[kSlotSpectrogram];
    const int w = slot.width;
    const int h = slot.height;
    if (w <= 0 || h <= 0) return;
    gdi::Dc& dc = v.memDC[4];
    if (v.spectrogramDirty == 1 && FirstArrayIdle()) {
        dc.SelectPen(&v.penBackground);
        dc.SelectBrush(&v.brushBackground);
        dc.Rectangle(0, 0, w + 1, h + 1);
    }
    const bool redraw = v.redrawAll != 0 || v.panelDirty[kDirtySpectrogram] != 0;
    if (redraw) {
        FollowDisplayEngine(rec);
        if (v.spectrogramDirty == 1) ColumnPass(v, rec, w, h).Run();
        v.spectrogramDirty = 0;
    }
    DrawGrid(dc, w, h);
    PaintSpectrogramOverlays(v, rec, dc, w, h);
    if (redraw) v.ClientDc().BitBlt(slot.left, slot.baseY - h, w + 1, h + 1, dc, 0, 0);
}

}  // namespace kelvora
