// List jobs off the window's thread. The front end of a list job asks its
// dialogs on the window's thread, then hands the job to StartListJob: the
// worker runs on a thread of its own while the window keeps its last picture,
// shows "n/N" in the status bar and takes no command but Stop, which ends the
// job before its next entry. `done` runs on the window's thread afterwards:
//
//   BatchJob job = ...;
//   StartListJob(view, "crop list", std::move(job), worker,
//                [&view](BatchJob& job, int result) { view.SetStatusMessage(job.status); });
//
// The worker works in analysis record 0 and the scratch label tiers, which
// the window neither draws nor edits while the job runs. Afterwards the window
// shows record 0 as the job left it: the recording the next analysis works on
// (the title names it).
#pragma once

#include <functional>
#include <string>

#include "batch/batch_job.h"

namespace kelvora {

class CKelvoraView;

// The result a stopped job gives `done`.
constexpr int kListJobStopped = -100;

// Shows "n/N" (entry n of `entries`) in the message pane at once.
void ShowEntryProgress(CKelvoraView& view, int n, int entries);

// True while a list job runs (from StartListJob until its `done` has run).
bool ListJobRunning();

// Asks the running list job to end before its next entry; nothing without one.
void StopListJob();

// Runs `worker` on `job` as described above. When no thread can be started
// the job runs on this thread. With a job already running nothing starts and
// the status bar says so.
void StartListJob(CKelvoraView& view, std::string name, BatchJob job, BatchWorker worker,
                  std::function<void(BatchJob& job, int result)> done);

}  // namespace kelvora
