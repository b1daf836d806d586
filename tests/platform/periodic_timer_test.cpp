/*
 * Runs the periodic timer on real threads and real time, so the tests wait for conditions and
 * compare tick counts before and after a stop instead of expecting exact times. Callbacks share
 * atomics with the test thread. The central rule is that once Stop or StopAll returns to another
 * thread, no callback is running and none will follow, while a callback may also stop its own
 * timer.
 */
#include "platform/timer/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace kelvora::timer {
namespace {

// Waits at most 20 s for `done`; the bound only ends a broken test.
template <class Done>
bool WaitFor(Done done) {
    for (int i = 0; i < 4000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(PeriodicTimer, ATenMillisecondTimerStoppedFromAnotherThreadStopsAndJoins) {
    std::atomic<int> ticks{0};
    std::atomic<bool> onOtherThread{true};
    const auto testThread = std::this_thread::get_id();
    int id = Start(10, [&] {
        if (std::this_thread::get_id() == testThread) onOtherThread = false;
        ++ticks;
    });
    ASSERT_GT(id, 0);
    EXPECT_TRUE(IsRunning(id));
    ASSERT_TRUE(WaitFor([&] { return ticks.load() >= 20; }));
    // The async launch policy forces a separate thread, and wait() holds the test until Stop has
    // returned there.
    std::async(std::launch::async, [&] { EXPECT_TRUE(Stop(id)); }).wait();
    const int atStop = ticks.load();
    EXPECT_FALSE(IsRunning(id));
    // The thread is joined: no tick comes after Stop returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ticks.load(), atStop);
    EXPECT_TRUE(onOtherThread.load());
    EXPECT_FALSE(Stop(id));
}

TEST(PeriodicTimer, ACallbackStoppingItsOwnTimerGetsNoFurtherTick) {
    std::atomic<int> ticks{0};
    std::atomic<int> id{0};
    std::atomic<bool> stopResult{false};
    std::promise<int> started;
    // A tick may run before Start has returned its id to the test. The callback therefore takes
    // the id from this future, which blocks until the test has set it.
    auto startedId = started.get_future().share();
    id = Start(10, [&] {
        if (++ticks == 5) stopResult = Stop(startedId.get());
    });
    started.set_value(id.load());
    ASSERT_TRUE(WaitFor([&] { return !IsRunning(id.load()); }));
    EXPECT_TRUE(stopResult.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ticks.load(), 5);
    // The finished thread is joined here; the id is no longer running.
    EXPECT_FALSE(Stop(id.load()));
}

TEST(PeriodicTimer, StopFromAnotherThreadWaitsForARunningCallback) {
    std::atomic<bool> inCallback{false};
    std::atomic<bool> release{false};
    std::atomic<int> ticks{0};
    // The callback stays inside its first tick until released, so Stop is certain to meet a
    // running callback.
    int id = Start(1, [&] {
        ++ticks;
        inCallback = true;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(WaitFor([&] { return inCallback.load(); }));
    auto stopping = std::async(std::launch::async, [&] { return Stop(id); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // A wait of zero seconds only polls: Stop must still be blocked, as release is not yet set.
    EXPECT_NE(stopping.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    release = true;
    EXPECT_TRUE(stopping.get());
    EXPECT_EQ(ticks.load(), 1);
}

TEST(PeriodicTimer, StopAllStopsEveryTimer) {
    std::atomic<int> ticks{0};
    int a = Start(5, [&] { ++ticks; });
    int b = Start(7, [&] { ++ticks; });
    // The four ticks are counted over both timers together.
    ASSERT_TRUE(WaitFor([&] { return ticks.load() >= 4; }));
    StopAll();
    EXPECT_FALSE(IsRunning(a));
    EXPECT_FALSE(IsRunning(b));
    const int atStop = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), atStop);
}

}  // namespace
}  // namespace kelvora::timer
