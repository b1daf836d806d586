/*
 * Writes small settings files to a temporary folder, reads them with ReadLipsyncConfig and
 * compares the record's whole LipsyncSettings, and often the text on standard error, with what is
 * expected. Most keys are covered by one table, whose rows edit a default settings object into the
 * expected one, so a field that changes unasked fails the row too. A second fixture needs no file:
 * it sets a robot type and an idle smile on a record and calls SetRobotActuatorDefaults directly.
 * Each test gets a fresh record, so state carries over only between reads or calls inside one
 * test, and several tests rely on that.
 */
#include "motion/lipsync_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "analysis/record/feat_extr.h"
#include "motion/robot_type.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

// Lines of `text` from `begin` to `end`.
long LineCount(const std::string& text, size_t begin, size_t end) {
    // The casts turn the unsigned offsets into the signed type that iterator arithmetic uses.
    // `end` is exclusive, and newline characters are what is counted, so a last line without one
    // adds nothing.
    return std::count(text.begin() + static_cast<long>(begin),
                      text.begin() + static_cast<long>(end), '\n');
}

class LipsyncConfigTest : public ::testing::Test {
  protected:
    // Reads `text` as a settings file and returns what went to standard error.
    std::string Read(const std::string& text, int expectedResult = 0) {
        const std::string path = tmp.Write("config-lipsync.txt", text);
        ::testing::internal::CaptureStderr();
        // EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in a
        // function returning a string, and leaving early would also keep the capture of standard
        // error open.
        EXPECT_EQ(ReadLipsyncConfig(*rec, path), expectedResult);
        return ::testing::internal::GetCapturedStderr();
    }

    // Gives a reference into the record, so a test can set fields before a read and sees the new
    // values through the same reference afterwards.
    LipsyncSettings& settings() { return rec->options.lipsync; }

    TempFolder tmp;
    // GoogleTest builds a new fixture for each test, so settings left by one test never reach the
    // next.
    std::unique_ptr<FeatExtr> rec = std::make_unique<FeatExtr>();
};

// Each row: a file, and how the settings differ from the defaults after it.
struct KeyCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold
    // letters, digits or underscores.
    const char* name;
    const char* file;
    // Edits a default object into the expected one. A lambda without captures converts to this
    // plain function pointer, so a row can't refer to outside variables.
    void (*expect)(LipsyncSettings&);
    int diagnostics;  // lines on standard error before the summary
};

