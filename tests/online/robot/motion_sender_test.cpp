// Motion frames to a test robot: the shared preparation, the axis-command
// items, the android family, the smile countdowns, the end-of-frame counters
// and the locked sends.
#include "online/robot/motion_sender.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "motion/robot_type.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "online/motion_frame_fixture.h"
#include "online/robot/gaze.h"
#include "online/test_robot.h"

namespace kelvora::testing {
namespace {

using MotionSenderTest = MotionFrameFixture;
constexpr int kFrames = kMotionFixtureFrames;  // the motion tracks hold kFrames + 20

// SendMotion tells its outcomes apart: 1 when motion is off, -1 for a frame outside the tracks or
// a link that is down, 0 when the frame was handled. The last valid frame is length - 1.
TEST_F(MotionSenderTest, NothingGoesOutWithMotionOffOrBeyondTheMotionTracks) {
    RecSound& r = engine();
    TestRobot robot(r);
    S().jawActuator = 6;
    r.lipMotionOn = 1;
    r.motionOn = 0;
    EXPECT_EQ(r.SendMotion(3), 1);
    r.motionOn = 1;
    const int length = static_cast<int>(Tracks().motiontracks[1].size());
    EXPECT_EQ(r.SendMotion(length), -1);
    EXPECT_EQ(r.SendMotion(-1), -1);
    r.robot.connected = 0;
    EXPECT_EQ(r.SendMotion(3), -1);
    // Checked after all the refused calls, so that a line sent by one of them cannot hide behind
    // the good frame that follows.
    EXPECT_EQ(robot.Received(), "");
    r.robot.connected = 1;
    EXPECT_EQ(r.SendMotion(length - 1), 0);
    EXPECT_EQ(robot.Received(), "moveaxis 6 0 5 50\r\n");
}

// The interval divided by 10 is the distance between sampled frames. Over frames 0 to 10, an
// interval of 50 sends at 0, 5 and 10, which is 3 lines, and an interval of 10 sends at all 11.
TEST_F(MotionSenderTest, TheJawGoesOutOnSampledFramesOnly) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.lipMotionOn = 1;
    S().jawActuator = 6;
    Fill(Tracks().lipTracks[0], 255);
    struct Case {
        int interval, lines;
    };
    for (const Case& c : {Case{50, 3}, Case{10, 11}}) {
        SCOPED_TRACE(c.interval);
        S().motionSamplingInterval = static_cast<short>(c.interval);
        // The counter lives outside the engine record and carries on from case to case; starting
        // at 0 makes the first frame a sampled one.
        samplingCounter = 0;
        Frames(0, 10);
        const std::vector<std::string> lines = robot.Lines();
        EXPECT_EQ(static_cast<int>(lines.size()), c.lines);
        for (const std::string& line : lines) EXPECT_EQ(line, "moveaxis 6 255 5 50\r\n");
    }
}

// The lowering applies when the line is written: actuator 12 goes out as axis 11 and 7 as axis 6,
// while the settings keep their numbers. The torso comes before the jaw.
TEST_F(MotionSenderTest, TheSecondBimmoAddressesEveryAxisOneLower) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.robot.format = kRobotBimmo1;
    r.lipMotionOn = 1;
    r.sendTorsoMotion = 1;
    S().jawActuator = 7;
    S().torsoPitchActuator = 12;
    Fill(Tracks().lipTracks[0], 51);  // 51 / 255 x 255 = 51
    Fill(Tracks().torsoTracks[0], 190);
    Frames(0, 0);
    EXPECT_EQ(robot.Received(), "moveaxis 11 190 5 50\r\nmoveaxis 6 51 5 50\r\n");
}

