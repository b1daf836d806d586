// recvAudio against a loopback fake audio server, and its packet parser.
#include "online/arraysocket/array_audio_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "array/array_signal_generator.h"
#include "online/arraysocket/array_socket.h"
#include "platform/net/socket.h"
#include "support/array_packets.h"
#include "support/captured_stderr.h"
#include "support/scripted_peer.h"
#include "support/split_text.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::ArrayPacket;
using testing::StampOf;

// Upper bound for one WaitFor call, in milliseconds. A healthy run returns as soon as the value
// appears, so only a failing test spends it.
constexpr int kWaitMs = 5000;

// Channels of a plane wave on a ring of `n` sensors plus `extra` channels of
// their own sines, `hops` packets long.
std::vector<std::vector<int16_t>> TestChannels(int n, int extra, int hops) {
    const size_t samples = static_cast<size_t>(hops) * testing::kPacketHop;
    testing::ArrayChannels x(static_cast<size_t>(n + extra), std::vector<double>(samples, 0.0));
    // The wave and the noise are mixed in a separate block of just the `n` sensors, so the noise
    // never reaches the extra channels.
    testing::ArrayChannels arrayPart(static_cast<size_t>(n), std::vector<double>(samples, 0.0));
    testing::AddPlaneWave(testing::RingPositions(n, 0.1),
                          {0.3, 0.0, testing::BandNoise(300, 4000, 50, 3000.0, 7)}, arrayPart);
    testing::AddWhiteNoise(arrayPart, 100.0, 3);
    for (int c = 0; c < n; ++c) x[static_cast<size_t>(c)] = arrayPart[static_cast<size_t>(c)];
    // Each extra channel gets its own amplitude and frequency, so a swapped channel shows up. With
    // 16 extras the largest peak is 16000, which still fits int16_t.
    for (int e = 0; e < extra; ++e)
        for (size_t t = 0; t < samples; ++t)
            x[static_cast<size_t>(n + e)][t] = 1000.0 * (e + 1) * std::sin(0.01 * (e + 1) * t);
    return testing::ToInt16(x);
}

// Hands the packets of `stamps` (packet i carries hop i of `channels`) to
// the parser as one connection's byte stream, one receive per packet.
void Feed(const std::vector<std::vector<int16_t>>& channels,
          const std::vector<testing::PacketStamp>& stamps) {
    // One parser serves the whole call because its read position must carry over from packet to
    // packet. It starts fresh here, so callers run ResetAudioStream first.
    AudioStreamParser parser;
    for (size_t h = 0; h < stamps.size(); ++h) {
        const std::string packet = ArrayPacket(channels, static_cast<int>(h), stamps[h]);
        StoreReceivedBytes(*myArraySocket, parser, reinterpret_cast<const uint8_t*>(packet.data()),
                           static_cast<int>(packet.size()));
    }
}

