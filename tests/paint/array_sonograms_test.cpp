/*
 * Builds microphone arrays from synthetic signals, paints them through PaintPanels and reads the
 * pixels back from back buffer 4. The fixture puts a counting wrapper into the function pointer
 * arraySpectrogramSpectrum, which separates repaints that compute columns from repaints that show
 * stored ones. A test calls MakeArray first, then AddSource, because MakeArray resets the source
 * tables. Paint comes last and also sets W, on which the column helpers depend. Arrays, engine,
 * hook and counter are globals, so SetUp prepares them for each test and TearDown takes down the
 * hook and the objects.
 */
#include "paint/panels/array_sonograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "analysis/frame/display_columns.h"
#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "online/engine/rec_sound.h"
#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"
#include "paint/state/display_analysis.h"

namespace kelvora {
namespace {

using testing::kBackground;

// Rows of one panel. Row kH itself is the 0 Hz line, so scans over a column run to kH inclusive.
constexpr int kH = 200;
using testing::kWhite;

// Kept outside the fixture because the hook is a plain function pointer and carries no state.
// Tests set it to zero again before a second paint.
int spectrumCalls = 0;
// Forwards its arguments unchanged, so the painted pixels are those of the normal computation.
int CountingSpectrum(FrameAnalysis& a, const int16_t* samples, int centre, int16_t* out, int mask,
                     int bark, int n, int F, int count) {
    ++spectrumCalls;
    return ComputeMaskedFrameSpectrum(a, samples, centre, out, mask, bark, n, F, count);
}

using testing::Sine;

// Multi-spectrogram mode over the waveform: one panel per array, 200 rows of
// 0-8000 Hz, the arrays' channels filled in code.
class ArraySpectrogramTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        ViewState& v = *view;
        UseBackBuffer(4);
        v.showSpectrogram = 2;
        SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
        SetAnalysisGeometry(myFeatExtr[1], 16000.0f);
        InitDisplayAnalysis();
        myMicArray.Construct();
        arraySpectrogramSpectrum = &CountingSpectrum;
        spectrumCalls = 0;
        // The record itself is silent, so any dark row in a panel must come from an array's
        // channel.
        LoadSignal(0, 16000, [](int) { return 0; });
        ShowWindowOf(0, 15999);
    }
    void TearDown() override {
        // Without this, tests that run later in the same process would go on computing through the
        // counter.
        arraySpectrogramSpectrum = &ComputeMaskedFrameSpectrum;
        // Only the running-engine test constructs it.
        if (recsound.Exists()) recsound.Destroy();
        myMicArray.Destroy();
        InitDisplayAnalysis();
        PanelTest::TearDown();
    }
    // Array k with `channels` channels of n samples from `sample`, blocks of 1600.
    static void MakeArray(int k, int channels, int n, const std::function<int(int)>& sample) {
        MicArray& a = myMicArray[k];
        a.N_arraysignals = channels;
        a.nstotal = n;
        a.BLOCK_LENGTH = 1600;
        a.signals.assign(channels, std::vector<int16_t>(n));
        for (auto& channel : a.signals) {
            for (int i = 0; i < n; ++i) channel[i] = static_cast<int16_t>(sample(i));
        }
        // One block more than the full ones: 16000 samples give 11 blocks, 0 to 10. Each block has
        // room for four sources.
        const int blocks = n / 1600 + 1;
        a.sourceCount.assign(blocks, 0);
        a.azimuth.assign(blocks, std::vector<int16_t>(4, -10000));
        a.elevation.assign(blocks, std::vector<int16_t>(4, -10000));
        // The count only grows, so filling array 0 again leaves array 1 in use.
        numArrays = std::max(numArrays, k + 1);
    }
    // Appends to the block's next free slot. Angles are tenths of a degree, and a block takes at
    // most four sources, the size MakeArray gave its slots.
    static void AddSource(int k, int block, int azimuth, int elevation) {
        MicArray& a = myMicArray[k];
        const int j = a.sourceCount[block]++;
        a.azimuth[block][j] = static_cast<int16_t>(azimuth);
        a.elevation[block][j] = static_cast<int16_t>(elevation);
    }
    // Redraws everything in either case. With signalChanged false the dirty flag is left alone, so
    // the paint can use the stored columns.
    void Paint(bool signalChanged = true) {
        view->redrawAll = 1;
        if (signalChanged) view->spectrogramDirty = 1;
        PaintPanels(*view);
        W = view->panelRects[kSlotSpectrogram].width;
    }
    // Back buffer pixel at column x, row y from the top.
    gdi::Colour At(int x, int y) const { return view->memDC[4].GetPixel(x, y); }
    // Row by row, with both edges included. Two snapshots compare pixel by pixel only if W was the
    // same for both.
    std::vector<gdi::Colour> Buffer() const {
        std::vector<gdi::Colour> pixels;
        for (int y = 0; y <= kH; ++y) {
            for (int x = 0; x <= W; ++x) pixels.push_back(At(x, y));
        }
        return pixels;
    }
    // The box holding the pixels of colour c near (x, y), as left, top, right, bottom.
    gdi::Rect BoxOf(gdi::Colour c, int x, int y) const {
        // Starts inside out, so a search without a match returns right = -1, which the callers
        // read as "not found".
        gdi::Rect box{1 << 20, 1 << 20, -1, -1};
        for (int yy = y - 5; yy <= y + 5; ++yy) {
            for (int xx = x - 5; xx <= x + 5; ++xx) {
                if (At(xx, yy) != c) continue;
                box.left = std::min(box.left, xx);
                box.top = std::min(box.top, yy);
                box.right = std::max(box.right, xx);
                box.bottom = std::max(box.bottom, yy);
            }
        }
        return box;
    }
    // The column of block b in the second's view (blocks 0..9).
    int BlockX(int b) const { return static_cast<int>(static_cast<float>(b) / 9.0f * W); }
    // Zero until the first Paint, so BlockX and Buffer mean nothing before it.
    int W = 0;
};

