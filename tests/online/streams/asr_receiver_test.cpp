// The recogniser result receiver: julius, lurva and zelk results fed to the
// reader block by block, a zelk result waiting for its utterance, malformed
// blocks, and the receiver thread over loopback.
#include "online/streams/asr_receiver.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "online/output_stream_engine.h"
#include "speechfiles/label_tier.h"
#include "support/captured_stderr.h"

namespace kelvora::testing {
namespace {

// Feeds recogniser output to an AsrResultReader block by block and, in the last test, runs the
// receiver thread against a loopback peer. Results show up in the shared engine: resultSlot
// advances as a result is completed, utterances holds the texts, and lurva results also write to
// the global label tiers. The format has to be set before the reader or the thread starts. A
// reader may keep unfinished bytes between Feed calls, so the split-block tests feed one reader
// throughout.
class AsrReceiverTest : public OutputStreamEngine {
  protected:
    void SetUp() override {
        OutputStreamEngine::SetUp();
        RecSound& r = engine();
        r.output.format = kFormatNone;
        r.ResetSession(0);
        // The tiers and their count are globals that outlive the fixture, so the old count is kept
        // for TearDown. In the lurva tests tier 0 belongs to "operator" and tier 1 to "visitor".
        savedTiers_ = nLabelTiers;
        nLabelTiers = 2;
        for (int t = 0; t < 2; ++t) labelTiers[t].CreateNew("asr", folder.Path(), 0.0, 100);
    }
    void TearDown() override {
        RecSound& r = engine();
        // Cleared before the endpoint is shut down, so that a thread woken by the shutdown already
        // sees zero.
        r.runFlag = 0;
        ShutDownEndpoint(r.asr);
        for (int t = 0; t < 2; ++t) labelTiers[t].Free();
        nLabelTiers = savedTiers_;
        OutputStreamEngine::TearDown();
    }
    static void Feed(AsrResultReader& reader, const std::string& block) {
        reader.Arrived(block.data(), block.size());
    }
    // Builds a 324-byte packet: the type in byte 3, then up to 320 bytes of text padded with
    // zeros. A 400-byte text is cut to 320 and leaves no terminating zero.
    static std::string ZelkPacket(uint8_t type, const std::string& text) {
        std::string p(324, '\0');
        p[3] = static_cast<char>(type);
        p.replace(4, std::min<size_t>(text.size(), 320), text.substr(0, 320));
        return p;
    }
    int savedTiers_ = 0;
};

TEST_F(AsrReceiverTest, AJuliusResultSplitOverTwoBlocksIsTakenOnce) {
    RecSound& r = engine();
    r.asr.format = kAsrFormatJulius;
    CapturedStderr err;
    AsrResultReader reader(r);
    // The block ends inside the end marker, so no result may be taken yet. The newline before the
    // marker stays part of the text.
    Feed(reader, "pass1_best: x\nsentence1:  <s> hello world </s>\n=== begin for");
    EXPECT_EQ(r.resultSlot, 0);
    Feed(reader, "ced alignment ===\nrest");
    EXPECT_EQ(r.resultSlot, 1);
    EXPECT_STREQ(r.utterances[0].text, "<s> hello world </s>\n");
    EXPECT_EQ(reader.Pending(), "\nrest");
    // A 600-byte text is cut to 511; a marker inside the offset gives an empty text.
    Feed(reader, "sentence1:  " + std::string(600, 'a') + "=== begin forced alignment ===");
    EXPECT_EQ(std::string(r.utterances[1].text), std::string(511, 'a'));
    Feed(reader, "sentence1:=== begin forced alignment ===");
    EXPECT_STREQ(r.utterances[2].text, "");
    // The empty result took a slot too.
    EXPECT_EQ(r.resultSlot, 3);
}

TEST_F(AsrReceiverTest, LurvaAsrLinesWriteLabelsOfTheRolesTier) {
    RecSound& r = engine();
    r.asr.format = kAsrFormatLurva;
    r.frameSamples = 160;
    r.sampleRate = 16000.0f;
    r.analysisLag = 1;
    r.utterances[0].startFrame = 100;
    r.utterances[0].endFrame = 251;
    AsrResultReader reader(r);
    // A "partial" line fills the text of the next label but advances neither nLabels nor
    // resultSlot; the "end" line does both.
    Feed(reader, "<ASR> 12.5 visitor \xe3\x81\x88\xe3\x81\xa3\xe3\x81\xa8 partial\n");
    EXPECT_EQ(r.labelTierIndex, 1);
    EXPECT_EQ(labelTiers[1].nLabels, 0);
    EXPECT_EQ(r.resultSlot, 0);
    EXPECT_EQ(labelTiers[1].text1[0], "\x82\xa6\x82\xc1\x82\xc6");  // CP932
    Feed(reader, "<ASR> 12.5 visitor \xe3\x81\x88\xe3\x81\xa3\xe3\x81\xa8 end\n<ASR> dropped");
    EXPECT_EQ(labelTiers[1].nLabels, 1);
    // A frame is 160 / 16000 = 0.01 s, so start frame 100 gives 1.0. The end is 2.5, frame 250,
    // one before endFrame with a lag of 1.
    EXPECT_FLOAT_EQ(labelTiers[1].ti[0], 1.0f);
    EXPECT_FLOAT_EQ(labelTiers[1].tf[0], 2.5f);
    EXPECT_EQ(r.resultSlot, 1);
    EXPECT_STREQ(r.utterances[0].text, "\x82\xa6\x82\xc1\x82\xc6");
    // Unlike julius input, the unfinished line after the result is not kept for the next block.
    EXPECT_EQ(reader.Pending(), "");
    EXPECT_EQ(labelTiers[0].nLabels, 0);
}

TEST_F(AsrReceiverTest, LurvaTurnLinesCountTheRolesTurns) {
    RecSound& r = engine();
    r.asr.format = kAsrFormatLurva;
    AsrResultReader reader(r);
    Feed(reader, "<TURN> 1.0 operator true\n");
    Feed(reader, "<TURN> 1.5 operator true\n");
    EXPECT_EQ(r.inUtterance, 2);
    EXPECT_EQ(r.labelTierIndex, 0);
    // One false takes the count from 2 straight to 0.
    Feed(reader, "<TURN> 2.0 operator false\n");
    EXPECT_EQ(r.inUtterance, 0);
    // Without an earlier true, a false gives -1, so the next true only reaches 0.
    Feed(reader, "<TURN> 2.0 visitor false\n");
    EXPECT_EQ(r.inUtterance2, -1);
    Feed(reader, "<TURN> 2.0 visitor true\n");
    EXPECT_EQ(r.inUtterance2, 0);
}

TEST_F(AsrReceiverTest, MalformedBlocksAreSkipped) {
    RecSound& r = engine();
    // The row with embedded zeros passes its length, since construction from a plain literal would
    // stop at the first zero. The zelk row is one byte short of a packet.
    const struct {
        int format;
        std::string block;
    } rows[] = {
        {kAsrFormatLurva, "<ASR>"},
        {kAsrFormatLurva, "<ASR> 1.0 visitor"},
        {kAsrFormatLurva, "<TURN> x"},
        {kAsrFormatLurva, "<TURN>" + std::string(5000, 'w')},
        {kAsrFormatLurva, std::string("<ASR> \0\0\0 a b c", 16)},
        {kAsrFormatJulius, "=== begin forced alignment ===sentence1:"},
        {kAsrFormatJulius, std::string(3000, '=')},
        {kAsrFormatZelk, std::string(323, '\x0c')},
    };
    r.runFlag = 1;
    CapturedStderr err;
    for (const auto& row : rows) {
        r.asr.format = row.format;
        // A new reader for each row keeps leftover bytes from reaching the next one.
        AsrResultReader reader(r);
        Feed(reader, row.block);
        EXPECT_EQ(r.resultSlot, 0) << row.block.substr(0, 40);
    }
    r.runFlag = 0;
}

TEST_F(AsrReceiverTest, AZelkResultWaitsForItsUtterance) {
    RecSound& r = engine();
    r.asr.format = kAsrFormatZelk;
    r.runFlag = 1;
    CapturedStderr err;
    AsrResultReader reader(r);
    const std::string packet = ZelkPacket(12, std::string(400, 'z'));
    Feed(reader, packet.substr(0, 323));  // 323 bytes wait
    EXPECT_EQ(reader.Pending().size(), 323u);
    // The Feed below blocks until uttSlot passes the result's slot, so another thread has to
    // advance it.
    std::thread closer([&] {
        sys::SleepMs(50);
        std::lock_guard lock(r.analysisMutex);
        r.uttSlot = 1;  // the input closes utterance 0
    });
    // Completes the first packet and appends one of unknown type, which is reported and consumed
    // without taking a slot.
    Feed(reader, packet.substr(323) + ZelkPacket(3, ""));
    closer.join();
    EXPECT_EQ(r.resultSlot, 1);
    EXPECT_EQ(std::string(r.utterances[0].text), std::string(320, 'z'));
    EXPECT_EQ(reader.Pending(), "");
    EXPECT_NE(err.Take().find("[Asr] Error in Asr packet. (Unknown header type)\n"),
              std::string::npos);
}

TEST_F(AsrReceiverTest, TheReceiverTakesResultsFromItsPeerAndReconnects) {
    RecSound& r = engine();
    LoopbackAcceptor server;
    r.asr.format = kAsrFormatJulius;
    r.asr.host = "127.0.0.1";
    r.asr.port = server.Port();
    Start([] { engine().ReceiveAsr(); });
    ScriptedPeer peer = ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    ASSERT_TRUE(WaitFor([&] { return r.asr.connected == 1; }));
    ASSERT_TRUE(peer.Send("sentence1:  yes=== begin forced alignment ==="));
    ASSERT_TRUE(WaitFor([&] { return r.resultSlot == 1; }));
    {
        // The receiver thread is still running, so the text is read under the lock.
        std::lock_guard lock(r.analysisMutex);
        EXPECT_STREQ(r.utterances[0].text, "yes");
    }
    peer.Close();
    ASSERT_TRUE(WaitFor([&] { return r.asr.connected == 0; }));
    ScriptedPeer again = ScriptedPeer::Accept(server);
    EXPECT_TRUE(again.Connected());
}

}  // namespace
}  // namespace kelvora::testing
