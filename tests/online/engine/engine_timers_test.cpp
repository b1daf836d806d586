// The engine's timer callbacks, stepped by hand with the manual timer driver.
#include "online/engine/engine_timers.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "motion/robot_type.h"
#include "online/engine/motion_timing.h"
#include "online/engine/output_packets.h"
#include "online/output_stream_engine.h"
#include "platform/timer/manual_timer_driver.h"
#include "platform/timer/periodic_timer.h"
#include "speechfiles/label_tier.h"

namespace kelvora::testing {
namespace {

// The senders installed in SetUp are lambdas with empty captures, so they can't reach the fixture
// and keep their counts here at namespace scope. The values outlive a test, which is why SetUp
// resets them.
std::atomic<int> motionSends{0};
std::atomic<int> prosodySends{0};
std::atomic<int> blinkSends{0};
std::atomic<int> lastMotionFrame{-1};

// Runs the timer callbacks without real time passing: a started timer ticks when a test calls
// driver.Advance, and some tests call a callback directly for exactly one tick. The installed
// senders only count, so a test can tell how often a callback reached its sender apart from what
// it wrote to a socket.
class EngineTimersTest : public OutputStreamEngine {
  protected:
    void SetUp() override {
        OutputStreamEngine::SetUp();
        motionSends = prosodySends = blinkSends = 0;
        lastMotionFrame = -1;
        // Order matters in this list: motion, prosody, idle blink. The comma expressions count the
        // call and then return 0, as the motion sender does.
        InstallRobotMotionSenders({[](RecSound&, int f) {
                                       ++motionSends;
                                       lastMotionFrame = f;
                                       return 0;
                                   },
                                   [](RecSound&, int) { return ++prosodySends, 0; },
                                   [](RecSound&) { return ++blinkSends, 0; }});
    }
    void TearDown() override {
        RecSound& r = engine();
        // Some tests end with timers still running and others with timers that stopped themselves,
        // so the four are stopped here regardless. This comes before the senders are emptied and
        // the base fixture is torn down, so no tick can meet a half-dismantled engine.
        for (EngineTimer* t :
             {&r.audioPacketTimer, &r.motionTimer, &r.prosodyTimer, &r.idleBlinkTimer})
            StopEngineTimer(*t);
        InstallRobotMotionSenders({});
        CloseEndpointSockets(r.robot);
        labelTiers[0].Free();
        nLabelTiers = 0;
        OutputStreamEngine::TearDown();
    }
    ScriptedPeer Connect(SocketEndpoint& e) { return ConnectEndpoint(e, server_); }
    // Frames 0 .. endFrame played by the motion (20 ms) and prosody timers.
    static void PlaySelection(int endFrame) {
        // The two timers share the selection but not a position: motion walks analysisPos, prosody
        // walks prosodyPlayPos, and both start at frame 0. The caller must set saveParam to 1
        // beforehand if it wants the senders called.
        RecSound& r = engine();
        r.playSelectionMode = 1;
        r.selectionStartFrame = 0;
        r.selectionEndFrame = endFrame;
        r.analysisPos = 0;
        r.prosodyPlayPos = 0;
        StartMotion(20);
        StartProsody();
    }
    static void StartMotion(int periodMs) {
        StartEngineTimer(engine().motionTimer, periodMs, MotionTimerProc, 0);
    }
    // One prosody tick covers one 10 ms frame, while a motion tick started at 20 ms covers two.
    static void StartProsody() { StartEngineTimer(engine().prosodyTimer, 10, ProsodyTimerProc, 0); }

