// The robot connection commands: a play-selection session of the main engine.
#include "view/online/robot_connection_commands.h"

#include <gtest/gtest.h>

#include <atomic>

#include "analysis/record/feat_extr.h"
#include "base/worker_registry.h"
#include "motion/robot_type.h"
#include "online/engine/engine_timers.h"
#include "online/engine/rec_sound.h"
#include "online/streams/play_selection.h"
#include "support/scripted_peer.h"
#include "view/commands/audio_player.h"
#include "view/commands/play_commands.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

std::atomic<int> motionFrame{-1};

class RobotConnectionCommandsTest : public testing::OpenWaveTest {
  protected:
    void SetUp() override {
        OpenWaveTest::SetUp();
        recsound.Construct();
        RecSound& r = *recsound;
        // Nothing in this fixture creates none.txt. The read comes before the assignments below,
        // so the peers set here stand whatever the read leaves in the engine.
        r.ReadConfig(folder_.Path() + "none.txt");
        // Peers nobody answers: their threads keep trying until the session ends.
        r.robot.format = kRobotTomsa;
        r.robot.host = "127.0.0.1";
        r.robot.port = 9;
        r.output.format = kFormatWav;
        r.output.host = "127.0.0.1";
        r.output.port = 9;
        // The waveform is 32000 samples long, two seconds at 16000 Hz. The connect test expects
        // the same number in ringSamples.
        FeatExtr& rec = myFeatExtr[0];
        SetAnalysisGeometry(rec, 16000.0f);
        ResizeSignalBuffers(rec, 32000);
        rec.nstotal = 32000;
        nSignal = 1;
        motionFrame = -1;
        // The comma expression stores the frame and then returns 0 from the sender. The two empty
        // entries leave the other senders out.
        InstallRobotMotionSenders(
            {[](RecSound&, int f) { return motionFrame = f, 0; }, nullptr, nullptr});
    }
    // The order matters: the session is ended while the engine still exists, since its workers use
    // it, and the engine is destroyed afterwards. A test that has already disconnected may pass
    // through here again, because a disconnect without a session leaves the engine's state alone.
    void TearDown() override {
        InstallRobotMotionSenders({});
        OnDisconnect2Robot(*view);
        recsound.Destroy();
        OpenWaveTest::TearDown();
    }
    testing::TempFolder folder_;
};

TEST_F(RobotConnectionCommandsTest, ConnectStartsASessionAndASecondConnectOnlyReports) {
    RecSound& r = *recsound;
    ASSERT_TRUE(view->Commands().Dispatch(kIdConnectToRobot));
    EXPECT_EQ(r.runFlag, 1);
    EXPECT_EQ(r.playSelectionMode, 1);
    EXPECT_EQ(r.ringSamples, 32000);
    EXPECT_EQ(r.channel, 0);
    EXPECT_EQ(r.saveAudioFormat, 0);
    EXPECT_NE(r.threadHandles[kRobotConnectWorker], 0u);
    EXPECT_NE(r.threadHandles[kPlayerConnectWorker], 0u);
    EXPECT_EQ(r.audioPacketTimer.id, 0);  // the selection sender starts it
    EXPECT_TRUE(responder.Questions().empty());
    // A copy of the handles, so that the comparison after the second connect would show a
    // restarted worker.
    const auto workers = r.threadHandles;

    ASSERT_TRUE(view->Commands().Dispatch(kIdConnectToRobot));
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text,
              "Connection state:\nAlready trying connection to robot: 127.0.0.1:9\n"
              "Already trying connection to player: 127.0.0.1:9");
    EXPECT_EQ(r.threadHandles, workers);  // nothing else happened
}

