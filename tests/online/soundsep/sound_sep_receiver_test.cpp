// The receiver of a sound-separation socket against a scripted separation
// server on loopback: block times, ring positions, realignment, channels,
// split packets and the hand-over to the online engines.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/sound_sep_fixture.h"
#include "support/captured_stderr.h"
#include "support/scripted_peer.h"

namespace kelvora {
namespace {

using testing::SepPacket;
using testing::SepSample;
using testing::SoundSepFixture;

// Sends hand-built packets from a loopback peer and checks where their samples and records land. A
// channel's ring holds 320000 samples, 20 s at 16 kHz, in 2000 blocks of 160 samples, with one
// record per block. The packet time picks the block, and a gap in the times shifts the data
// already stored. The receiver writes from its own thread, so the tests wait for a packet's
// counter to appear and take ringMutex to look at rings and records. The last tests call
// CheckResync and Realign directly, without a thread.
constexpr int kReceiverBlock = SoundSepSocket::kBlockSamples;
constexpr int kWav = 4;

TEST(SoundSepBlockTime, TheRoundUpFlagKeepsPacketsInConsecutiveBlocks) {
    struct Case {
        double t;
        double block;  // ms
        bool flag;
    };
    // The order of the rows matters, because the flag carries over from one call to the next.
    // 99.997 rounds up to 100000 ms and sets it; 100.004 alone would round down to the same block,
    // but the flag lifts it to 100010. 100.021 clears the flag, so the 5 in 100.035 is rounded
    // down.
    const Case cases[] = {
        {99.997, 100000, true},    // digit 7 rounds up
        {100.004, 100010, true},   // digit 4 follows the flag
        {100.021, 100020, false},  // digit 1 clears it
        {100.035, 100030, false},  // digit 5 without the flag stays
        {19.990, 19990, true},     // the digit comes out as 10
        {1600000000.123, 1600000000120.0, false},
    };
    soundSepRoundUp = false;
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SoundSepBlockTime(c.t), c.block) << c.t;
        EXPECT_EQ(soundSepRoundUp.load(), c.flag) << c.t;
    }
    // Clears the shared flag for later tests even if a row above failed.
    soundSepRoundUp = false;
    // At 16 samples per ms, 19990 gives 319840, the start of the last block. 20000 gives 320000
    // and wraps to 0, and 100010 leaves 10 ms after whole rings, which is 160.
    EXPECT_EQ(SoundSepRingPosition(19990), 319840);
    EXPECT_EQ(SoundSepRingPosition(20000), 0);
    EXPECT_EQ(SoundSepRingPosition(100010), 160);
}

class SoundSepReceiverTest : public ::testing::Test {
  protected:
    // Only prepares the settings. The socket starts in Connect, so a test can still change a
    // setting in between.
    void SetUp() override {
        SoundSepFixture::ConnectTo(s().audio, server, kWav);
        s().channels = 2;
    }
    // Static, so that lambdas without a capture can use it.
    static SoundSepSocket& s() { return SoundSepFixture::Socket(); }
    // Starts the socket and takes its connection.
    void Connect() {
        fixture.Start();
        peer = testing::ScriptedPeer::Accept(server);
        ASSERT_TRUE(peer.Connected());
        // The peer can see the connection before the receiver has noted it, hence the wait.
        ASSERT_TRUE(SoundSepFixture::WaitUntil([] { return s().audioConnected == 1; }));
    }
    // The rings and records as the player reads them beside the receiver.
    static std::unique_lock<std::mutex> HoldRings() { return std::unique_lock(s().ringMutex); }
    // True once channel j's block b holds the packet with this counter.
    static bool Filed(int j, int block, int32_t packetIndex) {
        // The lock is taken anew on each try, so the receiver can file packets in between. A
        // caller must not hold the rings itself: the mutex is not recursive.
        return SoundSepFixture::WaitUntil([&] {
            const auto hold = HoldRings();
            return s().packetInfo[j][block].packetIndex == packetIndex;
        });
    }

    SoundSepFixture fixture;
    testing::LoopbackAcceptor server;
    testing::ScriptedPeer peer;
};

