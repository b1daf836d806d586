// The idle blink's refusals and, for the robots whose eyelids the motion
// sender drives, its countdown, blink requests and averaging window.
#include <cstdio>
#include <string>
#include <thread>

#include "analysis/record/frame_track.h"
#include "motion/robot_type.h"
#include "online/empty_record.h"
#include "online/gaze_fixture.h"
#include "online/test_robot.h"
#include "support/motion_entries.h"

namespace kelvora::testing {
namespace {

class IdleBlinkTest : public GazeFixture {
  protected:
    void SetUp() override {
        GazeFixture::SetUp();
        wall.Set(1700000100, 0);
        RecSound& r = engine();
        r.robot.connected = 1;
        r.robot.format = kRobotLurva;
        r.sendIdleMotion = 1;
        r.sendEyeMotion = 1;
    }
};

TEST_F(IdleBlinkTest, RefusalsComeInOrderAndMoveNothing) {
    struct Case {
        int connected, idle, eye, expected;
    };
    const Case cases[] = {
        {0, 1, 1, -1}, {0, 0, 0, -1}, {1, 0, 1, -2}, {1, 0, 0, -2}, {1, 1, 0, -3}};
    RecSound& r = engine();
    for (const Case& c : cases) {
        r.robot.connected = c.connected;
        r.sendIdleMotion = c.idle;
        r.sendEyeMotion = c.eye;
        EXPECT_EQ(r.SendIdleBlink(), c.expected);
        EXPECT_EQ(r.idleBlinkCountdown, 100);
    }
}

TEST_F(IdleBlinkTest, RobotsWithoutFrameEyelidsLeaveTheCountdownAlone) {
    RecSound& r = engine();
    for (int type : {kRobotQuintar, kRobotF0, kRobotLayer2, kRobotCommand}) {
        r.robot.format = type;
        EXPECT_EQ(r.SendIdleBlink(), 0);
        EXPECT_EQ(r.idleBlinkCountdown, 100);
        EXPECT_EQ(r.blinkWriteIndex, 0);
    }
}

TEST_F(IdleBlinkTest, TheFirstBlinkComesOnTheHundredthTickAndIsLogged) {
    RecSound& r = engine();
    const std::string log = OpenLog();
    Gaze().gazeBlinkDur = 180;
    for (int tick = 1; tick < 100; ++tick) ASSERT_EQ(r.SendIdleBlink(), 0);
    EXPECT_EQ(r.blinkWriteIndex, 0);
    EXPECT_EQ(r.blinkDuration, 0);
    wall.Set(1700000102, 40);
    ASSERT_EQ(r.SendIdleBlink(), 0);
    EXPECT_EQ(r.blinkDuration, 180);
    EXPECT_EQ(r.blinkWriteIndex, 1);
    EXPECT_DOUBLE_EQ(r.blinkTimes[1], 1700000102.04);
    EXPECT_GT(r.idleBlinkCountdown, 0);  // a fresh draw
    EXPECT_EQ(CloseLog(log), "1700000102.040\tidleblink\n");
}

TEST_F(IdleBlinkTest, ABlinkRequestRestartsTheCountdownFromAFreshDraw) {
    RecSound& r = engine();
    // An interval of 1 ms draws less than one tick, which counts as 10.
    Gaze().blinkInterval = 1;
    r.blinkRequest = 1;
    ASSERT_EQ(r.SendIdleBlink(), 0);
    EXPECT_EQ(r.blinkRequest, 0);
    EXPECT_EQ(r.idleBlinkCountdown, 9);
    for (int tick = 0; tick < 8; ++tick) ASSERT_EQ(r.SendIdleBlink(), 0);
    EXPECT_EQ(r.blinkWriteIndex, 0);
    ASSERT_EQ(r.SendIdleBlink(), 0);
    EXPECT_EQ(r.blinkWriteIndex, 1);
    EXPECT_EQ(r.idleBlinkCountdown, 10);
}

TEST_F(IdleBlinkTest, TheReadIndexPassesBlinksOlderThanTheAveragingWindowAndWraps) {
    RecSound& r = engine();
    Gaze().blinkAvgRange = 20.0;
    const double now = 1700000100.0;
    // Entries 510, 511, 0 and 1: 30 s, 25 s, 21 s and 5 s old.
    r.blinkReadIndex = 509;
    r.blinkTimes[510] = now - 30.0;
    r.blinkTimes[511] = now - 25.0;
    r.blinkTimes[0] = now - 21.0;
    r.blinkTimes[1] = now - 5.0;
    r.blinkWriteIndex = 1;
    ASSERT_EQ(r.SendIdleBlink(), 0);
    EXPECT_EQ(r.blinkReadIndex, 0);
    // Once every entry is old the read index reaches the write index.
    wall.Set(1700000200, 0);
    ASSERT_EQ(r.SendIdleBlink(), 0);
    EXPECT_EQ(r.blinkReadIndex, 1);
}

// The robots whose eyelid actuators take axis commands: the engine's channel
// record holds 40 frames of signal with eyelid tracks, actuators 3 and 4.
class DirectBlinkTest : public GazeFixture {
  protected:
    static constexpr int kFrames = 40;
    void SetUp() override {
        GazeFixture::SetUp();
        RecSound& r = engine();
        r.robot.format = kRobotTomsa;
        r.sendIdleMotion = 1;
        r.sendEyeMotion = 1;
        r.motionCommandHeader = "moveaxis";
        r.frameSamples = 160;
        r.analysisPos = 30 * 160;  // the played frame is 30
        FeatExtr& rec = myFeatExtr[0];
        rec.nstotal = kFrames * 160;
        rec.nframes = kFrames;
        ResizeMotionArrays(rec, kFrames);
        kelvora::testing::MotionEntry(rec.motion, rec.motion.motiontracks, 3, 30) =
            90;  // track 4 holds no value there
        LipsyncSettings& s = Gaze();
        s.eyelidUpperActuators[0] = 3;
        s.eyelidLowerActuators[0] = 4;
        s.eyelidUpperClosed = s.eyelidLowerClosed = 255;
        s.eyelidUpperIdle = 120;
        s.eyelidLowerIdle = 40;
        s.motionSamplingInterval = 10;
    }
    void TearDown() override {
        EmptyRecord(myFeatExtr[0]);
        GazeFixture::TearDown();
    }
    // `ticks` idle-blink ticks, each refused or not as `expected`.
    static void Ticks(int ticks, int expected = 0) {
        for (int i = 0; i < ticks; ++i) ASSERT_EQ(engine().SendIdleBlink(), expected);
    }
};

TEST_F(DirectBlinkTest, ClosesAfterFiveHundredTicksReopensFiveLaterEverySixHundred) {
    TestRobot robot(engine());
    Ticks(500);
    EXPECT_EQ(robot.Received(), "");
    Ticks(1);
    EXPECT_EQ(robot.Received(), "moveaxis 3 255 6 80\r\nmoveaxis 4 255 6 80\r\n");
    Ticks(4);
    EXPECT_EQ(robot.Received(), "");
    Ticks(1);
    // The upper eyelid from its track, the lower one at rest (its track holds none).
    EXPECT_EQ(robot.Received(), "moveaxis 3 90 6 50\r\nmoveaxis 4 40 6 50\r\n");
    Ticks(594);
    EXPECT_EQ(robot.Received(), "");
    Ticks(1);
    EXPECT_EQ(robot.Received(), "moveaxis 3 255 6 80\r\nmoveaxis 4 255 6 80\r\n");
    // A robot that went down gets nothing, and the countdown stands.
    engine().robot.connected = 0;
    Ticks(10, -1);
    EXPECT_EQ(robot.Received(), "");
    EXPECT_EQ(engine().idleBlinkCountdown, 1);
}

TEST_F(DirectBlinkTest, TheSecondBimmoAddressesTheActuatorsOneLowerWithItsOwnPriority) {
    engine().robot.format = kRobotBimmo1;
    engine().idleBlinkCountdown = 0;
    TestRobot robot(engine());
    Ticks(1);
    EXPECT_EQ(robot.Received(), "moveaxis 2 255 5 50\r\nmoveaxis 3 255 5 50\r\n");
    Ticks(4);
    Ticks(1);
    // The lower eyelid reopens from the lower-numbered actuator's track.
    EXPECT_EQ(robot.Received(), "moveaxis 2 90 5 50\r\nmoveaxis 3 90 5 50\r\n");
}

TEST_F(DirectBlinkTest, TheReopeningFrameWrapsAndMustLieWithinTheTracks) {
    RecSound& r = engine();
    TestRobot robot(r);
    struct Case {
        int analysisFrame, selectionStart, motionDelay;
        const char* lines;
    };
    const Case cases[] = {
        // 5 - 10 - 5 = -10, wrapped to 30.
        {5, 10, 5, "moveaxis 3 90 6 50\r\nmoveaxis 4 40 6 50\r\n"},
        // Frame 20: both tracks empty, both eyelids at rest.
        {20, 0, 0, "moveaxis 3 120 6 50\r\nmoveaxis 4 40 6 50\r\n"},
        // Frame 100 lies beyond the tracks: nothing is read or sent.
        {100, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.analysisFrame);
        r.analysisPos = c.analysisFrame * 160;
        r.selectionStartFrame = c.selectionStart;
        r.motionDelay = static_cast<int16_t>(c.motionDelay);
        r.idleBlinkCountdown = 5;
        Ticks(1);
        EXPECT_EQ(robot.Received(), c.lines);
        EXPECT_EQ(r.idleBlinkCountdown, 6);
    }
    // Both a track and the rest value without a value: that eyelid gets no line.
    Gaze().eyelidLowerIdle = -10000;
    r.analysisPos = 30 * 160;
    r.selectionStartFrame = 0;
    r.motionDelay = 0;
    r.idleBlinkCountdown = 5;
    Ticks(1);
    EXPECT_EQ(robot.Received(), "moveaxis 3 90 6 50\r\n");
}

TEST_F(DirectBlinkTest, NothingMovesWithoutASignalOrWithoutFrameTiming) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.idleBlinkCountdown = 0;
    Gaze().motionFrameInterval = 0;
    Ticks(3);
    myFeatExtr[0].options.lipsync.motionFrameInterval = 10;
    myFeatExtr[0].nstotal = 0;
    Ticks(3);
    EXPECT_EQ(robot.Received(), "");
    EXPECT_EQ(r.idleBlinkCountdown, 0);
}

// Aversions on one thread, look-at and idle-blink ticks on another: every
// blink any of them logs took its own ring slot.
TEST_F(IdleBlinkTest, AversionsLookAtAndTicksOnTwoThreadsEachTakeTheirOwnRingSlot) {
    RecSound& r = engine();
    Gaze().blinkInterval = 1;  // a blink every 10 ticks after a request
    const std::string log = OpenLog();
    constexpr int kCalls = 10000;
    std::thread averter([&r] {
        for (int i = 0; i < kCalls; ++i)
            r.AvertGaze(i % 2 == 0 ? "l" : "r", 0, 2000, 0, 1.0, 1.0, 0.0);
    });
    for (int i = 0; i < kCalls; ++i) {
        // The eyes alone jump from side to side: a gaze-shift blink each time.
        ASSERT_EQ(r.LookAt(0, 100, 0, 0, i % 2 == 0 ? 1500 : -1500, 0, 0.0, 0.0, 0.0), 0);
        ASSERT_EQ(r.SendIdleBlink(), 0);
    }
    averter.join();
    const std::string text = CloseLog(log);
    int blinks = 0;
    for (size_t at = text.find("blink\n"); at != std::string::npos;
         at = text.find("blink\n", at + 1)) {
        ++blinks;
    }
    // Every look-at moves the eyes across: a blink each time, besides those
    // of the aversions that turn the eyes away from where the look-at left them.
    EXPECT_GE(blinks, kCalls);
    EXPECT_NE(text.find("avertblink"), std::string::npos);
    EXPECT_EQ(r.blinkWriteIndex, blinks % RecSound::kBlinkTimes);
}

}  // namespace
}  // namespace kelvora::testing
