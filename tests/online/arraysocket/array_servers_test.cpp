// The array engine's localisation and separated-audio servers and their
// monitors, with real loopback clients.
#include "online/arraysocket/array_servers.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "array/core/mic_array.h"
#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_online_localisation.h"
#include "online/arraysocket/array_socket.h"
#include "online/tracker_client_pair.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"
#include "support/scripted_peer.h"

namespace kelvora {
namespace {

using testing::CountOf;
using testing::ScriptedPeer;

// Runs a server thread and its monitor thread on the shared myArraySocket and checks what loopback
// TCP peers receive, what the client tables count and what is printed. Start launches one server
// kind, peers connect to the returned port, and the test thread itself pushes localisation lines
// with SendSoundLocBlock. Accepting and dropping clients happens on other threads, so tests poll
// the counts before relying on them. The threads use the global record, so they must be joined
// before TearDown destroys it.
bool WaitUntil(const std::function<bool()>& done) {
    // The limit adds up nominal sleeps, 2500 polls of 2 ms, so the real wait can exceed 5 seconds
    // on a loaded machine.
    for (int waited = 0; waited < 5000; waited += 2) {
        if (done()) return true;
        sys::SleepMs(2);
    }
    return false;
}

// One server kind's two threads on myArraySocket, stopped as the engine stops them.
class ArrayServersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        myArraySocket.Construct();
        arrayNoiseSuppressor.Construct();
        ArraySocket& s = *myArraySocket;
        // Format 2 is what the settings value "data" gives under "[soundloc format]"; it is set by
        // hand because no settings file is read here.
        s.soundLocFormat = 2;
        s.soundLocPort = testing::FreePort();
        s.soundSepPort = testing::FreePort();
        s.AllocBuffers();
        ::testing::internal::CaptureStdout();
    }
    void TearDown() override {
        // Joins the threads first, since they work on the globals destroyed below.
        Stop();
        // Also ends the running capture; gtest allows one stdout capture at a time, so the next
        // SetUp could not begin its own otherwise.
        output_ += ::testing::internal::GetCapturedStdout();
        myArraySocket.Destroy();
        arrayNoiseSuppressor.Destroy();
    }
    // Starts the localisation kind (or the separated-audio kind) and waits
    // until it listens; its port, 0 when it does not.
    uint16_t Start(bool localisation = true) {
        ArraySocket& s = *myArraySocket;
        server_ = std::thread(localisation ? SoundLocServerThread : SoundSepServerThread);
        monitor_ = std::thread(localisation ? SoundLocMonitorThread : SoundSepMonitorThread);
        return testing::WaitUntilListening(localisation ? s.soundLocListenSocket
                                                        : s.soundSepListenSocket);
    }
    // The stop request must precede the shutdowns: an accept that fails without it makes the
    // server listen again instead of ending. Both kinds are shut down whichever was started, and
    // the joinable checks cover tests that started no thread or joined it themselves. The tables
    // are cleared after the joins, when neither thread can touch them.
    void Stop() {
        ArraySocket& s = *myArraySocket;
        s.stopRequest = 1;
        net::ShutdownField(s.soundLocListenSocket);
        net::ShutdownField(s.soundSepListenSocket);
        if (server_.joinable()) server_.join();
        if (monitor_.joinable()) monitor_.join();
        s.soundLocClients.Clear();
        s.soundSepClients.Clear();
    }
    // Standard output so far (the capture goes on).
    std::string Output() {
        // Fetching the capture ends it, so the text is added to output_ and a new capture begins;
        // callers see everything since SetUp, not just the latest part.
        output_ += ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
        return output_;
    }
    static ClientTable& Clients() { return myArraySocket->soundLocClients; }
    static bool CountIs(size_t n) {
        return WaitUntil([n] { return Clients().Count() == n; });
    }

    std::thread server_, monitor_;
    std::string output_;
};

