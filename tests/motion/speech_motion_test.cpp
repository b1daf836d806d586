/*
 * Feeds hand-made speech features and labels to the generator of robot motion and checks its
 * output frame by frame. Helpers write formants, band powers and F0 into a recording, and labels
 * into the global tier that curLabelTier selects; GenerateSpeechMotion then fills a range of
 * frames, first and last included, with mouth, head, face, torso and emotion values. A frame's
 * value can depend on its neighbours, on the frame before and on state left by the previous call.
 * Tests with a table of cases therefore start each case from a fresh recording, and empty the tier
 * where they use labels.
 */
#include "motion/speech_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "motion/lipsync_config.h"
#include "motion/robot_type.h"
#include "platform/text/japanese_text.h"
#include "speechfiles/label_tier.h"
#include "support/motion_entries.h"

namespace kelvora {
namespace {

// Long enough for two default blink intervals of 500 frames each.
constexpr int kSpeechFrames = 1200;
constexpr int kTier = kLabelTierCount - 1;  // a tier no other test of this program uses
// Marks a track entry that no call has generated, which lets a test tell an untouched frame from
// one at rest.
constexpr int16_t kUndef = kUndefinedTrackValue;

// Actuator numbers of the test robot.
constexpr short kSmile = 5;
constexpr short kEyebrow = 6;
constexpr short kUpperLid = 7;
constexpr short kLowerLid = 8;
constexpr short kTorso = 9;

// A 12 s recording at 16 kHz (512-point frames, 10 ms shift) whose speaker has
// F1 centred at 625 Hz (bin 20), so that F2 is centred at 1812.5 Hz (bin 58).
std::unique_ptr<FeatExtr> NewRecording() {
    auto rec = std::make_unique<FeatExtr>();
    SetAnalysisGeometry(*rec, 16000.0f);  // 512-point frames, 160-sample shift
    rec->nstotal = kSpeechFrames * 160;
    rec->nframes = kSpeechFrames;
    ResizeFrameArrays(*rec, kSpeechFrames);
    // Both thresholds lie between the powers the helpers write: a vowel has 5000 in the sonorant
    // band, a consonant 4000 in the high band, and the weaker band of each has 1000.
    rec->options.powerThreshold = 2000;
    rec->options.powerHfThreshold = 2000;
    rec->options.lipsync.centerF1 = 625.0f;
    // Every frame starts silent, so only the frames a test fills count as vowel or consonant.
    for (int f = 0; f < kSpeechFrames; ++f) rec->sonorantPower[f] = rec->highPower[f] = 0;
    return rec;
}

// Formants are given as spectrum bins of 16000 / 512 = 31.25 Hz. The sonorant band is stronger
// than the high band and above its threshold, which makes the frame a vowel if the formants are
// plausible too.
void Vowel(FeatExtr& rec, int f, int f1Bin = 20, int f2Bin = 58) {
    rec.formant[0][f] = static_cast<int16_t>(f1Bin);
    rec.formant[1][f] = static_cast<int16_t>(f2Bin);
    rec.sonorantPower[f] = 5000;
    rec.highPower[f] = 1000;
}

// High band above the sonorant band and above its threshold.
void Consonant(FeatExtr& rec, int f) {
    rec.sonorantPower[f] = 1000;
    rec.highPower[f] = 4000;
}

// Pitch is in hundredths of a semitone on the scale where 110 Hz is 4500, so 5100 lies 6 semitones
// above it. A reliability of 12 is accepted and 11 is not.
void Voice(FeatExtr& rec, int f, int semitones, int reliability) {
    rec.f0semitone[f] = static_cast<int16_t>(semitones);
    rec.f0reliability[f] = static_cast<int16_t>(reliability);
}

// Frames from..to of a centred vowel at a steady, reliable 155.6 Hz: 6
// semitones above the default centre of 110 Hz.
void SpeakVowel(FeatExtr& rec, int from, int to) {
    for (int f = from; f <= to; ++f) {
        Vowel(rec, f);
        Voice(rec, f, 5100, 12);
    }
}

// A tomsa2 robot that smiles, raises its eyebrows, blinks and bends its torso.
void MakeExpressiveRobot(FeatExtr& rec) {
    rec.robotType = kRobotTomsa2;
    LipsyncSettings& s = rec.options.lipsync;
    s.smileActuators[0] = kSmile;
    s.eyebrowActuators[0] = kEyebrow;
    s.eyelidUpperActuators[0] = kUpperLid;
    s.eyelidLowerActuators[0] = kLowerLid;
    s.torsoPitchActuator = kTorso;
    SetRobotActuatorDefaults(rec);
}

// The label tiers and the index of the current one are shared by the whole test program. SetUp
// therefore remembers the index and switches to a tier of its own, and TearDown frees that tier
// and puts the index back.
class SpeechMotionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedTier = curLabelTier;
        curLabelTier = kTier;
        labelTiers[kTier].Allocate(16);
        labelTiers[kTier].nLabels = 0;
    }
    void TearDown() override {
        labelTiers[kTier].Free();
        curLabelTier = savedTier;
    }