// An empty lambda means the defaults must come out, whether the value was ignored or the result
// equals the default. The rows also fix the limits. A centre of F1 below 400, or one that is no
// finite number, becomes 400, while 550 stays. A laugh length of 1234 is stored as 123, and -5 as
// 0. Actuator numbers run from 1 to 63: 0 is dropped silently, but 64 and 70 are dropped with one
// diagnostic line. In a pair each number is judged alone, so "3, 64" still stores the 3.
const KeyCase kKeyCases[] = {
    {"F1BelowFloor", "[center F1]\n300\n", [](LipsyncSettings& s) { s.centerF1 = 400.0f; }, 0},
    {"F1Kept", "[center F1]\n550\n", [](LipsyncSettings& s) { s.centerF1 = 550.0f; }, 0},
    {"F1NotANumber", "[center F1]\nhigh\n", [](LipsyncSettings& s) { s.centerF1 = 400.0f; }, 0},
    {"F1Infinite", "[center F1]\ninf\n", [](LipsyncSettings& s) { s.centerF1 = 400.0f; }, 0},
    {"F1NaN", "[center F1]\nnan\n", [](LipsyncSettings& s) { s.centerF1 = 400.0f; }, 0},
    {"F0BelowRange", "[center F0]\n50\n", [](LipsyncSettings&) {}, 0},
    {"F0AboveRange", "[center F0]\n700\n", [](LipsyncSettings&) {}, 0},
    {"F0Kept", "[center F0]\n205.5\n", [](LipsyncSettings& s) { s.centerF0 = 205.5f; }, 0},
    {"LaughLengthInFrames", "[laugh length]\n1234\n",
     [](LipsyncSettings& s) { s.laughLength = 123; }, 0},
    {"NegativeLaughLength", "[laugh length]\n-5\n", [](LipsyncSettings& s) { s.laughLength = 0; },
     0},
    {"CommaPair", "[lip corner actuator]\n7, 8\n",
     [](LipsyncSettings& s) { s.lipCornerActuators[0] = 7, s.lipCornerActuators[1] = 8; }, 0},
    {"PairWithComment", "[lip corner actuator]\n7,8 # jaw\n",
     [](LipsyncSettings& s) { s.lipCornerActuators[0] = 7, s.lipCornerActuators[1] = 8; }, 0},
    {"SpaceEndsTheList", "[lip corner actuator]\n7 8\n",
     [](LipsyncSettings& s) { s.lipCornerActuators[0] = 7; }, 0},
    {"ZeroActuator", "[lip corner actuator]\n0\n", [](LipsyncSettings&) {}, 0},
    {"WindowsLineEnds", "[eyelid upper actuator]\r\n5,6\r\n",
     [](LipsyncSettings& s) { s.eyelidUpperActuators[0] = 5, s.eyelidUpperActuators[1] = 6; }, 0},
    {"LipHeightCut", "[max lip height]\n300\n", [](LipsyncSettings&) {}, 0},
    {"LipHeightZeroIgnored", "[max lip height]\n0\n", [](LipsyncSettings&) {}, 0},
    {"LipHeightKept", "[max lip height]\n100\n", [](LipsyncSettings& s) { s.maxLipHeight = 100; },
     0},
    {"ShortSamplingInterval", "[sampling interval]\n5\n", [](LipsyncSettings&) {}, 0},
    {"SamplingInterval", "[sampling interval]\n20\n",
     [](LipsyncSettings& s) { s.motionSamplingInterval = 20; }, 0},
    {"NegativeBlinkDurations", "[gaze blink dur]\n-1\n[idle blink dur]\n-1\n",
     [](LipsyncSettings&) {}, 0},
    {"BlinkDurations", "[gaze blink dur]\n90\n[idle blink dur]\n0\n",
     [](LipsyncSettings& s) { s.gazeBlinkDur = 90, s.idleBlinkDur = 0; }, 0},
    {"NoBlinkInterval", "[blink interval]\n0\n[blink avg range]\n0\n", [](LipsyncSettings&) {}, 0},
    {"BlinkInterval", "[blink interval]\n3000\n[blink avg range]\n12.5\n",
     [](LipsyncSettings& s) { s.blinkInterval = 3000, s.blinkAvgRange = 12.5; }, 0},
    {"HeadPitchScale", "[F0 headpitch scaling factor]\n2.5\n",
     [](LipsyncSettings& s) { s.f0HeadPitchScale = 2.5f; }, 0},
    {"NegativeHeadPitchScale", "[F0 headpitch scaling factor]\n-1\n", [](LipsyncSettings&) {}, 0},
    {"HeadPitchOn", "[F0 headpitch]\n1\n", [](LipsyncSettings& s) { s.f0HeadPitchOn = 1; }, 0},
    {"SmileDegreeCut", "[idle smile degree]\n300\n",
     [](LipsyncSettings& s) { s.idleSmileDegree = 255; }, 0},
    {"NegativeSmileDegree", "[idle smile degree]\n-3\n",
     [](LipsyncSettings& s) { s.idleSmileDegree = 0; }, 0},
    {"RestPitchesOutOfRange", "[idle head pitch]\n-1\n[idle torso pitch]\n256\n",
     [](LipsyncSettings&) {}, 0},
    {"RestPitches", "[idle head pitch]\n0\n[idle torso pitch]\n255\n",
     [](LipsyncSettings& s) { s.idleHeadPitch = 0, s.idleTorsoPitch = 255; }, 0},
    {"ActuatorPastTheTracks", "[jaw actuator]\n70\n", [](LipsyncSettings&) {}, 1},
    {"LastActuatorNumber", "[jaw actuator]\n63\n", [](LipsyncSettings& s) { s.jawActuator = 63; },
     0},
    {"PairPastTheTracks", "[smile actuator]\n3, 64\n",
     [](LipsyncSettings& s) { s.smileActuators[0] = 3; }, 1},
    {"KeyWithoutValueLine", "[jaw actuator]\n5\n[jaw actuator]",
     [](LipsyncSettings& s) { s.jawActuator = 5; }, 0},
    {"IgnoredValueKeepsTheEarlierOne", "[jaw actuator]\n5\n[jaw actuator]\n0\n",
     [](LipsyncSettings& s) { s.jawActuator = 5; }, 0},
    {"OlderTorsoKey", "[torso actuator]\n4\n", [](LipsyncSettings& s) { s.torsoPitchActuator = 4; },
     0},
    {"LongNumberIgnored", "[head pitch actuator]\n0000000000000006, 9\n",
     [](LipsyncSettings& s) { s.headPitchActuators[1] = 9; }, 0},
    {"IdleTorsoPitch", "[idle torso pitch]\n100\n",
     [](LipsyncSettings& s) { s.idleTorsoPitch = 100; }, 0},
    {"IdleBlinkDur", "[idle blink dur]\n300\n", [](LipsyncSettings& s) { s.idleBlinkDur = 300; },
     0},
    {"BlinkAvgRange", "[blink avg range]\n12.5\n",
     [](LipsyncSettings& s) { s.blinkAvgRange = 12.5; }, 0},
    {"KeepTime", "[keep time]\n40\n", [](LipsyncSettings& s) { s.axisKeepTime = 40; }, 0},
    {"CommandFields", "[priority]\n3\n[keep time]\n0\n",
     [](LipsyncSettings& s) { s.axisPriority = 3; }, 0},
    {"EveryActuatorKey",
     "[tongue actuator]\n1\n[torso pitch actuator]\n2\n[torso yaw actuator]\n3\n[torso roll "
     "actuator]\n4\n"
     "[eyeball pitch actuator]\n5\n[upper lip raiser actuator]\n6\n[lower lip down actuator]\n7\n"
     "[nose raiser actuator]\n8\n[head yaw actuator]\n9\n[head roll actuator]\n10\n[arm actuator "
     "min]\n11\n"
     "[arm actuator max]\n12\n[lip protrusion actuator]\n13,14\n[eyebrow actuator]\n15,16\n"
     "[eyelid lower actuator]\n17,18\n[eyeball yaw actuator]\n19,20\n[eye corner down "
     "actuator]\n21,22\n"
     "[inner eyebrow raiser actuator]\n23,24\n[inner eyebrow frown actuator]\n25,26\n"
     "[lip corner raiser actuator]\n27,28\n[lip corner down actuator]\n29,30\n[lip corner back "
     "actuator]\n31,32\n",
     [](LipsyncSettings& s) {
         // The file hands out the numbers 1 to 32 without repeats, so two keys that store into
         // each other's field can't cancel out. These single actuators take 1 to 12.
         s.tongueActuator = 1, s.torsoPitchActuator = 2, s.torsoYawActuator = 3,
         s.torsoRollActuator = 4;
         s.eyeballPitchActuator = 5, s.upperLipRaiserActuator = 6, s.lowerLipDownActuator = 7;
         s.noseRaiserActuator = 8, s.headYawActuator = 9, s.headRollActuator = 10;
         s.armActuatorMin = 11, s.armActuatorMax = 12;
         // Pointers to the two-element members let one loop fill ten fields. Their order must
         // follow the order of the pair keys in the file text above, because the numbers are dealt
         // out in sequence.
         short(LipsyncSettings::*pairs[])[2] = {&LipsyncSettings::lipProtrusionActuators,
                                                &LipsyncSettings::eyebrowActuators,
                                                &LipsyncSettings::eyelidLowerActuators,
                                                &LipsyncSettings::eyeballYawActuators,
                                                &LipsyncSettings::eyeCornerDownActuators,
                                                &LipsyncSettings::innerEyebrowRaiserActuators,
                                                &LipsyncSettings::innerEyebrowFrownActuators,
                                                &LipsyncSettings::lipCornerRaiserActuators,
                                                &LipsyncSettings::lipCornerDownActuators,
                                                &LipsyncSettings::lipCornerBackActuators};
         // Goes on where the single actuators stopped. The third pair, for example, gets 17 and
         // 18, matching "[eyelid lower actuator]" in the file. A key added to the text needs its
         // field added at the same place here.
         short n = 13;
         for (auto pair : pairs) {
             (s.*pair)[0] = n++;
             (s.*pair)[1] = n++;
         }
     },
     0},
};