// The last value sent is remembered in the engine and not in the link, so a new connection does
// not bring the head's position again; the robot hears of it at the next change.
TEST_F(MotionSenderTest, AnUnchangedHeadIsNotResentEvenAfterAReconnection) {
    RecSound& r = engine();
    r.sendHeadMotion = 1;
    S().headPitchActuators[0] = 5;
    Fill(Tracks().headPitchTracks[0], 127);
    {
        TestRobot robot(r);
        Frames(0, 3);
        EXPECT_EQ(robot.Received(), "moveaxis 5 127 5 50\r\n");
    }
    TestRobot again(r);
    Frames(4, 6);
    EXPECT_EQ(again.Received(), "");
    // One differing frame gives two lines: 130 at frame 7, then 127 at frame 8, since that differs
    // from what was sent last.
    Tracks().headPitchTracks[0][7] = 130;
    Frames(7, 8);
    EXPECT_EQ(again.Received(), "moveaxis 5 130 5 50\r\nmoveaxis 5 127 5 50\r\n");
}

// An entry in gazeAxes is an angle added to a base: the pitch track or 128 for pitch, 128 for roll
// and yaw. Pitch -3 takes 25 from 128 and sends 103; yaw -40 takes 128 and sends 0. An entry of
// -10000 counts as unset.
TEST_F(MotionSenderTest, HeadValuesFromTheGazeAxes) {
    struct Case {
        int pitchEntry, rollEntry, yawEntry, pitchTrack;
        const char* lines;
    };
    const Case cases[] = {
        // Pitch is capped at 255, yaw is not: 128 + 40 x 128 / 40 = 256.
        {15, 0, 40, 200, "moveaxis 5 255 5 50\r\nmoveaxis 3 128 5 50\r\nmoveaxis 4 256 5 50\r\n"},
        // No pitch track: 128 is the base; -15 degrees of roll send 0.
        {-3, -15, -40, -10000, "moveaxis 5 103 5 50\r\nmoveaxis 3 0 5 50\r\nmoveaxis 4 0 5 50\r\n"},
        // Unset entries leave the tracks; a negative roll or yaw track sends nothing.
        {-10000, -10000, -10000, 90, "moveaxis 5 90 5 50\r\n"},
    };
    RecSound& r = engine();
    r.sendHeadMotion = 1;
    S().headPitchActuators[0] = 5;
    S().headRollActuator = 3;
    S().headYawActuator = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        TestRobot robot(r);
        // Forgets what earlier cases sent; otherwise a case whose value equals the one before
        // would lose its line.
        r.lastSentAxisValue.fill(-10000);
        S().gazeAxes[0] = c.pitchEntry;
        // The order differs from that of Case: gazeAxes holds pitch, yaw, roll, while the case
        // lists pitch, roll, yaw.
        S().gazeAxes[2] = c.rollEntry;
        S().gazeAxes[1] = c.yawEntry;
        Fill(Tracks().headPitchTracks[0], c.pitchTrack);
        Frames(0, 0);
        EXPECT_EQ(robot.Received(), c.lines);
    }
}

// With this switch the head comes from motiontracks, indexed by actuator number: pitch actuator 5
// reads track 5. The value goes out on both frames though unchanged, unlike the ordinary head
// path, and the -1 in the yaw track sends nothing.
TEST_F(MotionSenderTest, ReadHeadMotionSendsTheTracksEveryFrame) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.sendHeadMotion = 1;
    r.sendReadHeadMotion = 1;
    S().headPitchActuators[0] = 5;
    S().headYawActuator = 4;
    Fill(Tracks().motiontracks[5], 100);
    Fill(Tracks().motiontracks[4], -1);
    Frames(0, 1);
    EXPECT_EQ(robot.Received(), "moveaxis 5 100 5 50\r\nmoveaxis 5 100 5 50\r\n");
}

