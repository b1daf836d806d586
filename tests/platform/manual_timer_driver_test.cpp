/*
 * Checks the periodic timer calls against a clock that moves only when a test advances it. While a
 * ManualTimerDriver is alive, Start, Stop and IsRunning work on its timers, and Advance runs the
 * due callbacks before it returns, so tick counts and times can be compared exactly. The driver is
 * constructed before the first Start, and callbacks may themselves start or stop timers.
 */
#include "platform/timer/manual_timer_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/timer/periodic_timer.h"

namespace kelvora::timer {
namespace {

TEST(ManualTimerDriver, AdvanceFiresEveryDueTickInDeadlineOrder) {
    ManualTimerDriver driver;
    std::string log;
    int slow = Start(20, [&] { log += "S@" + std::to_string(driver.NowMs()) + " "; });
    int fast = Start(10, [&] { log += "F@" + std::to_string(driver.NowMs()) + " "; });
    ASSERT_GT(slow, 0);
    ASSERT_GT(fast, 0);
    // Up to 45 ms the slow timer is due at 20 and 40 and the fast one at 10, 20, 30 and 40, which
    // makes six ticks. The clock then rests at 45, not at the last deadline.
    EXPECT_EQ(driver.Advance(45), 6);
    // Equal deadlines fire the earlier started timer first.
    EXPECT_EQ(log, "F@10 S@20 F@20 F@30 S@40 F@40 ");
    EXPECT_EQ(driver.NowMs(), 45);
    EXPECT_EQ(driver.Advance(5), 1);  // the fast timer's tick at 50
    EXPECT_TRUE(Stop(slow));
    EXPECT_TRUE(Stop(fast));
    EXPECT_EQ(driver.RunningCount(), 0);
}

TEST(ManualTimerDriver, CountsTicksOfTwentyAndTenMillisecondTimersOverOneSecond) {
    ManualTimerDriver driver;
    int twenty = 0;
    int ten = 0;
    Start(20, [&] { ++twenty; });
    Start(10, [&] { ++ten; });
    driver.Advance(1000);
    EXPECT_EQ(twenty, 50);
    EXPECT_EQ(ten, 100);
    StopAll();
}

TEST(ManualTimerDriver, ACallbackStopsItsOwnTimer) {
    ManualTimerDriver driver;
    int ticks = 0;
    int id = 0;
    // The callback reads id by reference. That works because no tick runs before Advance, when
    // Start has long returned and id is set.
    id = Start(10, [&] {
        if (++ticks == 3) {
            EXPECT_TRUE(Stop(id));
        }
    });
    EXPECT_EQ(driver.Advance(100), 3);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(IsRunning(id));
    EXPECT_EQ(driver.RunningCount(), 0);
    EXPECT_FALSE(Stop(id));
}

TEST(ManualTimerDriver, ATimerStartedByACallbackTicksFromThatMoment) {
    ManualTimerDriver driver;
    std::string log;
    int second = 0;
    int first = Start(30, [&] {
        if (second == 0) {
            // Started while the clock reads 30, so its first deadline is 50.
            second = Start(20, [&] { log += "2@" + std::to_string(driver.NowMs()) + " "; });
        }
        log += "1@" + std::to_string(driver.NowMs()) + " ";
    });
    driver.Advance(100);
    EXPECT_EQ(log, "1@30 2@50 1@60 2@70 1@90 2@90 ");
    EXPECT_TRUE(Stop(first));
    EXPECT_TRUE(Stop(second));
}

TEST(ManualTimerDriver, TickFiresOnceWithoutMovingTheClock) {
    ManualTimerDriver driver;
    int ticks = 0;
    int id = Start(10, [&] { ++ticks; });
    EXPECT_TRUE(driver.Tick(id));
    EXPECT_TRUE(driver.Tick(id));
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(driver.NowMs(), 0);
    EXPECT_EQ(driver.Advance(10), 1);  // the first deadline stays at 10 ms
    EXPECT_FALSE(driver.Tick(id + 1000));
    Stop(id);
    EXPECT_FALSE(driver.Tick(id));
    EXPECT_EQ(ticks, 3);
}

TEST(ManualTimerDriver, TimersLeftRunningStopWithTheDriver) {
    int id = 0;
    {
        ManualTimerDriver driver;
        id = Start(10, [] {});
        EXPECT_TRUE(IsRunning(id));
        EXPECT_EQ(driver.RunningCount(), 1);
    }
    EXPECT_FALSE(IsRunning(id));
    EXPECT_FALSE(Stop(id));
}

TEST(ManualTimerDriver, StartRefusesAPeriodBelowOneOrNoCallback) {
    ManualTimerDriver driver;
    EXPECT_EQ(Start(0, [] {}), 0);
    EXPECT_EQ(Start(-10, [] {}), 0);
    // A refused start returns 0, which is why valid ids are positive and Stop(0) finds nothing.
    EXPECT_EQ(Start(10, Callback()), 0);
    EXPECT_FALSE(Stop(0));
    EXPECT_EQ(driver.RunningCount(), 0);
    EXPECT_GE(MinimumResolutionMs(), 1);
}

}  // namespace
}  // namespace kelvora::timer