    // A label over frames from..to (times in the middle of each frame, as
    // frame boundaries are not exact in single precision).
    int AddLabel(int from, int to) {
        // The label goes behind the last one, and its index is returned for use with Column and
        // text1. Frames 100 to 200 become 1.005 s to 2.005 s. The tier was allocated for 16
        // labels.
        LabelTier& t = labelTiers[kTier];
        int i = t.nLabels;
        t.InsertLabel((from + 0.5f) / 100.0f, (to + 0.5f) / 100.0f, i, "x");
        return i;
    }
    std::string& Column(int label, int column) {
        return labelTiers[kTier].labelColumns[label][column];
    }

    int16_t Actuator(short a, int f) const {
        return kelvora::testing::MotionAt(rec->motion, rec->motion.motiontracks, a, f);
    }
    LipsyncSettings& settings() { return rec->options.lipsync; }

    int savedTier = 0;
    std::unique_ptr<FeatExtr> rec = NewRecording();
};

// --- Mouth -----------------------------------------------------------------

class MouthScale : public SpeechMotionTest, public ::testing::WithParamInterface<int> {};

TEST_P(MouthScale, CentredVowelOpensTheMouthHalfWithNeutralLips) {
    settings().melFormantScale = GetParam();
    for (int f = 100; f <= 108; ++f) Vowel(*rec, f);
    GenerateSpeechMotion(*rec, 0, 200);
    // The first auxiliary track tells whether the frame is voiced; the second holds the mouth
    // opening and the third the lip spreading, both in thousandths, so 500 is half open.
    for (int f = 100; f <= 108; ++f) {
        EXPECT_EQ(rec->motionAux1[f], 1) << f;
        EXPECT_EQ(rec->motionAux2[f], 500) << f;
        EXPECT_EQ(rec->motionAux3[f], 0) << f;
    }
    EXPECT_EQ(rec->motionAux1[99], 0);
    EXPECT_EQ(rec->motionAux2[99], 0);
    // The centre frame sees only the nine vowel frames.
    EXPECT_EQ(rec->motion.lipTracks[0][104], 127);
    EXPECT_EQ(rec->motion.lipTracks[1][104], 127);
    EXPECT_EQ(rec->motion.lipTracks[0][50], 0);
}

INSTANTIATE_TEST_SUITE_P(LogAndMel, MouthScale, ::testing::Values(0, 1));

TEST_F(SpeechMotionTest, OnlyFormantsInsideTheirBandsAndBelowTheLineAreVoiced) {
    struct Case {
        int f1, f2;
        int voiced;
    };
    // The limits are whole-number quotients of the 512-point frame: 512 / 80 = 6, 512 / 11 = 46,
    // 512 / 32 = 16 and 512 / 4 = 128. A formant must lie strictly between its two limits, so the
    // table holds the bins on both sides of each.
    const Case cases[] = {
        {5, 58, 0},                              // F1 below framelength / 80
        {6, 58, 0},                              // exactly framelength / 80
        {7, 58, 1},   {45, 58, 1}, {46, 58, 0},  // framelength / 11
        {20, 16, 0},                             // F2 at framelength / 32
        {20, 17, 1},  {7, 127, 1}, {7, 128, 0},  // F2 at framelength / 4
        {20, 127, 0},  // a high F2 lies above the vowel line unless F1 is low
        {45, 127, 0},
    };
    for (const Case& c : cases) {
        auto r = NewRecording();
        Vowel(*r, 100, c.f1, c.f2);
        GenerateSpeechMotion(*r, 0, 200);
        EXPECT_EQ(r->motionAux1[100], c.voiced) << c.f1 << " " << c.f2;
    }
}