TEST_F(ArraySpectrogramTest, SourcesStandAtTheirAzimuthInTheirElevationColour) {
    MakeArray(0, 2, 16000, [](int) { return 0; });
    AddSource(0, 3, 900, 300);
    // 270 degrees is the same direction as -90: row 150 of 200, while 900 in the same block lands
    // at row 50.
    AddSource(0, 3, 2700, 300);
    // 700 and 699 lie on either side of a colour limit at 70 degrees, and -1 lies just below the
    // horizon.
    AddSource(0, 5, 0, 700);
    AddSource(0, 6, 0, 699);
    AddSource(0, 7, 0, -1);
    view->showDetectedSources = 1;
    Paint();
    ASSERT_EQ(view->panelRects[kSlotSpectrogram].height, kH);

    const gdi::Colour blue = gdi::Rgb(50, 50, 255);
    struct Case {
        int block, row;
        gdi::Colour colour;
    };
    // Rows from the top: +90 degrees a quarter above the middle, -90 a quarter below.
    for (const Case& c :
         {Case{3, kH / 4, blue}, Case{3, 3 * kH / 4, blue}, Case{5, kH / 2, gdi::Rgb(255, 50, 50)},
          Case{6, kH / 2, gdi::Rgb(255, 50, 255)}, Case{7, kH / 2, gdi::Rgb(50, 255, 50)}}) {
        SCOPED_TRACE(c.block);
        const int x = BlockX(c.block);
        const gdi::Rect box = BoxOf(c.colour, x, c.row);
        // The box is four pixels wide and high, from x - 2 to x + 1, so it is not symmetric about
        // x.
        EXPECT_EQ(box.left, x - 2);
        EXPECT_EQ(box.right, x + 1);
        EXPECT_EQ(box.top, c.row - 2);
        EXPECT_EQ(box.bottom, c.row + 1);
        EXPECT_EQ(At(x, c.row), kWhite);  // a circle, not a dot
    }
    // Off: no circles.
    view->showDetectedSources = 0;
    Paint(false);
    EXPECT_EQ(BoxOf(blue, BlockX(3), kH / 4).right, -1);
}

