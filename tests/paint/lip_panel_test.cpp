#include "paint/panels/lip_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/record/feat_extr.h"
#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"

namespace kelvora {
namespace {

constexpr int kLipH = 80;
using testing::kBackground;
using testing::kBlack;
using testing::kBlue;
using testing::kGrey;

// The lip panel alone under the waveform: three seconds of record 0 with face
// rows every 40 ms from 1000 ms on the clock whose first audio block is at
// 1000 ms, so row i lies 40 i ms into the recording.
class LipPanelTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        UseRate(16000.0f);
        view->showAvData = 1;
        view->selection.start = view->selection.end = -1;  // no selection lines across the panel
    }
    void TearDown() override {
        myFeatExtr[0].options.avBlock = AudioVisualBlock{};
        myFeatExtr[0].sampfreq = 16000.0f;
        PanelTest::TearDown();
    }
    void UseRate(float fs) {
        const int n = static_cast<int>(3 * fs);
        LoadSignal(0, n, [](int) { return 0; });
        myFeatExtr[0].sampfreq = fs;
    }
    // Face rows 0..74 (0 to 2.96 s) with lip height, change and smoothed change.
    static void LoadFace(float lip, float delta, float smooth) {
        AudioVisualBlock& av = myFeatExtr[0].options.avBlock;
        av.audioTime = {1000, 1020};
        av.faceCount = 75;
        av.faceTime.clear();
        for (int i = 0; i < av.faceCount; ++i) av.faceTime.push_back(1000 + 40 * i);
        av.lipHeight.assign(av.faceCount, lip);
        av.lipDelta.assign(av.faceCount, delta);
        av.lipDeltaSmooth.assign(av.faceCount, smooth);
    }
    void Paint() {
        view->redrawAll = 1;
        PaintPanels(*view);
        W = view->panelRects[kSlotAvData].width;
        ASSERT_EQ(view->panelRects[kSlotAvData].height, kLipH);
    }
    // The window's pixel at column x and row y of the panel (0 = top).
    gdi::Colour Shown(int x, int y) {
        const PanelRect& r = view->panelRects[kSlotAvData];
        return view->Pixel(r.left + x, r.baseY - kLipH + y);
    }
    // The columns of row y that show colour c.
    std::vector<int> ColumnsOf(int y, gdi::Colour c) {
        std::vector<int> xs;
        for (int x = 0; x <= W; ++x) {
            if (Shown(x, y) == c) xs.push_back(x);
        }
        return xs;
    }
    int W = 0;
};

TEST_F(LipPanelTest, ValuesOnTheirScalesAndTheReferenceLine) {
    const struct {
        float lip, delta;
        int lipRow, deltaRow;
    } cases[] = {{0.1f, -0.01f, 80, 80}, {0.4f, 0.0125f, 0, 30}, {0.2265625f, 0.03f, 40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lip);
        LoadFace(c.lip, c.delta, c.delta);
        view->showDeltaLipHeight = view->showSmoothedDeltaLip = 0;
        ShowWindowOf(0, 47999);
        Paint();
        // The curve from row 1 (40 ms) to row 74 (2.96 s).
        const std::vector<int> lip = ColumnsOf(c.lipRow, kBlack);
        ASSERT_FALSE(lip.empty());
        EXPECT_NEAR(lip.front(), 40.0 / 3000.0 * W, 2.0);
        EXPECT_NEAR(lip.back(), 2960.0 / 3000.0 * W, 2.0);
        view->showLipHeight = 0;
        view->showDeltaLipHeight = 1;
        Paint();
        EXPECT_GT(ColumnsOf(c.deltaRow, kBlue).size(), static_cast<size_t>(W * 9 / 10));
        view->showLipHeight = 1;
    }
    // The dotted reference line a fifth of the height above the bottom.
    LoadFace(0.3f, 0.01f, 0.01f);
    Paint();
    EXPECT_GT(ColumnsOf(64, kBlack).size(), static_cast<size_t>(W / 3));
    EXPECT_LT(ColumnsOf(64, kBlack).size(), static_cast<size_t>(W * 2 / 3));
}

