// The pose skeletons at the cursor: the frame found for a time, the persons
// of its time stamp and their colours, keypoint places, the lines a missing
// keypoint leaves out, and the trail of earlier frames.
#include "paint/displays/pose_skeletons.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "motion/video_frame_size.h"
#include "panel_fixture.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlack;
using testing::kBlue;
using testing::kRed;

using testing::kMarker;

SkeletonFrame FrameAt(int seconds, int ms, int person) {
    SkeletonFrame f{};
    f.seconds = seconds;
    f.ms = static_cast<int16_t>(ms);
    f.humanIndex = person;
    return f;
}

TEST(SkeletonFrameAt, TheLastFrameAtOrBeforeTheTimeOrTheFirstOne) {
    const std::vector<SkeletonFrame> frames = {FrameAt(10, 0, 0),  FrameAt(10, 0, 1),
                                               FrameAt(10, 33, 0), FrameAt(10, 33, 1),
                                               FrameAt(10, 33, 2), FrameAt(11, 900, 0)};
    const struct {
        int seconds, ms;
        int frame;
    } cases[] = {{10, 20, 1}, {10, 33, 4},  {10, 32, 1},  {9, 999, 0},
                 {5, 0, 0},   {11, 899, 4}, {11, 900, 5}, {40, 0, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(SkeletonFrameAt(frames, 6, c.seconds, c.ms), c.frame) << c.seconds << "." << c.ms;
    }
    EXPECT_EQ(SkeletonFrameAt(frames, 3, 40, 0), 2);  // only the first three count
    EXPECT_EQ(SkeletonFrameAt(frames, 0, 10, 0), -1);
}

TEST(SkeletonColours, PersonsHaveTheirColoursFadingWithTheStep) {
    EXPECT_EQ(SkeletonBodyColour(0, 0), gdi::Rgb(0, 0, 0));
    EXPECT_EQ(SkeletonBodyColour(1, 0), gdi::Rgb(255, 0, 0));
    EXPECT_EQ(SkeletonBodyColour(2, 0), gdi::Rgb(0, 255, 0));
    EXPECT_EQ(SkeletonBodyColour(3, 0), gdi::Rgb(0, 0, 0));  // as person 0
    EXPECT_EQ(SkeletonBodyColour(1, 85), gdi::Rgb(255, 85, 85));
    EXPECT_EQ(SkeletonFadeLevel(0, 0), 0);
    EXPECT_EQ(SkeletonFadeLevel(0, 3), 0);
    EXPECT_EQ(SkeletonFadeLevel(1, 3), 63);
    EXPECT_EQ(SkeletonFadeLevel(2, 3), 127);
    EXPECT_EQ(SkeletonFadeLevel(2, 0), 510 & 0xff);  // the low eight bits only
}

class PoseSkeletonsTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        UseBackBuffer(3);
        myAudioTracker.Construct();
        SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
        // Boxes of 320 x 240 for videos of 640 x 480 pixels.
        view->panelRects[kSlotBodyMotion] = PanelRect{30, 700, 320, 240};
        for (int j = 0; j < 3; ++j) {
            videoFrameWidth[j] = 640;
            videoFrameHeight[j] = 480;
        }
        view->Fill(view->GetClientRect(), kMarker);
    }
    void TearDown() override {
        myAudioTracker.Destroy();
        for (int j = 0; j < 3; ++j)
            videoFrameWidth[j] = videoFrameHeight[j] = kDefaultVideoFrameSize;
        audioTrackerMode = 0;
        PanelTest::TearDown();
    }
    void SetFrames(int device, const std::vector<SkeletonFrame>& frames) {
        myAudioTracker->skeletonFrames[device] = frames;
        myAudioTracker->skeletonFrameCount[device] = static_cast<int>(frames.size());
    }
    // Body keypoint k at video pixel (x, y).
    static void Joint(SkeletonFrame& f, int k, int x, int y) {
        f.jointX[k] = static_cast<int16_t>(10 * x);
        f.jointY[k] = static_cast<int16_t>(10 * y);
    }
    // The window pixel of video pixel (x, y) of device j: half size.
    gdi::Colour At(int j, int x, int y) { return view->Pixel(30 + j * 330 + x / 2, 460 + y / 2); }
    // A dot's outline around the window pixel of video pixel (x, y).
    gdi::Colour Dot(int j, int x, int y) { return At(j, x - 4, y); }
};

