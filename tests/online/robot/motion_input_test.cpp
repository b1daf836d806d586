// The Motion Input channel against loopback peers: the server's greeting,
// client limit, compaction, echo, peer check and stop; the client role's
// reads and its reconnection; and the list shared with the view.
#include "online/robot/motion_input.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "motion/robot_type.h"
#include "online/engine/motion_timing.h"
#include "online/engine/rec_sound.h"
#include "online/tracker_client_pair.h"
#include "platform/sys/process.h"
#include "support/captured_stderr.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"

namespace kelvora::testing {
namespace {

// The greeting for all five switches up, compared byte for byte, so the order of the lines and
// their final newlines count as much as the words.
constexpr char kAllOn[] =
    "/motion state on\n/lipmotion state on\n/blinkmotion state on\n/gazemotion state on\n"
    "/facemotion state on\n";

// Polls every 2 ms and counts the sleeps, not real time, towards kPeerWaitMs. The predicate runs
// once more after the loop and that last answer is returned, so it must be repeatable and describe
// a state that lasts; a condition that is true for a moment can still give false.
bool WaitUntilMotion(const std::function<bool()>& done) {
    for (int waited = 0; waited < kPeerWaitMs && !done(); waited += 2) sys::SleepMs(2);
    return done();
}

// Takes the list's own mutex, because the server threads add and remove clients while a test is
// looking.
int ClientCount() {
    std::lock_guard hold(recsound->motionInputClients.mutex);
    return recsound->motionInputClients.count;
}

class MotionInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        RecSound& r = *recsound;
        // The configuration is read before the assignments below, so that nothing it sets can
        // replace the test's format, port and idle switch.
        r.ReadConfig(folder / "none.txt");
        r.motionInput.format = kRobotLurva;
        r.motionInput.port = FreePort();
        r.sendIdleMotion = 1;
        saved_ = linkWait;
        // linkWait is shared by the whole program, which is why the former value is kept and put
        // back in TearDown.
        linkWait = ShortWait;
        ::testing::internal::CaptureStdout();
    }
    // Stop comes first because the threads work on the engine record and call linkWait; both must
    // stay as they are until the last thread has been joined. The record is destroyed last, after
    // the robot sockets it holds are closed.
    void TearDown() override {
        Stop();
        output_ += ::testing::internal::GetCapturedStdout();
        linkWait = saved_;
        CloseEndpointSockets(recsound->robot);
        recsound.Destroy();
    }
    // The waits of the client role, a hundredth as long.
    static void ShortWait(RecSound&, int ms) { sys::SleepMs(ms / 100); }

    // Starts the two server threads and waits until the server listens.
    uint16_t StartServer() {
        // Raised before the threads exist, so that neither can start on the 0 a former Stop left.
        RecSound& r = *recsound;
        r.runFlag = 1;
        threads_.emplace_back([&r] { r.AcceptMotionInputClients(); });
        threads_.emplace_back([&r] { r.ReceiveMotionInputCommands(); });
        // The tests connect to the port returned here and treat 0 as a server that did not come
        // up.
        return WaitUntilListening(r.motionInput.listenSock);
    }
    void StartClient(uint16_t serverPort) {
        RecSound& r = *recsound;
        r.motionInput.host = "127.0.0.1";
        // Replaces the free port chosen in SetUp: in the client role the port is the one to dial.
        r.motionInput.port = serverPort;
        r.runFlag = 1;
        threads_.emplace_back([&r] { r.ReceiveMotionInput(); });
    }
    // The flag falls before the endpoint is shut down, so a thread woken by the shutdown already
    // finds 0. Clearing threads_ makes a second call harmless to the joins: TearDown calls Stop
    // again after a test that has stopped by itself, and joining a thread twice would throw.
    void Stop() {
        RecSound& r = *recsound;
        r.runFlag = 0;
        ShutDownEndpoint(r.motionInput);
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }
    // Standard output so far (the capture goes on).
    std::string Output() {
        // Reading the capture also ends it, so the text is added to output_ and a new capture
        // begins. The result covers the whole test up to now; counts taken from it include lines
        // already seen by an earlier call.
        output_ += ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
        return output_;
    }
    // A client that has been greeted.
    static ScriptedPeer GreetedClient(uint16_t port) {
        // Reads to the end of the last greeting line, whether it says on or off, so later reads
        // see new traffic alone. Waiting here before the next connection also makes the slots
        // follow the order of the calls.
        ScriptedPeer peer = ScriptedPeer::Connect(port);
        EXPECT_TRUE(peer.ReadUntil("/facemotion state").has_value());
        EXPECT_TRUE(peer.ReadUntil("\n").has_value());
        return peer;
    }

