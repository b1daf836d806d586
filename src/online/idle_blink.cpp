// The idle blink: blinks the robot now and then while no speech drives its face.
#include <random>

#include "analysis/record/feat_extr.h"
#include "motion/robot_type.h"
#include "online/gaze.h"
#include "online/rec_sound.h"

namespace kelvora {

namespace {

constexpr int kTickMs = 20;             // the idle-blink timer's period
constexpr int kFallbackCountdown = 10;  // ticks, when a draw gives 0 or less

bool DrivesEyelidsInFrames(int robotType) {
    return robotType == kRobotLurva || robotType == kRobotLurva2 || robotType == kRobotDremin ||
           robotType == kRobotLurva3;
}

// Ticks until the next blink: a normal deviate around blinkInterval (ms).
int DrawCountdown(std::mt19937& gen, int blinkIntervalMs) {
    std::normal_distribution<double> interval(blinkIntervalMs, blinkIntervalMs / 3.0);
    const int ticks = static_cast<int>(interval(gen) / kTickMs);
    return ticks > 0 ? ticks : kFallbackCountdown;
}

}  // namespace

int RecSound::SendIdleBlink() {
    std::mt19937 gen(gazeSeedSource());
    if (robot.connected == 0) return -1;
    if (sendIdleMotion == 0) return -2;
    if (sendEyeMotion == 0) return -3;
    if (!DrivesEyelidsInFrames(robot.format)) return 0;

    const LipsyncSettings& gaze = myFeatExtr[0].options.lipsync;
    const double t = GazeNowSeconds();
    bool blinked = false;
    {
        std::lock_guard lock(gazeMutex);
        // Pass over the blinks that left the averaging window; the entries
        // after the read index up to the write index are in time order.
        while (blinkReadIndex != blinkWriteIndex) {
            const int next = (blinkReadIndex + 1) % kBlinkTimes;
            if (t - blinkTimes[next] <= gaze.blinkAvgRange) break;
            blinkReadIndex = next;
        }
        if (blinkRequest > 0) {
            idleBlinkCountdown = DrawCountdown(gen, gaze.blinkInterval);
            blinkRequest = 0;
        }
        if (--idleBlinkCountdown == 0) {
            blinkDuration = gaze.gazeBlinkDur;
            AppendBlinkTime(*this, t);
            idleBlinkCountdown = DrawCountdown(gen, gaze.blinkInterval);
            blinked = true;
        }
    }
    if (blinked) LogMotionEvent(*this, t, "idleblink");
    return 0;
}

}  // namespace kelvora