class LipsyncKeyTest : public LipsyncConfigTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(LipsyncKeyTest, ReadsTheKeyIntoItsFieldAndLeavesTheRestAtTheirDefaults) {
    const KeyCase& c = GetParam();
    const std::string err = Read(c.file);
    // Starts from the defaults, as the record does, so comparing whole objects proves both that
    // the key reached its field and that the other compared fields stayed put.
    LipsyncSettings expected;
    c.expect(expected);
    EXPECT_EQ(settings(), expected);
    // The diagnostics, then the 13 lines of the summary.
    const size_t summary = err.find("config file: ");
    // Must stop the test on failure: the position is used as an offset into the text below, and
    // npos would put the iterators outside the string.
    ASSERT_NE(summary, std::string::npos) << err;
    // Text before the summary's first line is taken as diagnostics. For "[jaw actuator]\n70\n"
    // that is one line, and for a value dropped silently it is none.
    EXPECT_EQ(LineCount(err, 0, summary), c.diagnostics) << err;
    EXPECT_EQ(LineCount(err, summary, err.size()), 13) << err;
}

// The row's own name replaces the index GoogleTest would use, so a failure points to its table
// entry.
INSTANTIATE_TEST_SUITE_P(Keys, LipsyncKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LipsyncConfigTest, ActuatorPastTheTracksIsNamedOnOneLine) {
    const std::string err = Read("[jaw actuator]\n70\n");
    const std::string first = err.substr(0, err.find('\n'));
    EXPECT_NE(first.find("[jaw actuator] 70"), std::string::npos) << err;
    // One diagnostic line and the 13 lines of the summary.
    EXPECT_EQ(LineCount(err, 0, err.size()), 14) << err;
    // The refused 70 leaves the default, -1, in place.
    EXPECT_EQ(settings().jawActuator, -1);
}

