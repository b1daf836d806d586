// Gaze aversion, look-at, the gaze-shift blink request and the commanded smile.
#include "online/robot/gaze.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>

#include "analysis/record/feat_extr.h"
#include "motion/robot_type.h"
#include "online/engine/rec_sound.h"

namespace kelvora {

namespace {

constexpr int kShortAversionMs = 700;   // shorter aversions move the eyes only
constexpr double kBlinkYawJump = 20.0;  // degrees of eye yaw that ask for a blink
constexpr double kBlinkPitchJump = 10.0;
constexpr int kSmileOnsetMs = 200;
constexpr int kSmileReleaseMs = 1500;
constexpr double kDegreesPerRadian = 180.0 / M_PI;
constexpr int kLookBlinkJump = 20;           // degrees of eye yaw in one look-at step
constexpr double kLurvaEyeBaseMm = 24.0;     // eye convergence base of types 15, 16, 19
constexpr double kOtherEyeBaseMm = 35.0;     // and of the other robots
constexpr int kHeadAxisSpeedAfterLook = 20;  // speed of the head axes the look-at moved
constexpr int kWireHeadPitch = 6;            // wire axes of the motion-command language
constexpr int kWireHeadYaw = 8;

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
    auto n = [&g](std::normal_distribution<double>& d) { return g.Draw(d); };
    if (label == "f") {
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

bool HasLurvaEyes(int robotType) {
    return robotType == kRobotLurva || robotType == kRobotLurva2 || robotType == kRobotLurva3;
}

// Moves `angle` towards `target`: by the whole-degree difference when it is
// -1, 0 or 1, else by 2 degrees its way.
void StepTowards(double& angle, double target) {
    const int n = static_cast<int>(target - angle);
    angle += n >= -1 && n <= 1 ? n : (n > 0 ? 2 : -2);
}

// The eye convergence of a target `d` mm away with eye base `base`, degrees.
int Convergence(double d, double base) {
    return static_cast<int>(90.0 - std::atan2(d, base) * kDegreesPerRadian);
}

// Eye axes 5 to 7 of robot types 15, 16 and 19: the eye yaw is spread over
// the two eyes' own positions (-14 and 15 straight ahead) 4 degrees at a time,
// then both converge. The clamp code: 1 when the first eye was above 18, 10
// when below -30, plus 100 when the second was above 30, 1000 when below -18.
int LurvaEyeAxes(int* axes, double eyePitch, double eyeYaw, double d) {
    axes[5] = std::clamp(static_cast<int>(eyePitch) / 2, -12, 12);
    int a = -14, b = 15, phase = 0;
    const auto nextPhase = [&phase] { phase = phase == 3 ? 0 : phase + 1; };
    const auto inReach = [&] { return b >= 0 && a >= -25 && a <= -5; };
    if (eyeYaw > 2) {
        do {
            --a;
            if (phase == 0) --b;
            nextPhase();
            eyeYaw -= 4;
        } while (inReach() && b <= 25 && eyeYaw > 2);
    }
    if (eyeYaw < -2) {
        int before = b;
        do {
            if (phase == 0) ++a;
            nextPhase();
            before = b++;
            eyeYaw += 4;
        } while (inReach() && before < 25 && eyeYaw < -2);
    }
    // Beyond 5 degrees to one side only the eye on the other side converges.
    const int c = Convergence(d, kLurvaEyeBaseMm);
    if (eyeYaw >= -5) a += c;
    if (eyeYaw <= 5) b -= c;
    const int code =
        (a > 18 ? 1 : 0) + (a < -30 ? 10 : 0) + (b > 30 ? 100 : 0) + (b < -18 ? 1000 : 0);
    axes[6] = std::clamp(a, -30, 18);
    axes[7] = std::clamp(b, -18, 30);
    return code;
}

// Eye axes 5 to 7 of the other robot types: an outer eye turns half as far.
void EyeAxes(int* axes, double eyePitch, double eyeYaw, double d) {
    axes[5] = std::clamp(static_cast<int>(eyePitch), -20, 20);
    const int e = static_cast<int>(eyeYaw);
    const int a = eyeYaw < -5 ? e / 2 : e;
    const int b = (eyeYaw > 5 ? e / 2 : e) - 8;
    const int c = Convergence(d, kOtherEyeBaseMm);
    axes[6] = a - c;
    axes[7] = b + c;
}

}  // namespace

std::atomic<int> lookAtHoldCount{0};

uint32_t RandomDeviceSeed() {
    std::random_device device;
    return device();
}

GazeSeedSource gazeSeedSource = RandomDeviceSeed;

double GazeNowSeconds() {
    const clock::WallTime now = clock::NowWall();
    return static_cast<double>(now.seconds) + now.ms / 1000.0;
}

void AppendBlinkTime(RecSound& r, double t) {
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

double MarkGazeBlink(RecSound& r) {
    r.blinkRequest = 1;
    r.blinkDuration = myFeatExtr[0].options.lipsync.gazeBlinkDur;
    const double t = GazeNowSeconds();
    AppendBlinkTime(r, t);
    return t;
}

void RecSound::RequestGazeBlink(const char* tag) {
    double t = 0.0;
    {
        std::lock_guard lock(gazeMutex);
        t = MarkGazeBlink(*this);
    }
    LogMotionEvent(*this, t, tag);
}

int RecSound::LookAt(int priority, int durationMs, int withAversion, double x, double y, double z,
                     double /*unusedWeight*/, double firstWeight, double secondWeight) {
    const double d = std::sqrt(x * x + y * y + z * z);
    double yaw = std::atan2(y, x) * kDegreesPerRadian;
    if (yaw > 180.0) yaw -= 360.0;
    const double pitch = std::atan2(z, std::sqrt(x * x + y * y)) * kDegreesPerRadian;
    LipsyncSettings& gaze = myFeatExtr[0].options.lipsync;
    const int type = robot.format;
    double blinkAt = -1.0;
    int result = 0;
    {
        std::lock_guard lock(gazeMutex);
        if (gaze.aversionPriority > priority && gaze.aversionDuration > 0) return -1;
        gaze.aversionPriority = priority;
        gaze.aversionDuration = durationMs;
        double headPitch = pitch * firstWeight, headYaw = yaw * firstWeight;
        if (withAversion != 0) {
            headPitch += gaze.headPitchOffset;
            headYaw += gaze.headYawOffset;
        }
        // The head (first weight) moves on every second call of any engine.
        if (lookAtHoldCount.fetch_xor(1) == 0) {
            StepTowards(lookAngles[1], headPitch);
            StepTowards(lookAngles[0], headYaw);
        }
        StepTowards(lookAngles[3], pitch * secondWeight);
        StepTowards(lookAngles[2], yaw * secondWeight);
        double eyePitch = pitch - lookAngles[1] - lookAngles[3];
        double eyeYaw = yaw - lookAngles[0] - lookAngles[2];

        int* axes = gaze.gazeAxes;
        axes[0] = static_cast<int>(lookAngles[1]);
        axes[3] = static_cast<int>(lookAngles[3]);
        if (HasLurvaEyes(type)) {
            axes[0] = std::clamp(axes[0], -15, 15);
            axes[3] = std::clamp(axes[3], -12, 12);
            LipsyncSettings& own =
                myFeatExtr[std::clamp(channel, 0, kAnalysisRecords - 1)].options.lipsync;
            own.axisSpeeds[kWireHeadPitch] = own.axisSpeeds[kWireHeadYaw] = kHeadAxisSpeedAfterLook;
        } else if (type == kRobotDremin) {
            axes[0] = std::clamp(axes[0], -15, 12);
            axes[3] = 0;
        }
        axes[1] = static_cast<int>(lookAngles[0]);
        axes[4] = static_cast<int>(lookAngles[2]);

        if (withAversion != 0) {
            eyePitch = gaze.eyePitchOffset;
            const bool sameWay = (gaze.eyeYawOffset > 20 && eyeYaw > 20) ||
                                 (gaze.eyeYawOffset < -20 && eyeYaw < -20);
            eyeYaw = sameWay ? eyeYaw + gaze.eyeYawOffset * 0.5 : gaze.eyeYawOffset;
        }
        // A sudden shift of the eyes: blink, and take only half of it now.
        const int k = static_cast<int>(eyeYaw - lastGazeYaw);
        if (std::abs(k) > kLookBlinkJump) {
            blinkAt = MarkGazeBlink(*this);
            eyeYaw = lastGazeYaw + k * 0.5;
        }
        lastGazeYaw = eyeYaw;
        if (HasLurvaEyes(type))
            result = LurvaEyeAxes(axes, eyePitch, eyeYaw, d);
        else
            EyeAxes(axes, eyePitch, eyeYaw, d);
    }
    if (blinkAt >= 0.0) LogMotionEvent(*this, blinkAt, "gazeblink");
    return result;
}

int RecSound::AvertGaze(const std::string& label, int priority, int durationMs, int /*unusedFlag*/,
                        double eyeScale, double headScale, double /*unusedValue*/) {
    AversionDraws draws(gazeSeedSource());
    LipsyncSettings& gaze = myFeatExtr[0].options.lipsync;
    std::array<double, 4> offsets{};
    bool jump = false;
    {
        std::lock_guard lock(gazeMutex);
        if (priority < gaze.aversionPriority) return -1;
        gaze.aversionPriority = priority;
        gaze.aversionDuration = durationMs;
        offsets = aversionOffsets;
        DrawAversion(label, draws, robot.format, gaze.gazeAxes[1], offsets);
        if (durationMs < kShortAversionMs) offsets[2] = offsets[3] = 0.0;
        offsets[0] *= eyeScale;
        offsets[1] *= eyeScale;
        offsets[2] *= headScale;
        offsets[3] *= headScale;
        aversionOffsets = offsets;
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
    if (level >= 1 && smile.smileMode == 0) smile.smileOnsetCountdown = kSmileOnsetMs;
    if (level <= 0) smile.smileReleaseCountdown = kSmileReleaseMs;
    smile.smileMode = level;
    if (level > 0) smile.smileOverride = 1;
    return 0;
}

}  // namespace kelvora