// Three frames give one set of lines, since values equal to the last ones sent are dropped. Around
// the centre 128, yaw -1 becomes 128 - 2 = 126, yaw -7 becomes 128 - 14 = 114, and pitch 0 stays
// 128.
TEST_F(MotionSenderTest, EyesFollowTheGazeAxesOnChangeOnly) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.gazeMotionOn = 1;
    S().eyeballYawActuators[0] = 20;
    S().eyeballYawActuators[1] = 21;
    S().eyeballPitchActuator = 22;
    // Look-at sets the eye entries each frame; straight ahead at 1500 mm
    // (type 9): pitch 0, yaws -1 and -7.
    engine().lookTarget = LookTarget{1500, 0, 0, {0.5, 0.5, 0.0}};
    Frames(0, 2);
    EXPECT_EQ(robot.Received(),
              "moveaxis 20 126 5 50\r\nmoveaxis 21 114 5 50\r\nmoveaxis 22 128 5 50\r\n");
}

// The lip width w decides which items go out and with what value. For kRobotTomsa 150 moves corner
// and tongue and rests the protrusion, while 100 does the reverse and sends no tongue line. For
// kRobotAndroidN at 50: 255 - 50 = 205, 3 x 205 / 2 = 307 in whole numbers, less 128 gives 179.
// kRobotHalvinexF sends w itself to the corner.
TEST_F(MotionSenderTest, LipItemsByRobotType) {
    struct Case {
        int type, w;
        const char* lines;  // lip corner 9, protrusion 10, tongue 11
    };
    const Case cases[] = {
        {kRobotTomsa, 150, "moveaxis 9 115 5 50\r\nmoveaxis 10 0 5 50\r\nmoveaxis 11 115 5 50\r\n"},
        {kRobotTomsa, 100, "moveaxis 9 0 5 50\r\nmoveaxis 10 54 5 50\r\n"},
        {kRobotAndroidN, 200, "moveaxis 10 0 5 50\r\n"},  // (3 x 55) / 2 - 128 is below 0
        {kRobotAndroidN, 50, "moveaxis 10 179 5 50\r\n"},
        {kRobotHalvinexF, 90, "moveaxis 9 90 5 50\r\n"},
    };
    RecSound& r = engine();
    r.lipMotionOn = 1;
    S().lipCornerActuators[0] = 9;
    S().lipProtrusionActuators[0] = 10;
    S().tongueActuator = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.w));
        TestRobot robot(r);
        r.robot.format = c.type;
        Fill(Tracks().lipTracks[1], c.w);
        // Lip items go out on sampled frames, and each case sends a single frame, so that frame
        // must be a sampled one.
        samplingCounter = 0;
        Frames(0, 0);
        // The jaw (actuator unset) adds nothing.
        EXPECT_EQ(robot.Received(), c.lines);
    }
}

// The jaw is scaled into a range whose lower end is above 0: a closed mouth sends 40 for
// kRobotPendrock and 32 for kRobotAndroid, and 255 stays 255 for the former. kRobotAndroid also
// mirrors the head pitch, 255 - 60 = 195, and repeats it on the second actuator.
TEST_F(MotionSenderTest, AndroidJawScalingAndHeadPitch) {
    struct Case {
        int type, lipHeight, secondPitch;
        const char* lines;
    };
    const Case cases[] = {
        {kRobotPendrock, 0, -1, "moveaxis 2 60 5 50\r\nmoveaxis 6 40 5 50\r\n"},
        {kRobotPendrock, 255, -1, "moveaxis 2 60 5 50\r\nmoveaxis 6 255 5 50\r\n"},
        {kRobotHalvinexJ2, 100, -1, "moveaxis 2 60 5 50\r\nmoveaxis 6 136 5 50\r\n"},
        {kRobotAndroid, 0, 3,
         "moveaxis 2 195 5 50\r\nmoveaxis 3 195 5 50\r\nmoveaxis 6 32 5 50\r\n"},
    };
    RecSound& r = engine();
    r.lipMotionOn = 1;
    S().jawActuator = 6;
    S().headPitchActuators[0] = 2;
    Fill(Tracks().headPitchTracks[0], 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // The remembered values are not cleared here, yet the first three cases each send head
        // pitch 60, so this path does not drop an unchanged value.
        TestRobot robot(r);
        r.robot.format = c.type;
        S().headPitchActuators[1] = static_cast<short>(c.secondPitch);
        Fill(Tracks().lipTracks[0], c.lipHeight);
        samplingCounter = 0;
        Frames(0, 0);
        EXPECT_EQ(robot.Received(), c.lines);
    }
}

