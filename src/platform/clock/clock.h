// The program's clock in milliseconds, which a test can replace by one it sets.
//
// Code that keeps time (play cursors, timers, paced devices) reads NowMs()
// instead of the system clock, so a test can step it:
//
//   clock::ManualClock manual(1000);   // NowMs() stands at 1000 ms
//   ...start something that reads the clock...
//   manual.Advance(10);                // NowMs() is 1010; waiting threads look again
//
// The wall clock (seconds since 1970 and the milliseconds of the current
// second) is read with NowWall(); a ManualWallClock stands it still for a test:
//
//   clock::ManualWallClock wall(1700000000, 250);
//   clock::WallTime t = clock::NowWall();   // {1700000000, 250}
//
// A thread that waits for a deadline on this clock keeps a ClockWatch on its
// own mutex and condition variable; the watch wakes it when a manual clock
// moves, and WaitUntil sleeps on the monotonic clock otherwise:
//
//   std::mutex mu; std::condition_variable cv; bool stop = false;
//   clock::ClockWatch watch(mu, cv);
//   std::unique_lock lock(mu);
//   bool reached = watch.WaitUntil(lock, clock::NowMs() + 10, [&] { return stop; });
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kelvora::clock {

// Milliseconds since an arbitrary start: the monotonic clock, or the manual
// clock while one is installed.
int64_t NowMs();

// True while a ManualClock is installed.
bool IsManual();

// A clock that stands still until it is set or advanced. It is installed for
// the whole program while the object lives (one at a time); destroying it
// returns to the monotonic clock.
class ManualClock {
  public:
    explicit ManualClock(int64_t startMs = 0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    // Moves the clock to `ms` (it may go back) and wakes the waiting threads.
    void Set(int64_t ms);
    // Moves the clock forward by `ms` and wakes the waiting threads.
    void Advance(int64_t ms);
    int64_t Now() const { return NowMs(); }
};

// A moment on the wall clock.
struct WallTime {
    int64_t seconds = 0;  // since 1970
    int ms = 0;           // 0..999
};

// The system's wall clock, or the manual wall clock while one is installed.
WallTime NowWall();

// A wall clock that stands at the time it is given until it is set again; one
// at a time, removed when the object is destroyed.
class ManualWallClock {
  public:
    ManualWallClock(int64_t seconds, int ms);
    ~ManualWallClock();
    ManualWallClock(const ManualWallClock&) = delete;
    ManualWallClock& operator=(const ManualWallClock&) = delete;

    void Set(int64_t seconds, int ms);
};

// Wakes one waiting thread whenever a manual clock moves, is installed or is
// removed. Build it before the thread waits and destroy it after the thread
// has stopped waiting, both without holding `mu`.
class ClockWatch {
  public:
    ClockWatch(std::mutex& mu, std::condition_variable& cv);
    ~ClockWatch();
    ClockWatch(const ClockWatch&) = delete;
    ClockWatch& operator=(const ClockWatch&) = delete;

    // With `lock` held on the watched mutex: waits until NowMs() reaches
    // `deadlineMs` (true) or `stop()` turns true (false). `stop` is checked
    // first and after every wake-up; whoever makes it true notifies the
    // condition variable.
    template <class Stop>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, int64_t deadlineMs, Stop stop) {
        for (;;) {
            if (stop()) return false;
            int64_t now = NowMs();
            if (now >= deadlineMs) return true;
            if (IsManual()) {
                cv_.wait(lock);
            } else {
                cv_.wait_for(lock, std::chrono::milliseconds(deadlineMs - now));
            }
        }
    }

  private:
    std::mutex& mu_;
    std::condition_variable& cv_;
    int id_;
};

}  // namespace kelvora::clock
