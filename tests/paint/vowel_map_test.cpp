// The vowel map: its scale, the dots it keeps and recolours, the reset, the
// face with the lip-sync mouth and where both are copied.
#include "paint/displays/vowel_map.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/frame/auditory_scale.h"
#include "analysis/record/feat_extr.h"
#include "panel_fixture.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlack;

using testing::kMarker;
using testing::kRed;
// Colour an earlier dot takes when its stored class is 'r'; class 'g' turns grey instead.
constexpr gdi::Colour kBlueDot = gdi::Rgb(0, 0, 255);
constexpr gdi::Colour kGreyDot = gdi::Rgb(100, 100, 100);
constexpr int kVowelFrames = 100;
// Left, bottom, width and height. Both end columns and rows belong to the map, so it covers 129 by
// 129 pixels.
constexpr PanelRect kSlot{1022, 628, 128, 128};

class VowelMapTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        UseBackBuffer(1);
        ViewState& v = *view;
        v.panelRects[kSlotVowelMap] = kSlot;
        v.showFormant = 1;
        v.vowelMapDirty = 1;
        FeatExtr& rec = myFeatExtr[0];
        SetAnalysisGeometry(rec, 16000.0f);
        LoadSignal(0, kVowelFrames * 160, [](int) { return 0; });
        rec.formant.assign(4, FrameTrack(kVowelFrames, 0));
        rec.sonorantPower.assign(kVowelFrames, 3000);
        // The power of 3000 set above passes this threshold, so a frame becomes drawable as soon
        // as a test gives it formants; with formants of 0 it has no point.
        rec.options.powerThreshold = 2000;
        rec.options.lipsync = LipsyncSettings{};
        rec.motion.lipTracks.assign(2, FrameTrack(kVowelFrames, 0));
        rec.motion.lipTracks[1].assign(kVowelFrames, 127);  // corners at rest
        // The previous point and its class are globals that carry over from one DrawVowelMap call
        // to the next, so a dot left by another test would be recoloured here without this reset.
        vowelMapPrevPoint = {};
        vowelMapPrevClass = 0;
        // A colour the drawing does not use, so untouched pixels can be told from background.
        view->Fill(view->GetClientRect(), kMarker);
    }
    void TearDown() override {
        FeatExtr& rec = myFeatExtr[0];
        rec.formant.clear();
        rec.sonorantPower.clear();
        rec.motion.lipTracks.clear();
        PanelTest::TearDown();
    }
    // Frame f gets F1 and F2 (Hz, whole bins of the 512-point frame).
    void SetFormants(int f, double f1, double f2) {
        FeatExtr& rec = myFeatExtr[0];
        // A bin is 31.25 Hz wide, so 600 Hz is 19.2 bins, stored as 19, and reads back as 593.75
        // Hz. PointOfFrame therefore starts from the stored bins and not from the requested
        // frequencies.
        rec.formant[0][f] = static_cast<int16_t>(std::lround(f1 * 512 / 16000));
        rec.formant[1][f] = static_cast<int16_t>(std::lround(f2 * 512 / 16000));
    }
    gdi::Point PointOfFrame(int f) {
        const FeatExtr& rec = myFeatExtr[0];
        return VowelMapPoint(*view, rec.options.lipsync.melFormantScale,
                             rec.formant[0][f] * 16000.0f / 512.0f,
                             rec.formant[1][f] * 16000.0f / 512.0f);
    }
    // The window pixel of map point p.
    gdi::Colour MapPixel(gdi::Point p) {
        // Map points count upwards from the bottom left corner while window rows count downwards.
        // The two heights cancel, leaving row baseY - p.y.
        return view->Pixel(kSlot.left + p.x, kSlot.baseY - kSlot.height + kSlot.height - p.y);
    }
    int CountInMap(gdi::Colour c) {
        int n = 0;
        for (int y = 0; y <= kSlot.height; ++y)
            for (int x = 0; x <= kSlot.width; ++x)
                n += view->Pixel(kSlot.left + x, kSlot.baseY - kSlot.height + y) == c;
        return n;
    }
};

