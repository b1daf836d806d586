// Motion frames of the robot types with formats of their own, received by a
// test robot on the loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "motion/robot_type.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "online/motion_frame_fixture.h"
#include "online/robot/gaze.h"
#include "online/robot/motion_sender.h"
#include "online/test_robot.h"
#include "platform/clock/clock.h"

namespace kelvora::testing {
namespace {

// The anger and fear presets of the face table, entries 1 to 35.
constexpr int kAnger[35] = {51,  56, 81,  81, 255, 40, 40, 226, 0,   0,   196, 239,
                            0,   0,  206, 0,  0,   0,  0,  90,  100, 0,   0,   90,
                            100, 0,  0,   0,  0,   0,  0,  0,   147, 100, 128};
// Entry e of the face table is element e - 1 of the array, as in kAnger: entry 23 of fear is
// kFear[22], which is 91.
constexpr int kFear[35] = {58, 68, 128, 128, 61, 0, 0, 0, 0, 124, 137, 0,   0, 147, 140, 0,  0,  0,
                           68, 0,  0,   0,   91, 0, 0, 0, 0, 0,   5,   104, 0, 0,   142, 12, 128};

class MotionFormatsTest : public MotionFrameFixture {
  protected:
    // The face table is a global that outlives a single test, so its values and its record of what
    // was sent both go back to 0. A face left over in sent would hide changes that the next test
    // expects as lines. The emotion tracks are cleared too, because a track alone can switch a
    // preset on.
    void SetUp() override {
        MotionFrameFixture::SetUp();
        for (FrameTrack& t : Tracks().emotionTracks) std::fill(t.begin(), t.end(), 0);
        InstallMotionFormats();
        std::lock_guard lock(faceActuatorTable.mutex);
        faceActuatorTable.values.fill(0);
        faceActuatorTable.sent.fill(0);
    }
    // The integers of a line after its first word.
    static std::vector<int> Numbers(const std::string& line) {
        // Without a space in the line, find_first_of gives npos, and npos + 1 wraps to 0, so the
        // whole line is read. Reading stops at the first word that is no integer.
        std::stringstream in(line.substr(line.find_first_of(" ") + 1));
        std::vector<int> out;
        for (int v = 0; in >> v;) out.push_back(v);
        return out;
    }
};

TEST_F(MotionFormatsTest, MouthLinesOfTheSingleLineRobots) {
    struct Case {
        int type, height;
        const char* line;
        int linesInTwoFrames;  // sampled every second frame, except type 11
    };
    // The height is scaled differently for each type. For the hex form, 255 gives 0096, which is
    // 150, and 0 gives FF87, which is -121 in 16-bit two's complement. For kRobotLipHeight it is
    // height / 255 with three decimals: 51 / 255 = 0.200.
    const Case cases[] = {
        {kRobotCommand, 0, "R FF87\n", 1},
        {kRobotCommand, 255, "R 0096\n", 1},
        {kRobotBeaglebone, 255, "M0 0 0 200 0 0 0 0 0\n", 1},
        {kRobotBeaglebone, 10, "M0 0 0 -8 0 0 0 0 0\n", 1},
        {kRobotLipHeight, 255, "1.000\n", 2},
        {kRobotLipHeight, 51, "0.200\n", 2},
    };
    RecSound& r = engine();
    TestRobot robot(r);
    r.lipMotionOn = 1;
    S().motionSamplingInterval = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        r.robot.format = c.type;
        Fill(Tracks().lipTracks[0], c.height);
        // The counter is a global, so each case starts it at 0 rather than going on from where the
        // previous case stopped.
        samplingCounter = 0;
        Frames(5, 6);
        const std::vector<std::string> lines = robot.Lines();
        ASSERT_EQ(static_cast<int>(lines.size()), c.linesInTwoFrames);
        for (const std::string& line : lines) EXPECT_EQ(line, c.line);
    }
}

// Each frame travels as one block of 1460 bytes, so frames 3 to 5 make 4380 bytes. The block
// starts with the frame's prosody line and is filled up with NUL bytes.
TEST_F(MotionFormatsTest, LayerTwoGetsEveryFramesProsodyLineInAWholeBlock) {
    RecSound& r = engine();
    TestRobot robot(r);
    // The clock stands still, so that any time in a prosody line is the same when the line is
    // built again for the comparison.
    clock::ManualWallClock wall(1000, 0);
    r.robot.format = kRobotLayer2;
    r.selectionEndFrame = 12;
    Frames(3, 5);
    const std::string received = robot.Received();
    ASSERT_EQ(received.size(), 3u * 1460u);
    for (int k = 0; k < 3; ++k) {
        const std::string block = received.substr(1460u * static_cast<size_t>(k), 1460);
        const std::string line = r.ProsodyLine(3 + k);
        EXPECT_EQ(block.substr(0, line.size()), line);
        // The search starts right behind the line and must find nothing but NUL, which rules out
        // remains of a longer, earlier line.
        EXPECT_EQ(block.find_first_not_of('\0', line.size()), std::string::npos);
    }
}

// A frame is compared with what the robot was last sent, so the three steps build on each other: a
// first face, the same face again, then a preset on top of it.
TEST_F(MotionFormatsTest, TheFaceTableSendsOnlyItsChangedEntries) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.robot.format = kRobotDremin;
    r.faceMotionOn = 1;
    S().smileActuators[0] = 20;
    Fill(Tracks().motiontracks[20], 100);
    Frames(0, 0);
    EXPECT_EQ(robot.Received(), "moveaxis 20 100 5 50\n");
    Frames(1, 1);  // the same face again
    EXPECT_EQ(robot.Received(), "");

