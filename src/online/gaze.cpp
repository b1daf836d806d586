// Gaze aversion, the gaze-shift blink request and the commanded smile.
#include "online/gaze.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "analysis/record/feat_extr.h"
#include "motion/robot_type.h"
#include "online/rec_sound.h"

namespace kelvora {

namespace {

// Draws random eye and head offsets for a gaze label, stores them in record 0's lipsync settings
// and asks for a blink when the eyes jump far. The priority check, draw, scaling and store run
// under gazeMutex; the log entry and the blink request follow once it is released, as each takes a
// lock of its own. Smile commands take no lock here and write to the record of the current
// channel.
constexpr int kShortAversionMs = 700;   // shorter aversions move the eyes only
constexpr double kBlinkYawJump = 20.0;  // degrees of eye yaw that ask for a blink
constexpr double kBlinkPitchJump = 10.0;
constexpr int kSmileOnsetMs = 200;
constexpr int kSmileReleaseMs = 1500;

// The normal distributions an aversion draws from (mean, standard deviation).
struct AversionDraws {
    std::mt19937 gen;
    std::normal_distribution<double> small{0.0, 2.0}, up{30.0, 5.0}, down{50.0, 5.0},
        side{40.0, 5.0}, headUp{5.0, 1.0}, headDown{8.0, 1.0}, headSide{10.0, 2.0};
    explicit AversionDraws(uint32_t seed) : gen(seed) {}
    double Draw(std::normal_distribution<double>& d) { return d(gen); }
};

// Eye pitch, eye yaw, head pitch, head yaw for a label of the table; false
// for any other label.
bool DrawAversion(const std::string& label, AversionDraws& g, int robotType, int headYawNow,
                  std::array<double, 4>& out) {
    // Braced lists evaluate left to right, so a given seed fixes the order in which the four
    // values are drawn.
    auto n = [&g](std::normal_distribution<double>& d) { return g.Draw(d); };
    if (label == "f") {
        // The head turns against its present yaw: at -5 it gets about +10, at 0 or above about
        // -10.
        out = {n(g.small), n(g.small), n(g.small), headYawNow < 0 ? n(g.headSide) : -n(g.headSide)};
    } else if (label == "u") {
        double pitch = n(g.up);
        if (robotType == kRobotLurva3) pitch *= 0.5;
        out = {pitch, n(g.small), n(g.headUp), n(g.small)};
    } else if (label == "d") {
        out = {-n(g.down), n(g.small), -n(g.headDown), n(g.small)};
    } else if (label == "r") {
        out = {n(g.small), -n(g.side), n(g.small), -n(g.headSide)};
    } else if (label == "l") {
        out = {n(g.small), n(g.side), n(g.small), n(g.headSide)};
    } else if (label == "ur" || label == "ru") {
        // Diagonals looking up halve the eye pitch for every robot type, a mean of 15 degrees, and
        // lower the mean head pitch from 5 to 4.
        out = {n(g.up) * 0.5, -n(g.side), n(g.headUp) - 1.0, -n(g.headSide)};
    } else if (label == "ul" || label == "lu") {
        out = {n(g.up) * 0.5, n(g.side), n(g.headUp) - 1.0, n(g.headSide)};
    } else if (label == "dr" || label == "rd") {
        out = {-n(g.down), -n(g.side), -n(g.headDown), -n(g.headSide)};
    } else if (label == "dl" || label == "ld") {
        out = {-n(g.down), n(g.side), -n(g.headDown), n(g.headSide)};
    } else {
        return false;
    }
    return true;
}

}  // namespace

uint32_t RandomDeviceSeed() {
    std::random_device device;
    return device();
}

// Called once per aversion; pointing it at a fixed seed makes the draws repeatable.
GazeSeedSource gazeSeedSource = RandomDeviceSeed;

double GazeNowSeconds() {
    const clock::WallTime now = clock::NowWall();
    return static_cast<double>(now.seconds) + now.ms / 1000.0;
}

void AppendBlinkTime(RecSound& r, double t) {
    // blinkWriteIndex names the newest entry, not the next free one; once the ring is full the
    // oldest time is overwritten.
    const int next = (r.blinkWriteIndex + 1) % RecSound::kBlinkTimes;
    r.blinkTimes[next] = t;
    r.blinkWriteIndex = next;
}

void LogMotionEvent(RecSound& r, double t, const char* word) {
    std::lock_guard lock(r.robotSendMutex);
    if (r.saveMotionCommand == 1 && r.motionCommandLog != nullptr) {
        std::fprintf(r.motionCommandLog, "%.03f\t%s\n", t, word);
    }
}

void RecSound::RequestGazeBlink(const char* tag) {
    double t = 0.0;
    {
        std::lock_guard lock(gazeMutex);
        blinkRequest = 1;
        blinkDuration = myFeatExtr[0].options.lipsync.gazeBlinkDur;
        t = GazeNowSeconds();
        AppendBlinkTime(*this, t);
    }
    LogMotionEvent(*this, t, tag);
}

int RecSound::AvertGaze(const std::string& label, int priority, int durationMs, int /*unusedFlag*/,
                        double eyeScale, double headScale, double /*unusedValue*/) {
    AversionDraws draws(gazeSeedSource());
    LipsyncSettings& gaze = myFeatExtr[0].options.lipsync;
    std::array<double, 4> offsets{};
    // Decided under gazeMutex but acted on after its release, because RequestGazeBlink locks it
    // again.
    bool jump = false;
    {
        std::lock_guard lock(gazeMutex);
        // An equal priority replaces the current aversion; only a lower one is refused, before
        // anything is changed.
        if (priority < gaze.aversionPriority) return -1;
        gaze.aversionPriority = priority;
        gaze.aversionDuration = durationMs;
        // Starting from the last offsets matters for an unknown label, which leaves them as they
        // were.
        offsets = aversionOffsets;
        DrawAversion(label, draws, robot.format, gaze.gazeAxes[1], offsets);
        // At 699 ms the head offsets are zeroed, at 700 ms they stay.
        if (durationMs < kShortAversionMs) offsets[2] = offsets[3] = 0.0;
        offsets[0] *= eyeScale;
        offsets[1] *= eyeScale;
        offsets[2] *= headScale;
        offsets[3] *= headScale;
        aversionOffsets = offsets;
        // The casts cut toward zero, so -39.7 is stored as -39, while the jump test uses the uncut
        // values.
        gaze.eyePitchOffset = static_cast<int>(offsets[0]);
        gaze.eyeYawOffset = static_cast<int>(offsets[1]);
        gaze.headPitchOffset = static_cast<int>(offsets[2]);
        gaze.headYawOffset = static_cast<int>(offsets[3]);
        // lastGazeYaw is the look-at's, written on the motion timer.
        jump = std::abs(offsets[1] - lastGazeYaw) >= kBlinkYawJump ||
               std::abs(offsets[0] - lastGazePitch) >= kBlinkPitchJump;
    }
    LogMotionEvent(*this, GazeNowSeconds(), ("avert\t" + label).c_str());
    if (jump) RequestGazeBlink("avertblink");
    return 0;
}

int RecSound::SetSmileMode(int level) {
    LipsyncSettings& smile =
        myFeatExtr[std::clamp(channel, 0, kAnalysisRecords - 1)].options.lipsync;
    // The onset runs only when leaving mode 0, so going from level 1 to 2 does not restart it.
    // This must precede the store of the new level.
    if (level >= 1 && smile.smileMode == 0) smile.smileOnsetCountdown = kSmileOnsetMs;
    if (level <= 0) smile.smileReleaseCountdown = kSmileReleaseMs;
    smile.smileMode = level;
    if (level > 0) smile.smileOverride = 1;
    return 0;
}

}  // namespace kelvora