// A finished block 0 of a stand-in array: one source at (azimuth, elevation).
std::unique_ptr<MicArray> ArrayWithOneSource(int16_t azimuth, int16_t elevation) {
    auto a = std::make_unique<MicArray>();
    // Range 1000 and power 500 below are fixed because SlocmLine spells them out; changing one
    // side breaks the other.
    a->BLOCK_LENGTH = 1600;
    a->sourceCount = {1};
    a->azimuth = {{azimuth}};
    a->elevation = {{elevation}};
    a->range = {{1000}};
    a->power = {{500}};
    return a;
}

// Matches a block sent with time {0, 0}, no sensor id (-1) and elevation 300; SlocmLine(450) ends
// in "450, 300, 1000, 500, 0" with tabs between the fields.
std::string SlocmLine(int16_t azimuth) {
    return "SLOCM\t-1\t0\t0\t0\t0\t" + std::to_string(azimuth) + "\t300\t1000\t500\t0\n";
}

TEST_F(ArrayServersTest, ANewClientIsGreetedWithTheSensorLineOnlyWhileASensorIdIsSet) {
    struct Case {
        int sensorId;
        std::string first;  // the first line the client receives
    };
    const Case cases[] = {
        {3, "SENSOR\t3\t0\t0\t0\t0.000\t0.000\t0.000\n"},
        {-1, SlocmLine(600)},  // nothing before the first SLOCM line
    };
    myArraySocket->sensorId = cases[0].sensorId;
    const uint16_t port = Start();
    ASSERT_NE(port, 0);
    const std::unique_ptr<MicArray> a = ArrayWithOneSource(600, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sensorId);
        // Must be set before connecting, because the greeting goes out while the client is being
        // taken in.
        myArraySocket->sensorId = c.sensorId;
        ScriptedPeer client = ScriptedPeer::Connect(port);
        // A block sent before the client is in the table would not reach it, and the read below
        // would wait in vain.
        ASSERT_TRUE(CountIs(1));
        SendSoundLocBlock(*myArraySocket, *a, 0, {0, 0});
        std::string expected = c.first;
        // With a sensor id the SLOCM line carries 3 where SlocmLine has -1. Without one, the first
        // line already is the SLOCM line, so nothing is added.
        if (c.sensorId >= 0) expected += "SLOCM\t3\t0\t0\t0\t0\t600\t300\t1000\t500\t0\n";
        EXPECT_EQ(client.ReadBytes(expected.size()).value_or(""), expected);
        client.Close();
        // Waiting for an empty table makes the next round's count of 1 mean the new client, not
        // the old one.
        ASSERT_TRUE(CountIs(0));
    }
}

TEST_F(ArrayServersTest, WhenTheSecondOfThreeLeavesTheThirdMovesDownAndStillGetsTheLines) {
    const uint16_t port = Start();
    ASSERT_NE(port, 0);
    std::vector<ScriptedPeer> clients;
    for (size_t i = 0; i < 3; ++i) {
        clients.push_back(ScriptedPeer::Connect(port));
        // Connecting one at a time ties clients[i] to table index i, which the index checks below
        // depend on.
        ASSERT_TRUE(CountIs(i + 1));
    }
    clients[1].Close();
    ASSERT_TRUE(CountIs(2));
    // Index 1 now holds the third client's connection.
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // The server side's peer port is the client's own local port, so comparing the two tells which
    // connection the table entry holds.
    ASSERT_EQ(::getpeername(Clients().At(1)->Socket(), reinterpret_cast<sockaddr*>(&peer), &length),
              0);
    EXPECT_EQ(ntohs(peer.sin_port), net::LocalEndpoint(clients[2].Socket()).port);

    const std::unique_ptr<MicArray> a = ArrayWithOneSource(450, 300);
    SendSoundLocBlock(*myArraySocket, *a, 0, {0, 0});
    const std::string line = SlocmLine(450);
    EXPECT_EQ(clients[0].ReadBytes(line.size()).value_or(""), line);
    EXPECT_EQ(clients[2].ReadBytes(line.size()).value_or(""), line);
    EXPECT_EQ(CountOf(Output(), "[AudioTracker] Disconnected by SoundLoc client <1:0>\n"), 1u);
}

