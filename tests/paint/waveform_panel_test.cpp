/*
 * Checks the waveform panel by painting the fixture's view and reading pixels back by row and
 * colour. A case loads samples into a record, picks the window of samples to show, sets a zoom, a
 * mark or the companion settings, paints, and then looks at coordinates relative to the panel.
 * Records, engines and globals such as numArrays and monitorOutput live outside the view, so a
 * case changes them step by step and paints again after each change.
 */
#include "paint/panels/waveform_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/record/feat_extr.h"
#include "online/engine/rec_sound.h"
#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlack;
using testing::kGrey;
using testing::kSkyBlue;

// The waveform panel of the fixture: its middle row at 110, 40 rows each way.
constexpr int kLeft = 30;
constexpr int kTop = 70;
constexpr int kWidth = 1180;

class WaveformTest : public testing::PanelTest {
  protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body. That matters here because At
    // adds kLeft to the columns it reads.
    void SetUp() override {
        PanelTest::SetUp();
        SizePanelsTo(kWidth);
        ASSERT_EQ(Column().left, kLeft);
    }
    // Row 0 is view row 70, row 40 the middle row 110 and row 80 the lowest row 150.
    gdi::Colour At(int x, int row) { return view->Pixel(kLeft + x, kTop + row); }
    int Count(gdi::Colour c) {
        int n = 0;
        for (int row = 0; row <= 80; ++row) {
            for (int x = 0; x <= kWidth; ++x) n += At(x, row) == c;
        }
        return n;
    }
    // Rows of column x in colour c: the topmost and the lowest (-1 for none).
    std::pair<int, int> RowsOf(int x, gdi::Colour c) {
        int top = -1, bottom = -1;
        for (int row = 0; row <= 80; ++row) {
            if (At(x, row) != c) continue;
            if (top < 0) top = row;
            bottom = row;
        }
        return {top, bottom};
    }
    void Paint() {
        // Asks for a full redraw. Cases that call PaintPanels directly leave this flag alone, so
        // there the changed zoom or mark has to bring the repaint.
        view->redrawAll = 1;
        PaintPanels(*view);
    }
};

TEST_F(WaveformTest, FullScaleReachesTheEdgesAtZoomOne) {
    LoadSignal(0, 100, [](int i) { return i == 10 ? -32768 : i == 20 ? 32767 : 0; });
    ShowWindowOf(0, 99);
    view->PanelSpin(1401).SetPos(1);
    Paint();
    ASSERT_EQ(view->panelRects[kSlotWaveform], (PanelRect{kLeft, 110, kWidth, 40}));
    const int x10 = 10 * kWidth / 99;
    const int x20 = 20 * kWidth / 99;
    EXPECT_EQ(RowsOf(x10, kBlack).second, 80);
    EXPECT_EQ(RowsOf(x20, kBlack).first, 1);
    // Every sample is a block of its own: a silent sample sits on the middle row.
    EXPECT_EQ(RowsOf(50 * kWidth / 99, kBlack), (std::pair<int, int>{40, 40}));
}

// Extraction or loading working on the record leaves its samples alone: the
// waveform still paints.
TEST_F(WaveformTest, PaintsWhileTheRecordIsBusy) {
    // The zoom stays at the fixture's 2, where 16384 is the upper edge: 16384 * 40 / 16384 is 40
    // rows, which is row 0.
    LoadSignal(0, 100, [](int i) { return i == 50 ? 16384 : 0; });
    ShowWindowOf(0, 99);
    myFeatExtr[0].busy = 1;
    Paint();
    myFeatExtr[0].busy = 0;
    EXPECT_EQ(RowsOf(50 * kWidth / 99, kBlack).first, 0);
}

