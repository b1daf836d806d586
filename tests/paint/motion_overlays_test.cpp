#include "paint/panels/motion_overlays.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "paint/overlay_fixture.h"
#include "support/motion_entries.h"

namespace kelvora {
namespace {

using testing::kCyan;
using testing::kMagenta;
using testing::kRed;
using testing::kWhite;
using testing::MotionEntry;
constexpr int kW = testing::kOverlayW;
using testing::kBlue;
using testing::kOverlayH;
constexpr int64_t kStart = 1700000000;  // the recording's global start, s

// The spectrogram of 2950..3050 Hz (the angle 0 on row 100, 0.1 degree per
// row), the acoustic overlays off.
class MotionOverlayTest : public testing::OverlayBufferTest {
  protected:
    void SetUp() override {
        OverlayBufferTest::SetUp();
        view->specFreqRange = ValueRange{2950.0f, 3050.0f};
    }
    void TearDown() override {
        if (myAudioTracker.Exists()) myAudioTracker.Destroy();
        OverlayBufferTest::TearDown();
    }
    static MotionTracks& motion() { return rec().motion; }

    // Rotation angles at 100 rows per second: yaw `yaw` on every frame.
    static void LoadAngles(int16_t yaw) {
        MotionTracks& m = motion();
        m.motionKind = 2;
        m.motionFrameRate = 100;
        myFeatExtr[0].options.angleState = 1;
        for (int f = 0; f < 100; ++f) MotionEntry(m, m.angleTracks[2], 0, f) = yaw;
    }
    static AudioTracker& Tracker() {
        myAudioTracker.Construct();
        myAudioTracker->recordingStartTime = kStart;
        myAudioTracker->recordingStartMs = 0;
        return *myAudioTracker;
    }
};

TEST_F(MotionOverlayTest, RotationAngleZeroLiesAt3000HzAndOneDegree10HzHigher) {
    LoadAngles(0);
    Draw();
    for (int f = 10; f < 90; f += 13) EXPECT_EQ(At(Column(f), 100), kRed) << f;
    LoadAngles(10);
    Draw();
    for (int f = 10; f < 90; f += 13) {
        EXPECT_EQ(At(Column(f), 120), kRed) << f;
        EXPECT_NE(At(Column(f), 100), kRed) << f;
    }
    // Without any motion data or switch no curve is drawn.
    motion().motionKind = 0;
    myFeatExtr[0].options.angleState = 0;
    Draw();
    EXPECT_NE(At(Column(50), 100), kRed);
}

TEST_F(MotionOverlayTest, MissingRotationAngleBreaksTheCurve) {
    LoadAngles(0);
    for (int f = 40; f < 50; ++f) MotionEntry(motion(), motion().angleTracks[2], 0, f) = -10000;
    Draw();
    for (int x = Column(40); x < Column(50); ++x) EXPECT_NE(At(x, 100), kRed) << x;
    EXPECT_EQ(At(Column(39) - 1, 100), kRed);
    EXPECT_EQ(At(Column(55), 100), kRed);
}

TEST_F(MotionOverlayTest, CommandSeriesDotsAtTenHertzPerUnit) {
    view->showLipActuatorCommand = 1;
    MotionTracks& m = motion();
    for (int f = 0; f < 100; ++f) m.lipTracks[0][f] = 300;             // 3000 Hz
    kelvora::testing::MotionEntry(m, m.headPitchTracks, 0, 30) = 301;  // 3010 Hz at frame 30 only
    Draw();
    // A cyan dot per command frame but the last one listed.
    EXPECT_TRUE(Near(Column(20), 100, kCyan));
    EXPECT_TRUE(Near(Column(30), 120, kRed));
    EXPECT_FALSE(Near(Column(31), 120, kRed, 2, 2));
    EXPECT_FALSE(Near(Column(99), 100, kCyan, 2, 2));
    // Without the switch: no dots.
    view->showLipActuatorCommand = 0;
    Draw();
    EXPECT_FALSE(Near(Column(20), 100, kCyan));
}

TEST_F(MotionOverlayTest, CommandSeriesSurviveNoIntervalShortTracksAndNoSmileActuator) {
    view->showLipActuatorCommand = 1;
    MotionTracks& m = motion();
    m.motionFrameRate = 100;  // an angle table for the commands without an interval
    m.lipTracks[0].assign(10, 300);
    m.motiontracks[1].resize(5);
    for (short smile : {-1, 70, 3}) {
        for (short interval : {0, 10, 5}) {
            SCOPED_TRACE(::testing::Message() << smile << " " << interval);
            myFeatExtr[0].options.lipsync.smileActuators[0] = smile;
            myFeatExtr[0].options.lipsync.motionFrameInterval = interval;
            Draw();
            // Frames past the short track draw nothing.
            EXPECT_FALSE(Near(Column(50), 100, kCyan));
        }
    }
    // Command frame 9, the track's last, lies at 9 x 5 ms, then at 9 x 10 ms.
    const int at45 = static_cast<int>(720.0f * kW / 15999.0f);
    const int at90 = static_cast<int>(1440.0f * kW / 15999.0f);
    EXPECT_TRUE(Near(at45, 100, kCyan, 1, 1));
    EXPECT_FALSE(Near(at90, 100, kCyan, 3, 3));
    myFeatExtr[0].options.lipsync.motionFrameInterval = 10;
    Draw();
    EXPECT_TRUE(Near(at90, 100, kCyan, 1, 1));
}

TEST_F(MotionOverlayTest, HeadSamplesInsideTheWindowUntilTheRecordingsEnd) {
    AudioTracker& t = Tracker();
    view->showHeadMotion = 1;
    const struct {
        uint32_t seconds;
        int16_t ms;
    } times[] = {
        {kStart - 1, 500},  // before the window: skipped
        {kStart, 500},      // drawn
        {kStart + 1, 200},  // after the window, before the end second: skipped
        {kStart + 2, 0},    // after the recording's end: the scan stops
        {kStart, 700},      // not reached
    };
    for (const auto& time : times) {
        HeadSample s{};
        s.seconds = time.seconds;
        s.ms = time.ms;
        s.yaw = 0;      // row 100, magenta
        s.pitch = 200;  // 20 degrees: row 150, blue
        s.roll = -200;  // row 50, red
        t.headMotion[0].push_back(s);
    }
    t.headMotionCount[0] = 5;
    Draw();
    const int x = static_cast<int>(0.5f / (15999.0f / 16000.0f) * kW);
    EXPECT_TRUE(Near(x, 100, kMagenta));
    EXPECT_TRUE(Near(x, 150, kBlue));
    EXPECT_TRUE(Near(x, 50, kRed));
    const int late = static_cast<int>(0.7f / (15999.0f / 16000.0f) * kW);
    EXPECT_FALSE(Near(late, 100, kMagenta));

    // Only a full redraw with the switch on draws them.
    view->showHeadMotion = 0;
    Draw();
    EXPECT_FALSE(Near(x, 100, kMagenta));
}

TEST_F(MotionOverlayTest, FaceAndBodyValuesAppearWithEverySwitchOff) {
    AudioTracker& t = Tracker();
    SkeletonFrame frame{};
    frame.seconds = kStart;
    frame.ms = 250;
    frame.leftHandLateral = 0;        // pair A: row 100, red
    frame.leftHandHeight = 150;       // row 175, blue
    frame.rightHandLateral = -10000;  // pair B: not drawn
    frame.rightHandHeight = 100;
    t.skeletonFrames[0].push_back(frame);
    frame.ms = 750;
    frame.humanIndex = 1;  // another person: skipped
    t.skeletonFrames[0].push_back(frame);
    t.skeletonFrameCount[0] = 2;
    t.eyeOpenness[0] = {301, 301};  // 3010 Hz: row 120, cyan
    Draw(false);
    const int x = static_cast<int>(0.25f / (15999.0f / 16000.0f) * kW);
    EXPECT_TRUE(Near(x, 100, kRed));
    EXPECT_TRUE(Near(x, 175, kBlue));
    EXPECT_TRUE(Near(x, 120, kCyan));
    const int other = static_cast<int>(0.75f / (15999.0f / 16000.0f) * kW);
    EXPECT_FALSE(Near(other, 100, kRed));
    // Pair B's values are not drawn: nothing orange on row 150.
    int coloured = 0;
    for (int y = 140; y <= 160; ++y) coloured += At(x, y) != kWhite;
    EXPECT_EQ(coloured, 0);
}

TEST_F(MotionOverlayTest, MotionCaptureMinusOneLiesOnTheTopEdge) {
    MotionTracks& m = motion();
    m.motionKind = 1;
    m.motionFrameRate = 100;
    ResizeMarkerTracks(rec(), 120);  // as the capture reader sizes them before storing
    for (int f = 0; f < 100; ++f) m.markerX[0][f] = f < 50 ? 0.0f : -1.0f;
    Draw();
    EXPECT_EQ(At(Column(20), 100), kRed);  // 10 x 0 + 3000 Hz
    EXPECT_EQ(At(Column(70), kOverlayH), kRed);
    // The line climbs from row 100 to the top edge between frames 49 and 50.
    EXPECT_NE(At(Column(20), kOverlayH), kRed);
    EXPECT_EQ(At(Column(60), 100), kWhite);
}

}  // namespace
}  // namespace kelvora
