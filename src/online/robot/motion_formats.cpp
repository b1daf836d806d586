// The robot types whose motion frames are not plain axis lines: the face
// actuator table of type 17, the lip lines of types 6 and 8, "/move" and
// "/movemulti" of types 15 and 19, the "M" line of type 16, "R" of 21, "M0"
// of 22, the lip height of type 11, "MOVE HEAD" of type 1 and the prosody
// block of type 10. They run inside SendMotion through motionFormatHooks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "analysis/record/feat_extr.h"
#include "motion/axis_lines.h"
#include "motion/robot_type.h"
#include "online/engine/rec_sound.h"
#include "online/engine/robot_send.h"
#include "online/robot/motion_sender.h"
#include "platform/clock/clock.h"

namespace kelvora {

FaceActuatorTable faceActuatorTable;

namespace {

constexpr int kNoValue = LipsyncSettings::kUnset;
// Robot type 10 reads its motion frame as one fixed block.
constexpr size_t kLayer2Block = 1460;
// Wire axes of the motion-command language besides the SentAxis ones.
constexpr int kWireEyelid = 12;
constexpr int kWireMouth = 13;

bool Set(int actuator) {
    return actuator >= 1 && actuator < MotionTracks::kActuators;
}

bool IsSet(int value) {
    return value != kNoValue;
}

bool Sampled() {
    return samplingCounter == 0;
}

std::string Format(const char* format, auto... values) {
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

void Send(MotionFrame& f, const std::string& text) {
    SendRobotLines(f.engine, {text});
}

int& LastSent(MotionFrame& f, int axis) {
    return f.engine.lastSentAxisValue[static_cast<size_t>(axis)];
}

int HeadPitchTrack(const MotionFrame& f) {
    return MotionTrackValue(f.rec.motion.headPitchTracks, 0, f.frame);
}

// Any of the six emotion levels non-zero.
bool AnyEmotionLevel(const LipsyncSettings& s) {
    return s.emotionAnger != 0 || s.emotionSadness != 0 || s.emotionHappiness != 0 ||
           s.emotionFear != 0 || s.emotionSurprise != 0 || s.emotionDisgust != 0;
}

// An emotion level, or any of the six emotion tracks at the frame, non-zero.
bool AnyEmotion(const MotionFrame& f) {
    if (AnyEmotionLevel(f.s)) return true;
    for (int t = 0; t < 6; ++t) {
        if (MotionTrackValue(f.rec.motion.emotionTracks, t, f.frame) != 0) return true;
    }
    return false;
}

// The mouth value J: the jaw value with lip motion on, else the lip height;
// types 15, 16 and 19 average it with the lip heights of the frames before
// that one sampling interval spans.
int MouthValue(const MotionFrame& f) {
    const auto& lips = f.rec.motion.lipTracks;
    const int height = MotionTrackValue(lips, 0, f.frame);
    if (f.engine.lipMotionOn <= 0) return height;
    const int m = std::max<int>(f.s.maxLipHeight, 1);
    int j = CutToByte(height * m / 255, m);
    const bool averaged = f.type == kRobotLurva || f.type == kRobotLurva2 || f.type == kRobotLurva3;
    const int n = f.s.motionSamplingInterval / 10;
    if (!averaged || n <= 1) return j;
    int sum = j, count = 1;
    for (int k = 1; k < n && f.frame - k >= 0; ++k, ++count)
        sum += MotionTrackValue(lips, 0, f.frame - k);
    return sum / count;
}

// ---- Robot type 17: the face actuator table.

struct FacePreset {
    int LipsyncSettings::*level;  // the emotion level that selects it
    int track;                    // the emotion track that also does; -1 none
    int entries[35];
};

// Tested in this order; the last one that holds wins.
constexpr FacePreset kFacePresets[] = {
    {&LipsyncSettings::emotionNeutral, -1, {64, 64, 128, 128, 128, 0, 0, 0, 0,   0,   0,  0,
                                            0,  0,  0,   0,   0,   0, 0, 0, 0,   0,   0,  0,
                                            0,  0,  0,   0,   0,   0, 0, 0, 128, 128, 128}},
    {&LipsyncSettings::emotionAnger, 0, {51,  56, 81,  81, 255, 40, 40, 226, 0,   0,   196, 239,
                                         0,   0,  206, 0,  0,   0,  0,  90,  100, 0,   0,   90,
                                         100, 0,  0,   0,  0,   0,  0,  0,   147, 100, 128}},
    {&LipsyncSettings::emotionSadness, 1, {58, 68,  128, 128, 61, 0,   0,  0, 0,   255, 70, 0,
                                           0,  255, 70,  0,   0,  0,   90, 0, 0,   0,   90, 0,
                                           0,  0,   0,   0,   5,  104, 0,  0, 142, 90,  128}},
    {&LipsyncSettings::emotionHappiness, 2, {20,  33, 99, 99, 128, 112, 107, 0,  255, 0,   0,  56,
                                             255, 91, 0,  70, 70,  90,  0,   0,  190, 190, 0,  0,
                                             0,   0,  0,  50, 255, 0,   0,   20, 128, 135, 128}},
    {&LipsyncSettings::emotionFear, 3, {58, 68,  128, 128, 61, 0,   0,  0, 0,   124, 137, 0,
                                        0,  147, 140, 0,   0,  0,   68, 0, 0,   0,   91,  0,
                                        0,  0,   0,   0,   5,  104, 0,  0, 142, 12,  128}},
    {&LipsyncSettings::emotionSurprise, 4, {0, 0,  99, 99, 128, 0, 0, 130, 0,   0,   0,  117,
                                            0, 0,  0,  0,  0,   0, 0, 0,   94,  89,  0,  0,
                                            0, 79, 79, 76, 219, 0, 0, 120, 128, 160, 128}},
    {&LipsyncSettings::emotionDisgust, 5, {68, 64,  128, 128, 128, 91,  0,   0, 0,  0,   252, 0,
                                           0,  142, 0,   0,   0,   0,   191, 0, 0,  51,  255, 0,
                                           0,  0,   0,   255, 137, 150, 0,   0, 81, 153, 107}},
};

bool FaceEntry(int actuator) {
    return actuator >= 1 && actuator < FaceActuatorTable::kEntries;
}

// Writes (or, with `add`, adds to) entry `actuator` of the face table.
void PutFace(int actuator, int value, bool add = false) {
    if (!FaceEntry(actuator)) return;
    std::lock_guard lock(faceActuatorTable.mutex);
    int& entry = faceActuatorTable.values[static_cast<size_t>(actuator)];
    entry = add ? entry + value : value;
}

void PutFacePair(const short (&actuators)[2], int value) {
    PutFace(actuators[0], value);
    PutFace(actuators[1], value);
}

void ApplyFacePresets(MotionFrame& f) {
    if (f.engine.faceMotionOn <= 0) return;
    for (const FacePreset& p : kFacePresets) {
        const bool byTrack =
            p.track >= 0 && MotionTrackValue(f.rec.motion.emotionTracks, p.track, f.frame) > 0;
        if (f.s.*p.level <= 0 && !byTrack) continue;
        std::lock_guard lock(faceActuatorTable.mutex);
        std::copy(std::begin(p.entries), std::end(p.entries), faceActuatorTable.values.begin() + 1);
    }
}

// The smile s of the smile item: both smile actuators, the upper-lip raiser
// when the smile outweighs the lip protrusion, and the lip-corner raisers,
// lip-corner downs and nose raiser in proportion.
void PutSmile(MotionFrame& f, int s) {
    const LipsyncSettings& l = f.s;
    PutFacePair(l.smileActuators, s);
    if (s / 2 > f.lipProtrusion) PutFace(l.upperLipRaiserActuator, s);
    const int corner = std::min(static_cast<int>(s / 128.0 * 190.0), 255);
    if (Set(l.lipCornerRaiserActuators[0])) PutFacePair(l.lipCornerRaiserActuators, corner);
    if (Set(l.lipCornerDownActuators[0])) PutFacePair(l.lipCornerDownActuators, corner);
    PutFace(l.noseRaiserActuator, std::min(static_cast<int>(s / 128.0 * 60.0), 255));
}

// A head, eyebrow, eye or smile value of the axis items. The head angles
// move an emotion's face from its preset pose instead of replacing it.
void PutFaceValue(MotionFrame& f, int actuator, int value) {
    const LipsyncSettings& l = f.s;
    if (actuator == l.smileActuators[0]) {
        PutSmile(f, value);
        return;
    }
    const bool head = actuator == l.headPitchActuators[0] || actuator == l.headRollActuator ||
                      actuator == l.headYawActuator;
    if (head && f.engine.sendReadHeadMotion == 0 && AnyEmotion(f)) {
        PutFace(actuator, value - 128, true);
        return;
    }
    PutFace(actuator, value);
}

void PutFaceLips(MotionFrame& f, int w) {
    const LipsyncSettings& l = f.s;
    if (l.lipModeJawCorner != 0 || l.lipModeJawCornerProtrusion != 0)
        PutFacePair(l.lipCornerActuators, w > 127 ? std::clamp(8 * (w - 127), 0, 128) : 0);
    if (l.lipModeJawCornerProtrusion != 0) {
        const int p = w >= 0 && w < 127 ? std::clamp(4 * (127 - w), 0, 128) : 0;
        PutFace(l.lipProtrusionActuators[0], 2 * p / 3);
        PutFace(l.lipProtrusionActuators[1], p);
        PutFace(l.upperLipRaiserActuator, p);
        f.lipProtrusion = p;
    }
    PutFace(l.tongueActuator, w > 127 ? CutToByte(5 * (w - 127)) : -1);
}

// The mouth opens the jaw and lowers the lower lip; under an emotion it only
// adds to the preset, and only once clearly open.
void PutFaceMouth(MotionFrame& f, int j) {
    const bool add = AnyEmotionLevel(f.s);
    if (add && j <= 30) return;
    PutFace(f.s.jawActuator, j, add);
    PutFace(f.s.lowerLipDownActuator, j, add);
}

void PutFaceEyelids(MotionFrame& f) {
    RecSound& r = f.engine;
    const LipsyncSettings& l = f.s;
    if (r.faceMotionOn <= 0 || r.sendEyeMotion != 1) return;
    if ((r.sendIdleMotion > 0 || r.gazeMotionOn > 0) && r.blinkDuration > 0) {
        PutFacePair(l.eyelidUpperActuators, l.eyelidUpperClosed);
        PutFacePair(l.eyelidLowerActuators, l.eyelidLowerClosed);
    } else if (!AnyEmotionLevel(l)) {
        PutFacePair(l.eyelidUpperActuators, l.eyelidUpperIdle);
        PutFacePair(l.eyelidLowerActuators, l.eyelidLowerIdle);
    }
}

// The entries that changed since they were last sent, one line each, in one send.
void SendFaceTable(MotionFrame& f) {
    if (!Sampled()) return;
    const LipsyncSettings& l = f.s;
    std::string text;
    {
        std::lock_guard lock(faceActuatorTable.mutex);
        for (size_t e = 1; e < FaceActuatorTable::kEntries; ++e) {
            int& v = faceActuatorTable.values[e];
            v = CutToByte(v);
            if (v == faceActuatorTable.sent[e]) continue;
            text += f.engine.motionCommandHeader + Format(" %d %d %d %d\n", static_cast<int>(e), v,
                                                          static_cast<int>(l.axisPriority),
                                                          static_cast<int>(l.axisKeepTime));
            faceActuatorTable.sent[e] = v;
        }
    }
    if (!text.empty()) Send(f, text);
}

// ---- Robot types 6 and 8: lip lines.

std::string LipAxisLine(const MotionFrame& f, int axis, int value) {
    return AxisLine(f.engine.motionCommandHeader, axis, value, f.s.axisPriority, f.s.axisKeepTime);
}

void SendHalvinexJ2Lips(MotionFrame& f) {
    const LipsyncSettings& l = f.s;
    const int w = MotionTrackValue(f.rec.motion.lipTracks, 1, f.frame);
    if (f.engine.lipMotionOn <= 0 || !Set(l.lipCornerActuators[0]) || w < 0) return;
    std::vector<std::string> lines;
    if (l.lipModeJawCornerProtrusion != 0) {
        const int v = CutToByte(127 - 2 * (w - 127));
        lines = {LipAxisLine(f, 9, v), LipAxisLine(f, 10, v)};
    }
    const int v = CutToByte(127 + 2 * (w - 127));
    lines.push_back(LipAxisLine(f, 11, v));
    lines.push_back(LipAxisLine(f, 12, v));
    SendRobotLines(f.engine, lines);
}

void SendHalvinexJ4Lips(MotionFrame& f, int w) {
    const LipsyncSettings& l = f.s;
    if (!Set(l.lipCornerActuators[0])) return;
    const int v = w > 127 ? std::min(2 * (w - 127), 100) : 0;
    std::vector<std::string> lines = {LipAxisLine(f, 15, v), LipAxisLine(f, 16, v)};
    if (l.lipModeJawCornerProtrusion != 0 && Set(l.lipProtrusionActuators[0])) {
        const int p = w <= 127 ? std::min(2 * (127 - w), 100) : 0;
        lines.push_back(LipAxisLine(f, l.lipProtrusionActuators[0], p));
    }
    SendRobotLines(f.engine, lines);
}

// ---- Robot types 15 and 19: "/movemulti".

class MultiAxisCommand {
  public:
    void Add(int axis, int value, int speed) {
        text_ += Format("%d %d %d ", axis, value, speed);
        any_ = true;
    }
    // Sends the command when an item was added (its last blank becomes "\n").
    void SendTo(MotionFrame& f) {
        if (!any_) return;
        text_.back() = '\n';
        Send(f, text_);
        if (f.debug != nullptr)
            std::fprintf(f.debug, "%d\t%s\n", static_cast<int>(clock::NowMs()), text_.c_str());
    }

  private:
    std::string text_ = "/movemulti ";
    bool any_ = false;
};

// Type 15: an axis whose gaze value moved by more than `threshold` since it
// was last sent; the speed grows with the move up to `cap`.
void AddLurvaAxis(MotionFrame& f, MultiAxisCommand& c, int axis, int entry, int threshold,
                  int speedPerDegree, int cap) {
    const int v = f.gaze.gazeAxes[entry];
    if (!IsSet(v)) return;
    const int delta = std::abs(v - LastSent(f, axis));
    if (delta <= threshold) return;
    c.Add(axis, v, std::min(speedPerDegree * delta, cap));
    LastSent(f, axis) = v;
}

void SendLurvaNod(MotionFrame& f) {
    RecSound& r = f.engine;
    const LipsyncSettings& l = f.s;
    const int track = HeadPitchTrack(f);
    if (!Set(l.headPitchActuators[0]) || r.sendHeadMotion <= 0 || r.lipMotionOn <= 0 || track < 0 ||
        !Sampled())
        return;
    // An unset head pitch nods from straight ahead, as type 19 does.
    const int pitch = IsSet(f.gaze.gazeAxes[0]) ? f.gaze.gazeAxes[0] : 0;
    const int d = std::clamp(pitch + (track - l.idleHeadPitch) * 20 / 128, -18, 20);
    if (d == LastSent(f, kSentHeadPitch)) return;
    LastSent(f, kSentHeadPitch) = d;
    const std::string line =
        Format("/move %d %d 50\n", static_cast<int>(l.headPitchActuators[0]), d);
    Send(f, line);
    if (f.debug != nullptr)
        std::fprintf(f.debug, "%d\t%s\n", static_cast<int>(clock::NowMs()), line.c_str());
}

void SendLurvaMultiAxis(MotionFrame& f) {
    if (!Sampled()) return;
    MultiAxisCommand c;
    AddLurvaAxis(f, c, 0, 3, 2, 1, 10);
    AddLurvaAxis(f, c, 1, 4, 2, 5, 50);
    const int eyelid = f.engine.blinkDuration > 0 ? 25 : 1;
    if (LastSent(f, kWireEyelid) != eyelid) {
        c.Add(kWireEyelid, eyelid, 200);
        LastSent(f, kWireEyelid) = eyelid;
    }
    if (HeadPitchTrack(f) < 0) AddLurvaAxis(f, c, kSentHeadPitch, 0, 1, 5, 50);
    AddLurvaAxis(f, c, kSentHeadYaw, 1, 1, 10, 150);
    AddLurvaAxis(f, c, kSentEyePitch, 5, 0, 5, 50);
    const int* g = f.gaze.gazeAxes;
    if (IsSet(g[6]) && IsSet(g[7]) && g[6] != LastSent(f, kSentFirstEyeYaw) &&
        g[7] != LastSent(f, kSentSecondEyeYaw)) {
        AddLurvaAxis(f, c, kSentFirstEyeYaw, 6, 0, 10, 200);
        AddLurvaAxis(f, c, kSentSecondEyeYaw, 7, 0, 10, 200);
    }
    c.SendTo(f);
}

void SendLurvaMouth(MotionFrame& f, int j) {
    LipsyncSettings& g = f.gaze;
    if (f.engine.lipMotionOn <= 0 || !Sampled()) return;
    int m = 5 + 30 * j / std::max<int>(f.s.maxLipHeight, 1);
    if (g.mouthTarget >= 6) m = g.mouthTarget;
    m = std::clamp(m, 6, 25);
    if (std::abs(m - LastSent(f, kWireMouth)) <= 2) return;
    LastSent(f, kWireMouth) = m;
    const std::string line = Format("/move %d %d 100\n", static_cast<int>(f.s.jawActuator), m);
    Send(f, line);
    if (f.debug != nullptr)
        std::fprintf(f.debug, "%d\t%s\n", static_cast<int>(clock::NowMs()), line.c_str());
    g.mouthTarget = kNoValue;
}

// The nod of types 16 and 19: the head-pitch track's distance from rest,
// 20 degrees per 128 actuator units; 0 without head motion.
int Nod(const MotionFrame& f, bool needsLipMotion) {
    const int track = HeadPitchTrack(f);
    if (!Set(f.s.headPitchActuators[0]) || f.engine.sendHeadMotion <= 0 || track < 0) return 0;
    if (needsLipMotion && f.engine.lipMotionOn <= 0) return 0;
    return static_cast<int>((track - f.s.idleHeadPitch) / 128.0 * 20.0);
}

// Type 19: an item whose source is set and moved by more than `threshold`
// since it was recorded; the source, not the scaled value, is recorded.
void AddSourceItem(MotionFrame& f, MultiAxisCommand& c, int axis, int source, int scale, int speed,
                   int threshold) {
    if (!IsSet(source) || std::abs(source - LastSent(f, axis)) <= threshold) return;
    c.Add(axis, scale * source, speed);
    LastSent(f, axis) = source;
}

// The eyelid level of type 19: closed in a blink, else following the eye
// pitch, unless a commanded eyelid holds.
int Lurva3EyelidLevel(const MotionFrame& f) {
    const RecSound& r = f.engine;
    const LipsyncSettings& l = f.s;
    const int e = f.gaze.gazeAxes[5];
    int level = 0;
    if ((r.sendIdleMotion > 0 || r.gazeMotionOn > 0) && r.blinkDuration > 0)
        level = l.eyelidUpperClosed;
    else if (!IsSet(e) || (e >= -2 && e <= 2))
        level = l.eyelidUpperIdle;
    else if (e > 2)
        level = 0;
    else
        level = l.eyelidUpperIdle - static_cast<int>((e + 2) / 28.0 * 8.0);
    if (IsSet(f.gaze.eyelidTarget) && r.blinkDuration <= 0)
        level = IsSet(e) && e < -2 ? l.eyelidUpperIdle - (e + 2) : f.gaze.eyelidTarget;
    return level;
}

void SendLurva3MultiAxis(MotionFrame& f, int j) {
    if (!Sampled()) return;
    RecSound& r = f.engine;
    LipsyncSettings& g = f.gaze;
    const int* a = g.gazeAxes;
    MultiAxisCommand c;
    AddSourceItem(f, c, 0, a[3], -10, 500, 2);
    AddSourceItem(f, c, 1, a[4], 10, 500, 2);
    if (r.sendEyeMotion > 0) AddSourceItem(f, c, kWireEyelid, Lurva3EyelidLevel(f), -20, 25, 1);
    const int nod = Nod(f, true);
    AddSourceItem(f, c, kSentHeadPitch, IsSet(a[0]) ? a[0] + nod : nod, -10, 200, 1);
    AddSourceItem(f, c, kSentHeadYaw, a[1], 10, 200, 1);
    AddSourceItem(f, c, kSentEyePitch, a[5], 10, 100, 0);
    AddSourceItem(f, c, kSentFirstEyeYaw, a[6], 10, 100, 0);
    AddSourceItem(f, c, kSentSecondEyeYaw, a[7], 10, 100, 0);
    if (r.lipMotionOn == 1) {
        const int m = g.mouthTarget >= 6 ? g.mouthTarget : j;
        if (m != LastSent(f, kWireMouth)) {
            const double open = static_cast<double>(m) / std::max<int>(f.s.maxLipHeight, 1);
            c.Add(kWireMouth, std::clamp(static_cast<int>(open * 580.0 * 1.3 - 30.0), 0, 300), 100);
            LastSent(f, kWireMouth) = m;
        }
        g.mouthTarget = kNoValue;
    }
    AddSourceItem(f, c, kSentHeadRoll, a[2], 10, 200, 0);
    for (int axis = 2; axis <= 5; ++axis) AddSourceItem(f, c, axis, a[axis + 6], 10, 200, 0);
    c.SendTo(f);
}

// ---- Robot type 16: one "M" line of 15 values.

void SendLurva2Line(MotionFrame& f, int j) {
    if (!Sampled()) return;
    RecSound& r = f.engine;
    const LipsyncSettings& g = f.gaze;
    const int* a = g.gazeAxes;
    auto& held = r.lastMotionLine;
    // An axis value x `scale`, cut to lo..hi; the previous one while unset.
    auto put = [&held](int position, int value, int scale, int lo, int hi) {
        if (IsSet(value)) held[static_cast<size_t>(position)] = std::clamp(scale * value, lo, hi);
    };
    put(0, a[3], -10, -150, 150);
    put(1, a[4], 10, -670, 670);
    put(2, a[8], 10, -1080, 1080);
    put(3, a[9], 10, -450, 300);
    put(4, a[10], 10, -1080, 1080);
    put(5, a[11], 10, -300, 450);
    const int nod = Nod(f, false);
    put(6, IsSet(a[0]) ? a[0] + nod : nod, -10, -200, 250);
    put(7, a[2], 10, -150, 150);
    put(8, a[1], 10, -850, 850);
    put(9, a[5], 10, -220, 220);
    put(10, a[6], 10, -350, 200);
    put(11, a[7], 10, -200, 350);
    if (IsSet(g.eyelidTarget))
        held[12] = -20 * g.eyelidTarget;
    else if (r.blinkDuration > 0)
        held[12] = -500;
    else if (r.blinkDuration < 0)
        held[12] = 0;
    const double open = static_cast<double>(j) / std::max<int>(f.s.maxLipHeight, 1);
    held[13] = std::clamp(static_cast<int>(open * 580.0 * 1.3 - 30.0), -20, 500);
    held[14] = 300;
    std::string line = "M";
    for (size_t k = 0; k < held.size(); ++k) {
        if (k > 0) line += ' ';
        line += std::to_string(held[k]);
    }
    line += '\n';
    Send(f, line);
    if (f.debug != nullptr) {
        const clock::WallTime now = clock::NowWall();
        std::fprintf(f.debug, "%ld.%03d\t%s\n", static_cast<long>(now.seconds), now.ms,
                     line.c_str());
    }
}

// ---- Single-line formats.

// Type 21: the mouth as a 16-bit two's-complement value in hexadecimal.
void SendCommandMouth(MotionFrame& f, int j) {
    if (!Sampled() || j < 0) return;
    const int v = static_cast<int>((static_cast<float>(j) - 20.0f) / 235.0f * 250.0f - 100.0f);
    Send(f, Format("R %04X\n", static_cast<unsigned>(v) & 0xFFFFu));
}

void SendBeagleboneMouth(MotionFrame& f, int j) {
    if (!Sampled() || j < 0) return;
    Send(f, Format("M0 0 0 %d 0 0 0 0 0\n", static_cast<int>((j - 20) / 235.0 * 200.0)));
}

// Type 1: the recorded head angles, degrees, pitch and roll before yaw.
void SendQuintarHead(MotionFrame& f) {
    const auto& t = f.rec.motion.headAngleTracks;
    const int yaw = MotionTrackValue(t, 0, f.frame);
    if (f.s.motionFrameInterval <= 0 || yaw == kNoValue) return;
    Send(f, Format("MOVE HEAD %d %d %d \r\n", MotionTrackValue(t, 1, f.frame) / 10,
                   MotionTrackValue(t, 2, f.frame) / 10, yaw / 10));
}

// Type 10: the frame's prosody line at the start of a zeroed block, sent whole.
void SendLayer2Block(MotionFrame& f) {
    const std::string line = f.engine.ProsodyLine(f.frame);
    std::string block(kLayer2Block, '\0');
    std::copy_n(line.begin(), std::min(line.size(), kLayer2Block - 1), block.begin());
    Send(f, block);
}

// ---- The hooks, in the order of the frame.

void BeforeItems(MotionFrame& f) {
    if (f.type == kRobotDremin) ApplyFacePresets(f);
    if (f.type == kRobotHalvinexJ2) SendHalvinexJ2Lips(f);
    if (f.type == kRobotLurva) {
        SendLurvaNod(f);
        SendLurvaMultiAxis(f);
    }
}

void LipLines(MotionFrame& f, int w) {
    if (f.type == kRobotHalvinexJ4) SendHalvinexJ4Lips(f, w);
    if (f.type == kRobotDremin) PutFaceLips(f, w);
}

void JawValue(MotionFrame& f, int jaw) {
    if (f.type == kRobotLipHeight)
        Send(f, Format("%.03f\n", static_cast<double>(jaw) / std::max<int>(f.s.maxLipHeight, 1)));
    if (f.type == kRobotDremin) PutFaceMouth(f, jaw);
}

void AfterItems(MotionFrame& f) {
    const int j = MouthValue(f);
    switch (f.type) {
        case kRobotLurva:
            SendLurvaMouth(f, j);
            break;
        case kRobotDremin:
            PutFaceEyelids(f);
            SendFaceTable(f);
            break;
        case kRobotLurva3:
            SendLurva3MultiAxis(f, j);
            break;
        case kRobotLurva2:
            SendLurva2Line(f, j);
            break;
        case kRobotCommand:
            SendCommandMouth(f, j);
            break;
        case kRobotBeaglebone:
            SendBeagleboneMouth(f, j);
            break;
        default:
            break;
    }
}

void AfterFrame(MotionFrame& f) {
    if (f.type == kRobotQuintar) SendQuintarHead(f);
    if (f.type == kRobotLayer2) SendLayer2Block(f);
}

void FaceValue(MotionFrame& f, int actuator, int value) {
    PutFaceValue(f, actuator, value);
}

}  // namespace

void InstallMotionFormats() {
    motionFormatHooks.beforeItems = BeforeItems;
    motionFormatHooks.lipLines = LipLines;
    motionFormatHooks.jawValue = JawValue;
    motionFormatHooks.afterItems = AfterItems;
    motionFormatHooks.afterFrame = AfterFrame;
    motionFormatHooks.faceValue = FaceValue;
}

}  // namespace kelvora
