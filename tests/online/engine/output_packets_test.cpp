/*
 * Checks the bytes of the outgoing packets against expected bytes that are written field by field,
 * independently of the builders. The fixture fills a two-channel ring with ramps and describes one
 * frame at its end in a PacketFrame; each test changes a copy of that frame or takes it as it is,
 * calls a builder on a caller-owned buffer and compares the returned size and the contents. Live
 * packets wrap around the ring, whereas a selection reads zeros past its end. The control packets
 * need no frame and are tested without the fixture.
 */
#include "online/engine/output_packets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "online/engine/rec_sound.h"

namespace kelvora {
namespace {

constexpr int kS = 160;             // samples of a 10 ms frame at 16 kHz
constexpr int kRing = 5 * kS;       // a ring of five frames
constexpr int32_t kFirst = 4 * kS;  // the last frame: a julius packet crosses the ring's end

// Expected bytes, written out one field at a time.
struct Bytes {
    std::vector<uint8_t> b;
    // Masks each byte, so a negative value is written in two's complement: -1 becomes ff ff.
    // Returning the object lets the fields of a header be chained in their order.
    Bytes& Le16(int v) {
        b.push_back(static_cast<uint8_t>(v & 0xff));
        b.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
        return *this;
    }
    Bytes& Be16(int v) {
        b.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
        b.push_back(static_cast<uint8_t>(v & 0xff));
        return *this;
    }
    // Takes 64 bits so that wall-clock seconds and negative markers can both be passed; the low
    // four bytes are written, and -2 becomes fe ff ff ff.
    Bytes& Le32(int64_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xff));
        return *this;
    }
    Bytes& Zeros(size_t n) {
        for (size_t i = 0; i < n; ++i) b.push_back(0);
        return *this;
    }
};

// The ramp runs from 1000 to 1799 over the ring. Ch1 falls from -2000 to -4397 in steps of 3, so
// no value occurs in both channels and a swapped channel or shifted sample changes the bytes.
int16_t Ch0(int i) {
    return static_cast<int16_t>(1000 + i);
}
int16_t Ch1(int i) {
    return static_cast<int16_t>(-2000 - 3 * i);
}

class OutputPacketsTest : public ::testing::Test {
  protected:
    OutputPacketsTest() : ring0(kRing), ring1(kRing) {
        for (int i = 0; i < kRing; ++i) {
            ring0[static_cast<size_t>(i)] = Ch0(i);
            ring1[static_cast<size_t>(i)] = Ch1(i);
        }
        // The frame points at the fixture's vectors and copies of the frame share them, so the
        // rings must outlive every frame that is built from this one.
        frame.channels[0] = &ring0;
        frame.channels[1] = &ring1;
        frame.channelCount = 2;
        frame.frameSamples = kS;
        // Sample 640 of 800: one frame of 160 ends exactly at the ring's end, and the 320 samples
        // of a julius packet continue at sample 0.
        frame.firstSample = kFirst;
        frame.seconds = 1700000123;
        frame.millis = 456;
        frame.frameNumber = 7777;
        frame.frameIndex = 4;
        frame.speechFlag = 3;
        frame.processedFrames = 91;
        frame.sourceChannel = 5;
    }
    std::vector<int16_t> ring0, ring1;
    PacketFrame frame;
};

struct GoldenCase {
    const char* name;
    int format;
    std::function<Bytes()> expected;
};

// Writes all of channel 0 before channel 1, in the byte order that the format asks for.
void ChannelMajor(Bytes& x, bool bigEndian) {
    for (int i = 0; i < kS; ++i) bigEndian ? x.Be16(Ch0(kFirst + i)) : x.Le16(Ch0(kFirst + i));
    for (int i = 0; i < kS; ++i) bigEndian ? x.Be16(Ch1(kFirst + i)) : x.Le16(Ch1(kFirst + i));
}

void Interleaved(Bytes& x) {
    for (int i = 0; i < kS; ++i) x.Le16(Ch0(kFirst + i)).Le16(Ch1(kFirst + i));
}

