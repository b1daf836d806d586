// Gaze aversion with a fixed seed, its blink request and the commanded smile.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "motion/robot_type.h"
#include "online/gaze_fixture.h"

namespace kelvora::testing {
namespace {

using GazeTest = GazeFixture;

// The first aversion runs at priority 5, so a request at priority 3 returns -1 and has to leave
// the offsets, the duration, the priority and the blink state as they were. A refusal that came
// after some of these were written would fail here.
TEST_F(GazeTest, ALowerPriorityIsRefusedAndChangesNothing) {
    RecSound& r = engine();
    ASSERT_EQ(r.AvertGaze("r", 5, 2000, 0, 1.0, 1.0, 0.0), 0);
    const LipsyncSettings before = Gaze();
    const int writeIndex = r.blinkWriteIndex;
    const int request = r.blinkRequest;
    // Label and duration both differ from the accepted call: "l" would turn the eye yaw positive
    // where "r" made it negative, and 3000 would replace 2000. A partial write therefore shows.
    EXPECT_EQ(r.AvertGaze("l", 3, 3000, 0, 1.0, 1.0, 0.0), -1);
    EXPECT_EQ(Gaze().aversionPriority, 5);
    EXPECT_EQ(Gaze().aversionDuration, before.aversionDuration);
    EXPECT_EQ(Gaze().eyeYawOffset, before.eyeYawOffset);
    EXPECT_EQ(Gaze().eyePitchOffset, before.eyePitchOffset);
    EXPECT_EQ(Gaze().headYawOffset, before.headYawOffset);
    EXPECT_EQ(Gaze().headPitchOffset, before.headPitchOffset);
    EXPECT_EQ(r.blinkWriteIndex, writeIndex);
    EXPECT_EQ(r.blinkRequest, request);
}

// With a duration of 500 both head offsets stay 0, while the tests that use 2000 see the head turn
// as well. The ranges bound the random draw: pitch must go up by 10 to 50, and yaw may stray at
// most 8 to either side.
TEST_F(GazeTest, AShortUpwardAversionMovesTheEyesOnly) {
    ASSERT_EQ(engine().AvertGaze("u", 1, 500, 0, 1.0, 1.0, 0.0), 0);
    EXPECT_EQ(Gaze().headPitchOffset, 0);
    EXPECT_EQ(Gaze().headYawOffset, 0);
    EXPECT_GE(Gaze().eyePitchOffset, 10);
    EXPECT_LE(Gaze().eyePitchOffset, 50);
    EXPECT_GE(Gaze().eyeYawOffset, -8);
    EXPECT_LE(Gaze().eyeYawOffset, 8);
    EXPECT_EQ(Gaze().aversionPriority, 1);
    EXPECT_EQ(Gaze().aversionDuration, 500);
}

// The table's signs for every direction, with a long aversion (head moves).
TEST_F(GazeTest, EachLabelDrawsWithItsSigns) {
    struct Case {
        const char* label;
        int eyePitchSign, eyeYawSign, headPitchSign, headYawSign;  // 0: around zero
    };
    // The two letters of a diagonal come in either order, as in "ur" and "lu". "u" and "f" are
    // left to tests of their own.
    const Case cases[] = {
        {"d", -1, 0, -1, 0}, {"r", 0, -1, 0, -1},    {"l", 0, 1, 0, 1},    {"ur", 1, -1, 1, -1},
        {"lu", 1, 1, 1, 1},  {"rd", -1, -1, -1, -1}, {"dl", -1, 1, -1, 1},
    };
    // The aversions follow each other on one engine without a reset. Each asks for priority 0 and
    // must return 0, so a request equal to the current priority is accepted; only a lower one is
    // refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(engine().AvertGaze(c.label, 0, 2000, 0, 1.0, 1.0, 0.0), 0);
        // Multiplying by the sign turns both directions into one lower bound: a yaw of -40 with
        // sign -1 gives 40, which passes a minimum of 20. For sign 0 the minimum is ignored and
        // the value must lie within 10 of zero.
        auto check = [](int value, int sign, int far) {
            if (sign == 0) {
                EXPECT_LE(std::abs(value), 10);
            } else {
                EXPECT_GE(value * sign, far);
            }
        };
        check(Gaze().eyePitchOffset, c.eyePitchSign, 9);
        check(Gaze().eyeYawOffset, c.eyeYawSign, 20);
        check(Gaze().headPitchOffset, c.headPitchSign, 1);
        check(Gaze().headYawOffset, c.headYawSign, 3);
    }
}

// For "f" the sign of the head offset depends on gazeAxes[1] at the time of the call: -5 must give
// a positive offset and 5 a negative one.
TEST_F(GazeTest, ForwardTurnsTheHeadAgainstTheCurrentHeadYaw) {
    Gaze().gazeAxes[1] = -5;
    ASSERT_EQ(engine().AvertGaze("f", 0, 2000, 0, 1.0, 1.0, 0.0), 0);
    EXPECT_GT(Gaze().headYawOffset, 0);
    Gaze().gazeAxes[1] = 5;
    ASSERT_EQ(engine().AvertGaze("f", 0, 2000, 0, 1.0, 1.0, 0.0), 0);
    EXPECT_LT(Gaze().headYawOffset, 0);
}

TEST_F(GazeTest, UpwardEyePitchIsHalvedForTheThirdLurva) {
    ASSERT_EQ(engine().AvertGaze("u", 0, 500, 0, 1.0, 1.0, 0.0), 0);
    // The comparison uses aversionOffsets, which keeps the fraction. The integer settings drop it,
    // so half of an odd value would not match there.
    const double full = engine().aversionOffsets[0];
    engine().robot.format = kRobotLurva3;
    ASSERT_EQ(engine().AvertGaze("u", 0, 500, 0, 1.0, 1.0, 0.0), 0);
    EXPECT_DOUBLE_EQ(engine().aversionOffsets[0], full * 0.5);  // same seed, same draw
}

// An unknown label is no error: the call returns 0, draws nothing new and multiplies the stored
// offsets in place. The factor 2.0 reaches entries 0 and 1, the eye pitch and yaw, and leaves
// entries 2 and 3 alone. Another such call would start from the already doubled values.
TEST_F(GazeTest, AnUnknownLabelRepeatsThePreviousOffsetsScaledAgain) {
    RecSound& r = engine();
    ASSERT_EQ(r.AvertGaze("r", 0, 2000, 0, 1.0, 1.0, 0.0), 0);
    const auto previous = r.aversionOffsets;
    ASSERT_EQ(r.AvertGaze("sideways", 0, 2000, 0, 2.0, 1.0, 0.0), 0);
    EXPECT_DOUBLE_EQ(r.aversionOffsets[0], previous[0] * 2.0);
    EXPECT_DOUBLE_EQ(r.aversionOffsets[1], previous[1] * 2.0);
    EXPECT_DOUBLE_EQ(r.aversionOffsets[2], previous[2]);
    EXPECT_DOUBLE_EQ(r.aversionOffsets[3], previous[3]);
    // The settings take the scaled offset cut toward zero, so -61.2 would become -61.
    EXPECT_EQ(Gaze().eyeYawOffset, static_cast<int>(previous[1] * 2.0));
    EXPECT_EQ(Gaze().eyePitchOffset, static_cast<int>(previous[0] * 2.0));
}

TEST_F(GazeTest, TheLogHoldsTheAversionAndABlinkOnlyForALargeEyeMove) {
    RecSound& r = engine();
    const std::string path = OpenLog();
    // "r" turns the eyes 40 degrees away from 0: a blink.
    ASSERT_EQ(r.AvertGaze("r", 0, 2000, 0, 1.0, 1.0, 0.0), 0);
    EXPECT_EQ(CloseLog(path), "1700000000.250\tavert\tr\n1700000000.250\tavertblink\n");
    // "f" keeps the eyes near 0 while lastGazeYaw is 0: no blink.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    // The second log is read back through the first path, so OpenLog has to use the same name
    // again. The old file is removed beforehand to keep its lines out of this check.
    OpenLog();
    ASSERT_EQ(r.AvertGaze("f", 0, 2000, 0, 1.0, 1.0, 0.0), 0);
    EXPECT_EQ(CloseLog(path), "1700000000.250\tavert\tf\n");
}

TEST_F(GazeTest, NothingIsLoggedUnlessSavingIsOn) {
    RecSound& r = engine();
    const std::string path = OpenLog();
    // Switched off after the log is open, so an empty file is due to the switch and not to a log
    // that was never opened.
    r.saveMotionCommand = 0;
    ASSERT_EQ(r.AvertGaze("l", 0, 2000, 0, 1.0, 1.0, 0.0), 0);
    EXPECT_EQ(CloseLog(path), "");
    EXPECT_EQ(r.blinkRequest, 1);  // the blink is still requested
}

TEST_F(GazeTest, ABlinkRequestSetsTheDurationAndAdvancesTheRingWrappingAtItsEnd) {
    RecSound& r = engine();
    Gaze().gazeBlinkDur = 240;
    // The index moves on before the time is stored, so it names the latest entry. Starting two
    // below the size, the first blink lands in the last slot and the second wraps to slot 0.
    r.blinkWriteIndex = RecSound::kBlinkTimes - 2;
    ASSERT_EQ(r.AvertGaze("l", 0, 2000, 0, 1.0, 1.0, 0.0), 0);
    EXPECT_EQ(r.blinkRequest, 1);
    EXPECT_EQ(r.blinkDuration, 240);
    EXPECT_EQ(r.blinkWriteIndex, RecSound::kBlinkTimes - 1);
    EXPECT_DOUBLE_EQ(r.blinkTimes[RecSound::kBlinkTimes - 1], 1700000000.25);
    // A new time, 1700000001 s and 500 ms, tells the second entry (1700000001.5) from the first.
    wall.Set(1700000001, 500);
    ASSERT_EQ(r.AvertGaze("r", 0, 2000, 0, 1.0, 1.0, 0.0), 0);
    EXPECT_EQ(r.blinkWriteIndex, 0);
    EXPECT_DOUBLE_EQ(r.blinkTimes[0], 1700000001.5);
}

TEST_F(GazeTest, SmileStartsWithAnOnsetOnlyFromRestAndEndsWithARelease) {
    RecSound& r = engine();
    LipsyncSettings& smile = myFeatExtr[0].options.lipsync;
    ASSERT_EQ(r.SetSmileMode(2), 0);
    EXPECT_EQ(smile.smileOnsetCountdown, 200);
    EXPECT_EQ(smile.smileOverride, 1);
    EXPECT_EQ(smile.smileMode, 2);
    ASSERT_EQ(r.SetSmileMode(0), 0);
    EXPECT_EQ(smile.smileReleaseCountdown, 1500);
    EXPECT_EQ(smile.smileMode, 0);
    // The onset countdown is cleared by hand to show that going from mode 1 to mode 2 does not
    // start it again. Only the step from mode 0 set it to 200.
    smile.smileOnsetCountdown = 0;
    smile.smileMode = 1;
    ASSERT_EQ(r.SetSmileMode(2), 0);
    EXPECT_EQ(smile.smileOnsetCountdown, 0);
    EXPECT_EQ(smile.smileMode, 2);
}

}  // namespace
}  // namespace kelvora::testing