TEST_F(LipsyncConfigTest, CentreOfF1AtItsFloorThenTheRobotValues) {
    // Set before the read, because a successful read finishes by applying the values of the
    // record's robot type on top of those from the file.
    rec->robotType = kRobotTomsa2;
    Read("[center F1]\n300\n");
    LipsyncSettings expected;
    expected.centerF1 = 400.0f;
    // Robot type 18 with the default idle smile of 80.
    expected.eyelidUpperIdle = 80;
    // Both lids depend on the idle smile: the eyelid table further down expects 70 and 0 for this
    // type when the smile is 0, against 80 and 80 here.
    expected.eyelidLowerIdle = 80;
    expected.eyelidUpperClosed = 255;
    expected.eyelidLowerClosed = 255;
    expected.eyelidUpperSurprise[0] = 70;
    expected.eyelidUpperSurprise[1] = 30;
    expected.eyelidLowerSurprise[0] = 30;
    expected.eyelidLowerSurprise[1] = 0;
    expected.eyelidUpperLaugh[0] = 127;
    expected.eyelidUpperLaugh[1] = 180;
    expected.eyelidLowerLaugh[0] = 150;
    expected.eyelidLowerLaugh[1] = 255;
    // Unlike the lids, the smile levels don't depend on the idle smile for this type; the eyelid
    // table expects the same three at a smile of 0.
    expected.smileLevels[0] = 127;
    expected.smileLevels[1] = 255;
    expected.smileLevels[2] = 255;
    expected.torsoLaugh[0] = 70;
    expected.torsoLaugh[1] = 0;
    expected.torsoSurprise[0] = 160;
    expected.torsoSurprise[1] = 200;
    expected.eyebrowSurprise[0] = 127;
    expected.eyebrowSurprise[1] = 255;
    EXPECT_EQ(settings(), expected);
}

