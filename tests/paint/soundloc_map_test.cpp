// The sound-localisation map at the cursor: its size, the colours of the look
// directions, the separation directions, the azimuth-per-elevation cells and
// their copy, the band lines over the frame display, and which path fills
// the spectra.
#include "paint/displays/soundloc_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "panel_fixture.h"

namespace kelvora {
namespace {

using testing::kBlack;

using testing::kBlue;
using testing::kMarker;
using testing::kRed;
using testing::kWhite;
constexpr int kBlocks = 10;  // blocks of 1600 samples
constexpr int kK = 2;        // response bins 10 and 20
// The hemisphere map of the 1250 x 760 client below displays at 480: H 180,
// R 72, upper centre (90, 90), lower centre (290, 90), copied to (10, 500).
constexpr int kMapTop = 500;

struct Direction {
    double azimuth, elevation;  // degrees
};

double Rad(double deg) {
    return deg / 180.0 * std::numbers::pi;
}

// The point of a direction on the upper (or lower) map, buffer pixels.
gdi::Point MapPoint(double azDeg, double elDeg, bool lower = false) {
    const double R = 72.0;
    const double el = Rad(elDeg), az = Rad(azDeg);
    const double r = lower ? R * (1.5707963267948966 + el) / 1.5707963267948966
                           : R * (1.5707963267948966 - el) / 1.5707963267948966;
    return {(lower ? 290 : 90) + static_cast<int>(std::sin(az) * r),
            90 + static_cast<int>(std::cos(az) * r)};
}

class SoundLocMapTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        myMicArray.Construct();
        numArrays = 1;
        curArray = 0;
        arrayEngineRunning = 0;
        clickAzimuth.fill(kDefaultClickAzimuth);
        clickElevation.fill(kDefaultClickElevation);
        SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
        for (int k = 0; k < 3; ++k) {
            view->bandPens.push_back(gdi::Pen{gdi::PenStyle::kSolid, 1, gdi::Rgb(10 + k, 0, 0)});
        }
        SetUpArray(0, {{90, 45}, {180, 45}, {0, 0}});
        view->brushBoxBackground = gdi::SolidBrush(testing::kBackground);
        view->memDC[0].SetTextColour(kBlack);  // the map leaves the text colour as it is
        view->memDC[0].FillSolidRect(gdi::Rect{0, 0, 2048, 1024}, kMarker);
        view->Fill(view->GetClientRect(), kMarker);
    }
    void TearDown() override {
        myMicArray.Destroy();
        clickAzimuth.fill(kDefaultClickAzimuth);
        clickElevation.fill(kDefaultClickElevation);
        curArray = 0;
        PanelTest::TearDown();
    }
    // Array i with a grid of the given directions, a stored result loaded
    // and every spectrum 0 dB.
    void SetUpArray(int i, const std::vector<Direction>& grid) {
        MicArray& a = myMicArray[i];
        const int n = static_cast<int>(grid.size());
        a.arraysetup.Ndir = n;
        a.arraysetup.angles[0].clear();
        a.arraysetup.angles[1].clear();
        for (const Direction& d : grid) {
            a.arraysetup.angles[0].push_back(Rad(d.azimuth));
            a.arraysetup.angles[1].push_back(Rad(d.elevation));
        }
        a.BLOCK_LENGTH = 1600;
        a.nstotal = 1600 * kBlocks;
        a.frameShift = 80;
        a.framesPerBlock = 20;
        a.th_response = -2.0;
        a.elevationRange[0] = 0.0f;
        a.NFFT = 512;
        a.TOTAL_NUMBER_OF_BINS_FOR_RESPONSE = kK;
        a.binIndex = {10, 20};
        a.numBands = 2;
        a.bandBins = {20, 10};
        a.binSpectra.assign(kK + 4, std::vector<double>(n, 0.0));
        a.soundLocLoaded = 1;
        a.locRunState = 0;
        a.musicRows.assign(kBlocks + 1, std::vector<int16_t>(n, 0));
        a.sourceCount.assign(kBlocks + 1, 0);
        a.azimuth.assign(kBlocks + 1, std::vector<int16_t>(16, 0));
        a.elevation.assign(kBlocks + 1, std::vector<int16_t>(16, 0));
        a.arrayfinerange.Ndir = 5;
        for (ResponseRows& r : a.rangeSpectra) r.bins.assign(kK + 4, std::vector<double>(5, 10.0));
    }
    const PanelRect& Slot() const { return view->panelRects[kSlotSoundLocFrame]; }
    gdi::Colour MapPixel(gdi::Point p) { return view->Pixel(10 + p.x, kMapTop + p.y); }
    gdi::Colour BufferPixel(int x, int y) { return view->memDC[0].GetPixel(x, y); }
    // Pixels of colour c in the square of half-width r around p in buffer 0.
    int CountAround(gdi::Point p, int r, gdi::Colour c) {
        int n = 0;
        for (int y = p.y - r; y <= p.y + r; ++y) {
            for (int x = p.x - r; x <= p.x + r; ++x) n += BufferPixel(x, y) == c;
        }
        return n;
    }
    // Pixels drawn in a colour other than the background: text, lines.
    int CountInk(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const gdi::Colour c = BufferPixel(x, y);
                n += c != testing::kBackground && c != kMarker;
            }
        }
        return n;
    }
    int CountIn(int x0, int y0, int x1, int y1, gdi::Colour c) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) n += BufferPixel(x, y) == c;
        }
        return n;
    }
};

