// The audio-out server with its watch thread, and the prosody clients,
// against loopback peers.
#include "online/tracker/audio_out_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "analysis/tracker/audio_tracker.h"
#include "online/tracker/audio_tracker_engine.h"
#include "online/tracker_client_pair.h"
#include "support/captured_stderr.h"
#include "support/current_folder.h"
#include "support/loopback_peers.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

// Runs the audio-out server threads and the prosody clients against loopback sockets and checks
// the slot states, record blocks, log and printed text they leave. The code under test reaches the
// tracker and audioTrackerEngine as globals, so the fixture builds the tracker before each test
// and destroys it afterwards. The threaded tests start that code on its own threads, poll shared
// atomics through WaitForServer, then set quit and join before they read the captured output.
class AudioOutServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        myAudioTracker.Construct();
        myAudioTracker->ReadConfig("");
        myAudioTracker->AllocBuffers();
    }
    // The peers are reset while the tracker still exists, and FreeBuffers is called through the
    // object that Destroy then removes, so Destroy comes last.
    void TearDown() override {
        ResetTrackerPeers();
        myAudioTracker->FreeBuffers();
        myAudioTracker.Destroy();
    }
    static AudioTracker& T() { return *myAudioTracker; }
};

// Polls up to 500 times, 10 ms apart, so it gives up after about five seconds. The condition runs
// once more for the return value, so it must be harmless to repeat. A timeout returns false
// instead of hanging, which lets the caller go on to its joins.
template <class Condition>
bool WaitForServer(Condition done) {
    for (int i = 0; i < 500 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST_F(AudioOutServerTest, AClientTakesTheFirstFreeSlotAndIsFreedWhenItLeaves) {
    testing::TempFolder folder;
    // The server's log name is relative, so the working folder decides where it lands; the test
    // reads it back from this temporary folder.
    testing::CurrentFolder here(folder.Path());
    AudioTracker& t = T();
    t.allowedPeers = net::AllowedPeers::Parse("127.0.0.1");
    // Slot 0 belongs to an entry's own client: the server leaves it alone.
    t.audioOut.count = 1;
    t.audioOut.port[0] = 7010;
    const uint16_t port = testing::FreePort();
    ASSERT_NE(port, 0);
    t.unnamedPort = port;
    ::testing::internal::CaptureStdout();
    testing::CapturedStderr err;
    std::thread serve(ServeAudioOutClients);
    std::thread watch(WatchAudioOutClients);
    testing::OwnedSocket refused(testing::ConnectFrom(testing::kLoopback2, port));
    ASSERT_GE(refused.fd, 0);
    EXPECT_TRUE(testing::PeerClosed(refused.fd));
    testing::ScriptedPeer client = testing::ScriptedPeer::Connect(port);
    ASSERT_TRUE(client.Connected());
    EXPECT_TRUE(WaitForServer([&] { return t.audioOut.state[1].load() == -1; }));
    EXPECT_EQ(t.audioOut.state[0].load(), 0);
    // The descriptor is saved while the client is connected, because the slot's field goes
    // negative on leaving and the expected messages contain the number.
    const int socket = audioTrackerEngine.audioOut[1].socket.load();
    EXPECT_GE(socket, 0);
    EXPECT_TRUE(client.Send("anything the client says is read and dropped"));
    client.Close();
    EXPECT_TRUE(WaitForServer([&] { return audioTrackerEngine.audioOut[1].socket.load() < 0; }));
    // Read without a wait, so the server has to clear the state no later than the socket field
    // polled above.
    EXPECT_EQ(t.audioOut.state[1].load(), 0);
    // quit goes first: the shutdown wakes the thread waiting on the listening socket, which must
    // then find the flag already set.
    t.quit = 1;
    net::ShutdownField(audioTrackerEngine.audioOutServerListen.socket);  // as the stop does
    serve.join();
    watch.join();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[AudioOut] Waiting for a AudioOut client to connect...\n"),
              std::string::npos);
    EXPECT_NE(
        out.find("[AudioOut] Connected to AudioOut client <1:" + std::to_string(socket) + ">\n"),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find("[AudioOut] Disconnected by AudioOut client <1:" + std::to_string(socket) + ">\n"),
        std::string::npos);
    const std::string s = std::to_string(socket);
    EXPECT_EQ(testing::TempFolder::Read(folder / kAudioOutServerLog),
              "1\t" + s + "\t-1(connected)\n<=========\n1\t" + s + "\t-1\n=========>\n1\t" + s +
                  "\t0\t\t0(disconnected)\n");
    EXPECT_NE(err.Take().find("127.0.0.2"), std::string::npos);
}

TEST_F(AudioOutServerTest, ProsodyLinesFillTheirBlockWithTheirArrivalDelay) {
    AudioTracker& t = T();
    // With the clock fixed at 1700000001.250, delays are exact: a line stamped 1700000001.100 is
    // 150 ms old, one stamped 1700000000.000 is 1250 ms old.
    clock::ManualWallClock wall(1700000001, 250);
    EXPECT_TRUE(StoreProsodyLine(2, "1700000001\t100\t123456\t150\t-20\t7", clock::NowWall()));
    EXPECT_TRUE(StoreProsodyLine(2, "1700000000\t0\t1", clock::NowWall()));  // missing fields: 0
    EXPECT_FALSE(StoreProsodyLine(5, "1700000001\t100\t1\t2\t3\t4", clock::NowWall()));
    // The write position is the index of the next record, so two stored lines leave 2.
    EXPECT_EQ(t.prosodyWrite[2].load(), 2);
    const ProsodyRecord& r = t.prosodyBlocks[2][0];
    EXPECT_EQ(r.seconds, 1700000001);
    EXPECT_EQ(r.ms, 100);
    EXPECT_EQ(r.value, 123456);
    EXPECT_EQ(r.values[0], 150);
    EXPECT_EQ(r.values[1], -20);
    EXPECT_EQ(r.values[2], 7);
    EXPECT_EQ(r.delay, 150);
    EXPECT_EQ(t.prosodyBlocks[2][1].delay, 1250);
    EXPECT_EQ(t.prosodyBlocks[2][1].values[0], 0);
    // The block wraps after 2048 records.
    t.prosodyWrite[2] = kTrackerProsodyRecords - 1;
    StoreProsodyLine(2, "1\t2\t3", clock::NowWall());
    EXPECT_EQ(t.prosodyWrite[2].load(), 0);
    EXPECT_EQ(t.prosodyBlocks[2][kTrackerProsodyRecords - 1].value, 3);
    // A field too long for the line ring is cut with a diagnostic.
    ::testing::internal::CaptureStdout();
    StoreProsodyLine(2, std::string(3000, '9') + "\t5", clock::NowWall());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error:j>2048\n");
}

TEST_F(AudioOutServerTest, AProsodyClientReadsLinesUntilItsServerCloses) {
    AudioTracker& t = T();
    testing::LoopbackAcceptor server;
    ASSERT_NE(server.Port(), 0);
    for (int j : {0, 5}) t.sparePeers[j] = {server.Port(), "127.0.0.1"};
    ::testing::internal::CaptureStdout();
    testing::CapturedStderr err;
    std::thread first([] { RunProsodyClient(0); });
    // The first connection is taken before the second client starts, which ties peer0 to client 0
    // and peer5 to client 5.
    testing::ScriptedPeer peer0(server.TakeClient(5000));
    std::thread sixth([] { RunProsodyClient(5); });
    testing::ScriptedPeer peer5(server.TakeClient(5000));
    ASSERT_TRUE(peer0.Connected());
    ASSERT_TRUE(peer5.Connected());
    // Whichever client came first, both get two lines, one split over two sends.
    for (testing::ScriptedPeer* p : {&peer0, &peer5}) {
        // The tail "17000" has no newline yet; the client must keep it and join it to "00001" to
        // read 1700000001.
        EXPECT_TRUE(p->Send("1700000000\t5\t11\t1\t2\t3\n17000"));
        EXPECT_TRUE(p->Send("00001\t6\t12\t4\t5\t6\n"));
    }
    EXPECT_TRUE(WaitForServer([&] { return t.prosodyWrite[0].load() == 2; }));
    EXPECT_EQ(t.prosodyBlocks[0][1].value, 12);
    EXPECT_EQ(audioTrackerEngine.prosody[0].connected.load(), 1);
    peer0.Close();
    EXPECT_TRUE(WaitForServer([&] { return audioTrackerEngine.prosody[0].connected.load() == 0; }));
    // quit has to end both clients: the first after losing its connection, the sixth while its
    // connection is still open.
    t.quit = 1;
    first.join();
    sixth.join();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[AudioTracker] Disconnected by Prosody server <127.0.0.1:" +
                       std::to_string(server.Port()) + ">\n"),
              std::string::npos);
    const std::string diagnostics = err.Take();
    const std::string dropped = "[AudioTracker] Prosody client 5 has no block: lines dropped\n";
    const size_t at = diagnostics.find(dropped);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(diagnostics.find(dropped, at + 1), std::string::npos);  // once per connection
}

}  // namespace
}  // namespace kelvora
