/*
 * Runs CSpeex on synthetic sine blocks and checks the settings, frame sizes, packet limits and the
 * sound that comes back. Encoder and decoder are set up separately with InitEncoder and
 * InitDecoder, and Encode and Decode give 0 without them. Since the codec is lossy and delays the
 * signal, decoded sound is compared through its best correlation over a range of lags, not sample
 * by sample.
 */
#include "online/common/speex_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "support/temp_folder.h"

namespace kelvora {
namespace {

constexpr int kRate = 32000;
// 3200 samples are exactly 5 frames of 640, so no part of a block is left over.
constexpr int kBlock = 3200;  // what the Speex sender codes per packet: 100 ms

std::vector<int16_t> Sine(int count, double hz = 440.0, double amplitude = 8000.0) {
    std::vector<int16_t> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        s[i] = static_cast<int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / kRate)));
    return s;
}

// The best normalised correlation of `out` with `in` over the codec's delays
// (0 to 1000 samples), counted over the samples both have.
double AlignedCorrelation(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
    // -1 is the lowest value a correlation can take, so it also remains when no lag could be
    // measured.
    double best = -1.0;
    for (int lag = 0; lag <= 1000; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        // Input sample i is paired with output sample i + lag; a larger lag leaves fewer pairs,
        // which is why the sums are normalised.
        for (size_t i = 0; i + lag < out.size() && i < in.size(); ++i) {
            const double x = in[i], y = out[i + lag];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // A silent stretch has no energy and would divide by zero.
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

// Compares field by field, so a field added to Settings goes unchecked until it is added here too.
bool SameSettings(const CSpeex::Settings& a, const CSpeex::Settings& b) {
    return a.bandMode == b.bandMode && a.complexity == b.complexity && a.quality == b.quality &&
           a.bitRate == b.bitRate && a.vad == b.vad && a.vbr == b.vbr && a.dtx == b.dtx &&
           a.enhancement == b.enhancement && a.samplingRate == b.samplingRate &&
           a.channels == b.channels && a.lowMode == b.lowMode;
}

TEST(CSpeex, TheSettingsAreFixedWhateverTheFileHolds) {
    testing::TempFolder tmp;
    // The reference is a default-built Settings, so some of its values are pinned by number first;
    // otherwise a changed default would pass every comparison below.
    const CSpeex::Settings fixed;
    EXPECT_EQ(fixed.bandMode, CSpeex::kUltraWideband);
    EXPECT_EQ(fixed.samplingRate, 32000);
    EXPECT_EQ(fixed.quality, 8);
    EXPECT_EQ(fixed.complexity, 2);
    EXPECT_EQ(fixed.bitRate, 40000);
    // The second text asks for quality 3 and 8000 Hz, and neither may have an effect.
    for (const char* text : {"", "[quality]\n3\n[sampling rate]\n8000\n", "garbage\r\n\n\n"}) {
        CSpeex codec;
        EXPECT_EQ(codec.ReadConfig(tmp.Write("config-speex.txt", text)), 0) << text;
        EXPECT_TRUE(SameSettings(codec.EncoderSettings(), fixed)) << text;
        EXPECT_TRUE(SameSettings(codec.DecoderSettings(), fixed)) << text;
    }
    CSpeex codec;
    // A missing file is reported with -1, yet the settings are in place all the same.
    EXPECT_EQ(codec.ReadConfig(tmp.Path() + "missing/config-speex.txt"), -1);
    EXPECT_TRUE(SameSettings(codec.EncoderSettings(), fixed));
}

TEST(CSpeex, UltraWidebandCodesFramesOf640Samples) {
    CSpeex codec;
    // The frame size is 0 until InitEncoder has run.
    EXPECT_EQ(codec.EncoderFrameSize(), 0);
    codec.InitEncoder();
    codec.InitDecoder();
    EXPECT_EQ(codec.EncoderFrameSize(), 640);
    EXPECT_EQ(codec.DecoderFrameSize(), 640);
    codec.FreeEncoder();
    codec.FreeDecoder();
    char packet[16];
    int16_t out[16];
    const std::vector<int16_t> in = Sine(kBlock);
    EXPECT_EQ(codec.Encode(in.data(), kBlock, packet, sizeof packet), 0);  // no encoder any more
    EXPECT_EQ(codec.Decode(packet, sizeof packet, out, 16), 0);
}

TEST(CSpeex, ASineBlockComesBackThroughOnePacket) {
    CSpeex encoder, decoder;
    encoder.InitEncoder();
    decoder.InitDecoder();
    const std::vector<int16_t> in = Sine(kBlock);
    char packet[2000];
    const int bytes = encoder.Encode(in.data(), kBlock, packet, sizeof packet);
    EXPECT_GT(bytes, 100);
    EXPECT_LE(bytes, 450);  // fits its half of a 916-byte stereo datagram
    // Room for four blocks, so that stopping after 3200 samples is due to the packet's end and not
    // to a full buffer.
    std::vector<int16_t> out(12800);
    const int samples = decoder.Decode(packet, bytes, out.data(), static_cast<int>(out.size()));
    ASSERT_EQ(samples, kBlock);  // five frames, then the end of the stream
    out.resize(samples);
    EXPECT_GT(AlignedCorrelation(in, out), 0.9);
    // A second packet through the same objects codes the same way.
    EXPECT_EQ(encoder.Encode(in.data(), kBlock, packet, sizeof packet), bytes);
    EXPECT_EQ(decoder.Decode(packet, bytes, out.data(), kBlock), kBlock);
    // The packet is cut at outMax, and decoding stops at maxSamples.
    EXPECT_EQ(encoder.Encode(in.data(), kBlock, packet, 100), 100);
    // 1000 lies inside the second frame (640 to 1279), so the limit holds to the sample and not
    // just at frame edges.
    EXPECT_EQ(decoder.Decode(packet, bytes, out.data(), 1000), 1000);
}

TEST(CSpeex, APacketLargerThanTheBufferGrowsItAndIsDecodedWhole) {
    CSpeex encoder, decoder;
    encoder.InitEncoder();
    decoder.InitDecoder();
    // 8 * 3200 = 25600 samples, or 40 frames.
    const int count = 8 * kBlock;  // 0.8 s in one stream
    const std::vector<int16_t> in = Sine(count, 300.0);
    std::vector<char> packet(8000);
    const int bytes = encoder.Encode(in.data(), count, packet.data(), 8000);
    // Without a packet above this size the growing of the buffer would not be exercised at all.
    ASSERT_GT(bytes, CSpeex::kBitsBufferBytes);
    // Twice the expected length, so that surplus decoded frames would show in the count.
    std::vector<int16_t> out(2 * count);
    ::testing::internal::CaptureStderr();
    const int samples = decoder.Decode(packet.data(), bytes, out.data(), 2 * count);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, ::testing::HasSubstr("notification: Packet is larger than allocated buffer"));
    ASSERT_EQ(samples, count);
    out.resize(samples);
    EXPECT_GT(AlignedCorrelation(in, out), 0.9);
}

}  // namespace
}  // namespace kelvora