TEST_F(ArrayServersTest, BackgroundNoiseBlocksOfALocalisationClientChangeTheState) {
    struct Case {
        const char* text;
        int before, after;
        const char* printed;  // "" when the block is no command
    };
    const Case cases[] = {
        {"BGMS RESET\n", 3, 0, "Reset Background MUSIC spectrum.\n"},
        {"BGMS OFF\n", 1, 2, "Finish Background MUSIC spectrum estimation.\n"},
        {"BGMS ON 2.0 0.01\n", 0, 1, ""},  // its line goes to standard error
        {"SLOCM\t1\n", 3, 3, ""},
    };
    const uint16_t port = Start();
    ASSERT_NE(port, 0);
    ScriptedPeer client = ScriptedPeer::Connect(port);
    ASSERT_TRUE(CountIs(1));
    ArraySocket& s = *myArraySocket;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case begins from its own state, so a transition does not depend on what the case
        // before left behind.
        s.bgmsState = c.before;
        std::string block(1460, '\0');
        // Replacing as many bytes as the text has keeps the block at 1460 bytes, the command
        // followed by zeros.
        block.replace(0, std::string(c.text).size(), c.text);
        ASSERT_TRUE(client.Send(block));
        // A block that is no command leaves the state; a BGMS RESET after it tells when it was
        // read.
        if (c.before == c.after) {
            // The 11 characters of the command and 1449 zeros make another full 1460-byte block.
            ASSERT_TRUE(client.Send(std::string("BGMS RESET\n") + std::string(1449, '\0')));
            ASSERT_TRUE(WaitUntil([&s] { return s.bgmsState == 0; }));
        } else {
            EXPECT_TRUE(WaitUntil([&s, &c] { return s.bgmsState == c.after; }));
        }
        if (*c.printed != '\0') {
            // Output accumulates over the cases, so this also catches a command carried out twice.
            // The additional BGMS RESET comes in the last case, after the reset text was counted.
            EXPECT_EQ(CountOf(Output(), c.printed), 1u);
        }
    }
}

TEST_F(ArrayServersTest, ASeparatedAudioClientIsNotListenedTo) {
    const uint16_t port = Start(false);
    ASSERT_NE(port, 0);
    ScriptedPeer client = ScriptedPeer::Connect(port);
    ASSERT_TRUE(WaitUntil([] { return myArraySocket->soundSepClients.Count() == 1; }));
    // From 3, a command that was read and obeyed would show as 0.
    myArraySocket->bgmsState = 3;
    ASSERT_TRUE(client.Send("BGMS RESET\n"));
    EXPECT_TRUE(client.ExpectSilence(100));  // no greeting either
    EXPECT_EQ(myArraySocket->bgmsState, 3);
    client.Close();
    // The monitor still has to notice the close, although it ignores what the client sends.
    ASSERT_TRUE(WaitUntil([] { return myArraySocket->soundSepClients.Count() == 0; }));
    EXPECT_EQ(CountOf(Output(), "[ArraySocket] Disconnected by SoundSep client <0:0>\n"), 1u);
}

TEST_F(ArrayServersTest, APeerOutsideTheAllowedPeersIsClosedBeforeItCounts) {
    myArraySocket->allowedPeers = net::AllowedPeers::Parse("127.0.0.1");
    // With a sensor id set an admitted client would be greeted, which gives the empty read below
    // its meaning.
    myArraySocket->sensorId = 5;
    testing::CapturedStderr err;
    const uint16_t port = Start();
    ASSERT_NE(port, 0);
    testing::OwnedSocket refused(testing::ConnectFrom(testing::kLoopback2, port));
    // The connect succeeds even for a refused peer, because the system completes the handshake
    // before the server looks at the address.
    ASSERT_GE(refused.fd, 0);
    bool closed = false;
    EXPECT_EQ(testing::ReadUntilClosed(refused.fd, 5000, &closed), "");  // not even greeted
    EXPECT_TRUE(closed);
    EXPECT_EQ(Clients().Count(), 0u);
    ScriptedPeer admitted = ScriptedPeer::Connect(port);
    EXPECT_TRUE(admitted.ReadUntil("\n").has_value());
    EXPECT_TRUE(CountIs(1));  // the greeting goes out just before the client is listed
    EXPECT_NE(err.Take().find("127.0.0.2"), std::string::npos);
}

