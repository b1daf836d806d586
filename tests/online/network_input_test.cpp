// The network audio input: the fsync and julius streams fed to the receiver
// directly, and the receiver thread over loopback with scripted peers (TCP as
// client and as server, UDP with a refused sender).
#include "online/network_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "online/output_stream_engine.h"
#include "platform/text/japanese_text.h"
#include "speechfiles/label_tier.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"

namespace kelvora::testing {
namespace {

// Lowest byte first, whatever the host's byte order. The cast to unsigned makes the shift of
// negative values well defined: 800 gives 20 03 00 00 in hex, and -9 gives f7 ff ff ff.
std::string Int32Bytes(int32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(static_cast<uint32_t>(v) >> 8 * i);
    return b;
}

// A wav packet of one channel: frame number, then samples base + i.
std::string WavPacket(int32_t number, int base) {
    // Samples go low byte first, the reverse of `FsyncPacket`. The packet has 4 + 320 = 324 bytes.
    std::string p = Int32Bytes(number);
    for (int i = 0; i < kFrameSamples; ++i) {
        const int v = base + i;
        p += static_cast<char>(v & 0xff);
        p += static_cast<char>(v >> 8 & 0xff);
    }
    return p;
}

// An fsync packet of `type`; audio carries big-endian samples base + i.
std::string FsyncPacket(uint8_t type, int base = 0, const std::string& text = "") {
    std::string p(4 + kFrameBytes, '\0');
    // The type is the last of the four header bytes; the others stay 0.
    p[3] = static_cast<char>(type);
    if (type == 0)
        for (int i = 0; i < kFrameSamples; ++i) {
            p[4 + 2 * i] = static_cast<char>((base + i) >> 8 & 0xff);
            p[5 + 2 * i] = static_cast<char>((base + i) & 0xff);
        }
    // Replaces as many bytes as it inserts, so the length stays 324 for texts of up to 320 bytes.
    // A shorter text is followed by zeros, one of exactly 320 by nothing.
    p.replace(4, text.size(), text);
    return p;
}

// A textwav packet of 324 bytes: type, then `body` from byte 4.
std::string TextWavPacket(int32_t type, const std::string& body) {
    std::string p = Int32Bytes(type) + body;
    // Pads a short body with zeros and cuts a long one.
    p.resize(4 + kFrameBytes, '\0');
    return p;
}

// Port 0 lets the system choose. The socket closes on return, which frees the port for the
// receiver to bind; 0 means that the bind failed.
uint16_t FreeUdpPort() {
    OwnedSocket s(net::CreateSocket(net::SocketKind::kUdp));
    if (!net::Bind(s.fd, {kLoopback1, 0})) return 0;
    return net::LocalEndpoint(s.fd).port;
}

// Label tier 0 for the engine's labels while the test runs.
struct TestTier {
    explicit TestTier(const std::string& folder) {
        nLabelTiers = 1;
        labelTiers[0].CreateNew("in", folder, 0.0, 100);
    }
    ~TestTier() {
        labelTiers[0].Free();
        nLabelTiers = saved;
    }
    // Member initialisers run before the constructor's body, so this holds the count from before
    // it became 1.
    int saved = nLabelTiers;
};

// The tests reach the receiver in two ways. `Feed` hands bytes to an `InputReceiver` on the test's
// own thread, so results can be checked at once and packets split at chosen bytes. `StartReceiver`
// runs the engine's receiving loop on another thread against loopback peers, and there the tests
// must wait for a state before they check it. `Ready` comes before either, after which the session
// starts from frame 0.
class NetworkInputTest : public OutputStreamEngine {
  protected:
    void SetUp() override {
        OutputStreamEngine::SetUp();
        engine().output.format = kFormatNone;
        engine().inputAsynchronous = 1;
    }
    // A thread waiting in a socket call does not look at the flag, so the input endpoint is shut
    // down as well before the base fixture takes the engine apart.
    void TearDown() override {
        RecSound& r = engine();
        r.runFlag = 0;
        ShutDownEndpoint(r.input);
        OutputStreamEngine::TearDown();
    }
    void Ready(int format, int channels = 1) {
        RecSound& r = engine();
        r.input.format = format;
        r.inputChannels = channels;
        r.ResetSession(0);
    }
    // Holds the analysis lock around `Arrived`. The result is false when the stream cannot go on,
    // as after a bad julius count.
    static bool Feed(InputReceiver& rx, const std::string& bytes) {
        std::lock_guard lock(engine().analysisMutex);
        return rx.Arrived(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    void StartReceiver() {
        Start([] { engine().ReceiveAudioInput(); });
    }
    // Takes the lock because the receiver thread may be writing. The index counts samples: sample
    // i of frame f is at f * kFrameSamples + i.
    static int16_t Ring0(int i) {
        std::lock_guard lock(engine().analysisMutex);
        return engine().channelRings[0][static_cast<size_t>(i)];
    }
};

TEST_F(NetworkInputTest, FsyncMarksAnUtteranceAndTakesItsResult) {
    Ready(kFormatFsync);
    RecSound& r = engine();
    TestTier tier(folder.Path());
    InputReceiver rx(r);
    CapturedStderr err;
    // Audio in pieces that split the packets: whole packets are decoded only.
    const std::string stream = FsyncPacket(0, 100) + FsyncPacket(1) + FsyncPacket(0, 200) +
                               FsyncPacket(0, 300) + FsyncPacket(2);
    // 500 bytes are one packet of 324 and 176 bytes of the next, so one frame is decoded and the
    // rest waits for the next call.
    ASSERT_TRUE(Feed(rx, stream.substr(0, 500)));
    EXPECT_EQ(r.frameCounter, 1);
    ASSERT_TRUE(Feed(rx, stream.substr(500)));
    EXPECT_EQ(r.frameCounter, 3);
    // Frame 1 was sent with base 200, so its sample 4 is 204; the next line finds frame 2, base
    // 300, in the echo ring too.
    EXPECT_EQ(Ring0(kFrameSamples + 4), 204);
    EXPECT_EQ(r.echoRing2[2 * kFrameSamples + 4], 304);
    // One frame came before the START, so the utterance begins at frame 1. Its end is the last
    // frame received, 2, while the counter already stands at 3.
    EXPECT_EQ(r.utterances[0].startFrame, 1);
    EXPECT_EQ(r.utterances[0].endFrame, 2);
    EXPECT_EQ(r.speechFlags[1], 0);
    EXPECT_EQ(r.speechFlags[2], -7);
    EXPECT_EQ(r.uttSlot, 1);
    EXPECT_EQ(r.uttCount, 1);
    // An abort, then a result text that fills the packet without a NUL.
    ASSERT_TRUE(Feed(rx, FsyncPacket(1) + FsyncPacket(0) + FsyncPacket(0) + FsyncPacket(6)));
    EXPECT_EQ(r.speechFlags[3], 0);
    // An aborted utterance is marked -5 on its last frame where a finished one has -7, yet it uses
    // up a slot all the same.
    EXPECT_EQ(r.speechFlags[4], -5);
    EXPECT_EQ(r.uttSlot, 2);
    ASSERT_TRUE(Feed(rx, FsyncPacket(12, 0, "hello")));
    // Without the segment analysis the result labels its segment, and the
    // text goes to the label of the next result slot.
    ASSERT_EQ(labelTiers[0].nLabels, 1);
    EXPECT_FLOAT_EQ(labelTiers[0].ti[0], 0.01f);
    EXPECT_FLOAT_EQ(labelTiers[0].tf[0], 0.01f);  // end frame 2 less the lag of 1
    EXPECT_EQ(labelTiers[0].text1[1], "hello");
    ASSERT_TRUE(Feed(rx, FsyncPacket(12, 0, std::string(320, 'x'))));
    EXPECT_STREQ(r.utterances[0].text, "hello");
    EXPECT_EQ(std::string(r.utterances[1].text), std::string(320, 'x'));
    // Results fill the slots in order of arrival, so the second text went to slot 1 although that
    // utterance was aborted.
    EXPECT_EQ(r.resultSlot, 2);
    EXPECT_EQ(r.lastResultText, std::string(320, 'x'));
    EXPECT_EQ(labelTiers[0].nLabels, 2);
    const std::string out = err.Take();
    EXPECT_NE(out.find("[Paraling] START: frame 1.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Paraling] END: frame 1 2.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Paraling] Abort: frame 3 4.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Paraling] [2][0] Received zelk result: <hello>\n"), std::string::npos);
}

TEST_F(NetworkInputTest, JuliusChunksMakeUtterancesAndABadCountEndsTheStream) {
    Ready(kFormatJulius);
    RecSound& r = engine();
    InputReceiver rx(r);
    CapturedStderr err;
    // An empty utterance: a count of 0 right after a START.
    std::string samples;
    for (int i = 0; i < 2 * kFrameSamples; ++i)
        samples += std::string{static_cast<char>(i & 0x7f), 0};
    // A chunk is a byte count, here 640, and then the samples. The cut after 301 sample bytes
    // falls inside a sample and before the first whole frame.
    ASSERT_TRUE(
        Feed(rx, Int32Bytes(static_cast<int32_t>(samples.size())) + samples.substr(0, 301)));
    ASSERT_TRUE(Feed(rx, samples.substr(301) + Int32Bytes(0)));
    EXPECT_EQ(r.frameCounter, 2);
    EXPECT_EQ(Ring0(kFrameSamples + 3), (kFrameSamples + 3) & 0x7f);
    EXPECT_EQ(r.utterances[0].startFrame, 0);
    // For julius the end is the frame counter, one past the last frame; the fsync end is the last
    // frame itself.
    EXPECT_EQ(r.utterances[0].endFrame, 2);
    ASSERT_TRUE(Feed(rx, Int32Bytes(2) + std::string(2, '\0') + Int32Bytes(0)));
    EXPECT_EQ(r.utterances[1].startFrame, 2);
    EXPECT_EQ(r.utterances[1].endFrame, 2);  // one sample: the segment is empty
    EXPECT_EQ(r.uttCount, 2);
    // A negative count leaves no way to find the next chunk, so the receiver reports the stream as
    // ended.
    EXPECT_FALSE(Feed(rx, Int32Bytes(-1)));
    const std::string out = err.Take();
    EXPECT_NE(out.find("[Julius] START: frame 0.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Julius] END: frame 0 2.\n"), std::string::npos) << out;
}

TEST_F(NetworkInputTest, TextWavTextsBecomeLabelsAndPlayerSlots) {
    Ready(kFormatTextWav);
    RecSound& r = engine();
    TestTier tier(folder.Path());
    InputReceiver rx(r);
    std::string audio;
    // A type of 0 or more marks audio and is its frame number; the negative types carry texts and
    // commands.
    for (int f = 0; f < 5; ++f) audio += TextWavPacket(f, std::string(kFrameBytes, '\x01'));
    ASSERT_TRUE(Feed(rx, TextWavPacket(-1, Int32Bytes(42) + Int32Bytes(800) + "hello\nworld\n")));
    // The text is stored in row 0 ahead of its label, so the tier's count is still 0.
    EXPECT_EQ(labelTiers[0].nLabels, 0);
    EXPECT_EQ(labelTiers[0].text1[0], "hello");
    EXPECT_EQ(labelTiers[0].stringColumns[0][0], "42");
    EXPECT_EQ(labelTiers[0].stringColumns[0][1], "world");
    EXPECT_EQ(r.playerUtterances.slots[0].id, 42);
    ASSERT_TRUE(Feed(rx, audio));
    EXPECT_EQ(r.utterances[0].startFrame, 0);
    EXPECT_EQ(r.frameNumbers[4], 4);
    struct Row {
        std::string text1, word, label2, label4, label5;
    } rows[] = {
        {"oh", "surprise", "su", "2", "1"},
        {text::Utf8ToCp932("ハハハ"), "", "wr", "2", "1"},
        {text::Utf8ToCp932("フフフフ"), "", "wr", "2", "2"},
        {text::Utf8ToCp932("えっと"), "surprise", "", "2", "1"},
    };
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row& row = rows[k];
        // The fields are separated by tabs. The first two are times in milliseconds: 0 and 500
        // give the label length of 0.5 s checked below.
        ASSERT_TRUE(Feed(rx, TextWavPacket(-11, "0\t500\t" + row.text1 + "\tkana\t" + row.word)));
        ASSERT_EQ(labelTiers[0].nLabels, static_cast<int>(k) + 1);
        const auto& c = labelTiers[0].labelColumns[k];
        // The word "surprise" gives "su" for "oh" but nothing for the last row's text, and the two
        // laughs give "wr" without any word.
        EXPECT_EQ(c[2], row.label2) << k;
        EXPECT_EQ(c[4], row.label4) << k;
        EXPECT_EQ(c[5], row.label5) << k;
        EXPECT_EQ(labelTiers[0].text2[k], "kana");
    }
    EXPECT_FLOAT_EQ(labelTiers[0].tf[0] - labelTiers[0].ti[0], 0.5f);
    // The end: the slot ends before the write position, 100 frames go by.
    ASSERT_TRUE(Feed(rx, TextWavPacket(-9, "")));
    EXPECT_EQ(r.utterances[0].endFrame, 4);
    // The 5 audio frames and the 100 added at the end make 105, and the frame numbers run on
    // through the added ones up to 104.
    EXPECT_EQ(r.ringbuf_reccnt, 105 * kFrameSamples);
    EXPECT_EQ(r.frameCounter, 105);
    EXPECT_EQ(r.frameNumbers[104], 104);
    EXPECT_EQ(r.playerUtterances.receivedCount, 1);
    EXPECT_EQ(r.playerUtterances.slots[1].id, -1);
    // The player plays utterance 42, then stops it.
    ASSERT_TRUE(Feed(rx, TextWavPacket(-2, Int32Bytes(42))));
    EXPECT_EQ(r.playerFramesLeft, 4 + 102);
    EXPECT_EQ(r.playerUtterances.slots[0].status, 2);
    EXPECT_EQ(r.ringbuf_playcnt, 0);
    // Set well above 160 so that the stop is seen to lower it.
    r.playerFramesLeft = 500;
    ASSERT_TRUE(Feed(rx, TextWavPacket(-6, "")));
    EXPECT_EQ(r.playerFramesLeft, 160);
    EXPECT_EQ(r.playerUtterances.slots[0].status, 6);
}

TEST_F(NetworkInputTest, SsepPacketsAreReceivedButNotDecoded) {
    Ready(kFormatSsep);
    RecSound& r = engine();
    InputReceiver rx(r);
    ASSERT_TRUE(Feed(rx, std::string(3 * (kFrameBytes + 4), '\x11')));
    EXPECT_EQ(r.frameCounter, 0);
    EXPECT_EQ(r.ringbuf_reccnt, 0);
    // Had the bytes been read as a frame number, 0x11111111 would stand here.
    EXPECT_EQ(r.frameNumbers[0], 0);
}

TEST_F(NetworkInputTest, AWavStreamFillsTheRingAndEndsWithItsPeriod) {
    RecSound& r = engine();
    LoopbackAcceptor server;
    r.input.host = "127.0.0.1";
    r.input.port = server.Port();
    // With saving on, the connection also opens a recording, so the test can see the period's
    // files open and close.
    r.saveAudioFormat = kFormatWav;
    r.saveAudioDir = folder.Path();
    Ready(kFormatWav);
    StartReceiver();
    ScriptedPeer peer = ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    ASSERT_TRUE(WaitFor([&] { return r.input.connected == 1 && r.recordingOpen == 1; }));
    EXPECT_TRUE(std::filesystem::exists(r.firstFilePath));
    std::string stream;
    for (int f = 1; f <= 3; ++f) stream += WavPacket(f, 1000 * f);
    ASSERT_TRUE(peer.Send(stream.substr(0, 100)));
    ASSERT_TRUE(peer.Send(stream.substr(100)));
    ASSERT_TRUE(WaitFor([&] { return r.frameCounter == 3; }));
    EXPECT_EQ(Ring0(2 * kFrameSamples + 9), 3009);
    EXPECT_EQ(r.frameNumbers[2], 3);
    // For this format the index counts bytes: 3 packets of 324 make 972.
    EXPECT_EQ(r.packetWriteIndex, static_cast<int32_t>(stream.size()));
    // The stream ends: input not connected, the period's files closed, and
    // the receiver connects again.
    peer.Close();
    ASSERT_TRUE(WaitFor([&] { return r.input.connected == 0 && r.recordingOpen == 0; }));
    EXPECT_EQ(r.processingActive, 0);
    // A second accept succeeds only if the receiver went back to connecting after the stream
    // ended.
    ScriptedPeer again = ScriptedPeer::Accept(server);
    EXPECT_TRUE(again.Connected());
    EXPECT_TRUE(WaitFor([&] { return r.input.connected == 1; }));
}

TEST_F(NetworkInputTest, AnArrayPeerIsAskedForItsChannels) {
    RecSound& r = engine();
    LoopbackAcceptor server;
    r.input.host = "127.0.0.1";
    r.input.port = server.Port();
    Ready(kFormatArray, 2);
    StartReceiver();
    ScriptedPeer peer = ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    // Channels are numbered from 1 in the request, and a comma follows each one, the last
    // included.
    EXPECT_EQ(peer.ReadUntil("\n"), std::optional<std::string>("channels=1,2,\n"));
}

TEST_F(NetworkInputTest, AsServerTheReceiverTakesATcpSender) {
    RecSound& r = engine();
    // No host is set, so the receiver listens on this port instead of connecting.
    r.input.port = FreeUdpPort();  // free for TCP too on loopback in practice
    Ready(kFormatWav);
    StartReceiver();
    ScriptedPeer peer = ScriptedPeer::Connect(r.input.port);
    ASSERT_TRUE(peer.Connected());
    ASSERT_TRUE(peer.Send(WavPacket(1, 500)));
    ASSERT_TRUE(WaitFor([&] { return r.frameCounter == 1; }));
    EXPECT_EQ(Ring0(5), 505);
}

TEST_F(NetworkInputTest, UdpDatagramsOfARefusedSenderChangeNothing) {
    RecSound& r = engine();
    r.input.port = FreeUdpPort();
    r.input.socketType = kUdpSocket;
    r.allowedPeers.Configure(net::AllowedPeers::Parse("127.0.0.1"), "[recsound]",
                             "\"[allowed peers]\"");
    Ready(kFormatWav);
    CapturedStderr err;
    StartReceiver();
    // For UDP this state needs no peer; waiting for it keeps the datagrams from being sent before
    // the socket is there.
    ASSERT_TRUE(WaitFor([&] { return r.input.connected == 1; }));
    // The refused datagram goes first, so that a frame from it would take ring position 0 and be
    // seen in the checks below.
    ASSERT_TRUE(SendDatagramFrom(kLoopback2, r.input.port, WavPacket(1, 100)));
    ASSERT_TRUE(SendDatagramFrom(kLoopback1, r.input.port, WavPacket(2, 200)));
    // Waiting for at least 1 rather than exactly 1 leaves a wrongly accepted second frame to the
    // equality check after the pause.
    ASSERT_TRUE(WaitFor([&] { return r.frameCounter >= 1; }));
    sys::SleepMs(50);
    EXPECT_EQ(r.frameCounter, 1);
    // 207 is base 200 plus 7, so the only frame came from the allowed sender.
    EXPECT_EQ(Ring0(7), 207);
    EXPECT_EQ(r.frameNumbers[0], 2);
}

}  // namespace
}  // namespace kelvora::testing
