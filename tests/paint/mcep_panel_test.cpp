/*
 * Checks the grey-shade panel drawn from mel-cepstra, from the coefficients through the stored
 * envelope columns to the window's pixels. SetCepstra writes coefficients into the global record
 * 0, Paint has the panel turn them into view->mcepColumns and draw them, and the tests compare
 * both the store and the screen. The store is refilled only when spectrogramDirty is set, so a
 * test that changes coefficients must paint with that flag to see them.
 */
#include "paint/panels/mcep_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"
#include "paint/state/display_analysis.h"
#include "paint/state/marked_span.h"

namespace kelvora {
namespace {

constexpr int kMcepH = 100;
using testing::kWhite;

// The MCep panel alone under the waveform: one second at 16 kHz whose 100
// frames hold mel-cepstra (order 19, frame shift 160), 0..8000 Hz over 100 rows.
class McepPanelTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        LoadSignal(0, 16000, [](int) { return 0; });
        FeatExtr& r = rec();
        SetAnalysisGeometry(r, 16000.0f);
        r.nframes = 100;
        ResizeFrameArrays(r, r.nframes);
        // The panel draws only with this state set; at 0 it leaves the window's pixels alone.
        r.options.f0candState = 1;
        InitDisplayAnalysis();
        view->showMcepSpectrogram = 1;
        view->selection.start = view->selection.end = -1;  // no selection lines across the panel
        ShowWindowOf(0, 15999);
    }
    // The record is global, so its options and frame arrays are reset here or they would carry
    // over into later tests.
    void TearDown() override {
        rec().options = FeatExtrOptions{};
        ResizeFrameArrays(rec(), 0);
        PanelTest::TearDown();
    }
    static FeatExtr& rec() { return myFeatExtr[0]; }
    // Coefficient c_k of every frame: c1 from `c1(f)`, the others 0.
    template <class F>
    static void SetCepstra(F c1) {
        FeatExtr& r = rec();
        for (int k = 1; k <= r.lpcorder; ++k) {
            for (int f = 0; f < 100; ++f) r.lpcmcep[k][f] = k == 1 ? c1(f) : 0.0f;
        }
    }
    // Pass false to leave spectrogramDirty as the test set it. W is valid only after this call,
    // and the panel's columns run from 0 to W inclusive.
    void Paint(bool changed = true) {
        view->redrawAll = 1;
        if (changed) view->spectrogramDirty = 1;
        PaintPanels(*view);
        W = view->panelRects[kSlotMcepSpectrogram].width;
        ASSERT_EQ(view->panelRects[kSlotMcepSpectrogram].height, kMcepH);
    }
    // The window's pixel of column x, row y counted up from the panel's bottom.
    gdi::Colour Shown(int x, int y) {
        const PanelRect& r = view->panelRects[kSlotMcepSpectrogram];
        return view->Pixel(r.left + x, r.baseY - y);
    }
    int W = 0;
};

// With c1 = 1 the envelope is 2000 cos(2 pi j / 512). Bin 0 holds 2000, which is shaded 255 - 2000
// * 255 / 10000 = 204.
TEST_F(McepPanelTest, FirstCoefficientAloneGivesACosineEnvelope) {
    SetCepstra([](int) { return 1.0f; });
    Paint();
    EXPECT_EQ(view->mcepColumns.bins, 256);
    EXPECT_EQ(view->mcepColumns.columns, W + 1);
    for (int x : {0, W / 2, W}) {
        const int16_t* column = view->mcepColumns.Column(x);
        for (int j = 0; j < 256; ++j)
            ASSERT_EQ(column[j], std::lround(2000.0 * std::cos(2.0 * M_PI * j / 512.0))) << j;
    }
    for (int x : {5, W / 3, W - 5}) {
        EXPECT_EQ(Shown(x, 0), gdi::Rgb(204, 204, 204)) << x;
        EXPECT_EQ(Shown(x, 50), kWhite) << x;      // bin 128: cos = 0
        EXPECT_EQ(Shown(x, kMcepH), kWhite) << x;  // bin 255, below 0
    }
    EXPECT_EQ(rec().options.displayFftSize, 512);
    EXPECT_EQ(rec().options.displayWindowLength, 512);
    EXPECT_EQ(rec().options.displayStep, 160);
    EXPECT_EQ(view->spectrogramDirty, 1);  // the spectrogram clears it, not this panel
}