TEST_F(SoundLocMapTest, UpperHemisphereOnlyUnlessTheGridReachesBelowTheHorizon) {
    DrawSoundLocMap(*view, 3200);
    EXPECT_EQ(Slot(), (PanelRect{10, 680, 180, 180}));
    EXPECT_EQ(view->layoutY, 480);
    EXPECT_EQ(myMicArray[0].curBlock, 2);
    EXPECT_EQ(view->Pixel(10 + 181, kMapTop + 90), kMarker);

    myMicArray[0].elevationRange[0] = -10.0f;
    DrawSoundLocMap(*view, 3200);
    EXPECT_EQ(Slot(), (PanelRect{10, 680, 370, 180}));
    // the direction on the horizon shows on both maps
    const gdi::Colour white = kWhite;
    EXPECT_EQ(MapPixel(MapPoint(0, 0)), white);
    EXPECT_EQ(MapPixel(MapPoint(0, 0, true)), white);
    EXPECT_NE(MapPixel(MapPoint(90, 45, true)), white);
}

// The layout pass places the map without drawing it where the map draws
// itself, in both forms and with the lower hemisphere; the window rectangle
// it covers ends 11 pixels left of the room map.
TEST_F(SoundLocMapTest, TheLayoutPlacesTheMapWhereItDraws) {
    const struct {
        int form;
        float elevationMin;
    } cases[] = {{0, 0.0f}, {0, -10.0f}, {1, 0.0f}};
    view->clientRect = view->GetClientRect();  // as the layout pass reads it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        view->showAzimuthPerElevation = c.form;
        myMicArray[0].elevationRange[0] = c.elevationMin;
        view->panelRects[kSlotSoundLocFrame] = PanelRect{};
        ASSERT_TRUE(PlaceSoundLocMap(*view));
        const PanelRect placed = Slot();
        DrawSoundLocMap(*view, 3200);
        EXPECT_EQ(Slot(), placed);
    }
    view->panelRects[kSlotRoom] = PanelRect{0, 0, 0, 0};
    EXPECT_EQ(SoundLocMapWindowRect(*view), gdi::RectAt(10, 500, 1231, 241));
    view->panelRects[kSlotRoom] = PanelRect{700, 680, 400, 180};
    EXPECT_EQ(SoundLocMapWindowRect(*view), gdi::RectAt(10, 500, 689, 241));
}

TEST_F(SoundLocMapTest, MapIsNeverHigherThan180Pixels) {
    view->displaysTop = 0;
    DrawSoundLocMap(*view, 0);
    EXPECT_EQ(Slot().height, 180);
}

