// Work spread over the processors the process may run on.
//
//   int threads = sys::AllowedCpuCount();            // as sched_getaffinity allows
//   sys::ParallelFor(count, threads, [&](int c) { ... piece c ... });
//   sys::ParallelForByThread(count, threads, [&](int c, int t) { ... scratch[t] ... });
//
// ParallelFor runs pieces 0 .. count-1, each exactly once, on up to `threads`
// threads (the caller's among them), handing the pieces out in turn so that a
// thread that meets costlier pieces takes fewer. Pieces must not depend on one
// another's order; each writes only what is its own.
#pragma once

#include <functional>

namespace kelvora::sys {

// Processors in the calling thread's affinity mask (taskset, cgroup cpusets);
// the machine's processor count when the mask cannot be read; at least 1.
int AllowedCpuCount();

// Runs piece(0) .. piece(count - 1) on min(threads, count) threads and returns
// when all have ended. A thread that cannot be started leaves its pieces to the
// others; threads of 1 or less run every piece on the calling thread, in order.
void ParallelFor(int count, int threads, const std::function<void(int)>& piece);

// ParallelFor that also tells each piece which thread runs it: piece(c, t)
// with t in 0 .. min(threads, count) - 1 (0: the caller's), so that pieces can
// work in scratch kept per thread. One thread never runs two pieces at once.
void ParallelForByThread(int count, int threads,
                         const std::function<void(int piece, int thread)>& piece);

}  // namespace kelvora::sys