TEST_F(SoundSepReceiverTest, PacketTimesGiveTheirBlocksAndTheSharedFlag) {
    Connect();
    struct Step {
        int32_t seconds;
        int ms;
        int block;
        bool flag;
    };
    // 100 s is five whole rings, so the three times land in blocks 0, 1 and 2.
    const Step steps[] = {{99, 997, 0, true}, {100, 4, 1, true}, {100, 21, 2, false}};
    int32_t index = 1;
    for (const Step& step : steps) {
        ASSERT_TRUE(peer.Send(SepPacket(step.seconds, step.ms, 1, index)));
        // Waiting after each packet lets the flag be checked before the next packet can change it.
        ASSERT_TRUE(Filed(0, step.block, index)) << step.ms;
        EXPECT_EQ(soundSepRoundUp.load(), step.flag) << step.ms;
        const auto hold = HoldRings();
        const PacketInfo& info = s().packetInfo[0][step.block];
        // The record keeps the time as sent, 99 s and 997 ms, not the rounded block time.
        EXPECT_EQ(info.seconds, step.seconds);
        EXPECT_EQ(info.ms, step.ms);
        ++index;
    }
    EXPECT_EQ(s().ring_ch_reccnt[0], 3 * kReceiverBlock);
    const auto hold = HoldRings();
    const PacketInfo& info = s().packetInfo[0][0];
    EXPECT_EQ(info.localSourceId, 1);
    EXPECT_EQ(info.firstField, 3);
    EXPECT_EQ(info.azimuth, 450);
    EXPECT_EQ(info.elevation, -30);
    EXPECT_EQ(info.range, 1500);
    EXPECT_EQ(info.flagFocus, 1);
    EXPECT_EQ(info.field22, 77);
    EXPECT_EQ(info.x, 1001);
    EXPECT_EQ(info.y, -2000);
    EXPECT_EQ(info.z, 1200);
    EXPECT_EQ(s().sourceX[0], 1001);
    // Sample 5 of block 1, which came with packet 2.
    EXPECT_EQ(s().channelRing[0][kReceiverBlock + 5], SepSample(2, 5));
}

TEST_F(SoundSepReceiverTest, TheLastBlockOfTheCycleAndTheFirstOfTheNext) {
    Connect();
    ASSERT_TRUE(peer.Send(SepPacket(19, 990, 1, 1)));
    ASSERT_TRUE(Filed(0, 319840 / kReceiverBlock, 1));
    {
        // The inner scope releases the lock before Filed takes it again.
        const auto hold = HoldRings();
        EXPECT_EQ(s().channelRing[0][319840 + 7], SepSample(1, 7));
    }
    ASSERT_TRUE(peer.Send(SepPacket(20, 0, 1, 2)));
    ASSERT_TRUE(Filed(0, 0, 2));
    const auto hold = HoldRings();
    // The position starts over with the ring, and the last block keeps its packet until new data
    // reaches it.
    EXPECT_EQ(s().ring_ch_reccnt[0], kReceiverBlock);
    EXPECT_EQ(s().packetInfo[0][319840 / kReceiverBlock].packetIndex, 1);
}

TEST_F(SoundSepReceiverTest, AGapRealignsTheChannelAndItsRecordsMoveWithTheSamples) {
    Connect();
    ASSERT_TRUE(peer.Send(SepPacket(100, 0, 1, 1) + SepPacket(100, 10, 1, 2)));
    ASSERT_TRUE(Filed(0, 1, 2));
    {
        const auto hold = HoldRings();
        EXPECT_EQ(s().ring_ch_reccnt[0], 2 * kReceiverBlock);  // no realignment 10 ms apart
        EXPECT_EQ(s().channelRing[0][3], SepSample(1, 3));
    }
    // 100 ms after the last packet: the channel moves by 1440 samples.
    ASSERT_TRUE(peer.Send(SepPacket(100, 110, 1, 3)));
    // The time 100.110 s belongs at sample 1760, block 11, while the channel stood at 320. The
    // difference of 1440 samples is nine blocks, so blocks 0 and 1 move to 9 and 10, and the new
    // packet brings the position to 1920.
    ASSERT_TRUE(Filed(0, 11, 3));
    const auto hold = HoldRings();
    EXPECT_EQ(s().ring_ch_reccnt[0], 12 * kReceiverBlock);
    EXPECT_EQ(s().packetInfo[0][9].packetIndex, 1);
    EXPECT_EQ(s().packetInfo[0][10].packetIndex, 2);
    EXPECT_EQ(s().packetInfo[0][10].ms, 10);
    EXPECT_EQ(s().packetInfo[0][0].packetIndex, -1);  // empty records moved in
    EXPECT_EQ(s().channelRing[0][1440 + 3], SepSample(1, 3));
    EXPECT_EQ(s().channelRing[0][1600 + 159], SepSample(2, 159));
    // The place the samples moved away from is left silent.
    EXPECT_EQ(s().channelRing[0][3], 0);
    // The player stays "[audio player delay]" - 100 ms behind the new position.
    EXPECT_EQ(s().playPos, 1760 - 1600);
}

