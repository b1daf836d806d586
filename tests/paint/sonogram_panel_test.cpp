#include "paint/panels/sonogram_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analysis/frame/display_columns.h"
#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "online/engine/rec_sound.h"
#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"
#include "paint/state/display_analysis.h"
#include "paint/state/marked_span.h"
#include "platform/gdi/bitmap.h"

namespace kelvora {
namespace {

using testing::kBackground;

constexpr int kPanelH = 200;
using testing::kWhite;

int panelSpectrumCalls = 0;
int CountingPanelSpectrum(FrameAnalysis& a, const FrameTrack& samples, int centre, int16_t* out,
                          int bark, int n, int F) {
    ++panelSpectrumCalls;
    return ComputeFrameSpectrum(a, samples, centre, out, bark, n, F);
}

using testing::Sine;

// The spectrogram alone under the waveform, 0-8000 Hz over 200 rows, at 16 kHz
// with the display engine's 512-point frames.
class SpectrogramTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        ViewState& v = *view;
        v.memBitmaps[4].Create(2048, 1024);
        v.memDC[4].SelectBitmap(&v.memBitmaps[4]);
        v.showSpectrogram = 1;
        for (int r = 0; r < 4; ++r) SetAnalysisGeometry(myFeatExtr[r], 16000.0f);
        InitDisplayAnalysis();
        spectrogramSpectrum = &CountingPanelSpectrum;
        panelSpectrumCalls = 0;
    }
    void TearDown() override {
        spectrogramSpectrum = &ComputeFrameSpectrum;
        if (recsound.Exists()) recsound.Destroy();
        if (myMicArray.Exists()) myMicArray.Destroy();
        for (FeatExtr& rec : myFeatExtr) rec.options.echoGainBalance = 0;
        myFeatExtr[0].noiseSuppressor.diffSpectrum[1][40] = 0.0;
        InitDisplayAnalysis();
        PanelTest::TearDown();
    }
    // A paint after a change of the signal: columns recomputed and drawn.
    void Paint(bool signalChanged = true) {
        view->redrawAll = 1;
        if (signalChanged) view->spectrogramDirty = 1;
        PaintPanels(*view);
        W = view->panelRects[kSlotSpectrogram].width;
        ASSERT_EQ(view->panelRects[kSlotSpectrogram].height, kPanelH);
    }
    // The masked display of one array of `channels` channels, records 0.. as
    // its channels, the whole second shown.
    void PaintMaskedArray(int channels) {
        myMicArray.Construct();
        myMicArray[0].N_arraysignals = channels;
        numArrays = 1;
        curArray = 0;
        view->showMaskedSpectrogram = 1;
        ShowWindowOf(0, 15999);
        Paint();
    }
    // Pixel of the back buffer at column x, row y counted up from the bottom.
    gdi::Colour At(int x, int y) const { return view->memDC[4].GetPixel(x, kPanelH - y); }
    static bool GridRow(int y) {
        return kPanelH - y == kPanelH / 2 || kPanelH - y == kPanelH / 4 ||
               kPanelH - y == 3 * kPanelH / 4;
    }
    // Row (from the bottom) whose bin is b, 0-8000 Hz at N 512.
    static int RowOfBin(int b) {
        for (int y = 0; y <= kPanelH; ++y) {
            if (static_cast<int>(static_cast<float>(y) / kPanelH * 8000.0f * 512.0f / 16000.0f) ==
                b)
                return y;
        }
        return -1;
    }
    std::vector<gdi::Colour> Buffer() const {
        std::vector<gdi::Colour> pixels;
        for (int y = 0; y <= kPanelH; ++y) {
            for (int x = 0; x <= W; ++x) pixels.push_back(At(x, y));
        }
        return pixels;
    }
    // The darkest row of column x off the grid rows.
    int DarkestRow(int x) const {
        int best = -1, level = 256;
        for (int y = 0; y <= kPanelH; ++y) {
            if (GridRow(y)) continue;
            const int g = gdi::RedOf(At(x, y));
            if (g < level) level = g, best = y;
        }
        return best;
    }
    // The position whose spectrum column x shows: columns less than 80
    // samples after the last computed one repeat it.
    int ComputedPosition(int x, int viewEnd) const {
        int last = -80;
        for (int c = 0; c <= x; ++c) {
            const int pos = RoundHalfAway(static_cast<float>(c) / static_cast<float>(W) *
                                          static_cast<float>(viewEnd));
            if (pos >= last + 80) last = pos;
        }
        return last;
    }
    // The stored spectrum of `samples` at pos, as the panel computes it.
    static std::vector<int16_t> SpectrumAt(const FrameTrack& samples, int pos) {
        std::vector<int16_t> s(256);
        EXPECT_EQ(ComputeFrameSpectrum(displayAnalysis, samples, pos, s.data(), 0, 512, 512), 0);
        return s;
    }
    int W = 0;
};