TEST_F(LipsyncConfigTest, SummaryListsTheMainSettingsAfterTheRobotValues) {
    // Lies outside the lipsync settings and has no key in this file, yet the summary prints it, so
    // it is set directly on the record.
    rec->options.powerThresholdSetting = 4000;
    const std::string path =
        tmp.Write("config-lipsync.txt",
                  "# speaker\n[center F0]\n200\n[F0 headpitch scaling factor]\n2.5\n"
                  "[center F1]\n550\n[jaw actuator]\n4\n[lip corner actuator]\n7, 8\n"
                  "[lip protrusion actuator]\n11\n[max lip height]\n200\n"
                  "[head pitch actuator]\n6,9\n[tongue actuator]\n15\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadLipsyncConfig(*rec, path), 0);
    // The text is compared character by character, including odd spacing such as "children )", so
    // a change in wording or number format fails here. Floats are printed with one decimal, 200 as
    // 200.0. For the lip corner pair "7, 8" just the 7 is listed, whereas the head pitch pair
    // "6,9" gets a line for each number.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "config file: " + path + "\n" +
                  "[center F0] = 200.0 (100 for male, 200 for female, 250 for children)\n"
                  "[F0 headpitch scaling factor] = 2.5 (default = 5)\n"
                  "[center F1] = 550.0 (440 ~ 490 for male, 540 ~ 600 for female, 580 ~ 640 for "
                  "children )\n"
                  "[power threshold] = 4000 (-100 for automatic threshold, 40 dB default: depends "
                  "on mic gain)\n"
                  "[jaw actuator] = 4 (4 for pendrock, 6 for halvinex )\n"
                  "[lip corner actuator] = 7 (-1: don't use, 7 for halvinexF )\n"
                  "[lip protrusion actuator] = 11 (-1: don't use, 11 for TOMSA )\n"
                  "[max lip height] = 200 (max 255: constraint amount of lip height )\n"
                  "[head pitch actuator] = 6 (6 for pendrock, ? for halvinex )\n"
                  "[head pitch actuator] = 9 (2 actuators for head pitch)\n"
                  "[tongue actuator] = 15 (-1: don't use, 15 for TOMSA )\n"
                  "---------\n");
}

TEST_F(LipsyncConfigTest, AQuietReadSetsTheSameValuesAndSaysNothing) {
    const std::string path = tmp.Write(
        "config-lipsync.txt", "[center F1]\n550\n[jaw actuator]\n4\n[tongue actuator]\n99\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadLipsyncConfig(*rec, path), 0);
    const std::string loud = ::testing::internal::GetCapturedStderr();
    // Proves that this file does give rise to a diagnostic and a summary; without that, the empty
    // output of the quiet read would show nothing.
    EXPECT_NE(loud.find("[tongue actuator] 99 ignored"), std::string::npos) << loud;
    EXPECT_NE(loud.find("config file: " + path + "\n"), std::string::npos) << loud;
    // A copy, not a reference, since the record's settings are overwritten before the comparison.
    const LipsyncSettings first = settings();

    // Back to the defaults, so that the quiet read has to set the values itself. Left as they
    // were, they would match even if it stored nothing.
    settings() = LipsyncSettings{};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadLipsyncConfig(*rec, path, LipsyncReport::kQuiet), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(settings(), first);
    // Guards against both reads leaving the defaults, in which case the comparison above would
    // still hold.
    EXPECT_EQ(settings().centerF1, 550.0f);
    EXPECT_EQ(settings().jawActuator, 4);
}

TEST_F(LipsyncConfigTest, ShippedFileHoldsTheDefaults) {
    ::testing::internal::CaptureStderr();
    // The file name is appended directly, so the macro must end with a path separator. The capture
    // merely keeps the summary out of the test output.
    EXPECT_EQ(ReadLipsyncConfig(*rec, std::string(KELVORA_SHIPPED_CONFIG) + "config-lipsync.txt"),
              0);
    ::testing::internal::GetCapturedStderr();
    // Ties the shipped file to the defaults in code: changing a value in one of them needs the
    // same change in the other.
    EXPECT_EQ(settings(), LipsyncSettings{});
}

TEST_F(LipsyncConfigTest, MissingFileRestoresTheDefaultsWithoutRobotValuesOrSummary) {
    rec->robotType = kRobotTomsa2;
    // These are moved off their defaults first, so that the comparison shows a failed read resets
    // the settings and doesn't just leave them alone.
    settings().jawActuator = 5;
    settings().centerF1 = 600.0f;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadLipsyncConfig(*rec, tmp.Path() + "missing.txt"), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(settings(), LipsyncSettings{});
    // With a file, this robot type would get 80 here. The failed read returns before the robot
    // values are applied.
    EXPECT_EQ(settings().eyelidUpperIdle, 0);
}

TEST_F(LipsyncConfigTest, MissingFileStillGivesTheLurvaEyesTheirRestAxes) {
    rec->robotType = kRobotLurva3;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadLipsyncConfig(*rec, tmp.Path() + "missing.txt"), -1);
    ::testing::internal::GetCapturedStderr();
    // Entry i belongs to gaze axis 5 + i, so the values cover axes 5 to 11; axis 8, for example,
    // rests at 80.
    const int rest[] = {0, -10, 12, 80, -4, -80, 4};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(settings().gazeAxes[5 + i], rest[i]) << i;
    EXPECT_EQ(settings().eyelidUpperIdle, 0);  // the robot values come only with a file
}

