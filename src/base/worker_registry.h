// The program's worker threads and the one exit routine that stops them.
//
// Every thread the program starts goes through StartWorker, together with the
// action that asks it to stop: set its stop or run flag, shut down the socket it
// blocks on. A thread's body ends on that request by itself; nothing kills a
// thread. At exit, StopAndJoinAllWorkers runs every stop action and joins every
// thread before any global record is destroyed, so no thread outlives the
// records it works on.
//
//   WorkerId id = StartWorker("frame extraction 0",
//                             [] { myFeatExtr[0].stopRequest = 1; },   // stop action
//                             [] { ExtractFrameFeatures(0); });         // body
//   if (id == 0) ...                      // the thread could not be started
//   WorkerRunning(id);                    // polled by the window's timers
//   StopAndJoinWorker(id);                // one module's stop
//   StopAndJoinAllWorkers();              // at the end of main
//
// All routines may be called from any thread. A worker never joins itself: a
// worker that calls a stop routine leaves its own entry to a later call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kelvora {

using WorkerId = std::uint64_t;  // 0: no worker

// Starts `body` on a new thread and registers it with its stop action (may be
// empty for a body that ends by itself). Finished workers are joined and
// forgotten here too. Returns the worker's id, or 0 when no thread was started
// (the system refused one, or the exit routine is running); a diagnostic then
// goes to standard error.
WorkerId StartWorker(std::string name, std::function<void()> stop, std::function<void()> body);

// True while the worker's body has not returned.
bool WorkerRunning(WorkerId id);

// Waits until the worker's body has returned, without asking it to stop, and
// forgets it. Unknown ids and the calling thread's own id return at once.
void JoinWorker(WorkerId id);

// Runs the worker's stop action, then joins it as JoinWorker does.
void StopAndJoinWorker(WorkerId id);

// Workers registered and not yet joined (finished or not).
int RegisteredWorkerCount();

// Workers whose bodies have not returned yet.
int RunningWorkerCount();

// The exit routine: runs the stop action of every registered worker, then joins
// them all; workers started meanwhile are refused. Returns when no registered
// thread other than the caller is left. Safe to call more than once.
void StopAndJoinAllWorkers();

}  // namespace kelvora