TEST_F(PoseSkeletonsTest, KeypointsScaleToTheBoxOfTheirDevice) {
    SkeletonFrame f = FrameAt(0, 0, 0);
    Joint(f, 0, 320, 240);  // the middle of the frame
    SetFrames(0, {f});
    SetFrames(1, {f});
    DrawPoseSkeletons(*view, 0, 0);
    EXPECT_EQ(view->Pixel(30 + 160 - 2, 460 + 120), kBlack);   // box 0, (160, 120)
    EXPECT_EQ(view->Pixel(30 + 490 - 2, 460 + 120), kBlack);   // box 1, (490, 120)
    EXPECT_EQ(view->Pixel(30 + 160, 460 + 120), kBackground);  // a hollow dot
    // The boxes' frames; device 2 has no frames and no box.
    EXPECT_EQ(view->Pixel(30, 460), kBlack);
    EXPECT_EQ(view->Pixel(30 + 330, 460), kBlack);
    EXPECT_EQ(view->Pixel(30 + 660, 460), kBackground);
    EXPECT_EQ(view->Pixel(30 + 990, 460), kMarker);  // beyond the copy
}

TEST_F(PoseSkeletonsTest, ThePersonsOfTheFramesTimeStampAreDrawnInTheirColours) {
    // 10.000 s: persons 0 and 1; 10.033 s: persons 0, 1 and 2, each at its own place.
    std::vector<SkeletonFrame> frames;
    const int stamps[5][2] = {{0, 0}, {0, 1}, {33, 0}, {33, 1}, {33, 2}};
    for (int i = 0; i < 5; ++i) {
        SkeletonFrame f = FrameAt(10, stamps[i][0], stamps[i][1]);
        Joint(f, 0, 100 + 100 * i, 100);
        frames.push_back(f);
    }
    SetFrames(0, frames);
    DrawPoseSkeletons(*view, 160320, 0);  // 10.020 s
    EXPECT_EQ(Dot(0, 100, 100), kBlack);  // person 0 of 10.000 s
    EXPECT_EQ(Dot(0, 200, 100), kRed);    // person 1 of 10.000 s
    for (int x : {300, 400, 500}) EXPECT_EQ(Dot(0, x, 100), kBackground) << x;

    // Before the first frame its group, after the last the last group.
    DrawPoseSkeletons(*view, 0, 0);
    EXPECT_EQ(Dot(0, 100, 100), kBlack);
    EXPECT_EQ(Dot(0, 200, 100), kBackground);  // frame 0 is person 0 alone
    DrawPoseSkeletons(*view, 16000 * 20, 0);
    EXPECT_EQ(Dot(0, 300, 100), kBlack);
    EXPECT_EQ(Dot(0, 400, 100), kRed);
    EXPECT_EQ(Dot(0, 500, 100), gdi::Rgb(0, 255, 0));

    // The online audio tracker shows the newest frame's group.
    audioTrackerMode = 1;
    DrawPoseSkeletons(*view, 0, 0);
    EXPECT_EQ(Dot(0, 500, 100), gdi::Rgb(0, 255, 0));
}

TEST_F(PoseSkeletonsTest, AFourthPersonTakesTheFirstPersonsColour) {
    std::vector<SkeletonFrame> frames;
    for (int p = 0; p < 4; ++p) {
        SkeletonFrame f = FrameAt(0, 0, p);
        Joint(f, 0, 100 + 100 * p, 100);
        frames.push_back(f);
    }
    frames.push_back(FrameAt(0, 0, -1));  // not to be drawn
    SetFrames(0, frames);
    DrawPoseSkeletons(*view, 0, 0);
    // Frame 4's index is negative: nothing of its time stamp is drawn.
    EXPECT_EQ(Dot(0, 400, 100), kBackground);
    frames.pop_back();
    SetFrames(0, frames);
    DrawPoseSkeletons(*view, 0, 0);
    EXPECT_EQ(Dot(0, 400, 100), kBlack);
    EXPECT_EQ(Dot(0, 200, 100), kRed);
}