// Every field of the live motion state away from its default.
void ChangeLiveState(LipsyncSettings& s) {
    // Begins at 5 because lower axes are not live state: axis 1, the head yaw, goes back to its
    // default at each read, as the test below checks.
    for (int i = 5; i < LipsyncSettings::kGazeAxes; ++i)
        s.gazeAxes[i] = i;  // eyes: live except for lurva
    // A different speed for each axis, so values stored one place off would show up in a
    // comparison.
    for (int i = 0; i < LipsyncSettings::kWireAxes; ++i) s.axisSpeeds[i] = 10 + i;
    s.aversionPriority = 3, s.aversionDuration = 100;
    s.headYawOffset = 1, s.headPitchOffset = 2, s.eyeYawOffset = 3, s.eyePitchOffset = 4;
    s.smileOverride = 1, s.smileReserved = 7, s.smileMode = 1;
    s.smileReleaseCountdown = 1500, s.smileOnsetCountdown = 200;
    s.emotionAnger = 1, s.emotionHappiness = 2, s.emotionSadness = 1, s.emotionFear = 2;
    s.emotionSurprise = 1, s.emotionDisgust = 2, s.emotionNeutral = 1;
    s.lookTargetX = 1500, s.lookTargetY = 500, s.lookTargetZ = -400;
    s.lipModeJawOnly = 1, s.lipModeJawCornerProtrusion = 0;
    s.endLaughBlink = 0, s.melFormantScale = 1;
    s.laughIntensity = 2, s.laughType = 1;
    // Replaces the whole struct; a member not named here would take its default. The names must
    // keep the order in which the struct declares them, or this does not compile.
    s.speechMotion = {.smileLatch = 127,
                      .blinkCountdown = 4,
                      .laughTorsoStart = 150,
                      .surpriseTorsoStart = 160,
                      .mouthOpening = 0.4,
                      .lipSpreading = -0.2,
                      .framesWithoutFormants = 3};
}

// The first read sets the jaw actuator to 5, then live state is changed, and the second file no
// longer names the jaw. The actuator must fall back to -1 while the live fields survive, so a read
// can't simply assign a default object.
TEST_F(LipsyncConfigTest, ASecondReadKeepsTheLiveStateAndRestoresMissingKeys) {
    Read("[jaw actuator]\n5\n[center F1]\n520\n");
    LipsyncSettings& s = settings();
    ChangeLiveState(s);
    s.gazeAxes[1] = 20;   // head yaw: the read resets it
    s.eyelidTarget = 12;  // the commanded targets too
    s.mouthTarget = 9;
    // The expected object never receives the 33, so this too has to return to its default.
    s.motionFrameInterval = 33;  // as a motion file sets it

    Read("[center F1]\n520\n");
    LipsyncSettings expected;
    // The same helper changes both objects, so the surviving fields are listed in one place. Live
    // state that is added to the settings has to be added there to be covered.
    ChangeLiveState(expected);
    expected.centerF1 = 520.0f;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.jawActuator, -1);
    EXPECT_EQ(s.laughIntensity, 2);
    EXPECT_EQ(s.smileMode, 1);
}

struct NumberListCase {
    // The two numbers are what the caller's variables hold afterwards, with -1 where nothing
    // usable was found.
    const char* text;
    short first;
    short second;
};

