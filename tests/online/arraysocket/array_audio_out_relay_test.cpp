// The array engine's audio-out relay with a real loopback client, paced by
// the manual timer driver.
#include "online/arraysocket/array_audio_out_relay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "online/arraysocket/array_socket.h"
#include "online/output_stream_engine.h"
#include "online/tracker_client_pair.h"
#include "platform/sys/process.h"
#include "platform/timer/manual_timer_driver.h"
#include "support/loopback_peers.h"
#include "support/scripted_peer.h"

namespace kelvora {
namespace {

using testing::ScriptedPeer;

using testing::Int16At;
using testing::Int32At;

// The sample of array channel `channel` (1-based) at ring slot `slot`, index i.
int16_t SampleOf(int channel, int slot, int i) {
    // Puts channel, slot and index into separate decimal places, so a misplaced sample shows where
    // it came from: channel 3, slot 4, index 27 gives 3000 + 40 + 7 = 3047. Slots 50 apart give
    // the same values.
    return static_cast<int16_t>(channel * 1000 + (slot % 50) * 10 + i % 10);
}

// Runs the relay thread on the global array socket while the test plays the other two sides: Feed
// writes the rings and driver_ releases the sender's ticks. Stdout is captured from SetUp to
// TearDown, so a test that takes the output itself must start a new capture before it ends.
class AudioOutRelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        myArraySocket.Construct();
        ArraySocket& s = *myArraySocket;
        s.Sock_NChannels = 4;
        s.sensorId = 0x12345;
        s.audioOutPort = testing::FreePort();
        ASSERT_NE(s.audioOutPort, 0);
        s.AllocBuffers();
        s.engineRunning = 1;
        ::testing::internal::CaptureStdout();
    }
    void TearDown() override {
        ArraySocket& s = *myArraySocket;
        // The stop request is set before the wake, so a listener that wakes finds it. The join
        // comes before Destroy because the thread works on the global socket.
        s.stopRequest = 1;
        WakeAudioOutListener();
        if (relay_.joinable()) relay_.join();
        output_ += ::testing::internal::GetCapturedStdout();
        myArraySocket.Destroy();
    }
    void StartRelay() {
        // The count is read before the thread exists, so that its first listening round already
        // counts as a new one for WaitForRound.
        rounds_ = AudioOutListenRounds();
        relay_ = std::thread(AudioOutRelayThread);
    }
    // Waits until the relay listens in a round after the ones served so far.
    void WaitForRound() {
        ASSERT_TRUE(testing::WaitFor([this] { return AudioOutListenRounds() > rounds_; }));
        ASSERT_NE(testing::WaitUntilListening(AudioOutListenSocket()), 0);
        // Remembers this round as used, which makes the next Connect wait for the relay to listen
        // again.
        rounds_ = AudioOutListenRounds();
    }
    // A client that has connected and whose sender's timer runs.
    ScriptedPeer Connect() {
        WaitForRound();
        ScriptedPeer peer =
            ScriptedPeer::Connect(static_cast<uint16_t>(myArraySocket->audioOutPort));
        // A timer left over from an earlier client would satisfy this at once, so a test that
        // connects again first waits for the count to fall to 0. EXPECT is used because ASSERT
        // cannot return from a function with a result.
        EXPECT_TRUE(testing::WaitFor([this] { return driver_.RunningCount() == 1; }));
        return peer;
    }
    void Request(ScriptedPeer& peer, const std::string& line) {
        // Cleared before the line is sent; otherwise the flag of an earlier request on the same
        // connection would end the wait below too soon.
        myArraySocket->audioOutReady[0] = 0;
        ASSERT_TRUE(peer.Send(line));
        ASSERT_TRUE(testing::WaitFor([] { return myArraySocket->audioOutReady[0].load() == 1; }));
    }
    // Writes `slots` packets into the rings as the audio client does.
    void Feed(int slots) {
        ArraySocket& s = *myArraySocket;
        for (int k = 0; k < slots; ++k) {
            const int write = s.ringWriteCounter.load();
            // A slot is one packet of 160 samples per channel. Its stamps derive from its number:
            // slot 3 gets second 1700000003, millisecond 3 and counter 5003, so a header alone
            // identifies the slot.
            const int slot = write / 160;
            s.slotSeconds[static_cast<size_t>(slot)] = 1700000000 + slot;
            s.slotMillis[static_cast<size_t>(slot)] = static_cast<int16_t>(slot % 1000);
            s.slotCounter[static_cast<size_t>(slot)] = 5000 + slot;
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < 160; ++i)
                    s.rings[static_cast<size_t>(c)][static_cast<size_t>(write + i)] =
                        SampleOf(c + 1, slot, i);
            // Moved last, after stamps and samples are in place, because the write position tells
            // the relay how far it may read. It wraps to 0 at the ring's end.
            s.ringWriteCounter = (write + 160) % s.ringLength;
        }
    }
    // `at` is the byte offset of the channel's block in the packet: 160 samples of 2 bytes, 320
    // bytes in all.
    void ExpectChannel(const std::string& packet, size_t at, int channel, int slot) {
        for (int i = 0; i < 160; ++i)
            ASSERT_EQ(Int16At(packet, at + 2 * static_cast<size_t>(i)), SampleOf(channel, slot, i))
                << "channel " << channel << " sample " << i;
    }

    // Declared before the thread, so it is destroyed after it.
    timer::ManualTimerDriver driver_;
    std::thread relay_;
    std::string output_;
    int rounds_ = 0;
};