TEST_F(VowelMapTest, TheMapSpansItsFrequencyRangesOnBothScales) {
    for (int mel : {0, 1}) {
        // F1 runs across from 200 to 1500 Hz and F2 upwards from 500 to 4000 Hz. The ends agree on
        // the logarithmic and the mel scale; only points between them differ.
        EXPECT_EQ(VowelMapPoint(*view, mel, 200.0f, 500.0f), (gdi::Point{0, 0})) << mel;
        EXPECT_EQ(VowelMapPoint(*view, mel, 1500.0f, 4000.0f), (gdi::Point{128, 128})) << mel;
    }
    view->panelRects[kSlotVowelMap] = PanelRect{260, 300, 200, 150};
    EXPECT_EQ(VowelMapPoint(*view, 1, 1500.0f, 4000.0f), (gdi::Point{200, 150}));
    // Points between the edges, and beyond them unclamped.
    const float logX = (std::log10(700.0f) - std::log10(200.0f)) /
                       (std::log10(1500.0f) - std::log10(200.0f)) * 200.0f;
    // 700 Hz lies 0.5441 / 0.8751 = 0.622 of the way across, which is 124.3 of 200 columns,
    // truncated to 124.
    EXPECT_EQ(VowelMapPoint(*view, 0, 700.0f, 500.0f).x, static_cast<int>(logX));
    const float melY =
        (HzToMel(2000.0f) - HzToMel(500.0f)) / (HzToMel(4000.0f) - HzToMel(500.0f)) * 150.0f;
    EXPECT_EQ(VowelMapPoint(*view, 1, 200.0f, 2000.0f).y, static_cast<int>(melY));
    // Values beyond the edges have to come back unclamped, or a caller could not tell a point off
    // the map from one on its edge.
    EXPECT_GT(VowelMapPoint(*view, 0, 3000.0f, 8000.0f).x, 200);
    EXPECT_LT(VowelMapPoint(*view, 0, 100.0f, 250.0f).y, 0);
}

TEST_F(VowelMapTest, TheFormantSwitchOffDrawsNeitherMapNorFace) {
    view->showFormant = 0;
    SetFormants(10, 600, 1500);
    DrawVowelMap(*view, 10);
    EXPECT_EQ(CountInMap(kMarker), 129 * 129);
    EXPECT_EQ(view->Pixel(kSlot.left + 64, kSlot.baseY + 2 + 64), kMarker);
    // The pending reset must survive a call that draws nothing, so that the map is still cleared
    // once the switch is on again.
    EXPECT_EQ(view->vowelMapDirty, 1);
}

TEST_F(VowelMapTest, AResetLeavesTheAxesAndTheCentreCrossAndWritesTheCentreBox) {
    DrawVowelMap(*view, 0);
    EXPECT_EQ(view->vowelMapDirty, 0);
    // 480 Hz is the centre F1 of default LipsyncSettings; the cross below puts F2 at 2.9 times
    // that.
    EXPECT_EQ(view->InfoField(1617).GetWindowText(), "480 Hz");
    // The axes along the left and bottom edges (the corner holds the blue
    // recolouring of the first previous point, 0, 0).
    for (int y = 8; y < kSlot.height; y += 8) EXPECT_EQ(MapPixel({0, y}), kBlack) << y;
    for (int x = 8; x <= kSlot.width; x += 8) EXPECT_EQ(MapPixel({x, 0}), kBlack) << x;
    // The centre cross at (480 Hz, 1392 Hz).
    const gdi::Point c = VowelMapPoint(*view, 0, 480.0f, static_cast<float>(2.9 * 480.0));
    EXPECT_EQ(MapPixel(c), kBlack);
    // Frame 0 has formants of 0, so the reset is not followed by a new dot.
    EXPECT_EQ(CountInMap(kRed), 0);
}

