// Look-at: head and eye angles towards a target, the step rule, the robot
// types' eye axes and clamp codes, aversions and the gaze-shift blink.
#include <cmath>
#include <string>

#include "motion/robot_type.h"
#include "online/gaze_fixture.h"

namespace kelvora::testing {
namespace {

class LookAtTest : public GazeFixture {
  protected:
    // Look-at with priority 0 and the target's weights.
    static int Look(double x, double y, double z, double first, double second, int aversion = 0) {
        return engine().LookAt(0, 100, aversion, x, y, z, 0.0, first, second);
    }
    static const int* Axes() { return Gaze().gazeAxes; }
};

TEST_F(LookAtTest, StraightAheadConvergesTheEyesByTheRobotsEyeBase) {
    struct Case {
        int robotType;
        int eyePitch, firstEye, secondEye;
    };
    // trunc(90 - atan2(1500, 35)) = 1; trunc(90 - atan2(1500, 24)) = 0.
    const Case cases[] = {{kRobotTomsa, 0, -1, -7},
                          {kRobotLurva, 0, -14, 15},
                          {kRobotLurva3, 0, -14, 15},
                          {kRobotBimmo, 0, -1, -7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.robotType);
        engine().robot.format = c.robotType;
        EXPECT_EQ(Look(1500, 0, 0, 0.5, 0.5), 0);
        for (int i : {0, 1, 3, 4}) EXPECT_EQ(Axes()[i], 0) << i;
        EXPECT_EQ(Axes()[5], c.eyePitch);
        EXPECT_EQ(Axes()[6], c.firstEye);
        EXPECT_EQ(Axes()[7], c.secondEye);
    }
}

TEST_F(LookAtTest, TheHeadStepsEverySecondCallAndTheSecondPairEveryCall) {
    engine().robot.format = kRobotTomsa;
    // A target a hair beyond 30 degrees to the side, so that half of it is 15.
    const double yaw = 30.001 * M_PI / 180.0;
    const int expectedSecond[] = {2, 4, 6, 8, 10, 12, 14, 15, 15};
    for (int call = 1; call <= 9; ++call) {
        ASSERT_EQ(Look(1500 * std::cos(yaw), 1500 * std::sin(yaw), 0, 0.5, 0.5), 0);
        EXPECT_EQ(Axes()[4], expectedSecond[call - 1]) << call;
        EXPECT_EQ(Axes()[1], 2 * ((call + 1) / 2)) << call;  // moves on calls 1, 3, 5, ...
        EXPECT_EQ(Axes()[0], 0);
        EXPECT_EQ(Axes()[3], 0);
    }
}

TEST_F(LookAtTest, PitchFollowsTheTargetWithinTheClampsOfTheRobotType) {
    struct Case {
        int robotType;
        int head, second;  // entries 0 and 3 after 30 calls towards 80 degrees up
    };
    const Case cases[] = {{kRobotTomsa, 30, 40}, {kRobotLurva, 15, 12}, {kRobotDremin, 12, 0}};
    const double up = 80.001 * M_PI / 180.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.robotType);
        engine().robot.format = c.robotType;
        engine().lookAngles.fill(0.0);
        lookAtHoldCount = 0;
        for (int call = 0; call < 30; ++call)
            ASSERT_EQ(Look(1000 * std::cos(up), 0, 1000 * std::sin(up), 0.5, 0.5), 0);
        EXPECT_EQ(Axes()[0], c.head);
        EXPECT_EQ(Axes()[3], c.second);
    }
}

TEST_F(LookAtTest, EyeYawSpreadsOverTheTwoEyesByRobotType) {
    struct Case {
        int robotType;
        double eyeYaw;  // degrees, with the head and second pair held still
        int firstEye, secondEye;
    };
    const Case cases[] = {
        {kRobotTomsa, 20, 19, 3},    {kRobotTomsa, -20, -11, -27}, {kRobotLurva, 20, -19, 13},
        {kRobotLurva, -20, -12, 20}, {kRobotLurva2, 60, -26, 12},  // stops where the first eye
                                                                   // leaves its reach
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.robotType) + " " + std::to_string(c.eyeYaw));
        engine().robot.format = c.robotType;
        engine().lastGazeYaw = c.eyeYaw;  // no gaze-shift blink
        const double yaw = (c.eyeYaw + (c.eyeYaw > 0 ? 1e-6 : -1e-6)) * M_PI / 180.0;
        EXPECT_EQ(Look(1500 * std::cos(yaw), 1500 * std::sin(yaw), 0, 0.0, 0.0), 0);
        EXPECT_EQ(Axes()[6], c.firstEye);
        EXPECT_EQ(Axes()[7], c.secondEye);
    }
}