TEST_F(SoundSepReceiverTest, SourceZeroIsChannelOneAndUnknownChannelsAreDroppedOnce) {
    testing::CapturedStderr err;
    Connect();
    // The packets for channel 11 go first. The stream keeps its order, so once packet 3 is filed,
    // both have been dealt with.
    ASSERT_TRUE(
        peer.Send(SepPacket(100, 0, 11, 1) + SepPacket(100, 10, 11, 2) + SepPacket(100, 0, 0, 3)));
    ASSERT_TRUE(Filed(0, 0, 3));
    {
        const auto hold = HoldRings();
        EXPECT_EQ(s().packetInfo[0][0].localSourceId, 0);
        // The packet of 100.010 s was for channel 11 and must not turn up in block 1 of channel 0.
        EXPECT_EQ(s().packetInfo[0][1].packetIndex, -1);
    }
    // Stopping first means the receiver can write nothing more when the output is counted.
    fixture.Stop();
    EXPECT_EQ(testing::CountOf(err.Take(), "packets of channel 11 dropped"), 1u);
}

// The rings and records of channel 0 after a stream sent in the given pieces.
struct ReceivedSnapshot {
    // Copies, because the rings are emptied when a run stops and the runs are compared afterwards.
    std::vector<int16_t> ring;
    std::vector<int32_t> indexes;
    int32_t position = 0;
};

TEST(SoundSepReceiverSplit, SplitOrCoalescedPacketsGiveTheSameRings) {
    std::string stream;
    for (int i = 0; i < 40; ++i)
        stream += SepPacket(200 + i / 100, (i * 10 + (i > 20 ? 50 : 0)) % 1000, 1, i + 1);
    // Counting 358 bytes to a packet, the second list cuts the first packet after one byte and
    // later ends a piece 142 bytes into the fourth. The third ends its first piece one byte into
    // the fourth packet.
    const std::vector<std::vector<size_t>> cuts = {
        {stream.size()},                           // all at once
        {1, 357, 358, 500, 100, 37},               // split across packets
        {358 * 3 + 1, 2, 358 * 10, 7, 358 * 20}};  // coalesced and split
    std::vector<ReceivedSnapshot> results;
    for (const std::vector<size_t>& pieces : cuts) {
        SoundSepFixture fixture;
        testing::LoopbackAcceptor server;
        SoundSepSocket& s = SoundSepFixture::Socket();
        SoundSepFixture::ConnectTo(s.audio, server, kWav);
        s.channels = 1;
        fixture.Start();
        testing::ScriptedPeer peer = testing::ScriptedPeer::Accept(server);
        ASSERT_TRUE(peer.Connected());
        size_t at = 0;
        for (size_t n : pieces) {
            if (at >= stream.size()) break;
            ASSERT_TRUE(peer.Send(stream.substr(at, n)));
            at += n;
        }
        // The pieces need not add up to the whole stream; what remains goes out in one send.
        if (at < stream.size()) {
            ASSERT_TRUE(peer.Send(stream.substr(at)));
        }
        // Counter 40 belongs to the last packet, so finding it means the earlier ones have been
        // handled. The search covers the whole ring and does not depend on the block it landed in.
        ASSERT_TRUE(SoundSepFixture::WaitUntil([&] {
            const std::lock_guard hold(s.ringMutex);
            for (const PacketInfo& p : s.packetInfo[0])
                if (p.packetIndex == 40) return true;
            return false;
        }));
        ReceivedSnapshot snap;
        {
            const std::lock_guard hold(s.ringMutex);
            snap.ring = s.channelRing[0];
            for (const PacketInfo& p : s.packetInfo[0]) snap.indexes.push_back(p.packetIndex);
            snap.position = s.ring_ch_reccnt[0];
        }
        results.push_back(snap);
        ASSERT_TRUE(fixture.Stop());
    }
    // Run 0, sent in one piece, is the reference for the others.
    for (size_t k = 1; k < results.size(); ++k) {
        EXPECT_EQ(results[k].position, results[0].position) << k;
        EXPECT_TRUE(results[k].indexes == results[0].indexes) << k;
        EXPECT_TRUE(results[k].ring == results[0].ring) << k;
    }
}

TEST_F(SoundSepReceiverTest, TwoChannelsReachTheirEngineInstances) {
    // No engine runs here to provide these rings, so they are made by hand before packets can
    // arrive. Channels 0 and 1 of the socket feed instances 16 and 17.
    for (int e : {16, 17}) recsounds[e].channelRings.assign(1, std::vector<int16_t>(320000, 0));
    Connect();
    ASSERT_TRUE(
        peer.Send(SepPacket(100, 0, 1, 1) + SepPacket(100, 0, 2, 2) + SepPacket(100, 10, 2, 3)));
    // The last packet sent goes to instance 17, so its second block shows that the packet for 16
    // has been handed over too.
    ASSERT_TRUE(SoundSepFixture::WaitUntil(
        [] { return recsounds[17].ringbuf_reccnt == 2 * kReceiverBlock; }));
    EXPECT_EQ(recsounds[16].ringbuf_reccnt, kReceiverBlock);
    EXPECT_EQ(recsounds[16].channelRings[0][9], SepSample(1, 9));
    EXPECT_EQ(recsounds[17].channelRings[0][9], SepSample(2, 9));
    EXPECT_EQ(recsounds[17].channelRings[0][kReceiverBlock + 9], SepSample(3, 9));
    EXPECT_EQ(recsounds[18].ringbuf_reccnt, 0);
}