    TempFolder folder;
    // Must be empty when the fixture goes: destroying a thread that is still joinable ends the
    // program.
    std::vector<std::thread> threads_;

  private:
    LinkWait saved_ = nullptr;
    std::string output_;
};

// The switches add up from case to case, since the record is not reset between them. The third
// case does not touch gaze, yet expects it off because the second case turned it off.
TEST_F(MotionInputTest, ANewClientIsGreetedWithTheFiveStateLines) {
    const uint16_t port = StartServer();
    ASSERT_NE(port, 0);
    struct Case {
        const char* what;
        void (*set)(RecSound&);
        std::string greeting;
    };
    const Case cases[] = {
        {"all on", [](RecSound&) {}, kAllOn},
        {"gaze off", [](RecSound& r) { r.gazeMotionOn = 0; },
         "/motion state on\n/lipmotion state on\n/blinkmotion state on\n/gazemotion state off\n"
         "/facemotion state on\n"},
        {"motion, lip, blink and face off",
         [](RecSound& r) { r.motionOn = r.lipMotionOn = r.sendIdleMotion = r.faceMotionOn = 0; },
         "/motion state off\n/lipmotion state off\n/blinkmotion state off\n/gazemotion state off\n"
         "/facemotion state off\n"},
    };
    // Holds the earlier clients open; were they closed at the end of each pass, the counts of 3
    // below would fail.
    std::vector<ScriptedPeer> peers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(*recsound);
        peers.push_back(ScriptedPeer::Connect(port));
        EXPECT_EQ(peers.back().ReadBytes(c.greeting.size()), c.greeting);
        // With exactly the greeting's length read, silence shows that nothing follows the five
        // lines.
        EXPECT_TRUE(peers.back().ExpectSilence(50));
    }
    EXPECT_EQ(ClientCount(), 3);
    EXPECT_EQ(recsound->motionInput.connected, 3);
    // One line for the three clients of one address.
    const std::string out = Output();
    EXPECT_EQ(
        CountOf(out, "[Motion Input Server] Accepted connection from Motion Input client <0:"), 1u);
    EXPECT_EQ(CountOf(out, "Accepted connection"), 1u) << out;
}

// Sixteen greeted clients fill the list. The next one is accepted by the system and then closed,
// which it sees as an end of stream with no bytes before it.
TEST_F(MotionInputTest, TheSeventeenthClientIsClosedWithoutAGreeting) {
    const uint16_t port = StartServer();
    ASSERT_NE(port, 0);
    std::vector<ScriptedPeer> peers;
    for (int i = 0; i < 16; ++i) peers.push_back(GreetedClient(port));
    ScriptedPeer late = ScriptedPeer::Connect(port);
    EXPECT_TRUE(late.WaitClosed());
    EXPECT_EQ(late.Pending(), "");
    EXPECT_EQ(ClientCount(), 16);
    const std::string out = Output();
    // Seventeen clients of one address: the first line and the tenth's count.
    EXPECT_EQ(CountOf(out, "Accepted connection"), 2u) << out;
    // The repeated line appears at the tenth connection and not at the eleventh to seventeenth,
    // hence two accepted lines in all.
    EXPECT_EQ(CountOf(out, "(127.0.0.1) (10 times)\n"), 1u) << out;
    EXPECT_EQ(CountOf(out, "[Motion Input Server] Exceeded allowed number of clients <" +
                               std::to_string(port) + ">\n"),
              1u);
}