// The expected header lengths follow from the fields: wav38 sums to 2 + 4 + 2 + 4 + 6 + 2 + 2 + 4
// + 12 = 38, and wav80 to 16 + 64 = 80, followed by 640 bytes of samples and 304 zeros up to 1024.
TEST_F(OutputPacketsTest, BuildsEveryLivePacketFieldByField) {
    const GoldenCase cases[] = {
        {"wav: frame number, then the two channels interleaved", kFormatWav,
         [] {
             Bytes x;
             x.Le32(7777);
             Interleaved(x);
             return x;
         }},
        {"wav16: time, ring frame, -1, flag, channel 0 then channel 1", kFormatWav16,
         [] {
             Bytes x;
             x.Le32(1700000123).Le16(456).Le32(4).Le32(-1).Le16(3);
             ChannelMajor(x, false);
             return x;
         }},
        {"raw: processed frames, then big-endian samples", kFormatRaw,
         [] {
             Bytes x;
             x.Le32(91);
             ChannelMajor(x, true);
             return x;
         }},
        {"fsync: byte 3 zero, channel 0 big-endian only", kFormatFsync,
         [] {
             Bytes x;
             x.Zeros(4);
             for (int i = 0; i < kS; ++i) x.Be16(Ch0(kFirst + i));
             return x;
         }},
        {"julius: 640, then 320 samples across the ring's end", kFormatJulius,
         [] {
             Bytes x;
             x.Le32(640);
             for (int i = 0; i < 320; ++i) x.Le16(Ch0((kFirst + i) % kRing));
             return x;
         }},
        {"wav38: fields at 2, 6, 8, 18, 20, 22; channel 0 from 38", kFormatWav38,
         [] {
             Bytes x;
             x.Zeros(2)
                 .Le32(1700000123)
                 .Le16(456)
                 .Le32(91)
                 .Zeros(6)
                 .Le16(5)
                 .Le16(1)
                 .Le32(5)
                 .Zeros(12);
             for (int i = 0; i < kS; ++i) x.Le16(Ch0(kFirst + i));
             return x;
         }},
        {"array: time at 2, frame number at 8, channel-major", kFormatArray,
         [] {
             Bytes x;
             x.Zeros(2).Le32(1700000123).Le16(456).Le32(7777);
             ChannelMajor(x, false);
             return x;
         }},
        {"wav80: wav16 header, 16-79 zero, interleaved from 80", kFormatWav80,
         [] {
             Bytes x;
             x.Le32(1700000123).Le16(456).Le32(4).Le32(-1).Le16(3).Zeros(64);
             Interleaved(x);
             x.Zeros(1024 - x.b.size());
             return x;
         }},
    };
    // One buffer serves all cases, so bytes of an earlier packet are still in it: a field expected
    // to be zero has to be written by the builder.
    std::vector<uint8_t> buffer(OutputPacketCapacity(2, 2 * kS));
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> want = c.expected().b;
        const size_t n = BuildOutputPacket(c.format, frame, buffer.data(), buffer.size());
        // Stops here on a wrong size, since the next line uses n to cut the packet out of the
        // buffer.
        ASSERT_EQ(n, want.size());
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), want);
    }
}

// With two channels wav is 4 + 640 and array 12 + 640 bytes, but fsync and wav38 keep one channel:
// 4 + 320 and 38 + 320. wav80 is 1024 for one channel as for four, and the formats without a
// binary frame here return 0.
TEST_F(OutputPacketsTest, PacketSizesFollowTheChannelCount) {
    const struct {
        int format;
        int channels;
        size_t bytes;
    } cases[] = {
        {kFormatWav, 2, 644},    {kFormatWav16, 2, 656},  {kFormatFsync, 2, 324},
        {kFormatFsync, 1, 324},  {kFormatJulius, 2, 644}, {kFormatWav38, 2, 358},
        {kFormatArray, 2, 652},  {kFormatArray, 1, 332},  {kFormatRaw, 1, 324},
        {kFormatWav80, 1, 1024}, {kFormatWav80, 4, 1024}, {kFormatTxt, 2, 0},
        {kFormatSpeex, 2, 0},    {kFormatTextWav, 2, 0},
    };
    // Local copies stand in for four channels. They are declared outside the loop because each
    // frame holds pointers to them.
    std::vector<int16_t> rings[4] = {ring0, ring1, ring0, ring1};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " x " + std::to_string(c.channels));
        PacketFrame f = frame;
        f.channelCount = c.channels;
        for (int k = 0; k < c.channels; ++k) f.channels[static_cast<size_t>(k)] = &rings[k];
        std::vector<uint8_t> buffer(OutputPacketCapacity(c.channels, 2 * kS));
        EXPECT_EQ(BuildOutputPacket(c.format, f, buffer.data(), buffer.size()), c.bytes);
    }
}

