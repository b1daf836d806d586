// The robot and prosody link threads against loopback test controllers:
// greetings by robot type, the timers they start, the retry after a loss, the
// peer check of a listening engine, and the engine's stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/worker_registry.h"
#include "motion/robot_type.h"
#include "online/robot_link_fixture.h"
#include "support/captured_stderr.h"
#include "support/scripted_peer.h"

namespace kelvora::testing {
namespace {

// Runs the engine's link workers against scripted peers on loopback and checks what is sent, which
// timers start, and how a link is retried or stopped. Start puts ConnectRobot or ConnectProsody on
// a thread, and the test plays the other end through `server` or by connecting to the engine's
// listening port. Except in the stop test, link waits are recorded and advance a manual clock
// instead of sleeping for their length. Timers tick when `driver` is advanced. Several loops call
// TearDown and SetUp themselves to give the next case a fresh engine, and gtest's own TearDown
// handles the last one.
class RobotLinkTest : public RobotLinkFixture {
  protected:
    // The engine connects to the test controller as robot type `type`.
    void ConnectTo(int type) {
        RecSound& r = engine();
        r.robot.format = type;
        r.robot.host = "127.0.0.1";
        r.robot.port = server.Port();
        // Start raises runFlag and launches the thread at once, so format, host and port must be
        // set before it.
        Start([] { engine().ConnectRobot(); });
    }
    // Everything the files of a folder hold.
    static std::string AllFileText(const std::string& dir) {
        std::string all;
        for (const auto& f : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(f.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
        return all;
    }
    // The layer2 greeting: one block of exactly 1460 bytes, 22 of them text.
    static void ExpectMultipleLinesBlock(ScriptedPeer& peer) {
        const std::optional<std::string> block = peer.ReadBytes(1460);
        // A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(block->substr(0, 22), "AM 1.1 MULTIPLE_LINES\n");
        EXPECT_EQ(block->substr(22), std::string(1438, '\0'));
    }
    LoopbackAcceptor server;
};

TEST_F(RobotLinkTest, AQuintarRobotSpeaksFirstThenGetsItsTokenAndASecondLaterTheHeadEnable) {
    const struct {
        const char* token;  // "[robot auth token]"; null: not set
        const char* greeting;
    } cases[] = {{nullptr, "AUTH QUINTAR\r\n"}, {"XYZ", "AUTH XYZ\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.greeting);
        // The engine's working folder, where its debug files go.
        const std::string work = folder.Path() + "work dir." + c.greeting[5] + "/";
        // greeting[5] is the first letter after "AUTH ", so the cases work in "work dir.Q/" and
        // "work dir.X/" and their debug files stay apart.
        std::filesystem::create_directories(work);
        CurrentFolder here(work);
        RecSound& r = engine();
        std::string config = "[debug]\n1\n[save motion command]\n1\n";
        // Without a token the whole section is left out, and the greeting falls back to the name
        // QUINTAR.
        if (c.token != nullptr) config += std::string("[robot auth token]\n") + c.token + "\n";
        // The temporary stream closes at the end of this statement, so ReadConfig finds the
        // complete text on disk.
        std::ofstream(folder.Path() + "config-recsound.txt") << config;
        ASSERT_EQ(r.ReadConfig(folder.Path() + "config-recsound.txt"), 0);
        // SetUp does not rewind the manual clock. Without this the second case would start at 1000
        // ms or later, and the elapsed-time check below would pass without a wait.
        manualClock.Set(0);
        ConnectTo(kRobotQuintar);
        ScriptedPeer robot = ScriptedPeer::Accept(server);
        ASSERT_TRUE(robot.Connected());
        EXPECT_TRUE(robot.ExpectSilence(100));  // nothing before the robot's first block
        ASSERT_TRUE(robot.Send("QUINTAR READY\r\n"));
        const std::optional<std::string> auth = robot.ReadUntil("\r\n");
        ASSERT_TRUE(auth.has_value());
        EXPECT_EQ(*auth, c.greeting);
        const std::optional<std::string> enable = robot.ReadUntil("\r\n");
        ASSERT_TRUE(enable.has_value());
        EXPECT_EQ(*enable, "MOVE HEAD ENABLE\r\n");
        EXPECT_GE(clock::NowMs(), 1000);  // the wait came before the second line
        ASSERT_FALSE(WaitsSoFar().empty());
        EXPECT_EQ(WaitsSoFar()[0].ms, 1000);
        robot.Close();
        engine().runFlag = 0;
        // Joins the link thread before its debug files are read, so that thread is no longer
        // writing to them.
        TearDown();
        SetUp();
        if (c.token != nullptr) {
            const std::string files = AllFileText(work);
            // Finding "connected" proves that debug output was written; otherwise the absence of
            // the token below would show nothing.
            EXPECT_NE(files.find("connected\n"), std::string::npos) << files;
            EXPECT_EQ(files.find(c.token), std::string::npos) << files;
        }
    }
}

TEST_F(RobotLinkTest, EachRobotTypeGetsItsGreeting) {
    ConnectTo(kRobotBeaglebone);
    ScriptedPeer beaglebone = ScriptedPeer::Accept(server);
    ASSERT_TRUE(beaglebone.Connected());
    const std::optional<std::string> s = beaglebone.ReadBytes(2);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, "S\n");
    EXPECT_TRUE(beaglebone.ExpectSilence(100));
    // Ending the engine in mid-test lets the peer see its connection close; SetUp then builds a
    // new engine for the layer2 part.
    TearDown();
    EXPECT_TRUE(beaglebone.WaitClosed());
    SetUp();

    ConnectTo(kRobotLayer2);
    ScriptedPeer layer2 = ScriptedPeer::Accept(server);
    ASSERT_TRUE(layer2.Connected());
    ExpectMultipleLinesBlock(layer2);
    EXPECT_TRUE(layer2.ExpectSilence(100));
}

// An f0 robot gets no greeting; the idle blinks always serve the main engine,
// the motion timer the engine of the link, and only in live mode.
TEST_F(RobotLinkTest, TheLinkStartsTheIdleBlinkAndInLiveModeTheMotionTimer) {
    const struct {
        int type;
        int playSelectionMode;
        // Ten ticks in 100 ms mean a 10 ms period for the f0 robot, five mean 20 ms for the Tomsa
        // robot, and 0 means that no motion timer may start.
        int motionTicks;  // in 100 ms
    } cases[] = {{kRobotF0, 0, 10}, {kRobotTomsa, 0, 5}, {kRobotTomsa, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.playSelectionMode);
        RecSound& r = engine();
        // An instance number other than 0 lets the callbacks show which engine a timer serves: 3
        // for motion, 0 for the idle blink.
        r.instanceNo = 3;
        r.playSelectionMode = c.playSelectionMode;
        ConnectTo(c.type);
        ScriptedPeer robot = ScriptedPeer::Accept(server);
        ASSERT_TRUE(robot.Connected());
        ASSERT_TRUE(WaitFor([&] { return r.idleBlinkTimer.id != 0; }));
        // This also gives the link thread 100 ms of real time before motionTimer and gazeMode are
        // read without a wait of their own.
        EXPECT_TRUE(robot.ExpectSilence(100));
        EXPECT_EQ(r.motionTimer.id != 0, c.motionTicks > 0);
        EXPECT_EQ(r.gazeMode, c.motionTicks > 0 ? 3 : 0);
        // Moves timer time, not real time: a 20 ms idle blink fires 100 / 20 = 5 times.
        driver.Advance(100);
        EXPECT_EQ(Counts().idleBlink, 5);  // 20 ms
        EXPECT_EQ(Counts().motion, c.motionTicks);
        EXPECT_EQ(Counts().lastIdleBlinkEngine, 0);
        // -1 is the value Counts().Reset() leaves, so it means that no motion callback ran.
        EXPECT_EQ(Counts().lastMotionEngine, c.motionTicks > 0 ? 3 : -1);
        TearDown();
        SetUp();
    }
}

TEST_F(RobotLinkTest, AFormatNameInAnotherCaseIsNoRobotAndStartsNoThread) {
    RecSound& r = engine();
    std::ofstream(folder.Path() + "config-recsound.txt") << "[robot format]\nQuintar\n";
    ASSERT_EQ(r.ReadConfig(folder.Path() + "config-recsound.txt"), 0);
    EXPECT_EQ(r.robot.format, kRobotNone);
    r.input.format = kFormatMic;
    r.runFlag = 1;
    r.StartThreads();
    // A handle of 0 means that StartThreads created no robot worker.
    EXPECT_EQ(r.threadHandles[kRobotConnectWorker], 0u);
    r.runFlag = 0;
    r.CloseThreadHandles();
}

TEST_F(RobotLinkTest, AfterTheControllerClosesTheIdleBlinksStopAndTheRetryFollowsBothWaits) {
    RecSound& r = engine();
    ConnectTo(kRobotTomsa);
    ScriptedPeer first = ScriptedPeer::Accept(server);
    ASSERT_TRUE(first.Connected());
    // The timer must be seen running before the controller closes; otherwise the later check that
    // it stopped could pass because it had not started.
    ASSERT_TRUE(WaitFor([&] { return timer::IsRunning(r.idleBlinkTimer.id); }));
    first.Close();
    ScriptedPeer second = ScriptedPeer::Accept(server);
    ASSERT_TRUE(second.Connected());
    // Each entry is a snapshot taken as a wait begins. By the start of the 2000 ms wait both robot
    // sockets must be closed and the idle blinks stopped.
    const std::vector<RecordedWait> waits = WaitsSoFar();
    ASSERT_GE(waits.size(), 2u);
    EXPECT_EQ(waits[0].ms, 200);
    EXPECT_EQ(waits[1].ms, 2000);
    EXPECT_EQ(waits[1].robotSock, -1);
    EXPECT_EQ(waits[1].robotListenSock, -1);
    EXPECT_FALSE(waits[1].idleBlinkRunning);
    EXPECT_TRUE(WaitFor([&] { return r.robot.connected == 1; }));
}

TEST_F(RobotLinkTest, AListeningEngineRefusesPeersOutsideItsAllowedRangeAndGreetsLoopback) {
    const struct {
        const char* allowed;
        bool accepted;
    } cases[] = {{"10.0.0.0/8", false}, {"127.0.0.1", true}};
    // The ranges are setting text only: every peer below connects from loopback.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allowed);
        RecSound& r = engine();
        r.allowedPeers.Configure(net::AllowedPeers::Parse(c.allowed), "[recsound]",
                                 "\"[allowed peers]\" in config-recsound.txt");
        r.robot.format = kRobotBeaglebone;
        // An empty host makes the engine listen instead of connecting out. Port 0 lets the system
        // choose a free port, which WaitUntilListening returns.
        r.robot.host.clear();
        r.robot.port = 0;
        // Set up before the engine thread starts, so that the refusal message is captured.
        CapturedStderr err;
        Start([] { engine().ConnectRobot(); });
        const uint16_t port = WaitUntilListening(r.robot.listenSock);
        ASSERT_NE(port, 0);
        if (c.accepted) {
            ScriptedPeer controller = ScriptedPeer::Connect(port);
            const std::optional<std::string> s = controller.ReadBytes(2);
            ASSERT_TRUE(s.has_value());
            EXPECT_EQ(*s, "S\n");
        } else {
            // The second attempt shows that the listener survives a refusal. The count of 1 below
            // shows that a repeated refusal of the same address is reported once.
            for (int i = 0; i < 2; ++i) {
                OwnedSocket stranger(ConnectFrom(kLoopback1, port));
                ASSERT_GE(stranger.fd, 0);
                EXPECT_TRUE(PeerClosed(stranger.fd)) << i;
            }
            EXPECT_EQ(r.robot.connected, 0);
            EXPECT_EQ(CountOf(err.Take(), "refused peer 127.0.0.1"), 1u);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(RobotLinkTest, ALayer2ProsodyConsumerIsGreetedAndGetsATenMsTimerOrTheLoop) {
    for (const int asynchronous : {0, 1}) {
        SCOPED_TRACE(asynchronous);
        RecSound& r = engine();
        r.prosody.format = 10;
        r.prosody.host = "127.0.0.1";
        r.prosody.port = server.Port();
        r.inputAsynchronous = asynchronous;
        Start([] { engine().ConnectProsody(); });
        ScriptedPeer consumer = ScriptedPeer::Accept(server);
        ASSERT_TRUE(consumer.Connected());
        ExpectMultipleLinesBlock(consumer);
        ASSERT_TRUE(WaitFor([&] { return r.prosody.connected == 1; }));
        if (asynchronous == 0) {
            // The timer is waited for separately, because `connected` may be seen as 1 before the
            // timer has an id.
            ASSERT_TRUE(WaitFor([&] { return r.prosodyTimer.id != 0; }));
            // 100 ms of timer time at a 10 ms period gives the 10 ticks expected below.
            driver.Advance(100);
            EXPECT_EQ(Counts().prosody, 10);
        } else {
            // The 50 ms give a timer started by mistake time to appear before its id is checked.
            EXPECT_TRUE(consumer.ExpectSilence(50));
            EXPECT_EQ(r.prosodyTimer.id, 0);
        }
        TearDown();
        SetUp();
    }
}

// The engine's own stop: the workers end whether they wait in accept or on a
// connected controller, and none is left.
TEST_F(RobotLinkTest, TheEngineStopEndsTheLinkThreadsWhetherListeningOrConnected) {
    // Replaces the recording wait that SetUp installed; TearDown puts the saved one back.
    linkWait = SleepWhileEngineRuns;
    const int before = RegisteredWorkerCount();
    for (const bool connect : {false, true}) {
        SCOPED_TRACE(connect);
        // Both passes use the same engine without a SetUp in between, so the second also shows
        // that the threads can start again after a stop.
        RecSound& r = engine();
        r.input.format = kFormatMic;
        r.robot.format = kRobotTomsa;
        r.robot.host.clear();
        r.robot.port = 0;
        r.prosody.format = 7;
        r.prosody.host = "127.0.0.1";
        r.prosody.port = server.Port();
        r.runFlag = 1;
        // These workers are not in the fixture's `threads`, so TearDown will not join them;
        // CloseThreadHandles below has to finish them.
        r.StartThreads();
        ASSERT_NE(r.threadHandles[kRobotConnectWorker], 0u);
        // The stop must find the server already listening, because a shutdown before that does not
        // wake a thread that then blocks in accept.
        const uint16_t port = WaitUntilListening(r.robot.listenSock);
        ASSERT_NE(port, 0);
        // Both peers outlive the stop, so it is the engine's own stop that ends the link and not a
        // peer closing first.
        ScriptedPeer controller;
        ScriptedPeer consumer;
        if (connect) {
            controller = ScriptedPeer::Connect(port);
            consumer = ScriptedPeer::Accept(server);
            ASSERT_TRUE(
                WaitFor([&] { return r.robot.connected == 1 && r.prosody.connected == 1; }));
        }
        // The flag goes down before the sockets are shut. With it still up, a worker could take
        // the closed link for a loss and go into its retry.
        r.runFlag = 0;
        r.Disconnect();
        r.CloseThreadHandles();
        // Read without polling, so the workers must have left the registry by the time
        // CloseThreadHandles returns.
        EXPECT_EQ(RegisteredWorkerCount(), before);
        EXPECT_EQ(r.robot.sock, -1);
        EXPECT_EQ(r.robot.connected, 0);
        if (connect) {
            EXPECT_TRUE(controller.WaitClosed());
        }
    }
}

}  // namespace
}  // namespace kelvora::testing
