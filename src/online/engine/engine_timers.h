// The periodic timers of an online engine and their callbacks: the audio
// packet timer (recsound only) paces output packets, the motion timer sends
// one robot motion frame per tick, the prosody timer one prosody line, the
// idle-blink timer idle blinks. Each callback takes the engine's instance
// number (0 = recsound) and runs on its timer's thread.
//
//   recsound->StartAudioPacketTimer();                       // live or play-selection output
//   StartEngineTimer(r.motionTimer, 20, MotionTimerProc, n);    // motion_timing.h
//   ...
//   StopEngineTimers(*recsound);        // the view's stop: audio packets, motion, prosody
//
// A timer stops itself when its peer is gone or its selection is done; in
// play-selection mode the audio packet, motion and prosody timers walk the
// selection (selectionStartFrame .. selectionEndFrame) and stop at its end.
//
// The robot's motion, prosody and idle-blink senders belong to the motion
// generator; it installs them here (InstallRobotMotionSenders). Until then a
// tick computes its frame and sends nothing.
#pragma once

namespace kelvora {

struct RecSound;
struct EngineTimer;

// The senders the motion, prosody and idle-blink callbacks call: motion frame
// `frame` (analysis frames of the engine's channel), one prosody line for
// analysis frame `frame`, an idle blink when one is due. Results are ignored.
struct RobotMotionSenders {
    int (*sendMotion)(RecSound& engine, int frame) = nullptr;
    int (*sendProsody)(RecSound& engine, int frame) = nullptr;
    int (*sendIdleBlink)(RecSound& engine) = nullptr;
};
void InstallRobotMotionSenders(const RobotMotionSenders& senders);
// Sends motion frame `frame` through the installed sender (nothing without one).
void SendRobotMotion(RecSound& engine, int frame);

// The callbacks. `instance` is the engine's instance number.
void AudioPacketTimerProc(int instance);
void MotionTimerProc(int instance);
void ProsodyTimerProc(int instance);
void IdleBlinkTimerProc(int instance);

// The view's stop: stops the audio packet timer, then the motion and prosody
// timers through StopMotionAndProsodyTimers (which waits "[motion delay]" x
// 10 ms first while the robot is connected, so that the robot's last motion
// follows the last audio).
void StopEngineTimers(RecSound& engine);

// The gaze target of a head-direction label column ("c", "rd", "lu", ...;
// first match in a fixed order), mm; false when the text names none.
bool GazeTargetOfLabel(const char* column, int& x, int& y, int& z);

}  // namespace kelvora