TEST_F(McepPanelTest, ColumnsRepeatUntilTheNextPositionOneReuseDistanceOn) {
    // Frame f's envelope at bin 0 is 2000 c1 = 20 f.
    SetCepstra([](int f) { return 0.01f * static_cast<float>(f); });
    Paint();
    // Starting one reuse distance before 0 makes column 0 count as a new position. After that,
    // `last` moves to the actual position reached, not to a multiple of 160: if 163 follows 0,
    // frame 1 is used until a position of at least 323.
    int last = -160;
    for (int x = 0; x <= W; ++x) {
        const int pos = RoundHalfAway(static_cast<float>(x) / static_cast<float>(W) * 15999.0f);
        if (pos >= last + 160) last = pos;
        ASSERT_EQ(view->mcepColumns.Column(x)[0], std::lround(2000.0 * (0.01f * (last / 160))))
            << x;
    }
}

TEST_F(McepPanelTest, EmptyViewRepeatsColumnZero) {
    SetCepstra([](int f) { return 0.01f * static_cast<float>(f); });
    // Start and end coincide, so every column stands for sample 8000, and 8000 / 160 is frame 50.
    ShowWindowOf(8000, 8000);
    Paint();
    const int16_t* first = view->mcepColumns.Column(0);
    EXPECT_EQ(first[0], 1000);  // frame 50
    for (int x = 1; x <= W; ++x)
        ASSERT_TRUE(std::equal(first, first + 256, view->mcepColumns.Column(x))) << x;
}

TEST_F(McepPanelTest, PositionsPastTheStoredFramesAreWhite) {
    SetCepstra([](int) { return 5.0f; });
    // Only the tracks are shortened; nframes stays 100, so the panel has to respect the stored
    // length as well.
    for (FloatTrack& track : rec().lpcmcep) track.resize(50);  // frames 0..49
    Paint();
    const int late = W * 3 / 4;  // position 12000, frame 75
    for (int y = 0; y <= kMcepH; ++y) EXPECT_EQ(Shown(late, y), kWhite) << y;
    EXPECT_EQ(Shown(W / 4, 0), gdi::Rgb(0, 0, 0));  // 10000 and more is black
}

TEST_F(McepPanelTest, RepaintWithoutChangeDrawsFromTheStore) {
    SetCepstra([](int) { return 1.0f; });
    Paint();
    view->spectrogramDirty = 0;  // as the spectrogram leaves it
    // A recomputed envelope would hold 6000 at bin 0; finding 2000 shows that the old columns were
    // used.
    SetCepstra([](int) { return 3.0f; });
    Paint(false);
    EXPECT_EQ(view->mcepColumns.Column(W / 2)[0], 2000);
    EXPECT_EQ(Shown(W / 2, 0), gdi::Rgb(204, 204, 204));
}

TEST_F(McepPanelTest, WithoutFeaturesTheWindowKeepsItsPixels) {
    SetCepstra([](int) { return 1.0f; });
    rec().options.f0candState = 0;
    Paint();
    const PanelRect r = view->panelRects[kSlotMcepSpectrogram];
    // The first paint is needed to lay out the panel rectangle. The marker colour then covers all
    // W + 1 columns and kMcepH + 1 rows, so anything the second paint draws there would replace
    // it.
    view->Fill(gdi::RectAt(r.left, r.baseY - kMcepH, W + 1, kMcepH + 1), gdi::Rgb(1, 2, 3));
    Paint();
    for (int x : {0, W / 2, W}) {
        for (int y : {0, kMcepH / 2, kMcepH})
            EXPECT_EQ(Shown(x, y), gdi::Rgb(1, 2, 3)) << x << "," << y;
    }
}

// Between the limits the shade falls linearly and is rounded: 9500 gives 255 - 242.25 = 12.75,
// hence 13. Values outside 0..10000 are clamped, up to the largest 16-bit value.
TEST(McepShade, EnvelopeZeroAndBelowWhiteTenAndAboveBlack) {
    EXPECT_EQ(McepShade(-5000), 255);
    EXPECT_EQ(McepShade(0), 255);
    EXPECT_EQ(McepShade(2000), 204);
    EXPECT_EQ(McepShade(9500), 13);
    EXPECT_EQ(McepShade(10000), 0);
    EXPECT_EQ(McepShade(32767), 0);
}

}  // namespace
}  // namespace kelvora