// Mode 2 takes smileLevels[1], which is 200. The onset lasts 10 frames of 20 ms, during which the
// track's 100 still goes out. The release lasts 75 frames, or 1500 ms, again with the track's
// value, then one frame sends idleSmileDegree and the track takes over. The levels all differ, so
// a wrong source would show in the line.
TEST_F(MotionSenderTest, ACommandedSmileComesAfterItsOnsetAndLeavesAfterItsRelease) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.faceMotionOn = 1;
    S().smileActuators[0] = 8;
    S().smileLevels[0] = 50;
    S().smileLevels[1] = 200;
    S().idleSmileDegree = 80;
    Fill(Tracks().motiontracks[8], 100);
    const std::string track = "moveaxis 8 100 5 50\r\n";
    ASSERT_EQ(r.SetSmileMode(2), 0);
    Frames(0, 9);  // 200 ms in steps of 20
    std::vector<std::string> lines = robot.Lines();
    ASSERT_EQ(lines.size(), 10u);
    for (const std::string& line : lines) EXPECT_EQ(line, track);
    Frames(10, 11);
    EXPECT_EQ(robot.Received(), "moveaxis 8 200 5 50\r\nmoveaxis 8 200 5 50\r\n");

    ASSERT_EQ(r.SetSmileMode(0), 0);
    // The release outlasts the tracks, so the frame number wraps; the countdown follows the calls,
    // not the frame number.
    for (int frame = 0; frame < 75; ++frame) ASSERT_EQ(r.SendMotion(frame % kFrames), 0);
    lines = robot.Lines();
    ASSERT_EQ(lines.size(), 75u);
    for (const std::string& line : lines) EXPECT_EQ(line, track);
    // The first of these two frames ends the release and sends 80; the second is back on the
    // track.
    Frames(12, 13);
    EXPECT_EQ(robot.Received(), "moveaxis 8 80 5 50\r\n" + track);
    // Both fields must be back at 0, or the finished request would go on affecting later frames.
    EXPECT_EQ(S().smileOverride, 0);
    EXPECT_EQ(S().smileReleaseCountdown, 0);
}

// Two sources compete for the gaze target: the tracks, and the target in the settings of record 0.
// With the tracks in use, the weaker aversion request is cancelled, its duration and priority
// going to 0. With the settings' target present, y becomes -500 instead of the tracks' 500, and
// the request runs on: 1000 - 20 = 980.
TEST_F(MotionSenderTest, LookTargetTracksHoldTheGazeForOneFrame) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.gazeMotionOn = 1;
    Fill(Tracks().lookTargetTracks[0], 1500);
    Fill(Tracks().lookTargetTracks[1], 500);
    Fill(Tracks().lookTargetTracks[2], 0);
    // A priority-1 aversion gives way to the tracks' priority 2.
    S().aversionPriority = 1;
    S().aversionDuration = 1000;
    Frames(4, 4);
    EXPECT_EQ(r.lookTarget.x, 1500);
    EXPECT_EQ(r.lookTarget.y, 500);
    EXPECT_EQ(r.lookTarget.weights[1], 0.5);
    EXPECT_EQ(S().gazeAxes[1], 2);  // the head's first step towards the target
    EXPECT_EQ(S().aversionDuration, 0);
    EXPECT_EQ(S().aversionPriority, 0);

    // The head-direction target of record 0 comes first and keeps the request.
    S().lookTargetX = 1500;
    S().lookTargetY = -500;
    S().lookTargetZ = 0;
    S().aversionPriority = 1;
    S().aversionDuration = 1000;
    Frames(5, 5);
    EXPECT_EQ(r.lookTarget.y, -500);
    EXPECT_EQ(S().aversionPriority, 1);
    EXPECT_EQ(S().aversionDuration, 980);
    // No head or eye actuator is set, so the gaze is worked out and stored without a line being
    // sent.
    EXPECT_EQ(robot.Received(), "");
}

