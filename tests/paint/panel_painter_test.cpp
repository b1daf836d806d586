#include "paint/panels/panel_painter.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/record/feat_extr.h"
#include "paint/panel_fixture.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlue;

constexpr gdi::Colour kSentinel = gdi::Rgb(1, 2, 3);

class PanelPainterTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        LoadSignal(0, 64000, [](int i) { return (i / 100) % 2 == 0 ? 3000 : -3000; });
        ShowWindowOf(0, 63999);
        view->showF0 = view->showPower = 1;
        // Panels 1180 wide, from the left edge the layout gives them (L).
        SizePanelsTo(1180);
        L = Column().left;
        view->redrawAll = 1;
        PaintPanels(*view);
    }
    int L = 0;
    std::vector<gdi::Colour> Snapshot() {
        std::vector<gdi::Colour> pixels;
        for (int y = 0; y < 420; ++y) {
            for (int x = 0; x < view->GetClientRect().right; ++x)
                pixels.push_back(view->Pixel(x, y));
        }
        return pixels;
    }
    // The waveform's rows on the window (its middle row 110, 40 each way).
    gdi::Rect WaveformArea() const { return gdi::Rect{L, 70, L + 1181, 151}; }
    int CountIn(const gdi::Rect& r, gdi::Colour c) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) n += view->Pixel(x, y) == c;
        }
        return n;
    }
    void ClearWindow() { view->Fill(view->GetClientRect(), kBackground); }
    // Columns of row y in blue.
    std::vector<int> BlueColumns(int y) {
        std::vector<int> xs;
        for (int x = 0; x < view->GetClientRect().right; ++x) {
            if (view->Pixel(x, y) == kBlue) xs.push_back(x);
        }
        return xs;
    }
};

TEST_F(PanelPainterTest, APaintWithoutChangeKeepsThePanelsPixels) {
    EXPECT_EQ(view->redrawAll, 0);
    ClearWindow();
    view->Fill(WaveformArea(), kSentinel);
    PaintPanels(*view);
    // Only the selection lines of the empty selection at sample 0 return:
    // columns L - 1 to L + 1, on the waveform's rows 70 to 149.
    EXPECT_EQ(CountIn(WaveformArea(), kSentinel), 1181 * 81 - 2 * 80);
    EXPECT_EQ(BlueColumns(100), (std::vector<int>{L - 1, L, L + 1}));

    view->viewStart = 1;
    PaintPanels(*view);
    EXPECT_EQ(CountIn(WaveformArea(), kSentinel), 0);
    EXPECT_EQ(view->lastPaint.viewStart, 1);
}

TEST_F(PanelPainterTest, AFlagRecomputesItsPanel) {
    view->Fill(WaveformArea(), kSentinel);
    view->panelDirty[kDirtyWaveform] = 1;
    PaintPanels(*view);
    EXPECT_EQ(CountIn(WaveformArea(), kSentinel), 0);
    EXPECT_EQ(view->panelDirty[kDirtyWaveform], 0);
}

TEST_F(PanelPainterTest, SelectionLinesAreBlueAcrossEveryShownPanel) {
    const struct {
        int selStart, selEnd;
        std::vector<int> columns;  // from the panels' left edge
    } cases[] = {
        {0, 63999, {0, 1, 1179, 1180}},                  // at the window's edges: two wide
        {16000, 32000, {294, 295, 296, 589, 590, 591}},  // inside: three wide
        {70000, 80000, {}},                              // outside the window: none
    };
    for (const auto& c : cases) {
        view->selection.start = c.selStart;
        view->selection.end = c.selEnd;
        ClearWindow();
        view->redrawAll = 1;
        PaintPanels(*view);
        // Rows of the waveform, the F0 panel and the power panel.
        std::vector<int> columns = c.columns;
        for (int& x : columns) x += L;
        for (int y : {70, 110, 149, 161, 239, 251, 329}) {
            EXPECT_EQ(BlueColumns(y), columns) << c.selStart << " row " << y;
        }
        // The rows between the panels are not crossed.
        EXPECT_TRUE(BlueColumns(155).empty());
    }
}