TEST_F(SoundLocMapTest, BlockRoundsToTheNearerBlockAndTheLastWholeBlockStops) {
    view->showAzimuthPerElevation = 0;
    DrawSoundLocMap(*view, 1600 + 801);
    EXPECT_EQ(myMicArray[0].curBlock, 2);
    DrawSoundLocMap(*view, 1600 + 800);
    EXPECT_EQ(myMicArray[0].curBlock, 1);
    view->Fill(view->GetClientRect(), kMarker);
    DrawSoundLocMap(*view, 1600 * kBlocks);
    EXPECT_EQ(myMicArray[0].curBlock, 1);
    EXPECT_EQ(view->Pixel(100, kMapTop + 90), kMarker);
}

TEST_F(SoundLocMapTest, DirectionsAreWhiteAtTAndPureBlueFromThreeT) {
    MicArray& a = myMicArray[0];
    a.musicRows[2] = {200, 600, -500};  // T = |-2| dB
    DrawSoundLocMap(*view, 3200);
    EXPECT_EQ(MapPixel(MapPoint(90, 45)), kWhite);
    EXPECT_EQ(MapPixel(MapPoint(180, 45)), kBlue);
    EXPECT_EQ(MapPixel(MapPoint(0, 0)), kWhite);
    EXPECT_DOUBLE_EQ(a.binSpectra[kK][1], 6.0);

    // 4 dB: g = 255 - trunc(2 / 4 x 255) = 128
    a.musicRows[2] = {400, 600, 0};
    DrawSoundLocMap(*view, 3200);
    EXPECT_EQ(MapPixel(MapPoint(90, 45)), gdi::Rgb(128, 128, 255));
}

TEST_F(SoundLocMapTest, AccumulatedViewGreysDirectionsLouderInTheMark) {
    MicArray& a = myMicArray[0];
    view->showAccumulatedMusic = 1;
    a.musicRows[2] = {0, 0, 0};
    a.musicRows[5] = {400, 100, 0};  // 4 dB in the mark at direction 0
    view->selection.markStart = view->selection.markEnd = 0;
    DrawSoundLocMap(*view, 3200);
    EXPECT_EQ(MapPixel(MapPoint(90, 45)), kWhite);

    view->selection.markStart = 1600 * 4;
    view->selection.markEnd = 1600 * 100;  // past the array's blocks
    DrawSoundLocMap(*view, 3200);
    EXPECT_EQ(MapPixel(MapPoint(90, 45)), gdi::Rgb(128, 128, 128));
    EXPECT_EQ(MapPixel(MapPoint(180, 45)), kWhite);  // 1 dB: not above T
}

TEST_F(SoundLocMapTest, DetectedSourcesAreCyanDots) {
    MicArray& a = myMicArray[0];
    view->showDetectedSources = 1;
    a.sourceCount[2] = 1;
    a.azimuth[2][0] = 2700;  // 270 degrees
    a.elevation[2][0] = 300;
    DrawSoundLocMap(*view, 3200);
    EXPECT_EQ(MapPixel(MapPoint(270, 30)), penCyan1.colour);
    EXPECT_EQ(a.peakDeg10[0][0], 2700);
}

TEST_F(SoundLocMapTest, NegativeSeparationElevationIsDrawnAtTheLowerCentre) {
    clickAzimuth[0] = 0;
    clickElevation[0] = -900;
    DrawSoundLocMap(*view, 3200);
    EXPECT_GT(CountAround({290, 90}, 9, kRed), 0);
    EXPECT_EQ(CountAround({90, 90}, 9, kRed), 0);
    EXPECT_EQ(view->Pixel(10 + 290 - 8, kMapTop + 90), kMarker);  // outside the copy
}