TEST_F(SpectrogramTest, SineIsTheDarkestRowOfEveryColumn) {
    for (int fft : {512, 4096}) {
        SCOPED_TRACE(fft);
        displayAnalysis.fftSize = static_cast<short>(fft);
        LoadSignal(0, 16000, Sine(1000.0, 10000.0));
        ShowWindowOf(0, 15999);
        Paint();
        EXPECT_EQ(view->InfoField(1611).GetWindowText(), "8000 Hz");
        EXPECT_EQ(view->InfoField(1612).GetWindowText(), "0 Hz");
        EXPECT_EQ(myFeatExtr[0].options.displayFftSize, fft);
        EXPECT_EQ(myFeatExtr[0].options.displayWindowLength, fft);
        EXPECT_EQ(myFeatExtr[0].options.displayStep, 80);
        EXPECT_EQ(view->specColumns.bins, fft / 2);
        EXPECT_EQ(view->specColumns.columns, W + 1);
        EXPECT_EQ(view->spectrogramDirty, 0);
        for (int x = 0; x <= W; ++x) EXPECT_NEAR(DarkestRow(x), 25, 1) << x;
    }
    // The window shows the buffer at the panel's place (off the selection lines at 0).
    const PanelRect& r = view->panelRects[kSlotSpectrogram];
    for (int x : {W / 3, W / 2, W - 5}) EXPECT_EQ(view->Pixel(r.left + x, r.baseY - 25), At(x, 25));
}

TEST_F(SpectrogramTest, ComputesOneSpectrumPerReuseDistance) {
    LoadSignal(0, 16000, Sine(1000.0, 10000.0));
    SizePanelsTo(1000);
    ShowWindowOf(0, 1000);
    Paint();
    ASSERT_EQ(W, 1000);
    EXPECT_EQ(panelSpectrumCalls, 13);  // positions 0, 80, ..., 960

    // An empty view: column 0 everywhere.
    panelSpectrumCalls = 0;
    ShowWindowOf(500, 500);
    Paint();
    EXPECT_EQ(panelSpectrumCalls, 1);
    for (int x = 1; x <= W; ++x) {
        ASSERT_TRUE(std::equal(view->specColumns.Column(0), view->specColumns.Column(1),
                               view->specColumns.Column(x)))
            << x;
    }
}

TEST_F(SpectrogramTest, RepaintWithoutChangeKeepsColumnsAndPixels) {
    LoadSignal(0, 16000, Sine(1000.0, 10000.0));
    ShowWindowOf(0, 15999);
    Paint();
    const std::vector<gdi::Colour> before = Buffer();
    const std::vector<int16_t> columns = view->specColumns.values;
    // A new signal that the paint is not told of.
    LoadSignal(0, 16000, Sine(3000.0, 10000.0));
    panelSpectrumCalls = 0;
    Paint(false);
    EXPECT_EQ(panelSpectrumCalls, 0);
    EXPECT_EQ(view->specColumns.values, columns);
    EXPECT_EQ(Buffer(), before);
}

