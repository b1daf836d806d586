#include "motion/speech_motion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/motion_track_sizing.h"
#include "base/settings_file.h"
#include "motion/robot_type.h"
#include "platform/text/japanese_text.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_tags.h"

namespace kelvora {

namespace {

constexpr int16_t kUndef = kUndefinedTrackValue;
constexpr int kMaxActuator = MotionTracks::kActuators - 1;
constexpr int kEmotionKinds = 4;   // anger, sadness, happiness, fear
constexpr int kSmoothingHalf = 4;  // the lip and head tracks average frames g-4..g+4
constexpr int kBlinkFrames = 10;   // frames a blink stays closed after the frame that starts it
constexpr int kLaughRise = 150;    // frames the torso takes to reach the laughter target
constexpr int kLaughReturn = 200;  // frames of the way back
constexpr int kSurpriseRise = 50;
constexpr int kSurpriseReturn = 100;
constexpr int kFaceFade = 50;  // frames the eyebrow and eyelids take to settle after a surprise
constexpr int kClosingSlowFrames =
    30;  // lip spreading relaxes faster after this many frames without formants

// Angle of the mouth-opening axis in the (F2, F1) distance plane: 75 degrees.
constexpr double kOpeningAngle = 1.3089969389957472;

// --- Shared helpers --------------------------------------------------------

// R(n, T): rises from 0 at n = 0 to 1 at n = T.
double RampUp(double n, double t) {
    return (1.0 - std::cos(std::numbers::pi * n / t)) / 2.0;
}
// F(n, T): falls from 1 at n = 0 to 0 at n = T.
double RampDown(double n, double t) {
    return (1.0 + std::cos(std::numbers::pi * n / t)) / 2.0;
}

int16_t ToTrack(int v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// An actuator value: truncated and held to 0..255.
int ActuatorValue(double v) {
    return static_cast<int>(std::clamp(std::trunc(v), 0.0, 255.0));
}

// Entry f of track k of a motion group, which takes its frames when first
// written (the guard, TracksHold, has checked that they reach f).
void PutMotion(FeatExtr& rec, std::vector<FrameTrack>& group, int k, int f, int value) {
    FrameTrack* t = MotionTrackToWrite(rec.motion, group, k);
    if (t != nullptr && static_cast<size_t>(f) < t->size()) (*t)[f] = ToTrack(value);
}

// Entry f of track k of a motion group as written, the group's fill where
// nothing was.
int MotionValue(const FeatExtr& rec, const std::vector<FrameTrack>& group, int k, int f) {
    return ViewMotionTrack(rec.motion, group, k)[static_cast<size_t>(f)];
}

// Writes an actuator track; a robot without the actuator (number below 1) gets
// nothing, nor does a track without frames (a parameter-file run keeps none).
void PutActuator(FeatExtr& rec, short actuator, int f, int value) {
    if (actuator < 1 || actuator > kMaxActuator) return;
    FrameTrack* t = MotionTrackToWrite(rec.motion, rec.motion.motiontracks, actuator);
    if (t != nullptr && static_cast<size_t>(f) < t->size()) (*t)[f] = ToTrack(value);
}

void PutEyelids(FeatExtr& rec, int f, int upper, int lower) {
    const LipsyncSettings& s = rec.options.lipsync;
    PutActuator(rec, s.eyelidUpperActuators[0], f, upper);
    PutActuator(rec, s.eyelidLowerActuators[0], f, lower);
}

void PutClosedEyes(FeatExtr& rec, int f) {
    const LipsyncSettings& s = rec.options.lipsync;
    PutEyelids(rec, f, s.eyelidUpperClosed, s.eyelidLowerClosed);
}

void PutRestingEyes(FeatExtr& rec, int f) {
    const LipsyncSettings& s = rec.options.lipsync;
    PutEyelids(rec, f, s.eyelidUpperIdle, s.eyelidLowerIdle);
}

void PutSmile(FeatExtr& rec, int f, int value) {
    PutActuator(rec, rec.options.lipsync.smileActuators[0], f, value);
}

// Index 0 or 1 of a level, intensity or type that is 1 or 2.
int LevelIndex(int level) {
    return level == 2 ? 1 : 0;
}

bool Contains(const std::string& text, std::string_view mark) {
    return text.find(mark) != std::string::npos;
}

// --- Labels ----------------------------------------------------------------

// The frame of a label time: trunc(t x rate / frame shift).
int LabelFrame(double seconds, const FeatExtr& rec) {
    double f = std::trunc(seconds * rec.sampfreq / rec.frameshift);
    if (std::isnan(f)) return -1;
    return static_cast<int>(
        std::clamp(f, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// The current tier and how many of its labels every column holds.
struct TierView {
    const LabelTier* tier = nullptr;
    int count = 0;
};

TierView CurrentTier() {
    if (curLabelTier < 0 || curLabelTier >= kLabelTierCount) return {};
    const LabelTier& t = labelTiers[curLabelTier];
    size_t n = std::min({static_cast<size_t>(std::max(t.nLabels, 0)), t.ti.size(), t.tf.size(),
                         t.text1.size(), t.labelColumns.size()});
    return {&t, static_cast<int>(n)};
}

// The laughter tags of a transcription text, in its own bytes (CP932).
const std::vector<std::string>& LaughterTags() {
    static const std::vector<std::string> tags = {
        text::Utf8ToCp932("＜笑＞"), text::Utf8ToCp932("<笑>"), text::Utf8ToCp932("<引笑>"),
        text::Utf8ToCp932("<長引笑>")};
    return tags;
}

// A laughter tag starting on a character of the text (never inside a
// double-byte character).
bool HasLaughterTag(std::string_view text) {
    const std::vector<std::string>& tags = LaughterTags();
    for (size_t pos = 0; pos < text.size(); pos += SjisCharLength(text, pos)) {
        if (StartsWithAnyTag(text, pos, tags) != nullptr) return true;
    }
    return false;
}

// Look-at targets of the head-direction marks, mm; the first mark found wins,
// so "ur" looks right.
struct Direction {
    const char* marks[2];
    int x, y, z;
};
constexpr Direction kDirections[] = {
    {{"c", "f"}, 1500, 0, 0},         {{"rd", "dr"}, 1500, 500, -400},
    {{"ld", "dl"}, 1500, -500, -400}, {{"r", nullptr}, 1500, 500, 0},
    {{"l", nullptr}, 1500, -500, 0},  {{"u", nullptr}, 1500, 0, 300},
    {{"d", nullptr}, 1500, 0, -400},
};

// What one label asks of the face and body.
struct LabelMarks {
    int emotion[kEmotionKinds] = {};  // intensity 1 or 2 per kind; 0 = not marked
    int look[3] = {kUndef, kUndef, kUndef};
    int surpriseLevel = 0;  // 0 none, 1 or 2
    int surpriseType = 1;   // 0 to 3
    bool laughter = false;
    int laughIntensity = 1;  // 1 or 2
    int laughType = 1;       // 0 to 2
};

// A number column read as an intensity or level: 1 and 2 stand, anything else
// gives `otherwise`.
int LevelFrom(const std::string& text, int otherwise) {
    int v = ParseInt(text);
    return v == 1 || v == 2 ? v : otherwise;
}

int TypeFrom(const std::string& text, int highest) {
    int v = ParseInt(text);
    return v >= 0 && v <= highest ? v : 1;
}

LabelMarks ReadLabelMarks(const LabelTier& tier, int i) {
    const auto& col = tier.labelColumns[i];
    const std::string &l1 = col[1], &l2 = col[2], &l3 = col[3], &l4 = col[4], &l5 = col[5];
    LabelMarks m;
    const bool emotions[kEmotionKinds] = {
        Contains(l2, "ang") || Contains(l1, "ang") || Contains(l5, "ang"), Contains(l2, "sad"),
        Contains(l2, "hap"), Contains(l2, "fear")};
    for (int k = 0; k < kEmotionKinds; ++k) m.emotion[k] = emotions[k] ? LevelFrom(l3, 2) : 0;

    for (const Direction& d : kDirections) {
        if (Contains(l4, d.marks[0]) || (d.marks[1] != nullptr && Contains(l4, d.marks[1]))) {
            m.look[0] = d.x, m.look[1] = d.y, m.look[2] = d.z;
            break;
        }
    }
    if (Contains(l2, "i4") || Contains(l2, "!") || Contains(l3, "i4") || Contains(l2, "su")) {
        m.surpriseLevel = LevelFrom(l3, 2);
        m.surpriseType = TypeFrom(l4, 3);
    }
    if (HasLaughterTag(tier.text1[i]) || Contains(l1, "wr")) {
        m.laughter = true;
        m.laughIntensity = LevelFrom(l3, 1);
        m.laughType = TypeFrom(l4, 2);
    }
    return m;
}

// --- Phase A: expression from the labels -----------------------------------

// Counters and latched values of one call.
struct ExpressionPass {
    TierView tier;
    int cursor = 0;    // label the frames are compared with
    int marksOf = -1;  // label whose marks `marks` holds
    LabelMarks marks;

    bool laughing = false;  // a label covering the frame carries a laughter mark
    int surpriseLevel = 0;  // of the frame; 0 none
    int surpriseType = 1;   // of the surprise in force

    int laughCount = 0;  // frames of the laughter in progress
    int sinceLaugh = 0;  // frames since the laughter ended
    int lastLaughLength = 0;
    int surpriseCount = 0;
    int sinceSurpriseTorso = 100;
    int sinceSurpriseFace = 100;
    int latchedEyebrow = 0;
    int latchedUpper = 64;
    int latchedLower = 0;
    int latchedTorso = 140;
    int laughTarget = -1;  // torso pitch the laughter bends to
};

// The first label that starts at or after the first frame.
int FirstLabelFrom(const FeatExtr& rec, const TierView& tier, int first) {
    int c = 0;
    while (c < tier.count && LabelFrame(tier.tier->ti[c], rec) < first) ++c;
    return c;
}

// The marks of the label at the cursor when it covers frame f, else null.
const LabelMarks* MarksAt(const FeatExtr& rec, ExpressionPass& p, int f) {
    if (p.cursor >= p.tier.count) return nullptr;
    const LabelTier& t = *p.tier.tier;
    if (f < LabelFrame(t.ti[p.cursor], rec) || f > LabelFrame(t.tf[p.cursor], rec)) return nullptr;
    if (p.marksOf != p.cursor) {
        p.marks = ReadLabelMarks(t, p.cursor);
        p.marksOf = p.cursor;
    }
    return &p.marks;
}

// The cursor moves on by one label once its label has ended.
void AdvanceCursor(const FeatExtr& rec, ExpressionPass& p, int f) {
    if (p.cursor < p.tier.count && LabelFrame(p.tier.tier->tf[p.cursor], rec) < f) ++p.cursor;
}

struct EmotionKind {
    int LipsyncSettings::*level;
    int FeatExtrOptions::*flag;
};
// In the order of emotionTracks.
constexpr EmotionKind kEmotions[kEmotionKinds] = {
    {&LipsyncSettings::emotionAnger, &FeatExtrOptions::angerActive},
    {&LipsyncSettings::emotionSadness, &FeatExtrOptions::sadnessActive},
    {&LipsyncSettings::emotionHappiness, &FeatExtrOptions::happinessActive},
    {&LipsyncSettings::emotionFear, &FeatExtrOptions::fearActive},
};

// Emotion tracks, flags and the emotion in force; the last emotion marked wins.
void ApplyEmotions(FeatExtr& rec, int f, const LabelMarks* marks) {
    FeatExtrOptions& o = rec.options;
    for (int k = 0; k < kEmotionKinds; ++k) {
        const int level = marks != nullptr ? marks->emotion[k] : 0;
        PutMotion(rec, rec.motion.emotionTracks, k, f, level);
        o.*kEmotions[k].flag = level > 0 ? 1 : 0;
        if (level == 0) continue;
        for (int j = 0; j < kEmotionKinds; ++j) o.lipsync.*kEmotions[j].level = j == k ? level : 0;
        o.lipsync.emotionNeutral = 0;
    }
}

void ApplyLookTarget(FeatExtr& rec, int f, const LabelMarks& marks) {
    LipsyncSettings& s = rec.options.lipsync;
    s.lookTargetX = marks.look[0];
    s.lookTargetY = marks.look[1];
    s.lookTargetZ = marks.look[2];
    for (int a = 0; a < 3; ++a) PutMotion(rec, rec.motion.lookTargetTracks, a, f, marks.look[a]);
}

// What the label covering f asks for.
void ReadFrameMarks(FeatExtr& rec, ExpressionPass& p, int f) {
    const LabelMarks* marks = MarksAt(rec, p, f);
    ApplyEmotions(rec, f, marks);
    p.surpriseLevel = 0;
    p.laughing = false;
    if (marks == nullptr) return;
    ApplyLookTarget(rec, f, *marks);
    if (marks->surpriseLevel > 0) {
        p.surpriseLevel = marks->surpriseLevel;
        p.surpriseType = marks->surpriseType;
    }
    if (marks->laughter) {
        LipsyncSettings& s = rec.options.lipsync;
        p.laughing = true;
        s.laughIntensity = marks->laughIntensity;
        s.laughType = marks->laughType;
    }
}

void PutRestingFace(FeatExtr& rec, int f) {
    PutRestingEyes(rec, f);
    PutSmile(rec, f, rec.options.lipsync.idleSmileDegree);
}

void ApplySurpriseFace(FeatExtr& rec, int f, ExpressionPass& p) {
    FeatExtrOptions& o = rec.options;
    const LipsyncSettings& s = o.lipsync;
    if (p.surpriseLevel == 0) {
        ++p.sinceSurpriseTorso;
        ++p.sinceSurpriseFace;
        p.surpriseCount = 0;
        return;
    }
    const int k = LevelIndex(p.surpriseLevel);
    p.latchedEyebrow = s.eyebrowSurprise[k];
    p.latchedUpper = s.eyelidUpperSurprise[k];
    p.latchedLower = s.eyelidLowerSurprise[k];
    PutActuator(rec, s.eyebrowActuators[0], f, p.latchedEyebrow);
    PutEyelids(rec, f, p.latchedUpper, p.latchedLower);
    // A surprise held for 40 frames starts to fade from the face.
    p.sinceSurpriseFace = p.surpriseCount >= 40 ? p.sinceSurpriseFace + 1 : 0;
    if (o.surpriseActive != 1) p.sinceSurpriseTorso = 0;
    ++p.surpriseCount;
    o.surpriseActive = 1;
}

// The smile and eyes after a laughter: held, then (with the end blink) the
// eyes closed for 10 frames, then the smile relaxes by 2 % a frame.
void ApplyAfterLaughterFace(FeatExtr& rec, int f, ExpressionPass& p) {
    LipsyncSettings& s = rec.options.lipsync;
    SpeechMotionCarry& c = s.speechMotion;
    const int k = LevelIndex(s.laughIntensity);
    if (p.sinceLaugh < s.laughLength) {
        c.smileLatch = s.smileLevels[k];
        PutSmile(rec, f, c.smileLatch);
        if (p.surpriseCount == 0) PutEyelids(rec, f, s.eyelidUpperLaugh[k], s.eyelidLowerLaugh[k]);
    } else if (p.sinceLaugh < s.laughLength + 10 && s.endLaughBlink == 1) {
        c.smileLatch = s.smileLevels[k];
        PutSmile(rec, f, c.smileLatch);
        PutClosedEyes(rec, f);
    } else {
        if (c.smileLatch > s.idleSmileDegree) c.smileLatch = static_cast<int>(c.smileLatch * 0.98);
        PutSmile(rec, f, c.smileLatch);
        if (p.surpriseCount == 0) PutRestingEyes(rec, f);
    }
}

void ApplyLaughterFace(FeatExtr& rec, int f, ExpressionPass& p) {
    FeatExtrOptions& o = rec.options;
    LipsyncSettings& s = o.lipsync;
    if (p.laughing) {
        const int k = LevelIndex(s.laughIntensity);
        s.speechMotion.smileLatch = s.smileLevels[k];
        p.latchedUpper = s.eyelidUpperLaugh[k];
        p.latchedLower = s.eyelidLowerLaugh[k];
        PutSmile(rec, f, s.speechMotion.smileLatch);
        PutEyelids(rec, f, p.latchedUpper, p.latchedLower);
        ++p.laughCount;
        if (o.laughActive != 1) p.sinceLaugh = 0;
        o.laughActive = 1;
    } else {
        ++p.sinceLaugh;
        if (p.laughCount > 0) p.lastLaughLength = p.laughCount;
        p.laughCount = 0;
    }
    if (p.sinceLaugh > 0 && o.laughActive) ApplyAfterLaughterFace(rec, f, p);
}

// Torso pitch: written clamped and latched.
void PutTorso(FeatExtr& rec, int f, ExpressionPass& p, double value) {
    p.latchedTorso = ActuatorValue(value);
    PutMotion(rec, rec.motion.torsoTracks, 0, f, p.latchedTorso);
}

// The torso on its way back to rest from its latched value, frame n of t.
void PutReturningTorso(FeatExtr& rec, int f, ExpressionPass& p, int n, int t) {
    const int idle = rec.options.lipsync.idleTorsoPitch;
    PutTorso(rec, f, p, idle + RampDown(n, t) * (p.latchedTorso - idle));
}

// The torso of the frame before f, where a laughter or surprise curve starts.
// A frame never generated (-10000) keeps the start as it was.
int TorsoBefore(const FeatExtr& rec, int f, int start) {
    const int v = MotionValue(rec, rec.motion.torsoTracks, 0, f - 1);
    return v >= 0 && v <= 255 ? v : start;
}

// The first frame of a laughter or surprise restarts its curve from the
// torso of the frame before.
void StartTorsoCurve(const FeatExtr& rec, int f, int count, int& since, int& start) {
    if (count != 1 || f <= 0) return;
    since = 0;
    start = TorsoBefore(rec, f, start);
}

// Robot types with torso expressions.
bool BendsTorso(int robotType) {
    return robotType == kRobotTomsa || robotType == kRobotTomsa2 || robotType == kRobotBimmo ||
           robotType == kRobotBimmo1 || robotType == kRobotAndroidN;
}

// Robots without a laughter posture keep the torso at rest.
int LaughTorsoTarget(const FeatExtr& rec) {
    const LipsyncSettings& s = rec.options.lipsync;
    if (BendsTorso(rec.robotType) && (s.laughType == 1 || s.laughType == 2))
        return s.torsoLaugh[s.laughType - 1];
    return s.idleTorsoPitch;
}

// -1 when the robot has no surprise posture.
int SurpriseTorsoTarget(const FeatExtr& rec, int type) {
    if (!BendsTorso(rec.robotType)) return -1;
    if (type == 3) return 255;
    return rec.options.lipsync.torsoSurprise[LevelIndex(type)];
}

void ApplyLaughterTorso(FeatExtr& rec, int f, ExpressionPass& p) {
    FeatExtrOptions& o = rec.options;
    const LipsyncSettings& s = o.lipsync;
    int& start = o.lipsync.speechMotion.laughTorsoStart;
    if (p.laughCount > 0) {
        StartTorsoCurve(rec, f, p.laughCount, p.sinceLaugh, start);
        p.laughTarget = LaughTorsoTarget(rec);
        const double span = p.laughTarget - start;
        if (p.laughCount <= kLaughRise)
            PutTorso(rec, f, p, start + RampUp(p.laughCount, kLaughRise) * span);
        else if (p.laughCount <= kLaughRise + kLaughReturn)
            PutTorso(rec, f, p, start + RampDown(p.laughCount - kLaughRise, kLaughReturn) * span);
        else
            PutTorso(rec, f, p, s.idleTorsoPitch);
        return;
    }
    if (p.sinceLaugh <= 0 || !o.laughActive) return;
    if (p.lastLaughLength < kLaughReturn) {
        if (p.sinceLaugh < kLaughReturn)
            PutReturningTorso(rec, f, p, p.sinceLaugh, kLaughReturn);
        else
            PutTorso(rec, f, p, s.idleTorsoPitch);
    } else {
        const int n = p.sinceLaugh + p.lastLaughLength;
        if (n <= kLaughRise + kLaughReturn)
            PutTorso(rec, f, p, start + RampUp(n, kLaughReturn) * (p.laughTarget - start));
        else
            PutTorso(rec, f, p, s.idleTorsoPitch);
    }
    if (p.sinceLaugh > s.laughLength + kLaughReturn) {
        PutTorso(rec, f, p, s.idleTorsoPitch);
        o.laughActive = 0;
    }
}

void ApplySurpriseTorso(FeatExtr& rec, int f, ExpressionPass& p) {
    FeatExtrOptions& o = rec.options;
    const LipsyncSettings& s = o.lipsync;
    int& start = o.lipsync.speechMotion.surpriseTorsoStart;
    if (p.surpriseCount > 0) {
        StartTorsoCurve(rec, f, p.surpriseCount, p.sinceSurpriseTorso, start);
        const int target = p.surpriseType == 0 ? -1 : SurpriseTorsoTarget(rec, p.surpriseType);
        if (target >= 0 && p.surpriseCount <= kSurpriseRise)
            PutTorso(rec, f, p, start + RampUp(p.surpriseCount, kSurpriseRise) * (target - start));
        else
            PutTorso(rec, f, p, p.latchedTorso);
        return;
    }
    if (p.sinceSurpriseTorso <= 0 || !o.surpriseActive) return;
    if (p.sinceSurpriseTorso <= kSurpriseReturn) {
        PutReturningTorso(rec, f, p, p.sinceSurpriseTorso, kSurpriseReturn);
    } else {
        PutTorso(rec, f, p, s.idleTorsoPitch);
        o.surpriseActive = 0;
    }
}

void ApplyTorso(FeatExtr& rec, int f, ExpressionPass& p) {
    ApplyLaughterTorso(rec, f, p);
    ApplySurpriseTorso(rec, f, p);
    const FeatExtrOptions& o = rec.options;
    if (!o.laughActive && !o.surpriseActive) PutTorso(rec, f, p, o.lipsync.idleTorsoPitch);
}

// Eyebrow and eyelids settle after a surprise; then, with the end blink, the
// eyes close until 60 frames after it.
void ApplyFaceAfterSurprise(FeatExtr& rec, int f, const ExpressionPass& p) {
    const LipsyncSettings& s = rec.options.lipsync;
    const int n = p.sinceSurpriseFace;
    if (n <= 0) return;
    if (n <= kFaceFade) {
        const double w = RampDown(n, kFaceFade);
        PutActuator(rec, s.eyebrowActuators[0], f, ActuatorValue(w * p.latchedEyebrow));
        PutEyelids(rec, f,
                   ActuatorValue(s.eyelidUpperIdle + w * (p.latchedUpper - s.eyelidUpperIdle)),
                   ActuatorValue(s.eyelidLowerIdle + w * (p.latchedLower - s.eyelidLowerIdle)));
        return;
    }
    PutActuator(rec, s.eyebrowActuators[0], f, 0);
    if (s.eyelidUpperActuators[0] <= 0) return;
    if (n < kFaceFade + 10 && s.endLaughBlink == 1) {
        PutEyelids(rec, f, ActuatorValue(s.eyelidUpperClosed), ActuatorValue(s.eyelidLowerClosed));
    } else if (p.laughCount == 0 && p.sinceLaugh >= s.laughLength + 10) {
        PutEyelids(rec, f, ActuatorValue(s.eyelidUpperIdle), ActuatorValue(s.eyelidLowerIdle));
    }
}

// A blink every blinkInterval: the eyes stay closed for 11 frames. An interval
// shorter than one frame blinks every frame.
void ApplyBlink(FeatExtr& rec, int f) {
    LipsyncSettings& s = rec.options.lipsync;
    const int period = std::max(s.blinkInterval / 10, 1);
    if (f > 0 && f % period == 0) {
        PutClosedEyes(rec, f);
        s.speechMotion.blinkCountdown = kBlinkFrames;
    } else if (s.speechMotion.blinkCountdown > 0) {
        PutClosedEyes(rec, f);
        --s.speechMotion.blinkCountdown;
    }
}

void RunExpressionPhase(FeatExtr& rec, int first, int last) {
    FeatExtrOptions& o = rec.options;
    o.laughActive = o.surpriseActive = 0;
    for (const EmotionKind& e : kEmotions) o.*e.flag = 0;
    SpeechMotionCarry& c = o.lipsync.speechMotion;
    if (c.laughTorsoStart < 0) c.laughTorsoStart = o.lipsync.idleTorsoPitch;
    if (c.surpriseTorsoStart < 0) c.surpriseTorsoStart = o.lipsync.idleTorsoPitch;

    ExpressionPass p;
    p.tier = CurrentTier();
    p.cursor = FirstLabelFrom(rec, p.tier, first);
    for (int f = first; f <= last; ++f) {
        PutRestingFace(rec, f);
        ReadFrameMarks(rec, p, f);
        ApplySurpriseFace(rec, f, p);
        ApplyLaughterFace(rec, f, p);
        ApplyTorso(rec, f, p);
        ApplyFaceAfterSurprise(rec, f, p);
        AdvanceCursor(rec, p, f);
        ApplyBlink(rec, f);
    }
}

// --- Phase B: mouth from the formants --------------------------------------

double Mel(double hz) {
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}

// The vowel model of the speaker: distances of F1 and F2 from their centres
// on a log or mel scale, and the line in the (F1, F2) plane above which a
// frame's formants are not taken as a vowel.
struct MouthModel {
    bool mel = false;
    double f1c = 0.0;
    double f2c = 0.0;
    double f1cScaled = 0.0;  // the centres on the model's scale
    double f2cScaled = 0.0;
    double k = 0.0;  // gain of the distances
    double slope = 0.0;
    double intercept = 0.0;

    double Scale(double hz) const { return mel ? Mel(hz) : std::log10(hz); }
};

MouthModel MakeMouthModel(const LipsyncSettings& s) {
    MouthModel m;
    m.mel = s.melFormantScale == 1;
    m.f1c = s.centerF1;
    m.f2c = 2.9 * m.f1c;
    m.f1cScaled = m.Scale(m.f1c);
    m.f2cScaled = m.Scale(m.f2c);
    m.k = 9.07 - 2.63 * std::log10(m.f1c);
    if (!m.mel) {
        m.slope = (0.9 / m.k) / (std::log10(200.0) - std::log10(4.0 * m.f1c));
        m.intercept = std::log10(m.f2c) + 0.9 / m.k - m.slope * std::log10(200.0);
        return m;
    }
    const double reach = 0.8 / m.k;
    const double anchor = Mel(2.5 * m.f1c);
    m.slope = ((Mel(4000.0) - Mel(500.0)) * std::sin(kOpeningAngle) * reach + Mel(m.f2c) - anchor) /
              (Mel(m.f1c) - (Mel(1500.0) - Mel(200.0)) * std::cos(kOpeningAngle) * reach - anchor);
    m.intercept = anchor * (1.0 - m.slope);
    return m;
}

// F1 and F2 (FFT bins) inside their bands and below the model's line, with
// the sonorant band above its threshold; s1 and s2 receive them on the model's
// scale once the bands are met.
bool UsableFormants(const FeatExtr& rec, const MouthModel& m, int f, int f1, int f2,
                    double hzPerBin, double& s1, double& s2) {
    const int n = rec.framelength;
    if (!(n / 32 < f2 && f2 < n / 4 && n / 80 < f1 && f1 < n / 11)) return false;
    s1 = m.Scale(f1 * hzPerBin);
    s2 = m.Scale(f2 * hzPerBin);
    if (s2 > m.slope * s1 + m.intercept) return false;
    return rec.sonorantPower[f] > rec.options.powerThreshold;
}

// The nod of frame f from its F0, in actuator units from rest: scale units a
// semitone from the speaker's centre, held at an octave either way.
double F0HeadPitch(const FeatExtr& rec, int f) {
    const int v = rec.f0semitone[f];
    if (v <= 0 || rec.f0reliability[f] <= 11) return 0.0;
    const LipsyncSettings& s = rec.options.lipsync;
    const double f0 = std::pow(2.0, (v / 100.0 + 36.37632) / 12.0);
    const double centre = s.centerF0;
    const double scale = s.f0HeadPitchScale;
    if (f0 >= 2.0 * centre) return 12.0 * scale;
    if (f0 <= 0.5 * centre) return -12.0 * scale;
    return (v / 100.0 - (12.0 * std::log2(centre) - 36.37632)) * scale;
}

void RunMouthPhase(FeatExtr& rec, int first, int last) {
    LipsyncSettings& s = rec.options.lipsync;
    SpeechMotionCarry& c = s.speechMotion;
    const MouthModel m = MakeMouthModel(s);
    const double hzPerBin = static_cast<double>(rec.sampfreq) / rec.framelength;
    for (int f = first; f <= last; ++f) {
        const int f1 = rec.formant[0][f], f2 = rec.formant[1][f];
        double headPitch = 0.0;
        rec.motionAux1[f] = 0;
        double s1 = 0.0, s2 = 0.0;
        if (UsableFormants(rec, m, f, f1, f2, hzPerBin, s1, s2)) {
            rec.motionAux1[f] = 1;
            double d1 = s1 - m.f1cScaled;
            double d2 = s2 - m.f2cScaled;
            if (m.mel) d1 /= 2000.0, d2 /= 1500.0;
            const double opening = std::max(
                (std::cos(kOpeningAngle) * d2 + std::sin(kOpeningAngle) * d1) * m.k + 0.5, 0.2);
            headPitch = F0HeadPitch(rec, f);
            // An opening beyond fully open is a formant error: the mouth stays as it was.
            if (opening <= 1.0) {
                c.mouthOpening = opening;
                c.lipSpreading = d2 * m.k;
            }
            c.framesWithoutFormants = 0;
        } else if (rec.highPower[f] > rec.sonorantPower[f] &&
                   rec.highPower[f] > rec.options.powerHfThreshold) {
            c.mouthOpening = 0.3;  // a consonant
            c.framesWithoutFormants = 0;
        } else {
            c.mouthOpening = std::max(c.mouthOpening * 0.95, -0.1);
            c.lipSpreading *= c.framesWithoutFormants < kClosingSlowFrames ? 0.99 : 0.98;
            if (c.framesWithoutFormants < kClosingSlowFrames) ++c.framesWithoutFormants;
        }
        rec.motionAux2[f] = StoreTruncated((c.mouthOpening + 0.0001) * 1000.0);
        rec.motionAux3[f] = StoreTruncated((std::min(c.lipSpreading, 3.2) + 0.0001) * 1000.0);
        rec.motion.f0HeadPitch[f] = StoreTruncated(headPitch + 0.0001);
    }
}

// --- Phases C and D: smoothed lip and head tracks --------------------------

// Mean of the values of t in g-4..g+4 (frames 0..last) that `take` accepts;
// 0 when none is.
template <class Take>
double WindowMean(const FrameTrack& t, int g, int last, Take take) {
    double sum = 0.0;
    int n = 0;
    for (int j = std::max(g - kSmoothingHalf, 0); j <= std::min(g + kSmoothingHalf, last); ++j) {
        if (!take(t[j])) continue;
        sum += t[j];
        ++n;
    }
    return n > 0 ? sum / n : 0.0;
}

bool Defined(int16_t v) {
    return v != kUndef;
}

void RunLipPhase(FeatExtr& rec, int first, int last) {
    const int maxHeight = rec.options.lipsync.maxLipHeight;
    for (int g = first; g <= last; ++g) {
        const double opening = WindowMean(rec.motionAux2, g, last, [](int16_t v) { return v > 0; });
        rec.motion.lipTracks[0][g] = StoreTruncated(opening / 1000.0 * maxHeight);
        // Frames never generated (before a segment) are no spreading value.
        const double spreading = WindowMean(rec.motionAux3, g, last, Defined);
        rec.motion.lipTracks[1][g] =
            ToTrack(std::clamp(127 - static_cast<int>(spreading / -1000.0 * 128.0), 0, 255));
    }
}

void RunHeadPhase(FeatExtr& rec, int first, int last) {
    const LipsyncSettings& s = rec.options.lipsync;
    const FrameTrack& nod = rec.motion.f0HeadPitch;
    for (int g = first; g <= last; ++g) {
        double m = WindowMean(nod, g, last, Defined);
        // The head comes back from a nod no faster than 2 % a frame.
        if (g >= 1 && Defined(nod[g - 1])) {
            const int before = nod[g - 1];
            if (before > 0) m = std::max(m, 0.98 * before);
            if (before < 0) m = std::min(m, 0.98 * before);
        }
        int pitch = static_cast<int>(m) + s.idleHeadPitch;
        // A torso bent back lifts the head less.
        const int torso = MotionValue(rec, rec.motion.torsoTracks, 0, g);
        if (s.torsoPitchActuator > 0 && torso > s.idleTorsoPitch)
            pitch -= (torso - s.idleTorsoPitch) / 2;
        PutMotion(rec, rec.motion.headPitchTracks, 0, g, std::clamp(pitch, 0, 255));
    }
}

// --- Guard -----------------------------------------------------------------

bool Holds(const FrameTrack& t, int last) {
    return t.size() > static_cast<size_t>(last);
}

// The first `tracks` tracks of a group sized on write hold frame `last`,
// written or not.
bool MotionGroupHolds(const MotionTracks& m, const std::vector<FrameTrack>& group, size_t tracks,
                      int last) {
    if (group.size() < tracks) return false;
    for (size_t k = 0; k < tracks; ++k)
        if (ViewMotionTrack(m, group, static_cast<int>(k)).size() <= static_cast<size_t>(last))
            return false;
    return true;
}

bool GroupHolds(const std::vector<FrameTrack>& group, size_t tracks, int last) {
    if (group.size() < tracks) return false;
    for (size_t k = 0; k < tracks; ++k)
        if (!Holds(group[k], last)) return false;
    return true;
}

// Each actuator track holds frame `last` once written, or takes no frames (a
// parameter-file run, where the generator runs for the mouth values alone).
bool ActuatorsHoldOrNone(const MotionTracks& m, int last) {
    if (m.motiontracks.size() < MotionTracks::kActuators) return false;
    for (int k = 0; k < MotionTracks::kActuators; ++k) {
        const size_t frames = ViewMotionTrack(m, m.motiontracks, k).size();
        if (frames != 0 && frames <= static_cast<size_t>(last)) return false;
    }
    return true;
}

bool TracksHold(const FeatExtr& rec, int last) {
    const MotionTracks& m = rec.motion;
    for (const FrameTrack* t :
         {&rec.sonorantPower, &rec.highPower, &rec.f0semitone, &rec.f0reliability, &rec.motionAux1,
          &rec.motionAux2, &rec.motionAux3, &m.f0HeadPitch}) {
        if (!Holds(*t, last)) return false;
    }
    return GroupHolds(rec.formant, 2, last) && ActuatorsHoldOrNone(m, last) &&
           MotionGroupHolds(m, m.emotionTracks, kEmotionKinds, last) &&
           MotionGroupHolds(m, m.lookTargetTracks, 3, last) &&
           MotionGroupHolds(m, m.torsoTracks, 1, last) && GroupHolds(m.lipTracks, 2, last) &&
           MotionGroupHolds(m, m.headPitchTracks, 1, last);
}

}  // namespace

void GenerateSpeechMotion(FeatExtr& rec, int firstFrame, int lastFrame) {
    if (rec.frameshift <= 0 || rec.framelength <= 0 || !(rec.sampfreq > 0.0f)) return;
    if (firstFrame < 0 || lastFrame < 0 || firstFrame >= lastFrame) return;
    if (lastFrame >= FrameCount(rec) || !TracksHold(rec, lastFrame)) return;
    RunExpressionPhase(rec, firstFrame, lastFrame);
    RunMouthPhase(rec, firstFrame, lastFrame);
    RunLipPhase(rec, firstFrame, lastFrame);
    if (rec.options.lipsync.f0HeadPitchOn > 0) RunHeadPhase(rec, firstFrame, lastFrame);
}

}  // namespace kelvora