TEST_F(SoundLocMapTest, FirstSeparationDirectionIsTheCurrentArraysPick) {
    SetUpArray(2, {{0, 0}});
    numArrays = 3;
    clickAzimuth[2] = 900;
    clickElevation[2] = 450;
    clickAzimuth[1] = 1800;
    clickElevation[1] = 450;
    const gdi::Point picked = MapPoint(90, 45), zenith = MapPoint(0, 90);
    const gdi::Point second = MapPoint(180, 45);

    curArray = 2;
    DrawSoundLocMap(*view, 3200);
    EXPECT_GT(CountAround(picked, 9, kRed), 0);
    EXPECT_EQ(CountAround(zenith, 9, kRed), 0);
    EXPECT_GT(CountAround(second, 9, penBlue1.colour), 0);

    curArray = 0;
    view->memDC[0].FillSolidRect(gdi::Rect{0, 0, 400, 400}, kMarker);
    DrawSoundLocMap(*view, 3200);
    EXPECT_EQ(CountAround(picked, 9, kRed), 0);
    EXPECT_GT(CountAround(zenith, 9, kRed), 0);
}

TEST_F(SoundLocMapTest, BandLinesMarkTheBandsInsideTheSpectrumBoxOnly) {
    MicArray& a = myMicArray[0];
    a.numBands = 3;
    a.bandBins = {200, 64, 300};  // 6250, 2000 and 9375 Hz
    view->showFrame = 1;
    view->panelRects[kSlotFrame] = PanelRect{300, 200, 400, 150};
    view->specFreqRange = ValueRange{0.0f, 8000.0f};
    DrawSoundLocMap(*view, 3200);
    // ranked by bin: 64 draws with pen 0, 200 with pen 1
    EXPECT_EQ(view->Pixel(300 + 100, 120), view->bandPens[0].colour);
    EXPECT_EQ(view->Pixel(300 + 312, 120), view->bandPens[1].colour);
    for (int x = 701; x < 1250; ++x) ASSERT_EQ(view->Pixel(x, 120), kMarker) << x;
    // The map starts below the frame display and its controls.
    EXPECT_EQ(view->layoutY, 480 + 310);
}

TEST_F(SoundLocMapTest, NarrowWindowCopiesFiveCellColumnsWithTheirLabels) {
    view->showAzimuthPerElevation = 1;
    view->displaysTop = 0;  // H 720, W 1230: D = W / 5 = 246
    DrawSoundLocMap(*view, 3200);
    const int H = 720, D = 246;
    EXPECT_EQ(Slot(), (PanelRect{10, 740, 1230, H}));
    // each label in the bottom-left corner of its cell
    EXPECT_GT(CountInk(0, H - 12, 60, H), 0);                      // (0, 0)
    EXPECT_GT(CountInk(4 * D, H - D - 12, 4 * D + 60, H - D), 0);  // (4, 1)
    EXPECT_EQ(CountInk(0, H - D, 30, H - D + 10), 0);
    EXPECT_EQ(view->Pixel(10 + 1231, 740 - 100), kMarker);
    EXPECT_NE(view->Pixel(10 + 1230, 740 - 100), kMarker);
}

TEST_F(SoundLocMapTest, TenSourcesGiveSixProfiles) {
    MicArray& a = myMicArray[0];
    view->showAzimuthPerElevation = 1;  // H 240, D 120
    a.soundLocLoaded = 0;
    a.locRunState = 2;  // a run owns the array: its sources stand
    a.sourceCount[2] = 10;
    for (int j = 0; j < 10; ++j) {
        a.peakDeg10[j][0] = static_cast<int16_t>(100 * j);
        a.peakDeg10[j][1] = 300;
    }
    for (auto& row : a.binSpectra) row.assign(3, 8.0);
    DrawSoundLocMap(*view, 3200);
    const int H = 240, D = 120;
    // range labels of sources 4 and 5 in column 10; nothing from column 11 on
    EXPECT_GT(CountInk(10 * D, H - 12, 11 * D, H), 0);
    EXPECT_GT(CountInk(10 * D, H - D - 12, 11 * D, H - D), 0);
    EXPECT_EQ(CountIn(11 * D, 0, 2048, 1024, kMarker), (2048 - 11 * D) * 1024);
    // source 0's range profile at 10 dB: half its cell, in band pen 0 or 1
    const int y = H - static_cast<int>(4.0 * 10.0 / 20.0 * 0.25 * D);
    EXPECT_TRUE(BufferPixel(8 * D + 30, y) == view->bandPens[0].colour ||
                BufferPixel(8 * D + 30, y) == view->bandPens[1].colour);
}

