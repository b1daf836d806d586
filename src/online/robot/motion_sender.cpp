// One motion frame to the robot: preparation, the axis-command and android
// items, and the end-of-frame counters.
#include "online/robot/motion_sender.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/record/motion_track_sizing.h"
#include "motion/axis_lines.h"
#include "motion/robot_type.h"
#include "online/engine/rec_sound.h"
#include "online/engine/robot_send.h"
#include "platform/clock/clock.h"

namespace kelvora {

MotionFormatHooks motionFormatHooks;
std::atomic<int> samplingCounter{0};

int MotionTrackValue(const std::vector<FrameTrack>& group, int track, int frame) {
    if (track < 0 || track >= static_cast<int>(group.size()) || frame < 0)
        return LipsyncSettings::kUnset;
    const FrameTrack& t = group[static_cast<size_t>(track)];
    return frame < static_cast<int>(t.size()) ? t[static_cast<size_t>(frame)]
                                              : LipsyncSettings::kUnset;
}

namespace {

constexpr int kTickMs = 20;  // one motion frame of the 20 ms motion timer
constexpr int kNoValue = LipsyncSettings::kUnset;
constexpr int kSmileLevels = 3;

int Motion(const MotionFrame& f, int actuator) {
    return MotionTrackValue(f.rec.motion.motiontracks, actuator, f.frame);
}

bool Set(int actuator) {
    return actuator >= 1 && actuator < MotionTracks::kActuators;
}

// One axis line for `actuator` (skipped when the robot has none).
void SendAxis(MotionFrame& f, int actuator, int value) {
    if (!Set(actuator)) return;
    SendRobotLines(f.engine, {AxisLine(f.engine.motionCommandHeader, WireActuator(f.type, actuator),
                                       value, f.s.axisPriority, f.s.axisKeepTime)});
}

// A value of the face items: robot type 17 puts it into its face table,
// the others send it (when `sentAxis` is not negative, only when it differs
// from the value last sent on that axis).
void EmitFaceItem(MotionFrame& f, int actuator, int value, int sentAxis = -1) {
    if (!Set(actuator)) return;
    if (f.type == kRobotDremin) {
        if (motionFormatHooks.faceValue != nullptr) motionFormatHooks.faceValue(f, actuator, value);
        return;
    }
    if (sentAxis >= 0) {
        int32_t& last = f.engine.lastSentAxisValue[static_cast<size_t>(sentAxis)];
        if (last == value) return;
        last = value;
    }
    SendAxis(f, actuator, value);
}

bool IsSet(int gazeEntry) {
    return gazeEntry != kNoValue;
}

// ---- Preparation.

// The blink in progress counts down by one tick, then its refractory time
// counts up to 0; without idle and gaze motion, or in anger, there is none.
void StepBlink(MotionFrame& f) {
    RecSound& r = f.engine;
    std::lock_guard lock(r.gazeMutex);
    if ((r.sendIdleMotion <= 0 && r.gazeMotionOn <= 0) || f.s.emotionAnger != 0) {
        r.blinkDuration = 0;
    } else if (r.blinkDuration > 0) {
        r.blinkDuration -= kTickMs;
        if (r.blinkDuration <= 0) r.blinkDuration = -f.s.gazeBlinkDur;
    } else if (r.blinkDuration < 0) {
        r.blinkDuration = std::min(r.blinkDuration + kTickMs, 0);
    }
}

// The look-at target: record 0's head-direction target, else the
// look-target tracks at the frame (held for one frame at priority 2).
void TakeLookTarget(MotionFrame& f) {
    RecSound& r = f.engine;
    const LipsyncSettings& g = f.gaze;
    if (IsSet(g.lookTargetX) && IsSet(g.lookTargetY) && IsSet(g.lookTargetZ)) {
        std::lock_guard lock(r.gazeMutex);
        r.lookTarget = LookTarget{static_cast<double>(g.lookTargetX),
                                  static_cast<double>(g.lookTargetY),
                                  static_cast<double>(g.lookTargetZ),
                                  {0.5, 0.5, 0.0}};
        return;
    }
    const auto& t = f.rec.motion.lookTargetTracks;
    const int x = MotionTrackValue(t, 0, f.frame), y = MotionTrackValue(t, 1, f.frame),
              z = MotionTrackValue(t, 2, f.frame);
    if (!IsSet(x) || !IsSet(y) || !IsSet(z)) return;
    std::lock_guard lock(r.gazeMutex);
    r.lookTarget = LookTarget{
        static_cast<double>(x), static_cast<double>(y), static_cast<double>(z), {0.5, 0.5, 0.0}};
    f.gaze.aversionPriority = 2;
    f.gaze.aversionDuration = kTickMs;
}

// Takes the aversion's head offsets back out of the head angles.
void ClearHeadOffsets(MotionFrame& f) {
    std::lock_guard lock(f.engine.gazeMutex);
    LipsyncSettings& g = f.gaze;
    g.gazeAxes[0] -= g.headPitchOffset;
    g.gazeAxes[1] -= g.headYawOffset;
    g.headPitchOffset = g.headYawOffset = 0;
}

// Look-at towards the target; only an aversion of priority 3 keeps its head
// offsets, a priority-2 request drops them before, any other after.
void LookTowardsTarget(MotionFrame& f) {
    RecSound& r = f.engine;
    if (r.gazeMotionOn <= 0) return;
    int priority = 0, duration = 0;
    LookTarget t;
    {
        std::lock_guard lock(r.gazeMutex);
        priority = f.gaze.aversionPriority;
        duration = f.gaze.aversionDuration;
        t = r.lookTarget;
    }
    const bool withAversion = priority == 3 && duration > 0;
    const bool dropBefore = !withAversion && priority == 2 && duration > 0;
    if (dropBefore) ClearHeadOffsets(f);
    r.LookAt(priority, duration, withAversion ? 1 : 0, t.x, t.y, t.z, t.weights[0], t.weights[1],
             t.weights[2]);
    if (!withAversion && !dropBefore) ClearHeadOffsets(f);
}

// 1 when motion is off, -1 when the link is down or the frame lies beyond the
// generated motion, else 0 with the shared preparation done.
int PrepareMotionFrame(MotionFrame& f) {
    RecSound& r = f.engine;
    if (r.motionOn == 0) return 1;
    const MotionTracks& m = f.rec.motion;
    if (r.robot.connected <= 0 || m.motiontracks.size() < 2 || f.frame < 0 ||
        static_cast<size_t>(f.frame) >= ViewMotionTrack(m, m.motiontracks, 1).size())
        return -1;
    if (r.debugLevel == 1) f.debug = std::fopen("test-sendmotion.txt", "a");
    StepBlink(f);
    TakeLookTarget(f);
    LookTowardsTarget(f);
    return 0;
}

// ---- Axis-command family, items 1 to 4.

void SendHead(MotionFrame& f) {
    RecSound& r = f.engine;
    if (r.sendHeadMotion <= 0) return;
    const LipsyncSettings& s = f.s;
    if (r.sendReadHeadMotion != 0) {
        for (int a : {static_cast<int>(s.headPitchActuators[0]),
                      static_cast<int>(s.headRollActuator), static_cast<int>(s.headYawActuator)}) {
            if (const int v = Motion(f, a); v >= 0) EmitFaceItem(f, a, v);
        }
        return;
    }
    int pitch = MotionTrackValue(f.rec.motion.headPitchTracks, 0, f.frame);
    if (IsSet(s.gazeAxes[0])) pitch = (pitch < 0 ? 128 : pitch) + s.gazeAxes[0] * 128 / 15;
    pitch = std::min(pitch, 255);
    if (pitch != -1 && pitch != kNoValue)
        EmitFaceItem(f, s.headPitchActuators[0], pitch, kSentHeadPitch);
    // Roll and yaw have no cap: a yaw entry of 40 degrees sends 256.
    int roll = Motion(f, s.headRollActuator);
    if (IsSet(s.gazeAxes[2])) roll = 128 + s.gazeAxes[2] * 128 / 15;
    if (roll >= 0) EmitFaceItem(f, s.headRollActuator, roll, kSentHeadRoll);
    int yaw = Motion(f, s.headYawActuator);
    if (IsSet(s.gazeAxes[1])) yaw = 128 + s.gazeAxes[1] * 128 / 40;
    if (yaw >= 0) EmitFaceItem(f, s.headYawActuator, yaw, kSentHeadYaw);
}

void SendTorso(MotionFrame& f) {
    RecSound& r = f.engine;
    if (r.sendTorsoMotion <= 0) return;
    const LipsyncSettings& s = f.s;
    if (r.sendReadTorsoMotion == 0) {
        const int pitch = MotionTrackValue(f.rec.motion.torsoTracks, 0, f.frame);
        if (pitch != kNoValue) SendAxis(f, s.torsoPitchActuator, pitch);
        return;
    }
    for (int a : {static_cast<int>(s.torsoPitchActuator), static_cast<int>(s.torsoRollActuator),
                  static_cast<int>(s.torsoYawActuator)}) {
        if (const int v = Motion(f, a); v >= 0) SendAxis(f, a, v);
    }
}

void SendEyebrow(MotionFrame& f) {
    if (f.engine.faceMotionOn <= 0) return;
    const int a = f.s.eyebrowActuators[0];
    if (const int v = Motion(f, a); v != kNoValue) EmitFaceItem(f, a, v);
}

// Eye yaw from motion tracks 2 and 3, eye pitch from track 4, unless the
// gaze axes hold them: 128 + degrees x 128 / 60 (yaw) or / 20 (pitch).
void SendEyes(MotionFrame& f) {
    const LipsyncSettings& s = f.s;
    if (f.engine.gazeMotionOn <= 0 || !Set(s.eyeballYawActuators[0])) return;
    struct Eye {
        int actuator, track, entry, span, sentAxis;
    };
    const Eye eyes[] = {{s.eyeballYawActuators[0], 2, 6, 60, kSentFirstEyeYaw},
                        {s.eyeballYawActuators[1], 3, 7, 60, kSentSecondEyeYaw},
                        {s.eyeballPitchActuator, 4, 5, 20, kSentEyePitch}};
    for (const Eye& e : eyes) {
        int v = Motion(f, e.track);
        if (IsSet(s.gazeAxes[e.entry])) v = CutToByte(128 + s.gazeAxes[e.entry] * 128 / e.span);
        if (v >= 0) EmitFaceItem(f, e.actuator, v, e.sentAxis);
    }
}

// ---- The android family instead of items 1 to 4.

// Head pitch every frame; a robot with two pitch actuators takes 255 - track on both.
void SendAndroidHead(MotionFrame& f) {
    const LipsyncSettings& s = f.s;
    const int track = MotionTrackValue(f.rec.motion.headPitchTracks, 0, f.frame);
    if (track == kNoValue) return;
    if (Set(s.headPitchActuators[1])) {
        SendAxis(f, s.headPitchActuators[0], 255 - track);
        SendAxis(f, s.headPitchActuators[1], 255 - track);
    } else {
        SendAxis(f, s.headPitchActuators[0], track);
    }
}

// ---- Items 5 to 9.

bool HasLipItems(int type) {
    return type == kRobotTomsa || type == kRobotHalvinexJ5 || type == kRobotBimmo ||
           type == kRobotBimmo1 || type == kRobotTomsa2;
}

void SendLips(MotionFrame& f) {
    if (f.engine.lipMotionOn <= 0) return;
    const LipsyncSettings& s = f.s;
    const int w = MotionTrackValue(f.rec.motion.lipTracks, 1, f.frame);
    const bool corner = s.lipModeJawCorner != 0 || s.lipModeJawCornerProtrusion != 0;
    if (HasLipItems(f.type)) {
        if (corner) SendAxis(f, s.lipCornerActuators[0], w > 127 ? CutToByte(5 * (w - 127)) : 0);
        if (s.lipModeJawCornerProtrusion != 0)
            SendAxis(f, s.lipProtrusionActuators[0], w <= 127 ? CutToByte(2 * (127 - w)) : 0);
        if (w > 127) SendAxis(f, s.tongueActuator, CutToByte(5 * (w - 127)));
    } else if (f.type == kRobotAndroidN && s.lipModeJawCornerProtrusion != 0) {
        SendAxis(f, s.lipProtrusionActuators[0], CutToByte((3 * (255 - w)) / 2 - 128));
    } else if (f.type == kRobotHalvinexF && w >= 0 && samplingCounter == 0) {
        SendAxis(f, s.lipCornerActuators[0], w);
    }
    if (motionFormatHooks.lipLines != nullptr) motionFormatHooks.lipLines(f, w);
}

bool HasSmileItem(int type) {
    return TakesAxisLines(type) || type == kRobotDremin;
}

// The commanded smile once its onset and release have run out, else the
// smile track; then both countdowns step by one tick.
void SendSmile(MotionFrame& f) {
    if (f.engine.faceMotionOn <= 0 || !HasSmileItem(f.type)) return;
    LipsyncSettings& s = f.s;
    const int a = s.smileActuators[0];
    if (Set(a)) {
        int v = Motion(f, a);
        if (s.smileOverride > 0 && s.smileOnsetCountdown == 0 && s.smileReleaseCountdown == 0) {
            if (s.smileMode >= 1) {
                v = s.smileLevels[std::min(s.smileMode, kSmileLevels) - 1];
            } else {
                v = s.idleSmileDegree;
                s.smileOverride = 0;
            }
        }
        if (v >= 0) EmitFaceItem(f, a, v);
    }
    s.smileOnsetCountdown = std::max(s.smileOnsetCountdown - kTickMs, 0);
    s.smileReleaseCountdown = std::max(s.smileReleaseCountdown - kTickMs, 0);
}

void SendEyelids(MotionFrame& f) {
    RecSound& r = f.engine;
    if (r.faceMotionOn <= 0 || r.sendEyeMotion != 1) return;
    if (f.type == kRobotDremin || f.type == kRobotLurva3 || f.type == kRobotAndroidN) return;
    const int upper = f.s.eyelidUpperActuators[0], lower = f.s.eyelidLowerActuators[0];
    if (const int v = Motion(f, upper); v != kNoValue) EmitFaceItem(f, upper, v, kSentUpperEyelid);
    if (const int v = Motion(f, lower); v != kNoValue) EmitFaceItem(f, lower, v, kSentLowerEyelid);
}

bool HasArms(int type) {
    return type == kRobotTomsa || type == kRobotBimmo || type == kRobotBimmo1 ||
           type == kRobotTomsa2 || type == kRobotAndroidN;
}

void SendArms(MotionFrame& f) {
    const LipsyncSettings& s = f.s;
    if (f.engine.sendHandMotion <= 0 || !HasArms(f.type) || s.motionFrameInterval <= 0) return;
    const int first = std::max<int>(s.armActuatorMin, 1);
    const int last = std::min<int>(s.armActuatorMax, MotionTracks::kActuators - 1);
    for (int a = first; a <= last; ++a) {
        if (const int v = Motion(f, a); v >= 0) SendAxis(f, a, v);
    }
}

// The android family opens the jaw from a floor of its own: M = max lip height.
int AndroidJaw(int type, int jaw, int m) {
    int floor = 0;
    if (type == kRobotPendrock)
        floor = 40;
    else if (type == kRobotHalvinexJ2)
        floor = 60;
    else
        floor = 32;  // types 3, 5 and 8
    return CutToByte((m - floor) * jaw / m + floor, m);
}

bool HasJawLine(int type) {
    return IsAndroidFamily(type) || TakesAxisLines(type);
}

void SendJaw(MotionFrame& f) {
    if (f.engine.lipMotionOn <= 0) return;
    const int m = std::max<int>(f.s.maxLipHeight, 1);
    const int height = MotionTrackValue(f.rec.motion.lipTracks, 0, f.frame);
    // height / 255 x m, truncated (in integers, so that 100 of 255 stays 100).
    int jaw = CutToByte(height * m / 255, m);
    if (IsAndroidFamily(f.type)) jaw = AndroidJaw(f.type, jaw, m);
    if (HasJawLine(f.type) && jaw >= 0 && samplingCounter == 0) SendAxis(f, f.s.jawActuator, jaw);
    if (motionFormatHooks.jawValue != nullptr) motionFormatHooks.jawValue(f, jaw);
}

// "[debug]" 1 logs the android family's motion track 5 (type 4: 3) per frame.
void LogAndroidFrame(MotionFrame& f) {
    if (f.debug == nullptr || !IsAndroidFamily(f.type)) return;
    const int track = f.type == kRobotPendrock ? 3 : 5;
    std::fprintf(f.debug, "%d\t%d\n", static_cast<int>(clock::NowMs()), Motion(f, track));
}

// The aversion runs out by one tick (its priority with it), and the
// sampling counter moves on.
void FinishMotionFrame(MotionFrame& f) {
    {
        std::lock_guard lock(f.engine.gazeMutex);
        LipsyncSettings& g = f.gaze;
        if (g.aversionDuration > 0) g.aversionDuration -= kTickMs;
        if (g.aversionDuration <= 0) g.aversionDuration = g.aversionPriority = 0;
    }
    const int period = std::max(f.s.motionSamplingInterval / 10, 1);
    int next = samplingCounter + 1;
    if (next >= period) next = 0;
    samplingCounter = next;
}

void RunHook(void (*hook)(MotionFrame&), MotionFrame& f) {
    if (hook != nullptr) hook(f);
}

}  // namespace

int RecSound::SendMotion(int frame) {
    FeatExtr& rec = myFeatExtr[std::clamp(channel, 0, kAnalysisRecords - 1)];
    MotionFrame f{*this, rec,         rec.options.lipsync, myFeatExtr[0].options.lipsync,
                  frame, robot.format};
    if (const int result = PrepareMotionFrame(f); result != 0) return result;
    RunHook(motionFormatHooks.beforeItems, f);
    if (TakesAxisLines(f.type) || f.type == kRobotDremin) {
        SendHead(f);
        SendTorso(f);
        SendEyebrow(f);
        SendEyes(f);
    } else if (IsAndroidFamily(f.type)) {
        SendAndroidHead(f);
    }
    SendLips(f);
    SendSmile(f);
    SendEyelids(f);
    SendArms(f);
    SendJaw(f);
    LogAndroidFrame(f);
    RunHook(motionFormatHooks.afterItems, f);
    FinishMotionFrame(f);
    RunHook(motionFormatHooks.afterFrame, f);
    if (f.debug != nullptr) std::fclose(f.debug);
    return 0;
}

namespace {

// The played range start .. end (samples) as selection frames, then `send`
// for every frame of it in order.
template <typename Send>
void SendSelectionFrames(RecSound& engine, int start, int end, Send send) {
    if (engine.frameSamples <= 0) return;
    engine.selectionStartFrame = start / engine.frameSamples;
    engine.selectionEndFrame = end / engine.frameSamples;
    for (int frame = engine.selectionStartFrame; frame <= engine.selectionEndFrame; ++frame)
        send(frame);
}

}  // namespace

void SendSelectionMotion(RecSound& engine, int start, int end) {
    if (engine.robot.connected <= 0) return;
    SendSelectionFrames(engine, start, end, [&engine](int f) { engine.SendMotion(f); });
}

void SendSelectionProsody(RecSound& engine, int start, int end) {
    if (engine.prosody.connected <= 0) return;
    SendSelectionFrames(engine, start, end, [&engine](int f) { engine.SendProsody(f); });
}

}  // namespace kelvora