TEST_F(WaveformTest, ValueBoxesShowTheEdgeValuesOfTheZoom) {
    LoadSignal(0, 100, [](int) { return 0; });
    ShowWindowOf(0, 99);
    // The edge is 32768 halved once per zoom step above 1, less one at the top. Zoom 4 gives 32768
    // / 8 = 4096, shown as 4095 and -4096.
    const struct {
        int zoom;
        const char* top;
        const char* bottom;
    } cases[] = {
        {1, "32767", "-32768"}, {2, "16383", "-16384"}, {4, "4095", "-4096"}, {13, "7", "-8"}};
    for (const auto& c : cases) {
        view->PanelSpin(1401).SetPos(c.zoom);
        PaintPanels(*view);  // the zoom change alone redraws the waveform
        EXPECT_EQ(view->InfoField(1603).GetWindowText(), c.top);
        EXPECT_EQ(view->InfoField(1604).GetWindowText(), c.bottom);
    }
}

TEST_F(WaveformTest, GainDoublesPerZoomStepAndClipsAtTheEdge) {
    // The plateau of samples 40 to 59 keeps the trace flat around column x, so its top and bottom
    // rows agree. 4096 is 5 rows at zoom 1, then 10, 20 and 40; zoom 6 would give 160 rows and is
    // held at row 0.
    LoadSignal(0, 100, [](int i) { return i >= 40 && i < 60 ? 4096 : 0; });
    ShowWindowOf(0, 99);
    const int x = 50 * kWidth / 99;
    const struct {
        int zoom;
        int row;
    } cases[] = {{1, 35}, {2, 30}, {3, 20}, {4, 0}, {6, 0}};
    for (const auto& c : cases) {
        view->PanelSpin(1401).SetPos(c.zoom);
        Paint();
        EXPECT_EQ(RowsOf(x, kBlack), (std::pair<int, int>{c.row, c.row})) << c.zoom;
    }
}

// The values fit the window length divided by 4000, rounded, and at least 1: 5999 gives 1, 6000 is
// 1.5 and becomes 2, and 9,600,000 gives 2400. The floor of 1 also covers an empty window.
TEST_F(WaveformTest, BlocksGrowWithTheWindowToAbout4000) {
    EXPECT_EQ(WaveformBlockStep(5999), 1);
    EXPECT_EQ(WaveformBlockStep(6000), 2);
    EXPECT_EQ(WaveformBlockStep(1000), 1);
    EXPECT_EQ(WaveformBlockStep(0), 1);
    EXPECT_EQ(WaveformBlockStep(10 * 60 * 16000), 2400);
}

TEST_F(WaveformTest, ABlockIsAStrokeFromItsMinimumToItsMaximum) {
    // Blocks of 2400 samples: each holds one sample at +8192 and one at -8192.
    const int n = 10 * 60 * 16000;
    // The 4000 blocks share 1180 columns, so a column holds about three strokes. At zoom 2, 8192
    // is 20 rows, which makes the strokes run from row 20 to row 60.
    LoadSignal(0, n, [](int i) { return i % 2400 == 100 ? 8192 : i % 2400 == 2000 ? -8192 : 0; });
    ShowWindowOf(0, n - 1);
    Paint();
    EXPECT_EQ(RowsOf(600, kBlack), (std::pair<int, int>{20, 60}));
}

TEST_F(WaveformTest, TheMarkedIntervalIsGreyBehindTheTrace) {
    LoadSignal(0, 64000, [](int) { return 0; });
    ShowWindowOf(0, 63999);
    // This mark lies wholly past the window's last sample 63999, so no grey appears and markStartX
    // is -1.
    view->selection.markStart = 70000;
    view->selection.markEnd = 80000;
    Paint();
    EXPECT_EQ(view->markStartX, -1);
    EXPECT_EQ(Count(kGrey), 0);
    EXPECT_EQ(At(600, 10), kBackground);

    view->selection.start = 0;
    view->selection.end = 63999;
    view->selection.Mark();  // as the view does before it paints
    PaintPanels(*view);      // the new span repaints
    EXPECT_EQ(view->markStartX, 0);
    EXPECT_EQ(view->markEndX, kWidth);
    EXPECT_EQ(At(600, 10), kGrey);
    EXPECT_EQ(At(600, 79), kGrey);
    EXPECT_EQ(At(600, 40), kBlack);  // the trace over it
    // The grey band ends at row 79, one row short of the panel's lowest row.
    EXPECT_EQ(At(600, 80), kBackground);
}