TEST_F(ArrayServersTest, AFailedAcceptIsReportedOnceAndTheServerListensAgain) {
    ArraySocket& s = *myArraySocket;
    const uint16_t port = Start();
    ASSERT_NE(port, 0);
    // The listening socket fails under the accept while no stop is requested.
    net::ShutdownField(s.soundLocListenSocket);
    // Seeing the field empty first proves the old socket was dropped, so the one found next is
    // new.
    ASSERT_TRUE(WaitUntil([&s] { return s.soundLocListenSocket.load() == net::kNoSocket; }));
    // Two seconds later it listens on the same port and takes clients again.
    ASSERT_TRUE(WaitUntil([&s] {
        // Loaded once, so that both tests look at the same descriptor while the server thread may
        // change the field.
        const int l = s.soundLocListenSocket.load();
        return l >= 0 && net::IsListening(l);
    }));
    EXPECT_NE(net::LocalEndpoint(s.soundLocListenSocket.load()).port, 0);
    ScriptedPeer client = ScriptedPeer::Connect(port);
    EXPECT_TRUE(CountIs(1));
    const std::string out = Output();
    // One report of the failure: no busy loop meanwhile.
    EXPECT_EQ(CountOf(out, "[Soundloc] Failed to connect to SoundLoc client <" +
                               std::to_string(port) + ">\n"),
              1u);
    EXPECT_EQ(CountOf(out, "[Soundloc] SoundLocServer finished.\n"), 1u);
    // One for the first listen and one for the listen after the failure.
    EXPECT_EQ(CountOf(out, "[Soundloc] Waiting for a SoundLoc client to connect...\n"), 2u);
}

TEST_F(ArrayServersTest, AServerWhosePortIsTakenEndsAndTheEngineRunsOn) {
    testing::OwnedSocket holder(net::CreateSocket(net::SocketKind::kTcp));
    ASSERT_TRUE(net::Bind(holder.fd, {0, static_cast<uint16_t>(myArraySocket->soundLocPort)}));
    ASSERT_TRUE(net::Listen(holder.fd, 1));
    server_ = std::thread(SoundLocServerThread);
    // Joined without a stop request: a server that kept retrying the bind would hang the test
    // here.
    server_.join();
    EXPECT_EQ(CountOf(Output(), "[Soundloc] SoundLoc Bind() failed.\n"), 1u);
    EXPECT_EQ(myArraySocket->soundLocListenSocket, net::kNoSocket);
}

TEST_F(ArrayServersTest, ClientsComingAndGoingWhileBlocksAreSentLeaveNoClient) {
    constexpr int kRounds = 60;
    const uint16_t port = Start();
    ASSERT_NE(port, 0);
    const std::unique_ptr<MicArray> a = ArrayWithOneSource(600, 300);
    std::atomic<bool> sending{true};
    std::thread sender([&sending, &a] {
        // The bound ends the sender after 20000 blocks, at least 4 seconds of sleeping, even if
        // the flag is not cleared.
        for (int i = 0; i < 20000 && sending.load(); ++i) {
            SendSoundLocBlock(*myArraySocket, *a, 0, clock::NowWall());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        testing::OwnedSocket peer(testing::ConnectFrom(testing::kLoopback1, port, 50));
        ASSERT_GE(peer.fd, 0) << round;
        if (round % 2 == 0) {
            // Taken in (a line came), then gone with the lines unread.
            EXPECT_EQ(testing::ReadBytes(peer.fd, 1).size(), 1u) << round;
            continue;
        }
        ::shutdown(peer.fd, SHUT_WR);
        // The peer has closed its sending half, so the server should see the end of the stream and
        // close its side; reading on drains the lines sent until then.
        bool closed = false;
        testing::ReadUntilClosed(peer.fd, 5000, &closed);
        EXPECT_TRUE(closed) << round;
    }
    // Checked while blocks are still being sent, so clients must leave the table under load.
    EXPECT_TRUE(CountIs(0));
    sending.store(false);
    sender.join();
}

}  // namespace
}  // namespace kelvora
