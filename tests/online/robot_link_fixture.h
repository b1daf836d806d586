// The main engine set up for the robot-link and motion-timing tests: timers
// under a manual driver with recording callbacks, the link waits recorded
// (and advancing a manual clock instead of sleeping), and the engine's threads
// joined at the end.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "online/empty_record.h"
#include "online/engine/motion_timing.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "platform/timer/manual_timer_driver.h"
#include "platform/timer/periodic_timer.h"
#include "support/current_folder.h"
#include "support/loopback_peers.h"
#include "support/temp_folder.h"

namespace kelvora::testing {

// What the engine looked like when it began a link wait.
struct RecordedWait {
    int ms = 0;
    int robotSock = 0;
    int robotListenSock = 0;
    bool idleBlinkRunning = false;
};

class RobotLinkFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        RecSound& r = engine();
        r.ReadConfig(folder.Path() + "none.txt");
        r.frameSamples = 160;
        r.ringSamples = 100 * 160;
        saved_ = {engineTimerProcs, prosodySender, linkWait};
        engineTimerProcs = {CountMotion, CountProsody, CountIdleBlink};
        prosodySender = RecordProsody;
        linkWait = RecordWait;
        TheClock() = &manualClock;
        Counts().Reset();
        {
            std::lock_guard lock(Mutex());
            Waits().clear();
            SentProsody().clear();
        }
    }
    void TearDown() override {
        RecSound& r = engine();
        r.runFlag = 0;
        // A thread blocked in accept or receive returns once its sockets are
        // shut down (a shutdown before a server listens does not wake it).
        for (int i = 0; i < 1000 && done_ < static_cast<int>(threads.size()); ++i) {
            ShutDownEndpoint(r.robot);
            ShutDownEndpoint(r.prosody);
            sys::SleepMs(5);
        }
        for (std::thread& t : threads) t.join();
        threads.clear();
        done_ = 0;
        TheClock() = nullptr;
        CloseEndpointSockets(r.robot);
        CloseEndpointSockets(r.prosody);
        timer::StopAll();
        engineTimerProcs = saved_.procs;
        prosodySender = saved_.sender;
        linkWait = saved_.wait;
        EmptyRecord(myFeatExtr[0]);
        recsound.Destroy();
    }
    static RecSound& engine() { return *recsound; }

    // Runs `body` on a thread of its own with the run flag up.
    void Start(std::function<void()> body) {
        engine().runFlag = 1;
        threads.emplace_back([this, body] {
            body();
            ++done_;
        });
    }

    // Waits (at most 5 s) until `done` holds.
    static bool WaitFor(const std::function<bool()>& done) {
        for (int waited = 0; waited < kPeerWaitMs && !done(); waited += 2) sys::SleepMs(2);
        return done();
    }

    static std::vector<RecordedWait> WaitsSoFar() {
        std::lock_guard lock(Mutex());
        return Waits();
    }
    static std::vector<int> ProsodyFramesSoFar() {
        std::lock_guard lock(Mutex());
        return SentProsody();
    }

    struct TickCounts {
        std::atomic<int> motion{0}, prosody{0}, idleBlink{0};
        std::atomic<int> lastMotionEngine{-1}, lastIdleBlinkEngine{-1};
        void Reset() {
            motion = prosody = idleBlink = 0;
            lastMotionEngine = lastIdleBlinkEngine = -1;
        }
    };
    static TickCounts& Counts() {
        static TickCounts counts;
        return counts;
    }

    TempFolder folder;
    timer::ManualTimerDriver driver;
    clock::ManualClock manualClock{0};
    std::vector<std::thread> threads;

  private:
    static std::mutex& Mutex() {
        static std::mutex mu;
        return mu;
    }
    static std::vector<RecordedWait>& Waits() {
        static std::vector<RecordedWait> waits;
        return waits;
    }
    static std::vector<int>& SentProsody() {
        static std::vector<int> frames;
        return frames;
    }
    static void CountMotion(int n) {
        ++Counts().motion;
        Counts().lastMotionEngine = n;
    }
    static void CountProsody(int) { ++Counts().prosody; }
    static void CountIdleBlink(int n) {
        ++Counts().idleBlink;
        Counts().lastIdleBlinkEngine = n;
    }
    static int RecordProsody(RecSound&, int frame) {
        std::lock_guard lock(Mutex());
        SentProsody().push_back(frame);
        return 0;
    }
    // Records the wait, moves the manual clock on by it and yields a little,
    // so that a retry loop does not spin.
    static void RecordWait(RecSound& r, int ms) {
        {
            std::lock_guard lock(Mutex());
            Waits().push_back({ms, r.robot.sock.load(), r.robot.listenSock.load(),
                               timer::IsRunning(r.idleBlinkTimer.id)});
        }
        if (TheClock() != nullptr) TheClock()->Advance(ms);
        sys::SleepMs(1);
    }
    static clock::ManualClock*& TheClock() {
        static clock::ManualClock* installed = nullptr;
        return installed;
    }

    struct Saved {
        EngineTimerProcs procs;
        ProsodySender sender = nullptr;
        LinkWait wait = nullptr;
    } saved_;
    std::atomic<int> done_{0};
};

}  // namespace kelvora::testing
