// What a batch command's front end hands its worker, and what it gets back.
//
// The front end asks for the list (and for a second file or folder when the
// job needs one) and runs the worker on a thread of its own, while the window
// shows "n/N" and takes Stop, which ends the job before its next entry
// (ReportEntry throws BatchJobStopped). The worker takes
// its paths from the job, not from the view: it may leave another working path
// (the last entry it opened) and a new global start time in the job, which the
// front end stores back into the view's records. While it works through its
// entries it reports them, and the front end shows "n/N":
//
//   int MergeSegmentsToIpus(BatchJob& job) {
//       std::vector<std::string> labels;
//       if (!ReadListEntries(job.list, ListForm::kListRelativeNames, labels)) return -1;
//       for (size_t i = 0; i < labels.size(); ++i) {
//           ReportEntry(job, i + 1, labels.size());
//           job.leftPath = labels[i];
//           ...
//       }
//       return 0;
//   }
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace kelvora {

struct BatchJob {
    std::string list;    // the path chosen in the first dialog (a list, a job file or a folder)
    std::string second;  // the second dialog's path; empty for a job without one
    // The working path the worker leaves behind; starts as `list`.
    std::string leftPath;
    // The global start time of the recording in analysis record 0, s since
    // 1970 (0: none); in and out.
    double globalStartTime = 0.0;
    // The view's settings that some jobs take: how and where written waves
    // are named ("[wavoutformat]" 0..3, "[wavoutdir]"), and the margins
    // around a listed stretch and the pause between pieces, s.
    int wavOutFormat = 0;
    std::string wavOutDir;
    float marginLeft = 0.0f;
    float marginRight = 0.0f;
    float pauseDuration = 0.0f;
    // Called with entry n (from 1) of `entries` as the worker reaches it; may be empty.
    std::function<void(int n, int entries)> progress;
    // Set (by another thread) to end the job before its next entry; may be null.
    const std::atomic<bool>* stop = nullptr;
    // A status text the worker leaves in place of the command's closing one
    // (why it stopped); empty: the command's own.
    std::string status;
};

// A batch worker: 0 when the list was processed to its end, -1 when the list
// cannot be opened, other values as the job defines.
using BatchWorker = std::function<int(BatchJob& job)>;

// What ReportEntry throws when the job's stop was asked for: the job ends
// between two entries, its files and records left as its own destructors
// leave them.
struct BatchJobStopped {
    int entry = 0;  // the entry it did not start (from 1)
    int entries = 0;
};

// Reports entry n (from 1) of `entries` to the job's progress callback, if
// any; throws BatchJobStopped instead when the job's stop was asked for.
inline void ReportEntry(const BatchJob& job, size_t n, size_t entries) {
    if (job.stop != nullptr && job.stop->load())
        throw BatchJobStopped{static_cast<int>(n), static_cast<int>(entries)};
    if (job.progress) job.progress(static_cast<int>(n), static_cast<int>(entries));
}

}  // namespace kelvora