TEST_F(AudioOutRelayTest, RequestedChannelsGoOutInAscendingOrderEveryTick) {
    Feed(3);  // the sender starts at the ring's write position
    StartRelay();
    ScriptedPeer client = Connect();
    Request(client, "channels=3,1\n");
    for (int tick = 0; tick < 2; ++tick) {
        Feed(1);
        driver_.Advance(1);
        // A 12-byte header and two channels of 320 bytes. The request named 3 before 1, yet
        // channel 1 is expected first.
        const auto packet = client.ReadBytes(12 + 640);
        ASSERT_TRUE(packet.has_value());
        const int slot = 3 + tick;
        EXPECT_EQ(Int16At(*packet, 0), 0x2345);  // the low 16 bits of the sensor id
        EXPECT_EQ(Int32At(*packet, 2), 1700000000 + slot);
        EXPECT_EQ(Int16At(*packet, 6), slot);
        EXPECT_EQ(Int32At(*packet, 8), 5000 + slot);
        ExpectChannel(*packet, 12, 1, slot);
        ExpectChannel(*packet, 12 + 320, 3, slot);
    }
    // Both packets have been read in full, so further bytes would mean that a tick sent more than
    // one packet.
    EXPECT_TRUE(client.ExpectSilence(30));
    // Takes the output so far for the check below; the capture restarted after it is the one
    // TearDown collects.
    output_ += ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output_.find("1,0,\n"), std::string::npos);  // the flags of channels 1..2
    ::testing::internal::CaptureStdout();
}

TEST_F(AudioOutRelayTest, Wav16HeadersAndChannelsThatDoNotExist) {
    struct Case {
        int format;
        std::string request;
        size_t header;
        size_t count;
    };
    // The count follows the numbers named, not the distinct valid channels. For "channels=3,3,60"
    // the packet has room for three channels, 12 + 960 = 972 bytes, but channel 3 fills just the
    // first block.
    const Case cases[] = {
        {kAudioOutWav16, "channels=2\n", 16, 1},
        {kAudioOutArray, "channels=3,3,60\n", 12, 3},  // 60 does not exist; 3 named twice
        {5, "channels=4\n", 12, 1},                    // an unknown format: a zero header
    };
    StartRelay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        myArraySocket->audioOutFormat = c.format;
        ScriptedPeer client = Connect();
        Request(client, c.request);
        Feed(1);
        // The write position is already past the packet just fed, so its slot is one back.
        const int slot = myArraySocket->ringWriteCounter / 160 - 1;
        driver_.Advance(1);
        const auto packet = client.ReadBytes(c.header + 320 * c.count);
        ASSERT_TRUE(packet.has_value());
        EXPECT_TRUE(client.ExpectSilence(20));  // exactly that long
        // This header holds the seconds at byte 0 and the packet counter at byte 6; the bytes
        // between and after them are zero.
        if (c.format == kAudioOutWav16) {
            EXPECT_EQ(Int32At(*packet, 0), 1700000000 + slot);
            EXPECT_EQ(Int32At(*packet, 6), 5000 + slot);
            EXPECT_EQ(packet->substr(4, 2), std::string(2, '\0'));
            EXPECT_EQ(packet->substr(10, 6), std::string(6, '\0'));
        }
        if (c.format == 5) {
            EXPECT_EQ(packet->substr(0, 12), std::string(12, '\0'));
        }
        // "channels=" is nine characters long, so index 9 is the first digit named. This works for
        // one-digit channels.
        const int channel = c.request[9] - '0';
        ExpectChannel(*packet, c.header, channel, slot);
        // Blocks without a channel of their own are still sent, filled with zeros: 640 bytes for
        // the second case, none for the others.
        EXPECT_EQ(packet->substr(c.header + 320), std::string(320 * (c.count - 1), '\0'));
        client.Close();
        // The old sender's timer must be gone before the next case connects, since Connect takes
        // one running timer as the sign of its new client.
        ASSERT_TRUE(testing::WaitFor([this] { return driver_.RunningCount() == 0; }));
    }
}

