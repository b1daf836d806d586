/*
 * Holds a process-wide thread count in an atomic and resolves the fallbacks afresh on each query.
 */
#include "analysis/record/analysis_threads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/sys/parallel_work.h"

namespace kelvora {

namespace {

std::atomic<int> threadSetting{0};

}  // namespace

void SetFrameLoopThreads(int threads) {
    threadSetting = std::max(threads, 0);
}

int FrameLoopThreads() {
    int setting = threadSetting.load();
    if (setting > 0) return setting;
    if (const char* env = std::getenv("KELVORA_THREADS")) {
        // Text such as "abc" gives 0 here, so the processor count decides.
        int v = std::atoi(env);
        if (v > 0) return v;
    }
    return sys::AllowedCpuCount();
}

}  // namespace kelvora
