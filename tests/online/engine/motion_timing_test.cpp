// The motion and prosody timer starts, the start of a played selection and
// the prosody pacing of an asynchronous input.
#include <gtest/gtest.h>

#include "analysis/record/feat_extr.h"
#include "base/worker_registry.h"
#include "motion/robot_type.h"
#include "online/robot_link_fixture.h"

namespace kelvora::testing {
namespace {

constexpr int kSignalSamples = 16000;  // the opened signal: 100 frames

// Runs the timer starts and stops on the fixture's driver, which the tests advance by hand, so
// tick counts are exact: a 20 ms timer fires 5 times in 100 ms.
class MotionTimingTest : public RobotLinkFixture {
  protected:
    // The base class must set up first, since the lines after it change the engine it provides.
    void SetUp() override {
        RobotLinkFixture::SetUp();
        RecSound& r = engine();
        r.channel = 0;
        r.runFlag = 1;
        r.robot.format = kRobotTomsa;
        // Counted in frames of 10 ms, so the waits that the tests expect are 60 ms.
        r.motionDelay = 6;
        // The length of the signal bounds the selections. It lives in a global record, which is
        // why TearDown sets it back to 0.
        myFeatExtr[0].nstotal = kSignalSamples;
    }
    void TearDown() override {
        myFeatExtr[0].nstotal = 0;
        RobotLinkFixture::TearDown();
    }
    // Sets the connected flags directly; the timer starts look at these.
    static void Links(int robotUp, int prosodyUp) {
        engine().robot.connected = robotUp;
        engine().prosody.connected = prosodyUp;
    }
};

TEST_F(MotionTimingTest, TimersStartOnlyWhileTheirLinkIsUpAndAFailedStartKeepsTheId) {
    RecSound& r = engine();
    Links(0, 0);
    EXPECT_EQ(r.StartMotionTimer(20), 0);
    EXPECT_EQ(r.StartProsodyTimer(), 0);
    EXPECT_EQ(r.motionTimer.id, 0);
    EXPECT_EQ(r.prosodyTimer.id, 0);
    EXPECT_EQ(r.gazeMode, 0);

    Links(1, 1);
    r.StartMotionTimer(20);
    r.StartProsodyTimer();
    EXPECT_EQ(r.gazeMode, 3);
    EXPECT_GT(r.motionTimer.resolutionMs, 0);
    // 100 ms hold 5 ticks of the 20 ms motion timer and 10 ticks of the prosody timer.
    driver.Advance(100);
    EXPECT_EQ(Counts().motion, 5);
    EXPECT_EQ(Counts().prosody, 10);

    // A second start replaces the running timer: the frames do not run twice as fast.
    r.StartMotionTimer(20);
    // Two, not three: the earlier motion timer was stopped when its successor started.
    EXPECT_EQ(driver.RunningCount(), 2);

    const int kept = r.motionTimer.id;
    engineTimerProcs.motion = nullptr;  // a start that fails
    r.StartMotionTimer(10);
    EXPECT_EQ(r.motionTimer.id, kept);
}

TEST_F(MotionTimingTest, ASelectionSetsBothTimerPositionsAndItsFramesAndWaitsTheMotionDelay) {
    RecSound& r = engine();
    Links(1, 1);
    // Deliberately off a frame boundary: the positions keep sample 3205, while the frames round
    // down to 3205 / 160 = 20 and 4805 / 160 = 30.
    const int32_t start = 3205;
    EXPECT_EQ(StartPlaySelectionTimers(start, 1600), 0);
    EXPECT_EQ(r.analysisPos, start);
    EXPECT_EQ(r.prosodyPlayPos, start);
    EXPECT_EQ(r.selectionStartFrame, start / 160);
    EXPECT_EQ(r.selectionEndFrame, (start + 1600) / 160);
    const std::vector<RecordedWait> waits = WaitsSoFar();
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].ms, 60);  // 6 frames of 10 ms
    driver.Advance(100);
    EXPECT_EQ(Counts().motion, 5);  // 20 ms for the tomsa
    EXPECT_EQ(Counts().prosody, 10);
    EXPECT_EQ(Counts().lastMotionEngine, 0);
}

// The first two types tick every 10 ms and so 10 times in 100 ms; kRobotQuintar stays with the 20
// ms timer and ticks 5 times.
TEST_F(MotionTimingTest, RobotTypesSevenAndTenGetATenMsMotionTimer) {
    for (const int type : {kRobotF0, kRobotLayer2, kRobotQuintar}) {
        SCOPED_TRACE(type);
        engine().robot.format = type;
        Links(1, 0);
        Counts().Reset();
        ASSERT_EQ(StartPlaySelectionTimers(0, 1600), 0);
        driver.Advance(100);
        EXPECT_EQ(Counts().motion, type == kRobotQuintar ? 5 : 10);
        // The timer of this row would otherwise still be running when the next type is tried.
        timer::StopAll();
    }
}