TEST_F(SpeechMotionTest, WeakSonorantBandIsNotVoiced) {
    Vowel(*rec, 100);
    rec->sonorantPower[100] = 2000;  // at the threshold, not above
    GenerateSpeechMotion(*rec, 0, 200);
    EXPECT_EQ(rec->motionAux1[100], 0);
}

// An opening above 1.0 is not cut back to 1.0 but dropped, and the frame takes over the opening
// before it. Frame 101 thus repeats 0.5 from a vowel and frame 104 repeats 0.3 from a consonant.
// The frame still counts as voiced.
TEST_F(SpeechMotionTest, OpeningBeyondFullKeepsThePreviousFrame) {
    Vowel(*rec, 100);          // 0.5
    Vowel(*rec, 101, 45, 58);  // about 1.08: not taken
    Vowel(*rec, 102, 40, 58);  // just below 1.0: taken
    Consonant(*rec, 103);      // 0.3
    Vowel(*rec, 104, 45, 58);  // keeps the consonant's opening
    GenerateSpeechMotion(*rec, 0, 200);
    EXPECT_EQ(rec->motionAux2[100], 500);
    EXPECT_EQ(rec->motionAux1[101], 1);
    EXPECT_EQ(rec->motionAux2[101], 500);
    EXPECT_EQ(rec->motionAux2[102], 999);
    EXPECT_EQ(rec->motionAux1[103], 0);
    EXPECT_EQ(rec->motionAux2[103], 300);
    EXPECT_EQ(rec->motionAux2[104], 300);
}

TEST_F(SpeechMotionTest, ConsonantOpensToThreeTenthsAndSilenceClosesByFivePercent) {
    Consonant(*rec, 100);
    GenerateSpeechMotion(*rec, 0, 200);
    EXPECT_EQ(rec->motionAux2[100], 300);
    EXPECT_EQ(rec->motionAux2[101], 285);
    EXPECT_EQ(rec->motionAux2[102], 270);  // 0.3 x 0.95 x 0.95 = 0.27075
    const double opening = 0.3 * std::pow(0.95, 100);
    // The small amount added before truncation keeps a value such as 0.3, which may be held as
    // slightly less, from being stored as 299. Here 0.3 x 0.00592 = 0.00178, which is stored as 1.
    EXPECT_EQ(rec->motionAux2[200], static_cast<int>((opening + 0.0001) * 1000.0));
}

TEST_F(SpeechMotionTest, LipSpreadingRelaxesFasterAfterThirtySilentFrames) {
    Vowel(*rec, 100, 20, 70);  // F2 at 2187.5 Hz spreads the lips
    GenerateSpeechMotion(*rec, 0, 200);
    // The factor depends on the centre F1 and is about 1.717 here. Bin 70 gives log10(2187.5 /
    // 1812.5) = 0.0817, so the spreading is about 0.140 and is stored as 140.
    const double k = 9.07 - 2.63 * std::log10(625.0);
    const double spreading = std::log10(2187.5 / 1812.5) * k;
    auto stored = [](double v) { return static_cast<int>((v + 0.0001) * 1000.0); };
    EXPECT_EQ(rec->motionAux3[100], stored(spreading));
    EXPECT_EQ(rec->motionAux3[101], stored(spreading * 0.99));
    // Frame 130 is the thirtieth silent frame and the last to lose 1 %; from frame 131 on each
    // frame loses 2 %.
    EXPECT_EQ(rec->motionAux3[130], stored(spreading * std::pow(0.99, 30)));
    EXPECT_EQ(rec->motionAux3[131], stored(spreading * std::pow(0.99, 30) * 0.98));
    EXPECT_EQ(rec->motionAux3[140], stored(spreading * std::pow(0.99, 30) * std::pow(0.98, 10)));
    EXPECT_GT(rec->motion.lipTracks[1][100], 127);  // spread lips
}

// --- Head pitch ------------------------------------------------------------