TEST_F(LookAtTest, ANearTargetCrossesTheLurvaEyesIntoTheClampCodes) {
    engine().robot.format = kRobotLurva;
    // 24 mm ahead: convergence 45 degrees on both eyes.
    EXPECT_EQ(Look(24, 0, 0, 0.0, 0.0), 1 + 1000);
    EXPECT_EQ(Axes()[6], 18);
    EXPECT_EQ(Axes()[7], -18);
}

TEST_F(LookAtTest, ALowerPriorityDuringALongerAversionIsRefused) {
    Gaze().aversionPriority = 3;
    Gaze().aversionDuration = 1000;
    Gaze().gazeAxes[1] = 7;
    EXPECT_EQ(engine().LookAt(2, 20, 0, 1500, 500, 0, 0.0, 0.5, 0.5), -1);
    EXPECT_EQ(Gaze().aversionPriority, 3);
    EXPECT_EQ(Gaze().aversionDuration, 1000);
    EXPECT_EQ(Gaze().gazeAxes[1], 7);
    // Once the aversion has run out the request takes over.
    Gaze().aversionDuration = 0;
    EXPECT_EQ(engine().LookAt(2, 20, 0, 1500, 500, 0, 0.0, 0.5, 0.5), 0);
    EXPECT_EQ(Gaze().aversionPriority, 2);
    EXPECT_EQ(Gaze().aversionDuration, 20);
}

TEST_F(LookAtTest, TheAversionFlagPutsTheEyesOnTheAversionOffsets) {
    engine().robot.format = kRobotTomsa;
    // No aversion in force: the eyes stay at 0 while the head turns.
    EXPECT_EQ(Look(1500, 500, 0, 0.5, 0.5, 1), 0);
    EXPECT_DOUBLE_EQ(engine().lastGazeYaw, 0.0);
    EXPECT_EQ(Axes()[1], 2);
    struct Case {
        int offset;
        double lastYaw, expected;
    };
    // Eyes at 45 degrees: an offset the same way beyond 20 adds half of
    // itself; any other offset replaces the eye yaw.
    for (const Case& c : {Case{30, 50, 60}, Case{-25, -25, -25}, Case{10, 0, 10}}) {
        SCOPED_TRACE(c.offset);
        engine().lookAngles.fill(0.0);
        Gaze().eyeYawOffset = c.offset;
        Gaze().eyePitchOffset = 12;
        engine().lastGazeYaw = c.lastYaw;  // no gaze-shift blink
        const double yaw = 45.0 * M_PI / 180.0;
        ASSERT_EQ(Look(1500 * std::cos(yaw), 1500 * std::sin(yaw), 0, 0.0, 0.0, 1), 0);
        EXPECT_NEAR(engine().lastGazeYaw, c.expected, 1e-9);
        EXPECT_EQ(Axes()[5], 12);
    }
}

TEST_F(LookAtTest, AJumpOfTheEyesAsksForABlinkAndTakesHalfOfIt) {
    RecSound& r = engine();
    r.robot.format = kRobotTomsa;
    Gaze().gazeBlinkDur = 200;
    const std::string path = OpenLog();
    // The eyes alone turn 90 degrees: half of it now, with a blink.
    ASSERT_EQ(Look(0, 1500, 0, 0.0, 0.0), 0);
    EXPECT_DOUBLE_EQ(r.lastGazeYaw, 45.0);
    EXPECT_EQ(r.blinkRequest, 1);
    EXPECT_EQ(r.blinkDuration, 200);
    EXPECT_EQ(r.blinkWriteIndex, 1);
    // 45 more is again above 20: half of it.
    ASSERT_EQ(Look(0, 1500, 0, 0.0, 0.0), 0);
    EXPECT_DOUBLE_EQ(r.lastGazeYaw, 67.5);
    // Moves of 20 or less follow at once without a blink.
    r.lastGazeYaw = 75.0;
    ASSERT_EQ(Look(0, 1500, 0, 0.0, 0.0), 0);
    EXPECT_DOUBLE_EQ(r.lastGazeYaw, 90.0);
    EXPECT_EQ(r.blinkWriteIndex, 2);
    EXPECT_EQ(CloseLog(path), "1700000000.250\tgazeblink\n1700000000.250\tgazeblink\n");
}

}  // namespace
}  // namespace kelvora::testing