TEST_F(SoundSepReceiverTest, WithoutASaveIntervalAndControllerNothingStarts) {
    Connect();
    ASSERT_TRUE(peer.Send(SepPacket(100, 0, 1, 1)));
    ASSERT_TRUE(Filed(0, 0, 1));
    // Checked after a packet was filed, when the receiver is past both the connection and the
    // first data.
    EXPECT_EQ(s().started, 0);
}

TEST_F(SoundSepReceiverTest, ASaveIntervalStartsTheRecordingAtTheConnection) {
    // Set before Connect, because the connection itself starts the recording; no packet is sent.
    s().saveInterval = 60000;
    Connect();
    ASSERT_TRUE(SoundSepFixture::WaitUntil([] { return s().started == 1; }));
}

// The resynchronisation check on a record with its buffers, no thread.
class SoundSepResyncTest : public ::testing::Test {
  protected:
    void SetUp() override {
        s.ReadConfig("");
        AllocateSoundSepBuffers(s);
    }
    // No cycle runs on this socket to release the buffers.
    void TearDown() override { FreeSoundSepBuffers(s); }
    SoundSepSocket s;
};

TEST_F(SoundSepResyncTest, DriftOrSkippedPacketsSetThePlayerPositionAgainWithoutMovingData) {
    struct Case {
        int32_t position;  // ring_ch_reccnt of channel 2
        double t;          // packet time, s
        int32_t last, index;
        bool realigned;
    };
    // 101.0 s is 1 s into the ring, sample 16000, so the first row fits. In the last row 100.2 s
    // gives 3200 against 319000; across the end the distance is 4200 samples, about 0.26 s, which
    // is still tolerated, while 0.5 s is not.
    const Case cases[] = {
        {16000, 101.0, 5, 6, false},   // on time, consecutive
        {16000, 101.5, 5, 6, true},    // 0.5 s off
        {16000, 101.0, 5, 7, true},    // a packet skipped
        {16000, 101.0, 0, 9, false},   // no counter before
        {319000, 100.2, 5, 6, false},  // 19.74 s off: just behind, across the end
    };
    for (const Case& c : cases) {
        s.ring_ch_reccnt[2] = c.position;
        s.lastPacketIndex[2] = c.last;
        // No real position is -1, so a value still at -1 shows that the player was left alone.
        s.playPos = -1;
        s.channelRing[2][c.position] = 11;
        s.CheckResync(c.t, c.index, 2);
        EXPECT_EQ(s.playPos, c.realigned ? c.position - 1600 : -1) << c.t << " " << c.index;
        EXPECT_EQ(s.ring_ch_reccnt[2], c.position);
        EXPECT_EQ(s.channelRing[2][c.position], 11);
        // The counter is stored whether or not the player was set again, ready for comparison with
        // the next packet.
        EXPECT_EQ(s.lastPacketIndex[2], c.index);
    }
}

TEST_F(SoundSepResyncTest, ARealignmentAcrossTheRingsEndMovesTheSaverAndRendererWithTheData) {
    // Cutting 319845 to 319840 makes the shift a whole number of blocks, 160 up to the end plus
    // 480, so records can move along with the samples.
    s.ring_ch_reccnt[1] = 319840 + 5;  // cut to its block
    s.saverPosition[1] = 319000;
    s.rendererPosition[1] = 100;
    s.channelRing[1][319840] = 21;
    s.channelRing[1][0] = 22;
    s.packetInfo[1][1999].packetIndex = 8;
    s.Realign(1, 480);  // by 640 samples, over the end
    EXPECT_EQ(s.ring_ch_reccnt[1], 480);
    // Both positions move by the same 640, 319000 to 319640 and 100 to 740, and so still point at
    // the same data.
    EXPECT_EQ(s.saverPosition[1], 319640);
    EXPECT_EQ(s.rendererPosition[1], 740);
    EXPECT_EQ(s.channelRing[1][480], 21);
    EXPECT_EQ(s.channelRing[1][640], 22);
    // 640 samples are four blocks: record 1999 goes to 2003, which wraps to 3. Its old place takes
    // the empty record of block 1995.
    EXPECT_EQ(s.packetInfo[1][3].packetIndex, 8);
    EXPECT_EQ(s.packetInfo[1][1999].packetIndex, -1);
}

}  // namespace
}  // namespace kelvora
