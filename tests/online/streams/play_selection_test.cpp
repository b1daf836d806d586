// Playing a selection of the opened waveform to the main engine's player.
#include "online/streams/play_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/record/feat_extr.h"
#include "online/engine/engine_timers.h"
#include "online/engine/motion_timing.h"
#include "online/engine/output_packets.h"
#include "online/output_stream_engine.h"
#include "platform/timer/manual_timer_driver.h"
#include "speechfiles/label_tier.h"

namespace kelvora::testing {
namespace {

// Sends stretches of an opened waveform with SendSelectionToPlayer and follows what reaches a
// loopback player. For textwav one call delivers everything: texts, audio and end packet. For wav
// the call sends only a start marker and starts the engine's packet timer, which then sends a
// frame at a time until the selection ends. Label tiers, utterance id and timer are state outside
// the fixture, so TearDown resets the tiers and the timer, and the tests compare ids relative to
// their first value.
constexpr size_t kTextPacket = 324;

class PlaySelectionTest : public OutputStreamEngine {
  protected:
    // The engine's rings, then the opened waveform: 100 frames, sample i = i.
    void PrepareWave() {
        // The engine's rings are prepared before the waveform is filled. With 16000 samples the
        // largest value is 15999, which fits int16, so a sample's value is its index.
        Prepare();
        FeatExtr& rec = myFeatExtr[0];
        ResizeSignalBuffers(rec, 100 * kFrameSamples);
        rec.nstotal = 100 * kFrameSamples;
        for (int i = 0; i < rec.nstotal; ++i)
            rec.samples[static_cast<size_t>(i)] = static_cast<int16_t>(i);
    }
    // The timer is stopped before the base class tears down and before the driver member is
    // destroyed, also when a test failed while it was still running.
    void TearDown() override {
        StopEngineTimer(engine().audioPacketTimer);
        labelTiers[0].Free();
        nLabelTiers = 0;
        OutputStreamEngine::TearDown();
    }
    ScriptedPeer ConnectPlayer() { return ConnectEndpoint(engine().output, server_); }
    // Timer time moves only with Advance, so the wav packets don't depend on the speed of the
    // machine.
    timer::ManualTimerDriver driver;
    LoopbackAcceptor server_;
};

// The text after the int32 fields of a text packet, up to its first zero byte.
std::string TextAt(const std::string& packet, size_t at) {
    // Text packets have a fixed length; c_str() ends the string at the first zero and drops the
    // padding.
    return std::string(packet.c_str() + at);
}

// Start and length are in samples: 800 is frame 5, and 3200 is 20 frames or 200 ms. The label from
// 0.1 s to 0.2 s lies wholly inside, so its texts are sent.
TEST_F(PlaySelectionTest, ATextWavPlayerGetsTextsAudioAndTheEndPacketInOrder) {
    RecSound& r = engine();
    r.output.format = kFormatTextWav;
    PrepareWave();
    ScriptedPeer player = ConnectPlayer();
    ASSERT_TRUE(player.Connected());
    LabelTier& t = labelTiers[0];
    t.Allocate(4);
    t.nLabels = 1;
    t.ti[0] = 0.1f;
    t.tf[0] = 0.2f;
    t.text1[0] = "hello";
    t.text2[0] = "world";
    t.labelColumns[0][1] = "neutral";
    nLabelTiers = 1;
    // The id keeps counting across tests, so only its change is predictable.
    const int32_t firstId = playerUtteranceId;
    // 0.05 s .. 0.25 s: the label lies inside.
    ASSERT_EQ(SendSelectionToPlayer(800, 3200), 0);
    std::optional<std::string> p = player.ReadBytes(kTextPacket);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(Int32At(*p, 0), -1);
    EXPECT_EQ(Int32At(*p, 4), firstId);
    // The first text packet gives the id, the length in ms and the label's first text, closed by a
    // line feed.
    EXPECT_EQ(Int32At(*p, 8), 200);
    EXPECT_EQ(TextAt(*p, 12), "hello\n");
    p = player.ReadBytes(kTextPacket);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(Int32At(*p, 0), -11);
    // The second packet holds tab-separated columns. Its times cover the selection and count from
    // its start, hence 0 and 200 and not the label's 100 and 200.
    EXPECT_EQ(TextAt(*p, 4), "0\t200\thello\tworld\tneutral\n");
    for (int n = 0; n < 20; ++n) {
        p = player.ReadBytes(4 + kFrameBytes);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(Int32At(*p, 0), n);
        // The packet number restarts at 0 while the samples come from frame 5 on: packet 3 starts
        // at sample 8 x 160 = 1280.
        EXPECT_EQ(Int16At(*p, 4), (5 + n) * kFrameSamples);
    }
    p = player.ReadBytes(kTextPacket);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(Int32At(*p, 0), -2);
    EXPECT_EQ(Int32At(*p, 4), firstId);
    // The texts and the end packet share one id, which then goes up by one for the next selection.
    EXPECT_EQ(playerUtteranceId, firstId + 1);

    // Without a label inside: empty texts; the next id.
    ASSERT_EQ(SendSelectionToPlayer(4000, 1600), 0);
    p = player.ReadBytes(kTextPacket);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(Int32At(*p, 4), firstId + 1);
    EXPECT_EQ(TextAt(*p, 12), "\n");
    p = player.ReadBytes(kTextPacket);
    ASSERT_TRUE(p.has_value());
    // Samples 4000 to 5600 start at 0.25 s, after the label's end. The tabs stay, so the number of
    // columns doesn't depend on the label.
    EXPECT_EQ(TextAt(*p, 4), "0\t100\t\t\t\n");
    for (int n = 0; n < 10; ++n) ASSERT_TRUE(player.ReadBytes(4 + kFrameBytes).has_value());
    p = player.ReadBytes(kTextPacket);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(Int32At(*p, 0), -2);
    EXPECT_EQ(Int32At(*p, 4), firstId + 1);
}

TEST_F(PlaySelectionTest, NoPlayerOrAnEmptySelectionGivesMinusOne) {
    RecSound& r = engine();
    PrepareWave();
    EXPECT_EQ(SendSelectionToPlayer(0, 1600), -1);
    ScriptedPeer player = ConnectPlayer();
    ASSERT_TRUE(player.Connected());
    EXPECT_EQ(SendSelectionToPlayer(0, 0), -1);
    // Starts exactly at the signal's end, so nothing remains after cutting the length to the
    // signal.
    EXPECT_EQ(SendSelectionToPlayer(100 * kFrameSamples, 1600), -1);  // past the signal
    EXPECT_TRUE(player.ExpectSilence(30));
    // A refused selection must not leave the packet timer running.
    EXPECT_EQ(r.audioPacketTimer.id, 0);
}

// The type -2 that closes a textwav selection opens a wav one, with seconds at byte 4 and
// milliseconds at byte 8.
TEST_F(PlaySelectionTest, AWavPlayerGetsTheStartMarkerThenTheTimerWalksTheSelection) {
    RecSound& r = engine();
    r.outputChannels = 2;
    PrepareWave();
    ScriptedPeer player = ConnectPlayer();
    ASSERT_TRUE(player.Connected());
    clock::ManualWallClock wall(1700000000, 250);
    r.runFlag = 1;
    r.playSelectionMode = 1;
    // The length is cut to the signal: frames 98 and 99.
    ASSERT_EQ(SendSelectionToPlayer(98 * kFrameSamples, 10 * kFrameSamples), 0);
    // Ten frames are asked for from frame 98 of 100, so the end is cut to 100 and two frames are
    // left.
    EXPECT_EQ(r.selectionStartFrame, 98);
    EXPECT_EQ(r.selectionEndFrame, 100);
    std::optional<std::string> p = player.ReadBytes(4 + 2 * kFrameBytes);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(Int32At(*p, 0), -2);
    EXPECT_EQ(Int32At(*p, 4), 1700000000);
    EXPECT_EQ(Int16At(*p, 8), 250);
    // Read and record position both move to the start of the selection, 98 x 160 = 15680.
    EXPECT_EQ(r.outputReadPos, 98 * kFrameSamples);
    EXPECT_EQ(r.ringbuf_reccnt, 98 * kFrameSamples);
    EXPECT_NE(r.audioPacketTimer.id, 0);
    // One step of 50 ms is enough for both frames and the end packet, after which the timer has
    // stopped itself.
    driver.Advance(50);
    for (int n : {0, 1, kEndPacket}) {
        p = player.ReadBytes(4 + 2 * kFrameBytes);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(Int32At(*p, 0), n);
    }
    EXPECT_EQ(r.audioPacketTimer.id, 0);
    r.runFlag = 0;
}

}  // namespace
}  // namespace kelvora::testing
