// The network audio input: the fsync and julius streams fed to the receiver
// directly, and the receiver thread over loopback with scripted peers (TCP as
// client and as server, UDP with a refused sender).
#include "online/streams/network_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "online/common/sound_sep_socket.h"
#include "online/output_stream_engine.h"
#include "platform/text/japanese_text.h"
#include "speechfiles/label_tier.h"
#include "support/captured_stderr.h"
#include "support/current_folder.h"
#include "support/loopback_peers.h"

namespace kelvora::testing {
namespace {

// Builds packets byte by byte and checks what the receiver makes of them: ring samples, frame
// numbers, utterance slots, labels, log lines and replies. The decoding tests pass bytes to
// InputReceiver::Arrived through Feed, in the test's own thread and under the engine's mutex, so
// they can cut packets where they like. Others run ReceiveAudioInput on a thread against a
// loopback peer and use WaitFor where the engine's state has to catch up. In both kinds Ready sets
// the format and channels before the receiver is made or started.
std::string Int32Bytes(int32_t v) {
    std::string b(4, '\0');
    // The low byte goes first, and * binds before >>, so byte i is shifted down by 8 * i. 800
    // becomes 20 03 00 00 in hex, and -1 becomes four bytes of ff.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(static_cast<uint32_t>(v) >> 8 * i);
    return b;
}

// A wav packet of one channel: frame number, then samples base + i.
std::string WavPacket(int32_t number, int base) {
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
    // The type sits in the last of the four header bytes; 320 bytes of payload bring the packet to
    // 324 whatever its type.
    p[3] = static_cast<char>(type);
    if (type == 0)
        for (int i = 0; i < kFrameSamples; ++i) {
            p[4 + 2 * i] = static_cast<char>((base + i) >> 8 & 0xff);
            p[5 + 2 * i] = static_cast<char>((base + i) & 0xff);
        }
    // As many bytes are replaced as inserted, so the packet keeps its size for a text of up to 320
    // bytes. A shorter text is followed by zero bytes, a full one by nothing that ends it.
    p.replace(4, text.size(), text);
    return p;
}

// A textwav packet of 324 bytes: type, then `body` from byte 4.
std::string TextWavPacket(int32_t type, const std::string& body) {
    std::string p = Int32Bytes(type) + body;
    // A short body is filled up with zeros and a long one is cut, so the size holds for messages
    // as well as audio.
    p.resize(4 + kFrameBytes, '\0');
    return p;
}

// A wav80 packet of two channels: frame number, three angles in radians,
// then interleaved samples base + i and -(base + i).
std::string Wav80Packet(int32_t number, int base, const float (&angles)[3]) {
    std::string p(1024, '\0');
    // The fields are written in place: the number in bytes 6 to 9, the angles in 56 to 67, the
    // samples in 80 to 719. The other bytes stay zero.
    p.replace(6, 4, Int32Bytes(number));
    for (int k = 0; k < 3; ++k) std::memcpy(p.data() + 56 + 4 * k, &angles[k], 4);
    for (int i = 0; i < kFrameSamples; ++i)
        for (int c = 0; c < 2; ++c) {
            const int v = c == 0 ? base + i : -(base + i);
            p[80 + 4 * i + 2 * c] = static_cast<char>(v & 0xff);
            p[81 + 4 * i + 2 * c] = static_cast<char>(v >> 8 & 0xff);
        }
    return p;
}

// A textwav audio packet whose samples all hold `value`.
std::string TextWavAudio(int32_t number, int16_t value) {
    // The braces below make a string of the two bytes given, low byte first; parentheses would
    // mean a count and a fill character.
    std::string samples;
    for (int i = 0; i < kFrameSamples; ++i)
        samples +=
            std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8 & 0xff)};
    return Int32Bytes(number) + samples;
}

uint16_t FreeUdpPort() {
    // Binding to port 0 lets the system pick a free port, which is then read back. The port is not
    // reserved once this returns, and 0 means that the bind failed.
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
    // the body sets it to 1.
    int saved = nLabelTiers;
};

