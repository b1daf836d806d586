#include "motion/lipsync_config.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "analysis/record/feat_extr.h"
#include "analysis/record/live_motion_fields.h"
#include "base/member_copy.h"
#include "base/settings_file.h"
#include "motion/robot_type.h"

namespace kelvora {

namespace {

// Actuator numbers index the record's motion tracks.
constexpr const Setting<short>& kActuatorRange = kLipsyncSettings.actuator;
// Characters a number of an actuator list may have.
constexpr size_t kMaxNumberLength = 15;

// Keys whose value is one actuator number.
struct SingleActuatorKey {
    const char* key;
    short LipsyncSettings::*field;
};

// Keys whose value is a list of one or two actuator numbers.
struct PairActuatorKey {
    const char* key;
    short (LipsyncSettings::*field)[2];
};

// "[torso actuator]" is the older name of "[torso pitch actuator]".
constexpr SingleActuatorKey kSingleActuatorKeys[] = {
    {"[jaw actuator]", &LipsyncSettings::jawActuator},
    {"[tongue actuator]", &LipsyncSettings::tongueActuator},
    {"[torso actuator]", &LipsyncSettings::torsoPitchActuator},
    {"[torso pitch actuator]", &LipsyncSettings::torsoPitchActuator},
    {"[torso yaw actuator]", &LipsyncSettings::torsoYawActuator},
    {"[torso roll actuator]", &LipsyncSettings::torsoRollActuator},
    {"[eyeball pitch actuator]", &LipsyncSettings::eyeballPitchActuator},
    {"[upper lip raiser actuator]", &LipsyncSettings::upperLipRaiserActuator},
    {"[lower lip down actuator]", &LipsyncSettings::lowerLipDownActuator},
    {"[nose raiser actuator]", &LipsyncSettings::noseRaiserActuator},
    {"[head yaw actuator]", &LipsyncSettings::headYawActuator},
    {"[head roll actuator]", &LipsyncSettings::headRollActuator},
    {"[arm actuator min]", &LipsyncSettings::armActuatorMin},
    {"[arm actuator max]", &LipsyncSettings::armActuatorMax},
};

constexpr PairActuatorKey kPairActuatorKeys[] = {
    {"[lip corner actuator]", &LipsyncSettings::lipCornerActuators},
    {"[lip protrusion actuator]", &LipsyncSettings::lipProtrusionActuators},
    {"[smile actuator]", &LipsyncSettings::smileActuators},
    {"[eyebrow actuator]", &LipsyncSettings::eyebrowActuators},
    {"[eyelid upper actuator]", &LipsyncSettings::eyelidUpperActuators},
    {"[eyelid lower actuator]", &LipsyncSettings::eyelidLowerActuators},
    {"[eyeball yaw actuator]", &LipsyncSettings::eyeballYawActuators},
    {"[eye corner down actuator]", &LipsyncSettings::eyeCornerDownActuators},
    {"[inner eyebrow raiser actuator]", &LipsyncSettings::innerEyebrowRaiserActuators},
    {"[inner eyebrow frown actuator]", &LipsyncSettings::innerEyebrowFrownActuators},
    {"[lip corner raiser actuator]", &LipsyncSettings::lipCornerRaiserActuators},
    {"[lip corner down actuator]", &LipsyncSettings::lipCornerDownActuators},
    {"[lip corner back actuator]", &LipsyncSettings::lipCornerBackActuators},
    {"[head pitch actuator]", &LipsyncSettings::headPitchActuators},
};

// Expression values of a robot type (actuator values 0..255). The eyelids at
// rest and in a surprise depend on the idle smile: [0] applies when
// idleSmileDegree is 0 or below, [1] when it is above 0.
constexpr int kKeep = INT_MIN;  // the field keeps its value

struct ExpressionPreset {
    int upperIdle[2];  // [idle smile]
    int lowerIdle[2];
    int upperClosed;
    int lowerClosed;
    int upperSurprise[2][2];  // [surprise level 1, 2][idle smile]
    int lowerSurprise[2][2];
    int upperLaugh[2];  // laughter intensity 1, 2
    int lowerLaugh[2];
    int smileLevels[3];      // smile level 1 to 3
    int torsoLaugh[2];       // laughter type 1, 2
    int torsoSurprise[2];    // surprise type 1, 2
    int eyebrowSurprise[2];  // surprise level 1, 2
};

constexpr ExpressionPreset kTomsaPreset = {.upperIdle = {128, 140},
                                           .lowerIdle = {0, 80},
                                           .upperClosed = 255,
                                           .lowerClosed = 255,
                                           .upperSurprise = {{50, 100}, {25, 50}},
                                           .lowerSurprise = {{0, 30}, {0, 0}},
                                           .upperLaugh = {175, 200},
                                           .lowerLaugh = {150, 255},
                                           .smileLevels = {127, 255, 255},
                                           .torsoLaugh = {70, 0},
                                           .torsoSurprise = {160, 200},
                                           .eyebrowSurprise = {127, 255}};
constexpr ExpressionPreset kTomsa2Preset = {.upperIdle = {70, 80},
                                            .lowerIdle = {0, 80},
                                            .upperClosed = 255,
                                            .lowerClosed = 255,
                                            .upperSurprise = {{30, 70}, {0, 30}},
                                            .lowerSurprise = {{0, 30}, {0, 0}},
                                            .upperLaugh = {127, 180},
                                            .lowerLaugh = {150, 255},
                                            .smileLevels = {127, 255, 255},
                                            .torsoLaugh = {70, 0},
                                            .torsoSurprise = {160, 200},
                                            .eyebrowSurprise = {127, 255}};
constexpr ExpressionPreset kBimmoPreset = {.upperIdle = {50, 70},
                                           .lowerIdle = {0, 80},
                                           .upperClosed = 255,
                                           .lowerClosed = 255,
                                           .upperSurprise = {{15, 30}, {0, 0}},
                                           .lowerSurprise = {{0, 15}, {0, 0}},
                                           .upperLaugh = {90, 140},
                                           .lowerLaugh = {100, 140},
                                           .smileLevels = {80, 150, 255},
                                           .torsoLaugh = {150, 70},
                                           .torsoSurprise = {240, 255},
                                           .eyebrowSurprise = {kKeep, kKeep}};
constexpr ExpressionPreset kHalvinexJ5Preset = {.upperIdle = {80, 100},
                                                .lowerIdle = {0, 40},
                                                .upperClosed = 255,
                                                .lowerClosed = 128,
                                                .upperSurprise = {{80, 70}, {40, 35}},
                                                .lowerSurprise = {{0, 30}, {0, 20}},
                                                .upperLaugh = {60, 100},
                                                .lowerLaugh = {100, 100},
                                                .smileLevels = {128, 255, 255},
                                                .torsoLaugh = {kKeep, kKeep},
                                                .torsoSurprise = {kKeep, kKeep},
                                                .eyebrowSurprise = {kKeep, kKeep}};
constexpr ExpressionPreset kDreminPreset = {.upperIdle = {64, 128},
                                            .lowerIdle = {0, 64},
                                            .upperClosed = 150,
                                            .lowerClosed = 64,
                                            .upperSurprise = {{40, 50}, {10, 30}},
                                            .lowerSurprise = {{0, 30}, {0, 0}},
                                            .upperLaugh = {90, 130},
                                            .lowerLaugh = {70, 180},
                                            .smileLevels = {64, 90, 128},
                                            .torsoLaugh = {kKeep, kKeep},
                                            .torsoSurprise = {kKeep, kKeep},
                                            .eyebrowSurprise = {64, 128}};

const ExpressionPreset* PresetOf(int robotType) {
    switch (robotType) {
        case kRobotTomsa:
            return &kTomsaPreset;
        case kRobotTomsa2:
            return &kTomsa2Preset;
        case kRobotBimmo:
        case kRobotBimmo1:
        case kRobotAndroidN:
            return &kBimmoPreset;
        case kRobotHalvinexJ5:
            return &kHalvinexJ5Preset;
        case kRobotDremin:
            return &kDreminPreset;
        default:
            return nullptr;
    }
}

bool IsLurva(int robotType) {
    return robotType == kRobotLurva || robotType == kRobotLurva2 || robotType == kRobotLurva3;
}

// The eye axes of the lurva robots at rest, gaze axes 5 to 11, degrees.
void SetLurvaGazeAxes(LipsyncSettings& s) {
    constexpr int kRest[] = {0, -10, 12, 80, -4, -80, 4};
    std::copy(std::begin(kRest), std::end(kRest), s.gazeAxes + 5);
}

void SetUnlessKept(int& field, int value) {
    if (value != kKeep) field = value;
}

void ApplyPreset(const ExpressionPreset& p, bool idleSmile, LipsyncSettings& s) {
    const int v = idleSmile ? 1 : 0;
    s.eyelidUpperIdle = p.upperIdle[v];
    s.eyelidLowerIdle = p.lowerIdle[v];
    s.eyelidUpperClosed = p.upperClosed;
    s.eyelidLowerClosed = p.lowerClosed;
    for (int level = 0; level < 2; ++level) {
        s.eyelidUpperSurprise[level] = p.upperSurprise[level][v];
        s.eyelidLowerSurprise[level] = p.lowerSurprise[level][v];
        s.eyelidUpperLaugh[level] = p.upperLaugh[level];
        s.eyelidLowerLaugh[level] = p.lowerLaugh[level];
        SetUnlessKept(s.torsoLaugh[level], p.torsoLaugh[level]);
        SetUnlessKept(s.torsoSurprise[level], p.torsoSurprise[level]);
        SetUnlessKept(s.eyebrowSurprise[level], p.eyebrowSurprise[level]);
    }
    std::copy(std::begin(p.smileLevels), std::end(p.smileLevels), s.smileLevels);
}

// The live motion state, which a read leaves as it is: what the motion
// generator, the gaze, smile and blink operations and the motion commands
// change while the program runs.
void KeepLiveState(const LipsyncSettings& live, LipsyncSettings& s) {
    std::copy(live.gazeAxes + 5, live.gazeAxes + LipsyncSettings::kGazeAxes, s.gazeAxes + 5);
    std::copy(std::begin(live.axisSpeeds), std::end(live.axisSpeeds), s.axisSpeeds);
    CopyMembers(s, live, kCarriedMotionFields);
    CopyMembers(s, live, kGeneratorStateFields);
    CopyMembers(s, live, kGazeAndSmileFields);
}

// Every setting the file owns back to its default: gaze axes 0 to 4 (and the
// eye axes of the lurva robots), the two commanded targets, the actuators,
// the expression values and the tuning.
void RestoreDefaults(LipsyncSettings& s, int robotType) {
    const LipsyncSettings live = s;
    s = LipsyncSettings{};
    KeepLiveState(live, s);
    if (IsLurva(robotType)) SetLurvaGazeAxes(s);
}

// Calls apply with each value of key, in file order.
template <class Apply>
void ForEachValue(const SettingsFile& file, std::string_view key, Apply apply) {
    for (const std::string& value : file.Values(key)) apply(value);
}

// A real number that fits a float; anything else (no number, infinity, NaN,
// out of range) reads as 0 and so meets the key's limit.
float FloatValue(const std::string& text) {
    double d = ParseDouble(text);
    return std::fabs(d) <= FLT_MAX ? static_cast<float>(d) : 0.0f;
}

double DoubleValue(const std::string& text) {
    double d = ParseDouble(text);
    return std::isfinite(d) ? d : 0.0;
}

// A number of an actuator list, stored when not below the actuator range; a
// longer text than a number may have is left out.
void StoreListNumber(std::string_view token, short& out) {
    if (token.size() > kMaxNumberLength) return;
    short value = ParseInt16(token);
    if (value >= kActuatorRange.low) out = value;
}

// An actuator number from the file: stored when not below the range, and
// never one past the motion tracks it indexes.
// `path` is null when the read is quiet.
void StoreActuator(short number, short& field, std::string_view key, const char* path) {
    if (number < kActuatorRange.low) return;
    if (number > kActuatorRange.high) {
        if (path != nullptr)
            std::fprintf(stderr, "%s: %.*s %d ignored: actuator numbers are %d to %d\n", path,
                         static_cast<int>(key.size()), key.data(), number, kActuatorRange.low,
                         kActuatorRange.high);
        return;
    }
    field = number;
}

void ReadActuators(const SettingsFile& file, const char* path, LipsyncSettings& s) {
    for (const SingleActuatorKey& k : kSingleActuatorKeys) {
        ForEachValue(file, k.key, [&](const std::string& v) {
            StoreActuator(ParseInt16(v), s.*k.field, k.key, path);
        });
    }
    for (const PairActuatorKey& k : kPairActuatorKeys) {
        ForEachValue(file, k.key, [&](const std::string& v) {
            short numbers[2] = {0, 0};
            ParseNumberList(v, numbers[0], numbers[1]);
            for (int i = 0; i < 2; ++i) StoreActuator(numbers[i], (s.*k.field)[i], k.key, path);
        });
    }
}

int IntValue(const std::string& text) {
    return ParseInt(text);
}

short Int16Value(const std::string& text) {
    return ParseInt16(text);
}

// "[laugh length]": the file gives ms, the field holds 10-ms frames.
int LaughLengthValue(const std::string& text) {
    return ParseInt(text) / 10;
}

// What becomes of a parsed value: held inside the key's range, replaced by the
// key's default outside it, or stored (held) only when not below the range.
enum class Rule { kHeld, kOrDefault, kAtLeast };

// A key of the speaker, rest, blink and command settings and the field it
// fills; the field's default is its own initialiser, from the same Setting.
template <class T>
struct TuningKey {
    const Setting<T>* setting;
    T LipsyncSettings::*field;
    Rule rule;
    T (*parse)(const std::string&);
};

constexpr const LipsyncSettingsTable& kTable = kLipsyncSettings;

constexpr TuningKey<float> kFloatKeys[] = {
    {&kTable.centerF1, &LipsyncSettings::centerF1, Rule::kHeld, FloatValue},
    {&kTable.centerF0, &LipsyncSettings::centerF0, Rule::kOrDefault, FloatValue},
    {&kTable.f0HeadPitchScale, &LipsyncSettings::f0HeadPitchScale, Rule::kOrDefault, FloatValue},
};
constexpr TuningKey<int> kIntKeys[] = {
    {&kTable.f0HeadPitchOn, &LipsyncSettings::f0HeadPitchOn, Rule::kHeld, IntValue},
    {&kTable.laughLength, &LipsyncSettings::laughLength, Rule::kHeld, LaughLengthValue},
    {&kTable.idleSmileDegree, &LipsyncSettings::idleSmileDegree, Rule::kHeld, IntValue},
    {&kTable.idleHeadPitch, &LipsyncSettings::idleHeadPitch, Rule::kOrDefault, IntValue},
    {&kTable.idleTorsoPitch, &LipsyncSettings::idleTorsoPitch, Rule::kOrDefault, IntValue},
    {&kTable.blinkInterval, &LipsyncSettings::blinkInterval, Rule::kOrDefault, IntValue},
    {&kTable.gazeBlinkDur, &LipsyncSettings::gazeBlinkDur, Rule::kOrDefault, IntValue},
    {&kTable.idleBlinkDur, &LipsyncSettings::idleBlinkDur, Rule::kOrDefault, IntValue},
};
constexpr TuningKey<short> kShortKeys[] = {
    {&kTable.maxLipHeight, &LipsyncSettings::maxLipHeight, Rule::kAtLeast, Int16Value},
    {&kTable.axisPriority, &LipsyncSettings::axisPriority, Rule::kAtLeast, Int16Value},
    {&kTable.axisKeepTime, &LipsyncSettings::axisKeepTime, Rule::kAtLeast, Int16Value},
    {&kTable.motionSamplingInterval, &LipsyncSettings::motionSamplingInterval, Rule::kAtLeast,
     Int16Value},
};
constexpr TuningKey<double> kDoubleKeys[] = {
    {&kTable.blinkAvgRange, &LipsyncSettings::blinkAvgRange, Rule::kOrDefault, DoubleValue},
};

// Each value of each key in file order, parsed and taken by the key's rule.
template <class T, size_t N>
void ReadTuning(const SettingsFile& file, const TuningKey<T> (&keys)[N], LipsyncSettings& s) {
    for (const TuningKey<T>& k : keys) {
        T& field = s.*k.field;
        ForEachValue(file, k.setting->key, [&](const std::string& v) {
            const T value = k.parse(v);
            switch (k.rule) {
                case Rule::kHeld:
                    field = k.setting->Held(value);
                    break;
                case Rule::kOrDefault:
                    field = k.setting->OrDefault(value);
                    break;
                case Rule::kAtLeast:
                    if (value >= k.setting->low) field = k.setting->Held(value);
                    break;
            }
        });
    }
}

void ReadTuning(const SettingsFile& file, LipsyncSettings& s) {
    ReadTuning(file, kFloatKeys, s);
    ReadTuning(file, kIntKeys, s);
    ReadTuning(file, kShortKeys, s);
    ReadTuning(file, kDoubleKeys, s);
}

void PrintSummary(const FeatExtr& rec, const std::string& path) {
    const LipsyncSettings& s = rec.options.lipsync;
    std::fprintf(stderr, "config file: %s\n", path.c_str());
    std::fprintf(stderr, "[center F0] = %.1f (100 for male, 200 for female, 250 for children)\n",
                 s.centerF0);
    std::fprintf(stderr, "[F0 headpitch scaling factor] = %.1f (default = 5)\n",
                 s.f0HeadPitchScale);
    std::fprintf(
        stderr,
        "[center F1] = %.1f (440 ~ 490 for male, 540 ~ 600 for female, 580 ~ 640 for children )\n",
        s.centerF1);
    std::fprintf(stderr,
                 "[power threshold] = %d (-100 for automatic threshold, 40 dB default: depends on "
                 "mic gain)\n",
                 rec.options.powerThresholdSetting);
    std::fprintf(stderr, "[jaw actuator] = %d (4 for pendrock, 6 for halvinex )\n", s.jawActuator);
    std::fprintf(stderr, "[lip corner actuator] = %d (-1: don't use, 7 for halvinexF )\n",
                 s.lipCornerActuators[0]);
    std::fprintf(stderr, "[lip protrusion actuator] = %d (-1: don't use, 11 for TOMSA )\n",
                 s.lipProtrusionActuators[0]);
    std::fprintf(stderr, "[max lip height] = %d (max 255: constraint amount of lip height )\n",
                 s.maxLipHeight);
    std::fprintf(stderr, "[head pitch actuator] = %d (6 for pendrock, ? for halvinex )\n",
                 s.headPitchActuators[0]);
    std::fprintf(stderr, "[head pitch actuator] = %d (2 actuators for head pitch)\n",
                 s.headPitchActuators[1]);
    std::fprintf(stderr, "[tongue actuator] = %d (-1: don't use, 15 for TOMSA )\n",
                 s.tongueActuator);
    std::fprintf(stderr, "---------\n");
}

}  // namespace

void ParseNumberList(std::string_view text, short& first, short& second) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const size_t firstEnd = std::min(text.find_first_of(", #\n\t"), text.size());
    StoreListNumber(text.substr(0, firstEnd), first);
    // Only a comma leads to a second number; any other end closes the list.
    if (firstEnd == text.size() || text[firstEnd] != ',') return;
    std::string_view rest = text.substr(firstEnd + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    StoreListNumber(rest.substr(0, std::min(rest.find_first_of(" #\n\t"), rest.size())), second);
}

void SetRobotActuatorDefaults(FeatExtr& rec) {
    LipsyncSettings& s = rec.options.lipsync;
    if (const ExpressionPreset* preset = PresetOf(rec.robotType))
        ApplyPreset(*preset, s.idleSmileDegree > 0, s);
    if (IsLurva(rec.robotType)) {
        SetLurvaGazeAxes(s);
        if (rec.robotType != kRobotLurva2) {
            s.eyelidUpperIdle = 2;
            s.eyelidUpperClosed = 20;
        }
    }
}

int ReadLipsyncConfig(FeatExtr& rec, const std::string& path, LipsyncReport report) {
    LipsyncSettings& s = rec.options.lipsync;
    RestoreDefaults(s, rec.robotType);
    SettingsFile file;
    if (!file.Open(path)) return -1;
    ReadTuning(file, s);
    const bool quiet = report == LipsyncReport::kQuiet;
    ReadActuators(file, quiet ? nullptr : path.c_str(), s);
    SetRobotActuatorDefaults(rec);
    if (!quiet) PrintSummary(rec, path);
    return 0;
}

}  // namespace kelvora
