#include "platform/clock/clock.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "platform/sys/local_time.h"

namespace kelvora::clock {
namespace {

std::atomic<bool> manualInstalled{false};
std::atomic<int64_t> manualNowMs{0};
std::atomic<bool> manualWallInstalled{false};
std::atomic<int64_t> manualWallMs{0};  // ms since 1970

// The threads waiting on the clock. Kept on the heap for the whole run, so
// that streams closed while the program exits can still leave it.
struct Watchers {
    std::mutex mu;
    int nextId = 0;
    std::map<int, std::function<void()>> wake;
};

Watchers& TheWatchers() {
    static Watchers* watchers = new Watchers;
    return *watchers;
}

// Wakes every waiting thread; the watchers' lock keeps a watch from going
// away while its thread is being woken.
void WakeAll() {
    Watchers& w = TheWatchers();
    std::lock_guard guard(w.mu);
    for (auto& [id, wake] : w.wake) wake();
}

}  // namespace

int64_t NowMs() {
    if (manualInstalled.load()) return manualNowMs.load();
    return sys::MonotonicMs();
}

bool IsManual() {
    return manualInstalled.load();
}

ManualClock::ManualClock(int64_t startMs) {
    if (manualInstalled.exchange(true)) {
        std::fprintf(stderr, "[clock] a manual clock is already installed\n");
        std::abort();
    }
    manualNowMs.store(startMs);
    WakeAll();
}

ManualClock::~ManualClock() {
    manualInstalled.store(false);
    WakeAll();
}

void ManualClock::Set(int64_t ms) {
    manualNowMs.store(ms);
    WakeAll();
}

void ManualClock::Advance(int64_t ms) {
    manualNowMs.fetch_add(ms);
    WakeAll();
}

WallTime NowWall() {
    int64_t ms = 0;
    if (manualWallInstalled.load()) {
        ms = manualWallMs.load();
    } else {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        ms = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    return WallTime{ms / 1000, static_cast<int>(ms % 1000)};
}

ManualWallClock::ManualWallClock(int64_t seconds, int ms) {
    if (manualWallInstalled.exchange(true)) {
        std::fprintf(stderr, "[clock] a manual wall clock is already installed\n");
        std::abort();
    }
    Set(seconds, ms);
}

ManualWallClock::~ManualWallClock() {
    manualWallInstalled.store(false);
}

void ManualWallClock::Set(int64_t seconds, int ms) {
    manualWallMs.store(seconds * 1000 + ms);
}

ClockWatch::ClockWatch(std::mutex& mu, std::condition_variable& cv) : mu_(mu), cv_(cv) {
    Watchers& w = TheWatchers();
    std::lock_guard guard(w.mu);
    id_ = w.nextId++;
    // Taking the waiter's mutex before notifying means the wake-up cannot fall
    // between its look at the clock and its wait.
    w.wake[id_] = [this] {
        { std::lock_guard g(mu_); }
        cv_.notify_all();
    };
}

ClockWatch::~ClockWatch() {
    Watchers& w = TheWatchers();
    std::lock_guard guard(w.mu);
    w.wake.erase(id_);
}

}  // namespace kelvora::clock