TEST_F(RobotConnectionCommandsTest, SetFirstMotionNeedsTheRobot) {
    RecSound& r = *recsound;
    ASSERT_TRUE(view->Commands().Dispatch(kIdConnectToRobot));
    // With 160 samples to a frame at 16000 Hz, sample 4000 is frame 4000 / 160 = 25, the number
    // expected once the robot counts as connected.
    view->selection.start = 4000;
    // An arbitrary mark that differs from the selection, so an early write to the position would
    // show.
    r.analysisPos = 10;
    ASSERT_TRUE(view->Commands().Dispatch(kIdSetFirstMotion));
    EXPECT_EQ(motionFrame, -1);
    EXPECT_EQ(r.analysisPos, 10);
    r.robot.connected = 1;
    ASSERT_TRUE(view->Commands().Dispatch(kIdSetFirstMotion));
    EXPECT_EQ(motionFrame, 25);
    EXPECT_EQ(r.analysisPos, 4000);
}

TEST_F(RobotConnectionCommandsTest, DisconnectEndsTheSessionAndDoesNothingWithoutOne) {
    RecSound& r = *recsound;
    r.playSelectionMode = 1;
    ASSERT_TRUE(view->Commands().Dispatch(kIdDisconnectFromRobot));
    EXPECT_EQ(r.playSelectionMode, 1);  // no session: untouched
    // Back to idle, so that the connect below starts from a clean state and not from the mark set
    // above.
    r.playSelectionMode = 0;

    ASSERT_TRUE(view->Commands().Dispatch(kIdConnectToRobot));
    // Without this check the loop over the rings below would pass on an empty list and prove
    // nothing.
    ASSERT_FALSE(r.channelRings.empty());
    ASSERT_TRUE(view->Commands().Dispatch(kIdDisconnectFromRobot));
    EXPECT_EQ(r.runFlag, 0);
    EXPECT_EQ(r.playSelectionMode, 0);
    EXPECT_EQ(r.robot.connected, 0);
    for (const auto& ring : r.channelRings) EXPECT_TRUE(ring.empty());
    EXPECT_TRUE(r.frameNumbers.empty());
    for (WorkerId id : r.threadHandles) EXPECT_EQ(id, 0u);
    EXPECT_EQ(r.workersRunning, 0);
}

TEST_F(RobotConnectionCommandsTest, PlaySelectionStreamsToAConnectedPlayerInsteadOfTheSoundCard) {
    RecSound& r = *recsound;
    audioPlayer.Construct();  // the stop command silences it
    testing::LoopbackAcceptor server;
    r.output.format = kFormatTextWav;
    // No connect command runs in this test, so the stream settings a session would need are filled
    // in by hand. A frame is 160 samples of two bytes, 320 bytes or 10 ms.
    r.inputAsynchronous = 0;
    r.inputPlayerDelayMs = 0;
    r.sampleRate = 16000.0f;
    r.frameSamples = 160;
    r.frameBytes = 320;
    r.output.sock = testing::ConnectFrom(testing::kLoopback1, server.Port());
    r.output.connected = 1;
    testing::ScriptedPeer player = testing::ScriptedPeer::Accept(server);
    ASSERT_TRUE(player.Connected());
    myFeatExtr[0].nChannels = 1;
    // The start mark and the distance to the end mark are both 1600 samples, 100 ms at 16000 Hz.
    // Moving either mark may change the time byte checked below.
    view->selection.markStart = 1600;
    view->selection.markEnd = 3200;
    ASSERT_TRUE(view->Commands().Dispatch(kIdPlaySelection));
    const std::optional<std::string> first = player.ReadBytes(324);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(static_cast<uint8_t>((*first)[0]), 0xff);  // -1: an utterance starts
    EXPECT_EQ(static_cast<uint8_t>((*first)[8]), 100);   // 100 ms
    // The sending thread is joined before the socket is closed, so it can't be writing to a
    // descriptor that is already gone.
    JoinPlaybackSendThread();
    OnStop(*view);
    CloseEndpointSockets(r.output);
    audioPlayer.Destroy();
}

}  // namespace
}  // namespace kelvora
