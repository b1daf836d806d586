// The list jobs that run the speech recogniser over many varmolen recordings,
// one after another: each listed side file's recording is loaded with
// OpenAvVadData, then one recogniser pass runs on a thread of its own, and
// the job waits for it, without a time limit, before it loads the next.
//
//   AvVadAsrHooks hooks;
//   hooks.pass = RecognizeWaveThread;               // runs on its own thread
//   hooks.closeTiers = [&view] { view.CloseAllLabelTiers(); };
//   ProcessAVadAsrList(job, hooks);
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "batch/batch_job.h"

namespace kelvora {

// A recogniser pass over analysis record 0 and the current label tier.
using RecogniserPass = void (*)();

struct AvVadAsrHooks {
    RecogniserPass pass = nullptr;
    // Closes the tiers in use before the first recording is loaded, asking
    // whether a modified one is saved; may be empty.
    std::function<void()> closeTiers;
};

// The recording's base path named by a list line: the line cut back to its
// last '/', '\\' or '-', without that final '-' ("/r/a-audio.raw" gives
// "/r/a"; a line with none of them gives "").
std::string AvRecordingBase(std::string_view line);

// The three jobs over the path list in job.list; they differ only in the pass
// the caller gives them: every segment of the current tier one second apart
// (AV-VAD), the whole signal as one range (A-VAD), every segment without
// pauses with the second set of recogniser tools (V-VAD). -1 when the list
// cannot be opened, else 0. job.leftPath ends as the last recording's
// "-vad.ctr" path when it was reached.
int ProcessAvVadAsrList(BatchJob& job, const AvVadAsrHooks& hooks);
int ProcessAVadAsrList(BatchJob& job, const AvVadAsrHooks& hooks);
int ProcessVVadAsrList(BatchJob& job, const AvVadAsrHooks& hooks);

}  // namespace kelvora