TEST_F(SpectrogramTest, RunningEngineStoresColumnsButDrawsNone) {
    LoadSignal(0, 16000, Sine(1000.0, 10000.0));
    ShowWindowOf(0, 15999);
    Paint();
    recsound.Construct();
    recsound->runFlag = 1;
    LoadSignal(0, 16000, Sine(3000.0, 10000.0));
    Paint();
    // The store holds the new sine (bin 96), the buffer no spectrum.
    const int16_t* column = view->specColumns.Column(W / 2);
    EXPECT_EQ(std::max_element(column, column + 256) - column, 96);
    const std::vector<gdi::Colour> blank = Buffer();
    for (int y = 0; y <= kPanelH; ++y) {
        if (GridRow(y)) continue;
        for (int x = 0; x <= W; ++x) ASSERT_EQ(At(x, y), kBackground) << x << "," << y;
    }
    // Another change while it runs leaves every pixel.
    LoadSignal(0, 16000, Sine(5000.0, 10000.0));
    Paint();
    EXPECT_EQ(Buffer(), blank);
    EXPECT_EQ(
        std::max_element(view->specColumns.Column(W / 2), view->specColumns.Column(W / 2) + 256) -
            view->specColumns.Column(W / 2),
        160);
}

TEST_F(SpectrogramTest, GridAndWhiteColumnsOfATooShortRecord) {
    LoadSignal(0, 300, Sine(1000.0, 10000.0));
    ShowWindowOf(0, 299);
    // Stale levels from an earlier signal must not show through.
    Paint();
    for (int y = 0; y <= kPanelH; ++y) {
        for (int x = 0; x <= W; ++x) {
            const gdi::Colour c = At(x, y);
            if (GridRow(y)) {
                ASSERT_TRUE(c == kWhite || c == gdi::Rgb(0, 0, 0)) << x << "," << y;
            } else {
                ASSERT_EQ(c, kWhite) << x << "," << y;
            }
        }
    }
    for (int y : {kPanelH / 2, kPanelH / 4, 3 * kPanelH / 4}) {
        int black = 0;
        for (int x = 0; x < W; ++x) black += At(x, y) == gdi::Rgb(0, 0, 0);
        EXPECT_GT(black, W / 3) << y;
        EXPECT_LT(black, W) << y;  // dotted
    }
}

TEST_F(SpectrogramTest, MaskedStereoShowsTheDominatingSecondChannelInBlue) {
    LoadSignal(0, 16000, Sine(500.0, 3000.0));
    const std::function<int(int)> right = Sine(2000.0, 3000.0);
    for (int i = 0; i < 16000; ++i) myFeatExtr[0].samples2[i] = static_cast<int16_t>(right(i));
    myFeatExtr[0].nChannels = 2;
    ShowWindowOf(0, 15999);
    view->showMaskedSpectrogram = 1;
    Paint();

    const int x = W / 2;
    const int pos = ComputedPosition(x, 15999);
    const std::vector<int16_t> s1 = SpectrumAt(myFeatExtr[0].samples, pos);
    const std::vector<int16_t> s2 = SpectrumAt(myFeatExtr[0].samples2, pos);
    for (int b : {61, 62, 65, 66}) {  // around 2 kHz, off the grid row
        ASSERT_GE(RowOfBin(b), 0);
        const gdi::Colour c = At(x, RowOfBin(b));
        const int g = gdi::RedOf(c);
        EXPECT_LT(g, 234) << b;
        EXPECT_EQ(c, gdi::Rgb(g, 127 + g / 2, 255)) << b;
    }
    // 500 Hz: the painted channel's own grey.
    const gdi::Colour own = At(x, RowOfBin(16));
    EXPECT_EQ(gdi::RedOf(own), gdi::BlueOf(own));
    EXPECT_LT(gdi::RedOf(own), 100);
    int quiet = 0;
    for (int y = 0; y <= kPanelH; ++y) {
        const int b = std::min(static_cast<int>(static_cast<float>(y) / kPanelH * 256.0f), 255);
        if (GridRow(y) || s1[b] >= 0 || s2[b] >= 0) continue;
        EXPECT_EQ(At(x, y), gdi::Rgb(234, 234, 234)) << y;
        ++quiet;
    }
    EXPECT_GT(quiet, 20);
}