// Spaces after the comma are skipped but a tab is not, so "7,\t8" yields just 7. A space before
// the first number spoils the list: " 7, 8" gives nothing. Zero and negative numbers are dropped
// without ending the list, as "-3, 4" still gives 4. A number may be 15 characters long; with 16
// it is ignored even if its value is small.
TEST(ParseNumberList, TakesASecondNumberOnlyAfterAComma) {
    const NumberListCase cases[] = {
        {"7", 7, -1},
        {"7, 8", 7, 8},
        {"7,   8", 7, 8},
        {"7,8 # jaw", 7, 8},
        {"7,8#jaw", 7, 8},
        {"7,\t8", 7, -1},
        {"7 8", 7, -1},
        {"7\t8", 7, -1},
        {"7#8", 7, -1},
        {"7, 8\n", 7, 8},
        {"", -1, -1},
        {",8", -1, 8},
        {" 7, 8", -1, -1},
        {"-3, 4", -1, 4},
        {"0, 0", -1, -1},
        {"x, y", -1, -1},
        {"000000000000007, 000000000000008", 7, 8},  // 15 characters each
        {"0000000000000007, 0000000000000008", -1, -1},
    };
    for (const NumberListCase& c : cases) {
        // Set to the "not used" value before each call, because a part without a usable number
        // must leave the caller's variable as it is.
        short first = -1, second = -1;
        ParseNumberList(c.text, first, second);
        EXPECT_EQ(first, c.first) << '"' << c.text << '"';
        EXPECT_EQ(second, c.second) << '"' << c.text << '"';
    }
}

class RobotDefaultsTest : public ::testing::Test {
  protected:
    // Sets the two inputs the values depend on, then applies them. The other settings are kept
    // from call to call, which the test of the dashes needs; a test that wants a clean start must
    // reset them itself. The returned reference is to the same object each time.
    LipsyncSettings& Apply(int robotType, int idleSmile) {
        rec->robotType = robotType;
        rec->options.lipsync.idleSmileDegree = idleSmile;
        SetRobotActuatorDefaults(*rec);
        return rec->options.lipsync;
    }
    std::unique_ptr<FeatExtr> rec = std::make_unique<FeatExtr>();
};

TEST_F(RobotDefaultsTest, TomsaTwoEyelidsFollowTheIdleSmile) {
    LipsyncSettings& s = Apply(kRobotTomsa2, 0);
    EXPECT_EQ(s.eyelidUpperIdle, 70);
    EXPECT_EQ(s.eyelidUpperLaugh[0], 127);
    EXPECT_EQ(s.eyelidUpperLaugh[1], 180);
    EXPECT_EQ(Apply(kRobotTomsa2, 80).eyelidUpperIdle, 80);
}

// The eyelid values at rest and in a surprise, without and with an idle smile.
struct EyelidCase {
    // The table rows are filled by position, so the order of these members must match the columns.
    int robotType;
    int idleSmile;
    int upperIdle, lowerIdle, upperClosed, lowerClosed;
    int upperSurprise1, upperSurprise2, lowerSurprise1, lowerSurprise2;
    int smile1, smile2, smile3;
};

TEST_F(RobotDefaultsTest, EachRobotTypeGetsItsEyelidAndSmileValues) {
    // The idle smile acts as a switch in the first two rows: a degree of 1 is already enough to
    // move the resting lids from 128 and 0 to 140 and 80. The three smile levels are the same with
    // and without it.
    const EyelidCase cases[] = {
        {kRobotTomsa, 0, 128, 0, 255, 255, 50, 25, 0, 0, 127, 255, 255},
        {kRobotTomsa, 1, 140, 80, 255, 255, 100, 50, 30, 0, 127, 255, 255},
        {kRobotTomsa2, 0, 70, 0, 255, 255, 30, 0, 0, 0, 127, 255, 255},
        {kRobotBimmo, 0, 50, 0, 255, 255, 15, 0, 0, 0, 80, 150, 255},
        {kRobotBimmo1, 80, 70, 80, 255, 255, 30, 0, 15, 0, 80, 150, 255},
        {kRobotAndroidN, 80, 70, 80, 255, 255, 30, 0, 15, 0, 80, 150, 255},
        {kRobotHalvinexJ5, 0, 80, 0, 255, 128, 80, 40, 0, 0, 128, 255, 255},
        {kRobotHalvinexJ5, 80, 100, 40, 255, 128, 70, 35, 30, 20, 128, 255, 255},
        {kRobotDremin, 0, 64, 0, 150, 64, 40, 10, 0, 0, 64, 90, 128},
        {kRobotDremin, 80, 128, 64, 150, 64, 50, 30, 30, 0, 64, 90, 128},
    };
    for (const EyelidCase& c : cases) {
        // Clears what the previous row left behind; otherwise a value that a robot type fails to
        // set could pass because the last type had the same one.
        rec->options.lipsync = LipsyncSettings{};
        const LipsyncSettings& s = Apply(c.robotType, c.idleSmile);
        // Must list the fields in the order of `want` below, as they are compared by index. "value
        // 4" in a failure message is the first upper lid surprise value.
        const int got[] = {
            s.eyelidUpperIdle,        s.eyelidLowerIdle,        s.eyelidUpperClosed,
            s.eyelidLowerClosed,      s.eyelidUpperSurprise[0], s.eyelidUpperSurprise[1],
            s.eyelidLowerSurprise[0], s.eyelidLowerSurprise[1], s.smileLevels[0],
            s.smileLevels[1],         s.smileLevels[2]};
        const int want[] = {c.upperIdle,      c.lowerIdle,      c.upperClosed,    c.lowerClosed,
                            c.upperSurprise1, c.upperSurprise2, c.lowerSurprise1, c.lowerSurprise2,
                            c.smile1,         c.smile2,         c.smile3};
        for (size_t i = 0; i < std::size(want); ++i) {
            EXPECT_EQ(got[i], want[i])
                << "type " << c.robotType << " smile " << c.idleSmile << " value " << i;
        }
    }
}