TEST_F(OutputPacketsTest, Wav80KeepsOnlyTheSamplesThatFitBeforeByte1024) {
    PacketFrame f = frame;
    f.channelCount = 4;
    f.channels[2] = &ring0;
    f.channels[3] = &ring1;
    // The fill value 0xee shows afterwards whether a byte was touched. The buffer is larger than
    // the packet, so byte 1024 can be inspected.
    std::vector<uint8_t> buffer(OutputPacketCapacity(4, 2 * kS), 0xee);
    ASSERT_EQ(BuildOutputPacket(kFormatWav80, f, buffer.data(), buffer.size()), 1024u);
    // 472 samples fit: 118 groups of four channels.
    const size_t last = 80 + 2 * 471;
    const int16_t got = static_cast<int16_t>(buffer[last] | buffer[last + 1] << 8);
    EXPECT_EQ(got, Ch1(kFirst + 117));
    EXPECT_EQ(buffer[1024], 0xee);  // nothing written beyond the packet
}

// The rates in the block follow from the arguments: 2 channels of 2 bytes make 4 bytes a sample
// group, and 16000 * 4 = 64000 bytes a second. The rest of the 644 bytes is zero.
TEST(WaveControlPacketTest, GreetingCarriesTheWaveFormatBlock) {
    std::vector<uint8_t> packet(4 + 2 * 320);
    const clock::WallTime now{1700000001, 250};
    ASSERT_EQ(BuildWavControlPacket(kOutputGreeting, now, 2, 16000, packet.data(), packet.size()),
              packet.size());
    Bytes x;
    x.Le32(-2)
        .Le32(1700000001)
        .Le16(250)
        .Le16(1)
        .Le16(2)
        .Le32(16000)
        .Le32(64000)
        .Le16(4)
        .Le16(16)
        .Le16(0);
    x.Zeros(packet.size() - x.b.size());
    EXPECT_EQ(packet, x.b);
}

TEST(WaveControlPacketTest, TypeOnlyAndFsyncControlPackets) {
    // Filled with 0xee so that a payload the builder leaves unwritten would differ from the
    // expected zeros. The same buffer is then used for the fsync packet, whose type stands alone
    // in byte 3.
    std::vector<uint8_t> packet(324, 0xee);
    ASSERT_EQ(BuildTypeOnlyPacket(kEndPacket, packet.data(), packet.size()), 324u);
    Bytes end;
    end.Le32(-9).Zeros(320);
    EXPECT_EQ(packet, end.b);
    ASSERT_EQ(BuildFsyncControlPacket(kFsyncTof, packet.data(), packet.size()), 324u);
    Bytes tof;
    tof.Zeros(3);
    tof.b.push_back(9);
    tof.Zeros(320);
    EXPECT_EQ(packet, tof.b);
}

TEST_F(OutputPacketsTest, SelectionPacketsInterleaveTwoChannelsAndReadZeroPastTheEnd) {
    PacketFrame f = frame;
    // Without wrapping, samples 720 to 799 come from the ring and the remaining 80 are zero
    // instead of starting again at sample 0.
    f.wrap = false;
    f.firstSample = kRing - kS / 2;  // half the frame lies past the waveform
    std::vector<uint8_t> buffer(OutputPacketCapacity(2, 2 * kS));
    const clock::WallTime now{1700000009, 5};
    ASSERT_EQ(BuildSelectionPacket(kFormatWav16, 12, now, f, buffer.data(), buffer.size()), 656u);
    Bytes x;
    x.Le32(1700000009).Le16(5).Le32(12).Le32(-1).Le16(-1);
    for (int i = 0; i < kS; ++i) {
        const int at = kRing - kS / 2 + i;
        x.Le16(at < kRing ? Ch0(at) : 0).Le16(at < kRing ? Ch1(at) : 0);
    }
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 656), x.b);
    // The julius format has no selection packet and yields size 0.
    EXPECT_EQ(BuildSelectionPacket(kFormatJulius, 12, now, f, buffer.data(), buffer.size()), 0u);
}

}  // namespace
}  // namespace kelvora
