/*
 * Loads the recordings named in a list one by one and runs a recogniser pass on each, with the
 * three public jobs sharing one loop. Each pass works on the same global record and tiers, so its
 * worker is joined before the next load overwrites them.
 */
#include "batch/av_vad_jobs.h"

#include <vector>

#include "base/worker_registry.h"
#include "batch/av_vad_data.h"
#include "batch/batch_lists.h"

namespace kelvora {

namespace {

bool EndsAtBaseCut(char c) {
    return c == '/' || c == '\\' || c == '-';
}

// Loads each listed recording and runs one pass on it, strictly one after
// another.
int RunAvVadAsrList(BatchJob& job, const AvVadAsrHooks& hooks) {
    std::vector<std::string> lines;
    if (!ReadListLines(job.list, lines)) return -1;
    if (!lines.empty() && hooks.closeTiers) hooks.closeTiers();
    for (size_t i = 0; i < lines.size(); ++i) {
        ReportEntry(job, i + 1, lines.size());
        std::string base = AvRecordingBase(lines[i]);
        OpenAvVadData(base);
        job.leftPath = base;
        // Without a pass the recordings are still loaded and leftPath still advances.
        if (hooks.pass == nullptr) continue;
        const WorkerId pass = StartWorker("recogniser pass", {}, hooks.pass);
        JoinWorker(pass);
    }
    return 0;
}

}  // namespace

std::string AvRecordingBase(std::string_view line) {
    while (!line.empty() && !EndsAtBaseCut(line.back())) line.remove_suffix(1);
    // Only one '-' goes, and a separator stays: "/r/x.raw" gives "/r/".
    if (!line.empty() && line.back() == '-') line.remove_suffix(1);
    return std::string(line);
}

int ProcessAvVadAsrList(BatchJob& job, const AvVadAsrHooks& hooks) {
    return RunAvVadAsrList(job, hooks);
}

int ProcessAVadAsrList(BatchJob& job, const AvVadAsrHooks& hooks) {
    return RunAvVadAsrList(job, hooks);
}

int ProcessVVadAsrList(BatchJob& job, const AvVadAsrHooks& hooks) {
    return RunAvVadAsrList(job, hooks);
}

}  // namespace kelvora
