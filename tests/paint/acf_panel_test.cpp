#include "paint/panels/acf_panel.h"

#include <gtest/gtest.h>

#include "analysis/record/feat_extr.h"
#include "paint/feature_panel_fixture.h"

namespace kelvora {
namespace {

// The fixture's colours, Rows and frame counts.
using namespace kelvora::testing;

// The autocorrelation panel alone, on the default axis -50..50 (80 rows). The
// curves the test does not look at are kept off the rows it looks at:
// periodicity 1000 (row 0, with a long lag: the indicator at 30, row 16),
// reliability 5 (marks on row 0), peak ratio 1.5 (row 26), candidate scores
// 750 (row 20).
class AcfPanelTest : public testing::FeaturePanelTest {
  protected:
    void SetUp() override {
        FeaturePanelTest::SetUp();
        view->showAutocorrelation = 1;
        FeatExtr& rec = myFeatExtr[0];
        Fill(rec.periodicity, 1000);
        Fill(rec.bestLag, 179);
        Fill(rec.f0reliability, 5);
        Fill(rec.peakRatio, 1500);
        Fill(rec.f0cand[5], 750);
        Fill(rec.f0cand[7], 750);
    }
    void Paint() { FeaturePanelTest::Paint(kSlotAutocorrelation); }
    void SetRange(int lower, int upper) {
        view->PanelSpin(1405).SetPos(lower);
        view->PanelSpin(1404).SetPos(upper);
    }
};

TEST_F(AcfPanelTest, PeriodicityRowsOnTheDefaultAxis) {
    // Between the grid's dots. The solid line at 0 (row 40) shows where the
    // long-lag indicator, at 0 for weak peaks, does not cover it.
    const struct {
        int16_t value;
        Rows rows;
    } cases[] = {{1000, {0, 40}}, {875, {10, 40}}, {250, {60}}, {0, {80}}};
    FeatExtr& rec = myFeatExtr[0];
    for (const auto& c : cases) {
        Fill(rec.periodicity, c.value);
        Paint();
        EXPECT_EQ(RowsOf(Between(4), kBlack), c.rows) << c.value;
    }
    EXPECT_EQ(view->InfoField(1607).GetWindowText(), "50");
    EXPECT_EQ(view->InfoField(1608).GetWindowText(), "-50");
}

// 500 lies on the solid line at 0, under the long-lag indicator's row: the
// lines up to it from 0 show where it lands.
TEST_F(AcfPanelTest, HalfPeriodicityOnTheMiddleRow) {
    Fill(myFeatExtr[0].periodicity, 0);
    myFeatExtr[0].periodicity[5] = 500;
    Paint();
    // The peak at frame 5: its own column is covered by the grey indicator
    // there, the lines to it stand one row lower two columns away.
    const int x = FrameX(5);
    for (int row = 30; row <= 50; ++row) EXPECT_NE(At(x, row), kBlack) << row;
    EXPECT_EQ(At(x, 40), testing::kDarkGrey);
    EXPECT_EQ(At(x - 3, 41), kBlack);
    EXPECT_EQ(At(x + 3, 41), kBlack);
    for (int row = 30; row < 41; ++row) {
        EXPECT_NE(At(x - 3, row), kBlack) << row;
        EXPECT_NE(At(x + 3, row), kBlack) << row;
    }
}

TEST_F(AcfPanelTest, GridEveryTwentyWithASolidLineAtZero) {
    Paint();
    for (int row : {8, 24, 56, 72}) {
        const int n = CountInRow(row, 0, width, kBlack);
        EXPECT_GT(n, width / 4) << row;  // dotted
        EXPECT_LT(n, width * 3 / 4) << row;
    }
    EXPECT_EQ(CountInRow(40, 0, width, kBlack), width);
    EXPECT_EQ(CountInRow(48, 0, width, kBlack), 0);

    // 5..15 holds no multiple of 20: no line; every curve lies on an edge row.
    SetRange(5, 15);
    Paint();
    for (int row = 1; row < 80; ++row) EXPECT_EQ(CountInRow(row, 0, width, kBlack), 0) << row;
    EXPECT_EQ(view->InfoField(1607).GetWindowText(), "15");
    EXPECT_EQ(view->InfoField(1608).GetWindowText(), "5");
}

TEST_F(AcfPanelTest, ShadesReliableFramesWithAPeakRatioAboveOneAndALagRatioBelow950) {
    FeatExtr& rec = myFeatExtr[0];
    const struct {
        int frame;
        int16_t reliability, ratio, lagRatio;
        bool shaded;
    } cases[] = {
        {1, 9, 1001, 949, false},  // the first listed frame
        {3, 9, 1001, 949, true},  {4, 8, 1001, 949, false}, {5, 12, 1000, 949, false},
        {6, 9, 1001, 950, false}, {7, 9, 1001, 0, false},   {8, 9, 1001, 1, true},
    };
    for (const auto& c : cases) {
        rec.f0reliability[c.frame] = c.reliability;
        rec.peakRatio[c.frame] = c.ratio;
        rec.lobeWidthRatio[c.frame] = c.lagRatio;
    }
    Paint();
    for (const auto& c : cases) {
        const gdi::Colour expected = c.shaded ? kDarkGrey : kBackground;
        EXPECT_EQ(At(FrameX(c.frame), 65), expected) << c.frame;
        EXPECT_EQ(At(FrameX(c.frame) - 50, 65), expected) << c.frame;
        EXPECT_EQ(At(FrameX(c.frame) + 50, 65), expected) << c.frame;
    }
}

TEST_F(AcfPanelTest, PeakRatioOnALogScaleWithGapsAtUndefinedFrames) {
    FeatExtr& rec = myFeatExtr[0];
    Fill(rec.peakRatio, 1000);  // ratio 1: the solid line
    Paint();
    EXPECT_EQ(CountInRow(40, FrameX(1), FrameX(9), kMagenta), FrameX(9) - FrameX(1));

    Fill(rec.peakRatio, 2000);  // 100 log10 2 = 30.1: row 80 - 64
    Fill(rec.bestLag, 0);       // the indicator off that row
    Paint();
    EXPECT_EQ(RowsOf(Between(4), kMagenta), (Rows{16}));
    Fill(rec.bestLag, 179);

    // Frames 4 and 5 undefined: a gap from frame 3 to frame 6, and a new piece.
    Fill(rec.peakRatio, 1000);
    rec.peakRatio[4] = rec.peakRatio[5] = -10000;
    // An undefined first frame is drawn on the bottom row.
    rec.peakRatio[1] = -10000;
    Paint();
    EXPECT_FALSE(AnyIn(FrameX(3) + 1, FrameX(6) - 1, kMagenta));
    EXPECT_EQ(RowsOf(Between(6), kMagenta), (Rows{40}));
    EXPECT_EQ(RowsOf(Between(2), kMagenta), (Rows{40}));
    EXPECT_EQ(RowsOf(Between(1), kMagenta), (Rows{60}));
}

TEST_F(AcfPanelTest, LongLagIndicatorRisesForStrongPeaksBeyondLag178) {
    const struct {
        int16_t lag, periodicity;
        int row;
    } cases[] = {{178, 1000, 40}, {179, 701, 16}, {179, 700, 40}, {400, 900, 16}};
    FeatExtr& rec = myFeatExtr[0];
    for (const auto& c : cases) {
        Fill(rec.bestLag, c.lag);
        Fill(rec.periodicity, c.periodicity);
        Paint();
        EXPECT_EQ(RowsOf(Between(4), kDarkGrey), (Rows{c.row})) << c.lag << " " << c.periodicity;
    }
}

TEST_F(AcfPanelTest, CandidateScoresAndSynchronyWithBreathiness) {
    FeatExtr& rec = myFeatExtr[0];
    Fill(rec.f0cand[5], 250);  // -25: row 60
    Fill(rec.f0cand[7], 875);  // 37.5: row 10
    Fill(rec.f1f3syn, 125);    // -37.5: row 70
    Paint();
    EXPECT_EQ(RowsOf(Between(4), kRed), (Rows{60}));
    EXPECT_EQ(RowsOf(Between(4), kBlue), (Rows{10}));
    EXPECT_FALSE(AnyIn(0, width, kCyan));

    view->showBreathiness = 1;
    Paint();
    EXPECT_EQ(RowsOf(Between(4), kCyan), (Rows{70}));
}

TEST_F(AcfPanelTest, ReliabilityMarksAtTenTimesTheCode) {
    FeatExtr& rec = myFeatExtr[0];
    Fill(rec.f0cand[5], 1000);  // the scores out of the way, on the top row
    Fill(rec.f0cand[7], 1000);
    rec.f0reliability[3] = 0;  // the middle row
    rec.f0reliability[5] = 2;  // 20: row 24
    Paint();
    // A mark fills two columns and four rows around its point.
    auto markAt = [&](int f, int row) {
        for (int y = row - 2; y < row + 2; ++y) {
            if (At(FrameX(f) - 1, y) == kRed || At(FrameX(f), y) == kRed) return true;
        }
        return false;
    };
    EXPECT_TRUE(markAt(3, 40));
    EXPECT_TRUE(markAt(5, 24));
    EXPECT_FALSE(markAt(5, 40));
    EXPECT_FALSE(markAt(3, 24));
}

TEST_F(AcfPanelTest, WithoutFeaturesOnlyTheBackgroundAndTheMarkedInterval) {
    myFeatExtr[0].options.f0candState = 0;
    view->selection.markStart = 400;
    view->selection.markEnd = 800;
    Paint();
    EXPECT_EQ(At(Between(3), 70), kGrey);
    EXPECT_EQ(At(Between(6), 70), kBackground);
    for (gdi::Colour c : {kBlack, kRed, kMagenta, kDarkGrey}) EXPECT_FALSE(AnyIn(0, width, c));
}

// Lower equal to upper: no scale, so only the background, the shading and the
// boxes, and no division by the empty range.
TEST_F(AcfPanelTest, EmptyRangeDrawsNoCurves) {
    FeatExtr& rec = myFeatExtr[0];
    rec.f0reliability[3] = 9;
    rec.peakRatio[3] = 1001;
    rec.lobeWidthRatio[3] = 900;
    SetRange(10, 10);
    Paint();
    EXPECT_EQ(At(FrameX(3), 40), kDarkGrey);
    for (gdi::Colour c : {kBlack, kRed, kMagenta, kBlue}) EXPECT_FALSE(AnyIn(0, width, c));
    EXPECT_EQ(view->InfoField(1607).GetWindowText(), "10");
    EXPECT_EQ(view->InfoField(1608).GetWindowText(), "10");
}

}  // namespace
}  // namespace kelvora