TEST_F(LipPanelTest, RowsBeforeTheViewAreSkippedAndTheFirstPointIsAMove) {
    LoadFace(0.1f, 0.0f, 0.0f);
    view->showDeltaLipHeight = view->showSmoothedDeltaLip = 0;
    ShowWindowOf(16000, 32000);  // 1 s .. 2 s: rows 26..50
    Paint();
    const std::vector<int> lip = ColumnsOf(80, kBlack);
    ASSERT_FALSE(lip.empty());
    EXPECT_NEAR(lip.front(), 40.0 / 1000.0 * W, 1.0);  // row 26 at 1040 ms
    EXPECT_NEAR(lip.back(), W, 1.0);                   // row 50 at 2000 ms
    // Nothing between the panel's corner and the first point.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < lip.front(); ++x) ASSERT_NE(Shown(x, y), kBlack) << x << "," << y;
    }
}

TEST_F(LipPanelTest, AllSwitchesOffLeaveBackgroundMarkAndLine) {
    LoadFace(0.2f, 0.01f, 0.01f);
    view->showLipHeight = view->showDeltaLipHeight = view->showSmoothedDeltaLip = 0;
    ShowWindowOf(0, 47999);
    view->selection.start = 16000;
    view->selection.end = 32000;
    view->selection.Mark();  // as the view does before it paints
    Paint();
    const int markStartX = view->markStartX, markEndX = view->markEndX;
    ASSERT_GT(markStartX, 0);
    for (int y = 0; y <= kLipH; ++y) {
        for (int x = 0; x <= W; ++x) {
            // Off the selection lines, which the painter draws on the window.
            if (std::abs(x - markStartX) <= 1 || std::abs(x - markEndX) <= 1) continue;
            const gdi::Colour c = Shown(x, y);
            const bool inMark = x >= markStartX && x < markEndX && y < kLipH;
            if (y == 64 && c == kBlack) continue;
            ASSERT_EQ(c, inMark ? kGrey : kBackground) << x << "," << y;
        }
    }
}

TEST_F(LipPanelTest, MarkStartingAtTheLeftEdgeIsNotShaded) {
    LoadFace(0.2f, 0.01f, 0.01f);
    ShowWindowOf(0, 47999);
    view->selection.start = 0;
    view->selection.end = 24000;
    view->selection.Mark();  // as the view does before it paints
    Paint();
    ASSERT_EQ(view->markStartX, 0);
    EXPECT_EQ(Shown(W / 4, 10), kBackground);
}

TEST_F(LipPanelTest, CurveColumnsFollowTimeAtAnyRate) {
    LoadFace(0.2f, 0.01f, 0.01f);
    view->showLipHeight = 1;
    view->showDeltaLipHeight = view->showSmoothedDeltaLip = 0;
    ShowWindowOf(0, 32000);
    Paint();
    std::vector<std::vector<int>> at16k;
    for (int y = 0; y <= kLipH; ++y) at16k.push_back(ColumnsOf(y, kBlack));

    UseRate(44100.0f);
    ShowWindowOf(0, 88200);
    Paint();
    for (int y = 0; y <= kLipH; ++y) EXPECT_EQ(ColumnsOf(y, kBlack), at16k[y]) << y;
}

TEST_F(LipPanelTest, ShortSideFilesStopTheirCurve) {
    LoadFace(0.2f, 0.0125f, 0.0125f);
    AudioVisualBlock& av = myFeatExtr[0].options.avBlock;
    av.lipDelta.resize(25);  // a "-delta.txt" shorter than "-face.txt": rows 0..24
    view->showLipHeight = view->showSmoothedDeltaLip = 0;
    ShowWindowOf(0, 47999);
    Paint();
    const std::vector<int> delta = ColumnsOf(30, kBlue);
    ASSERT_FALSE(delta.empty());
    EXPECT_NEAR(delta.back(), 960.0 / 3000.0 * W, 2.0);
    // Without an audio block there is no time origin: no curve.
    av.audioTime.clear();
    Paint();
    EXPECT_TRUE(ColumnsOf(30, kBlue).empty());
}

}  // namespace
}  // namespace kelvora
