#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/sys/local_time.h"

namespace kelvora::clock {
namespace {

TEST(Clock, ManualClockIsSetAndAdvancedThenTheMonotonicClockReturns) {
    {
        ManualClock manual(5000);
        EXPECT_TRUE(IsManual());
        EXPECT_EQ(NowMs(), 5000);
        manual.Advance(15);
        EXPECT_EQ(NowMs(), 5015);
        manual.Set(100);
        EXPECT_EQ(manual.Now(), 100);
    }
    EXPECT_FALSE(IsManual());
    int64_t before = sys::MonotonicMs();
    int64_t now = NowMs();
    EXPECT_GE(now, before);
    EXPECT_LE(now, sys::MonotonicMs());
}

TEST(Clock, ManualWallClockStandsStillThenTheSystemsWallClockReturns) {
    {
        ManualWallClock wall(1700000000, 999);
        EXPECT_EQ(NowWall().seconds, 1700000000);
        EXPECT_EQ(NowWall().ms, 999);
        wall.Set(12, 3);
        EXPECT_EQ(NowWall().seconds, 12);
        EXPECT_EQ(NowWall().ms, 3);
    }
    // Bounded by the system clock read the same way (time() reads a coarser
    // clock that can still show the previous second just after it turned).
    auto seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = seconds();
    const WallTime now = NowWall();
    EXPECT_GE(now.seconds, before);
    EXPECT_LE(now.seconds, seconds());
    EXPECT_GE(now.ms, 0);
    EXPECT_LT(now.ms, 1000);
}

// A thread waiting for a deadline on the manual clock; the test reads whether
// it has returned and what it returned.
struct Waiter {
    std::mutex mu;
    std::condition_variable cv;
    bool stop = false;
    std::atomic<int> result{-1};  // -1 still waiting, 0 stopped, 1 deadline reached
    std::thread thread;

    void Start(int64_t deadlineMs) {
        thread = std::thread([this, deadlineMs] {
            ClockWatch watch(mu, cv);
            std::unique_lock lock(mu);
            result = watch.WaitUntil(lock, deadlineMs, [this] { return stop; }) ? 1 : 0;
        });
    }
    void Stop() {
        {
            std::lock_guard guard(mu);
            stop = true;
        }
        cv.notify_all();
    }
};

TEST(Clock, WaiterWakesWhenTheManualClockPassesItsDeadline) {
    ManualClock manual(0);
    Waiter w;
    w.Start(30);
    manual.Advance(29);
    // Short of the deadline the waiter keeps waiting, however long we look.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_EQ(w.result.load(), -1);
    manual.Advance(1);
    w.thread.join();
    EXPECT_EQ(w.result.load(), 1);
}

TEST(Clock, WaiterOnTheManualClockReturnsFalseWhenStopped) {
    ManualClock manual(0);
    Waiter w;
    w.Start(1000);
    w.Stop();
    w.thread.join();
    EXPECT_EQ(w.result.load(), 0);
    EXPECT_EQ(NowMs(), 0);
}

TEST(Clock, WaiterOnTheMonotonicClockSleepsUntilItsDeadline) {
    Waiter w;
    int64_t deadline = NowMs() + 20;
    w.Start(deadline);
    w.thread.join();
    EXPECT_EQ(w.result.load(), 1);
    EXPECT_GE(NowMs(), deadline);
}

TEST(Clock, WaiterOnTheMonotonicClockFollowsAManualClockInstalledMeanwhile) {
    Waiter w;
    w.Start(NowMs() + 3600 * 1000);  // an hour away on the monotonic clock
    {
        ManualClock manual(0);
        manual.Set(int64_t{1} << 50);
        w.thread.join();
    }
    EXPECT_EQ(w.result.load(), 1);
}

}  // namespace
}  // namespace kelvora::clock