TEST_F(PoseSkeletonsTest, LinesNeedBothEndsAndTheNeck) {
    SkeletonFrame f = FrameAt(0, 0, 0);
    Joint(f, 1, 200, 100);   // neck
    Joint(f, 9, 100, 300);   // right knee, its hip missing
    Joint(f, 11, 300, 200);  // left hip
    Joint(f, 12, 300, 300);  // left knee
    SetFrames(0, {f});
    DrawPoseSkeletons(*view, 0, 0);
    EXPECT_EQ(At(0, 300, 250), kBlack);       // left thigh
    EXPECT_EQ(At(0, 100, 250), kBackground);  // no right thigh
    EXPECT_EQ(At(0, 250, 150), kBackground);  // the hip chain stops at the missing right hip

    // Without the neck there are no body lines at all.
    f.jointX[1] = 0;
    SetFrames(0, {f});
    DrawPoseSkeletons(*view, 0, 0);
    EXPECT_EQ(At(0, 300, 250), kBackground);
}

TEST_F(PoseSkeletonsTest, APalmStartsAtTheBodyWristOrElseAtHandKeypointOne) {
    SkeletonFrame f = FrameAt(0, 0, 0);
    f.leftHandX[1] = 3000;  // (300, 200) in video pixels
    f.leftHandY[1] = 2000;
    f.leftHandX[2] = 3000;  // (300, 300)
    f.leftHandY[2] = 3000;
    Joint(f, 7, 100, 200);  // the body's left wrist
    SetFrames(0, {f});
    DrawPoseSkeletons(*view, 0, 0);
    // Without a face the hands are drawn in the face colour.
    EXPECT_EQ(At(0, 200, 200), kBlue);  // wrist to keypoint 1
    EXPECT_EQ(At(0, 300, 250), kBlue);  // keypoint 1 to 2

    f.jointX[7] = 0;
    SetFrames(0, {f});
    DrawPoseSkeletons(*view, 0, 0);
    EXPECT_EQ(At(0, 200, 200), kBackground);
    EXPECT_EQ(At(0, 300, 250), kBlue);
}

TEST_F(PoseSkeletonsTest, TheFaceIsDrawnOnlyWithItsFirstPointAndTheHandsTakeItsLastPen) {
    SkeletonFrame f = FrameAt(0, 0, 0);
    f.faceX[1] = 1000;  // the jaw from (100, 100) to (100, 300)
    f.faceY[1] = 1000;
    f.faceX[2] = 1000;
    f.faceY[2] = 3000;
    f.rightHandX[1] = 5000;  // a thumb from (500, 100) to (500, 300)
    f.rightHandY[1] = 1000;
    f.rightHandX[2] = 5000;
    f.rightHandY[2] = 3000;
    SetFrames(0, {f});
    DrawPoseSkeletons(*view, 0, 0);
    EXPECT_EQ(At(0, 100, 200), kBackground);  // no face keypoint 0: no face
    EXPECT_EQ(At(0, 500, 200), kBlue);        // the hands in the face colour

    f.faceX[0] = 1000;
    f.faceY[0] = 500;
    SetFrames(0, {f});
    DrawPoseSkeletons(*view, 0, 0);
    EXPECT_EQ(At(0, 100, 200), kBlue);
    EXPECT_EQ(At(0, 500, 200), kBlack);  // the hands in the pupils' colour
}

TEST_F(PoseSkeletonsTest, EarlierFramesTrailWithoutHidingTheCursorsFrame) {
    std::vector<SkeletonFrame> frames;
    for (int i = 0; i < 3; ++i) {
        SkeletonFrame f = FrameAt(10, 33 * i, 0);
        Joint(f, 0, 100 + 100 * i, 100);
        frames.push_back(f);
    }
    SetFrames(0, frames);
    view->skeletonFrames = 3;
    const int p = static_cast<int>(10.07 * 16000);  // after the third frame
    DrawPoseSkeletons(*view, p, 0);
    DrawPoseSkeletons(*view, p - 533, 1);
    DrawPoseSkeletons(*view, p - 1066, 2);
    EXPECT_EQ(Dot(0, 300, 100), kBlack);                // the cursor's frame
    EXPECT_EQ(Dot(0, 200, 100), gdi::Rgb(63, 63, 63));  // one frame earlier
    EXPECT_EQ(Dot(0, 100, 100), gdi::Rgb(127, 127, 127));
    EXPECT_EQ(view->Pixel(30, 460), kBlack);  // the box stays
}

}  // namespace
}  // namespace kelvora