TEST_F(SpectrogramTest, MaskedSecondRecordIsCompensatedBeforeTheComparison) {
    LoadSignal(0, 16000, Sine(1250.0, 4000.0));
    LoadSignal(1, 16000, Sine(1250.0, 3000.0));
    ShowWindowOf(0, 15999);
    view->showMaskedSpectrogram = 1;
    Paint();
    const int y = RowOfBin(40);
    EXPECT_EQ(gdi::BlueOf(At(W / 2, y)), gdi::RedOf(At(W / 2, y))) << "record 0 dominates";
    // A curve of +5.7 dB at 1250 Hz adds 500 and makes record 1 dominate.
    myFeatExtr[0].noiseSuppressor.diffSpectrum[1][40] = 5.7;
    Paint();
    EXPECT_EQ(gdi::BlueOf(At(W / 2, y)), 255);
    EXPECT_NE(gdi::RedOf(At(W / 2, y)), 255);
}

TEST_F(SpectrogramTest, MaskedArrayColoursEachBinByTheLoudestChannel) {
    // Channel 0 loudest at 1250 Hz, 1 at 2500 Hz, 2 at 3750 Hz; at 5000 Hz
    // channel 3 is loudest and channel 1 the loudest of 0..2.
    LoadSignal(0, 16000, Sine(1250.0, 3000.0));
    LoadSignal(1, 16000, [](int i) { return Sine(2500.0, 3000.0)(i) + Sine(5000.0, 1000.0)(i); });
    LoadSignal(2, 16000, Sine(3750.0, 3000.0));
    LoadSignal(3, 16000, Sine(5000.0, 3000.0));
    PaintMaskedArray(4);

    const int x = W / 2;
    auto level = [&](int k, int b) { return view->channelSpecColumns[k].Column(x)[b]; };
    auto shade = [&](int k, int b) { return SpectrogramShade(level(k, b)); };
    int g = shade(0, 40);
    EXPECT_EQ(At(x, RowOfBin(40)), gdi::Rgb(g, 127 + g / 2, 255));
    g = shade(1, 80);
    EXPECT_EQ(At(x, RowOfBin(80)), gdi::Rgb(127 + g / 2, g, g));
    g = shade(2, 120);
    EXPECT_EQ(At(x, RowOfBin(120)), gdi::Rgb(g, 190 + g / 4, g));
    ASSERT_GT(level(3, 160), level(1, 160));
    ASSERT_GT(level(1, 160), level(0, 160));
    g = shade(1, 160);
    EXPECT_EQ(At(x, RowOfBin(160)), gdi::Rgb(127 + g / 2, g, g));
    // The stored values: the painted channel 0 where it leads, else the level
    // of the last channel above it, negated (weak leaks of other channels
    // above channel 0's own leak count as well).
    auto stored = [&](int b) {
        int v = level(0, b);
        for (int k = 1; k < 4; ++k) {
            if (level(0, b) < level(k, b)) v = -level(k, b);
        }
        return v;
    };
    EXPECT_EQ(view->specColumns.Column(x)[40], level(0, 40));
    ASSERT_GT(level(1, 80), level(0, 80));
    EXPECT_EQ(view->specColumns.Column(x)[80], stored(80));
    EXPECT_NE(view->specColumns.Column(x)[80], level(0, 80));
    EXPECT_EQ(view->specColumns.Column(x)[160], -level(3, 160));
}

TEST_F(SpectrogramTest, ArrayChannelsBeyondTheStoreAreLeftOutWithOneMessage) {
    LoadSignal(0, 16000, Sine(1250.0, 10000.0));
    ::testing::internal::CaptureStderr();
    PaintMaskedArray(20);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("20 channels"), std::string::npos) << err;
    EXPECT_EQ(view->channelSpecColumns[15].columns, W + 1);
}

TEST_F(SpectrogramTest, NyquistRowShowsTheTopBinAndRowsAboveItAreWhite) {
    LoadSignal(0, 16000, Sine(7968.75, 3000.0));  // bin 255, the highest written
    ShowWindowOf(0, 15999);
    Paint();
    const int x = W / 2;
    const int top = gdi::RedOf(At(x, kPanelH));
    EXPECT_EQ(top, SpectrogramShade(std::min<int>(view->specColumns.Column(x)[255], 9000)));
    EXPECT_LT(top, 100);

    // 0-9000 Hz: the rows above 8000 Hz hold no bin.
    view->PanelSpin(1408).SetPos(90);
    Paint();
    EXPECT_EQ(view->InfoField(1611).GetWindowText(), "9000 Hz");
    for (int y = 180; y <= kPanelH; ++y) EXPECT_EQ(At(x, y), kWhite) << y;
    EXPECT_LT(gdi::RedOf(At(x, 177)), 100);  // 7965 Hz
}