TEST_F(SpeechMotionTest, ReliableF0NodsTheHeadBySemitonesFromTheCentre) {
    struct Case {
        int semitones, reliability, on;
        int pitch;
    };
    // A semitone is worth 4 units around the neutral 127: 51.00 - 45.00 = 6 gives 127 + 24. 57.77
    // is 12.77 above the centre and is limited to 12, giving 127 + 48. 31.35 is limited to -12,
    // where truncation turns -47.9999 into -47 and gives 80.
    const Case cases[] = {
        {5100, 12, 1, 151},     // 6 semitones above 110 Hz, 4 units each
        {5100, 11, 1, 127},     // not reliable enough
        {5777, 12, 1, 175},     // beyond an octave above: 12 semitones
        {3135, 12, 1, 80},      // beyond an octave below: -48 stored as trunc(-48 + 0.0001)
        {5100, 12, 0, kUndef},  // switched off: the track is not touched
    };
    for (const Case& c : cases) {
        auto r = NewRecording();
        r->options.lipsync.f0HeadPitchOn = c.on;
        for (int f = 100; f <= 120; ++f) {
            Vowel(*r, f);
            Voice(*r, f, c.semitones, c.reliability);
        }
        GenerateSpeechMotion(*r, 0, 200);
        EXPECT_EQ(kelvora::testing::MotionAt(r->motion, r->motion.headPitchTracks, 0, 110), c.pitch)
            << c.semitones << " " << c.reliability;
    }
}

TEST_F(SpeechMotionTest, NodComesBackNoFasterThanTwoPercentOfTheLastFrame) {
    settings().f0HeadPitchOn = 1;
    SpeakVowel(*rec, 100, 120);
    GenerateSpeechMotion(*rec, 0, 200);
    // f0HeadPitch holds the nod before smoothing. The limit compares with this value of the frame
    // before, not with the smoothed track.
    EXPECT_EQ(rec->motion.f0HeadPitch[120], 24);
    EXPECT_EQ(rec->motion.f0HeadPitch[121], 0);
    // The window of frame 121 is 117 to 125 and holds four nodding frames, so the mean is 4 x 24 /
    // 9 = 10.7. The frame before still had 24, so the value may not fall below 23.52, which is cut
    // to 23.
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.headPitchTracks, 0, 121),
              127 + 23);  // 0.98 x 24, not the mean 10.7
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.headPitchTracks, 0, 122),
              127 + 8);  // the frame before had no nod: 3 x 24 / 9
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.headPitchTracks, 0, 200), 127);
}

// A segment processed on its own has frames before it that were never
// generated; they take no part in the smoothing.
TEST_F(SpeechMotionTest, SegmentIgnoresFramesNeverGeneratedBeforeIt) {
    settings().f0HeadPitchOn = 1;
    SpeakVowel(*rec, 100, 120);
    GenerateSpeechMotion(*rec, 100, 120);
    // The window of frame 100 reaches back to frame 96, but only frames 100 to 104 count: 5 x 24 /
    // 5 = 24, and 127 + 24 = 151. Counting the four empty frames would pull the mean away from 24.
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.headPitchTracks, 0, 100), 151);
    EXPECT_EQ(rec->motion.lipTracks[1][100], 127);
    EXPECT_EQ(rec->motion.lipTracks[0][100], 127);
    EXPECT_EQ(rec->motion.lipTracks[0][99], kUndef);
}

// --- Labels ----------------------------------------------------------------

