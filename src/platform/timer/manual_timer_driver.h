// A timer driver for tests: while a ManualTimerDriver lives, timers started with
// timer::Start get no thread; their callbacks run on the test's thread when the
// test advances the driver's time or ticks a timer.
//
//   timer::ManualTimerDriver driver;
//   int motion = timer::Start(20, MotionTick);
//   int prosody = timer::Start(10, ProsodyTick);
//   driver.Advance(1000);          // 50 motion ticks and 100 prosody ticks, in time order
//   driver.Tick(motion);           // one more motion tick, whatever the time
//
// A callback may stop its own or another timer, or start one, while the driver
// runs it. Timers still running when the driver goes are stopped.
#pragma once

#include <cstdint>

namespace kelvora::timer {

class ManualTimerDriver {
  public:
    // Installs the driver (one at a time); its time starts at 0 ms.
    ManualTimerDriver();
    ~ManualTimerDriver();
    ManualTimerDriver(const ManualTimerDriver&) = delete;
    ManualTimerDriver& operator=(const ManualTimerDriver&) = delete;

    // Moves the driver's time forward by `ms`, firing every tick that falls due
    // on the way in deadline order (equal deadlines: the earlier started timer
    // first). Returns the number of ticks fired.
    int Advance(int64_t ms);

    // Fires one tick of timer `id` now; false when it is not running. Its next
    // deadline stays where it was.
    bool Tick(int id);

    // The driver's time in ms since it was installed.
    int64_t NowMs() const;

    // The number of timers running under this driver.
    int RunningCount() const;
};

}  // namespace kelvora::timer