// Slots stay without gaps: when slot 1 of 0, 1, 2 is freed, the client of slot 2 moves down and
// must go on being read and written there.
TEST_F(MotionInputTest, WhenTheSecondOfThreeLeavesTheThirdIsServedFromItsSlot) {
    const uint16_t port = StartServer();
    ASSERT_NE(port, 0);
    ScriptedPeer first = GreetedClient(port);
    ScriptedPeer second = GreetedClient(port);
    ScriptedPeer third = GreetedClient(port);
    second.Close();
    // The removal happens on a server thread some time after the close, so the test has to wait
    // for the count.
    ASSERT_TRUE(WaitUntilMotion([] { return ClientCount() == 2; }));
    EXPECT_EQ(CountOf(Output(), "[Motion Input Server] Disconnected by Audio Input client <1:"),
              1u);
    // The former third client answers from slot 1 and hears the others.
    ASSERT_TRUE(third.Send("/motion maybe\n"));
    EXPECT_EQ(third.ReadUntil("\n"), "/motion state maybe\n");
    ASSERT_TRUE(first.Send("/gazemode 1\n"));
    EXPECT_EQ(third.ReadUntil("\n"), "/gazemode 1\n");
    // The first client has received neither the answer to the third's /motion nor an echo of its
    // own /gazemode.
    EXPECT_TRUE(first.ExpectSilence(50));
}

TEST_F(MotionInputTest, GazeModeIsEchoedToEveryOtherClient) {
    const uint16_t port = StartServer();
    ASSERT_NE(port, 0);
    // A braced list is evaluated from left to right, so peers[0] is the first to be greeted.
    ScriptedPeer peers[3] = {GreetedClient(port), GreetedClient(port), GreetedClient(port)};
    ASSERT_TRUE(peers[0].Send("/gazemode 2\n"));
    EXPECT_EQ(peers[1].ReadUntil("\n"), "/gazemode 2\n");
    EXPECT_EQ(peers[2].ReadUntil("\n"), "/gazemode 2\n");
    EXPECT_TRUE(peers[0].ExpectSilence(100));
    EXPECT_EQ(recsound->gazeMode, 2);
}

TEST_F(MotionInputTest, APeerOutsideTheAllowedPeersIsClosedUngreetedAndLoggedOnce) {
    RecSound& r = *recsound;
    // Set before the server starts, so the very first connection is already judged by the list.
    r.allowedPeers.Configure(net::AllowedPeers::Parse("127.0.0.1"), "[config-recsound]",
                             "\"[allowed peers]\" in config-recsound.txt");
    CapturedStderr err;
    const uint16_t port = StartServer();
    ASSERT_NE(port, 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ScriptedPeer refused = ScriptedPeer::Connect(port, kLoopback2);
        // The connection itself succeeds, because the system completes it before the server looks
        // at the address; the refusal shows as a close.
        ASSERT_TRUE(refused.Connected());
        EXPECT_TRUE(refused.WaitClosed());
        EXPECT_EQ(refused.Pending(), "");
        EXPECT_EQ(ClientCount(), 0);
    }
    // Taken after both refusals: both have been judged by now.
    ScriptedPeer admitted = GreetedClient(port);
    const std::string text = err.Take();
    EXPECT_EQ(CountOf(text, "[Motion Input Server] refused peer 127.0.0.2"), 1u) << text;
    EXPECT_EQ(CountOf(text, "refused"), 1u) << text;
    EXPECT_EQ(CountOf(Output(), "Accepted connection"), 1u);
}