TEST_F(SpeechMotionTest, EmotionLabelSetsItsTrackAndTheEmotionInForce) {
    struct Case {
        int column;
        const char* mark;
        const char* intensity;
        int track;
        int level;
    };
    // The mark is found in columns 1, 2 and 5, also inside a longer text such as "xang". The
    // intensity comes from column 3, where "1" gives level 1 and the other values here, including
    // an empty text, give level 2.
    const Case cases[] = {
        {2, "ang", "5", 0, 2}, {1, "xang", "1", 0, 1}, {5, "ang", "", 0, 2},
        {2, "sad", "1", 1, 1}, {2, "hap", "2", 2, 2},  {2, "fear", "0", 3, 2},
    };
    // Listed in track order, so that the same index k selects a track and the setting belonging to
    // it.
    int LipsyncSettings::*const levels[] = {
        &LipsyncSettings::emotionAnger, &LipsyncSettings::emotionSadness,
        &LipsyncSettings::emotionHappiness, &LipsyncSettings::emotionFear};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        labelTiers[kTier].nLabels = 0;
        rec = NewRecording();
        int l = AddLabel(100, 200);
        Column(l, c.column) = c.mark;
        Column(l, 3) = c.intensity;
        // Set beforehand so that the test shows the label switching the neutral state off.
        settings().emotionNeutral = 1;
        GenerateSpeechMotion(*rec, 0, 300);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.emotionTracks, k, 150),
                      k == c.track ? c.level : 0)
                << k;
            EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.emotionTracks, k, 50), 0)
                << k;
            // The settings keep the level of the last emotion even though the label ended at frame
            // 200 and the call ran on to 300.
            EXPECT_EQ(settings().*levels[k], k == c.track ? c.level : 0) << k;
        }
        EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.emotionTracks, 4, 150),
                  -1);  // surprise and disgust are not generated
        EXPECT_EQ(settings().emotionNeutral, 0);
    }
}

TEST_F(SpeechMotionTest, HeadDirectionLabelSetsTheLookTarget) {
    struct Case {
        const char* mark;
        int x, y, z;
    };
    // Right is +500 and left -500 in y; down is -400 in z. The letters do not simply add up: "u"
    // alone looks up by 300, but "ur" stays at z 0. An unknown mark leaves the target undefined
    // instead of choosing straight ahead.
    const Case cases[] = {
        {"ur", 1500, 500, 0},    {"c", 1500, 0, 0},        {"rf", 1500, 0, 0},
        {"dr", 1500, 500, -400}, {"ld", 1500, -500, -400}, {"l", 1500, -500, 0},
        {"u", 1500, 0, 300},     {"d", 1500, 0, -400},     {"x", kUndef, kUndef, kUndef},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        labelTiers[kTier].nLabels = 0;
        rec = NewRecording();
        Column(AddLabel(100, 200), 4) = c.mark;
        // The call ends inside the label, so the settings read below are those in force under it.
        GenerateSpeechMotion(*rec, 0, 150);
        const int expected[3] = {c.x, c.y, c.z};
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.lookTargetTracks, a, 120),
                      expected[a])
                << a;
            EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.lookTargetTracks, a, 99),
                      kUndef)
                << a;  // no label
        }
        EXPECT_EQ(settings().lookTargetX, c.x);
        EXPECT_EQ(settings().lookTargetY, c.y);
        EXPECT_EQ(settings().lookTargetZ, c.z);
    }
}

TEST_F(SpeechMotionTest, LaughterSmilesInsideTheLabelThenBlinksAndRelaxes) {
    MakeExpressiveRobot(*rec);
    const int l = AddLabel(100, 199);
    // Label text is held in code page 932, so the mark has to be converted before the generator
    // can find it.
    labelTiers[kTier].text1[l] = text::Utf8ToCp932("あは<笑>");
    GenerateSpeechMotion(*rec, 0, 400);

    EXPECT_EQ(settings().laughIntensity, 1);
    EXPECT_EQ(settings().laughType, 0);
    EXPECT_EQ(Actuator(kSmile, 99), 80);  // at rest
    for (int f : {100, 150, 199}) {
        EXPECT_EQ(Actuator(kSmile, f), 127) << f;
        EXPECT_EQ(Actuator(kUpperLid, f), 127) << f;
        EXPECT_EQ(Actuator(kLowerLid, f), 150) << f;
    }
    // Held until the laughter length (50 frames) has passed, then 10 frames
    // of closed eyes.
    EXPECT_EQ(Actuator(kSmile, 248), 127);
    EXPECT_EQ(Actuator(kUpperLid, 248), 127);
    EXPECT_EQ(Actuator(kUpperLid, 249), 255);
    EXPECT_EQ(Actuator(kSmile, 258), 127);
    EXPECT_EQ(Actuator(kLowerLid, 258), 255);
    // Then the smile relaxes by 2 % a frame down to the resting smile.
    int smile = 127;
    for (int f = 259; f <= 300; ++f) {
        if (smile > 80) smile = static_cast<int>(smile * 0.98);
        ASSERT_EQ(Actuator(kSmile, f), smile) << f;
        ASSERT_EQ(Actuator(kUpperLid, f), 80) << f;
    }
    EXPECT_LE(smile, 80);
}