TEST_F(VowelMapTest, AValidFrameAddsARedDotThatTheNextCallRecolours) {
    SetFormants(10, 600, 1200);  // below the boundary: kept blue
    SetFormants(11, 500, 3000);  // above it: grey
    DrawVowelMap(*view, 10);
    const gdi::Point p = PointOfFrame(10);
    EXPECT_EQ(MapPixel(p), kRed);
    // The class is settled when the dot is drawn, but its colour shows only after the next call,
    // which first recolours the old dot and then adds its own in red.
    EXPECT_EQ(vowelMapPrevClass, 'r');
    DrawVowelMap(*view, 10);  // the same frame again: red on its blue
    EXPECT_EQ(MapPixel(p), kRed);
    DrawVowelMap(*view, 11);
    EXPECT_EQ(MapPixel(p), kBlueDot);
    const gdi::Point q = PointOfFrame(11);
    EXPECT_EQ(MapPixel(q), kRed);
    EXPECT_EQ(vowelMapPrevClass, 'g');
    DrawVowelMap(*view, 20);  // no formants: only the recolouring
    EXPECT_EQ(MapPixel(q), kGreyDot);
    EXPECT_EQ(CountInMap(kRed), 0);
}

TEST_F(VowelMapTest, FramesWithoutAValidPointAddNoDot) {
    SetFormants(10, 600, 1200);
    FeatExtr& rec = myFeatExtr[0];
    struct Case {
        const char* what;
        int16_t f1, f2, power;
    } cases[] = {
        {"F1 of 0", 0, 38, 3000},
        {"F2 of 0", 19, 0, 3000},
        {"F1 missing", -10000, 38, 3000},
        {"F2 missing", 19, -10000, 3000},
        {"F1 left of the map", 5, 38, 3000},
        {"F2 above the map", 19, 140, 3000},
        {"power at the threshold", 19, 38, 2000},
    };
    DrawVowelMap(*view, 10);
    const int dot = CountInMap(kRed);
    // Guards the loop below: with a count of 0 its comparisons would hold even if no dot were ever
    // drawn.
    ASSERT_GT(dot, 0);
    for (const Case& c : cases) {
        // Puts a fresh red dot on the map for each case, so the call for frame 30 has something to
        // recolour and any red left afterwards must be its own.
        DrawVowelMap(*view, 10);
        ASSERT_EQ(CountInMap(kRed), dot) << c.what;
        // Bin 5 is 156.25 Hz, under the map's 200, and bin 140 is 4375 Hz, over its 4000. A power
        // equal to the threshold of 2000 does not count as above it.
        rec.formant[0][30] = c.f1;
        rec.formant[1][30] = c.f2;
        rec.sonorantPower[30] = c.power;
        DrawVowelMap(*view, 30);
        EXPECT_EQ(CountInMap(kRed), 0) << c.what;
        EXPECT_EQ(MapPixel(PointOfFrame(10)), kBlueDot) << c.what;
    }
    // Frames past the tracks, and past the signal, draw no point either.
    rec.formant[0].resize(50);
    // Frame 60 is past the shortened F1 track although F2 and power still reach 100 frames, so the
    // length of each track matters, not just that of the signal.
    DrawVowelMap(*view, 60);
    EXPECT_EQ(CountInMap(kRed), 0);
}

TEST_F(VowelMapTest, PointsAboveTheBoundaryOrBelowAThirdOfTheCentreTurnGrey) {
    LipsyncSettings& s = myFeatExtr[0].options.lipsync;
    struct Case {
        float centre;
        int mel;
        double f1, f2;
        char cls;
    } cases[] = {
        {480, 0, 800, 1500, 'r'}, {480, 0, 800, 2200, 'g'}, {480, 1, 800, 1600, 'r'},
        {480, 1, 800, 2500, 'g'}, {480, 0, 300, 2000, 'r'}, {800, 0, 220, 1000, 'g'},
    };
    for (const Case& c : cases) {
        // A third of 480 is 160 Hz, which lies left of the map, so that rule needs a higher centre
        // to show. With 800 the limit is 266.7 Hz, and 220 Hz, stored as 218.75, is on the map but
        // below it.
        s.centerF1 = c.centre;
        s.melFormantScale = c.mel;
        SetFormants(10, c.f1, c.f2);
        DrawVowelMap(*view, 10);
        EXPECT_EQ(vowelMapPrevClass, c.cls) << c.centre << " " << c.mel << " " << c.f1;
        DrawVowelMap(*view, 20);
        // The point is worked out with the scale still set for this case, the one its dot was
        // drawn with.
        EXPECT_EQ(MapPixel(PointOfFrame(10)), c.cls == 'g' ? kGreyDot : kBlueDot) << c.f1;
    }
}

