// The Motion Input command language: cutting text into commands, what each
// command changes and answers, and the relay of robot axis lines.
#include "online/robot/motion_input_commands.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "motion/robot_type.h"
#include "online/gaze_fixture.h"
#include "online/test_robot.h"
#include "support/captured_stderr.h"
#include "support/current_folder.h"

namespace kelvora::testing {
namespace {

using To = MotionAnswer::To;

// A command word starts a new command even without a separator before it, as in "50/move". Spaces,
// tabs and line ends separate words. Once a line begins with something else, the rest of the text
// is lost, but the commands cut before it remain. The text is emptied in each case, so a caller
// cannot read the same input twice.
TEST(MotionCommandText, CutsTextIntoCommandsAndEmptiesIt) {
    struct Case {
        std::string text;
        std::vector<MotionCommand> commands;
    };
    const Case cases[] = {
        {"/move 6 10 50/move 8 -20 50",
         {{"/move", {"6", "10", "50"}}, {"/move", {"8", "-20", "50"}}}},
        {"  \n/motion on\n\n/gazemode\t2", {{"/motion", {"on"}}, {"/gazemode", {"2"}}}},
        {"/gazemode ", {{"/gazemode", {}}}},
        {"/motion off\r\n/lipmotion on\r\n", {{"/motion", {"off"}}, {"/lipmotion", {"on"}}}},
        // A first word that is no command drops everything after it.
        {"2\n/motion off\n", {}},
        {"/motion on\nhello\n/motion off\n", {{"/motion", {"on"}}}},
        {"/look/motion off", {{"/look", {}}, {"/motion", {"off"}}}},
        {"/lookaway l 5\n/lookat 1 2 3", {{"/lookaway", {"l", "5"}}, {"/lookat", {"1", "2", "3"}}}},
        {"moveaxis 3 128 5 50\n", {{"moveaxis", {"3", "128", "5", "50"}}}},
        {"/look" + std::string(26, 'x') + " 1", {{"/look" + std::string(26, 'x'), {"1"}}}},
        {"/look" + std::string(27, 'x') + " 1", {}},  // 32 characters: no command word
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The function empties its argument, so it works on a copy of the case.
        std::string text = c.text;
        EXPECT_EQ(TakeMotionCommands(text), c.commands);
        EXPECT_EQ(text, "");
    }
}

// The /look words match by their beginning, which is why "/looking" passes, while the others must
// match in full: "/moves" and "/movemulti6" fail. Case counts, as "/Motion" shows.
TEST(MotionCommandText, KnowsTheCommandWords) {
    for (const char* w : {"/move", "/movemulti", "/movemulti5", "moveaxis", "moveaxes", "/motion",
                          "/blinkmotion", "/gazemotion", "/facemotion", "/lipmotion", "/smile",
                          "/gazemode", "/emotion", "/lookaway", "/look", "/looking"})
        EXPECT_TRUE(IsMotionCommandWord(w)) << w;
    for (const char* w : {"/moves", "/mov", "motion", "/loo", "/Motion", "", "/movemulti6"})
        EXPECT_FALSE(IsMotionCommandWord(w)) << w;
}

// A line is relayed when its first word is exactly moveaxis or moveaxes. Leading spaces, "\r\n"
// and a missing line end at the close of the text are kept as they came. An empty line is neither
// relayed nor counted as dropped.
TEST(MotionCommandText, RelaysOnlyTheAxisLinesByteForByte) {
    struct Case {
        std::string text;
        std::string relayed;
        int dropped;
    };
    const Case cases[] = {
        {"/motion off\n", "", 1},
        {"moveaxis 3 128 5 50\r\n", "moveaxis 3 128 5 50\r\n", 0},
        {"moveaxis 3 128 5 50\r\nMOVE HEAD ENABLE\r\n", "moveaxis 3 128 5 50\r\n", 1},
        {"moveaxes 1 2 3 4\n\nmoveaxis 5 6 7 8", "moveaxes 1 2 3 4\nmoveaxis 5 6 7 8", 0},
        {"  moveaxis 1 2 3 4\r\n", "  moveaxis 1 2 3 4\r\n", 0},
        {"moveaxisX 1 2 3 4\nAUTH x\nmoveaxis 1 1 1 1\n", "moveaxis 1 1 1 1\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // Starting at -1 shows that the function writes the count itself, even when it is 0.
        int dropped = -1;
        EXPECT_EQ(TakeRobotRelay(text, &dropped), c.relayed);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(text, "");
    }
}

class MotionCommandsTest : public GazeFixture {
  protected:
    // The format of the motion input decides whether text is read as commands or relayed to the
    // robot; kRobotLurva selects the commands. The robot's own type is set apart from it and
    // supplies the geometry for /look.
    void SetUp() override {
        GazeFixture::SetUp();
        RecSound& r = engine();
        r.motionInput.format = kRobotLurva;
        r.robot.format = kRobotTomsa;
        r.motionOn = r.gazeMotionOn = r.faceMotionOn = r.lipMotionOn = 1;
    }
    // Runs the text through the engine and returns the answers in the order of the commands. The
    // input must be empty afterwards, which is checked here for all callers.
    static std::vector<MotionAnswer> Apply(const std::string& text) {
        std::string buffer = text;
        std::vector<MotionAnswer> answers = ApplyMotionInput(engine(), buffer);
        EXPECT_EQ(buffer, "");
        return answers;
    }
};

// Each case starts from a fresh engine with format 15, robot type 9 and every
// switch on; `before` changes that, `check` looks at the result.
struct CommandCase {
    const char* what;
    std::function<void(RecSound&, LipsyncSettings&)> before;
    std::string text;
    // Compared as a whole, so an additional, missing or reordered answer fails the case. An empty
    // list means that the commands must stay silent.
    std::vector<MotionAnswer> answers;
    std::function<void(RecSound&, LipsyncSettings&)> check;
};

// Stands in `before` for cases that need no change to the fresh state.
void Nothing(RecSound&, LipsyncSettings&) {}

TEST_F(MotionCommandsTest, EachCommandChangesItsStateAndAnswers) {
    const CommandCase cases[] = {
        {"a head yaw beyond its range is cut",
         Nothing,
         "/move 8 120 50",
         {},
         [](RecSound&, LipsyncSettings& s) {
             // Two numberings meet here: positions are stored by gaze entry, speeds by the axis
             // number on the wire. Wire axis 8 is gaze entry 1, so the position is found at index
             // 1 and the speed at index 8.
             EXPECT_EQ(s.gazeAxes[1], 80);
             EXPECT_EQ(s.axisSpeeds[8], 50);
         }},
        {"two moves on one line",
         Nothing,
         "/move 6 10 50/move 8 -20 50\n",
         {},
         [](RecSound&, LipsyncSettings& s) {
             EXPECT_EQ(s.gazeAxes[0], 10);
             EXPECT_EQ(s.gazeAxes[1], -20);
             EXPECT_EQ(s.axisSpeeds[6], 50);
         }},
        {"every wire axis at its low end",
         Nothing,
         "/movemulti 0 -99 1 1 -99 1 2 -99 1 3 -99 1 4 -99 1 5 -99 1 6 -99 1 7 -99 1 8 -99 1 "
         "9 -99 1 10 -99 1 11 -99 1 12 -99 1 13 -99 1",
         {},
         [](RecSound&, LipsyncSettings& s) {
             // -99 lies below all the low ends, so what is stored is the limit itself. Wire axes 0
             // to 11 fill the twelve gaze entries in an order of their own, while 12 and 13 go to
             // the eyelid and the mouth, whose low ends are above 0.
             const int want[12] = {-18, -80, -12, -12, -60, -18, -30, -18, -90, -45, -90, -25};
             for (int i = 0; i < 12; ++i) EXPECT_EQ(s.gazeAxes[i], want[i]) << i;
             EXPECT_EQ(s.eyelidTarget, 1);
             EXPECT_EQ(s.mouthTarget, 6);
         }},
        {"five-number groups, eyelid and mouth at their high ends",
         Nothing,
         "/movemulti5 12 40 9 1 2 13 90 8 3 4",
         {},
         [](RecSound&, LipsyncSettings& s) {
             // In a group of five the first three numbers are axis, position and speed, as in a
             // group of three. "12 40 9 1 2" gives the eyelid 40, cut to 30, at speed 9; the next
             // group must then start at 13, not at 1.
             EXPECT_EQ(s.eyelidTarget, 30);
             EXPECT_EQ(s.axisSpeeds[12], 9);
             EXPECT_EQ(s.mouthTarget, 25);
             EXPECT_EQ(s.axisSpeeds[13], 8);
         }},
        {"axes outside 0..13 and an incomplete group are ignored",
         Nothing,
         "/move 14 5 5 -1 5 5 9 10",
         {},
         [](RecSound&, LipsyncSettings& s) {
             // The text makes two full groups, for axes 14 and -1, and a rest of two numbers. Axis
             // 9 must not move on a position without a speed. The speeds are checked too, since
             // they are stored apart from the positions.
             for (int a : s.gazeAxes) EXPECT_EQ(a, 0);
             for (int v : s.axisSpeeds) EXPECT_EQ(v, 0);
         }},
        {"a look-away while gaze motion is off goes, the next command counts",
         [](RecSound& r, LipsyncSettings&) { r.gazeMotionOn = 0; },
         "/lookaway r\n/gazemotion on\n",
         {{To::kSender, "/gazemotion state on\n"}},
         [](RecSound& r, LipsyncSettings& s) {
             // The look-away is dropped, not kept until gaze motion comes on: the switch that
             // follows it works, but no aversion appears.
             EXPECT_EQ(r.gazeMotionOn, 1);
             EXPECT_EQ(s.aversionPriority, 0);
             EXPECT_EQ(r.lastAversionDirection, "");
         }},
        {"an unknown switch value leaves the switch and is answered as sent",
         Nothing,
         "/motion maybe",
         {{To::kSender, "/motion state maybe\n"}},
         [](RecSound& r, LipsyncSettings&) { EXPECT_EQ(r.motionOn, 1); }},
        {"the five switches",
         [](RecSound& r, LipsyncSettings&) { r.sendIdleMotion = 0; },
         "/motion off\n/lipmotion off\n/facemotion off/blinkmotion on\n/gazemotion\toff\r\n",
         {{To::kSender, "/motion state off\n"},
          {To::kSender, "/lipmotion state off\n"},
          {To::kSender, "/facemotion state off\n"},
          {To::kSender, "/blinkmotion state on\n"},
          {To::kSender, "/gazemotion state off\n"}},
         [](RecSound& r, LipsyncSettings&) {
             // /blinkmotion acts on sendIdleMotion. That switch starts at 0 in this case, so that
             // turning it on can be seen, while the other four are turned off.
             EXPECT_EQ(r.motionOn, 0);
             EXPECT_EQ(r.lipMotionOn, 0);
             EXPECT_EQ(r.faceMotionOn, 0);
             EXPECT_EQ(r.sendIdleMotion, 1);
             EXPECT_EQ(r.gazeMotionOn, 0);
         }},
        {"neutral leaves fear",
         Nothing,
         "/emotion fear 2\n/emotion neutral 1\n",
         {},
         [](RecSound&, LipsyncSettings& s) {
             // Neutral sets its own level and does not reset a basic emotion, so both levels stand
             // side by side.
             EXPECT_EQ(s.emotionFear, 2);
             EXPECT_EQ(s.emotionNeutral, 1);
         }},
        {"a basic emotion clears the other three",
         [](RecSound&, LipsyncSettings& s) {
             s.emotionAnger = s.emotionSadness = s.emotionFear = 2;
             s.emotionSurprise = 1;
         },
         "/emotion happy\n",
         {},
         [](RecSound&, LipsyncSettings& s) {
             // Anger, sadness and fear give way to happiness, but surprise is not one of the four
             // and keeps its level of 1.
             EXPECT_EQ(s.emotionHappiness, 2);  // the default level
             EXPECT_EQ(s.emotionAnger + s.emotionSadness + s.emotionFear, 0);
             EXPECT_EQ(s.emotionSurprise, 1);
             EXPECT_EQ(s.emotionNeutral, 0);
         }},
        {"a basic emotion below level 1 is neutral",
         Nothing,
         "/emotion sad 0 9\n",
         {},
         [](RecSound&, LipsyncSettings& s) {
             // Level 0 does not merely switch sadness off, it turns neutral on. The 9 after the
             // level changes neither result.
             EXPECT_EQ(s.emotionSadness, 0);
             EXPECT_EQ(s.emotionNeutral, 1);
         }},
        {"surprise and disgust stand alone; neutral clears them",
         [](RecSound&, LipsyncSettings& s) { s.emotionAnger = 2; },
         "/emotion surprise 1\n/emotion disgust 2\n",
         {},
         [](RecSound&, LipsyncSettings& s) {
             // Both commands take effect next to anger, and the second one leaves the first in
             // place.
             EXPECT_EQ(s.emotionAnger, 2);
             EXPECT_EQ(s.emotionSurprise, 1);
             EXPECT_EQ(s.emotionDisgust, 2);
         }},
        {"emotions need face motion",
         [](RecSound& r, LipsyncSettings&) { r.faceMotionOn = 0; },
         "/emotion anger 2\n",
         {},
         [](RecSound&, LipsyncSettings& s) { EXPECT_EQ(s.emotionAnger, 0); }},
        {"gaze mode 2, echoed to the other clients",
         Nothing,
         "/gazemode 2\n",
         {{To::kOtherClients, "/gazemode 2\n"}},
         [](RecSound& r, LipsyncSettings&) { EXPECT_EQ(r.gazeMode, 2); }},
        {"another gaze mode leaves it and is echoed as sent",
         [](RecSound& r, LipsyncSettings&) { r.gazeMode = 3; },
         "/gazemode 7\n",
         {{To::kOtherClients, "/gazemode 7\n"}},
         [](RecSound& r, LipsyncSettings&) { EXPECT_EQ(r.gazeMode, 3); }},
        {"a smile starts",
         Nothing,
         "/smile start 2 0 0\n",
         {},
         [](RecSound&, LipsyncSettings& s) {
             // Starting a smile also arms the onset countdown and the override; ending it, in the
             // next case, clears the mode and arms the release countdown instead.
             EXPECT_EQ(s.smileMode, 2);
             EXPECT_EQ(s.smileOnsetCountdown, 200);
             EXPECT_EQ(s.smileOverride, 1);
         }},
        {"a smile ends",
         [](RecSound&, LipsyncSettings& s) { s.smileMode = 2; },
         "/smile end\n",
         {},
         [](RecSound&, LipsyncSettings& s) {
             EXPECT_EQ(s.smileMode, 0);
             EXPECT_EQ(s.smileReleaseCountdown, 1500);
         }},
        {"a smile needs all motion on",
         [](RecSound& r, LipsyncSettings&) { r.motionOn = 0; },
         "/smile start 2\n",
         {},
         [](RecSound&, LipsyncSettings& s) { EXPECT_EQ(s.smileMode, 0); }},
        {"a look-away with its arguments",
         Nothing,
         "/lookaway r 4 900 0.5\n",
         {},
         [](RecSound& r, LipsyncSettings& s) {
             // The arguments after the direction are priority, duration and the head's share of
             // the turn. The offsets are only roughly known, so the checks use bounds; right is
             // negative and left is positive.
             EXPECT_EQ(s.aversionPriority, 4);
             EXPECT_EQ(s.aversionDuration, 900);
             EXPECT_LT(s.eyeYawOffset, -20);  // about -40 to the right
             EXPECT_LT(s.headYawOffset, 0);   // half of about -10
             EXPECT_EQ(r.lastAversionDirection, "r");
         }},
        {"a look-away by default leaves the head",
         Nothing,
         "/lookaway l\n",
         {},
         [](RecSound&, LipsyncSettings& s) {
             // Without arguments the priority is 3, the duration 1000 and the head's share 0, so
             // the eyes turn alone.
             EXPECT_EQ(s.aversionPriority, 3);
             EXPECT_EQ(s.aversionDuration, 1000);
             EXPECT_GT(s.eyeYawOffset, 20);
             EXPECT_EQ(s.headYawOffset, 0);
         }},
        {"text that does not begin with a command does nothing",
         Nothing,
         "hello /motion off\n",
         {},
         [](RecSound& r, LipsyncSettings&) { EXPECT_EQ(r.motionOn, 1); }},
        {"robot lines are read and ignored by the language",
         Nothing,
         "moveaxis 3 128 5 50\n/motion off\n",
         {{To::kSender, "/motion state off\n"}},
         [](RecSound& r, LipsyncSettings&) { EXPECT_EQ(r.motionOn, 0); }},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The test framework has already called SetUp once and will call TearDown at the end.
        // Taking down first and setting up again keeps the two calls in pairs and gives each case
        // a fresh state.
        TearDown();
        SetUp();
        // Fetched after SetUp, because a reference taken before it would belong to the state that
        // was just taken down.
        RecSound& r = engine();
        c.before(r, Gaze());
        EXPECT_EQ(Apply(c.text), c.answers);
        c.check(r, Gaze());
    }
}

// These two formats still read the command language, so the switch at the end is carried out and
// answered, but /move has no effect on positions or speeds.
TEST_F(MotionCommandsTest, MovesChangeNothingForTheOtherTwoFormats) {
    for (int format : {kRobotLurva2, kRobotLurva3}) {
        SCOPED_TRACE(format);
        engine().motionInput.format = format;
        // A start value of 7 tells an untouched axis from one that was reset to 0 or moved to 10
        // or -20.
        Gaze().gazeAxes[0] = Gaze().gazeAxes[1] = 7;
        EXPECT_EQ(Apply("/move 6 10 50/move 8 -20 50/motion off\n"),
                  (std::vector<MotionAnswer>{{To::kSender, "/motion state off\n"}}));
        EXPECT_EQ(Gaze().gazeAxes[0], 7);
        EXPECT_EQ(Gaze().gazeAxes[1], 7);
        EXPECT_EQ(Gaze().axisSpeeds[6], 0);
    }
}

// The command gives the target in coordinates of its own, which are shifted by an offset for the
// robot type. For kRobotLurva, 1100 becomes 1000 ahead and 1000 becomes 45 in height; for
// kRobotDremin the height 1000 becomes -150 and the distance stays.
TEST_F(MotionCommandsTest, LookSetsTheTargetByTheRobotsGeometry) {
    struct Case {
        int robotType;
        std::string text;
        double x, y, z;
        double weights[3];
        int priority, duration;
    };
    // Without further arguments the weights depend on the robot type, with priority 1 and duration
    // 100. The last case gives all five values itself, and they replace those defaults.
    const Case cases[] = {
        {kRobotTomsa, "/look 1600 0 900\n", 1600, 0, 0, {0.33333, 0.33333, 0.33333}, 1, 100},
        {kRobotLurva, "/look 1100 20 1000", 1000, 20, 45, {0.2, 0.5, 0.3}, 1, 100},
        {kRobotLurva3, "/look 1100 20 1000", 1000, 20, 45, {0.2, 0.5, 0.3}, 1, 100},
        {kRobotDremin, "/look 1100 -20 1000", 1100, -20, -150, {0.5, 0.5, 0.0}, 1, 100},
        {kRobotTomsa, "/lookat 1600 0 900 0.1 0.6 0.3 2 50", 1600, 0, 0, {0.1, 0.6, 0.3}, 2, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        engine().robot.format = c.robotType;
        EXPECT_TRUE(Apply(c.text).empty());
        // Taken after the rebuild and the command, so it refers to the current engine's target.
        const LookTarget& t = engine().lookTarget;
        EXPECT_EQ(t.x, c.x);
        EXPECT_EQ(t.y, c.y);
        EXPECT_EQ(t.z, c.z);
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(t.weights[i], c.weights[i]) << i;
        EXPECT_EQ(Gaze().aversionPriority, c.priority);
        EXPECT_EQ(Gaze().aversionDuration, c.duration);
    }
}

TEST_F(MotionCommandsTest, LookIsLoggedAndGivesWayToAHigherAversion) {
    const std::string log = OpenLog();
    Apply("/look 1600 0 900\n");
    EXPECT_EQ(engine().lookTarget.x, 1600);
    Apply("/lookaway d 3 800\n");
    // The target is cleared by hand, so that x staying at 0 proves that the refused look did not
    // write it.
    engine().lookTarget = LookTarget{};
    Apply("/look 1600 0 900\n");  // priority 1 under an aversion of priority 3
    EXPECT_EQ(engine().lookTarget.x, 0);
    EXPECT_EQ(Gaze().aversionPriority, 3);
    EXPECT_EQ(Gaze().aversionDuration, 800);
    // The first three arguments after the position are the weights, the fourth is the priority. At
    // 3 it equals the running aversion's, and a look is refused only when its priority is lower.
    Apply("/look 1600 0 900 0.3 0.3 0.3 3\n");  // the same priority takes over
    EXPECT_EQ(engine().lookTarget.x, 1600);
    const std::string text = CloseLog(log);
    // Three looks were sent and two were accepted. The log shows the shifted height, 900 - 900 =
    // 0, not the one in the command. The second count makes sure that the refused look left no
    // line with other numbers either.
    EXPECT_EQ(CountOf(text, "1700000000.250\tlook\t1600\t0\t0\n"), 2u) << text;
    EXPECT_EQ(CountOf(text, "\tlook\t"), 2u) << text;
}

// With gaze motion off a look sets neither a target nor an aversion priority, so it cannot block
// later requests.
TEST_F(MotionCommandsTest, LookNeedsGazeMotion) {
    engine().gazeMotionOn = 0;
    Apply("/look 1600 0 900\n");
    EXPECT_EQ(Gaze().aversionPriority, 0);
    EXPECT_EQ(engine().lookTarget.x, 0);
}

TEST_F(MotionCommandsTest, ARelayFormatSendsOnlyAxisLinesToTheRobot) {
    RecSound& r = engine();
    // With this format the input is not read as commands: "/motion off" is dropped as a line that
    // is no axis line, and motionOn is still 1 at the end.
    r.motionInput.format = kRobotTomsa;
    TestRobot robot(r);
    struct Case {
        std::string text;
        std::string robotGets;
    };
    const Case cases[] = {
        {"/motion off\n", ""},
        {"moveaxis 3 128 5 50\r\n", "moveaxis 3 128 5 50\r\n"},
        {"moveaxis 3 128 5 50\r\nMOVE HEAD ENABLE\r\n", "moveaxis 3 128 5 50\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(r.ParseMotionCommand(text, 0), 0);
        EXPECT_EQ(text, "");
        EXPECT_EQ(robot.Received(), c.robotGets);
    }
    EXPECT_EQ(r.motionOn, 1);
}

// The axis line cannot be delivered and is discarded, not kept for later: the text is emptied all
// the same. No line counts as dropped here, so nothing goes to the debug file although debugLevel
// is 1.
TEST_F(MotionCommandsTest, ARelayWithTheRobotLinkDownWritesNothing) {
    RecSound& r = engine();
    r.motionInput.format = kRobotTomsa;
    r.debugLevel = 1;
    // The debug file is opened by a relative name, so working inside the temporary folder makes an
    // unwanted file show up in the check below.
    CurrentFolder here(folder.Path());
    std::string text = "moveaxis 3 128 5 50\r\n";
    EXPECT_EQ(r.ParseMotionCommand(text, -1), 0);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(MotionCommandsTest, ARelayCountsTheLinesItDropsInTheDebugFile) {
    RecSound& r = engine();
    r.motionInput.format = kRobotTomsa;
    r.debugLevel = 1;
    CurrentFolder here(folder.Path());
    // Two of the three lines are no axis lines. The moveaxis line is not counted, although with
    // the link at -1 it does not reach a robot either.
    std::string text = "/motion off\nmoveaxis 1 2 3 4\nMOVE HEAD ENABLE\n";
    r.ParseMotionCommand(text, -1);
    EXPECT_EQ(TempFolder::Read(folder / "test-receivemotion.txt"),
              "dropped 2 line(s) that are no axis lines\n");
}

}  // namespace
}  // namespace kelvora::testing