TEST_F(SpeechMotionTest, LaughterMarksInTextAndLabels) {
    struct Case {
        const char* text;
        const char* label1;
        const char* label3;
        const char* label4;
        int intensity, type;
    };
    // Half-width and full-width brackets both count, and so does "wr" in column 1, but a mark
    // without its closing bracket does not. Column 3 gives intensity 2 only for "2" here; "7" and
    // an empty text give 1. The "5" in column 4 is no valid type, so the second case takes type 1
    // from its mark.
    const Case cases[] = {
        {"＜笑＞", "", "2", "0", 2, 0},      {"<引笑>", "", "7", "5", 1, 1},
        {"<長引笑>はい", "", "", "2", 1, 2}, {"", "wr", "1", "", 1, 0},
        {"<笑", "", "", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        labelTiers[kTier].nLabels = 0;
        rec = NewRecording();
        const int l = AddLabel(10, 20);
        labelTiers[kTier].text1[l] = text::Utf8ToCp932(c.text);
        Column(l, 1) = c.label1;
        Column(l, 3) = c.label3;
        Column(l, 4) = c.label4;
        GenerateSpeechMotion(*rec, 0, 100);
        EXPECT_EQ(settings().laughIntensity, c.intensity);
        EXPECT_EQ(settings().laughType, c.type);
    }
}

TEST_F(SpeechMotionTest, TorsoBendsTowardsTheLaughterPostureOnlyOnRobotsThatHaveOne) {
    struct Case {
        int robotType;
        int halfWay, bent;
    };
    // tomsa2 bends from 190 to 70 over 150 frames; the robot without a
    // laughter posture stays at rest.
    for (const Case& c : {Case{kRobotTomsa2, 130, 70}, Case{kRobotQuintar, 190, 190}}) {
        labelTiers[kTier].nLabels = 0;
        rec = NewRecording();
        MakeExpressiveRobot(*rec);
        // Changed only after the defaults were set, so the actuators and resting values stay those
        // of tomsa2 and the cases differ in the laughter posture alone.
        rec->robotType = c.robotType;
        const int l = AddLabel(100, 399);
        labelTiers[kTier].text1[l] = text::Utf8ToCp932("<笑>");
        Column(l, 4) = "1";  // laughter type 1
        GenerateSpeechMotion(*rec, 0, 450);
        EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.torsoTracks, 0, 99), 190)
            << c.robotType;
        // Frame 174 is the 75th of the 150 bending frames: 190 - 120 x 75 / 150 = 130. Frame 249
        // is the last and reaches 70.
        EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.torsoTracks, 0, 174),
                  c.halfWay)
            << c.robotType;
        EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.torsoTracks, 0, 249), c.bent)
            << c.robotType;
    }
}

// The frame before a segment that starts with a laughter was never generated:
// the laughter starts from the torso at rest.
TEST_F(SpeechMotionTest, LaughterOfASegmentStartsFromTheRestingTorso) {
    MakeExpressiveRobot(*rec);
    const int l = AddLabel(100, 399);
    labelTiers[kTier].text1[l] = text::Utf8ToCp932("<笑>");
    Column(l, 4) = "1";
    GenerateSpeechMotion(*rec, 100, 450);
    // These are the same values as when the call starts at frame 0. Bending from the undefined
    // value in frame 99 would give quite different ones.
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.torsoTracks, 0, 174), 130);
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.torsoTracks, 0, 249), 70);
}

TEST_F(SpeechMotionTest, SurpriseRaisesTheEyebrowsThenTheFaceSettlesAndBlinks) {
    MakeExpressiveRobot(*rec);
    const int l = AddLabel(100, 129);
    Column(l, 2) = "su";
    Column(l, 3) = "1";
    GenerateSpeechMotion(*rec, 0, 300);
    EXPECT_EQ(Actuator(kEyebrow, 100), 127);
    EXPECT_EQ(Actuator(kUpperLid, 100), 70);
    EXPECT_EQ(Actuator(kLowerLid, 129), 30);
    // Half-way through the 50-frame fade.
    EXPECT_EQ(Actuator(kEyebrow, 154), 63);
    EXPECT_EQ(Actuator(kUpperLid, 154), 75);
    EXPECT_EQ(Actuator(kLowerLid, 154), 55);
    EXPECT_EQ(Actuator(kEyebrow, 179), 0);
    EXPECT_EQ(Actuator(kUpperLid, 179), 80);
    // Then the eyes close until 60 frames after the surprise.
    EXPECT_EQ(Actuator(kUpperLid, 180), 255);
    EXPECT_EQ(Actuator(kLowerLid, 188), 255);
    EXPECT_EQ(Actuator(kUpperLid, 189), 80);
    EXPECT_EQ(Actuator(kEyebrow, 189), 0);
}