TEST_F(SoundLocMapTest, ElevationProfileFollowsTheDirectionsNearestTheSourcesAzimuth) {
    // two azimuths at each of 0, 10 and 20 degrees; 10 dB only at 90 degrees
    SetUpArray(0, {{0, 0}, {90, 0}, {0, 10}, {90, 10}, {0, 20}, {90, 20}});
    MicArray& a = myMicArray[0];
    view->showAzimuthPerElevation = 1;  // H 240, D 120
    a.locRunState = 2;
    a.sourceCount[2] = 1;
    a.peakDeg10[0][0] = 900;
    a.peakDeg10[0][1] = 100;
    for (int row = 0; row < kK; ++row) a.binSpectra[row] = {0, 10, 0, 10, 0, 10};
    DrawSoundLocMap(*view, 3200);
    // source 0's cell centre (660, 180); 10 dB reaches D / 2 at the elevation's angle
    auto isBand = [&](gdi::Colour c) {
        return c == view->bandPens[0].colour || c == view->bandPens[1].colour;
    };
    EXPECT_TRUE(isBand(BufferPixel(660 + 60 - 1, 180)));  // 0 degrees
    EXPECT_TRUE(isBand(BufferPixel(660 + static_cast<int>(std::cos(Rad(10)) * 60),
                                   180 - static_cast<int>(std::sin(Rad(10)) * 60))));
    // and on towards 20 degrees, (716, 160), whose own pixel ends the line
    int towards20 = 0;
    for (int y = 161; y <= 164; ++y) {
        for (int x = 715; x <= 719; ++x) towards20 += isBand(BufferPixel(x, y));
    }
    EXPECT_GT(towards20, 0);
    EXPECT_GT(CountInk(5 * 120, 240 - 12, 6 * 120, 240), 0);  // its label
}

TEST_F(SoundLocMapTest, OnlyAnIdleArrayWithoutStoredResultIsLocalised) {
    struct Case {
        const char* what;
        int loaded, form, engine, runState;
        bool computes;
    };
    const Case cases[] = {
        {"stored result, hemisphere", 1, 0, 0, 0, false},
        {"stored result, plots", 1, 1, 0, 0, true},
        {"no result, idle", 0, 0, 0, 0, true},
        {"online engine", 0, 0, 1, 0, false},
        {"localisation run", 0, 0, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MicArray& a = myMicArray[0];
        a.soundLocLoaded = c.loaded;
        view->showAzimuthPerElevation = c.form;
        arrayEngineRunning = c.engine;
        a.locRunState = c.runState;
        a.frameInBlock = 7;
        a.framesSkipped = 3;
        a.musicRows[2] = {500, 0, 0};
        a.binSpectra[kK][0] = 1.0;
        DrawSoundLocMap(*view, 3200);
        // the block's frame loop starts from no frames
        EXPECT_EQ(a.framesSkipped == 0 && a.frameInBlock == 0, c.computes);
        EXPECT_EQ(a.binSpectra[kK][0], c.loaded == 1 && c.form == 0 ? 5.0 : 1.0);
    }
    arrayEngineRunning = 0;
}

TEST_F(SoundLocMapTest, NothingIsDrawnWithoutGridOrFrameShift) {
    MicArray& a = myMicArray[0];
    a.frameShift = 0;
    DrawSoundLocMap(*view, 3200);
    a.frameShift = 80;
    a.arraysetup.Ndir = 0;
    DrawSoundLocMap(*view, 3200);
    numArrays = 0;
    a.arraysetup.Ndir = 3;
    DrawSoundLocMap(*view, 3200);
    EXPECT_EQ(view->Pixel(100, kMapTop + 90), kMarker);
    EXPECT_EQ(Slot(), PanelRect{});
}

}  // namespace
}  // namespace kelvora
