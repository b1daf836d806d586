// Periodic timers: each timer calls its callback every `periodMs` milliseconds
// on a thread of its own, until it is stopped.
//
//   int id = timer::Start(10, [] { SendOneFrame(); });   // 0 when it cannot start
//   ...
//   timer::Stop(id);        // from another thread: returns after the thread is joined
//
// Ticks keep absolute deadlines on the monotonic clock (start + k x period), so a
// slow callback or a late wake-up does not shift the ticks that follow: a late
// tick is fired at once. When the thread falls more than a second behind (the
// machine stalled) it counts again from the current time instead of firing a
// burst of stale ticks.
//
// A callback may stop its own timer (timer::Stop(ownId) inside the callback):
// the call returns at once, no further tick comes, and the thread ends when the
// callback returns; it is joined by a later Stop of the same id, by the next
// Start, or at the latest by StopAll, which also runs at program exit.
//
// Stop from another thread waits for a running callback to return: do not call
// it while holding a lock that the callback takes.
//
// Tests drive timers by hand with a ManualTimerDriver (manual_timer_driver.h):
// while one lives, timers started get no thread and tick only when the test
// says so.
#pragma once

#include <functional>

namespace kelvora::timer {

using Callback = std::function<void()>;

// The finest period a timer keeps, in ms (what a timer device reports as its
// minimum resolution).
int MinimumResolutionMs();

// Starts a periodic timer of `periodMs` (at least 1) ms whose first tick comes
// one period from now. Returns its id (above 0), or 0 when the period is below 1
// or no thread can be started.
int Start(int periodMs, Callback callback);

// Stops timer `id`: no tick starts after this call. Called from another thread
// it waits for a running callback and joins the timer's thread; called from the
// timer's own callback it returns at once. Returns false for an unknown or
// already stopped id (0 included).
bool Stop(int id);

// True from Start until the timer is stopped.
bool IsRunning(int id);

// Stops every timer and joins their threads (program exit, test tear-down).
void StopAll();

}  // namespace kelvora::timer
