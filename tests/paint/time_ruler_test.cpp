#include "paint/panels/time_ruler.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlack;
using testing::PanelTest;
using testing::TestPanelView;

TEST(TickSpacing, KeepsAtMostOneTickPer100PixelsAndMoreThanHalfThat) {
    const struct {
        int clientRight, viewLength, step;
    } cases[] = {
        {1250, 16000, 2000}, {1250, 1000, 100}, {1250, 160000, 20000},
        {1250, 47999, 5000}, {1250, 100, 10},   {650, 47999, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewLength);
        const TickSpacing s = ComputeTickSpacing(c.viewLength, c.clientRight);
        EXPECT_EQ(s.step, c.step);
        const float ticks = static_cast<float>(c.viewLength) / static_cast<float>(s.step);
        EXPECT_LE(ticks, s.maxTicks);
        EXPECT_GT(ticks, s.maxTicks / 2.0f);
    }
    EXPECT_FLOAT_EQ(ComputeTickSpacing(16000, 1250).maxTicks, 12.0f);
}

TEST(TickSpacing, AViewOfAFewSamplesOrANarrowClientStillGivesAStepOfAtLeastOne) {
    const struct {
        int clientRight, viewLength;
    } cases[] = {{1250, 3}, {1250, 1}, {1250, 0}, {1250, -1}, {40, 48000}, {0, 2000000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewLength);
        const TickSpacing s = ComputeTickSpacing(c.viewLength, c.clientRight);
        EXPECT_GE(s.step, 1);
    }
    EXPECT_EQ(ComputeTickSpacing(3, 1250).step, 1);
    // No room for a tick: less than one step in the view, so no ruler.
    EXPECT_LT(ComputeTickSpacing(48000, 40).count, 1.0f);
}

class RulerTicksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        v = std::make_unique<ViewState>();
        v->panelRects[kSlotWaveform] = PanelRect{30, 0, 1180, 0};
    }
    std::vector<RulerTick> Ticks(int start, int end, int step) {
        v->viewStart = start;
        v->viewEnd = end;
        v->viewLength = end - start;
        v->tickStep = step;
        return RulerTicks(*v, 16000.0f);
    }
    std::unique_ptr<ViewState> v;
};

TEST_F(RulerTicksTest, LabelsReadMinutesAndSecondsFromTheFirstMinuteOn) {
    // 75.5 s and 5.25 s at 16 kHz.
    const std::vector<RulerTick> late = Ticks(1208000 - 100, 1208000 + 100, 200);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].sample, 1208000);
    EXPECT_EQ(late[0].label, "1:15.500");
    EXPECT_EQ(late[0].minutes, 1);
    const std::vector<RulerTick> early = Ticks(84000 - 100, 84000 + 100, 200);
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].label, "5.250");
    EXPECT_EQ(early[0].minutes, 0);

    EXPECT_STREQ(RulerUnitLabel(1), "(m:s)");
    EXPECT_STREQ(RulerUnitLabel(0), "(sec)");
}

TEST_F(RulerTicksTest, TheFirstTickIsTheFirstMultipleOfTheStepAtOrAfterTheViewStart) {
    const struct {
        int start, end, step;
        std::vector<int> samples;
    } cases[] = {
        {1000, 3000, 500, {1000, 1500, 2000, 2500, 3000}},
        {1001, 3000, 500, {1500, 2000, 2500, 3000}},
        {999, 2999, 1000, {1000, 2000}},
        {0, 3, 1, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        std::vector<int> samples;
        for (const RulerTick& t : Ticks(c.start, c.end, c.step)) samples.push_back(t.sample);
        EXPECT_EQ(samples, c.samples);
    }
    EXPECT_TRUE(Ticks(500, 500, 1).empty());  // an empty view has no ticks
}

// The ruler as a paint draws it on the window.
class TimeRulerPaintTest : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        LoadSignal(0, 64000, [](int) { return 0; });
        const PanelColumn column = Column();
        L = column.left;
        W = column.width;
    }
    int L = 0, W = 0;  // the panels' left edge and width
    void Paint(int start, int end) {
        ShowWindowOf(start, end);
        view->redrawAll = 1;
        PaintPanels(*view);
    }
    // The top row of the ruler: just below the time scroll bar.
    int RulerTop() const { return TestPanelView::Place(view->timeBar).bottom; }
    std::vector<int> BlackColumns(int y) {
        std::vector<int> xs;
        for (int x = 0; x < 1250; ++x) {
            if (view->Pixel(x, y) == kBlack) xs.push_back(x);
        }
        return xs;
    }
    // Columns of the ticks of samples first, first + step, ... up to end.
    std::vector<int> TickColumns(int start, int end, int first, int step) const {
        std::vector<int> xs;
        for (int t = first; t <= end; t += step)
            xs.push_back(L + static_cast<int>(static_cast<double>(t - start) * W /
                                              static_cast<double>(end - start)));
        return xs;
    }
    // Bounding columns of the ink in rows y0..y1 within columns x0..x1.
    std::pair<int, int> InkColumns(int x0, int x1, int y0, int y1) {
        int lo = -1, hi = -1;
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                if (view->Pixel(x, y) != kBackground) {
                    if (lo < 0) lo = x;
                    hi = x;
                    break;
                }
            }
        }
        return {lo, hi};
    }
    std::vector<gdi::Colour> Strip(int top) {
        std::vector<gdi::Colour> pixels;
        for (int y = top; y < top + 30; ++y) {
            for (int x = 0; x < 1250; ++x) pixels.push_back(view->Pixel(x, y));
        }
        return pixels;
    }
};

