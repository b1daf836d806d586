/*
 * Paints the F0 panel into a test window and reads its pixels and value boxes back. The tests
 * write F0 values, reliability codes, delta F0 and flags straight into the global records, call
 * Paint, and look for dots, bars and grid lines at columns computed from the sample position and
 * rows computed from the pitch. The spins 1402 and 1403 give the upper and lower pitch bound, and
 * so decide every expected row. F0BarsTest adds one label with target levels on top of the same
 * setup.
 */
#include "paint/panels/f0_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "analysis/record/feat_extr.h"
#include "paint/feature_panel_fixture.h"
#include "paint/panels/panel_painter.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlack;

constexpr int kFrames = 500;
constexpr int kSamples = 80000;  // 16 kHz, shift 160

// A signal of 500 frames shown whole; the F0 panel under the waveform.
class F0PanelTest : public testing::PlacedPanelTest {
  protected:
    // All three records get features but only record 0 gets a signal; tests that show record 1
    // load its signal themselves.
    void SetUp() override {
        PanelTest::SetUp();
        for (int r = 0; r < 3; ++r) Features(r);
        LoadSignal(0, kSamples, [](int) { return 0; });
        ShowWindowOf(0, kSamples - 1);
        view->showF0 = 1;
        view->bestF0Only = 0;
    }
    // Records and label tiers are globals, so feature states, frame counts and the tier are reset
    // before the base class takes its own setup down.
    void TearDown() override {
        for (int r = 0; r < 3; ++r) {
            myFeatExtr[r].options.f0candState = 0;
            myFeatExtr[r].nframes = 0;
        }
        labelTiers[0].Free();
        nLabelTiers = 0;
        PanelTest::TearDown();
    }
    // The tracks are ten entries longer than the frame count. vfflags has five entries a frame,
    // one for each sub-frame of 160 / 5 = 32 samples, and -10000 in deltaF0 stands for a frame
    // without a value.
    static void Features(int r) {
        FeatExtr& rec = myFeatExtr[r];
        rec.nframes = kFrames;
        rec.options.f0candState = 1;
        rec.f0semitone.assign(kFrames + 10, 0);
        rec.f0reliability.assign(kFrames + 10, 0);
        rec.deltaF0.assign(kFrames + 10, -10000);
        rec.vfflags.assign(5 * (kFrames + 10), 0);
    }
    void Paint() { PlacedPanelTest::Paint(kSlotF0); }
    // Column of frame f.
    int FrameX(int f) const {
        return static_cast<int>(static_cast<float>(160 * f) * static_cast<float>(width) /
                                static_cast<float>(kSamples - 1));
    }
    // Columns and rows of the non-background pixels around (x, row).
    std::pair<int, int> Extent(int x, int row) {
        // The limits start inverted, so a neighbourhood of pure background leaves x1 < x0 and the
        // result is {0, 0}. Anything drawn within 5 pixels counts, grid lines included, so the
        // tests use rows away from the grid.
        int x0 = 99, x1 = -99, y0 = 99, y1 = -99;
        for (int dx = -5; dx <= 5; ++dx) {
            for (int dy = -5; dy <= 5; ++dy) {
                if (At(x + dx, row + dy) == kBackground) continue;
                x0 = std::min(x0, dx), x1 = std::max(x1, dx);
                y0 = std::min(y0, dy), y1 = std::max(y1, dy);
            }
        }
        return {x1 < x0 ? 0 : x1 - x0 + 1, y1 < y0 ? 0 : y1 - y0 + 1};
    }
    bool Has(int x, int row, gdi::Colour c) {
        for (int dx = -4; dx <= 4; ++dx) {
            for (int dy = -4; dy <= 4; ++dy) {
                if (At(x + dx, row + dy) == c) return true;
            }
        }
        return false;
    }
};

TEST_F(F0PanelTest, FrameRangeFollowsTheViewWindow) {
    // With a shift of 160, sample 1279999 lies just short of frame 8000, so the last frame is 7999
    // at step 1. One sample more reaches frame 8000 and the step becomes 2; at frame 16000 it is
    // 4. Start 90 is 0.5625 of a frame, which rounds to 1 and gives first frame 2.
    const struct {
        int start, end, first, last, step;
    } cases[] = {
        {0, 1279999, 1, 7999, 1},  {0, 1280000, 1, 8000, 2},
        {0, 2560000, 1, 16000, 4}, {90, 1000, 2, 6, 1},  // 0.5625 of a frame: the next but one
        {80, 1000, 1, 6, 1},                             // exactly half: the next
    };
    FeatExtr& rec = myFeatExtr[0];
    for (const auto& c : cases) {
        ViewState& v = *view;
        v.viewStart = c.start;
        v.viewEnd = c.end;
        v.viewLength = c.end - c.start;
        ComputeFrameRange(v, rec);
        EXPECT_EQ(v.frameFirst, c.first) << c.end;
        EXPECT_EQ(v.frameLast, c.last) << c.end;
        EXPECT_EQ(v.frameStep, c.step) << c.end;
    }
    ViewState& v = *view;
    v.viewStart = 0;
    v.viewEnd = v.viewLength = 1279999;
    ComputeFrameRange(v, rec);
    BuildFrameList(v, rec, 1000);
    EXPECT_EQ(v.frameCount, 7999);
    EXPECT_EQ(v.frameIndex[0], 1);
    EXPECT_EQ(v.frameX[0], 0);  // 160 samples of 1.28 M at 1000 px
    EXPECT_EQ(v.frameIndex[7998], 7999);
    // Columns are truncated: 7999 x 160 x 1000 / 1279999 is 999.9, so the last frame stays inside
    // the 1000 pixels.
    EXPECT_EQ(v.frameX[7998], 999);
}