TEST_F(SpeechMotionTest, SurpriseBendsTheTorsoAndTheBentTorsoLowersTheNod) {
    MakeExpressiveRobot(*rec);
    settings().f0HeadPitchOn = 1;
    const int l = AddLabel(100, 179);
    Column(l, 2) = "!";
    Column(l, 4) = "2";  // surprise type 2: torso 200
    SpeakVowel(*rec, 100, 200);
    GenerateSpeechMotion(*rec, 0, 400);
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.torsoTracks, 0, 99), 190);
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.torsoTracks, 0, 149), 200);
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.torsoTracks, 0, 179), 200);
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.headPitchTracks, 0, 90), 127);
    // The speech alone would give 127 + 24 = 151. The torso stands 10 units beyond its resting 190
    // here, and the head pitch comes out 5 lower.
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.headPitchTracks, 0, 160),
              151 - 5);
    // Back at rest 100 frames after the surprise.
    EXPECT_EQ(kelvora::testing::MotionAt(rec->motion, rec->motion.torsoTracks, 0, 281), 190);
    EXPECT_EQ(rec->options.surpriseActive, 0);
}

// --- Blinks ----------------------------------------------------------------

TEST_F(SpeechMotionTest, BlinkClosesTheEyesForElevenFramesEveryInterval) {
    MakeExpressiveRobot(*rec);
    GenerateSpeechMotion(*rec, 0, kSpeechFrames - 1);
    // Blinks fall on multiples of the interval counted from frame 0 of the recording, not from the
    // start of the call. The next test but one relies on this: its call starts at 490 and the
    // blink still begins at 500.
    for (int start : {500, 1000}) {
        EXPECT_EQ(Actuator(kUpperLid, start - 1), 80) << start;
        for (int f = start; f <= start + 10; ++f) {
            EXPECT_EQ(Actuator(kUpperLid, f), 255) << f;
            EXPECT_EQ(Actuator(kLowerLid, f), 255) << f;
        }
        EXPECT_EQ(Actuator(kUpperLid, start + 11), 80) << start;
        EXPECT_EQ(Actuator(kLowerLid, start + 11), 80) << start;
    }
}

TEST_F(SpeechMotionTest, BlinkIntervalShorterThanAFrameBlinksEveryFrame) {
    MakeExpressiveRobot(*rec);
    // A frame lasts 10 ms and this interval is less than one frame, so a new blink is due in each
    // frame and the eyes never reopen. Frame 0 alone stays open.
    settings().blinkInterval = 5;
    GenerateSpeechMotion(*rec, 0, kSpeechFrames - 1);
    EXPECT_EQ(Actuator(kUpperLid, 0), 80);
    for (int f = 1; f < kSpeechFrames; ++f) ASSERT_EQ(Actuator(kUpperLid, f), 255) << f;
}

TEST_F(SpeechMotionTest, BlinkInProgressGoesOnInTheNextCall) {
    MakeExpressiveRobot(*rec);
    // The first call ends five frames into the blink that began at frame 500. The second has to
    // finish the remaining six, 505 to 510, so the progress of a blink must outlive the call.
    GenerateSpeechMotion(*rec, 490, 504);
    GenerateSpeechMotion(*rec, 505, 520);
    for (int f = 505; f <= 510; ++f) EXPECT_EQ(Actuator(kUpperLid, f), 255) << f;
    EXPECT_EQ(Actuator(kUpperLid, 511), 80);
}

// --- Calls and state -------------------------------------------------------