TEST_F(SpectrogramTest, MultiSpectrogramModeWritesTheLabelsOnly) {
    LoadSignal(0, 16000, Sine(1000.0, 3000.0));
    ShowWindowOf(0, 15999);
    view->showSpectrogram = 2;
    view->memDC[4].FillSolidRect({0, 0, 300, 300}, kBackground);
    view->redrawAll = 1;
    view->spectrogramDirty = 1;
    PaintPanels(*view);
    EXPECT_EQ(view->InfoField(1611).GetWindowText(), "8000 Hz");
    EXPECT_EQ(view->specColumns.columns, 0);
    // The per-array step after it clears the flag, also without arrays.
    EXPECT_EQ(view->spectrogramDirty, 0);
    EXPECT_EQ(view->memDC[4].GetPixel(100, 100), kBackground);
}

// The rows as written pixel by pixel: row y (scan line h - y) takes
// colourOf of bin rowBins[y] of each column, noBinValue where it has none.
struct ColumnRowsCase {
    std::string name;
    std::vector<int> rowBins;
    int columns;  // asked for
    int width;    // of the buffer
    int height;   // of the buffer
};

TEST(WriteColumnRows, WritesEachRowsBinOfEveryColumn) {
    constexpr int kBins = 6;
    constexpr int kStoreColumns = 150;
    SpectrumColumns store;
    store.Resize(kStoreColumns, kBins);
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> level(-300, 300);
    for (int16_t& v : store.values) v = static_cast<int16_t>(level(gen));
    auto colourOf = [](int value) {
        return gdi::PixelOf(gdi::Rgb(value & 255, (value >> 8) & 255, 7));
    };
    constexpr int kNoBinValue = 999;
    const int none = kNoSpectrumBin;
    // Runs of rows on one bin, rows without a bin, bins beyond the store's.
    const std::vector<int> runs = {0, 0, 0, 1, 2, 2, 5, 5, 6, 7, 7, none, none, 3, 3, 3, 4};
    const ColumnRowsCase cases[] = {
        {"rows in runs, blocks of columns", runs, kStoreColumns, 200, 17},
        {"buffer narrower than the columns", runs, kStoreColumns, 70, 17},
        {"buffer lower than the rows", runs, 100, 100, 9},
        {"one bin per row", {0, 1, 2, 3, 4, 5}, 40, 40, 6},
        {"rows without a bin only", {none, none, none}, 20, 20, 3},
    };
    constexpr gdi::Pixel kUnwritten = gdi::PixelOf(gdi::Rgb(1, 2, 3));
    for (const ColumnRowsCase& c : cases) {
        gdi::Bitmap bitmap(c.width, c.height);
        gdi::Dc dc;
        dc.SelectBitmap(&bitmap);
        dc.FillSolidRect(gdi::RectAt(0, 0, c.width, c.height), gdi::ColourOf(kUnwritten));
        WriteColumnRows(dc, store, c.rowBins, c.columns, kNoBinValue, colourOf);
        const int h = static_cast<int>(c.rowBins.size()) - 1;
        const int columns = std::min({c.columns, c.width, kStoreColumns});
        for (int line = 0; line < c.height; ++line) {
            const gdi::Pixel* written = dc.ScanLine(line);
            const int y = h - line;
            for (int x = 0; x < c.width; ++x) {
                gdi::Pixel expected = kUnwritten;
                if (y >= 0 && x < columns) {
                    const int b = c.rowBins[y];
                    expected = colourOf(b == none || b >= kBins ? kNoBinValue : store.Column(x)[b]);
                }
                ASSERT_EQ(written[x], expected) << c.name << ": " << x << "," << line;
            }
        }
        dc.SelectBitmap(nullptr);
    }
}

}  // namespace
}  // namespace kelvora