    // As a member it exists before SetUp and until after TearDown, so it is there whenever a timer
    // is started or stopped.
    timer::ManualTimerDriver driver;
    LoopbackAcceptor server_;
};

TEST_F(EngineTimersTest, JuliusTicksEveryTwentyMillisecondsAndAdvancesTwoFrames) {
    RecSound& r = engine();
    r.output.format = kFormatJulius;
    Prepare();
    r.ringbuf_reccnt = 50 * kFrameSamples;
    r.outputReadPos = 0;
    ASSERT_EQ(r.StartAudioPacketTimer(), 0);
    // Half a period: nothing may fire yet. The second 10 ms completes the 20 ms and gives the
    // single tick that moves two frames.
    EXPECT_EQ(driver.Advance(10), 0);
    EXPECT_EQ(driver.Advance(10), 1);
    EXPECT_EQ(r.outputReadPos, 2 * kFrameSamples);
    r.output.format = kFormatWav;
    ASSERT_EQ(r.StartAudioPacketTimer(), 0);  // the running timer is replaced
    EXPECT_EQ(driver.Advance(10), 1);
    EXPECT_EQ(r.outputReadPos, 3 * kFrameSamples);
}

TEST_F(EngineTimersTest, AMicSenderMoreThanTwoFramesBehindJumpsToOneFrameBeforeTheWritePosition) {
    struct Case {
        int behind;    // frames between the write and the send position
        int expected;  // send position after one tick, frames
    };
    // Three behind: the position jumps from 0 to 2, one before the write position, and sending
    // that frame leaves it at 3; without the jump it would be 1. Two behind is still tolerated, so
    // 10 becomes 11. With nothing new to send, it stays at 10.
    for (const Case c : {Case{3, 3}, Case{2, 11}, Case{0, 10}}) {
        SCOPED_TRACE(c.behind);
        RecSound& r = engine();
        Prepare();
        r.runFlag = 1;
        r.outputReadPos = 10 * kFrameSamples;
        r.ringbuf_reccnt = (10 + c.behind) * kFrameSamples;
        if (c.behind == 3) r.outputReadPos = 0, r.ringbuf_reccnt = 3 * kFrameSamples;
        AudioPacketTimerProc(0);
        EXPECT_EQ(r.outputReadPos, c.expected * kFrameSamples);
        r.runFlag = 0;
    }
}

TEST_F(EngineTimersTest, MuteSendsNothingButStillAdvances) {
    RecSound& r = engine();
    Prepare();
    ScriptedPeer player = Connect(r.output);
    ASSERT_TRUE(player.Connected());
    r.runFlag = 1;
    r.outputReadPos = 4 * kFrameSamples;
    r.ringbuf_reccnt = 6 * kFrameSamples;
    // Frame 4 is used up while muted, not held back: the first packet the player ever gets is
    // frame 5's, sent after the mute is lifted.
    r.outputMute = 1;
    AudioPacketTimerProc(0);
    EXPECT_EQ(r.outputReadPos, 5 * kFrameSamples);
    EXPECT_TRUE(player.ExpectSilence(50));
    r.outputMute = 0;
    AudioPacketTimerProc(0);
    EXPECT_EQ(r.outputReadPos, 6 * kFrameSamples);
    // A packet is a 4-byte number followed by one frame of samples.
    const std::optional<std::string> p = player.ReadBytes(4 + kFrameBytes);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(Int32At(*p, 0), 1005);  // frame 5's number
    r.runFlag = 0;
}

TEST_F(EngineTimersTest, MotionAndIdleBlinkTimersStopWhenTheRobotIsGoneProsodyWhenItsPeerIs) {
    RecSound& r = engine();
    Prepare();
    r.robot.connected = 1;
    r.prosody.connected = 1;
    r.sendIdleMotion = 1;
    StartMotion(20);
    StartProsody();
    StartEngineTimer(r.idleBlinkTimer, 20, IdleBlinkTimerProc, 0);
    // In 20 ms the two 20 ms timers tick once each and the 10 ms prosody timer twice.
    driver.Advance(20);
    EXPECT_EQ(driver.RunningCount(), 3);
    EXPECT_EQ(blinkSends, 1);
    EXPECT_EQ(motionSends, 1);
    EXPECT_EQ(prosodySends, 2);
    // Clearing the flag stops nothing by itself; each callback notices on its next tick and ends
    // its own timer, which shows as id 0. Prosody looks at its own peer, so it keeps running here.
    r.robot.connected = 0;
    driver.Advance(20);
    EXPECT_EQ(r.motionTimer.id, 0);
    EXPECT_EQ(r.idleBlinkTimer.id, 0);
    EXPECT_EQ(r.motionTimerStopped, 1);
    EXPECT_NE(r.prosodyTimer.id, 0);
    r.prosody.connected = 0;
    driver.Advance(10);
    EXPECT_EQ(r.prosodyTimer.id, 0);
    EXPECT_EQ(driver.RunningCount(), 0);
}

TEST_F(EngineTimersTest, PlaySelectionMotionAndProsodyTimersEachWalkTheirOwnPosition) {
    RecSound& r = engine();
    r.robot.format = kRobotTomsa;
    Prepare();
    // With saveParam at 0 the positions would still advance but the senders would not be called.
    r.saveParam = 1;
    r.robot.connected = 1;
    r.prosody.connected = 1;
    PlaySelection(1000);
    // Motion makes 1000 / 20 = 50 ticks of two frames, prosody 1000 / 10 = 100 ticks of one, so
    // both positions reach frame 100. The sender gets the frame from before the advance: 0, 2, ...
    // 98. The selection end at 1000 is never reached.
    driver.Advance(1000);
    EXPECT_EQ(r.analysisPos, 100 * kFrameSamples);
    EXPECT_EQ(r.prosodyPlayPos, 100 * kFrameSamples);
    EXPECT_EQ(motionSends, 50);
    EXPECT_EQ(prosodySends, 100);
    EXPECT_EQ(lastMotionFrame, 98);
}

TEST_F(EngineTimersTest, TheSelectionEndStopsTheMotionAndProsodyTimers) {
    RecSound& r = engine();
    Prepare();
    PlaySelection(4);
    // Long enough for five motion and ten prosody ticks, so the lower positions below show that
    // the timers ended themselves. The end frame is included: prosody plays frames 0 to 4 and
    // stands at 5.
    driver.Advance(100);
    EXPECT_EQ(r.motionTimer.id, 0);
    EXPECT_EQ(r.motionTimerStopped, 1);
    EXPECT_EQ(r.prosodyTimer.id, 0);
    EXPECT_EQ(r.analysisPos, 6 * kFrameSamples);  // ticks at frames 0, 2 and 4
    EXPECT_EQ(r.prosodyPlayPos, 5 * kFrameSamples);
    EXPECT_EQ(motionSends + prosodySends, 0);  // "[save param]" 0 sends nothing
}

// A label of tier 0 from `ti` to `tf` s with label columns 1 to 5.
void AddLabel(float ti, float tf, std::array<std::string, 5> columns) {
    LabelTier& t = labelTiers[0];
    // Only the first label of a test allocates; TearDown frees the tier again. There is room for 8
    // labels and no check here for more.
    if (t.capacity == 0) t.Allocate(8);
    const size_t i = static_cast<size_t>(t.nLabels++);
    t.ti[i] = ti;
    t.tf[i] = tf;
    // The argument's index 0 lands in column 1; column 0 is left alone. The callback takes the
    // emotion from column 2, its degree from column 3 and the gaze from column 4.
    for (size_t k = 0; k < 5; ++k) t.labelColumns[i][k + 1] = columns[k];
    nLabelTiers = 1;
}

TEST_F(EngineTimersTest, PlayedLabelsSendEmotionAndLookLinesToACommandRobot) {
    RecSound& r = engine();
    r.robot.format = kRobotCommand;
    Prepare();
    ScriptedPeer robot = Connect(r.robot);
    ASSERT_TRUE(robot.Connected());
    r.playSelectionMode = 1;
    r.selectionEndFrame = 1000;
    // The three labels cover a valid emotion with a two-letter gaze, empty emotion columns that
    // fall back to neutral 1, and a degree out of range with a gaze text that matches nothing.
    AddLabel(0.0f, 1.0f, {"x", "ang", "3", "rd", ""});
    AddLabel(1.0f, 2.0f, {"", "", "", "c", ""});
    AddLabel(2.0f, 3.0f, {"", "hap", "7", "zz", ""});
    r.analysisPos = 8000;  // 0.5 s
    MotionTimerProc(0);
    EXPECT_EQ(robot.ReadUntil("\n"), "/emotion anger 3 6 100\n");
    EXPECT_EQ(robot.ReadUntil("\n"), "/look 1500 500 600 0.5 0.5 0 6 100\n");
    // A reference, so the checks after the later ticks see the updated settings.
    const LipsyncSettings& s = myFeatExtr[0].options.lipsync;
    EXPECT_EQ(s.emotionAnger, 3);
    EXPECT_EQ(s.lookTargetY, 500);
    r.analysisPos = 24000;  // 1.5 s
    MotionTimerProc(0);
    EXPECT_EQ(robot.ReadUntil("\n"), "/emotion neutral 1 6 100\n");
    EXPECT_EQ(robot.ReadUntil("\n"), "/look 1500 0 1200 0.5 0.5 0 1 100\n");
    EXPECT_EQ(s.emotionNeutral, 1);
    // A new label replaces the previous emotion, it does not add to it.
    EXPECT_EQ(s.emotionAnger, 0);
    r.analysisPos = 40000;  // 2.5 s: happiness 2 (7 is out of range), no gaze
    MotionTimerProc(0);
    EXPECT_EQ(robot.ReadUntil("\n"), "/emotion happy 2 6 100\n");
    EXPECT_TRUE(robot.ExpectSilence(50));
    EXPECT_EQ(s.emotionHappiness, 2);
    // An unmatched gaze text resets the target to -10000, and no look line is sent.
    EXPECT_EQ(s.lookTargetX, -10000);
}

TEST_F(EngineTimersTest, GazeTargetsTakeTheFirstMatch) {
    struct Case {
        const char* text;
        bool found;
        int y, z;
    };
    // Pairs have to be tried before single letters: "dr" must give y 500 and z 600, whereas a
    // match on "r" alone would leave z at 1200. The letters r and l choose y, u and d choose z.
    for (const Case c :
         {Case{"f", true, 0, 1200}, Case{"dr", true, 500, 600}, Case{"ul", true, -500, 1500},
          Case{"r", true, 500, 1200}, Case{"l", true, -500, 1200}, Case{"u", true, 0, 1500},
          Case{"d", true, 0, 600}, Case{"xyz", false, -10000, -10000}}) {
        SCOPED_TRACE(c.text);
        int x = 0, y = 0, z = 0;
        EXPECT_EQ(GazeTargetOfLabel(c.text, x, y, z), c.found);
        // The outputs are overwritten even without a match, so the zeros set above do not survive.
        EXPECT_EQ(x, c.found ? 1500 : -10000);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(z, c.z);
    }
}

TEST_F(EngineTimersTest, TheMouthComesToRestJawLineFirst) {
    RecSound& r = engine();
    r.robot.format = kRobotBimmo;
    Prepare();
    ScriptedPeer robot = Connect(r.robot);
    ASSERT_TRUE(robot.Connected());
    FeatExtr& rec = myFeatExtr[0];
    // The tracks need room for frame 20, where the callback records the rest values.
    ResizeMotionArrays(rec, 3000);
    LipsyncSettings& s = rec.options.lipsync;
    s.idleSmileDegree = 1;  // the rest switch
    s.eyelidLowerActuators[0] = 7;
    s.eyelidUpperActuators[0] = 8;
    s.axisPriority = 3;
    s.axisKeepTime = 40;
    s.idleHeadPitch = 128;
    r.playerFramesLeft = 5;
    r.analysisPos = 20 * kFrameSamples;
    r.motionDelay = 0;
    r.inputAsynchronous = 0;  // the frame follows the analysis
    MotionTimerProc(0);
    // The axis from eyelidUpperActuators goes out first, to 70, then the one from
    // eyelidLowerActuators, to 50; axisPriority and axisKeepTime end each line.
    EXPECT_EQ(robot.ReadUntil("\n"), "moveaxis 8 70 3 40\r\n");
    EXPECT_EQ(robot.ReadUntil("\n"), "moveaxis 7 50 3 40\r\n");
    EXPECT_EQ(rec.motion.motiontracks[7][20], 50);
    EXPECT_EQ(rec.motion.motiontracks[8][20], 70);
    EXPECT_EQ(rec.motion.headPitchTracks[0][20], 128);
    MotionTimerProc(0);  // already at rest: no line
    EXPECT_TRUE(robot.ExpectSilence(50));
    // The motion sender is called on both ticks, whether or not a rest line was written.
    EXPECT_EQ(motionSends, 2);
}

TEST_F(EngineTimersTest, APlaySelectionAudioTimerSendsTheSelectionAndStopsAfterItsEnd) {
    RecSound& r = engine();
    Prepare();
    FeatExtr& rec = myFeatExtr[0];
    ResizeSignalBuffers(rec, 40 * kFrameSamples);
    rec.nstotal = 40 * kFrameSamples;
    ScriptedPeer player = Connect(r.output);
    ASSERT_TRUE(player.Connected());
    r.runFlag = 1;
    r.playSelectionMode = 1;
    r.selectionStartFrame = 3;
    r.selectionEndFrame = 5;
    r.outputReadPos = 3 * kFrameSamples;
    ASSERT_EQ(r.StartAudioPacketTimer(), 0);
    // Time for more ticks than the selection has frames, so the timer has to stop itself.
    driver.Advance(100);
    EXPECT_EQ(r.audioPacketTimer.id, 0);
    // Frames 3 to 5 make three packets. Their numbers count from 0 at the selection start, not
    // from the frame index, and the last carries kEndPacket instead of 2.
    for (int n : {0, 1, kEndPacket}) {
        const std::optional<std::string> p = player.ReadBytes(4 + kFrameBytes);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(Int32At(*p, 0), n);
    }
    EXPECT_TRUE(player.ExpectSilence(50));
    r.runFlag = 0;
}

}  // namespace
}  // namespace kelvora::testing
