/*
 * Keeps a simulated clock in the shared timer registry and runs callbacks on the caller's thread.
 * While the installed flag is set, timer::Start gives new entries a deadline on this clock instead
 * of a thread, and Advance or Tick calls them. The registry's mutex guards this state and is
 * released around callbacks, because Start and Stop lock it too.
 */
#include "platform/timer/manual_timer_driver.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/timer/timer_registry.h"

namespace kelvora::timer {

using detail::TheRegistry;
using detail::TimerEntry;

ManualTimerDriver::ManualTimerDriver() {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mu);
    if (registry.manualInstalled) {
        std::fprintf(stderr, "[timer] a manual timer driver is already installed\n");
        std::abort();
    }
    registry.manualInstalled = true;
    registry.manualNowMs = 0;
}

ManualTimerDriver::~ManualTimerDriver() {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mu);
    for (auto it = registry.running.begin(); it != registry.running.end();) {
        // Timers that own a thread, started before the driver, stay in the map.
        it = it->second->manual ? registry.running.erase(it) : std::next(it);
    }
    registry.manualInstalled = false;
}

int ManualTimerDriver::Advance(int64_t ms) {
    auto& registry = TheRegistry();
    int fired = 0;
    int64_t target = 0;
    {
        std::lock_guard lock(registry.mu);
        target = registry.manualNowMs + ms;
    }
    // Each round searches the map afresh, since a callback may have changed it. With timer 1 at
    // period 20 and timer 2 at period 10, Advance(20) from 0 fires timer 2 at 10, then timers 1
    // and 2 at 20, and returns 3.
    for (;;) {
        std::shared_ptr<TimerEntry> due;
        {
            std::lock_guard lock(registry.mu);
            int64_t earliest = std::numeric_limits<int64_t>::max();
            // The map is ordered by id, so on equal deadlines the earlier
            // started timer wins.
            for (auto& [id, entry] : registry.running) {
                if (entry->manual && entry->nextDueMs <= target && entry->nextDueMs < earliest) {
                    earliest = entry->nextDueMs;
                    due = entry;
                }
            }
            if (!due) {
                registry.manualNowMs = target;
                return fired;
            }
            // The clock stands at the deadline during the callback, so a timer started there
            // counts from that moment, not from the target.
            registry.manualNowMs = due->nextDueMs;
            due->nextDueMs += due->periodMs;
        }
        // Run without the lock: the callback may start or stop timers.
        due->callback();
        ++fired;
    }
}

bool ManualTimerDriver::Tick(int id) {
    auto& registry = TheRegistry();
    std::shared_ptr<TimerEntry> entry;
    {
        std::lock_guard lock(registry.mu);
        auto it = registry.running.find(id);
        if (it == registry.running.end() || !it->second->manual) return false;
        // The shared pointer keeps the entry alive when its callback stops its own timer.
        entry = it->second;
    }
    entry->callback();
    return true;
}

int64_t ManualTimerDriver::NowMs() const {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mu);
    return registry.manualNowMs;
}

int ManualTimerDriver::RunningCount() const {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mu);
    int count = 0;
    for (auto& [id, entry] : registry.running) count += entry->manual ? 1 : 0;
    return count;
}

}  // namespace kelvora::timer