TEST_F(PanelPainterTest, ThePainterReadsTheSelectionAndLeavesItAsItIs) {
    view->selection.start = 100;
    view->selection.end = 200;
    view->selection.markStart = 7;
    view->selection.markEnd = 9;
    PaintPanels(*view);
    EXPECT_EQ(view->selection.start, 100);
    EXPECT_EQ(view->selection.end, 200);
    EXPECT_EQ(view->selection.markStart, 7);
    EXPECT_EQ(view->selection.markEnd, 9);
}

TEST_F(PanelPainterTest, APaintIsDueUnlessThePanelsAreHiddenOrAPaintRuns) {
    const struct {
        int hideAll, teleop, busy;
        bool due;
    } cases[] = {{0, 0, 0, true}, {1, 0, 0, false}, {0, 1, 0, false}, {0, 0, 1, false}};
    for (const auto& c : cases) {
        view->hideAllPanels = c.hideAll;
        view->teleopMode = c.teleop;
        panelsBusy = c.busy;
        EXPECT_EQ(PanelsPaintNow(*view), c.due) << c.hideAll << c.teleop << c.busy;
    }
    panelsBusy = 0;
}

TEST_F(PanelPainterTest, HiddenPanelsOrTheTeleoperationViewPaintNothingAndKeepTheFlags) {
    for (int which = 0; which < 2; ++which) {
        view->hideAllPanels = which == 0;
        view->teleopMode = which == 1;
        view->redrawAll = 1;
        view->panelDirty[kDirtyF0] = 1;
        view->viewStart = 5;
        const std::vector<gdi::Colour> before = Snapshot();
        PaintPanels(*view);
        EXPECT_TRUE(Snapshot() == before);
        EXPECT_EQ(view->redrawAll, 1);
        EXPECT_EQ(view->panelDirty[kDirtyF0], 1);
        EXPECT_EQ(view->lastPaint.viewStart, 0);
    }
}

TEST_F(PanelPainterTest, ACallDuringAPaintClearsTheBusyFlagAndTheNextOnePaints) {
    panelsBusy = 1;
    view->redrawAll = 1;
    view->Fill(WaveformArea(), kSentinel);
    PaintPanels(*view);
    EXPECT_EQ(panelsBusy, 0);
    EXPECT_EQ(view->redrawAll, 1);
    EXPECT_GT(CountIn(WaveformArea(), kSentinel), 0);
    PaintPanels(*view);
    EXPECT_EQ(view->redrawAll, 0);
    EXPECT_EQ(CountIn(WaveformArea(), kSentinel), 0);
}

TEST_F(PanelPainterTest, TheWindowIsKeptInsideTheSignal) {
    const struct {
        int start, end;
        int clampedStart, clampedEnd;
    } cases[] = {{100, 70000, 100, 63999}, {70000, 80000, 0, 63999}, {64000, 64000, 64000, 64000}};
    for (const auto& c : cases) {
        ShowWindowOf(c.start, c.end);
        PaintPanels(*view);
        EXPECT_EQ(view->viewStart, c.clampedStart);
        EXPECT_EQ(view->viewEnd, c.clampedEnd);
        EXPECT_EQ(view->viewLength, c.clampedEnd - c.clampedStart);
    }
}

TEST_F(PanelPainterTest, AnEmptyWindowDrawsNoSelectionLines) {
    view->selection.start = 0;
    view->selection.end = 63999;
    view->selection.Mark();  // as the view does before it paints
    ShowWindowOf(500, 500);
    ClearWindow();
    PaintPanels(*view);
    EXPECT_EQ(view->markStartX, -1);
    EXPECT_TRUE(BlueColumns(110).empty());
    // With no signal at all the window ends up before its start.
    myFeatExtr[0].nstotal = 0;
    myFeatExtr[0].nChannels = 0;
    ShowWindowOf(0, 100);
    PaintPanels(*view);
    EXPECT_EQ(view->viewLength, -1);
    EXPECT_TRUE(BlueColumns(110).empty());
}