TEST_F(TimeRulerPaintTest, DrawsFourRowTicksAtTruncatedColumnsWithCentredLabels) {
    Paint(0, 47999);
    const int top = RulerTop();
    EXPECT_EQ(top, 30);
    EXPECT_EQ(view->tickStep, 5000);
    const std::vector<int> ticks = TickColumns(0, 47999, 0, 5000);
    ASSERT_EQ(ticks.size(), 10u);
    for (int y = top; y < top + 4; ++y) EXPECT_EQ(BlackColumns(y), ticks) << y;
    // The end row of each line is left out; nothing stands above them.
    for (int x : ticks) {
        EXPECT_EQ(view->Pixel(x, top - 1), kBackground) << x;
        EXPECT_NE(view->Pixel(x, top + 4), kBlack) << x;  // at most the label's ink
    }
    // Each label is centred under its tick (ticks 1..9: the first starts at
    // the panels' left edge), within the label rows.
    for (size_t i = 1; i < ticks.size(); ++i) {
        const auto [lo, hi] = InkColumns(ticks[i] - 40, ticks[i] + 40, top + 4, top + 18);
        ASSERT_GE(lo, 0) << ticks[i];
        EXPECT_LE(std::abs((lo + hi) / 2 - ticks[i]), 2) << ticks[i];
        EXPECT_GE(hi - lo, 15);  // "0.312" and longer
    }
    // The unit after the panels' right edge, centred 20 after it.
    const auto [lo, hi] = InkColumns(L + W + 1, 1249, top + 4, top + 18);
    ASSERT_GE(lo, 0);
    EXPECT_LE(std::abs((lo + hi) / 2 - (L + W + 20)), 2);
    // Slot 16 holds the strip for the next erase; the panels start below it.
    EXPECT_EQ(view->panelRects[kSlotLabelTierRow], (PanelRect{0, top + 30, 0, 30}));
    EXPECT_EQ(view->panelRects[kSlotWaveform].baseY - 40, top + 30 + 10);
}

// A tick at the panels' right edge: the unit after it starts clear of its
// label, which reaches past the edge.
TEST_F(TimeRulerPaintTest, TheUnitStaysClearOfALastLabelAtThePanelsEdge) {
    Paint(0, 50000);
    const std::vector<RulerTick> ticks = RulerTicks(*view, myFeatExtr[0].sampfreq);
    ASSERT_FALSE(ticks.empty());
    ASSERT_EQ(ticks.back().x, L + W);  // a tick at the edge
    gdi::Dc measure;
    measure.SelectFont(&view->courierFont);
    const int labelEnd = L + W + (measure.GetTextExtent(ticks.back().label).cx + 1) / 2;
    const int top = RulerTop();
    auto inked = [&](int x) {
        for (int y = top + 4; y <= top + 18; ++y) {
            if (view->Pixel(x, y) != kBackground) return true;
        }
        return false;
    };
    for (int x = labelEnd; x <= labelEnd + 2; ++x) EXPECT_FALSE(inked(x)) << x;
    int unit = 0;
    for (int x = labelEnd; x < view->GetClientRect().right; ++x) unit += inked(x);
    EXPECT_GT(unit, 5) << "no unit after the label";
}