TEST_F(ArraySpectrogramTest, RadioButtonsBesidePanelsAndHiddenWithTheSpectrogramOff) {
    MakeArray(0, 2, 16000, Sine(1000.0, 8000.0));
    MakeArray(1, 2, 16000, Sine(1000.0, 8000.0));
    Paint();
    for (int k = 0; k < 2; ++k) {
        const PanelRect& r = view->panelRects[kSlotSpectrogram + k];
        EXPECT_EQ(testing::TestPanelView::Place(view->arrayButtons[k]),
                  gdi::RectAt(r.left - 20, r.baseY - kH + 2, 20, 20))
            << k;
    }
    // The second panel's top lies ten rows below the first one's bottom line.
    EXPECT_EQ(view->panelRects[kSlotSpectrogram + 1].baseY - kH,
              view->panelRects[kSlotSpectrogram].baseY + 10);
    view->showSpectrogram = 0;
    Paint(false);
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(testing::TestPanelView::Place(view->arrayButtons[k]).IsEmpty()) << k;
}

TEST_F(ArraySpectrogramTest, SineOfTheCurrentChannelIsTheDarkRowAtEveryFftSize) {
    for (int fft : {512, 2048, 4096}) {
        SCOPED_TRACE(fft);
        view->nfftSpec = static_cast<short>(fft);
        MakeArray(0, 2, 16000, [](int) { return 0; });
        // Channel 1, the current signal's number 2.
        const std::function<int(int)> sine = Sine(1000.0, 10000.0);
        // Channel 0 stays silent, so painting the wrong channel would leave no dark row to find.
        for (int i = 0; i < 16000; ++i) myMicArray[0].signals[1][i] = static_cast<int16_t>(sine(i));
        nSignal = 2;
        LoadSignal(1, 16000, [](int) { return 0; });
        Paint();
        EXPECT_EQ(myFeatExtr[1].options.displayFftSize, fft);
        // Window and step keep their values while the FFT size changes: a larger size gives more
        // bins, not a longer stretch of signal.
        EXPECT_EQ(myFeatExtr[1].options.displayWindowLength, 512);
        EXPECT_EQ(myFeatExtr[1].options.displayStep, 160);
        EXPECT_EQ(view->channelSpecColumns[0].bins, fft / 2);
        EXPECT_EQ(view->spectrogramDirty, 0);
        for (int x : {W / 4, W / 2, W - 10}) {
            int darkest = -1, level = 256;
            for (int y = 0; y <= kH; ++y) {
                // Red stands for the grey level, and lower is darker. The strict comparison keeps
                // the topmost of equally dark rows.
                if (gdi::RedOf(At(x, y)) < level) level = gdi::RedOf(At(x, y)), darkest = y;
            }
            EXPECT_NEAR(darkest, kH - 25, 1) << x;  // 1000 Hz of 8000
            EXPECT_LT(level, 200) << x;
        }
    }
}

TEST_F(ArraySpectrogramTest, RowsAboveHalfTheRateAreWhite) {
    MakeArray(0, 2, 16000, Sine(6000.0, 10000.0));
    // Spins put 0..9600 Hz on the rows: above 8000 Hz there is no bin.
    view->PanelSpin(1408).SetPos(96);
    Paint();
    ASSERT_FLOAT_EQ(view->specFreqRange.upper, 9600.0f);
    // 8000 / 9600 * 200 is 166 after truncation, which gives row 34. The loop stops at row 32 to
    // leave room for rounding at the edge.
    const int nyquistRow = kH - static_cast<int>(8000.0f / 9600.0f * kH);
    for (int y = 0; y < nyquistRow - 1; ++y) ASSERT_EQ(At(W / 2, y), kWhite) << y;
    int darkest = -1, level = 256;
    for (int y = 0; y <= kH; ++y) {
        if (gdi::RedOf(At(W / 2, y)) < level) level = gdi::RedOf(At(W / 2, y)), darkest = y;
    }
    // 6000 / 9600 * 200 = 125 rows above the bottom.
    EXPECT_NEAR(darkest, kH - 125, 1);  // 6000 Hz of 9600
}

