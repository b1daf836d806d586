// The idle blink's refusals and, for the robots whose eyelids the motion
// sender drives, its countdown, blink requests and averaging window.
#include <cstdio>
#include <string>
#include <thread>

#include "motion/robot_type.h"
#include "online/gaze_fixture.h"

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

// Aversions on one thread and idle-blink ticks on another: every blink
// either of them logs took its own ring slot.
TEST_F(IdleBlinkTest, AversionsAndTicksOnTwoThreadsEachTakeTheirOwnRingSlot) {
    RecSound& r = engine();
    Gaze().blinkInterval = 1;  // a blink every 10 ticks after a request
    const std::string log = OpenLog();
    constexpr int kCalls = 2000;
    std::thread averter([&r] {
        for (int i = 0; i < kCalls; ++i) r.AvertGaze("l", 0, 2000, 0, 1.0, 1.0, 0.0);
    });
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(r.SendIdleBlink(), 0);
    averter.join();
    const std::string text = CloseLog(log);
    int blinks = 0;
    for (size_t at = text.find("blink\n"); at != std::string::npos;
         at = text.find("blink\n", at + 1)) {
        ++blinks;
    }
    EXPECT_GE(blinks, kCalls);  // every aversion turns the eyes 40 degrees
    EXPECT_EQ(r.blinkWriteIndex, blinks % RecSound::kBlinkTimes);
}

}  // namespace
}  // namespace kelvora::testing