// Stop joins both server threads, so the values checked after it are final and need no waiting.
TEST_F(MotionInputTest, TheStopClosesEveryClientAndTheListeningSocket) {
    const uint16_t port = StartServer();
    ASSERT_NE(port, 0);
    ScriptedPeer a = GreetedClient(port);
    ScriptedPeer b = GreetedClient(port);
    Stop();
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_TRUE(b.WaitClosed());
    EXPECT_EQ(ClientCount(), 0);
    EXPECT_EQ(recsound->motionInput.connected, 0);
    EXPECT_EQ(recsound->motionInput.listenSock, net::kNoSocket);
}

// Works on a list of its own, without engine or threads. Socket pairs stand in for clients: one
// end goes into the list and the other stays here, where the closing of its partner can be seen.
TEST(MotionInputClientsTest, RemovingAClientMovesTheLaterSlotsWithTheirTexts) {
    MotionInputClients t;
    int far[3] = {};
    for (int i = 0; i < 3; ++i) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        t.sockets[i] = pair[0];
        far[i] = pair[1];
        t.texts[i] = std::string("text ") + char('a' + i);
    }
    t.count = 3;
    // Remembered because the removal moves this socket to slot 1 and empties slot 2.
    const int third = t.sockets[2];
    ::testing::internal::CaptureStdout();
    RemoveMotionInputClient(t, 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.sockets[1], third);
    EXPECT_EQ(t.texts[1], "text c");
    EXPECT_EQ(t.texts[0], "text a");
    EXPECT_EQ(t.sockets[2], net::kNoSocket);
    EXPECT_EQ(t.texts[2], "");
    EXPECT_TRUE(PeerClosed(far[1], 1000));
    EXPECT_NE(out.find("Disconnected by Audio Input client <1:"), std::string::npos);
    RemoveMotionInputClient(t, 5);  // no such slot: nothing
    EXPECT_EQ(t.count, 2);
    CloseMotionInputClients(t);
    EXPECT_EQ(t.count, 0);
    for (int& s : far) net::Close(s);
}

TEST_F(MotionInputTest, TheClientConnectsAgainAfterALoss) {
    LoopbackAcceptor server;
    StartClient(server.Port());
    ScriptedPeer peer = ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    // An accepted connection does not yet mean that the client thread has recorded it, so the test
    // waits for the field.
    ASSERT_TRUE(WaitUntilMotion([] { return recsound->motionInput.connected == 1; }));
    ASSERT_TRUE(peer.Send("/motion off\n"));
    EXPECT_EQ(peer.ReadUntil("\n"), "/motion state off\n");
    EXPECT_EQ(recsound->motionOn, 0);
    peer.Close();
    // The acceptor has been listening all along, so the client's next attempt is simply taken
    // here; the shortened waits keep the gap small.
    ScriptedPeer again = ScriptedPeer::Accept(server);
    ASSERT_TRUE(again.Connected());
    ASSERT_TRUE(again.Send("/motion on\n"));
    EXPECT_EQ(again.ReadUntil("\n"), "/motion state on\n");
    EXPECT_EQ(recsound->motionOn, 1);
    EXPECT_EQ(CountOf(Output(), "[Motion Input] Disconnected by Motion Input [" +
                                    std::to_string(server.Port()) + "].\n"),
              1u);
}