class NetworkInputTest : public OutputStreamEngine {
  protected:
    void SetUp() override {
        OutputStreamEngine::SetUp();
        engine().output.format = kFormatNone;
        engine().inputAsynchronous = 1;
    }
    void TearDown() override {
        RecSound& r = engine();
        // The flag is cleared before the endpoint is shut down, so a receiver woken by the
        // shutdown finds that the run is over.
        r.runFlag = 0;
        ShutDownEndpoint(r.input);
        OutputStreamEngine::TearDown();
    }
    void Ready(int format, int channels = 1) {
        RecSound& r = engine();
        r.input.format = format;
        r.inputChannels = channels;
        // The reset comes last so that it finds the new format and channel count in place.
        r.ResetSession(0);
    }
    static bool Feed(InputReceiver& rx, const std::string& bytes) {
        // Feed and Ring0 take the mutex themselves, so tests call them without holding it. A false
        // result from Arrived means that the stream is to end.
        std::lock_guard lock(engine().analysisMutex);
        return rx.Arrived(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    void StartReceiver() {
        Start([] { engine().ReceiveAudioInput(); });
    }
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
    // 500 bytes are one packet of 324 and 176 bytes of the START packet. The receiver has to keep
    // that remainder until the second call brings the rest.
    ASSERT_TRUE(Feed(rx, stream.substr(0, 500)));
    EXPECT_EQ(r.frameCounter, 1);
    ASSERT_TRUE(Feed(rx, stream.substr(500)));
    EXPECT_EQ(r.frameCounter, 3);
    EXPECT_EQ(Ring0(kFrameSamples + 4), 204);
    EXPECT_EQ(r.echoRing2[2 * kFrameSamples + 4], 304);
    // START and END carry no audio and do not advance the counter. The three audio packets are
    // frame 0, before the START, and frames 1 and 2, inside the utterance.
    EXPECT_EQ(r.utterances[0].startFrame, 1);
    EXPECT_EQ(r.utterances[0].endFrame, 2);
    EXPECT_EQ(r.speechFlags[1], 0);
    // The end puts -7 on the last audio frame; the abort further down puts -5 on its own last
    // frame.
    EXPECT_EQ(r.speechFlags[2], -7);
    EXPECT_EQ(r.uttSlot, 1);
    EXPECT_EQ(r.uttCount, 1);
    // An abort, then a result text that fills the packet without a NUL.
    ASSERT_TRUE(Feed(rx, FsyncPacket(1) + FsyncPacket(0) + FsyncPacket(0) + FsyncPacket(6)));
    // The second START falls at counter 3, so its audio is frames 3 and 4. An aborted utterance
    // uses up its slot too, which takes uttSlot to 2.
    EXPECT_EQ(r.speechFlags[3], 0);
    EXPECT_EQ(r.speechFlags[4], -5);
    EXPECT_EQ(r.uttSlot, 2);
    EXPECT_EQ(r.utterances[0].aborted, 0);
    EXPECT_EQ(r.utterances[1].aborted, 1);
    ASSERT_TRUE(Feed(rx, FsyncPacket(12, 0, "hello")));
    // Without the segment analysis the result labels its segment, and the
    // text goes to the label of the next result slot.
    ASSERT_EQ(labelTiers[0].nLabels, 1);
    EXPECT_FLOAT_EQ(labelTiers[0].ti[0], 0.01f);
    EXPECT_FLOAT_EQ(labelTiers[0].tf[0], 0.01f);  // end frame 2 less the lag of 1
    EXPECT_EQ(labelTiers[0].text1[1], "hello");
    ASSERT_TRUE(Feed(rx, FsyncPacket(12, 0, std::string(320, 'x'))));
    EXPECT_STREQ(r.utterances[0].text, "hello");
    // The packet has no end mark, so the receiver must end the text itself for it to come back
    // with exactly 320 characters. It lands in the aborted slot because results fill the slots in
    // turn.
    EXPECT_EQ(std::string(r.utterances[1].text), std::string(320, 'x'));
    EXPECT_EQ(r.resultSlot, 2);
    EXPECT_EQ(r.lastResultText, std::string(320, 'x'));
    EXPECT_EQ(labelTiers[0].nLabels, 2);
    const std::string out = err.Take();
    EXPECT_NE(out.find("[Paraling] START: frame 1.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Paraling] END: frame 1 2.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Paraling] Abort: frame 3 4.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Paraling] [2][0] Received zelk result: <hello>\n"), std::string::npos);
    // The segment's times are logged before its label is added.
    EXPECT_NE(out.find("[Paraling] Segment [0]: 0.010 - 0.030 s.\n"), std::string::npos) << out;
}

TEST_F(NetworkInputTest, AnFsyncResultRunsTheSegmentAnalysisAndAnswersThePeer) {
    RecSound& r = engine();
    TestTier tier(folder.Path());
    LoopbackAcceptor server;
    r.input.host = "127.0.0.1";
    r.input.port = server.Port();
    r.processSegment = 1;
    r.saveAudioFormat = kFormatWav;
    r.saveAudioDir = folder.Path();
    Ready(kFormatFsync, 2);
    CapturedStderr err;
    StartReceiver();
    ScriptedPeer peer = ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    // The peer sends nothing until the recording is open, so its packets fall within this
    // recording period.
    ASSERT_TRUE(WaitFor([&] { return r.input.connected == 1 && r.recordingOpen == 1; }));
    // Frame 0 comes before the START; the five packets added next are frames 1 to 5 of the
    // utterance.
    std::string stream = FsyncPacket(0, 100) + FsyncPacket(1);
    for (int f = 0; f < 5; ++f) stream += FsyncPacket(0, 1000 * f);
    stream += FsyncPacket(2) + FsyncPacket(12, 0, "yes");
    ASSERT_TRUE(peer.Send(stream));
    // The segment analysis answers the fsync peer with the slot's result line.
    const std::optional<std::string> answer = peer.ReadBytes(324);
    ASSERT_TRUE(answer.has_value());
    // Getting the reply does not prove that the receiver has moved on to the next result slot, so
    // the slot is read only after this wait.
    ASSERT_TRUE(WaitFor([&] { return r.resultSlot == 1; }));
    {
        std::lock_guard lock(r.analysisMutex);
        const std::string line = r.utterances[0].resultText;
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(answer->substr(0, line.size()), line);
        EXPECT_EQ(answer->at(line.size()), '\0');
        EXPECT_STREQ(r.utterances[0].text, "yes");
        EXPECT_EQ(r.lastResultText, "yes");
        EXPECT_EQ(labelTiers[0].nLabels, 0);  // the analysis labels, the receiver does not
    }
    // Both channels' label files begin with the stream's start time (a
    // period that saved no samples drops them when it closes).
    ASSERT_FALSE(r.recording.labelPath2.empty());
    for (const std::string& path : {r.recording.labelPath, r.recording.labelPath2}) {
        const std::string labels = TempFolder::Read(path);
        EXPECT_EQ(labels.rfind("#\t", 0), 0u) << path << "\n" << labels;
        EXPECT_EQ(std::count(labels.begin(), labels.end(), '\n'), 1) << labels;
    }
    const std::string out = err.Take();
    EXPECT_NE(out.find("[Process Segment] "), std::string::npos) << out;
    EXPECT_EQ(out.find("Segment [0]:"), std::string::npos) << out;
}

TEST_F(NetworkInputTest, JuliusChunksMakeUtterancesAndABadCountEndsTheStream) {
    Ready(kFormatJulius);
    RecSound& r = engine();
    InputReceiver rx(r);
    CapturedStderr err;
    // An empty utterance: a count of 0 right after a START.
    std::string samples;
    // This makes 640 bytes, 320 samples with a high byte of 0 and a low byte of i & 0x7f, so
    // sample 163 holds 35.
    for (int i = 0; i < 2 * kFrameSamples; ++i)
        samples += std::string{static_cast<char>(i & 0x7f), 0};
    ASSERT_TRUE(
        Feed(rx, Int32Bytes(static_cast<int32_t>(samples.size())) + samples.substr(0, 301)));
    // The first piece held 301 of the 640 bytes, an odd number, so the cut goes through a sample.
    // The other 339 follow, with the count of 0 that ends the utterance.
    ASSERT_TRUE(Feed(rx, samples.substr(301) + Int32Bytes(0)));
    EXPECT_EQ(r.frameCounter, 2);
    EXPECT_EQ(Ring0(kFrameSamples + 3), (kFrameSamples + 3) & 0x7f);
    EXPECT_EQ(r.utterances[0].startFrame, 0);
    // The end is the frame counter at the closing count, one more than the last frame filled.
    EXPECT_EQ(r.utterances[0].endFrame, 2);
    ASSERT_TRUE(Feed(rx, Int32Bytes(2) + std::string(2, '\0') + Int32Bytes(0)));
    // A single sample completes no frame, so the counter stays at 2 for both start and end.
    EXPECT_EQ(r.utterances[1].startFrame, 2);
    EXPECT_EQ(r.utterances[1].endFrame, 2);  // one sample: the segment is empty
    EXPECT_EQ(r.uttCount, 2);
    EXPECT_FALSE(Feed(rx, Int32Bytes(-1)));
    const std::string out = err.Take();
    EXPECT_NE(out.find("[Julius] START: frame 0.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Julius] END: frame 0 2.\n"), std::string::npos) << out;
}

TEST_F(NetworkInputTest, AJuliusCountBelowZeroClosesTheStreamAndTheEngineReconnects) {
    RecSound& r = engine();
    LoopbackAcceptor server;
    r.input.host = "127.0.0.1";
    r.input.port = server.Port();
    Ready(kFormatJulius);
    CapturedStderr err;
    StartReceiver();
    ScriptedPeer peer = ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    // Two samples are less than a frame, hence the END line with 0 0. Waiting for uttCount makes
    // sure they are decoded before the bad count goes out.
    ASSERT_TRUE(peer.Send(Int32Bytes(4) + std::string(4, '\x01') + Int32Bytes(0)));
    ASSERT_TRUE(WaitFor([&] { return r.uttCount == 1; }));
    ASSERT_TRUE(peer.Send(Int32Bytes(-1)));
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_TRUE(WaitFor([&] { return r.input.connected == 0; }));
    // A second Accept succeeds only if the receiver has connected again by itself.
    ScriptedPeer again = ScriptedPeer::Accept(server);
    EXPECT_TRUE(again.Connected());
    EXPECT_TRUE(WaitFor([&] { return r.input.connected == 1; }));
    EXPECT_NE(err.Take().find("[Julius] END: frame 0 0.\n"), std::string::npos);
}

TEST_F(NetworkInputTest, TextWavTextsBecomeLabelsAndPlayerSlots) {
    Ready(kFormatTextWav);
    RecSound& r = engine();
    TestTier tier(folder.Path());
    InputReceiver rx(r);
    std::string audio;
    // A type of 0 or more means audio and is the frame number; the messages in this test have
    // negative types.
    for (int f = 0; f < 5; ++f) audio += TextWavPacket(f, std::string(kFrameBytes, '\x01'));
    ASSERT_TRUE(Feed(rx, TextWavPacket(-1, Int32Bytes(42) + Int32Bytes(800) + "hello\nworld\n")));
    // The text goes into row 0 before that row counts as a label; nLabels rises only with the -11
    // messages.
    EXPECT_EQ(labelTiers[0].nLabels, 0);
    EXPECT_EQ(labelTiers[0].text1[0], "hello");
    EXPECT_EQ(labelTiers[0].stringColumns[0][0], "42");
    EXPECT_EQ(labelTiers[0].stringColumns[0][1], "world");
    EXPECT_EQ(r.playerUtterances.slots[0].id, 42);
    ASSERT_TRUE(Feed(rx, audio));
    EXPECT_EQ(r.utterances[0].startFrame, 0);
    EXPECT_EQ(r.frameNumbers[4], 4);
    // Each row holds the text and word of a -11 message and the label columns it must give. Column
    // 2 can follow from the word, as in the first row, or from the text alone, as in the next two;
    // in the last it stays empty in spite of the word. The Japanese texts are sent as CP932, not
    // as the UTF-8 of the literals.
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
        // The fields are separated by tabs: 0 and 500 in ms, the text, its kana and the word. The
        // label therefore lasts 0.5 s.
        ASSERT_TRUE(Feed(rx, TextWavPacket(-11, "0\t500\t" + row.text1 + "\tkana\t" + row.word)));
        ASSERT_EQ(labelTiers[0].nLabels, static_cast<int>(k) + 1);
        const auto& c = labelTiers[0].labelColumns[k];
        EXPECT_EQ(c[2], row.label2) << k;
        EXPECT_EQ(c[4], row.label4) << k;
        EXPECT_EQ(c[5], row.label5) << k;
        EXPECT_EQ(labelTiers[0].text2[k], "kana");
    }
    EXPECT_FLOAT_EQ(labelTiers[0].tf[0] - labelTiers[0].ti[0], 0.5f);
    // The end: the slot ends before the write position, 100 frames go by.
    ASSERT_TRUE(Feed(rx, TextWavPacket(-9, "")));
    // The audio was frames 0 to 4, so the slot ends at 4. The 100 pause frames take the write
    // position to 105 frames, and their numbers run on from 5 to 104.
    EXPECT_EQ(r.utterances[0].endFrame, 4);
    EXPECT_EQ(r.ringbuf_reccnt, 105 * kFrameSamples);
    EXPECT_EQ(r.frameCounter, 105);
    EXPECT_EQ(r.frameNumbers[104], 104);
    EXPECT_EQ(r.playerUtterances.receivedCount, 1);
    EXPECT_EQ(r.playerUtterances.slots[1].id, -1);
    // The player plays utterance 42, then stops it.
    ASSERT_TRUE(Feed(rx, TextWavPacket(-2, Int32Bytes(42))));
    // The frames left are end less start plus 102, which gives 106 here and 131 for the 30 frames
    // of the next test.
    EXPECT_EQ(r.playerFramesLeft, 4 + 102);
    EXPECT_EQ(r.playerUtterances.slots[0].status, 2);
    EXPECT_EQ(r.ringbuf_playcnt, 0);
    // The 106 frames left are already below 160, so a larger value is needed to see the stop cut
    // them down.
    r.playerFramesLeft = 500;
    ASSERT_TRUE(Feed(rx, TextWavPacket(-6, "")));
    EXPECT_EQ(r.playerFramesLeft, 160);
    EXPECT_EQ(r.playerUtterances.slots[0].status, 6);
}

TEST_F(NetworkInputTest, ThePlayersPauseAndStopReachTheRecordAndItsMotion) {
    Ready(kFormatTextWav);
    RecSound& r = engine();
    TestTier tier(folder.Path());
    // At debug level 6 the receiver writes testsocketinput.txt to the working folder, so that
    // folder is changed before the first packet.
    CurrentFolder here(folder.Path());
    r.debugLevel = 6;
    FeatExtr& rec = myFeatExtr[0];
    constexpr int S = kFrameSamples;
    // The code below indexes these vectors without a bounds check, so the test stops here if they
    // are too small.
    ASSERT_GE(rec.samples.size(), static_cast<size_t>(r.ringSamples));
    ASSERT_EQ(rec.motion.motiontracks.size(), 64u);
    ASSERT_GT(rec.motion.motiontracks[3].size(), 40u);
    InputReceiver rx(r);
    ASSERT_TRUE(Feed(rx, TextWavPacket(-1, Int32Bytes(42) + Int32Bytes(800) + "hello\nworld\n")));
    std::string audio;
    for (int f = 0; f < 30; ++f) audio += TextWavAudio(f, 1000);
    ASSERT_TRUE(Feed(rx, audio));
    ASSERT_TRUE(Feed(rx, TextWavPacket(-11, "0\t500\thello\tkana\tsurprise")));
    // What the ring and the record hold beyond the utterance is old.
    for (int i = 30 * S; i < 130 * S; ++i) {
        r.channelRings[0][static_cast<size_t>(i)] = 500;
        rec.samples[static_cast<size_t>(i)] = 500;
    }
    // This sample lies just past the 100 pause frames. It must survive the end message, which
    // shows that the silence stops at frame 130.
    r.channelRings[0][130 * S] = 700;
    // This brings the record up to the write position. The test copies nothing after it, so the
    // silence and the fade seen in the record later were put there by the messages.
    while (r.CopyRingFrame()) {
    }
    ASSERT_EQ(rec.samples[29 * S], 1000);
    for (int f = 0; f <= 40; ++f) rec.motion.motiontracks[3][static_cast<size_t>(f)] = 227;

    // The end: the 100 pause frames are silent in the ring and the record.
    ASSERT_TRUE(Feed(rx, TextWavPacket(-9, "")));
    for (int i : {30 * S, 80 * S + 7, 130 * S - 1}) {
        EXPECT_EQ(Ring0(i), 0) << i;
        EXPECT_EQ(rec.samples[static_cast<size_t>(i)], 0) << i;
    }
    EXPECT_EQ(Ring0(130 * S), 700);
    EXPECT_EQ(r.frameNumbers[129], 129);

    // Played, then stopped at play position 0: the fade runs over frames
    // 10-19 and the segment is silent from frame 20 to its end, frame 29.
    ASSERT_TRUE(Feed(rx, TextWavPacket(-2, Int32Bytes(42))));
    EXPECT_EQ(r.playerFramesLeft, 29 + 102);
    ASSERT_TRUE(Feed(rx, TextWavPacket(-6, "")));
    // The gain falls in a straight line over 1600 samples. Sample 15 * S lies 800 samples into the
    // fade, so 1000 has become 500.
    struct Row {
        int sample;
        int16_t value;
    } rows[] = {{10 * S - 1, 1000}, {10 * S, 1000}, {15 * S, 500}, {20 * S, 0}, {29 * S + 159, 0}};
    for (const Row& row : rows) {
        EXPECT_EQ(Ring0(row.sample), row.value) << row.sample;
        EXPECT_EQ(rec.samples[static_cast<size_t>(row.sample)], row.value) << row.sample;
    }
    const FrameTrack& motion = rec.motion.motiontracks[3];
    // The track starts 100 above its rest value of 127 and takes its first step of 10 at frame 10,
    // so it is at 177 by frame 14 and at rest by 19. Frame 30 lies past the segment and keeps 227.
    EXPECT_EQ(motion[9], 227);
    EXPECT_EQ(motion[10], 217);  // a tenth of the way to rest per frame
    EXPECT_EQ(motion[14], 177);
    EXPECT_EQ(motion[19], 127);
    EXPECT_EQ(motion[25], 127);
    EXPECT_EQ(motion[30], 227);
    EXPECT_EQ(rec.motion.motiontracks[4][15], -10000);  // missing stays missing
    // The stop moves the slot's end from 29 to 50. The -6 log line shows 50 as well, so it is
    // written after the change.
    EXPECT_EQ(r.utterances[0].endFrame, 50);

    const std::string log = TempFolder::Read(folder.Path() + "testsocketinput.txt");
    for (const char* line : {"\n-1 received : id [42] dur [800] text [hello] ((0) 0 0)\n",
                             "-11 received : id [42] dur [800] text [hello] kana [kana] label "
                             "[surprise]\n",
                             "-9 received : slot [0] id [42] status [-1] frames [0 29]\n",
                             "-2 received : slot [0] id [42] status [2] frames [0 29]\n",
                             "-6 received : slot [0] id [42] status [6] frames [0 50]\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(NetworkInputTest, DebugLevelsOpenTheirReceiveFilesInTheWorkingFolder) {
    RecSound& r = engine();
    CurrentFolder here(folder.Path());
    r.instanceNo = 3;
    Ready(kFormatWav);
    const std::string kept = folder.Path() + "test-receiveaudiodata-ch3.txt";
    folder.Write("test-receiveaudiodata-ch3.txt", "kept\n");
    struct Row {
        int level;
        const char* file;
    } rows[] = {{2, "test-receiveaudiodata-ch3.txt"},
                {12, "test-receiveaudiodata12-ch3.txt"},
                {5, "test-receiveaudiodata2-ch3.txt"},
                {0, nullptr}};
    for (const Row& row : rows) {
        r.debugLevel = static_cast<int16_t>(row.level);
        // With the run flag at 0 the call opens its debug file and returns without waiting for a
        // peer, so no thread is needed.
        r.runFlag = 0;
        EXPECT_EQ(r.ReceiveAudioInput(), 0);
        if (row.file != nullptr) {
            EXPECT_TRUE(std::filesystem::exists(folder.Path() + row.file)) << row.file;
        }
    }
    int files = 0;
    // Counting by prefix would also reveal a file opened at level 0, as a fourth one.
    for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
        files += e.path().filename().string().starts_with("test-receiveaudiodata");
    EXPECT_EQ(files, 3);
    EXPECT_EQ(TempFolder::Read(kept), "kept\n");  // opened for appending
}

TEST_F(NetworkInputTest, Wav80PacketsOfAKilobyteArriveThroughTheSocket) {
    struct SepSocket {
        SepSocket() { mySoundSepSocket.Construct(); }
        ~SepSocket() { mySoundSepSocket.Destroy(); }
    } sep;
    RecSound& r = engine();
    LoopbackAcceptor server;
    r.input.host = "127.0.0.1";
    r.input.port = server.Port();
    r.inputIcsType = -2;
    mySoundSepSocket[0].headAngleBias = 90;
    Ready(kFormatWav80, 2);
    StartReceiver();
    ScriptedPeer peer = ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    const float still[3] = {0.0f, 0.0f, 0.0f};
    const float turned[3] = {static_cast<float>(std::numbers::pi / 6),
                             static_cast<float>(-std::numbers::pi / 4),
                             static_cast<float>(std::numbers::pi / 2)};
    // A negative frame number writes no samples.
    const std::string stream =
        Wav80Packet(1, 100, still) + Wav80Packet(-1, 200, still) + Wav80Packet(2, 300, turned);
    ASSERT_EQ(stream.size(), 3u * 1024);
    // The pieces of 1000, 1500 and 572 bytes do not end on packet borders. The first stops 24
    // bytes short of a packet, and the second completes two packets and begins the third.
    for (size_t at : {size_t{0}, size_t{1000}, size_t{2500}})
        ASSERT_TRUE(peer.Send(stream.substr(at, at == 0 ? 1000 : at == 1000 ? 1500 : 572)));
    // The packet numbered -1 still counts as a frame, so the counter reaches 3 while frame 1 of
    // the ring stays at 0.
    ASSERT_TRUE(WaitFor([&] { return r.frameCounter == 3; }));
    // The lock is held to the end of the test, so the rings are read directly and not through
    // Ring0.
    std::lock_guard lock(r.analysisMutex);
    EXPECT_EQ(r.channelRings[0][5], 105);
    EXPECT_EQ(r.channelRings[1][5], -105);
    EXPECT_EQ(r.channelRings[0][kFrameSamples + 5], 0);
    EXPECT_EQ(r.channelRings[0][2 * kFrameSamples + 5], 305);
    EXPECT_EQ(r.channelRings[1][2 * kFrameSamples + 5], -305);
    EXPECT_EQ(r.echoRing2[2 * kFrameSamples + 5], -305);
    EXPECT_EQ(r.packetWriteIndex, 3 * 1024);
    // Radians become whole degrees: pi/6 gives 30 and -pi/4 gives -45. Only the third angle has
    // the bias added, 90 + 90 = 180.
    EXPECT_EQ(mySoundSepSocket[0].headAngles[0], 30);
    EXPECT_EQ(mySoundSepSocket[0].headAngles[1], -45);
    EXPECT_EQ(mySoundSepSocket[0].headAngles[2], 180);
}

TEST_F(NetworkInputTest, SsepPacketsAreReceivedButNotDecoded) {
    Ready(kFormatSsep);
    RecSound& r = engine();
    InputReceiver rx(r);
    // These are three whole packets of 324 bytes. They are taken without ending the stream, yet no
    // counter moves.
    ASSERT_TRUE(Feed(rx, std::string(3 * (kFrameBytes + 4), '\x11')));
    EXPECT_EQ(r.frameCounter, 0);
    EXPECT_EQ(r.ringbuf_reccnt, 0);
    EXPECT_EQ(r.frameNumbers[0], 0);
}

TEST_F(NetworkInputTest, AWavStreamFillsTheRingAndEndsWithItsPeriod) {
    RecSound& r = engine();
    LoopbackAcceptor server;
    r.input.host = "127.0.0.1";
    r.input.port = server.Port();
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
    // 100 bytes are less than a packet, so this piece cannot give a frame until the rest has come.
    ASSERT_TRUE(peer.Send(stream.substr(0, 100)));
    ASSERT_TRUE(peer.Send(stream.substr(100)));
    ASSERT_TRUE(WaitFor([&] { return r.frameCounter == 3; }));
    EXPECT_EQ(Ring0(2 * kFrameSamples + 9), 3009);
    // The sender counts from 1 and its number is stored as it came, so entry 2, the third frame,
    // holds 3.
    EXPECT_EQ(r.frameNumbers[2], 3);
    // The index counts bytes, not packets: three packets make 972.
    EXPECT_EQ(r.packetWriteIndex, static_cast<int32_t>(stream.size()));
    // The stream ends: input not connected, the period's files closed, and
    // the receiver connects again.
    peer.Close();
    ASSERT_TRUE(WaitFor([&] { return r.input.connected == 0 && r.recordingOpen == 0; }));
    EXPECT_EQ(r.processingActive, 0);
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
    // The receiver speaks first on this format. Channels are numbered from 1 and each is followed
    // by a comma, the last one too.
    EXPECT_EQ(peer.ReadUntil("\n"), std::optional<std::string>("channels=1,2,\n"));
}

TEST_F(NetworkInputTest, AsServerTheReceiverTakesATcpSender) {
    RecSound& r = engine();
    // The test sets a port but no host, and the receiver then waits for a peer instead of
    // connecting to one.
    r.input.port = FreePort();  // free a moment ago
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
    // A UDP input counts as connected before any sender is known. A datagram sent before this
    // point could be lost, as the socket might not be bound yet.
    ASSERT_TRUE(WaitFor([&] { return r.input.connected == 1; }));
    // The refused datagram goes out before the accepted one, so a frame from it would normally
    // take place 0 in the ring.
    ASSERT_TRUE(SendDatagramFrom(kLoopback2, r.input.port, WavPacket(1, 100)));
    ASSERT_TRUE(SendDatagramFrom(kLoopback1, r.input.port, WavPacket(2, 200)));
    // The wait accepts more than one frame, so a wrongly taken datagram fails the checks below
    // instead of running out the wait. The pause after it gives a late frame time to show.
    ASSERT_TRUE(WaitFor([&] { return r.frameCounter >= 1; }));
    sys::SleepMs(50);
    EXPECT_EQ(r.frameCounter, 1);
    EXPECT_EQ(Ring0(7), 207);
    EXPECT_EQ(r.frameNumbers[0], 2);
}

}  // namespace
}  // namespace kelvora::testing
