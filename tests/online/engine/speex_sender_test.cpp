// The Speex sender's own-voice mode: the engine's echo-cancelled voice in
// 916-byte datagrams to a loopback UDP peer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "online/common/speex_codec.h"
#include "online/output_stream_engine.h"

namespace kelvora::testing {
namespace {

class SpeexSenderTest : public OutputStreamEngine {
  protected:
    // A UDP peer on 127.0.0.1 with an ephemeral port, and the main engine
    // sending Speex to it.
    void OpenPeer() {
        peer_.fd = net::CreateSocket(net::SocketKind::kUdp);
        ASSERT_TRUE(net::Bind(peer_.fd, {kLoopback1, 0}));
        RecSound& r = engine();
        r.output.format = kFormatSpeex;
        r.output.host = "127.0.0.1";
        r.output.port = net::LocalEndpoint(peer_.fd).port;
    }
    // The next datagram within 5 s; empty when none came.
    std::string Receive() {
        if (net::WaitReadable(peer_.fd, kPeerWaitMs) != 1) return {};
        std::string d(2000, '\0');
        const long n = net::ReceiveFrom(peer_.fd, d.data(), d.size(), nullptr);
        d.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return d;
    }
    OwnedSocket peer_;
};

TEST_F(SpeexSenderTest, OwnVoiceGoesOutAsTwoIdenticalBlocksWithAZeroHeader) {
    OpenPeer();
    RecSound& r = engine();
    r.echoCanceller = 1;
    Prepare();
    for (size_t i = 0; i < r.echoRing1.size(); ++i)
        r.echoRing1[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 16000.0));
    r.outputReadPos = 0;
    r.echoPos = 2 * 1600;  // two datagrams' worth
    Start([] { engine().SendSpeexAudio(); });
    CSpeex decoder;
    decoder.InitDecoder();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const std::string d = Receive();
        ASSERT_EQ(d.size(), 916u);
        EXPECT_EQ(d.substr(0, 16), std::string(16, '\0'));
        EXPECT_EQ(d.substr(16, 450), d.substr(466, 450));
        std::vector<int16_t> out(25600 / 2);
        EXPECT_EQ(decoder.Decode(d.data() + 16, 450, out.data(), static_cast<int>(out.size())),
                  3200);
    }
    EXPECT_TRUE(WaitFor([&] { return r.outputReadPos == 3200; }));
    EXPECT_EQ(r.output.connected, 1);
}

TEST_F(SpeexSenderTest, WithoutTheCancellerTheQueuedPacketsAreRelayed) {
    OpenPeer();
    RecSound& r = engine();
    r.input.format = kFormatSpeex;  // the queue holds 916-byte entries
    Prepare();
    for (size_t i = 0; i < 2 * 916; ++i) r.packetBuffer[i] = static_cast<uint8_t>(i * 13);
    r.packetReadIndex = 0;
    r.packetWriteIndex = 2;
    Start([] { engine().SendSpeexAudio(); });
    for (size_t k = 0; k < 2; ++k) {
        const std::string d = Receive();
        ASSERT_EQ(d.size(), 916u);
        EXPECT_EQ(d, std::string(r.packetBuffer.begin() + static_cast<long>(k * 916),
                                 r.packetBuffer.begin() + static_cast<long>((k + 1) * 916)));
    }
    EXPECT_TRUE(WaitFor([&] { return r.packetReadIndex == 2; }));
    EXPECT_EQ(net::WaitReadable(peer_.fd, 50), 0);  // nothing more
}

}  // namespace
}  // namespace kelvora::testing
