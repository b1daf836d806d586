#include "view/window/list_job.h"

#include <atomic>
#include <memory>
#include <utility>

#include "base/worker_registry.h"
#include "paint/state/view_globals.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

std::atomic<bool> running{false};
std::atomic<bool> stopAsked{false};

constexpr char kJobRunning[] = "A list job is running: Stop ends it.";

// Runs the worker, turning a stop into its status.
int RunWorker(BatchJob& job, const BatchWorker& worker) {
    try {
        return worker(job);
    } catch (const BatchJobStopped& stopped) {
        job.status = "Stopped before entry " + std::to_string(stopped.entry) + "/" +
                     std::to_string(stopped.entries);
        return kListJobStopped;
    }
}

// The window after a job: input again, record 0 drawn as the job left it.
void EndJob(CKelvoraView& view) {
    running = false;
    view.EnableWindow(true);
    view.SetTitle();
    view.paintReason = kPaintAfterLayout;
    view.redrawAll = 1;
    view.Invalidate();
}

}  // namespace

void ShowEntryProgress(CKelvoraView& view, int n, int entries) {
    view.SetStatusMessage(std::to_string(n) + "/" + std::to_string(entries));
    if (view.mainFrame != nullptr) view.mainFrame->PaintStatusBarNow();
}

bool ListJobRunning() {
    return running.load();
}

void StopListJob() {
    if (running.load()) stopAsked = true;
}

void StartListJob(CKelvoraView& view, std::string name, BatchJob job, BatchWorker worker,
                  std::function<void(BatchJob& job, int result)> done) {
    if (running.exchange(true)) {
        view.SetStatusMessage(kJobRunning);
        return;
    }
    stopAsked = false;
    auto shared = std::make_shared<BatchJob>(std::move(job));
    shared->stop = &stopAsked;
    CKelvoraView* target = &view;
    // Progress goes to the window's thread, which shows it when it next runs.
    shared->progress = [target](int n, int entries) {
        ui::PostToWindowThread([target, n, entries] { ShowEntryProgress(*target, n, entries); });
    };
    view.EnableWindow(false);
    auto finish = [target, shared, done = std::move(done)](int result) {
        EndJob(*target);
        if (done) done(*shared, result);
    };
    const WorkerId id = StartWorker(
        std::move(name), [] { stopAsked = true; },
        [shared, worker, finish] {
            const int result = RunWorker(*shared, worker);
            ui::PostToWindowThread([finish, result] { finish(result); });
        });
    if (id != 0) return;
    // No thread: the job holds the window's thread, its progress shown at once.
    shared->progress = [target](int n, int entries) { ShowEntryProgress(*target, n, entries); };
    finish(RunWorker(*shared, worker));
}

}  // namespace kelvora
