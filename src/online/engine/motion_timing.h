// The timers that pace the robot's motion frames, prosody lines and idle
// blinks at the analysis frame rate (10 ms), the two ways they start (the
// link threads in live mode, robot_link.cpp; the local playback of a
// selection, here), and the hooks by which the rest of the program plugs in.
//
// The timer callbacks are the engine's timer code's (engine_timers.h:
// MotionTimerProc, ProsodyTimerProc, IdleBlinkTimerProc), installed by
// default; tests install recording callbacks:
//
//   engine.StartMotionTimer(20);          // nothing while the robot link is down
//   StartPlaySelectionTimers(start, length);
//
// Without an installed callback a timer does not start (its id stays).
#pragma once

#include <cstdint>

#include "base/worker_registry.h"

namespace kelvora {

struct RecSound;
struct EngineTimer;

// A timer callback: the instance number of the engine it serves (0: recsound).
using EngineTimerProc = void (*)(int n);

struct EngineTimerProcs {
    EngineTimerProc motion = nullptr;
    EngineTimerProc prosody = nullptr;
    EngineTimerProc idleBlink = nullptr;
};
extern EngineTimerProcs engineTimerProcs;

// Sends the prosody line of ring frame `frame` of an engine (installed by the
// prosody line's code; without it RunProsodyLoop sends nothing).
using ProsodySender = int (*)(RecSound& engine, int frame);
extern ProsodySender prosodySender;

// The waits of the link threads and of the selection start (200 ms, 1000 ms,
// 2000 ms, the motion delay). By default it sleeps in short steps and returns
// early once the engine's run flag drops; tests install their own.
using LinkWait = void (*)(RecSound& engine, int ms);
extern LinkWait linkWait;
void SleepWhileEngineRuns(RecSound& engine, int ms);

// Begins the resolution of `timer` and starts `proc` for engine `n` every
// `periodMs`; a running timer in that slot is stopped first. The id is stored
// only when the start succeeded; true then.
bool StartEngineTimer(EngineTimer& timer, int periodMs, EngineTimerProc proc, int n);
// The motion timer's period for a robot type: 10 ms for types 7 and 10, else 20 ms.
int MotionTimerPeriod(int robotType);

// Stops the timer (if it runs), ends its period and forgets its id.
void StopEngineTimer(EngineTimer& timer);

// Starts the motion and prosody timers of recsound over samples start ..
// start + length of the opened signal (its analysis record `channel`), the
// range cut at the signal's end: both timers' positions go to `start`, the
// selection frames to start / and (start + length) / frame length. With the
// robot link up it first waits the motion delay. 0, or -1 for an empty range
// (nothing started).
int StartPlaySelectionTimers(int32_t start, int32_t length);

// Starts a worker that runs StartPlaySelectionTimers for the played range
// playStart .. playEnd (the local playback of the view); its id, 0 when no
// thread started.
WorkerId PlaybackMotionThread(int32_t playStart, int32_t playEnd);

// The stop command's part after the audio-packet timer: with the robot link
// up, waits the motion delay (the last frames reach the robot), stops the
// motion timer, sets gazeMode to 1, and stops the prosody timer.
void StopMotionAndProsodyTimers(RecSound& engine);

}  // namespace kelvora
