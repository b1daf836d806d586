// The Speex receiver: datagrams from the codec's encoder over loopback UDP
// fill channel rings 0 and 1 at 16 kHz; other sizes and refused senders
// change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "online/output_stream_engine.h"
#include "support/loopback_peers.h"

namespace kelvora::testing {
namespace {

constexpr int kBlockSamples = 3200;  // 100 ms at the codec's 32 kHz

// One channel's Speex block of a sine of `amplitude`, padded to 450 bytes.
std::string SpeexBlock(double amplitude) {
    std::vector<int16_t> x(kBlockSamples);
    for (int i = 0; i < kBlockSamples; ++i)
        x[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * 440 * i / 32000.0));
    CSpeex encoder;
    encoder.InitEncoder();
    std::string block(450, '\0');
    const int n = encoder.Encode(x.data(), kBlockSamples, block.data(), 450);
    EXPECT_GT(n, 0);
    return block;
}

class SpeexReceiverTest : public OutputStreamEngine {
  protected:
    void SetUp() override {
        OutputStreamEngine::SetUp();
        RecSound& r = engine();
        r.output.format = kFormatNone;
        r.input.format = kFormatSpeex;
        r.inputChannels = 2;
        OwnedSocket probe(net::CreateSocket(net::SocketKind::kUdp));
        ASSERT_TRUE(net::Bind(probe.fd, {kLoopback1, 0}));
        r.input.port = net::LocalEndpoint(probe.fd).port;
        r.allowedPeers.Configure(net::AllowedPeers::Parse("127.0.0.1"), "[recsound]",
                                 "\"[allowed peers]\"");
        r.ResetSession(0);
    }
    void TearDown() override {
        engine().runFlag = 0;
        ShutDownEndpoint(engine().input);
        OutputStreamEngine::TearDown();
    }
    static std::string Datagram() {
        return std::string(16, '\x05') + SpeexBlock(8000) + SpeexBlock(2000);
    }
};

TEST_F(SpeexReceiverTest, ADatagramFillsBothChannelsAtSixteenKilohertz) {
    RecSound& r = engine();
    Start([] { engine().ReceiveSpeexAudio(); });
    ASSERT_TRUE(WaitFor([&] { return r.input.connected == 1; }));
    // A short datagram and one from a refused address change nothing.
    const std::string d = Datagram();
    ASSERT_EQ(d.size(), 916u);
    ASSERT_TRUE(SendDatagramFrom(kLoopback1, r.input.port, d.substr(0, 915)));
    ASSERT_TRUE(SendDatagramFrom(kLoopback2, r.input.port, d));
    ASSERT_TRUE(SendDatagramFrom(kLoopback1, r.input.port, d));
    ASSERT_TRUE(WaitFor([&] { return r.frameCounter >= 10; }));
    sys::SleepMs(50);
    std::lock_guard lock(r.analysisMutex);
    EXPECT_EQ(r.frameCounter, 10);
    EXPECT_EQ(r.ringbuf_reccnt, 1600);
    EXPECT_EQ(r.packetWriteIndex, 1);
    EXPECT_EQ(std::string(r.packetBuffer.begin(), r.packetBuffer.begin() + 916), d);
    double p0 = 0, p1 = 0;
    for (int i = 800; i < 1600; ++i) {
        p0 += std::abs(r.channelRings[0][i]);
        p1 += std::abs(r.channelRings[1][i]);
    }
    EXPECT_GT(p0, 800 * 2000.0);  // a sine of 8000 keeps most of its level
    EXPECT_GT(p1, 800 * 400.0);
    EXPECT_LT(p1, p0 / 2);
    EXPECT_EQ(r.echoRing2[1000], r.channelRings[1][1000]);
}

}  // namespace
}  // namespace kelvora::testing
