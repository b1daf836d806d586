// The connection threads of the output peers over real loopback sockets:
// greetings, replies that start and stop recording periods, the end packet
// and the reconnection.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "online/engine/output_packets.h"
#include "online/output_stream_engine.h"
#include "support/captured_stderr.h"

namespace kelvora::testing {
namespace {

// Runs the engine's connection threads while the test plays the peer on a real socket. A thread
// connects or accepts, sends a greeting, marks the endpoint connected and then acts on the
// player's replies until the run ends or the player is lost. Format, channels and role must be set
// before Prepare, and Prepare comes before Start. Because engine and test run on different
// threads, the tests wait for flags such as connected or recordingOpen before they take the next
// step.
class PlayerConnectionsTest : public OutputStreamEngine {
  protected:
    // The engine connects to the test player.
    void AsClient(SocketEndpoint& e) {
        // A host name makes the engine connect out; the server test clears it instead, and the
        // engine listens.
        e.host = "127.0.0.1";
        e.port = server_.Port();
    }
    // The fields of a wav greeting or end packet.
    static void ExpectWavControl(const std::string& p, int32_t type, int channels) {
        // From byte 10 the fields follow the order of WAVEFORMATEX with tag 1, PCM. For two
        // channels that gives 32000 x 2 = 64000 bytes per second and 2 x 2 = 4 bytes per sample
        // pair; for one channel 32000 and 2.
        EXPECT_EQ(Int32At(p, 0), type);
        EXPECT_EQ(Int16At(p, 10), 1);
        EXPECT_EQ(Int16At(p, 12), channels);
        EXPECT_EQ(Int32At(p, 14), 16000);
        EXPECT_EQ(Int32At(p, 18), 32000 * channels);
        EXPECT_EQ(Int16At(p, 22), 2 * channels);
        EXPECT_EQ(Int16At(p, 24), 16);
        EXPECT_EQ(Int16At(p, 26), 0);
    }
    LoopbackAcceptor server_;
};

TEST_F(PlayerConnectionsTest, GreetsAWavPlayerAndEndsItsStreamWhenTheRunEnds) {
    RecSound& r = engine();
    r.outputChannels = 2;
    AsClient(r.output);
    Prepare();
    Start([] { engine().ConnectPlayer(); });
    ScriptedPeer player = ScriptedPeer::Accept(server_);
    ASSERT_TRUE(player.Connected());
    const std::optional<std::string> hello = player.ReadBytes(4 + 2 * kFrameBytes);
    ASSERT_TRUE(hello.has_value());
    ExpectWavControl(*hello, kOutputGreeting, 2);
    // The format fields end at byte 28. The rest is zero and fills the greeting up to the length
    // of an audio packet.
    EXPECT_EQ(hello->substr(28), std::string(hello->size() - 28, '\0'));
    // The greeting can arrive before the flag is set. Waiting here makes the run end on an
    // established stream.
    ASSERT_TRUE(WaitFor([&] { return r.output.connected == 1; }));

    // Clearing the flag makes the thread send the end packet and close the connection.
    r.runFlag = 0;
    const std::optional<std::string> end = player.ReadBytes(4 + 2 * kFrameBytes);
    ASSERT_TRUE(end.has_value());
    ExpectWavControl(*end, kEndPacket, 2);
    EXPECT_TRUE(player.WaitClosed());
    // Read without waiting, so the thread has to clear connected before it closes the socket.
    EXPECT_EQ(r.output.connected, 0);
}

TEST_F(PlayerConnectionsTest, AsServerItAcceptsALoopbackPlayer) {
    RecSound& r = engine();
    r.output.host.clear();
    r.output.port = 0;  // an ephemeral port
    Prepare();
    CapturedStderr err;
    Start([] { engine().ConnectPlayer(); });
    // With port 0 the system picks a free one, so the real number is known only once the socket
    // listens.
    const uint16_t port = WaitUntilListening(r.output.listenSock);
    ASSERT_NE(port, 0);
    ScriptedPeer player = ScriptedPeer::Connect(port);
    ASSERT_TRUE(player.Connected());
    const std::optional<std::string> hello = player.ReadBytes(4 + kFrameBytes);
    ASSERT_TRUE(hello.has_value());
    ExpectWavControl(*hello, kOutputGreeting, 1);
    EXPECT_TRUE(WaitFor([&] { return r.output.connected == 1; }));
}

// A reply may be a word in either case, with or without a line feed, or a little-endian int32: FF
// FF FF FF is -1 and starts a period, F6 FF FF FF is -10 and stops it.
TEST_F(PlayerConnectionsTest, ThePlayersRepliesStartAndStopRecordingPeriods) {
    const struct {
        const char* what;
        std::string start;
        std::string stop;
    } cases[] = {
        {"words", "START", "stop"},
        {"lower and upper case", "start\n", "STOP\n"},
        {"int32 codes", std::string("\xff\xff\xff\xff", 4), std::string("\xf6\xff\xff\xff", 4)},
    };
    RecSound& r = engine();
    // Format and folder are set so that a start also opens a file, whose existence is checked
    // below.
    r.saveAudioFormat = kFormatWav;
    r.saveAudioDir = folder.Path();
    AsClient(r.output);
    Prepare();
    CapturedStderr err;
    Start([] { engine().ConnectPlayer(); });
    ScriptedPeer player = ScriptedPeer::Accept(server_);
    ASSERT_TRUE(player.Connected());
    ASSERT_TRUE(player.ReadBytes(4 + kFrameBytes).has_value());
    // The cases share one connection, so each must have closed its recording before the next one
    // starts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(player.Send(c.start));
        // TCP keeps no message boundaries. Without this wait start and stop could reach the engine
        // in a single read.
        ASSERT_TRUE(WaitFor([&] { return r.recordingOpen == 1; }));
        EXPECT_EQ(r.processingActive, 1);
        EXPECT_TRUE(std::filesystem::exists(r.firstFilePath)) << r.firstFilePath;
        ASSERT_TRUE(player.Send(c.stop));
        ASSERT_TRUE(WaitFor([&] { return r.recordingOpen == 0; }));
        EXPECT_EQ(r.processingActive, 0);
        // A cut request left pending would carry over into the next period.
        EXPECT_EQ(r.recording.periodCutRequest, 0);
    }
}

// The point is what the player gets after the gap: live audio from the reconnection on, not the
// half second that was recorded while nobody was connected.
TEST_F(PlayerConnectionsTest, ALostPlayerIsReconnectedAndGetsLiveAudio) {
    RecSound& r = engine();
    AsClient(r.output);
    Prepare();
    Start([] { engine().ConnectPlayer(); });
    // Connection thread and sender work on the same endpoint: the first sets and clears connected,
    // the second sends while it is set.
    threads.emplace_back([] { engine().RunOutputSender(); });
    FeedFrames();
    {
        ScriptedPeer first = ScriptedPeer::Accept(server_);
        ASSERT_TRUE(first.Connected());
        ASSERT_TRUE(first.ReadBytes(4 + kFrameBytes).has_value());  // the greeting
        ASSERT_TRUE(first.ReadBytes(4 + kFrameBytes).has_value());  // live audio
    }                                                               // the player goes away
    // The inner block has closed the player's socket; the engine must notice that on its own.
    ASSERT_TRUE(WaitFor([&] { return r.output.connected == 0; }));
    // Meanwhile half a second of audio arrives, and then nothing until the
    // reconnection (2.2 s later) has been greeted.
    StopFeeding();
    WriteFrames(50);
    // Feeding has stopped, so this count can't move before the new player has been greeted.
    const int newest = r.ringbuf_reccnt / kFrameSamples;
    ScriptedPeer again = ScriptedPeer::Accept(server_);
    ASSERT_TRUE(again.Connected());
    const std::optional<std::string> hello = again.ReadBytes(4 + kFrameBytes);
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(Int32At(*hello, 0), kOutputGreeting);
    // Audio arrives again. The player's first frame is no older than the
    // newest one at the reconnection, nor newer than the last one written.
    FeedFrames();
    const std::optional<std::string> p = again.ReadBytes(4 + kFrameBytes);
    ASSERT_TRUE(p.has_value());
    // Read after the packet has arrived, so it can't be older than the frame that was sent.
    const int written = r.ringbuf_reccnt / kFrameSamples;
    const int sent = Int32At(*p, 0) - 1000;
    const int frames = static_cast<int>(r.frameNumbers.size());
    // Distance forward round the ring. The remainder of a negative number is negative in C++, so
    // the size is added before the second remainder: with 200 frames, from 190 to 3 is (-187 +
    // 200) % 200 = 13.
    auto after = [frames](int from, int to) { return ((to - from) % frames + frames) % frames; };
    // Both distances start at the newest frame of the reconnection. A stale frame, say 189 when
    // the newest is 190, lies 199 steps ahead in a ring of 200 and fails the comparison.
    EXPECT_LT(after(newest, sent), after(newest, written))
        << "sent frame " << sent << ", newest at the reconnection " << newest << ", written up to "
        << written;
}

// The channel count of 2 doesn't reach this greeting: it announces one channel and is 324 bytes
// long.
TEST_F(PlayerConnectionsTest, TheSecondPlayerIsGreetedWithOneChannel) {
    RecSound& r = engine();
    r.outputChannels = 2;
    r.output2.format = kFormatWav;
    AsClient(r.output2);
    Prepare();
    Start([] { engine().ConnectPlayer2(); });
    ScriptedPeer player = ScriptedPeer::Accept(server_);
    ASSERT_TRUE(player.Connected());
    const std::optional<std::string> hello = player.ReadBytes(4 + kFrameBytes);
    ASSERT_TRUE(hello.has_value());
    ExpectWavControl(*hello, kOutput2Greeting, 1);
    ASSERT_TRUE(WaitFor([&] { return r.output2.connected == 1; }));
    // No end packet when its stream ends.
    r.runFlag = 0;
    EXPECT_TRUE(player.WaitClosed());
    // Checked after the close, when nothing more can arrive; the main output would have sent an
    // end packet first.
    EXPECT_EQ(player.Pending(), "");
}

TEST_F(PlayerConnectionsTest, AnFsyncRecogniserGetsTofThenStart) {
    RecSound& r = engine();
    r.output.format = kFormatFsync;
    AsClient(r.output);
    Prepare();
    Start([] { engine().ConnectPlayer(); });
    ScriptedPeer player = ScriptedPeer::Accept(server_);
    ASSERT_TRUE(player.Connected());
    // Both packets are zero apart from byte 3, the last byte of the 4-byte type, so the type is
    // big-endian. The order 9, then 1, is part of the check.
    for (char kind : {'\x09', '\x01'}) {
        const std::optional<std::string> p = player.ReadBytes(4 + kFrameBytes);
        ASSERT_TRUE(p.has_value());
        std::string want(4 + kFrameBytes, '\0');
        want[3] = kind;
        EXPECT_EQ(*p, want);
    }
}

}  // namespace
}  // namespace kelvora::testing