class ArrayAudioClient : public ::testing::Test {
  protected:
    void SetUp() override { myArraySocket.Construct(); }
    void TearDown() override {
        // The client thread works on the global engine, so it has to be joined before Destroy.
        // This also covers a test that left early through a failed ASSERT.
        StopClient();
        myArraySocket.Destroy();
    }
    void Allocate(int channels, int extra) {
        ArraySocket& s = *myArraySocket;
        // Both channel counts must be set before AllocBuffers, which sizes the rings and the
        // packet from them.
        s.Sock_NChannels = channels;
        s.playerChannels = extra;
        s.AllocBuffers();
    }
    void StartClient() { client_ = std::thread(RecvAudio); }
    void StopClient() {
        // Makes a second call harmless: a test may stop the client itself, and TearDown then calls
        // this again.
        if (!client_.joinable()) return;
        // The request is set before anything wakes the thread, so that once its blocking call
        // returns it finds the stop and does not carry on.
        myArraySocket->stopRequest = 1;
        net::ShutdownField(myArraySocket->audioSocket);
        WakeAudioListener();
        client_.join();
    }
    // Waits until `field` holds `value`.
    static bool WaitFor(const std::atomic<int>& field, int value) {
        // Counts sleeps rather than reading a clock. A sleep may last longer than 2 ms, so the
        // real limit is 5000 ms or somewhat more.
        for (int waited = 0; waited < kWaitMs; waited += 2) {
            // Tests for equality, so callers wait for a value the field rests at, such as the
            // write counter after the last packet sent.
            if (field.load() == value) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Every ring holds `channels` for `hops` packets from ring position 0,
    // and the slots hold the packets' fields. Read as the engine's ring
    // readers do, in a stretch the client waits for before it zeroes the
    // rings for the next connection.
    static void ExpectStored(const std::vector<std::vector<int16_t>>& channels, int hops) {
        const ArraySocket& s = *myArraySocket;
        const RingPass pass(s);
        // ASSERT stops at the first wrong sample instead of printing thousands, but it leaves only
        // this helper, not the calling test.
        for (size_t c = 0; c < s.rings.size(); ++c)
            for (int t = 0; t < hops * 160; ++t)
                ASSERT_EQ(s.rings[c][static_cast<size_t>(t)], channels[c][static_cast<size_t>(t)])
                    << "channel " << c << " sample " << t;
        // There is one slot per packet: slot h belongs to the samples from h * 160 up to (h + 1) *
        // 160.
        for (int h = 0; h < hops; ++h) {
            const testing::PacketStamp p = StampOf(h);
            EXPECT_EQ(s.slotSeconds[static_cast<size_t>(h)], p.seconds);
            EXPECT_EQ(s.slotMillis[static_cast<size_t>(h)], p.millis);
            EXPECT_EQ(s.slotCounter[static_cast<size_t>(h)], p.counter);
        }
    }

    std::thread client_;
};

TEST(ArrayAudioRequest, IsOneZeroPaddedBlockOfTheSelectedChannels) {
    myArraySocket.Construct();
    myArraySocket->selectedChannels = {};
    myArraySocket->selectedChannels[0] = 1;
    myArraySocket->selectedChannels[1] = 3;
    myArraySocket->selectedChannels[3] = 12;  // an empty slot between is skipped
    const std::string block = BuildAudioRequest(*myArraySocket);
    // The block is already a copy of its own, so the engine can go before the checks and a failed
    // ASSERT cannot skip Destroy.
    myArraySocket.Destroy();
    ASSERT_EQ(block.size(), 1460u);
    // "channels=" takes 9 characters, "1,3,12," 7 and the newline 1, which makes 17. The remaining
    // 1443 bytes must be zero.
    EXPECT_EQ(block.substr(0, 17), "channels=1,3,12,\n");
    EXPECT_EQ(block.find_first_not_of('\0', 17), std::string::npos);
}

// How the fake server writes the 100 packets of one connection.
enum class Delivery { kWhole, kThreePieces, kTwoPerWrite };

// A single client thread lives through all three rounds. Each round accepts its next connection,
// checks the request and the reset, sends 100 packets and closes, which makes the client connect
// again.
TEST_F(ArrayAudioClient, StoresEveryPacketWholeSplitOrCoalescedAndReconnects) {
    Allocate(3, 0);
    ArraySocket& s = *myArraySocket;
    s.selectedChannels = {};
    s.selectedChannels[0] = 1;
    s.selectedChannels[1] = 3;
    s.selectedChannels[2] = 5;
    testing::LoopbackAcceptor server;
    ASSERT_NE(server.Port(), 0);
    s.audioHost = "127.0.0.1";
    s.audioPort = server.Port();
    const auto channels = TestChannels(3, 0, 100);
    // Started only after the channels, host and port are set, so the thread never sees them half
    // filled in.
    StartClient();

    for (Delivery delivery : {Delivery::kWhole, Delivery::kThreePieces, Delivery::kTwoPerWrite}) {
        SCOPED_TRACE(static_cast<int>(delivery));
        testing::ScriptedPeer peer = testing::ScriptedPeer::Accept(server);
        ASSERT_TRUE(peer.Connected());
        const std::optional<std::string> request = peer.ReadBytes(1460);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->substr(0, 16), "channels=1,3,5,\n");
        EXPECT_EQ(request->find_first_not_of('\0', 16), std::string::npos);
        // The client thread does the reset, so the zeros may be read only once it reports the
        // connection. From the second round on they replace the 16000 samples of the round before.
        ASSERT_TRUE(WaitFor(s.audioConnected, 1));
        // A new connection starts from zero.
        EXPECT_EQ(s.ringWriteCounter, 0);
        EXPECT_EQ(s.lastPacketCounter, 0);
        EXPECT_EQ(s.rings[1][5], 0);

        for (int h = 0; h < 100; ++h) {
            const std::string packet = ArrayPacket(channels, h, StampOf(h));
            if (delivery == Delivery::kWhole) {
                ASSERT_TRUE(peer.Send(packet));
            } else if (delivery == Delivery::kThreePieces) {
                // A packet here has 12 + 320 * 3 = 972 bytes, sent as 5, 400 and 567. The pause
                // makes it likely that the first 5 arrive alone, so the parser must keep an
                // incomplete packet until the rest comes.
                ASSERT_TRUE(peer.Send(packet.substr(0, 5)));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ASSERT_TRUE(peer.Send(packet.substr(5, 400)));
                ASSERT_TRUE(peer.Send(packet.substr(405)));
            } else if (h % 2 == 1) {
                // Even hops send nothing and each odd hop sends itself with its predecessor. As
                // 100 is even, hop 99 completes the last pair.
                ASSERT_TRUE(peer.Send(ArrayPacket(channels, h - 1, StampOf(h - 1)) + packet));
            }
        }
        // 100 packets of 160 samples. The counter reaches 16000 only with the last one, so the
        // rings are complete when they are compared.
        ASSERT_TRUE(WaitFor(s.ringWriteCounter, 16000));
        ExpectStored(channels, 100);
        peer.Close();
        // Waiting for the drop ensures that the next round's wait for 1 sees the new connection
        // and not this one.
        ASSERT_TRUE(WaitFor(s.audioConnected, 0));
    }
}

TEST_F(ArrayAudioClient, AStopWhileWaitingInAReceiveEndsTheThread) {
    Allocate(1, 0);
    testing::LoopbackAcceptor server;
    myArraySocket->audioHost = "127.0.0.1";
    myArraySocket->audioPort = server.Port();
    StartClient();
    testing::ScriptedPeer peer = testing::ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    // The peer sends nothing, so from here on the client has no data to return from its receive
    // with.
    ASSERT_TRUE(WaitFor(myArraySocket->audioConnected, 1));
    StopClient();  // joins: the shut-down socket ends the receive
    EXPECT_EQ(myArraySocket->audioConnected, 0);
    EXPECT_TRUE(peer.WaitClosed());
}

TEST_F(ArrayAudioClient, DebugLevelFiveWritesTheReceiveLog) {
    testing::TempFolder folder;
    // The log goes to the working folder.
    struct WorkingFolder {
        // This initialiser runs before the constructor body changes the folder, so it holds the
        // old one. `working` is declared after `folder` and is therefore destroyed first, which
        // takes the process out of the temporary folder before that goes.
        std::filesystem::path saved = std::filesystem::current_path();
        explicit WorkingFolder(const std::string& path) { std::filesystem::current_path(path); }
        ~WorkingFolder() { std::filesystem::current_path(saved); }
    } working(folder.Path());
    Allocate(1, 0);
    testing::LoopbackAcceptor server;
    myArraySocket->debugLevel = 5;
    myArraySocket->selectedChannels = {};
    myArraySocket->selectedChannels[0] = 2;
    myArraySocket->audioHost = "127.0.0.1";
    myArraySocket->audioPort = server.Port();
    StartClient();
    testing::ScriptedPeer peer = testing::ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    ASSERT_TRUE(peer.ReadBytes(1460).has_value());
    const auto channels = TestChannels(1, 0, 2);
    ASSERT_TRUE(
        peer.Send(ArrayPacket(channels, 0, StampOf(0)) + ArrayPacket(channels, 1, StampOf(1))));
    ASSERT_TRUE(WaitFor(myArraySocket->ringWriteCounter, 320));
    peer.Close();
    ASSERT_TRUE(WaitFor(myArraySocket->audioConnected, 0));
    // Joining first means the thread has written its last line before the file is read.
    StopClient();
    const std::vector<std::string> lines =
        testing::SplitText(testing::TempFolder::Read(folder / "debug_receiveAudioData.txt"), '\n');
    // One line for the request, one for each of the two packets, one for the disconnect and one
    // for the end of the thread.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[recvAudio] Sent:channels=2,");
    // The stamps lie 10 ms apart, and the milliseconds are padded to three digits: 10 becomes
    // ".010".
    const std::string stamps[] = {"1700000000.000", "1700000000.010"};
    for (int h = 0; h < 2; ++h) {
        const std::vector<std::string> f =
            testing::SplitText(lines[static_cast<size_t>(h + 1)], '\t');
        ASSERT_EQ(f.size(), 6u);
        EXPECT_EQ(f[1], stamps[h]);
        EXPECT_EQ(f[2], "before");
        EXPECT_EQ(f[4], "after");
        EXPECT_EQ(f[5], std::to_string(h + 1));  // the slot after the packet
    }
    EXPECT_EQ(lines[3], "[recvAudio] Disconnected by Audio socket.");
    EXPECT_EQ(lines[4], "[recvAudio] quit: 1");
}

TEST_F(ArrayAudioClient, ACounterGapPrintsOneLineAndKeepsBothPackets) {
    Allocate(2, 0);
    ResetAudioStream(*myArraySocket);
    const auto channels = TestChannels(2, 0, 2);
    testing::PacketStamp first = StampOf(0);
    // Nothing precedes the first packet, so its 7 must not count as a gap. Only the step from 7 to
    // 9 prints, with the second packet's time, 45 ms shown as ".045".
    first.counter = 7;
    testing::PacketStamp second{1700000123, 45, 9, 1};
    testing::CapturedStderr err;
    Feed(channels, {first, second});
    EXPECT_EQ(err.Take(), "7 9 1700000123.045\n");
    // The missing packet 8 leaves no hole: the two packets lie next to each other, 2 * 160 = 320
    // samples, and counter 9 sits in slot 1.
    EXPECT_EQ(myArraySocket->ringWriteCounter, 320);
    EXPECT_EQ(myArraySocket->slotCounter[1], 9);
    EXPECT_EQ(myArraySocket->rings[1][319], channels[1][319]);
}

TEST_F(ArrayAudioClient, TheRingWrapsAfterTwoThousandPackets) {
    Allocate(1, 0);
    ResetAudioStream(*myArraySocket);
    // One hop more than the ring holds. Feed gets only 2000 stamps, so the last hop stays back for
    // the step after the wrap.
    const auto channels = TestChannels(1, 0, 2001);
    std::vector<testing::PacketStamp> stamps;
    for (int h = 0; h < 2000; ++h) stamps.push_back(StampOf(h));
    Feed(channels, stamps);
    EXPECT_EQ(myArraySocket->ringWriteCounter, 0);
    // A write counter of 0 is also what an empty ring shows. The last sample proves that all 2000
    // * 160 = 320000 were stored.
    EXPECT_EQ(myArraySocket->rings[0][319999], channels[0][319999]);
    // Packet 2001 lands at position 0.
    AudioStreamParser parser;
    // Feed's parser is gone, so this one has to begin where the next byte will be stored. No
    // partial packet is left over, because Feed handed in whole ones.
    parser.parseOffset = myArraySocket->byteRingWriteIndex;
    const std::string last = ArrayPacket(channels, 2000, StampOf(2000));
    StoreReceivedBytes(*myArraySocket, parser, reinterpret_cast<const uint8_t*>(last.data()),
                       static_cast<int>(last.size()));
    EXPECT_EQ(myArraySocket->ringWriteCounter, 160);
    EXPECT_EQ(myArraySocket->rings[0][0], channels[0][320000]);
    EXPECT_EQ(myArraySocket->slotCounter[0], StampOf(2000).counter);
}

TEST_F(ArrayAudioClient, SixtyFourArrayAndSixteenExtraChannelsGoToTheirRings) {
    Allocate(64, 16);
    // 80 channels of 160 two-byte samples plus 12 further bytes, 25612 in all.
    ASSERT_EQ(myArraySocket->packetBytes, 12 + 320 * 80);
    ResetAudioStream(*myArraySocket);
    const auto channels = TestChannels(64, 16, 2);
    Feed(channels, {StampOf(0), StampOf(1)});
    const ArraySocket& s = *myArraySocket;
    for (size_t c = 0; c < 80; ++c) {
        // The packet carries the array channels first, so channel 64 is the first player ring and
        // channel 79 the last.
        const std::vector<int16_t>& ring = c < 64 ? s.rings[c] : s.playerRings[c - 64];
        for (size_t t = 0; t < 320; ++t) ASSERT_EQ(ring[t], channels[c][t]) << c << " " << t;
    }
    // Guards against rings and input agreeing only because both are silent: the first extra
    // channel has 1000 * sin(1), about 841, at sample 100.
    EXPECT_NE(s.playerRings[0][100], 0);
}

}  // namespace
}  // namespace kelvora