TEST_F(VowelMapTest, AResetClearsTheDotsButTheLastOneIsRecolouredAtItsPlace) {
    SetFormants(10, 600, 1200);
    SetFormants(11, 900, 1400);
    DrawVowelMap(*view, 10);
    const int dot = CountInMap(kRed);
    DrawVowelMap(*view, 11);
    view->vowelMapDirty = 1;
    DrawVowelMap(*view, 20);
    EXPECT_EQ(MapPixel(PointOfFrame(10)), kBackground);
    EXPECT_EQ(MapPixel(PointOfFrame(11)), kBlueDot);
    // The recolouring comes after the clearing and paints a whole dot again, so exactly one dot's
    // worth of blue remains.
    EXPECT_EQ(CountInMap(kBlueDot), dot);
}

// The face: the mouth's corners at the row of its middle, as columns of the window.
class FaceTest : public VowelMapTest {
  protected:
    // Leftmost and rightmost black columns of the face's mouth rows.
    std::pair<int, int> MouthCorners(int left, int top) {
        // Starts beyond the map's width on one side and below 0 on the other, so a face without a
        // mouth yields 1000 and -1. The rows scanned begin below the nose.
        int lo = 1000, hi = -1;
        for (int y = 72; y < 100; ++y) {
            for (int x = 0; x <= kSlot.width; ++x) {
                if (view->Pixel(left + x, top + y) != kBlack) continue;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
        return {lo, hi};
    }
};

TEST_F(FaceTest, TheFaceSitsBelowTheMapOrBesideItInTeleoperation) {
    DrawVowelMap(*view, 10);
    // The nose: from the centre up H/10 rows.
    const int left = kSlot.left, top = kSlot.baseY + 2;
    // The centre is row 64 and a tenth of 128 is 12 rows, so the nose covers row 60. Frame 10 has
    // no formants here: the face is drawn without a valid vowel point.
    EXPECT_EQ(view->Pixel(left + 64, top + 60), kBlack);
    EXPECT_EQ(MouthCorners(left, top), (std::pair{64 - 16, 64 + 16}));

    view->Fill(view->GetClientRect(), kMarker);
    view->teleopMode = 1;
    DrawVowelMap(*view, 10);
    // In teleoperation the face starts 10 columns right of the map and 50 rows below the map's
    // top.
    const int tLeft = kSlot.left + 128 + 10, tTop = kSlot.baseY - 128 + 50;
    EXPECT_EQ(view->Pixel(tLeft + 64, tTop + 60), kBlack);
    EXPECT_EQ(view->Pixel(left + 64, top + 60), kMarker);
}

TEST_F(FaceTest, TheLipCornerCommandMovesTheCornersUnlessJawOnly) {
    FeatExtr& rec = myFeatExtr[0];
    rec.motion.lipTracks[0][10] = 255;
    // Rest is 127, so 255 is a command of +128, the 128 / 128 in the sum below.
    rec.motion.lipTracks[1][10] = 255;
    const int left = kSlot.left, top = kSlot.baseY + 2;
    DrawVowelMap(*view, 10);
    // w = trunc(128 / 128 x 128 x 0.125 / 3) = 5 pixels further out.
    EXPECT_EQ(MouthCorners(left, top), (std::pair{64 - 16 - 5, 64 + 16 + 5}));
    rec.options.lipsync.lipModeJawOnly = 1;
    DrawVowelMap(*view, 10);
    // Also shows that the earlier mouth is erased: the scan takes the outermost black columns, so
    // leftovers of the wider one would still give 43 and 85.
    EXPECT_EQ(MouthCorners(left, top), (std::pair{64 - 16, 64 + 16}));
}

}  // namespace
}  // namespace kelvora
