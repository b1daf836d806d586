#include "paint/panels/power_panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "paint/feature_panel_fixture.h"

namespace kelvora {
namespace {

// The fixture's colours, Rows and frame counts.
using namespace kelvora::testing;

// The power panel alone on the default axis 0..80 dB (80 rows: row 80 - dB).
class PowerPanelTest : public testing::FeaturePanelTest {
  protected:
    void SetUp() override {
        FeaturePanelTest::SetUp();
        view->showPower = 1;
    }
    void TearDown() override {
        if (myMicArray.Exists()) myMicArray.Destroy();
        FeaturePanelTest::TearDown();
    }
    void Paint() { FeaturePanelTest::Paint(kSlotPower); }
    void SetRange(int lower, int upper) {
        view->PanelSpin(1407).SetPos(lower);
        view->PanelSpin(1406).SetPos(upper);
    }
    std::string Box(int id) { return view->InfoField(id).GetWindowText(); }
    // Whether the panel holds any pixel of colour c.
    bool Any(gdi::Colour c) { return AnyIn(0, width, c); }
    // The rows of column x in black but for the grid's.
    Rows CurveRows(int x) {
        Rows rows = RowsOf(x, kBlack);
        std::erase_if(rows, [](int row) { return row % 10 == 0; });
        return rows;
    }
};

TEST_F(PowerPanelTest, DottedLinesEveryTenDecibelsAndTheBounds) {
    myFeatExtr[0].options.f0candState = 0;
    Paint();
    for (int row = 0; row <= 80; row += 10) {
        const int n = CountInRow(row, 0, width, kBlack);
        EXPECT_GT(n, width / 4) << row;
        EXPECT_LT(n, width * 3 / 4) << row;
    }
    EXPECT_EQ(CountInRow(75, 0, width, kBlack), 0);
    EXPECT_EQ(Box(1609), "80 dB");
    EXPECT_EQ(Box(1610), "0 dB");
    EXPECT_EQ(Box(1618), "-100 dB");  // no threshold yet
}

TEST_F(PowerPanelTest, ThresholdLineOnlyInsideTheRangeAndItsValueAlways) {
    view->showTotalPower = 0;
    const struct {
        short threshold;
        const char* text;
        int row;  // -1: no line
    } cases[] = {{4000, "40 dB", 40}, {8000, "80 dB", 0}, {8100, "81 dB", -1}, {-600, "-6 dB", -1}};
    for (const auto& c : cases) {
        myFeatExtr[0].options.powerAfThreshold = c.threshold;
        Paint();
        EXPECT_EQ(Box(1618), c.text);
        EXPECT_EQ(RowsOf(Between(4), kRed), c.row < 0 ? Rows{} : Rows{c.row}) << c.threshold;
        if (c.row >= 0) {
            EXPECT_EQ(CountInRow(c.row, 0, width, kRed), width);
        }
    }
}

TEST_F(PowerPanelTest, UndefinedPowerIsDrawnOnTheBottomRow) {
    FeatExtr& rec = myFeatExtr[0];
    Fill(rec.power, 5600);  // row 24
    rec.power[3] = -10000;
    Paint();
    EXPECT_EQ(CurveRows(Between(1)), (Rows{24}));
    EXPECT_EQ(At(FrameX(3) - 1, 79), kBlack);  // its mark
    EXPECT_EQ(At(FrameX(3) - 1, 24), kBackground);
    EXPECT_EQ(CurveRows(Between(2)), (Rows{52}));  // the lines down to it and back
    EXPECT_EQ(CurveRows(Between(3)), (Rows{52}));
}

TEST_F(PowerPanelTest, EachBandCurveFollowsItsSwitch) {
    FeatExtr& rec = myFeatExtr[0];
    Fill(rec.power, 4500);          // row 35
    Fill(rec.highPower, 2500);      // row 55
    Fill(rec.sonorantPower, 6500);  // row 15
    Fill(rec.frameState, 4);        // 60 dB: row 20
    const struct {
        int ViewState::*sw;
        int on;
        gdi::Colour colour;
        int row;
    } cases[] = {
        {&ViewState::showTotalPower, 1, kBlack, 35},
        {&ViewState::showPower4000To8000, 1, kGreen, 55},
        {&ViewState::showPowerSonorant, 1, kBlue, 15},
        {&ViewState::showUtteranceStates, 1, kMagenta, 20},
        {&ViewState::showUtteranceStates, 2, kMagenta, -1},  // only the value 1 shows them
    };
    for (const auto& c : cases) {
        for (const auto& other : cases) view.get()->*other.sw = 0;
        view.get()->*c.sw = c.on;
        Paint();
        // Between the grid's dots.
        const Rows rows = c.colour == kBlack ? CurveRows(Between(4)) : RowsOf(Between(4), c.colour);
        EXPECT_EQ(rows, c.row < 0 ? Rows{} : Rows{c.row}) << c.row;
    }
}

class BreathinessTest : public PowerPanelTest {
  protected:
    void SetUp() override {
        PowerPanelTest::SetUp();
        view->showTotalPower = 0;
        view->showBreathiness = 1;
        FeatExtr& rec = myFeatExtr[0];
        rec.options.powerThreshold = 3000;
        Fill(rec.sonorantPower, 4000);
        Fill(rec.f0reliability, 9);
        Fill(rec.a1a3, 7500);                                              // row 5
        Fill(rec.h1a1, rec.breathyConfig.fixedThreshold1 + 5500);          // 55 dB: row 25
        Fill(rec.breathpow, rec.breathyConfig.breathpowThreshold + 6500);  // row 15
    }
};

TEST_F(BreathinessTest, FramesBelowTheSonorantThresholdSitOnTheBottomRow) {
    FeatExtr& rec = myFeatExtr[0];
    rec.sonorantPower[4] = 2999;
    Paint();
    EXPECT_EQ(RowsOf(Between(2), kMagenta), (Rows{25}));
    EXPECT_EQ(RowsOf(Between(2), kBlue), (Rows{15}));
    // The lines from frame 3 down to the bottom row at frame 4.
    const Rows harmonic = RowsOf(Between(3), kMagenta);
    const Rows breathiness = RowsOf(Between(3), kBlue);
    ASSERT_EQ(harmonic.size(), 1u);
    ASSERT_EQ(breathiness.size(), 1u);
    EXPECT_NEAR(harmonic[0], (25 + 80) / 2.0, 1.0);
    EXPECT_NEAR(breathiness[0], (15 + 80) / 2.0, 1.0);
    EXPECT_EQ(At(FrameX(4) - 1, 79), kBlue);           // the breathiness mark over the other
    EXPECT_EQ(RowsOf(Between(3), kGreen), (Rows{5}));  // A1-A3 is not moved
}

TEST_F(BreathinessTest, UndefinedBreathinessPowerIsLeftOutAndBridged) {
    FeatExtr& rec = myFeatExtr[0];
    rec.breathpow[1] = -10000;  // the first listed frame
    rec.breathpow[6] = -10000;
    rec.breathpow[7] = rec.breathyConfig.breathpowThreshold + 4500;  // row 35
    Paint();
    EXPECT_FALSE(AnyIn(0, FrameX(2) - 2, kBlue));  // the curve starts at frame 2
    EXPECT_EQ(RowsOf(Between(2), kBlue), (Rows{15}));
    EXPECT_EQ(RowsOf(FrameX(6), kBlue), (Rows{25}));  // from frame 5 straight to frame 7
}

TEST_F(BreathinessTest, ReliabilityOneBreaksTheTiltLineButKeepsItsMark) {
    myFeatExtr[0].f0reliability[5] = 1;
    Paint();
    EXPECT_EQ(RowsOf(Between(3), kGreen), (Rows{5}));
    EXPECT_FALSE(AnyIn(FrameX(4) + 1, FrameX(5) - 2, kGreen));
    EXPECT_FALSE(AnyIn(FrameX(5) + 1, FrameX(6) - 2, kGreen));
    EXPECT_FALSE(RowsOf(FrameX(5) - 1, kGreen).empty());
    EXPECT_EQ(RowsOf(Between(6), kGreen), (Rows{5}));
    // The other breathiness curves run on through it.
    EXPECT_EQ(RowsOf(Between(4), kMagenta), (Rows{25}));
    EXPECT_EQ(RowsOf(Between(5), kMagenta), (Rows{25}));
}

TEST_F(BreathinessTest, BreathyFramesAreShadedWithOrWithoutFeatures) {
    FeatExtr& rec = myFeatExtr[0];
    rec.aspirationFlags[1] = 1;  // the first listed frame: never
    rec.aspirationFlags[4] = 1;
    for (int state : {1, 0}) {
        rec.options.f0candState = state;
        Paint();
        EXPECT_EQ(At(FrameX(4) - 50, 65), kDarkGrey) << state;
        EXPECT_EQ(At(FrameX(4) + 50, 65), kDarkGrey) << state;
        EXPECT_EQ(At(FrameX(1), 65), kBackground) << state;
        EXPECT_EQ(At(FrameX(5), 65), kBackground) << state;
    }
    EXPECT_FALSE(Any(kGreen));  // no curves without features
    view->showBreathiness = 0;
    Paint();
    EXPECT_FALSE(Any(kDarkGrey));
}

// Five sub-frame powers per frame as steps: frame f's values 15, 25, .., 55 dB
// (rows 65, 55, .., 25), every other frame's at 75 dB (row 5).
class ContourTest : public PowerPanelTest {
  protected:
    void SetUp() override {
        PowerPanelTest::SetUp();
        view->showTotalPower = 0;
        for (FrameTrack* t : {&myFeatExtr[0].subframePowerLow, &myFeatExtr[0].subframePowerMid}) {
            Fill(*t, 7500);
            for (int f : {1, 4}) {
                for (int k = 0; k < 5; ++k) (*t)[5 * f + k] = static_cast<int16_t>(1500 + 1000 * k);
            }
        }
    }
    static int Row(int k) { return 65 - 10 * k; }
    // Whether value k's step, from column a to column b, stands on its row.
    bool Step(int a, int b, int k, gdi::Colour c) {
        return CountInRow(Row(k), a + 1, b - 1, c) == b - a - 1;
    }
};

TEST_F(ContourTest, EachFrameInFiveStepsFromTheMiddleBeforeIt) {
    const struct {
        int ViewState::*sw;
        gdi::Colour colour;
    } contours[] = {{&ViewState::showPower100To1500, kRed},
                    {&ViewState::showPower2000To4500, kBlue}};
    for (const auto& c : contours) {
        view->showPower100To1500 = view->showPower2000To4500 = 0;
        view.get()->*c.sw = 1;
        Paint();
        const int d = FrameX(4) - FrameX(3);
        const int m = (FrameX(3) + FrameX(4)) / 2;
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(Step(m + d * k / 5, m + d * (k + 1) / 5, k, c.colour)) << k;
        EXPECT_EQ(RowsOf(Between(6), c.colour), (Rows{5}));
    }
}

TEST_F(ContourTest, TheFirstFrameStartsDifferentlyAndTheLowBandLeavesTheLastOut) {
    view->showPower100To1500 = 1;
    Paint();
    const int x0 = FrameX(1);
    const int d = FrameX(2) - x0;
    // From half a spacing before the first frame; value 1 is left out.
    for (int k = 2; k < 5; ++k) {
        const int a = x0 + d * k / 5 - d / 2;
        EXPECT_TRUE(Step(a, x0 + d * (k + 1) / 5 - d / 2, k, kRed)) << k;
    }
    EXPECT_LE(CountInRow(Row(1), 0, x0, kRed), 3);  // only the slope from value 0 crosses it
    EXPECT_FALSE(AnyIn(Between(8) + 2, width, kRed));

    view->showPower100To1500 = 0;
    view->showPower2000To4500 = 1;
    Paint();
    // From the first frame's own column on, value 2 first.
    for (int k = 2; k < 5; ++k)
        EXPECT_TRUE(Step(x0 + d * (k - 2) / 5, x0 + d * (k - 1) / 5, k, kBlue)) << k;
    EXPECT_FALSE(AnyIn(0, x0 + 2 * (x0 - FrameX(2)) / 5 - 1, kBlue));
    EXPECT_EQ(RowsOf(FrameX(9) + 10, kBlue), (Rows{5}));  // the last frame's steps
}

TEST_F(PowerPanelTest, VocalFryLevelsInTheOrderOfTheFlags) {
    view->showTotalPower = 0;
    view->showVocalFry = 1;
    // Three sub-frames per flag value; the middle one's step stands alone on its column.
    const struct {
        int flags;
        int row;  // 80 - level
    } cases[] = {
        {0x4030, 45}, {0x0000, 80}, {0x8000, 60}, {0x0300, 35}, {0x2000, 55},
        {0x1000, 65}, {0x0c00, 80}, {0x0030, 25}, {0x0080, 30}, {0x0001, 75},
    };
    FeatExtr& rec = myFeatExtr[0];
    for (int i = 0; i < 10; ++i) {
        for (int k = 0; k < 3; ++k)
            rec.vfflags[8 + 3 * i + k] =
                static_cast<int16_t>(static_cast<uint16_t>(cases[i].flags));
    }
    Paint();
    // Sub-frame k stands at the column of sample (k - 2) x 32.
    auto column = [&](int k) {
        return static_cast<int>(static_cast<int64_t>(k - 2) * 32 * width / (kFeatureSamples - 1));
    };
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(RowsOf(column(9 + 3 * i), kCyan), (Rows{cases[i].row}))
            << std::hex << cases[i].flags;
    }
    EXPECT_EQ(view->frameStep, 1);  // the sub-frame step
    EXPECT_EQ(view->subFrameIndex[0], 5);
    EXPECT_EQ(view->subFrameIndex[view->subFrameCount - 1], 45);
}

TEST_F(PowerPanelTest, OneListedFrameDrawsNeitherContourNorFryCurve) {
    ShowWindowOf(0, 200);
    view->showTotalPower = 0;
    view->showPower100To1500 = view->showPower2000To4500 = view->showVocalFry = 1;
    Paint();
    ASSERT_EQ(view->subFrameCount, 1);
    for (gdi::Colour c : {kRed, kBlue, kCyan}) EXPECT_FALSE(Any(c));
}

// Lower equal to upper: no scale, so only the background, the shading and the
// boxes, and no division by the empty range.
TEST_F(PowerPanelTest, EmptyRangeDrawsNoCurves) {
    FeatExtr& rec = myFeatExtr[0];
    rec.options.powerAfThreshold = 4000;
    rec.aspirationFlags[4] = 1;
    view->showBreathiness = view->showVocalFry = view->showPower100To1500 = 1;
    SetRange(40, 40);
    Paint();
    EXPECT_EQ(At(FrameX(4), 40), kDarkGrey);
    for (gdi::Colour c : {kBlack, kRed, kGreen, kBlue, kMagenta, kCyan}) EXPECT_FALSE(Any(c));
    EXPECT_EQ(Box(1609), "40 dB");
    EXPECT_EQ(Box(1610), "40 dB");
    EXPECT_EQ(Box(1618), "40 dB");
}

// Signals 15 and above are the extra channels of array 0, after its sensors.
class ArrayChannelTest : public PowerPanelTest {
  protected:
    void SetUp() override {
        PowerPanelTest::SetUp();
        view->showTotalPower = 0;
        myMicArray.Construct();
        numArrays = 1;
        MicArray& a = myMicArray[0];
        a.BLOCK_LENGTH = 160;
        a.N_SENSORS = 8;
        a.N_arraysignals = 13;
        a.extraPower.assign(5, std::vector<int16_t>(kFeatureFrames, 5500));  // row 25
        a.extraThreshold.assign(5, 2500);                                    // row 55
    }
    // Signal n shown: its record holds the signal and features.
    void ShowSignal(int n) {
        nSignal = n;
        LoadSignal(n - 1, kFeatureSamples, [](int) { return 0; });
        Features(n - 1);
    }
};

TEST_F(ArrayChannelTest, ChannelPowerInTheChannelsColour) {
    const struct {
        int signal;
        gdi::Colour colour;  // kBackground: no trace
    } cases[] = {{14, kBackground}, {15, kRed},      {16, kBlue},      {17, kGreen},
                 {18, kCyan},       {19, kDarkGrey}, {20, kBackground}};
    for (const auto& c : cases) {
        ShowSignal(c.signal);
        Paint();
        for (gdi::Colour other : {kRed, kBlue, kGreen, kCyan, kDarkGrey}) {
            const Rows rows = RowsOf(Between(4), other);
            EXPECT_EQ(rows, other == c.colour ? (Rows{25, 55}) : Rows{}) << c.signal;
        }
    }
    numArrays = 0;
    ShowSignal(15);
    Paint();
    EXPECT_FALSE(Any(kRed));
}

TEST_F(ArrayChannelTest, GroupsOfBlocksSpanTheirMinimumToMaximum) {
    // Blocks of one sample and a window of 4000: every third block listed.
    ShowSignal(15);
    LoadSignal(14, 4000, [](int) { return 0; });
    Features(14, 25);
    ShowWindowOf(0, 3999);
    MicArray& a = myMicArray[0];
    a.BLOCK_LENGTH = 1;
    a.extraThreshold.clear();  // no mean level: no line
    std::vector<int16_t>& blocks = a.extraPower[0];
    blocks.resize(2000);  // fewer blocks than listed: the rest are not read
    for (size_t b = 0; b < blocks.size(); ++b) blocks[b] = b % 3 == 1 ? 6000 : 2000 + 500 * (b % 3);
    Paint();
    EXPECT_EQ(view->frameStep, 3);
    const int x = 1000 * width / 3999;  // block 1000 or so
    Rows expected;
    for (int row = 20; row <= 60; ++row) expected.push_back(row);
    EXPECT_EQ(RowsOf(x, kRed), expected);
    EXPECT_FALSE(AnyIn(2001 * width / 3999 + 1, width, kRed));
}

}  // namespace
}  // namespace kelvora
