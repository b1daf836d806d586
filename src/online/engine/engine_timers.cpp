// The engine's periodic timers: which frame each tick sends, when a timer
// stops itself, and the labels a played selection applies to the robot.
#include "online/engine/engine_timers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/record/motion_track_sizing.h"
#include "motion/robot_type.h"
#include "online/engine/motion_timing.h"
#include "online/engine/rec_sound.h"
#include "online/engine/robot_send.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

// The callbacks the motion, prosody and idle-blink timers start with
// (motion_timing.h); tests install their own.
EngineTimerProcs engineTimerProcs{MotionTimerProc, ProsodyTimerProc, IdleBlinkTimerProc};

namespace {

std::atomic<int (*)(RecSound&, int)> sendMotionHook{nullptr};
std::atomic<int (*)(RecSound&, int)> sendProsodyHook{nullptr};
std::atomic<int (*)(RecSound&)> sendIdleBlinkHook{nullptr};

void SendMotion(RecSound& r, int frame) {
    if (auto send = sendMotionHook.load()) send(r, frame);
}
void SendProsody(RecSound& r, int frame) {
    if (auto send = sendProsodyHook.load()) send(r, frame);
}
void SendIdleBlink(RecSound& r) {
    if (auto send = sendIdleBlinkHook.load()) send(r);
}

constexpr int kAudioPacketPeriodMs = 10;
constexpr int kJuliusPacketPeriodMs = 20;  // a julius packet holds 20 ms
// The robot's mouth comes to rest when fewer player frames than this remain.
constexpr int kMouthRestFrames = 10;

// `pos` moved into 0 .. n - 1.
int32_t Wrap(int64_t pos, int64_t n) {
    if (n <= 0) return 0;
    return static_cast<int32_t>((pos % n + n) % n);
}

int32_t RingFrames(const RecSound& r) {
    return r.frameSamples > 0 ? r.ringSamples / r.frameSamples : 0;
}

// Sends `text` on the robot socket under robotSendMutex while the robot is connected.
void SendRobotLine(RecSound& r, const std::string& text) {
    std::lock_guard lock(r.robotSendMutex);
    SendToConnectedRobot(r, text.data(), text.size());
}

bool IsTextWavOrAsynchronous(const RecSound& r) {
    return r.input.format == kFormatTextWav || r.inputAsynchronous != 0;
}

// The ring play position plus "[input player delay]", in samples.
int64_t DelayedPlayPosition(const RecSound& r) {
    return r.ringbuf_playcnt +
           static_cast<int64_t>(r.inputPlayerDelayMs) * static_cast<int64_t>(r.sampleRate) / 1000;
}

// The frame a live motion tick sends, "[motion delay]" behind the audio.
int32_t LiveMotionFrame(const RecSound& r, int instance) {
    const int fs = r.frameSamples;
    int64_t f = r.analysisPos / fs;
    if (IsTextWavOrAsynchronous(r)) {
        if (instance != 0)
            f = r.ringbuf_playcnt / fs;
        else if (r.inputPlayer != 0)
            f = DelayedPlayPosition(r) / fs;
        else if (r.output.format != kFormatNone)
            f = r.outputReadPos / fs;
    }
    return Wrap(f - r.motionDelay, RingFrames(r));
}

// The frame a live prosody tick sends.
int32_t LiveProsodyFrame(const RecSound& r, int instance) {
    const int fs = r.frameSamples;
    int64_t f = r.analysisPos / fs;
    if (IsTextWavOrAsynchronous(r))
        f = instance == 0 ? DelayedPlayPosition(r) / fs : r.ringbuf_playcnt / fs;
    return Wrap(f - r.motionDelay, RingFrames(r));
}

// Entry `frame` of track `index` of a group of m, to be written (the track
// takes its frames when first written); nullptr outside the track.
int16_t* TrackAt(MotionTracks& m, std::vector<FrameTrack>& tracks, int index, int frame) {
    FrameTrack* t = MotionTrackToWrite(m, tracks, index);
    if (t == nullptr || frame < 0 || static_cast<size_t>(frame) >= t->size()) return nullptr;
    return &(*t)[static_cast<size_t>(frame)];
}

// Brings the robot's mouth to rest at frame f when the speech has (nearly)
// ended: the lip and jaw actuators take their rest values (50 and 70 with the
// rest switch on, else 0 and 30) and the two axis lines go out, jaw first.
// The lines are sent under robotSendMutex like every other robot line.
void BringMouthToRest(RecSound& r, int32_t f) {
    FeatExtr& rec = myFeatExtr[0];
    LipsyncSettings& s = rec.options.lipsync;
    const bool restOn = s.idleSmileDegree > 0;
    const int lipValue = restOn ? 50 : 0;
    const int jawValue = restOn ? 70 : 30;
    const int lipActuator = s.eyelidLowerActuators[0];
    const int jawActuator = s.eyelidUpperActuators[0];
    MotionTracks& m = rec.motion;
    int16_t* lip = TrackAt(m, m.motiontracks, lipActuator, f);
    if (lip != nullptr && *lip != lipValue) {
        *lip = static_cast<int16_t>(lipValue);
        if (int16_t* jaw = TrackAt(m, m.motiontracks, jawActuator, f))
            *jaw = static_cast<int16_t>(jawValue);
        // Robot type 14 numbers its axes one lower.
        const int shift = r.robot.format == kRobotBimmo1 ? 1 : 0;
        char line[2][160];
        std::snprintf(line[0], sizeof line[0], "%s %d %d %d %d\r\n", r.motionCommandHeader.c_str(),
                      jawActuator - shift, jawValue, s.axisPriority, s.axisKeepTime);
        std::snprintf(line[1], sizeof line[1], "%s %d %d %d %d\r\n", r.motionCommandHeader.c_str(),
                      lipActuator - shift, lipValue, s.axisPriority, s.axisKeepTime);
        std::lock_guard lock(r.robotSendMutex);
        SendToConnectedRobot(r, line[0], std::strlen(line[0]));
        SendToConnectedRobot(r, line[1], std::strlen(line[1]));
    }
    if (int16_t* smile = TrackAt(m, m.headPitchTracks, 0, f))
        *smile = static_cast<int16_t>(s.idleHeadPitch);
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

enum class Emotion { kAnger, kSadness, kHappiness, kFear, kNeutral };

// Sets the emotion of a played label: columns 1, 2 and 5 name anger ("ang"),
// column 2 sadness, happiness or fear; column 3 holds the intensity.
void ApplyLabelEmotion(RecSound& r, const std::array<std::string, kLabelColumnCount>& col) {
    Emotion e = Emotion::kNeutral;
    if (Contains(col[1], "ang") || Contains(col[2], "ang") || Contains(col[5], "ang"))
        e = Emotion::kAnger;
    else if (Contains(col[2], "sad"))
        e = Emotion::kSadness;
    else if (Contains(col[2], "hap"))
        e = Emotion::kHappiness;
    else if (Contains(col[2], "fear"))
        e = Emotion::kFear;
    int level = std::atoi(col[3].c_str());
    const int top = e == Emotion::kAnger ? 3 : 2;
    if (level < 1 || level > top) level = 2;
    LipsyncSettings& s = myFeatExtr[0].options.lipsync;
    s.emotionAnger = e == Emotion::kAnger ? level : 0;
    s.emotionSadness = e == Emotion::kSadness ? level : 0;
    s.emotionHappiness = e == Emotion::kHappiness ? level : 0;
    s.emotionFear = e == Emotion::kFear ? level : 0;
    s.emotionNeutral = e == Emotion::kNeutral ? 1 : 0;
    if (r.robot.format != kRobotCommand) return;
    static constexpr const char* kNames[] = {"anger", "sad", "happy", "fear", "neutral"};
    char line[96];
    std::snprintf(line, sizeof line, "/emotion %s %d %d %d\n", kNames[static_cast<int>(e)],
                  e == Emotion::kNeutral ? 1 : level, 6, 100);
    SendRobotLine(r, line);
}

void ApplyLabelGaze(RecSound& r, const std::string& column) {
    int x = -10000, y = -10000, z = -10000;
    const bool found = GazeTargetOfLabel(column.c_str(), x, y, z);
    LipsyncSettings& s = myFeatExtr[0].options.lipsync;
    s.lookTargetX = x;
    s.lookTargetY = y;
    s.lookTargetZ = z;
    if (!found || r.robot.format != kRobotCommand) return;
    // Looking ahead ("c", "f") is held longest.
    const bool ahead = y == 0 && z == 1200;
    char line[96];
    std::snprintf(line, sizeof line, "/look %d %d %d 0.5 0.5 0 %d 100\n", x, y, z, ahead ? 1 : 6);
    SendRobotLine(r, line);
}

// The label of tier 0 under the selection cursor sets the emotion and the gaze.
void ApplySelectionLabel(RecSound& r) {
    if (r.sampleRate <= 0.0f || nLabelTiers < 1) return;
    const LabelTier& tier = labelTiers[0];
    const float t = static_cast<float>(r.analysisPos.load()) / r.sampleRate;
    const size_t n = std::min({static_cast<size_t>(std::max(tier.nLabels, 0)), tier.ti.size(),
                               tier.tf.size(), tier.labelColumns.size()});
    for (size_t i = 0; i < n; ++i) {
        if (tier.ti[i] < t && t < tier.tf[i]) {
            ApplyLabelEmotion(r, tier.labelColumns[i]);
            ApplyLabelGaze(r, tier.labelColumns[i][4]);
            return;
        }
    }
}

// "[motion input format]" lurva: motion tracks 1 to 13 at frame f become
// the targets of wire axes 0 to 12 (tenths for robot types 16 and 19).
void CopyLurvaMotion(RecSound& r, int32_t f) {
    FeatExtr& rec = myFeatExtr[0];
    LipsyncSettings& s = rec.options.lipsync;
    const int scale = r.robot.format == kRobotLurva2 || r.robot.format == kRobotLurva3 ? 10 : 1;
    int* targets[13] = {&s.gazeAxes[3],  &s.gazeAxes[4],  &s.gazeAxes[8], &s.gazeAxes[9],
                        &s.gazeAxes[10], &s.gazeAxes[11], &s.gazeAxes[0], &s.gazeAxes[2],
                        &s.gazeAxes[1],  &s.gazeAxes[5],  &s.gazeAxes[6], &s.gazeAxes[7],
                        &s.eyelidTarget};
    for (int k = 0; k < 13; ++k) {
        const MotionTrackView v = ViewMotionTrack(rec.motion, rec.motion.motiontracks, k + 1);
        if (f >= 0 && static_cast<size_t>(f) < v.size()) *targets[k] = v[f] / scale;
    }
}

void AdvancePosition(std::atomic<int32_t>& pos, int32_t step, int32_t ringSamples) {
    pos = Wrap(static_cast<int64_t>(pos.load()) + step, ringSamples);
}

}  // namespace

void SendRobotMotion(RecSound& r, int frame) {
    SendMotion(r, frame);
}

void InstallRobotMotionSenders(const RobotMotionSenders& senders) {
    sendMotionHook = senders.sendMotion;
    sendProsodyHook = senders.sendProsody;
    sendIdleBlinkHook = senders.sendIdleBlink;
}

int RecSound::StartAudioPacketTimer() {
    const int period =
        output.format == kFormatJulius ? kJuliusPacketPeriodMs : kAudioPacketPeriodMs;
    return StartEngineTimer(audioPacketTimer, period, AudioPacketTimerProc, instanceNo) ? 0 : -5;
}

void AudioPacketTimerProc(int instance) {
    RecSound& r = EngineInstance(instance);
    const int fs = r.frameSamples;
    if (fs <= 0 || r.ringSamples <= 0) return;
    const bool julius = r.output.format == kFormatJulius;
    const int32_t step = julius ? 2 * fs : fs;
    int32_t f = r.outputReadPos / fs;
    if (r.playSelectionMode != 0) {
        AdvancePosition(r.ringbuf_reccnt, step, r.ringSamples);
        if (r.runFlag > 0) {
            // Julius frames count 20 ms units.
            const int result = r.SendPacketToPlayer(julius ? f / 2 : f);
            // The wav and textwav players get an end packet at the selection's
            // end; the other formats end after its last frame.
            const bool wavFamily =
                r.output.format == kFormatWav || r.output.format == kFormatTextWav;
            if (result == 1 || (!wavFamily && f >= r.selectionEndFrame))
                StopEngineTimer(r.audioPacketTimer);
        }
        AdvancePosition(r.outputReadPos, step, r.ringSamples);
        return;
    }
    const int32_t writePos = r.echoCanceller == 2 ? r.echoPos.load() : r.ringbuf_reccnt.load();
    const int32_t behind = writePos / fs - f;
    if (behind == 0) return;
    if ((r.echoCanceller == 2 || r.input.format == kFormatMic) && r.runFlag > 0 && behind > 2) {
        // The sender fell behind: one frame before the write position.
        const int64_t jump =
            r.echoCanceller == 2 ? writePos - fs : (static_cast<int64_t>(writePos / fs) - 1) * fs;
        r.outputReadPos = Wrap(jump, r.ringSamples);
        f = r.outputReadPos / fs;
    }
    if (r.runFlag > 0 && r.outputMute == 0) r.SendAudioFrame(f);
    AdvancePosition(r.outputReadPos, step, r.ringSamples);
}

void MotionTimerProc(int instance) {
    RecSound& r = EngineInstance(instance);
    const int fs = r.frameSamples;
    if (r.playSelectionMode == 0) {
        if (r.robot.connected <= 0) {
            StopEngineTimer(r.motionTimer);
            r.motionTimerStopped = 1;
            return;
        }
        if (fs <= 0) return;
        const int32_t f = LiveMotionFrame(r, instance);
        if (r.playerFramesLeft > 0) SendMotion(r, f);
        const int type = r.robot.format;
        if (instance == 0 && r.playerFramesLeft < kMouthRestFrames &&
            (type == kRobotBimmo || type == kRobotBimmo1 || type == kRobotAndroidN))
            BringMouthToRest(r, f);
        return;
    }
    if (fs <= 0) return;
    // The analysis position serves as the selection cursor.
    const int32_t f = r.analysisPos / fs;
    if (instance == 0) ApplySelectionLabel(r);
    if (r.saveParam != 0 && f >= r.selectionStartFrame) {
        if (instance == 0 && r.motionInput.format == kRobotLurva) CopyLurvaMotion(r, f);
        SendMotion(r, f);
    }
    if (f >= r.selectionEndFrame) {
        StopEngineTimer(r.motionTimer);
        r.motionTimerStopped = 1;
    }
    // A 20 ms timer moves two frames per tick (robot types 7 and 10 run every 10 ms).
    const bool tenMs = r.robot.format == kRobotF0 || r.robot.format == kRobotLayer2;
    AdvancePosition(r.analysisPos, tenMs ? fs : 2 * fs, r.ringSamples);
}

void ProsodyTimerProc(int instance) {
    RecSound& r = EngineInstance(instance);
    const int fs = r.frameSamples;
    if (r.playSelectionMode == 0) {
        if (r.prosody.connected <= 0) {
            StopEngineTimer(r.prosodyTimer);
            return;
        }
        if (fs > 0 && r.playerFramesLeft >= 1) SendProsody(r, LiveProsodyFrame(r, instance));
        return;
    }
    if (fs <= 0) return;
    const int32_t f = r.prosodyPlayPos / fs;
    if (r.saveParam != 0 && f >= r.selectionStartFrame) SendProsody(r, f);
    if (f >= r.selectionEndFrame) StopEngineTimer(r.prosodyTimer);
    AdvancePosition(r.prosodyPlayPos, fs, r.ringSamples);
}

void IdleBlinkTimerProc(int instance) {
    RecSound& r = EngineInstance(instance);
    if (r.robot.connected <= 0) {
        StopEngineTimer(r.idleBlinkTimer);
        return;
    }
    if (r.sendIdleMotion == 1) SendIdleBlink(r);
}

void StopEngineTimers(RecSound& r) {
    StopEngineTimer(r.audioPacketTimer);
    StopMotionAndProsodyTimers(r);
}

bool GazeTargetOfLabel(const char* column, int& x, int& y, int& z) {
    struct Target {
        const char* names[2];
        int y, z;
    };
    static constexpr Target kTargets[] = {
        {{"c", "f"}, 0, 1200},        {{"rd", "dr"}, 500, 600},   {{"ld", "dl"}, -500, 600},
        {{"ru", "ur"}, 500, 1500},    {{"lu", "ul"}, -500, 1500}, {{"r", nullptr}, 500, 1200},
        {{"l", nullptr}, -500, 1200}, {{"u", nullptr}, 0, 1500},  {{"d", nullptr}, 0, 600},
    };
    x = y = z = -10000;
    if (column == nullptr) return false;
    for (const Target& t : kTargets) {
        for (const char* name : t.names) {
            if (name != nullptr && std::strstr(column, name) != nullptr) {
                x = 1500;
                y = t.y;
                z = t.z;
                return true;
            }
        }
    }
    return false;
}

}  // namespace kelvora
