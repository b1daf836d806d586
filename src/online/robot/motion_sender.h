// One motion frame to the robot (RecSound::SendMotion): the frame's shared
// steps (blink stepping, look-at, the end-of-frame counters), the axis lines
// of the axis-command robots and the head and jaw lines of the android
// family. The robot types with formats of their own plug into the frame
// through motionFormatHooks, in the order of the whole frame:
//
//   preparation -> beforeItems -> axis or android items 1..4 -> lips
//   (lipLines) -> smile, eyelids, arms -> jaw (jawValue) -> afterItems ->
//   end-of-frame counters -> afterFrame
//
//   InstallMotionFormats();                    // app/: the per-type formats
//   engine.SendMotion(frame);                  // 1 motion off, -1 link down / no such frame, 0
//   SendSelectionMotion(engine, 1600, 3200);   // frames 10 .. 20 at once
#pragma once

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "analysis/frame/track_values.h"

namespace kelvora {

struct RecSound;
struct FeatExtr;
struct LipsyncSettings;

// What one frame's steps work on.
struct MotionFrame {
    RecSound& engine;
    FeatExtr& rec;               // the analysis record of the engine's channel
    LipsyncSettings& s;          // its lip-sync settings
    LipsyncSettings& gaze;       // record 0's: the look-at and aversion fields
    int frame = 0;               // analysis frame of the engine's channel
    int type = 0;                // the engine's robot type
    std::FILE* debug = nullptr;  // "test-sendmotion.txt" while "[debug]" is 1
    // Robot type 17: the lip protrusion value of the lip step; -1 when it computed none.
    int lipProtrusion = -1;
};

// The steps of the robot types with formats of their own (not installed: nothing).
struct MotionFormatHooks {
    // After the preparation, before the items.
    void (*beforeItems)(MotionFrame& f) = nullptr;
    // In the lip step, with the lip shape w (lip motion on).
    void (*lipLines)(MotionFrame& f, int w) = nullptr;
    // After the jaw value was computed (lip motion on), with it.
    void (*jawValue)(MotionFrame& f, int jaw) = nullptr;
    // After the items, before the end-of-frame counters.
    void (*afterItems)(MotionFrame& f) = nullptr;
    // After the end-of-frame counters.
    void (*afterFrame)(MotionFrame& f) = nullptr;
    // Robot type 17: a head, eyebrow, eye or smile value for its face table
    // instead of an axis line.
    void (*faceValue)(MotionFrame& f, int actuator, int value) = nullptr;
};
extern MotionFormatHooks motionFormatHooks;

// Frames since the last sampled send, 0 .. "[sampling interval]" / 10 - 1;
// one counter for all engines.
extern std::atomic<int> samplingCounter;

// Indexes of RecSound::lastSentAxisValue: the wire axes of the motion-command
// language, then the two eyelids.
enum SentAxis : int {
    kSentHeadPitch = 6,
    kSentHeadRoll = 7,
    kSentHeadYaw = 8,
    kSentEyePitch = 9,
    kSentFirstEyeYaw = 10,
    kSentSecondEyeYaw = 11,
    kSentUpperEyelid = 14,
    kSentLowerEyelid = 15,
    kSentAxes = 16
};

// The played range start .. end (samples) at once, as the play command does
// with an asynchronous input: the selection frames become start / and end /
// frame length, and SendMotion runs for every frame from the first to the
// last, both included. Nothing while the robot link is down.
void SendSelectionMotion(RecSound& engine, int start, int end);
// The same with SendProsody for every frame; nothing while the prosody link is down.
void SendSelectionProsody(RecSound& engine, int start, int end);

// Value of track `track` of `group` at `frame`; -10000 when either is missing.
int MotionTrackValue(const std::vector<FrameTrack>& group, int track, int frame);

// Robot type 17's face actuator table, one for all engines: entries 1 to 35
// (0 is not used) and the values last sent, both under `mutex`.
struct FaceActuatorTable {
    static constexpr int kEntries = 36;
    std::mutex mutex;
    std::array<int, kEntries> values{};
    std::array<int, kEntries> sent{};
};
extern FaceActuatorTable faceActuatorTable;

// Installs the steps of the robot types with formats of their own
// (motion_formats.cpp) into motionFormatHooks.
void InstallMotionFormats();

}  // namespace kelvora