// The answer to a closing /motion line marks the point where all earlier bytes have been parsed;
// the switches are checked after it.
TEST_F(MotionInputTest, TheClientReadsAtMost511BytesAtATime) {
    LoopbackAcceptor server;
    StartClient(server.Port());
    ScriptedPeer peer = ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    // 511 bytes whose last byte completes the command: read in one go.
    ASSERT_TRUE(peer.Send(std::string(500, ' ') + "/gazemode 2"));
    // Sent separately, but the result holds even if both arrive together, since the first read
    // still stops at byte 511.
    ASSERT_TRUE(peer.Send("/motion a\n"));
    EXPECT_EQ(peer.ReadUntil("\n"), "/motion state a\n");
    EXPECT_EQ(recsound->gazeMode, 2);
    // 1200 bytes: the "/" that ends the first 511 is parsed alone, so the
    // second read begins with a word that is no command and goes whole.
    const std::string firstRead = std::string(498, ' ') + "/gazemode 3\n/";
    const std::string secondRead = "lipmotion off\n" + std::string(497, ' ');
    const std::string thirdRead = std::string(168, ' ') + "/motion b\n";
    // 498 + 12 + 1 = 511, 14 + 497 = 511 and 168 + 10 = 178. The lengths must stay so, or the cut
    // no longer falls between the "/" and "lipmotion".
    ASSERT_EQ(firstRead.size() + secondRead.size() + thirdRead.size(), 1200u);
    ASSERT_TRUE(peer.Send(firstRead + secondRead + thirdRead));
    EXPECT_EQ(peer.ReadUntil("\n"), "/motion state b\n");
    EXPECT_EQ(recsound->gazeMode, 3);
    // Had the two pieces been joined, "/lipmotion off" would have turned this to 0.
    EXPECT_EQ(recsound->lipMotionOn, 1);
}

TEST_F(MotionInputTest, ATomsaClientForwardsWhatItReceivesToTheRobot) {
    RecSound& r = *recsound;
    r.motionInput.format = kRobotTomsa;
    LoopbackAcceptor robotServer;
    r.robot.sock = ConnectFrom(kLoopback1, robotServer.Port());
    ScriptedPeer robot(robotServer.TakeClient());
    ASSERT_TRUE(robot.Connected());
    // Set by hand, as no thread of this test opens the robot's link.
    r.robot.connected = 1;
    LoopbackAcceptor server;
    StartClient(server.Port());
    ScriptedPeer peer = ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    // An axis line is relayed by the parse and forwarded as received.
    const std::string line = "moveaxis 3 128 5 50\r\n";
    ASSERT_TRUE(peer.Send(line));
    // The line has 21 bytes, so 42 are expected: one copy from the parse and one from the
    // forwarding.
    EXPECT_EQ(robot.ReadBytes(2 * line.size()), line + line);
    // Anything else is forwarded only.
    ASSERT_TRUE(peer.Send("/motion off\n"));
    EXPECT_EQ(robot.ReadUntil("\n"), "/motion off\n");
    EXPECT_TRUE(robot.ExpectSilence(50));
    // For this format the command is passed on and not carried out, so motion stays on.
    EXPECT_EQ(r.motionOn, 1);
}

TEST_F(MotionInputTest, ClientsComingAndGoingWhileTheViewNotifiesLeaveNoClient) {
    constexpr int kRounds = 5000;
    const uint16_t port = StartServer();
    ASSERT_NE(port, 0);
    std::atomic<bool> notifying{true};
    std::thread view([&notifying] {
        for (int i = 0; i < 1000000 && notifying.load(); ++i) {
            NotifyMotionInputClients(*recsound, MotionStateLine("/gazemotion", i % 2));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        OwnedSocket peer(ConnectFrom(kLoopback1, port, 50));
        ASSERT_GE(peer.fd, 0) << round;
        // Rounds 1, 4, 7 and so on up to 4999, which makes 1667 clients that send commands and
        // then leave, so answers and echoes overlap with removals.
        if (round % 3 == 1) {
            const char command[] = "/gazemode 2\n/motion maybe\n";
            net::SendBytes(peer.fd, command, sizeof command - 1);
        }
        // Taken once the greeting (or, with 16 clients held, the close)
        // comes: the next connection never finds the backlog full.
        EXPECT_EQ(net::WaitReadable(peer.fd, kPeerWaitMs), 1) << round;
    }
    EXPECT_TRUE(WaitUntilMotion([] { return ClientCount() == 0; }));
    // Must come before the join, or the view would go on to its limit of a million notices.
    notifying.store(false);
    view.join();
    // "maybe" has been sent many times and is answered, but it changes no switch.
    EXPECT_EQ(recsound->motionOn, 1);
}

}  // namespace
}  // namespace kelvora::testing
