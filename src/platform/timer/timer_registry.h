// The timers of the program, shared by the threaded timers and the manual
// driver (internal to this folder).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/timer/periodic_timer.h"

namespace kelvora::timer::detail {

struct TimerEntry {
    int id = 0;
    int periodMs = 0;
    Callback callback;
    // Set once by Stop; read by the timer's thread under `mu`.
    std::atomic<bool> stopRequested{false};
    // Set by the timer's thread as the last thing it does.
    std::atomic<bool> exited{false};
    std::mutex mu;
    std::condition_variable cv;
    std::thread thread;  // empty under the manual driver
    bool manual = false;
    int64_t nextDueMs = 0;  // the manual driver's deadline of the next tick
};

struct Registry {
    std::mutex mu;
    int nextId = 1;
    std::map<int, std::shared_ptr<TimerEntry>> running;
    // Timers that stopped themselves, their threads not yet joined.
    std::vector<std::shared_ptr<TimerEntry>> finished;
    bool manualInstalled = false;
    int64_t manualNowMs = 0;

    ~Registry();
};

Registry& TheRegistry();

}  // namespace kelvora::timer::detail