TEST_F(PanelPainterTest, APaintIsRecordedAndItsRequestCleared) {
    view->selection.start = 16000;
    view->selection.end = 32000;
    view->selection.Mark();  // as the view does before it paints
    view->paintReason = kPaintSignalChanged;
    view->lastCursorX = 400;
    view->panelDirty.fill(1);
    PaintPanels(*view);
    const LastPaint& last = view->lastPaint;
    EXPECT_EQ(last.viewEnd, 63999);
    EXPECT_EQ(last.vzoom, 2);
    EXPECT_EQ(last.markStartX, 295);
    EXPECT_EQ(last.markEndX, 590);
    EXPECT_EQ(last.selectedTier, -1);
    EXPECT_EQ(last.f0Range, (ValueRange{33.0f, 81.0f}));
    EXPECT_EQ(last.powerRange, (ValueRange{0.0f, 80.0f}));
    EXPECT_EQ(last.specFreqRange, (ValueRange{0.0f, 8000.0f}));
    EXPECT_EQ(view->paintReason, kPaintNone);
    EXPECT_EQ(view->lastCursorX, 0);
    for (int dirty : view->panelDirty) EXPECT_EQ(dirty, 0);
    EXPECT_EQ(view->spectrogramDirty, 1);  // left for the spectral panels
}

TEST_F(PanelPainterTest, TheLayoutPlacesTheTimeBarTheRulerAndThePanelsBottom) {
    const PanelRect& wave = view->panelRects[kSlotWaveform];
    const PanelRect& ruler = view->panelRects[kSlotLabelTierRow];
    EXPECT_EQ(view->timeBarHeight, view->spinHalfHeight);
    // The ruler ends 10 rows above the waveform, under the time scroll bar.
    EXPECT_EQ(ruler.baseY, wave.baseY - wave.height - 10);
    EXPECT_EQ(ruler.baseY - ruler.height, 10 + view->timeBarHeight);
    // The power panel is the last one.
    EXPECT_EQ(view->panelsBottom, view->panelRects[kSlotPower].baseY + 10);

    // Without a signal or a tier there is no time bar.
    LoadSignal(0, 0, [](int) { return 0; });
    myFeatExtr[0].nChannels = 0;
    PaintPanels(*view);
    EXPECT_EQ(view->timeBarHeight, 0);
    EXPECT_EQ(wave.baseY - wave.height, 10);
}

TEST_F(PanelPainterTest, TheMusicPanelsGetAColourKeyInTheirLeftMargin) {
    numArrays = 1;
    view->showSoundLocPanel = 1;
    view->showMusicSpectrogram = 1;
    view->redrawAll = 1;
    ClearWindow();
    PaintPanels(*view);
    const PanelRect& r = view->panelRects[kSlotSoundLoc];
    ASSERT_EQ(r.height, 200);
    const int left = r.left;
    const int middle = r.baseY - 100;
    // Cell (row 0, column 0): cyan, columns L-7 and L-6, rows middle-3 .. middle-1.
    EXPECT_EQ(view->Pixel(left - 7, middle - 1), gdi::Rgb(0, 255, 255));
    EXPECT_EQ(view->Pixel(left - 6, middle - 3), gdi::Rgb(0, 255, 255));
    // Cell (17, 10): red at level 25, rows middle-56 .. middle-54.
    EXPECT_EQ(view->Pixel(left - 27, middle - 56), gdi::Rgb(255, 250, 250));
    EXPECT_EQ(view->Pixel(left - 26, middle - 54), gdi::Rgb(255, 250, 250));
    // Row 5 is blue, row 9 magenta; column 4 is level 10.
    EXPECT_EQ(view->Pixel(left - 15, middle - 16), gdi::Rgb(100, 100, 255));
    EXPECT_EQ(view->Pixel(left - 15, middle - 29), gdi::Rgb(255, 100, 255));
    // 18 x 11 cells and nothing around them.
    EXPECT_EQ(CountIn(gdi::Rect{left - 27, middle - 56, left - 5, middle}, kBackground), 0);
    EXPECT_EQ(CountIn(gdi::Rect{left - 28, middle - 57, left - 4, middle + 1}, kBackground),
              2 * 24 + 2 * 56);
    numArrays = 0;
}

}  // namespace
}  // namespace kelvora