// A start at or after the last sample, or a length of 0, is refused before any timer starts or any
// wait happens.
TEST_F(MotionTimingTest, RangesBeyondOrPastTheSignalAreRefusedOrCut) {
    RecSound& r = engine();
    Links(1, 1);
    EXPECT_EQ(StartPlaySelectionTimers(kSignalSamples, 160), -1);
    EXPECT_EQ(StartPlaySelectionTimers(kSignalSamples + 500, 160), -1);
    EXPECT_EQ(StartPlaySelectionTimers(800, 0), -1);
    EXPECT_EQ(r.motionTimer.id, 0);
    EXPECT_EQ(r.prosodyTimer.id, 0);
    EXPECT_TRUE(WaitsSoFar().empty());

    // 800 + 16000 passes the end, so the range is cut at 16000, which is frame 100; the start
    // stays at 800 / 160 = 5.
    EXPECT_EQ(StartPlaySelectionTimers(800, kSignalSamples), 0);
    EXPECT_EQ(r.selectionStartFrame, 5);
    EXPECT_EQ(r.selectionEndFrame, kSignalSamples / 160);
}

TEST_F(MotionTimingTest, WithTheRobotDownOnlyTheProsodyTimerStartsAndNothingWaits) {
    RecSound& r = engine();
    Links(0, 1);
    EXPECT_EQ(StartPlaySelectionTimers(1600, 1600), 0);
    EXPECT_TRUE(WaitsSoFar().empty());
    EXPECT_EQ(r.motionTimer.id, 0);
    EXPECT_NE(r.prosodyTimer.id, 0);
    driver.Advance(50);
    EXPECT_EQ(Counts().motion, 0);
    EXPECT_EQ(Counts().prosody, 5);
}

TEST_F(MotionTimingTest, ThePlaybackThreadStartsTheTimersForThePlayedRange) {
    RecSound& r = engine();
    Links(1, 0);
    // The second argument is the end of the range and not its length: 4800 / 160 = 30. The worker
    // has to be joined before its results are read.
    const WorkerId id = PlaybackMotionThread(1600, 4800);
    ASSERT_NE(id, 0u);
    JoinWorker(id);
    EXPECT_EQ(r.selectionStartFrame, 10);
    EXPECT_EQ(r.selectionEndFrame, 30);
    EXPECT_NE(r.motionTimer.id, 0);
}

TEST_F(MotionTimingTest, TheStopWaitsTheMotionDelayWhileTheRobotIsUpThenStopsBothTimers) {
    for (const int robotUp : {1, 0}) {
        SCOPED_TRACE(robotUp);
        RecSound& r = engine();
        Links(1, 1);
        r.StartMotionTimer(20);
        r.StartProsodyTimer();
        ASSERT_EQ(driver.RunningCount(), 2);
        // The link state changes after both timers are running, so it decides about the wait and
        // not about the stop.
        r.robot.connected = robotUp;
        StopMotionAndProsodyTimers(r);
        EXPECT_EQ(driver.RunningCount(), 0);
        EXPECT_EQ(r.motionTimer.id, 0);
        EXPECT_EQ(r.prosodyTimer.id, 0);
        EXPECT_EQ(r.gazeMode, 1);
        const std::vector<RecordedWait> waits = WaitsSoFar();
        ASSERT_EQ(waits.size(), robotUp == 1 ? 1u : 0u);
        if (robotUp == 1) {
            EXPECT_EQ(waits[0].ms, 60);
        }
        // A second pass needs an empty list of waits and a fresh engine. The last SetUp is
        // balanced by the TearDown that the framework calls.
        TearDown();
        SetUp();
    }
}

// The loop runs beside the test, so each step waits for lastProsodyFrame to catch up before it
// looks at the frames sent. The first frame seen, 3, sends nothing; the move to 4 sends 3 - 6 +
// 100 = 97.
TEST_F(MotionTimingTest, TheAsynchronousProsodyLoopSendsTheFrameTheMotionDelayBehind) {
    RecSound& r = engine();
    Links(0, 1);
    r.analysisPos = 3 * 160;
    r.lastProsodyFrame = -1;
    Start([] { engine().RunProsodyLoop(); });
    ASSERT_TRUE(WaitFor([&] { return r.lastProsodyFrame == 3; }));
    EXPECT_TRUE(ProsodyFramesSoFar().empty());
    r.analysisPos = 4 * 160;
    ASSERT_TRUE(WaitFor([&] { return !ProsodyFramesSoFar().empty(); }));
    EXPECT_EQ(ProsodyFramesSoFar()[0], 97);  // 3 - 6 wrapped into the 100-frame ring
    // Waits until the loop has finished frame 4, so that a second send for the same step would be
    // counted.
    ASSERT_TRUE(WaitFor([&] { return r.lastProsodyFrame == 4; }));
    EXPECT_EQ(ProsodyFramesSoFar().size(), 1u);

    // With the link down the loop only follows the analysis.
    r.prosody.connected = 0;
    r.analysisPos = 9 * 160;
    ASSERT_TRUE(WaitFor([&] { return r.lastProsodyFrame == 9; }));
    EXPECT_EQ(ProsodyFramesSoFar().size(), 1u);
}

}  // namespace
}  // namespace kelvora::testing
