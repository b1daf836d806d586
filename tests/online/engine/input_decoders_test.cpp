// The network input's frame decoders and clock alignment, on an engine whose
// rings are sized in code and a wall clock the test sets.
#include "online/engine/input_decoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "online/common/sound_sep_socket.h"
#include "online/empty_record.h"
#include "online/engine/clock_alignment.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

// Times and positions convert at 16 samples per millisecond, so a position of 10 * S is the start
// of ring frame 10.
constexpr int S = 160;  // samples of a 10 ms frame at 16 kHz
// Bytes of one channel's frame: 160 samples of 16 bits.
constexpr int F = 320;
// Ring positions are the wall time modulo the 20 s ring, so at this epoch the position is 0 and an
// offset converts directly: kEpoch + 2.010 s is sample 2010 * 16 = 32160.
constexpr int64_t kEpoch = 1700000000;  // a multiple of 20 s

// Writes the low byte first. The value becomes unsigned before the shift, so a negative number
// such as -1 gives four 0xff bytes, and the multiplication binds tighter than the shift: byte i is
// v >> (8 * i).
void PutInt32(std::vector<uint8_t>& p, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8 * i);
}
void PutInt16(std::vector<uint8_t>& p, size_t at, int v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Copies the bit pattern of the float into an integer, since a cast would convert the value
// instead, and then stores it as any other 32-bit field.
void PutFloat(std::vector<uint8_t>& p, size_t at, float v) {
    int32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    PutInt32(p, at, bits);
}

class InputDecodersTest : public ::testing::Test {
  protected:
    // The two globals must be constructed before r() is used. The named file does not exist, so
    // ReadConfig only puts the defaults in place; the rate and the asynchronous flag are set after
    // it because the read would reset them.
    void SetUp() override {
        recsound.Construct();
        mySoundSepSocket.Construct();
        r().ReadConfig(folder.Path() + "none.txt");
        r().sampleRate = 16000.0f;
        r().inputAsynchronous = 0;
        // The rounding of ring positions depends on its previous decision, so it has to be reset
        // for a test not to depend on the one run before it.
        ResetRingRounding();
    }
    // Releases in the reverse order of SetUp, the record first and the engine last.
    void TearDown() override {
        testing::EmptyRecord(myFeatExtr[0]);
        mySoundSepSocket.Destroy();
        recsound.Destroy();
    }
    static RecSound& r() { return *recsound; }
    // Format and channel count go in before the session reset. A test that sets a write position
    // or plants ring samples does so after this call.
    void Prepare(int format, int channels) {
        r().input.format = format;
        r().inputChannels = channels;
        r().ResetSession(0);
    }
    // A packet of `format` whose samples of channel c are 100·c + i (i the
    // sample's index in the frame), laid out as the format lays them out.
    static std::vector<uint8_t> Packet(int format, int channels, int headerBytes,
                                       bool interleaved) {
        // A wav80 packet is 1024 bytes whatever its channel count; the others grow by 320 bytes a
        // channel after their header.
        const int bytes = format == kFormatWav80 ? 1024 : headerBytes + channels * F;
        // Header fields that a test does not fill in read as zero.
        std::vector<uint8_t> p(static_cast<size_t>(bytes), 0);
        // Sample 1 of channel 1 in a two-channel packet lies 2 * (1 * 2 + 1) = 6 bytes after the
        // header when interleaved, and 2 * (160 + 1) = 322 bytes after it when channel-major.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < S; ++i)
                PutInt16(p, headerBytes + 2 * (interleaved ? i * channels + c : c * S + i),
                         100 * c + i);
        return p;
    }
    // Six bytes of time: the seconds in four, then the milliseconds in two. wav16 and wav48 carry
    // them at byte 0, array at byte 2.
    static void Stamp(std::vector<uint8_t>& p, size_t at, int64_t seconds, int ms) {
        PutInt32(p, at, static_cast<int32_t>(seconds));
        PutInt16(p, at + 4, ms);
    }
    // Starts at 1 so that a resync is visible, because aligning to a new position leaves the
    // counter at -1.
    InputReceiverState st{.resyncCounter = 1};
    testing::TempFolder folder;
};

// A stereo wav packet is 4 + 2 * 320 = 644 bytes, while fsync stays at 4 + 320 for two channels
// because it carries one. The last two formats report a size of 0.
TEST_F(InputDecodersTest, PacketSizesFollowTheFormat) {
    struct Row {
        int format, channels, bytes;
    } rows[] = {{kFormatWav, 2, 4 + 2 * F},    {kFormatFsync, 2, 4 + F},
                {kFormatJulius, 1, 4 + F},     {kFormatTextWav, 1, 4 + F},
                {kFormatWav16, 2, 16 + 2 * F}, {kFormatArray, 16, 12 + 16 * F},
                {kFormatWav48, 1, 48 + F},     {kFormatWav80, 2, 1024},
                {kFormatSsep, 1, 0},           {kFormatSpeex, 1, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(InputPacketBytes(row.format, row.channels, F), row.bytes) << row.format;
}

TEST_F(InputDecodersTest, WavFramesGoToBothChannelsAndMirrorIntoTheEchoRings) {
    Prepare(kFormatWav, 2);
    // With the asynchronous flag set, this format is not aligned to the clock, so the frame lands
    // at the write position given on the next line.
    r().inputAsynchronous = 1;
    r().ringbuf_reccnt = 10 * S;
    std::vector<uint8_t> p = Packet(kFormatWav, 2, 4, true);
    PutInt32(p, 0, 77);
    ASSERT_TRUE(DecodeFramePacket(r(), st, kFormatWav, p.data()));
    EXPECT_EQ(r().ringbuf_reccnt, 11 * S);
    EXPECT_EQ(r().frameCounter, 1);
    EXPECT_EQ(r().frameNumbers[10], 77);
    for (int i : {0, 1, 159}) {
        EXPECT_EQ(r().channelRings[0][10 * S + i], i);
        EXPECT_EQ(r().channelRings[1][10 * S + i], 100 + i);
        EXPECT_EQ(r().echoRing1[10 * S + i], i);
        EXPECT_EQ(r().echoRing2[10 * S + i], 100 + i);
    }
}

TEST_F(InputDecodersTest, Wav16TakesChannelZeroWithItsGainAndClips) {
    Prepare(kFormatWav16, 1);
    r().inputAsynchronous = 1;
    // Sample 1 becomes 1 * 400 = 400, and sample 100 would become 40000, which is beyond 16 bits
    // and is held at 32767.
    r().inputGain[0] = 400.0f;
    std::vector<uint8_t> p = Packet(kFormatWav16, 1, 16, false);
    Stamp(p, 0, kEpoch + 3, 250);
    PutInt32(p, 6, 5);
    DecodeFramePacket(r(), st, kFormatWav16, p.data());
    EXPECT_EQ(r().channelRings[0][1], 400);
    EXPECT_EQ(r().channelRings[0][100], 32767);
    EXPECT_EQ(r().echoRing2[1], 400);  // mono: ring 2 mirrors channel 0
    EXPECT_EQ(r().frameSeconds[0], kEpoch + 3);
    EXPECT_EQ(r().frameMillis[0], 250);
}

TEST_F(InputDecodersTest, ANegativeFrameNumberWritesNoSamplesButKeepsTheTime) {
    Prepare(kFormatArray, 2);
    r().inputAsynchronous = 1;
    std::vector<uint8_t> p = Packet(kFormatArray, 2, 12, false);
    Stamp(p, 2, kEpoch + 1, 10);
    PutInt32(p, 8, -1);
    // A marker where the packet carries 105: if it survives, the decoder skipped the samples. The
    // write position still moves on by one frame, so the second packet, numbered 3, lands at S.
    r().channelRings[1][5] = -9;
    DecodeFramePacket(r(), st, kFormatArray, p.data());
    EXPECT_EQ(r().channelRings[1][5], -9);
    EXPECT_EQ(r().frameSeconds[0], kEpoch + 1);
    EXPECT_EQ(r().frameMillis[0], 10);
    EXPECT_EQ(r().ringbuf_reccnt, S);
    PutInt32(p, 8, 3);
    DecodeFramePacket(r(), st, kFormatArray, p.data());
    EXPECT_EQ(r().channelRings[1][S + 5], 105);  // channel-major
}

// The rows depend on each other and must stay in this order. After rounding up, 1255 goes up to
// 1260; after rounding down, 1275 and even 1296 go down. It takes 7 ms past, as in 19997, to turn
// upward again, and 20000 wraps to 0 in the 20 s ring.
TEST_F(InputDecodersTest, RingPositionRoundsTenMillisecondsWithHysteresis) {
    Prepare(kFormatArray, 1);
    r().ringBufferDur = 20;
    struct Row {
        int ms;
        int expectMs;
    } rows[] = {
        {1237, 1240},  // 7 past: up
        {1255, 1260},  // 5 past: as the last decision (up)
        {1263, 1260},  // 3 past: down
        {1275, 1270},  // 5 past: as the last decision (down)
        {1296, 1290},  // 6 past, still down
        {19997, 0},    // up across the ring's end
    };
    for (const Row& row : rows) {
        const double t = static_cast<double>(kEpoch) + row.ms / 1000.0;
        EXPECT_EQ(RingPositionForTime(r(), t), row.expectMs * 16) << row.ms;
    }
}

// The frame is written at the aligned position, 2010 * 16, and the write position ends one frame
// later at 2020 * 16. The old position of 0 plays no part.
TEST_F(InputDecodersTest, ArrayPacketsMoveTheWritePositionToTheirTime) {
    Prepare(kFormatArray, 2);
    std::vector<uint8_t> p = Packet(kFormatArray, 2, 12, false);
    Stamp(p, 2, kEpoch + 2, 7);  // 2.007 s maps to 2.010 s
    PutInt32(p, 8, 1);
    DecodeFramePacket(r(), st, kFormatArray, p.data());
    EXPECT_EQ(r().channelRings[0][2010 * 16 + 3], 3);
    EXPECT_EQ(r().ringbuf_reccnt, 2020 * 16);
    EXPECT_EQ(st.resyncCounter, -1);
    // The next frame's time maps to the write position: nothing moves.
    Stamp(p, 2, kEpoch + 2, 20);
    EXPECT_FALSE(AlignInputFrame(r(), st, kFormatArray, kEpoch + 2.020, 2));
}

// A drift of 30 ms resyncs and one of 20 ms is tolerated. Number 12 after 10 resyncs without any
// drift, but a last number of 0 means there is nothing to compare with, so 5 after 0 passes. A
// distance of 10000 ms, half the ring, leaves the position alone although 9990 ms does not.
TEST_F(InputDecodersTest, WavResyncsOnDriftAndOnFrameNumberJumps) {
    Prepare(kFormatWav, 1);
    clock::ManualWallClock wall(kEpoch + 5, 0);
    r().ringbuf_reccnt = 5 * 16000;
    struct Row {
        int driftMs;
        int32_t lastNumber, number;
        bool resync;
    } rows[] = {
        {30, 10, 11, true}, {20, 10, 11, false},  {0, 10, 12, true},      {0, 10, 11, false},
        {0, 0, 5, false},   {9990, 10, 11, true}, {10000, 10, 11, false},
    };
    for (const Row& row : rows) {
        r().ringbuf_reccnt = (5000 + row.driftMs) * 16 % r().ringSamples;
        // The state is rebuilt for each row because a resync changes the counter.
        st = {.resyncCounter = 1, .lastFrameNumber = row.lastNumber};
        EXPECT_EQ(AlignInputFrame(r(), st, kFormatWav, 0.0, row.number), row.resync)
            << row.driftMs << " " << row.number;
        if (row.resync) {
            EXPECT_EQ(r().ringbuf_reccnt, 5 * 16000);
            EXPECT_EQ(st.resyncCounter, -1);
        }
    }
}

// The drift is the same 2 s in every row, so the outcome rests on the counter and the frame number
// alone: counters 200 and 1500 look at the drift, 201, 5 and -1 do not, and the jump from 10 to 13
// resyncs even at -1.
TEST_F(InputDecodersTest, Wav16ChecksItsDriftOnlyAtTheCounterMarks) {
    Prepare(kFormatWav16, 1);
    clock::ManualWallClock wall(kEpoch + 5, 0);
    struct Row {
        int32_t counter, lastNumber, number;
        bool resync;
    } rows[] = {
        {200, 10, 11, true}, {1500, 10, 11, true}, {201, 10, 11, false},
        {-1, 10, 11, false}, {-1, 10, 13, true},   {5, 10, 11, false},
    };
    for (const Row& row : rows) {
        r().ringbuf_reccnt = 7 * 16000;  // 2 s off
        st = {.resyncCounter = row.counter, .lastFrameNumber = row.lastNumber};
        EXPECT_EQ(AlignInputFrame(r(), st, kFormatWav16, 0.0, row.number), row.resync)
            << row.counter << " " << row.number;
    }
}

TEST_F(InputDecodersTest, Wav48IsWrittenAtCaptureTimePlusTheSmallestDelay) {
    Prepare(kFormatWav48, 1);
    r().inputAsynchronous = 1;  // wav48 aligns regardless
    r().inputDelayMs = 30;
    std::vector<uint8_t> p = Packet(kFormatWav48, 1, 48, true);
    clock::ManualWallClock wall(kEpoch + 4, 80);
    Stamp(p, 0, kEpoch + 4, 0);  // arrives 80 ms after its capture
    DecodeFramePacket(r(), st, kFormatWav48, p.data());
    // The capture time is 4000 ms into the ring, the delay seen is 80 ms and the configured input
    // delay of 30 ms is taken off: 4050 * 16 = sample 64800.
    const int at = (4000 + 80 - 30) * 16;
    EXPECT_EQ(r().channelRings[0][at + 7], 7);
    EXPECT_EQ(r().ringbuf_reccnt, at + S);
}

TEST_F(InputDecodersTest, Wav80WritesTheHeadAnglesInDegrees) {
    Prepare(kFormatWav80, 2);
    r().inputAsynchronous = 1;
    r().inputIcsType = -2;
    // The bias is added to the third angle alone: pi / 2 is 90 degrees and gives 180, while pi / 6
    // and -pi / 4 come out as plain 30 and -45.
    mySoundSepSocket[0].headAngleBias = 90;
    std::vector<uint8_t> p = Packet(kFormatWav80, 2, 80, true);
    PutFloat(p, 56, static_cast<float>(std::numbers::pi / 6));
    PutFloat(p, 60, static_cast<float>(-std::numbers::pi / 4));
    PutFloat(p, 64, static_cast<float>(std::numbers::pi / 2));
    PutInt32(p, 6, 1);
    DecodeFramePacket(r(), st, kFormatWav80, p.data());
    EXPECT_EQ(mySoundSepSocket[0].headAngles[0], 30);
    EXPECT_EQ(mySoundSepSocket[0].headAngles[1], -45);
    EXPECT_EQ(mySoundSepSocket[0].headAngles[2], 180);
    EXPECT_EQ(r().channelRings[1][9], 109);
}

}  // namespace
}  // namespace kelvora