TEST_F(ArraySpectrogramTest, NarrowViewComputesColumnZeroOnly) {
    MakeArray(0, 2, 16000, Sine(1000.0, 8000.0));
    ShowWindowOf(4000, 4100);  // every column within S = 160 of the first
    Paint();
    EXPECT_EQ(spectrumCalls, 1);
    const SpectrumColumns& store = view->channelSpecColumns[0];
    for (int x = 1; x <= W; ++x) {
        // Column(1) serves as the end of column 0, which relies on the columns lying one after
        // another in the store.
        ASSERT_TRUE(std::equal(store.Column(0), store.Column(1), store.Column(x))) << x;
    }
    // A repaint that is not told of a change computes nothing.
    spectrumCalls = 0;
    Paint(false);
    EXPECT_EQ(spectrumCalls, 0);
}

TEST_F(ArraySpectrogramTest, OneSpectrumPerFrameShift) {
    MakeArray(0, 2, 16000, Sine(1000.0, 8000.0));
    Paint();
    // Positions advance by 15999 / W per column: one spectrum per 160 samples.
    int expected = 0, last = -160;
    for (int x = 0; x <= W; ++x) {
        const int pos =
            static_cast<int>(std::lround(static_cast<float>(x) / static_cast<float>(W) * 15999.0f));
        // The next shift counts from the position reached, not from a multiple of 160. Overshoot
        // therefore adds up, and the count can fall below the 100 shifts that fit into the second.
        if (x == 0 || pos >= last + 160) ++expected, last = pos;
    }
    EXPECT_EQ(spectrumCalls, expected);
    // Guards against both counts agreeing on a trivially small number.
    EXPECT_GT(expected, 90);
}

TEST_F(ArraySpectrogramTest, RunningEngineUpdatesTheStoreButNoPixel) {
    MakeArray(0, 2, 16000, Sine(1000.0, 10000.0));
    Paint();
    const std::vector<gdi::Colour> before = Buffer();
    recsound.Construct();
    recsound->runFlag = 1;
    // A new tone makes the two states distinguishable: the store must move to 3000 Hz while the
    // buffer still shows 1000 Hz.
    MakeArray(0, 2, 16000, Sine(3000.0, 10000.0));
    Paint();
    const int16_t* column = view->channelSpecColumns[0].Column(W / 2);
    // 256 bins cover 8000 Hz, so a bin is 31.25 Hz wide and 3000 / 31.25 = 96.
    EXPECT_EQ(std::max_element(column, column + 256) - column, 96);  // 3000 Hz
    EXPECT_EQ(Buffer(), before);
    // Stopped: the next paint shows the stored columns without computing.
    recsound->runFlag = 0;
    spectrumCalls = 0;
    Paint(false);
    EXPECT_EQ(spectrumCalls, 0);
    EXPECT_NE(Buffer(), before);
}

TEST_F(ArraySpectrogramTest, ArrayWithoutTheCurrentChannelShowsBackground) {
    MakeArray(0, 3, 16000, Sine(1000.0, 10000.0));
    MakeArray(1, 1, 16000, Sine(1000.0, 10000.0));  // no channel 2
    // Leaves the second array without any sample data, so its panel must be painted without
    // reading a channel.
    myMicArray[1].signals.clear();
    nSignal = 2;
    LoadSignal(1, 16000, [](int) { return 0; });
    view->nfftSpec = 4096;
    view->showDetectedSources = 1;
    // Even with circles switched on, this source must not appear on the empty panel.
    AddSource(1, 3, 900, 300);
    Paint();
    // Buffer 4 holds the last array's panel: background everywhere.
    for (int y = 0; y <= kH; ++y) {
        for (int x = 0; x <= W; ++x) ASSERT_EQ(At(x, y), kBackground) << x << "," << y;
    }
    const PanelRect& r = view->panelRects[kSlotSpectrogram + 1];
    EXPECT_EQ(view->Pixel(r.left + W / 2, r.baseY - kH / 2), kBackground);
    // The button keeps its place, so the array can still be selected.
    EXPECT_EQ(testing::TestPanelView::Place(view->arrayButtons[1]),
              gdi::RectAt(r.left - 20, r.baseY - kH + 2, 20, 20));
}

// With no array to paint, the flag must still be cleared, and no spectrum is computed.
TEST_F(ArraySpectrogramTest, DirtyFlagClearedAlsoWithoutArrays) {
    Paint();
    EXPECT_EQ(view->spectrogramDirty, 0);
    EXPECT_EQ(spectrumCalls, 0);
}

}  // namespace
}  // namespace kelvora