    // Anger: its preset's entries that changed; the smile stays on top.
    S().emotionAnger = 1;
    Frames(2, 2);
    std::string expected;
    // The expected lines follow from the state after the first frame: entry 20 was sent as 100 and
    // the others are still 0. Zeros in the preset therefore give no line, and neither does entry
    // 20, where the smile's 100 stands over anger's own 90. The first line is "moveaxis 1 51 5
    // 50".
    for (int e = 1; e <= 35; ++e) {
        const int v = e == 20 ? 100 : kAnger[e - 1];
        if (v != (e == 20 ? 100 : 0))
            expected += "moveaxis " + std::to_string(e) + " " + std::to_string(v) + " 5 50\n";
    }
    EXPECT_EQ(robot.Received(), expected);
}

// Happiness comes from the settings and fear from its track. Both hold at frame 4, and the table
// must then contain fear's values alone, not a mixture of the two.
TEST_F(MotionFormatsTest, TheLastPresetThatHoldsWins) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.robot.format = kRobotDremin;
    r.faceMotionOn = 1;
    S().emotionHappiness = 1;
    Tracks().emotionTracks[3][4] = 1;  // fear by its track at frame 4
    Frames(4, 4);
    // The text is read and dropped; this test looks at the table itself, under the mutex that
    // guards it.
    robot.Received();
    std::lock_guard lock(faceActuatorTable.mutex);
    for (int e = 1; e <= 35; ++e) EXPECT_EQ(faceActuatorTable.values[e], kFear[e - 1]) << e;
}

// The header replaces the word moveaxis in each line. With 63 characters of header a line has 75
// or 76 bytes, so the single frame carries 9 * 75 + 26 * 76 = 2651 bytes, none of which may be cut
// off.
TEST_F(MotionFormatsTest, ALongHeaderSendsThirtyFiveEntriesAtOnce) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.robot.format = kRobotDremin;
    r.motionCommandHeader = std::string(63, 'h');
    {
        std::lock_guard lock(faceActuatorTable.mutex);
        for (int e = 1; e <= 35; ++e) faceActuatorTable.values[e] = 300 + e;  // cut to 255
    }
    Frames(0, 0);
    const std::vector<std::string> lines = robot.Lines();
    ASSERT_EQ(lines.size(), 35u);
    for (int e = 1; e <= 35; ++e)
        EXPECT_EQ(lines[e - 1], std::string(63, 'h') + " " + std::to_string(e) + " 255 5 50\n");
}

// The numbers after /movemulti come in groups of three: axis, position, speed. In the first frame
// "8 12 150" carries the head yaw from gazeAxes[1].
TEST_F(MotionFormatsTest, LurvaSendsMovesOnlyWhenTheHeadOrEyesMove) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.robot.format = kRobotLurva;
    for (int& a : S().gazeAxes) a = 0;
    S().gazeAxes[1] = 12;
    Frames(0, 0);
    const std::string first = robot.Received();
    // rfind with position 0 is a test for a prefix, so more text may follow the moves in this
    // first frame.
    EXPECT_EQ(first.rfind("/movemulti 0 0 10 1 0 50 12 1 200 6 0 50 8 12 150 9 0 50 10 0 200 "
                          "11 0 200\n",
                          0),
              0u)
        << first;
    Frames(1, 3);
    EXPECT_EQ(robot.Received(), "");
    // The yaw goes from 12 to 13 and must stay out of the message, while the eye pitch going from
    // 0 to 1 is sent as axis 9. This shows that the threshold belongs to the axis, not to the
    // message as a whole.
    S().gazeAxes[1] = 13;  // one degree: not enough for the head yaw
    S().gazeAxes[5] = 1;   // any move of the eye pitch
    Frames(4, 4);
    EXPECT_EQ(robot.Received(), "/movemulti 9 1 5\n");
}

// A commanded mouth target is used up by the frame that sends it: it goes back to kUnset, so that
// later frames do not repeat it.
TEST_F(MotionFormatsTest, LurvaMouthTakesTheCommandedOpeningOnce) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.robot.format = kRobotLurva;
    r.lipMotionOn = 1;
    S().jawActuator = 6;
    S().mouthTarget = 12;
    Fill(Tracks().lipTracks[0], 0);
    for (int& a : S().gazeAxes) a = LipsyncSettings::kUnset;
    Frames(0, 0);
    const std::vector<std::string> lines = robot.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "/move 6 12 100\n");
    EXPECT_EQ(S().mouthTarget, LipsyncSettings::kUnset);
}

