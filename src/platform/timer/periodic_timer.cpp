#include "platform/timer/periodic_timer.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/timer/timer_registry.h"

namespace kelvora::timer {
namespace detail {

Registry& TheRegistry() {
    // A function-local object: built on first use, after the program's global
    // records, so it is destroyed (and its threads joined) before them.
    static Registry registry;
    return registry;
}

}  // namespace detail

namespace {

using detail::Registry;
using detail::TheRegistry;
using detail::TimerEntry;
using Clock = std::chrono::steady_clock;

// How far a timer thread may fall behind before it stops catching up.
constexpr auto kMaxLag = std::chrono::seconds(1);

void RunTimerThread(const std::shared_ptr<TimerEntry>& entry) {
    const auto period = std::chrono::milliseconds(entry->periodMs);
    auto deadline = Clock::now() + period;
    for (;;) {
        {
            std::unique_lock lock(entry->mu);
            if (entry->cv.wait_until(lock, deadline, [&] { return entry->stopRequested.load(); })) {
                break;
            }
        }
        entry->callback();
        if (entry->stopRequested.load()) break;
        deadline += period;
        auto now = Clock::now();
        if (now - deadline > kMaxLag) deadline = now;
    }
    entry->exited.store(true);
}

void RequestStop(TimerEntry& entry) {
    {
        std::lock_guard lock(entry.mu);
        entry.stopRequested.store(true);
    }
    entry.cv.notify_all();
}

void JoinUnlessSelf(TimerEntry& entry) {
    if (entry.thread.joinable() && entry.thread.get_id() != std::this_thread::get_id()) {
        entry.thread.join();
    }
}

// Joins the threads of timers that stopped themselves and have already left
// their loop (a join that cannot block).
void ReapExited(Registry& registry) {
    std::vector<std::shared_ptr<TimerEntry>> done;
    {
        std::lock_guard lock(registry.mu);
        auto& finished = registry.finished;
        for (auto it = finished.begin(); it != finished.end();) {
            if ((*it)->exited.load() && (*it)->thread.get_id() != std::this_thread::get_id()) {
                done.push_back(std::move(*it));
                it = finished.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& entry : done) JoinUnlessSelf(*entry);
}

}  // namespace

int MinimumResolutionMs() {
    return 1;
}

int Start(int periodMs, Callback callback) {
    if (periodMs < 1 || !callback) return 0;
    Registry& registry = TheRegistry();
    ReapExited(registry);
    auto entry = std::make_shared<TimerEntry>();
    entry->periodMs = periodMs;
    entry->callback = std::move(callback);
    std::lock_guard lock(registry.mu);
    entry->id = registry.nextId++;
    if (registry.manualInstalled) {
        entry->manual = true;
        entry->nextDueMs = registry.manualNowMs + periodMs;
    } else {
        // Started under the registry's lock, so that a first tick that stops
        // its own timer finds it registered.
        try {
            entry->thread = std::thread(RunTimerThread, entry);
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "[timer] cannot start a timer thread: %s\n", e.what());
            return 0;
        }
    }
    registry.running[entry->id] = entry;
    return entry->id;
}

bool Stop(int id) {
    Registry& registry = TheRegistry();
    std::shared_ptr<TimerEntry> entry;
    bool wasRunning = false;
    {
        std::lock_guard lock(registry.mu);
        if (auto it = registry.running.find(id); it != registry.running.end()) {
            entry = it->second;
            registry.running.erase(it);
            wasRunning = true;
        } else {
            // A timer that stopped itself earlier: its thread is joined here.
            auto& finished = registry.finished;
            for (auto f = finished.begin(); f != finished.end(); ++f) {
                if ((*f)->id == id && (*f)->thread.get_id() != std::this_thread::get_id()) {
                    entry = std::move(*f);
                    finished.erase(f);
                    break;
                }
            }
        }
        if (entry && entry->thread.get_id() == std::this_thread::get_id()) {
            // Inside its own callback: the thread ends when the callback returns.
            entry->stopRequested.store(true);
            registry.finished.push_back(entry);
            return wasRunning;
        }
    }
    if (!entry) return false;
    RequestStop(*entry);
    JoinUnlessSelf(*entry);
    return wasRunning;
}

bool IsRunning(int id) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mu);
    return registry.running.count(id) > 0;
}

// Stops every timer of `registry` and joins their threads.
static void StopAllIn(Registry& registry) {
    std::vector<std::shared_ptr<TimerEntry>> all;
    {
        std::lock_guard lock(registry.mu);
        for (auto& [id, entry] : registry.running) all.push_back(entry);
        registry.running.clear();
        for (auto& entry : registry.finished) all.push_back(entry);
        registry.finished.clear();
    }
    for (auto& entry : all) RequestStop(*entry);
    for (auto& entry : all) {
        if (entry->thread.joinable() && entry->thread.get_id() == std::this_thread::get_id()) {
            // StopAll from a timer's own callback: that thread ends by itself.
            std::lock_guard lock(registry.mu);
            registry.finished.push_back(entry);
            continue;
        }
        JoinUnlessSelf(*entry);
    }
}

void StopAll() {
    StopAllIn(TheRegistry());
}

namespace detail {

Registry::~Registry() {
    StopAllIn(*this);
}

}  // namespace detail
}  // namespace kelvora::timer