TEST_F(AudioOutRelayTest, WithoutARequestNothingIsSentAndThePositionFollowsTheRing) {
    StartRelay();
    ScriptedPeer client = Connect();
    Feed(5);
    driver_.Advance(5);
    EXPECT_TRUE(client.ExpectSilence(50));
    // The position moves on although nothing is sent, so a later request would not begin with old
    // audio.
    EXPECT_EQ(myArraySocket->relayPosition[0].load(), myArraySocket->ringWriteCounter.load());
}

TEST_F(AudioOutRelayTest, ARelayOneSecondBehindSendsOnePacketPerTickUntilCaughtUp) {
    StartRelay();
    ScriptedPeer client = Connect();
    Request(client, "channels=2\n");
    // Taken before feeding: the slot where the new client's position stands. The 100 packets fed
    // next are 16000 samples, one second at 16 kHz.
    const int first = myArraySocket->ringWriteCounter / 160;
    Feed(100);
    for (int tick = 0; tick < 100; ++tick) {
        driver_.Advance(1);
        const auto packet = client.ReadBytes(12 + 320);
        ASSERT_TRUE(packet.has_value()) << "tick " << tick;
        // The counters must rise by one per tick from the first slot on, which shows that the
        // backlog is neither skipped nor repeated.
        ASSERT_EQ(Int32At(*packet, 8), 5000 + first + tick);
    }
    driver_.Advance(5);  // caught up: nothing more
    EXPECT_TRUE(client.ExpectSilence(30));
    EXPECT_EQ(myArraySocket->relayPosition[0].load(), myArraySocket->ringWriteCounter.load());
}

TEST_F(AudioOutRelayTest, ANewClientGetsOnlyWhatItAskedFor) {
    StartRelay();
    {
        ScriptedPeer first = Connect();
        Request(first, "channels=1,2\n");
    }
    // The scope's end closed the first client; its timer has to stop before Connect can recognise
    // the second one's.
    ASSERT_TRUE(testing::WaitFor([this] { return driver_.RunningCount() == 0; }));
    ScriptedPeer second = Connect();
    Request(second, "channels=3\n");
    Feed(1);
    driver_.Advance(1);
    const auto packet = second.ReadBytes(12 + 320);
    ASSERT_TRUE(packet.has_value());
    // Channels 1 and 2 of the first client would make the packet longer than the 332 bytes read,
    // and the rest would show up here.
    EXPECT_TRUE(second.ExpectSilence(20));
    ExpectChannel(*packet, 12, 3, myArraySocket->ringWriteCounter / 160 - 1);
    // A second request replaces the first, it does not add to it.
    Request(second, "channels=4\n");
    Feed(1);
    driver_.Advance(1);
    const auto next = second.ReadBytes(12 + 320);
    ASSERT_TRUE(next.has_value());
    ExpectChannel(*next, 12, 4, myArraySocket->ringWriteCounter / 160 - 1);
}

TEST_F(AudioOutRelayTest, APeerOutsideTheAllowedPeersGetsNothing) {
    myArraySocket->allowedPeers = net::AllowedPeers::Parse("127.0.0.1");
    StartRelay();
    // Connect is not used here because it waits for a sender's timer, which a refused peer never
    // gets.
    WaitForRound();
    testing::OwnedSocket refused(testing::ConnectFrom(
        testing::kLoopback2, static_cast<uint16_t>(myArraySocket->audioOutPort)));
    ASSERT_GE(refused.fd, 0);
    bool closed = false;
    // The connection itself succeeds; the relay then closes it without a byte, which gives an
    // empty result and sets `closed`.
    EXPECT_EQ(testing::ReadUntilClosed(refused.fd, 5000, &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(myArraySocket->audioOutConnected[0].load(), 0);
    EXPECT_EQ(driver_.RunningCount(), 0);
}

TEST(RelayRequestTest, ParsesBoundedNumbers) {
    struct Case {
        const char* line;
        bool request;
        int count;
        std::vector<int> flags;
    };
    // Flags are indexed by the 1-based channel number. In the second case all five items count,
    // but 0, 64, the long number and the letter set no flag, which leaves 63.
    const Case cases[] = {
        {"channels=3,1", true, 2, {1, 3}}, {"channels=0,64,63,12345678,x", true, 5, {63}},
        {"channels=", true, 0, {}},        {"CHANNELS=1", false, 0, {}},
        {"hello", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RelayRequest r;
        ASSERT_EQ(ParseRelayRequest(c.line, r), c.request);
        if (!c.request) continue;
        EXPECT_EQ(r.count, c.count);
        std::vector<int> set;
        for (size_t n = 0; n < r.flags.size(); ++n)
            if (r.flags[n] != 0) set.push_back(static_cast<int>(n));
        EXPECT_EQ(set, c.flags);
    }
}

}  // namespace
}  // namespace kelvora
