// How many threads the whole-signal analysis of one record uses: the frame
// loop, the sizing of the tracks, the vocal-fry detector and the writing of
// the parameter files. Every count gives the same tracks and files.
//
//   SetFrameLoopThreads(1);                 // e.g. a benchmark of one thread
//   sys::ParallelFor(pieces, FrameLoopThreads(), piece);
#pragma once

namespace kelvora {

// Threads of the analysis: the number set here when above 0, else the
// environment variable KELVORA_THREADS when it holds a number above 0, else
// one per processor the calling thread may run on (its affinity mask, as
// taskset sets it). 1 keeps the whole analysis on the calling thread.
void SetFrameLoopThreads(int threads);
int FrameLoopThreads();

}  // namespace kelvora
