// The Motion Input command language and the relay of robot axis lines.
#include "online/robot/motion_input_commands.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "analysis/record/feat_extr.h"
#include "motion/robot_type.h"
#include "online/common/debug_log.h"
#include "online/engine/rec_sound.h"
#include "online/robot/gaze.h"

namespace kelvora {

namespace {

constexpr size_t kWordWidth = 31;  // characters a command word may have
constexpr size_t kLookPrefix = 5;  // "/look" is known by its first five characters
constexpr int kDebugLevelFiles = 1;
constexpr const char* kRelayDebugFile = "test-receivemotion.txt";

// Defaults of the arguments a command may leave out.
constexpr int kDefaultEmotionLevel = 2;
constexpr int kDefaultSmileLevel = 1;
constexpr int kDefaultAversionPriority = 3;
constexpr int kDefaultAversionMs = 1000;
constexpr double kDefaultAversionHeadScale = 0.0;
constexpr int kDefaultLookPriority = 1;
constexpr int kDefaultLookMs = 100;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool IsSeparator(char c) {
    return IsBlank(c) || c == '\n';
}

// The command words; "/look" is tried last, by prefix.
constexpr std::string_view kExactWords[] = {
    "/move",   "/movemulti",   "/movemulti5", "moveaxis",    "moveaxes",
    "/motion", "/blinkmotion", "/gazemotion", "/facemotion", "/lipmotion",
    "/smile",  "/gazemode",    "/emotion",    "/lookaway",
};

// A word: an optional leading "/", then up to a separator or the next "/".
std::string ReadWord(const std::string& text, size_t& at) {
    const size_t start = at;
    if (at < text.size() && text[at] == '/') ++at;
    while (at < text.size() && !IsSeparator(text[at]) && text[at] != '/') ++at;
    return text.substr(start, at - start);
}

// Integers and decimals as the C library reads them: malformed text gives 0.
int Int(const std::vector<std::string>& args, size_t i, int fallback) {
    return i < args.size() ? std::atoi(args[i].c_str()) : fallback;
}
double Real(const std::vector<std::string>& args, size_t i, double fallback) {
    return i < args.size() ? std::atof(args[i].c_str()) : fallback;
}
std::string Text(const std::vector<std::string>& args, size_t i) {
    return i < args.size() ? args[i] : std::string();
}

// What the parse of one text works on.
struct Parse {
    RecSound& engine;
    LipsyncSettings& own;  // the analysis record of the engine's channel
    std::vector<MotionAnswer> answers;
};

// ---- "/move" and its sisters.

// Where each wire axis 0..13 is stored and the range it is cut to.
struct WireAxis {
    int gazeAxis;  // entry of gazeAxes; -1 for the two further targets
    int low, high;
};
constexpr WireAxis kWireAxes[LipsyncSettings::kWireAxes] = {
    {3, -12, 12},  {4, -60, 60}, {8, -90, 90}, {9, -45, 25}, {10, -90, 90},
    {11, -25, 45}, {0, -18, 20}, {2, -12, 12}, {1, -80, 80}, {5, -18, 22},
    {6, -30, 18},  {7, -18, 30}, {-1, 1, 30},  {-1, 6, 25},
};
constexpr int kEyelidWireAxis = 12;

void MoveAxis(Parse& p, int axis, int value, int speed) {
    if (axis < 0 || axis >= LipsyncSettings::kWireAxes) return;
    const WireAxis& w = kWireAxes[axis];
    value = std::clamp(value, w.low, w.high);
    // Record 0's gaze axes are shared with the look-at on the motion timer.
    std::lock_guard lock(p.engine.gazeMutex);
    if (w.gazeAxis >= 0)
        p.own.gazeAxes[w.gazeAxis] = value;
    else if (axis == kEyelidWireAxis)
        p.own.eyelidTarget = value;
    else
        p.own.mouthTarget = value;
    p.own.axisSpeeds[axis] = speed;
}

// Groups of `width` arguments: axis, value, speed and (for width 5) two
// numbers that are read and ignored. An incomplete last group does nothing.
void Move(Parse& p, const MotionCommand& c, size_t width) {
    if (p.engine.motionInput.format != kRobotLurva) return;
    for (size_t i = 0; i + 3 <= c.args.size(); i += width)
        MoveAxis(p, Int(c.args, i, 0), Int(c.args, i + 1, 0), Int(c.args, i + 2, 0));
}

// ---- Switches: "on" and "off" set them, anything else leaves them; the
// answer repeats the argument as sent.

void Switch(Parse& p, const MotionCommand& c, std::atomic<int32_t>& field) {
    const std::string arg = Text(c.args, 0);
    if (arg == "on") field = 1;
    if (arg == "off") field = 0;
    p.answers.push_back({MotionAnswer::To::kSender, c.word + " state " + arg + "\n"});
}

bool FaceAllowed(const RecSound& r) {
    return r.motionOn != 0 && r.faceMotionOn != 0;
}
bool GazeAllowed(const RecSound& r) {
    return r.motionOn != 0 && r.gazeMotionOn != 0;
}

void Smile(Parse& p, const MotionCommand& c) {
    if (!FaceAllowed(p.engine)) return;
    const std::string how = Text(c.args, 0);
    if (how == "start") p.engine.SetSmileMode(Int(c.args, 1, kDefaultSmileLevel));
    if (how == "end") p.engine.SetSmileMode(0);
}

void GazeMode(Parse& p, const MotionCommand& c) {
    const std::string arg = Text(c.args, 0);
    if (arg == "1" || arg == "2" || arg == "3") p.engine.gazeMode = arg[0] - '0';
    p.answers.push_back({MotionAnswer::To::kOtherClients, "/gazemode " + arg + "\n"});
}

// The four basic emotions exclude each other; surprise and disgust stand alone.
void Emotion(Parse& p, const MotionCommand& c) {
    if (!FaceAllowed(p.engine)) return;
    const std::string name = Text(c.args, 0);
    const int level = Int(c.args, 1, kDefaultEmotionLevel);
    LipsyncSettings& s = p.own;
    int* const basic[] = {&s.emotionAnger, &s.emotionHappiness, &s.emotionSadness, &s.emotionFear};
    const std::string_view basicNames[] = {"anger", "happy", "sad", "fear"};
    for (size_t i = 0; i < std::size(basic); ++i) {
        if (name != basicNames[i]) continue;
        for (int* e : basic) *e = 0;
        *basic[i] = level;
        s.emotionNeutral = level < 1 ? 1 : 0;
        return;
    }
    if (name == "surprise") s.emotionSurprise = level;
    if (name == "disgust") s.emotionDisgust = level;
    if (name == "neutral") {
        s.emotionNeutral = level;
        s.emotionAnger = s.emotionSadness = s.emotionHappiness = 0;
        s.emotionSurprise = s.emotionDisgust = 0;
    }
}

void LookAway(Parse& p, const MotionCommand& c) {
    RecSound& r = p.engine;
    if (!GazeAllowed(r)) return;
    const std::string direction = Text(c.args, 0);
    r.AvertGaze(direction, Int(c.args, 1, kDefaultAversionPriority),
                Int(c.args, 2, kDefaultAversionMs), 1, 1.0,
                Real(c.args, 3, kDefaultAversionHeadScale), 0.0);
    r.lastAversionDirection = direction;
}

// Where a robot's look-at origin sits (mm) and how it shares a look between
// head and eyes by default.
struct LookGeometry {
    int xOffset, zOffset;
    double weights[3];
};
LookGeometry LookGeometryOf(int robotType) {
    if (robotType == kRobotLurva || robotType == kRobotLurva2 || robotType == kRobotLurva3)
        return {100, 955, {0.2, 0.5, 0.3}};
    if (robotType == kRobotDremin) return {0, 1150, {0.5, 0.5, 0.0}};
    return {0, 900, {0.33333, 0.33333, 0.33333}};
}

void Look(Parse& p, const MotionCommand& c) {
    RecSound& r = p.engine;
    if (!GazeAllowed(r)) return;
    const LookGeometry g = LookGeometryOf(r.robot.format);
    const int x = Int(c.args, 0, 0), y = Int(c.args, 1, 0), z = Int(c.args, 2, 0);
    const int priority = Int(c.args, 6, kDefaultLookPriority);
    LookTarget target{static_cast<double>(x - g.xOffset),
                      static_cast<double>(y),
                      static_cast<double>(z - g.zOffset),
                      {Real(c.args, 3, g.weights[0]), Real(c.args, 4, g.weights[1]),
                       Real(c.args, 5, g.weights[2])}};
    {
        std::lock_guard lock(r.gazeMutex);
        LipsyncSettings& gaze = myFeatExtr[0].options.lipsync;
        if (gaze.aversionPriority > priority) return;
        r.lookTarget = target;
        gaze.aversionPriority = priority;
        gaze.aversionDuration = Int(c.args, 7, kDefaultLookMs);
    }
    const std::string event = "look\t" + std::to_string(static_cast<int>(target.x)) + "\t" +
                              std::to_string(static_cast<int>(target.y)) + "\t" +
                              std::to_string(static_cast<int>(target.z));
    LogMotionEvent(r, GazeNowSeconds(), event.c_str());
}

void Apply(Parse& p, const MotionCommand& c) {
    RecSound& r = p.engine;
    const std::string& w = c.word;
    if (w == "/move" || w == "/movemulti") return Move(p, c, 3);
    if (w == "/movemulti5") return Move(p, c, 5);
    if (w == "/motion") return Switch(p, c, r.motionOn);
    if (w == "/blinkmotion") return Switch(p, c, r.sendIdleMotion);
    if (w == "/gazemotion") return Switch(p, c, r.gazeMotionOn);
    if (w == "/facemotion") return Switch(p, c, r.faceMotionOn);
    if (w == "/lipmotion") return Switch(p, c, r.lipMotionOn);
    if (w == "/smile") return Smile(p, c);
    if (w == "/gazemode") return GazeMode(p, c);
    if (w == "/emotion") return Emotion(p, c);
    if (w == "/lookaway") return LookAway(p, c);
    if (w.compare(0, kLookPrefix, "/look") == 0) return Look(p, c);
    // "moveaxis" and "moveaxes" are read and ignored.
}

// The first word of a line, after leading blanks.
std::string_view FirstWord(std::string_view line) {
    size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && !IsSeparator(line[end])) ++end;
    return line.substr(at, end - at);
}

}  // namespace