class SecondTraceTest : public WaveformTest {
  protected:
    void SetUp() override {
        WaveformTest::SetUp();
        // The second trace needs this switch; the first test turns it off at its end and the blue
        // pixels vanish.
        view->showMaskedSpectrogram = 1;
        LoadSignal(0, 200, [](int) { return 0; });
        ShowWindowOf(0, 199);
    }
    void TearDown() override {
        // Only a case that constructed the engines has any to destroy, hence the check.
        if (recsounds.Exists()) recsounds.Destroy();
        WaveformTest::TearDown();
    }
    // Record r's second channel at +8192 (row 20 at zoom 2), its first at -8192 (row 60).
    void LoadCompanion(int r) {
        LoadSignal(r, 200, [](int) { return -8192; });
        for (int i = 0; i < 200; ++i) myFeatExtr[r].samples2[i] = 8192;
    }
};

TEST_F(SecondTraceTest, ACompanionRecordIsDrawnSkyBlueFromItsSecondChannel) {
    Paint();
    EXPECT_EQ(Count(kSkyBlue), 0);  // record 1 holds nothing

    LoadCompanion(1);
    Paint();
    EXPECT_EQ(RowsOf(500, kSkyBlue), (std::pair<int, int>{20, 20}));
    EXPECT_EQ(RowsOf(500, kBlack), (std::pair<int, int>{40, 40}));

    // With monitorOutput at 0 the companion's first channel is drawn instead, at -8192 and so on
    // row 60.
    monitorOutput = 0;
    Paint();
    EXPECT_EQ(RowsOf(500, kSkyBlue), (std::pair<int, int>{60, 60}));

    numArrays = 1;
    Paint();
    EXPECT_EQ(Count(kSkyBlue), 0);
    numArrays = 0;
    view->showMaskedSpectrogram = 0;
    Paint();
    EXPECT_EQ(Count(kSkyBlue), 0);
}

TEST_F(SecondTraceTest, GatheredChannelsChooseTheEngineWhoseInputsReachTheSignal) {
    recsounds.Construct();
    icsChannelCount = 2;
    nSignal = 3;
    LoadSignal(2, 200, [](int) { return 0; });
    LoadCompanion(1);
    // Engine 1 with two inputs is matched to the signal, so its record 1 supplies the trace on row
    // 20.
    recsounds[1].inputActive = 1;
    recsounds[1].inputChannels = 2;
    Paint();
    EXPECT_EQ(RowsOf(500, kSkyBlue), (std::pair<int, int>{20, 20}));

    // No engine's inputs add up to the signal: the painted record's own.
    recsounds[1].inputChannels = 1;
    Paint();
    // Records 0 and 2 are both silent, so the blue trace lies on the middle row and covers the
    // black one.
    EXPECT_EQ(RowsOf(500, kSkyBlue), (std::pair<int, int>{40, 40}));
}

TEST_F(WaveformTest, AnEmptyWindowDrawsTheBackgroundOnly) {
    LoadSignal(0, 100, [](int) { return 20000; });
    // The loud samples and the mark would leave black or grey pixels if anything were drawn. The
    // two starts give a view length of 0 and of -20.
    view->selection.markStart = 0;
    view->selection.markEnd = 50;
    for (int start : {40, 60}) {
        ShowWindowOf(start, 40);
        Paint();
        EXPECT_EQ(view->viewLength, 40 - start);
        EXPECT_EQ(Count(kBlack), 0);
        EXPECT_EQ(Count(kGrey), 0);
        EXPECT_EQ(At(0, 0), kBackground);
        EXPECT_EQ(At(kWidth, 80), kBackground);
    }
}

}  // namespace
}  // namespace kelvora
