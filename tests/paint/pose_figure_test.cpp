// The pose pictogram: the figure's points for given rotation angles, the
// box's place, the track row of a frame and what a missing value shows.
#include "paint/displays/pose_figure.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "motion/video_frame_size.h"
#include "panel_fixture.h"
#include "support/motion_entries.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlack;
using testing::MotionEntry;

using testing::kMarker;

std::vector<gdi::Point> TorsoOf(const PoseFigureShape& s) {
    return {s.torso.begin(), s.torso.end()};
}

TEST(PoseFigure, AnUprightFigureStandsInTheBoxsMiddle) {
    const PoseFigureShape s = PoseFigureOf(PoseAngles{0, 0, 0, 4600, 0}, 160, 160);
    EXPECT_EQ(s.centre, (gdi::Point{80, 80}));
    EXPECT_EQ(s.eyes[0], (gdi::Point{60, 54}));
    EXPECT_EQ(s.eyes[1], (gdi::Point{100, 54}));
    EXPECT_EQ(s.topLine, (gdi::Point{80, 64}));
    ASSERT_TRUE(s.hasTorso);
    // P4, P3, P1, P5, P6, P2, P4: neck, shoulder, waist.
    EXPECT_EQ(TorsoOf(s),
              (std::vector<gdi::Point>{
                  {86, 76}, {74, 76}, {60, 100}, {74, 149}, {86, 149}, {100, 100}, {86, 76}}));
}

TEST(PoseFigure, YawAndPitchMoveTheFigureAndRollTiltsIt) {
    EXPECT_EQ(PoseFigureOf(PoseAngles{0, 0, 300, 4600, 0}, 160, 160).centre, (gdi::Point{120, 80}));
    EXPECT_EQ(PoseFigureOf(PoseAngles{0, 300, 0, 4600, 0}, 160, 160).centre, (gdi::Point{80, 40}));

    const PoseFigureShape s = PoseFigureOf(PoseAngles{900, 0, 0, 4600, 0}, 160, 160);
    EXPECT_EQ(s.topLine, (gdi::Point{96, 80}));
    EXPECT_EQ(s.eyes[0], (gdi::Point{106, 60}));
    EXPECT_EQ(s.eyes[1], (gdi::Point{106, 100}));
    // The torso lies to the left of the anchor (60, 80), the waist at x = 11.
    EXPECT_EQ(s.torso[3].x, 11);
    EXPECT_EQ(s.torso[4].x, 11);
    EXPECT_EQ(s.torso[2], (gdi::Point{60, 60}));  // a shoulder above the anchor
}

TEST(PoseFigure, SizeAndWidthShapeTheTorsoAndAMissingSizeLeavesItOut) {
    // Size 10000: the torso is as high as the box, the waist below it.
    EXPECT_EQ(PoseFigureOf(PoseAngles{0, 0, 0, 10000, -10000}, 160, 160).torso[3].y, 100 + 106);
    // A width of +500 widens the shoulders by half of W/4; a missing one keeps W/4.
    EXPECT_EQ(PoseFigureOf(PoseAngles{0, 0, 0, 4600, 500}, 160, 160).torso[2].x, 50);
    EXPECT_EQ(PoseFigureOf(PoseAngles{0, 0, 0, 4600, -10000}, 160, 160).torso[2].x, 60);
    EXPECT_FALSE(PoseFigureOf(PoseAngles{0, 0, 0, -10000, 0}, 160, 160).hasTorso);
}

TEST(PoseFigure, RotateOffsetTruncatesEachProductOnItsOwn) {
    EXPECT_EQ(RotateOffset(0, -20.0f, 26.667f), (gdi::Point{-20, 26}));
    EXPECT_EQ(RotateOffset(900, -20.0f, 26.667f), (gdi::Point{26, 20}));
    EXPECT_EQ(RotateOffset(-900, 10.0f, 0.0f), (gdi::Point{0, 10}));
    // 45 degrees: each of 7.07 and 7.07 truncated before they are added.
    EXPECT_EQ(RotateOffset(450, 10.0f, 10.0f), (gdi::Point{14, 0}));
}

class PoseFigureTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        UseBackBuffer(2);
        ViewState& v = *view;
        v.brushBoxBackground = gdi::SolidBrush(kBackground);
        v.displaysTop = 300;
        v.panelRects[kSlotWaveform].left = 30;
        FeatExtr& rec = myFeatExtr[0];
        SetAnalysisGeometry(rec, 16000.0f);
        rec.nstotal = 16000;
        ResizeMotionArrays(rec, 100);
        rec.motion.motionFrameRate = 100;
        poseBoxLastLeft = 30;
        view->Fill(view->GetClientRect(), kMarker);
    }
    void TearDown() override {
        ResizeMotionArrays(myFeatExtr[0], 0);
        myFeatExtr[0].motion.motionFrameRate = 0;
        videoFrameWidth[0] = videoFrameWidth[1] = kDefaultVideoFrameSize;
        PanelTest::TearDown();
    }
    // Row n of person `row` holds an upright figure.
    void SetRow(int row, int n) {
        MotionTracks& m = myFeatExtr[0].motion;
        for (int a = 0; a < 3; ++a) MotionEntry(m, m.angleTracks[a], row, n) = 0;
        MotionEntry(m, m.angleAux1, row, n) = 4600;
        MotionEntry(m, m.angleAux2, row, n) = 0;
    }
    gdi::Colour BoxPixel(int x, int y) { return view->Pixel(poseBox.left + x, poseBox.top + y); }
};

TEST_F(PoseFigureTest, TheBoxStandsLeftUnlessVideosAreShownAndBelowTheFrameDisplay) {
    DrawPoseFigure(*view, 0, 0);
    EXPECT_EQ(poseBox.left, 30);  // 10, raised to the panels' left edge
    EXPECT_EQ(poseBox.top, 300);
    EXPECT_EQ(view->layoutY, 300);
    EXPECT_EQ(poseBox.width, 160);

    view->showVideo = 1;  // two videos 1080 pixels wide: 2190, beyond the window
    view->showFrame = 1;
    view->panelRects[kSlotFrame].height = 150;
    DrawPoseFigure(*view, 0, 0);
    EXPECT_EQ(poseBox.left, 1250 - 210);
    EXPECT_EQ(poseBox.top, 300 + 2 * 155);
    videoFrameWidth[0] = videoFrameWidth[1] = 320;
    DrawPoseFigure(*view, 0, 0);
    EXPECT_EQ(poseBox.left, 670);
}

TEST_F(PoseFigureTest, AMovedBoxIsErasedWhereItStoodBefore) {
    view->Fill(gdi::Rect{30, 300, 191, 461}, kBlack);
    view->showVideo = 1;
    SetRow(0, 5);
    DrawPoseFigure(*view, 5, 0);
    EXPECT_EQ(poseBoxLastLeft, 1040);
    EXPECT_EQ(view->Pixel(100, 380), kBackground);
    EXPECT_EQ(view->Pixel(30 + 160, 300 + 160), kBackground);
    EXPECT_EQ(BoxPixel(0, 0), kBlack);  // the new box's frame
}

TEST_F(PoseFigureTest, TheRateMapsFramesToRowsAndRowZeroLeavesTheWindow) {
    MotionTracks& m = myFeatExtr[0].motion;
    m.motionFrameRate = 30;
    SetRow(0, 30);  // only row 30 holds a figure
    DrawPoseFigure(*view, 100, 0);
    EXPECT_EQ(BoxPixel(0, 0), kBlack);
    EXPECT_EQ(BoxPixel(80, 70), kBlack);  // the line toward the top of the head

    view->Fill(view->GetClientRect(), kMarker);
    DrawPoseFigure(*view, 1, 0);  // row 0: nothing copied
    EXPECT_EQ(BoxPixel(0, 0), kMarker);
    EXPECT_EQ(BoxPixel(80, 70), kMarker);
}

TEST_F(PoseFigureTest, MissingAnglesAndRowsOutsideTheTracksShowTheEmptyFrame) {
    SetRow(0, 10);
    SetRow(1, 10);
    MotionEntry(myFeatExtr[0].motion, myFeatExtr[0].motion.angleTracks[1], 1, 10) =
        kUndefinedTrackValue;  // person 1 lacks pitch
    const struct {
        int frame;
        int row;
        bool figure;
    } cases[] = {{10, 0, true}, {10, 1, false}, {10, 2, false}, {11, 0, false}, {5000, 0, false}};
    for (const auto& c : cases) {
        view->Fill(view->GetClientRect(), kMarker);
        DrawPoseFigure(*view, c.frame, c.row);
        EXPECT_EQ(BoxPixel(0, 0), kBlack) << c.frame << " " << c.row;
        EXPECT_EQ(BoxPixel(80, 70), c.figure ? kBlack : kBackground) << c.frame << " " << c.row;
    }
}

}  // namespace
}  // namespace kelvora