TEST_F(MotionSenderTest, AversionOffsetsLeaveTheHeadUnlessThePriorityIsThree) {
    struct Case {
        int priority, yawAfter;  // gazeAxes 1 after one frame straight ahead
    };
    // Priority 3 adds the 10-degree offset to the head target (one step: 2);
    // priority 2 drops it before the look-at, any other after it (2 - 10).
    for (const Case& c : {Case{3, 2}, Case{2, 0}, Case{1, -10}}) {
        SCOPED_TRACE(c.priority);
        // The look-at keeps its angles and hold count from frame to frame; both are cleared so
        // that each case shows a first step and not the continuation of the last.
        engine().lookAngles.fill(0.0);
        lookAtHoldCount = 0;
        engine().gazeMotionOn = 1;
        engine().lookTarget = LookTarget{1500, 0, 0, {0.5, 0.5, 0.0}};
        S().aversionPriority = c.priority;
        S().aversionDuration = 1000;
        S().headYawOffset = 10;
        // The look-at moves on from the present yaw, so the case starts it at 0.
        S().gazeAxes[1] = 0;
        TestRobot robot(engine());
        Frames(0, 0);
        EXPECT_EQ(S().gazeAxes[1], c.yawAfter);
        // At priority 3 the offset is still there for the next frame; at 2 and 1 it has been set
        // to 0.
        EXPECT_EQ(S().headYawOffset, c.priority == 3 ? 10 : 0);
    }
}

// A positive duration falls by 20 and a negative one rises by 20. When the positive part runs out
// it jumps to the negative start: 20 - 20 = 0 gives -160. The rise stops at 0, so -10 becomes 0
// and not 10. With idle motion and gaze both off, or with anger set, the duration is 0 at once.
TEST_F(MotionSenderTest, TheBlinkDurationStepsByOneTick) {
    struct Case {
        int before, idle, gaze, anger, after;
    };
    const Case cases[] = {
        {100, 1, 0, 0, 80}, {20, 0, 1, 0, -160}, {-150, 1, 1, 0, -130},
        {-10, 1, 0, 0, 0},  {100, 0, 0, 0, 0},   {100, 1, 1, 1, 0},
    };
    RecSound& r = engine();
    // The link has to be up, since SendMotion returns -1 without one and would not reach the
    // counter.
    TestRobot robot(r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        r.blinkDuration = c.before;
        r.sendIdleMotion = c.idle;
        r.gazeMotionOn = c.gaze;
        S().emotionAnger = c.anger;
        Frames(0, 0);
        EXPECT_EQ(r.blinkDuration, c.after);
    }
}