bool IsMotionCommandWord(std::string_view word) {
    if (word.empty() || word.size() > kWordWidth) return false;
    if (std::find(std::begin(kExactWords), std::end(kExactWords), word) != std::end(kExactWords))
        return true;
    return word.compare(0, kLookPrefix, "/look") == 0;
}

std::vector<MotionCommand> TakeMotionCommands(std::string& text) {
    std::vector<MotionCommand> commands;
    size_t at = 0;
    for (;;) {
        while (at < text.size() && IsSeparator(text[at])) ++at;
        if (at >= text.size()) break;
        MotionCommand c{ReadWord(text, at), {}};
        if (!IsMotionCommandWord(c.word)) break;  // the rest goes without effect
        // Arguments up to the newline (taken) or the next "/" (left for the next command).
        for (;;) {
            while (at < text.size() && IsBlank(text[at])) ++at;
            if (at >= text.size() || text[at] == '/') break;
            if (text[at] == '\n') {
                ++at;
                break;
            }
            const size_t start = at;
            while (at < text.size() && !IsSeparator(text[at]) && text[at] != '/') ++at;
            c.args.push_back(text.substr(start, at - start));
        }
        commands.push_back(std::move(c));
    }
    text.clear();
    return commands;
}

bool InterpretsMotionLanguage(int motionInputFormat) {
    return motionInputFormat == kRobotLurva || motionInputFormat == kRobotLurva2 ||
           motionInputFormat == kRobotLurva3;
}

