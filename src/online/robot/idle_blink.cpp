// The idle blink: blinks the robot now and then while no speech drives its face.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/motion_track_sizing.h"
#include "motion/axis_lines.h"
#include "motion/robot_type.h"
#include "online/engine/rec_sound.h"
#include "online/engine/robot_send.h"
#include "online/robot/gaze.h"

namespace kelvora {

namespace {

constexpr int kTickMs = 20;             // the idle-blink timer's period
constexpr int kFallbackCountdown = 10;  // ticks, when a draw gives 0 or less
constexpr int kReopenTick = 5;          // the eyes stay closed 5 ticks (100 ms)
constexpr int kClosedKeepMs = 80;       // keep time of a closing line
constexpr int kBlinkCycle = 6000;       // / the sampling interval: ticks from blink to blink
constexpr int kNoValue = -10000;

bool DrivesEyelidsInFrames(int robotType) {
    return robotType == kRobotLurva || robotType == kRobotLurva2 || robotType == kRobotDremin ||
           robotType == kRobotLurva3;
}

// The robot types whose eyelid actuators take direct axis commands.
bool HasDirectEyelids(int robotType) {
    return TakesAxisLines(robotType) || robotType == kRobotAndroid ||
           robotType == kRobotHalvinexF || robotType == kRobotHalvinexJ2;
}

// True when `frame` lies within actuator track `actuator`.
bool WithinTrack(const FeatExtr& rec, int actuator, int frame) {
    const MotionTracks& m = rec.motion;
    return frame >= 0 &&
           static_cast<size_t>(frame) < ViewMotionTrack(m, m.motiontracks, actuator).size();
}

// The value of actuator track `actuator` at `frame`; kNoValue outside the track.
int TrackValue(const FeatExtr& rec, int actuator, int frame) {
    if (!WithinTrack(rec, actuator, frame)) return kNoValue;
    return ViewMotionTrack(rec.motion, rec.motion.motiontracks,
                           actuator)[static_cast<size_t>(frame)];
}

// Ticks until the next blink: a normal deviate around blinkInterval (ms).
int DrawCountdown(std::mt19937& gen, int blinkIntervalMs) {
    std::normal_distribution<double> interval(blinkIntervalMs, blinkIntervalMs / 3.0);
    const int ticks = static_cast<int>(interval(gen) / kTickMs);
    return ticks > 0 ? ticks : kFallbackCountdown;
}

}  // namespace

// The motion frame being played: the selection cursor less the selection
// start and the motion delay, wrapped into the signal's frames.
int RecSound::PlayedMotionFrame() const {
    if (frameSamples <= 0) return -1;
    int frame = analysisPos / frameSamples - selectionStartFrame - motionDelay;
    if (frame < 0) frame += myFeatExtr[std::clamp(channel, 0, kAnalysisRecords - 1)].nframes;
    return frame;
}

void RecSound::SendDirectBlink() {
    const FeatExtr& rec = myFeatExtr[std::clamp(channel, 0, kAnalysisRecords - 1)];
    const LipsyncSettings& s = rec.options.lipsync;
    const int type = robot.format;
    // Robot type 14 numbers its axes one lower and keeps its usual priority.
    const bool bimmo1 = type == kRobotBimmo1;
    const int priority = bimmo1 ? s.axisPriority : s.axisPriority + 1;
    const int upper = s.eyelidUpperActuators[0], lower = s.eyelidLowerActuators[0];
    std::vector<std::string> lines;
    const auto add = [&](int actuator, int value, int keep) {
        if (actuator < 1) return;  // the robot has no such eyelid
        lines.push_back(
            AxisLine(motionCommandHeader, WireActuator(type, actuator), value, priority, keep));
    };
    if (idleBlinkCountdown == 0) {
        add(upper, s.eyelidUpperClosed, bimmo1 ? s.axisKeepTime : kClosedKeepMs);
        add(lower, s.eyelidLowerClosed, bimmo1 ? s.axisKeepTime : kClosedKeepMs);
    } else if (idleBlinkCountdown == kReopenTick) {
        // The eyelids go back to where the motion tracks hold them at the
        // played frame (their rest values where the tracks hold none).
        const int frame = PlayedMotionFrame();
        const int lowerTrack = bimmo1 ? lower - 1 : lower;
        if (WithinTrack(rec, upper >= 1 ? upper : lowerTrack, frame)) {
            const int upperValue = TrackValue(rec, upper, frame);
            const int lowerValue = TrackValue(rec, lowerTrack, frame);
            if (upperValue != kNoValue || s.eyelidUpperIdle != kNoValue)
                add(upper, upperValue != kNoValue ? upperValue : s.eyelidUpperIdle, s.axisKeepTime);
            if (lowerValue != kNoValue || s.eyelidLowerIdle != kNoValue)
                add(lower, lowerValue != kNoValue ? lowerValue : s.eyelidLowerIdle, s.axisKeepTime);
        }
    }
    SendRobotLines(*this, lines);
    const int period = kBlinkCycle / std::max<int>(s.motionSamplingInterval, 1);
    if (++idleBlinkCountdown >= period) idleBlinkCountdown = 0;
}

int RecSound::SendIdleBlink() {
    std::mt19937 gen(gazeSeedSource());
    if (robot.connected == 0) return -1;
    if (sendIdleMotion == 0) return -2;
    if (sendEyeMotion == 0) return -3;
    if (HasDirectEyelids(robot.format)) {
        const FeatExtr& rec = myFeatExtr[std::clamp(channel, 0, kAnalysisRecords - 1)];
        if (rec.options.lipsync.motionFrameInterval > 0 && rec.nstotal > 0) SendDirectBlink();
        return 0;
    }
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