// The two frames separate the items sent on change from those sent on each frame: the upper eyelid
// line appears in the first frame alone, while torso, eyebrow and arm repeat. Arm 31 has -1 in its
// track and sends nothing.
TEST_F(MotionSenderTest, EyelidsArmsTorsoAndEyebrowBySwitchAndType) {
    RecSound& r = engine();
    r.faceMotionOn = 1;
    r.sendTorsoMotion = 1;
    r.sendHandMotion = 1;
    S().eyelidUpperActuators[0] = 13;
    S().eyelidLowerActuators[0] = 14;
    S().eyebrowActuators[0] = 15;
    S().torsoPitchActuator = 16;
    S().armActuatorMin = 30;
    S().armActuatorMax = 31;
    Fill(Tracks().motiontracks[13], 120);
    Fill(Tracks().motiontracks[15], 60);
    Fill(Tracks().motiontracks[30], 70);
    Fill(Tracks().motiontracks[31], -1);
    Fill(Tracks().torsoTracks[0], 190);
    struct Case {
        int type;
        const char* lines;  // two frames
    };
    const Case cases[] = {
        {kRobotTomsa,
         "moveaxis 16 190 5 50\r\nmoveaxis 15 60 5 50\r\nmoveaxis 13 120 5 50\r\nmoveaxis 30 70 5 "
         "50\r\n"
         "moveaxis 16 190 5 50\r\nmoveaxis 15 60 5 50\r\nmoveaxis 30 70 5 50\r\n"},
        // No eyelid lines for type 20; no arms for type 12.
        {kRobotAndroidN,
         "moveaxis 16 190 5 50\r\nmoveaxis 15 60 5 50\r\nmoveaxis 30 70 5 50\r\n"
         "moveaxis 16 190 5 50\r\nmoveaxis 15 60 5 50\r\nmoveaxis 30 70 5 50\r\n"},
        {kRobotHalvinexJ5,
         "moveaxis 16 190 5 50\r\nmoveaxis 15 60 5 50\r\nmoveaxis 13 120 5 50\r\n"
         "moveaxis 16 190 5 50\r\nmoveaxis 15 60 5 50\r\n"},
        // Type 17 sends only its torso lines; the rest belongs to its face table.
        {kRobotDremin, "moveaxis 16 190 5 50\r\nmoveaxis 16 190 5 50\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TestRobot robot(r);
        r.robot.format = c.type;
        // Needed for the eyelid: kRobotTomsa has already sent 120 on axis 13, and without the
        // reset the same value would be dropped for kRobotHalvinexJ5.
        r.lastSentAxisValue.fill(-10000);
        Frames(0, 1);
        EXPECT_EQ(robot.Received(), c.lines);
    }
}

// Turns on all the body parts at once, so that a line built with a fixed word in place of the
// configured header would be found.
TEST_F(MotionSenderTest, EveryLineCarriesTheConfiguredHeader) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.motionCommandHeader = "servo";
    r.lipMotionOn = r.faceMotionOn = r.gazeMotionOn = 1;
    r.sendHeadMotion = r.sendTorsoMotion = r.sendHandMotion = 1;
    LipsyncSettings& s = S();
    // Actuators 1, 2, 3, ... in turn, arms 20 to 22.
    short* actuators[] = {&s.jawActuator,
                          &s.lipCornerActuators[0],
                          &s.lipProtrusionActuators[0],
                          &s.tongueActuator,
                          &s.headPitchActuators[0],
                          &s.headYawActuator,
                          &s.headRollActuator,
                          &s.torsoPitchActuator,
                          &s.smileActuators[0],
                          &s.eyebrowActuators[0],
                          &s.eyelidUpperActuators[0],
                          &s.eyelidLowerActuators[0],
                          &s.eyeballYawActuators[0],
                          &s.eyeballPitchActuator};
    short next = 1;
    // Fourteen different numbers, 1 to 14, which leaves the arm range 20 to 22 free of overlap.
    for (short* a : actuators) *a = next++;
    s.armActuatorMin = 20;
    s.armActuatorMax = 22;
    for (int a = 1; a < MotionTracks::kActuators; ++a) Fill(Tracks().motiontracks[a], a * 3);
    Fill(Tracks().lipTracks[0], 128);
    Fill(Tracks().lipTracks[1], 140);
    Fill(Tracks().headPitchTracks[0], 127);
    Fill(Tracks().torsoTracks[0], 200);
    // A narrower mouth at a single frame makes the lip width change twice during the run.
    Tracks().lipTracks[1][7] = 90;
    r.lookTarget = LookTarget{1000, 300, 200, {0.5, 0.5, 0.2}};
    Frames(0, 20);
    const std::vector<std::string> lines = robot.Lines();
    // Guards the loop below, which would pass on an empty list.
    EXPECT_GT(lines.size(), 100u);
    for (const std::string& line : lines) EXPECT_TRUE(IsAxisLine(line, "servo")) << line;
}