TEST_F(F0PanelTest, GridAtTheNotesAAndBoxesInHertz) {
    // Grid and value boxes must appear even when the record has no F0 candidates.
    myFeatExtr[0].options.f0candState = 0;
    Paint();
    auto dotted = [&](int row) {
        int n = 0;
        for (int x = 0; x < width; ++x) n += At(x, row) == kBlack;
        return n;
    };
    // The default range of 55 to 880 Hz is four octaves on 80 rows, so the notes A at 55, 110,
    // 220, 440 and 880 Hz stand 20 rows apart.
    for (int row : {80, 60, 40, 20, 0}) {
        // More than a quarter of the columns but fewer than all of them: the line is there, and it
        // is dotted rather than solid.
        EXPECT_GT(dotted(row), width / 4) << row;
        EXPECT_LT(dotted(row), width) << row;
    }
    EXPECT_EQ(dotted(10), 0);
    EXPECT_EQ(dotted(50), 0);
    EXPECT_EQ(view->InfoField(1605).GetWindowText(), "880.0 Hz");
    EXPECT_EQ(view->InfoField(1606).GetWindowText(), "55.0 Hz");

    // Spin positions count semitones, with 12 at 16.35 Hz. 84 is 72 semitones or six octaves
    // higher: 16.35 x 64 = 1046.5 Hz.
    view->PanelSpin(1402).SetPos(84);
    view->PanelSpin(1403).SetPos(12);
    Paint();
    EXPECT_EQ(view->InfoField(1605).GetWindowText(), "1046.5 Hz");
    EXPECT_EQ(view->InfoField(1606).GetWindowText(), "16.4 Hz");
}

TEST_F(F0PanelTest, DotsTakeTheirReliabilityColours) {
    // Code 99 expects the same look as code 8.
    const struct {
        int code;
        gdi::Colour pen, brush;
        int radius;
    } cases[] = {
        {0, gdi::Rgb(0, 0, 255), gdi::Rgb(0, 0, 255), 1},
        {1, gdi::Rgb(0, 255, 0), gdi::Rgb(0, 255, 0), 1},
        {3, gdi::Rgb(255, 0, 0), gdi::Rgb(255, 0, 0), 1},
        {9, gdi::Rgb(60, 50, 40), gdi::Rgb(0, 255, 0), 2},
        {10, gdi::Rgb(0, 0, 255), gdi::Rgb(100, 100, 100), 2},
        {11, gdi::Rgb(60, 50, 40), gdi::Rgb(255, 0, 0), 2},
        {13, gdi::Rgb(60, 50, 40), gdi::Rgb(0, 0, 0), 2},
        {14, gdi::Rgb(60, 50, 40), gdi::Rgb(0, 0, 255), 3},
        {8, gdi::Rgb(0, 0, 0), gdi::Rgb(0, 255, 0), 3},
        {99, gdi::Rgb(0, 0, 0), gdi::Rgb(0, 255, 0), 3},
    };
    FeatExtr& rec = myFeatExtr[0];
    // Values are hundredths of a semitone. 51 lies 18 above the lower bound of 33 (55 Hz), and 18
    // / 48 x 80 = 30 rows up from row 80 is row 50, clear of the grid.
    rec.f0semitone[250] = 5100;  // 18 of 48 semitones: row 50
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        rec.f0reliability[250] = static_cast<int16_t>(c.code);
        Paint();
        const int x = FrameX(250);
        // A dot of radius r covers 2r pixels each way, because the right and bottom edges of a GDI
        // ellipse's box are not drawn.
        EXPECT_EQ(Extent(x, 50), (std::pair<int, int>{2 * c.radius, 2 * c.radius}));
        EXPECT_TRUE(Has(x, 50, c.pen));
        // At radius 1 the dot is 2 x 2 pixels and all outline, and pen and brush have the same
        // colour there anyway.
        if (c.radius >= 2) {
            EXPECT_TRUE(Has(x, 50, c.brush));
        }
    }
}