TEST_F(TimeRulerPaintTest, MovingTheViewErasesTheRulerDrawnBefore) {
    Paint(0, 47999);
    const int top = RulerTop();
    Paint(2500, 47999);
    EXPECT_EQ(view->tickStep, 5000);
    const std::vector<int> ticks = TickColumns(2500, 47999, 5000, 5000);
    for (int y = top; y < top + 4; ++y) EXPECT_EQ(BlackColumns(y), ticks) << y;
    const std::vector<gdi::Colour> overOld = Strip(top);

    // The same ruler drawn on a clean window: nothing of the first is left.
    view->Fill(gdi::Rect{0, 0, 1250, 760}, kBackground);
    view->redrawAll = 1;
    PaintPanels(*view);
    EXPECT_TRUE(Strip(top) == overOld);
}

TEST_F(TimeRulerPaintTest, WithoutARedrawTheRulerIsNotDrawn) {
    Paint(0, 47999);
    const int top = RulerTop();
    view->Fill(gdi::Rect{0, top, 1250, top + 30}, kBackground);
    PaintPanels(*view);  // nothing changed
    EXPECT_TRUE(BlackColumns(top).empty());
}

TEST_F(TimeRulerPaintTest, AViewOfThreeSamplesTicksEverySample) {
    Paint(0, 3);
    EXPECT_EQ(view->tickStep, 1);
    EXPECT_EQ(BlackColumns(RulerTop()), TickColumns(0, 3, 0, 1));
}

TEST_F(TimeRulerPaintTest, TheScrollBarShowsTheViewWithinTheSignal) {
    const struct {
        int start, end, page, pos;
    } cases[] = {{0, 16000, 250, 0}, {32000, 48000, 250, 500}, {0, 63999, 999, 0}, {0, 10, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        Paint(c.start, c.end);
        const ui::ScrollInfo info = view->timeBar.GetScrollInfo();
        EXPECT_EQ(info.min, 0);
        EXPECT_EQ(info.max, 1000);
        EXPECT_EQ(info.page, c.page);
        EXPECT_EQ(info.pos, c.pos);
    }
    EXPECT_EQ(TestPanelView::Place(view->timeBar), gdi::RectAt(15, 10, 1210, 20));
    EXPECT_EQ(TestPanelView::Place(view->zoomSpin), gdi::RectAt(1230, 10, 20, 20));
}

TEST_F(TimeRulerPaintTest, TiersWithoutASignalKeepTheWholeRangeAndDrawNoRuler) {
    Paint(32000, 48000);
    myFeatExtr[0].nChannels = 0;
    myFeatExtr[0].nstotal = 0;
    nLabelTiers = 1;
    view->Fill(gdi::Rect{0, 0, 1250, 760}, kBackground);
    Paint(0, 0);
    const ui::ScrollInfo info = view->timeBar.GetScrollInfo();
    EXPECT_EQ(info.page, 1000);
    EXPECT_EQ(info.pos, 0);
    EXPECT_EQ(TestPanelView::Place(view->timeBar), gdi::RectAt(15, 10, 1210, 20));
    EXPECT_TRUE(BlackColumns(RulerTop()).empty());
    nLabelTiers = 0;
}

TEST_F(TimeRulerPaintTest, TheBarIsHiddenWithoutATimeLineOrWhenSwitchedOff) {
    view->showLabelTiers = 0;
    Paint(0, 47999);
    EXPECT_TRUE(TestPanelView::Place(view->timeBar).IsEmpty());
    EXPECT_TRUE(TestPanelView::Place(view->zoomSpin).IsEmpty());
    // Its row and the ruler's strip are still kept: the waveform's top at 70.
    EXPECT_EQ(view->panelRects[kSlotWaveform].baseY, 110);

    view->showLabelTiers = 1;
    myFeatExtr[0].nChannels = 0;
    Paint(0, 47999);
    EXPECT_TRUE(TestPanelView::Place(view->timeBar).IsEmpty());
    EXPECT_EQ(view->panelRects[kSlotWaveform].baseY, 50);  // no row taken
}

}  // namespace
}  // namespace kelvora