std::string TakeRobotRelay(std::string& text, int* dropped) {
    std::string relay;
    int left = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t newline = text.find('\n', at);
        const size_t end = newline == std::string::npos ? text.size() : newline + 1;
        const std::string_view line(text.data() + at, end - at);
        const std::string_view word = FirstWord(line);
        if (word == "moveaxis" || word == "moveaxes")
            relay.append(line);
        else if (!word.empty())
            ++left;
        at = end;
    }
    text.clear();
    if (dropped != nullptr) *dropped = left;
    return relay;
}

std::vector<MotionAnswer> ApplyMotionInput(RecSound& engine, std::string& text) {
    Parse p{engine,
            myFeatExtr[std::clamp(engine.channel, 0, kAnalysisRecords - 1)].options.lipsync,
            {}};
    if (!InterpretsMotionLanguage(engine.motionInput.format)) {
        int dropped = 0;
        std::string relay = TakeRobotRelay(text, &dropped);
        if (dropped > 0 && engine.debugLevel == kDebugLevelFiles)
            AppendDebugLog(kRelayDebugFile, "dropped %d line(s) that are no axis lines\n", dropped);
        if (!relay.empty()) p.answers.push_back({MotionAnswer::To::kRobot, std::move(relay)});
        return p.answers;
    }
    for (const MotionCommand& c : TakeMotionCommands(text)) Apply(p, c);
    return p.answers;
}

}  // namespace kelvora
