/*
 * Counts the processors open to the process and spreads numbered pieces over threads. The threads
 * share one atomic counter, and each takes the next number from it until count is reached;
 * ParallelFor does the same but drops the thread number.
 */
#include "platform/sys/parallel_work.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvora::sys {

int AllowedCpuCount() {
    // A mask large enough for any machine this runs on; CPU_COUNT_S counts its set bits.
    constexpr int kMaxCpus = 4096;
    cpu_set_t* set = CPU_ALLOC(kMaxCpus);
    if (set != nullptr) {
        size_t size = CPU_ALLOC_SIZE(kMaxCpus);
        CPU_ZERO_S(size, set);
        int count = sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (count > 0) return count;
    }
    // hardware_concurrency may return 0 when the count is unknown.
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

void ParallelForByThread(int count, int threads,
                         const std::function<void(int piece, int thread)>& piece) {
    if (count <= 0) return;
    // Needs the count check above, as clamp requires a lower bound no greater than the upper. 8
    // threads for 3 pieces give 3 workers; 0 threads give 1.
    int workers = std::clamp(threads, 1, count);
    if (workers == 1) {
        for (int c = 0; c < count; ++c) piece(c, 0);
        return;
    }
    std::atomic<int> next{0};
    auto work = [&](int thread) {
        for (int c = next++; c < count; c = next++) piece(c, thread);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < workers; ++t) {
        try {
            pool.emplace_back(work, t);
        } catch (const std::system_error&) {
            break;  // fewer threads: the others take the remaining pieces
        }
    }
    work(0);
    // The threads use next and piece by reference, so they must end before this function returns.
    for (std::thread& t : pool) t.join();
}

void ParallelFor(int count, int threads, const std::function<void(int)>& piece) {
    ParallelForByThread(count, threads, [&](int c, int) { piece(c); });
}

}  // namespace kelvora::sys