// The selection is turned into frames at 160 per frame: 1600 gives 10 and 3200 gives 20. Both ends
// are sent, so 11 lines are expected.
TEST_F(MotionSenderTest, ASelectionGoesOutFrameByFrameWhileTheLinkIsUp) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.sendTorsoMotion = 1;
    S().torsoPitchActuator = 2;
    // A different value for each frame lets the received lines prove which frames were sent and in
    // what order.
    for (int f = 0; f < kFrames; ++f) Tracks().torsoTracks[0][static_cast<size_t>(f)] = 100 + f;
    SendSelectionMotion(r, 1600, 3200);
    std::string expected;
    for (int f = 10; f <= 20; ++f)
        expected += "moveaxis 2 " + std::to_string(100 + f) + " 5 50\r\n";
    EXPECT_EQ(robot.Received(), expected);
    EXPECT_EQ(r.selectionStartFrame, 10);
    EXPECT_EQ(r.selectionEndFrame, 20);
    r.robot.connected = 0;
    SendSelectionMotion(r, 1600, 3200);
    EXPECT_EQ(robot.Received(), "");
}

// The idle blink on one thread and motion frames on another share the link:
// every line arrives whole.
TEST_F(MotionSenderTest, IdleBlinksAndFramesNeverInterleaveTheirLines) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.sendIdleMotion = 1;
    r.sendTorsoMotion = 1;
    r.faceMotionOn = 1;
    r.lipMotionOn = 1;
    LipsyncSettings& s = S();
    s.motionSamplingInterval = 100;  // a blink every 60 ticks, the jaw every 10th frame
    s.eyelidUpperActuators[0] = 3;
    s.eyelidLowerActuators[0] = 4;
    // The closing value is part of the line by which blinks are counted below, so the two must
    // change together.
    s.eyelidUpperClosed = s.eyelidLowerClosed = 255;
    s.torsoPitchActuator = 8;
    s.eyebrowActuators[0] = 10;
    s.jawActuator = 6;
    Fill(Tracks().torsoTracks[0], 190);
    Fill(Tracks().motiontracks[10], 77);
    Fill(Tracks().lipTracks[0], 200);
    constexpr int kCalls = 10000;
    std::string received;
    // Reads while the others send; otherwise the unread lines could fill the socket's buffer and
    // block both senders.
    std::thread reader([&] { received = robot.ReadUntilMark(); });
    std::thread blinker([&r] {
        for (int i = 0; i < kCalls; ++i) r.SendIdleBlink();
    });
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(r.SendMotion(i % kFrames), 0);
    blinker.join();
    // Sent after both senders have finished, so the mark follows the last line. The received text
    // may be looked at once the reader has been joined.
    robot.SendMark();
    reader.join();
    int lines = 0, blinks = 0;
    for (size_t at = 0; at < received.size(); ++lines) {
        const size_t end = received.find('\n', at);
        // A piece without a newline at the end would be a torn line.
        ASSERT_NE(end, std::string::npos);
        const std::string line = received.substr(at, end + 1 - at);
        ASSERT_TRUE(IsAxisLine(line, "moveaxis")) << line;
        // Appears once per blink, so it counts blinks and not lines; the frames use axes 8, 10 and
        // 6.
        if (line == "moveaxis 3 255 6 80\r\n") ++blinks;
        at = end + 1;
    }
    // The first call blinks, then one in 60: calls 0, 60, up to 9960, which is 166 + 1 = 167.
    EXPECT_EQ(blinks, kCalls / 60 + 1);
    // Torso and eyebrow give 20000 lines, the jaw 1000 and the blinks 4 x 167 = 668, in all 21668.
    // A lost or doubled line changes the sum even when each line is whole.
    EXPECT_EQ(lines, 2 * kCalls + kCalls / 10 + 4 * blinks);
}

}  // namespace
}  // namespace kelvora::testing