// The track rests at 127, and 128 steps above rest make 20 degrees: 191 gives 64 * 20 / 128 = 10.
TEST_F(MotionFormatsTest, LurvaNodsWithTheHeadPitchTrackOnlyOnChange) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.robot.format = kRobotLurva;
    r.lipMotionOn = 1;
    r.sendHeadMotion = 1;
    S().headPitchActuators[0] = 5;
    for (int& a : S().gazeAxes) a = LipsyncSettings::kUnset;
    Fill(Tracks().headPitchTracks[0], 191);  // 64 above rest: 10 degrees
    Fill(Tracks().lipTracks[0], 0);
    Frames(0, 0);
    std::vector<std::string> lines = robot.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "/move 5 10 50\n");
    Frames(1, 1);
    lines = robot.Lines();
    // Other lines may still arrive in this frame, so the nod is counted instead of expecting
    // silence.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "/move 5 10 50\n"), 0);
    Fill(Tracks().headPitchTracks[0], 255);  // 20 degrees, the most
    Frames(2, 2);
    EXPECT_EQ(robot.Lines().at(0), "/move 5 20 50\n");
}

TEST_F(MotionFormatsTest, LurvaThreeClosesTheEyelidDuringABlink) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.robot.format = kRobotLurva3;
    r.sendIdleMotion = 1;
    r.sendEyeMotion = 1;
    r.blinkDuration = 100;
    S().eyelidUpperClosed = 20;
    // With the gaze axes unset the message holds just two groups: axis 12 to -400 at 25 and axis 6
    // to 0 at 200.
    for (int& a : S().gazeAxes) a = LipsyncSettings::kUnset;
    Frames(0, 0);
    EXPECT_EQ(robot.Received(), "/movemulti 12 -400 25 6 0 200\n");
}

TEST_F(MotionFormatsTest, LurvaTwoSendsFifteenValuesInsideTheirRanges) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.robot.format = kRobotLurva2;
    // Values this far out on both sides bring the limits themselves into the message, so the
    // expected numbers below are range ends wherever an axis feeds them.
    for (int& a : S().gazeAxes) a = 200;  // far beyond every range
    S().gazeAxes[0] = -200;
    Fill(Tracks().lipTracks[0], 255);
    r.blinkDuration = 0;
    Frames(0, 0);
    const std::vector<std::string> lines = robot.Lines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0][0], 'M');
    // Numbers drops the first word. The space put in front makes that word empty, so the number
    // that follows the M directly is kept.
    const std::vector<int> v = Numbers(" " + lines[0].substr(1));
    ASSERT_EQ(v.size(), 15u);
    const int expected[15] = {-150, 670, 1080, 300, 1080, 450, 250, 150,
                              850,  220, 200,  350, 0,    500, 300};
    for (int k = 0; k < 15; ++k) EXPECT_EQ(v[k], expected[k]) << k + 1;
}

// On the J4 type one width drives two movements that exclude each other in these cases: 150 moves
// axes 15 and 16 to 46 with axis 4 at 0, while 60 leaves them at 0 and moves axis 4 to 100.
TEST_F(MotionFormatsTest, HalvinexLipLines) {
    struct Case {
        int type, w;
        const char* lines;
    };
    const Case cases[] = {
        {kRobotHalvinexJ2, 150,
         "moveaxis 9 81 5 50\r\nmoveaxis 10 81 5 50\r\nmoveaxis 11 173 5 50\r\n"
         "moveaxis 12 173 5 50\r\n"},
        {kRobotHalvinexJ4, 150,
         "moveaxis 15 46 5 50\r\nmoveaxis 16 46 5 50\r\nmoveaxis 4 0 5 50\r\n"},
        {kRobotHalvinexJ4, 60,
         "moveaxis 15 0 5 50\r\nmoveaxis 16 0 5 50\r\nmoveaxis 4 100 5 50\r\n"},
    };
    RecSound& r = engine();
    TestRobot robot(r);
    r.lipMotionOn = 1;
    // The protrusion setting 4 turns up as an axis number in the J4 lines. The corner setting 3
    // does not: the lines address axes 15 and 16.
    S().lipCornerActuators[0] = 3;
    S().lipProtrusionActuators[0] = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        r.robot.format = c.type;
        Fill(Tracks().lipTracks[1], c.w);
        Frames(0, 0);
        EXPECT_EQ(robot.Received(), c.lines);
    }
}

// The tracks hold tenths of a degree and the line whole degrees, so 305 comes out as 30. The order
// changes as well: the line gives tracks 1, 2 and 0, with the yaw last.
TEST_F(MotionFormatsTest, QuintarMovesTheHeadToTheRecordedAngles) {
    RecSound& r = engine();
    TestRobot robot(r);
    r.robot.format = kRobotQuintar;
    auto& t = Tracks().headAngleTracks;
    ASSERT_EQ(t.size(), 3u);
    t[0][3] = 100;  // yaw 10.0 degrees
    t[1][3] = 200;
    t[2][3] = 305;
    Frames(3, 4);  // frame 4 has no recorded angles
    EXPECT_EQ(robot.Received(), "MOVE HEAD 20 30 10 \r\n");
}

}  // namespace
}  // namespace kelvora::testing