TEST_F(SpeechMotionTest, RefusedRangesLeaveEveryTrackAsItWas) {
    MakeExpressiveRobot(*rec);
    Column(AddLabel(0, 1000), 2) = "ang";
    SpeakVowel(*rec, 0, kSpeechFrames - 1);
    for (int f = 0; f < kSpeechFrames; ++f) {
        // A pattern that differs from frame to frame makes any overwritten entry visible in the
        // comparison.
        rec->motionAux1[f] = rec->motionAux2[f] = rec->motionAux3[f] = static_cast<int16_t>(f % 7);
    }
    settings().f0HeadPitchOn = 1;
    const FeatExtr& r = *rec;
    auto tracksOf = [](const FeatExtr& x) {
        // make_tuple stores copies, so the tracks can be compared with their earlier state.
        // std::tie would hold references that change along with the record, and the comparison
        // would always succeed.
        return std::make_tuple(x.motion.motiontracks, x.motion.emotionTracks,
                               x.motion.lookTargetTracks, x.motion.torsoTracks, x.motion.lipTracks,
                               x.motion.headPitchTracks, x.motion.f0HeadPitch, x.motionAux1,
                               x.motionAux2, x.motionAux3);
    };
    const auto before = tracksOf(r);
    const LipsyncSettings settingsBefore = r.options.lipsync;
    struct Range {
        int first, last;
    };
    // Refused are a single frame, a reversed range, a negative first or last frame, and a last
    // frame equal to the number of frames. The settings must stay unchanged as well.
    for (const Range& range :
         {Range{10, 10}, Range{20, 10}, Range{-1, 100}, Range{0, kSpeechFrames}, Range{5, -1}}) {
        GenerateSpeechMotion(*rec, range.first, range.last);
        EXPECT_TRUE(tracksOf(r) == before) << range.first << ".." << range.last;
        EXPECT_EQ(r.options.lipsync, settingsBefore) << range.first << ".." << range.last;
    }
    // The last frame itself is accepted.
    GenerateSpeechMotion(*rec, kSpeechFrames - 20, kSpeechFrames - 1);
    EXPECT_EQ(kelvora::testing::MotionAt(r.motion, r.motion.emotionTracks, 0, kSpeechFrames - 1),
              0);
    EXPECT_EQ(r.motionAux2[kSpeechFrames - 1], 500);
}

TEST_F(SpeechMotionTest, RecordWithoutTracksIsLeftAlone) {
    // The record has samples but no frame arrays or tracks, so the call must return before it
    // touches either.
    auto bare = std::make_unique<FeatExtr>();
    bare->nstotal = 16000;
    GenerateSpeechMotion(*bare, 0, 50);
    EXPECT_TRUE(bare->motion.lipTracks.empty());
    EXPECT_EQ(bare->options.lipsync, LipsyncSettings{});
}

TEST_F(SpeechMotionTest, EachRecordKeepsItsOwnMouthBetweenCalls) {
    auto other = NewRecording();
    Consonant(*rec, 19);
    GenerateSpeechMotion(*rec, 0, 19);
    // If the mouth state were shared, this silent record would start closing from the 0.3 opening
    // left by the call above, and its first frame would hold 285 instead of 0.
    GenerateSpeechMotion(*other, 0, 19);  // silence
    GenerateSpeechMotion(*rec, 20, 39);
    EXPECT_EQ(rec->motionAux2[19], 300);
    EXPECT_EQ(rec->motionAux2[20], 285);  // carried over from this record's last call
    EXPECT_EQ(other->motionAux2[0], 0);   // the other record never opened its mouth
}

TEST_F(SpeechMotionTest, EachCallClearsTheMotionFlagsButKeepsTheLaughterState) {
    FeatExtrOptions& o = rec->options;
    // No label is present, so nothing but the call itself can clear these flags. The laughter
    // intensity and type are different: they stay until another laughter replaces them.
    o.laughActive = o.surpriseActive = o.angerActive = o.sadnessActive = o.happinessActive =
        o.fearActive = 1;
    settings().laughIntensity = 2;
    settings().laughType = 2;
    GenerateSpeechMotion(*rec, 0, 100);
    EXPECT_EQ(o.laughActive + o.surpriseActive + o.angerActive + o.sadnessActive +
                  o.happinessActive + o.fearActive,
              0);
    EXPECT_EQ(settings().laughIntensity, 2);
    EXPECT_EQ(settings().laughType, 2);
}

}  // namespace
}  // namespace kelvora