TEST_F(RobotDefaultsTest, HalvinexLowerEyelidClosesHalfway) {
    EXPECT_EQ(Apply(kRobotHalvinexJ5, 80).eyelidLowerClosed, 128);
}

// A dash stands for a field that a robot type gives no value. The marks 33 and 44 stay for the
// first type; the second overwrites the torso with 150 but leaves the 44; the third keeps that 150
// and sets the eyebrows to 64 and 128.
TEST_F(RobotDefaultsTest, ADashLeavesTheFieldAsItWas) {
    rec->options.lipsync.torsoLaugh[0] = 33;
    rec->options.lipsync.eyebrowSurprise[1] = 44;
    LipsyncSettings& s = Apply(kRobotHalvinexJ5, 80);
    EXPECT_EQ(s.torsoLaugh[0], 33);
    EXPECT_EQ(s.eyebrowSurprise[1], 44);
    Apply(kRobotBimmo, 80);
    EXPECT_EQ(s.torsoLaugh[0], 150);
    EXPECT_EQ(s.torsoSurprise[1], 255);
    EXPECT_EQ(s.eyebrowSurprise[1], 44);
    Apply(kRobotDremin, 80);
    EXPECT_EQ(s.torsoLaugh[0], 150);
    EXPECT_EQ(s.eyebrowSurprise[0], 64);
    EXPECT_EQ(s.eyebrowSurprise[1], 128);
}

TEST_F(RobotDefaultsTest, LurvaRobotsSetTheEyeAxes) {
    const int rest[] = {0, -10, 12, 80, -4, -80, 4};
    for (int type : {kRobotLurva, kRobotLurva2, kRobotLurva3}) {
        rec->options.lipsync = LipsyncSettings{};
        LipsyncSettings& s = Apply(type, 80);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(s.gazeAxes[5 + i], rest[i]) << type << " axis " << 5 + i;
        // The second of these types gets the eye axes but no eyelid values, so its lids stay at
        // the default 0.
        const bool eyelids = type != kRobotLurva2;
        EXPECT_EQ(s.eyelidUpperIdle, eyelids ? 2 : 0) << type;
        EXPECT_EQ(s.eyelidUpperClosed, eyelids ? 20 : 0) << type;
        EXPECT_EQ(s.eyelidLowerIdle, 0) << type;
        // The default, since these types have no smile levels of their own.
        EXPECT_EQ(s.smileLevels[0], -1) << type;
    }
}

TEST_F(RobotDefaultsTest, OtherRobotTypesChangeNothing) {
    LipsyncSettings& s = rec->options.lipsync;
    // Values away from the defaults, so that a call which resets the settings is noticed as well
    // as one which sets them.
    s.eyelidUpperIdle = 9;
    s.gazeAxes[6] = 3;
    s.smileLevels[1] = 7;
    for (int type : {kRobotNone, kRobotQuintar, kRobotF0, kRobotCommand, kRobotBeaglebone, 99}) {
        rec->robotType = type;
        // Has to be a copy: `s` refers to the settings being changed, and comparing it with itself
        // would always succeed.
        const LipsyncSettings before = s;
        SetRobotActuatorDefaults(*rec);
        EXPECT_EQ(s, before) << type;
    }
}

}  // namespace
}  // namespace kelvora