TEST_F(F0PanelTest, BestF0OnlyShowsReliableFramesInBlack) {
    FeatExtr& rec = myFeatExtr[0];
    rec.f0semitone[100] = rec.f0semitone[300] = 5100;
    // 10 and 11 lie on either side of the limit: the first frame vanishes, the second keeps its
    // radius of 2 but turns black.
    rec.f0reliability[100] = 10;
    rec.f0reliability[300] = 11;
    view->bestF0Only = 1;
    Paint();
    EXPECT_EQ(Extent(FrameX(100), 50), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(Extent(FrameX(300), 50), (std::pair<int, int>{4, 4}));
    EXPECT_TRUE(Has(FrameX(300), 50, kBlack));
}

TEST_F(F0PanelTest, OtherRecordsShowInTheirColours) {
    constexpr gdi::Colour kSky = gdi::Rgb(0, 127, 255);
    LoadSignal(1, kSamples, [](int) { return 0; });
    nSignal = 2;  // record 1 painted
    // With this switch on and no array, records 0 and 1 show their dots and record 2 stays out.
    view->showMaskedSpectrogram = 1;
    myFeatExtr[0].f0semitone[100] = 5100;
    myFeatExtr[0].f0reliability[100] = 12;
    myFeatExtr[1].f0semitone[300] = 5100;
    myFeatExtr[1].f0reliability[300] = 12;
    myFeatExtr[2].f0semitone[400] = 5100;
    myFeatExtr[2].f0reliability[400] = 12;
    Paint();
    EXPECT_TRUE(Has(FrameX(100), 50, kSky));
    EXPECT_TRUE(Has(FrameX(300), 50, kBlack));
    EXPECT_EQ(Extent(FrameX(400), 50).first, 0);

    // One array changes the colours: record 1 goes from black to dark red and record 2 now appears
    // in dark green, while record 0 keeps its own.
    numArrays = 1;
    Paint();
    EXPECT_TRUE(Has(FrameX(100), 50, kSky));
    EXPECT_TRUE(Has(FrameX(300), 50, gdi::Rgb(180, 0, 0)));
    EXPECT_FALSE(Has(FrameX(300), 50, kBlack));
    EXPECT_TRUE(Has(FrameX(400), 50, gdi::Rgb(0, 180, 0)));
}

TEST_F(F0PanelTest, OtherRecordsAreReadBelowTheirFrameCount) {
    LoadSignal(1, kSamples, [](int) { return 0; });
    view->showMaskedSpectrogram = 1;
    FeatExtr& other = myFeatExtr[1];
    other.nframes = 200;
    // Entry 300 exists in the track of 510 entries, so only the frame count of 200 keeps this
    // value off the panel.
    other.f0semitone[300] = 5100;
    Paint();
    EXPECT_EQ(Extent(FrameX(300), 50).first, 0);
}

TEST_F(F0PanelTest, FryBarsStandTwoSubFramesLeft) {
    myFeatExtr[0].vfflags[1000] = 0x10;  // sub-frame 1000: sample 998 x 32
    myFeatExtr[0].vfflags[0] = 0x3f0;    // entry 0 of the list: never a bar
    Paint();
    const int x = static_cast<int>(static_cast<int64_t>(998 * 32) * width / (kSamples - 1));
    constexpr gdi::Colour kDark = gdi::Rgb(100, 100, 100);
    EXPECT_EQ(At(x, 10), kDark);
    EXPECT_EQ(At(x, 70), kDark);
    // Five columns to the right must be free, so the bar is a narrow line and not a filled
    // stretch.
    EXPECT_NE(At(x + 5, 10), kDark);
    EXPECT_NE(At(0, 10), kDark);
}

TEST_F(F0PanelTest, DeltaDotsCentreOnTheMiddleRow) {
    view->showDeltaF0 = 1;
    myFeatExtr[0].deltaF0[200] = 0;
    // At the default bound of 33 the note A at 57 falls exactly on row 40. From 35 to 81 it moves
    // to 80 - 22 / 46 x 80, about row 42.
    view->PanelSpin(1403).SetPos(35);  // no grid line on the middle row
    Paint();
    // The dot's box is rows 38..41 around the middle row.
    int first = -1, last = -1;
    for (int row = 30; row <= 50; ++row) {
        for (int dx = -3; dx <= 3; ++dx) {
            if (At(FrameX(200) + dx, row) != gdi::Rgb(255, 0, 255)) continue;
            if (first < 0) first = row;
            last = row;
        }
    }
    EXPECT_GE(first, 38);
    EXPECT_LE(last, 41);
    EXPECT_GE(last, first);
    int dots = 0;
    for (int x = 0; x < width; ++x) dots += At(x, 40) == gdi::Rgb(0, 255, 0);
    EXPECT_LE(dots, 4);  // the -10000 frames left none
}

// One label from 1.0 to 2.5 s on tier 0, whose target levels are drawn as red horizontal bars. The
// base SetUp must run first, since it supplies the window and signal the bars are placed on.
class F0BarsTest : public F0PanelTest {
  protected:
    void SetUp() override {
        F0PanelTest::SetUp();
        view->showLastSyllable = 1;
        view->tierPanelCount = 1;
        nLabelTiers = 1;
        curLabelTier = 0;
        LabelTier& t = labelTiers[0];
        t.CreateNew("t", "", 0.0, 10);
        t.InsertLabel(1.0f, 2.5f, 0, "");
    }
    // Levels are hundredths of a semitone like the F0 values, and -10000 means undefined. On the
    // default range 4500 is 12 of 48 semitones up, row 60; 5700 gives row 40 and 6900 row 20.
    void Levels(int16_t a, int16_t b, int16_t c) {
        auto& f = labelTiers[0].f0Features[0];
        f[F0Entry::f0avg2a] = a;
        f[F0Entry::f0tgt2b] = b;
        f[F0Entry::f0tgt3c] = c;
    }
    // Columns of the red pixels on a row: first and last (-1 for none).
    std::pair<int, int> Red(int row) {
        int a = -1, b = -1;
        for (int x = 0; x <= width; ++x) {
            if (At(x, row) != gdi::Rgb(255, 0, 0)) continue;
            if (a < 0) a = x;
            b = x;
        }
        return {a, b};
    }
    // Rounds to the nearest column, unlike FrameX, which truncates; the two can differ by one for
    // the same moment.
    int X(float t) const { return static_cast<int>(t * 16000.0f / (kSamples - 1) * width + 0.5f); }
};

TEST_F(F0BarsTest, HalvesWithoutAThirdTargetAndThirdsWithIt) {
    Levels(4500, 6900, -10000);  // rows 60 and 20
    Paint();
    // Each bar ends one column before the next begins, since a GDI line leaves out its end point.
    // The halves of the 1.5 s label meet at 1.75 s.
    EXPECT_EQ(Red(60), (std::pair<int, int>{X(1.0f), X(1.75f) - 1}));
    EXPECT_EQ(Red(20), (std::pair<int, int>{X(1.75f), X(2.5f) - 1}));

    // A defined third level splits the label into thirds of 0.5 s instead, and the first two bars
    // shorten to make room.
    Levels(4500, 6900, 5700);
    Paint();
    EXPECT_EQ(Red(60), (std::pair<int, int>{X(1.0f), X(1.5f) - 1}));
    EXPECT_EQ(Red(20), (std::pair<int, int>{X(1.5f), X(2.0f) - 1}));
    EXPECT_EQ(Red(40), (std::pair<int, int>{X(2.0f), X(2.5f) - 1}));
}

TEST_F(F0BarsTest, UndefinedLevelsShowOnlyAtALowerBoundOfTwelve) {
    Levels(-10000, -10000, -10000);
    Paint();
    EXPECT_EQ(Red(80).first, -1);
    // Only the lower bound changes here. At 12 the undefined levels show as a bar on the bottom
    // row; at the default of 33 they leave nothing.
    view->PanelSpin(1403).SetPos(12);
    Paint();
    EXPECT_EQ(Red(80).first, X(1.0f));
}

TEST_F(F0BarsTest, ALabelStartingBeforeTheViewHasNoBars) {
    Levels(4500, 6900, -10000);
    // The label still covers 1.5 to 2.5 s of this view, yet no part of it is drawn because its
    // start is out of sight.
    ShowWindowOf(24000, kSamples - 1);  // from 1.5 s
    Paint();
    EXPECT_EQ(Red(60).first, -1);
    EXPECT_EQ(Red(20).first, -1);
}

TEST_F(F0BarsTest, AnEmptyRangeDrawsNoScale) {
    Levels(4500, 6900, -10000);
    myFeatExtr[0].f0semitone[200] = 5700;
    view->showDeltaF0 = 1;
    myFeatExtr[0].deltaF0[200] = 0;
    // Equal bounds leave a range of zero semitones, over which no row can be computed. Bars, an F0
    // dot and a delta dot all have data here, and none of them may reach the panel.
    view->PanelSpin(1402).SetPos(50);
    view->PanelSpin(1403).SetPos(50);
    Paint();
    for (int row = 0; row <= 80; ++row) {
        // Columns 0..2 hold the selection line at the window's start.
        for (int x = 3; x <= width; ++x) ASSERT_EQ(At(x, row), kBackground) << x << "," << row;
    }
    EXPECT_EQ(view->InfoField(1605).GetWindowText(), view->InfoField(1606).GetWindowText());
}

}  // namespace
}  // namespace kelvora
