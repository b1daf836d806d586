// Play-selection packets of the opened waveform and the view's stop packet.
#include "online/streams/play_selection_packets.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/record/feat_extr.h"
#include "online/engine/output_packets.h"
#include "online/output_stream_engine.h"

namespace kelvora::testing {
namespace {

// Calls the engine's packet functions directly, one packet at a time and without a sender thread,
// and reads the result at a loopback player. SendPacketToPlayer answers 0 for audio sent, 1 when
// it sent the end packet instead and -1 without a player. Sample i of the waveform is 3i - 5000
// and the second channel is its negative, so an expected value follows from its position alone.
// The fixture selects frames 10 up to 20 of a 40-frame waveform, and the tests call Prepare before
// they connect the player.
int16_t WaveSample(int i) {
    return static_cast<int16_t>(3 * i - 5000);
}

class PlaySelectionPacketsTest : public OutputStreamEngine {
  protected:
    // The base SetUp runs first, since the selection and the waveform are laid over the state it
    // leaves.
    void SetUp() override {
        OutputStreamEngine::SetUp();
        RecSound& r = engine();
        r.playSelectionMode = 1;
        r.selectionStartFrame = 10;
        r.selectionEndFrame = 20;
        FeatExtr& rec = myFeatExtr[0];
        ResizeSignalBuffers(rec, 40 * kFrameSamples);
        // The 6400 samples run from -5000 to 3 x 6399 - 5000 = 14197, so neither channel overflows
        // int16 and no two samples of a channel are equal.
        for (int i = 0; i < 40 * kFrameSamples; ++i) {
            rec.samples[static_cast<size_t>(i)] = WaveSample(i);
            rec.samples2[static_cast<size_t>(i)] = static_cast<int16_t>(-WaveSample(i));
        }
    }
    // The playback check is installed outside the fixture and would outlive it. Removing it here
    // also covers a test that stops early at an ASSERT.
    void TearDown() override {
        InstallPlaybackCheck(nullptr);
        OutputStreamEngine::TearDown();
    }
    ScriptedPeer ConnectPlayer() {
        RecSound& r = engine();
        r.output.sock = ConnectFrom(kLoopback1, server_.Port());
        r.output.connected = 1;
        return ScriptedPeer::Accept(server_);
    }
    LoopbackAcceptor server_;
};

// Packets count from the start of the selection, so frame 12 carries 12 - 10 = 2. The two channels
// alternate sample by sample: the first sample of channel one is at byte 4, that of channel two at
// byte 6.
TEST_F(PlaySelectionPacketsTest, WavFramesCarryTheirSelectionNumberAndEndWithMinusNine) {
    RecSound& r = engine();
    r.outputChannels = 2;
    Prepare();
    EXPECT_EQ(r.SendPacketToPlayer(12), -1);  // no player yet
    ScriptedPeer player = ConnectPlayer();
    ASSERT_TRUE(player.Connected());
    EXPECT_EQ(r.SendPacketToPlayer(12), 0);
    const std::optional<std::string> p = player.ReadBytes(4 + 2 * kFrameBytes);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(Int32At(*p, 0), 2);
    EXPECT_EQ(Int16At(*p, 4), WaveSample(12 * kFrameSamples));
    EXPECT_EQ(Int16At(*p, 6), -WaveSample(12 * kFrameSamples));
    // The last two bytes, at offset 642, hold channel two of the frame's last sample, 13 x 160 - 1
    // = 2079.
    EXPECT_EQ(Int16At(*p, 4 + 2 * kFrameBytes - 2), -WaveSample(13 * kFrameSamples - 1));

    // The end frame is exclusive: 20 already gives the end packet, and so does 25, beyond it.
    for (int frame : {20, 25}) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(r.SendPacketToPlayer(frame), 1);
        const std::optional<std::string> end = player.ReadBytes(4 + 2 * kFrameBytes);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(Int32At(*end, 0), kEndPacket);
        // The end packet keeps the full length of an audio packet, with zeros for samples, so a
        // player that reads fixed-size packets stays in step.
        EXPECT_EQ(end->substr(4), std::string(2 * kFrameBytes, '\0'));
    }
}

// Frame 11 lies inside the selection, so only the playback check can end it here.
TEST_F(PlaySelectionPacketsTest, AWavSelectionEndsWhenTheViewNoLongerPlays) {
    RecSound& r = engine();
    Prepare();
    ScriptedPeer player = ConnectPlayer();
    ASSERT_TRUE(player.Connected());
    InstallPlaybackCheck([] { return false; });
    EXPECT_EQ(r.SendPacketToPlayer(11), 1);
    const std::optional<std::string> end = player.ReadBytes(4 + kFrameBytes);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(Int32At(*end, 0), kEndPacket);
    // textwav ends only at the selection's end.
    r.output.format = kFormatTextWav;
    // The check still answers false, yet frame 11 goes out with number 11 - 10 = 1. The format is
    // read at the time of the call, so changing it on an open connection takes effect at once.
    EXPECT_EQ(r.SendPacketToPlayer(11), 0);
    const std::optional<std::string> p = player.ReadBytes(4 + kFrameBytes);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(Int32At(*p, 0), 1);
}

// One call yields two pieces: a 4-byte count in bytes, 640, and then 320 samples without any frame
// number.
TEST_F(PlaySelectionPacketsTest, JuliusSendsACountPacketThenTwentyMilliseconds) {
    RecSound& r = engine();
    r.output.format = kFormatJulius;
    Prepare();
    ScriptedPeer player = ConnectPlayer();
    ASSERT_TRUE(player.Connected());
    EXPECT_EQ(r.SendPacketToPlayer(6), 0);
    const std::optional<std::string> count = player.ReadBytes(4);
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(Int32At(*count, 0), 640);
    const std::optional<std::string> p = player.ReadBytes(640);
    ASSERT_TRUE(p.has_value());
    // Frame numbers count 20 ms units: frame 6 starts at sample 6 x 320.
    EXPECT_EQ(Int16At(*p, 0), WaveSample(6 * 320));
    // Frame 6 covers samples 1920 to 2239, which are frames 12 and 13 in units of 10 ms.
    EXPECT_EQ(Int16At(*p, 638), WaveSample(6 * 320 + 319));
    EXPECT_TRUE(player.ExpectSilence(50));
}

// The wav stop packet holds seconds at byte 4, milliseconds at 8, channels at 12 and the sample
// rate at 14. The textwav one has the same length but only zeros after its type.
TEST_F(PlaySelectionPacketsTest, TheStopPacketCarriesTimeAndFormatForWavAndNothingForTextwav) {
    RecSound& r = engine();
    r.outputChannels = 2;
    Prepare();
    r.SendStopPacket();  // not connected: nothing
    ScriptedPeer player = ConnectPlayer();
    ASSERT_TRUE(player.Connected());
    // Fixing the clock lets the time fields be compared exactly.
    clock::ManualWallClock wall(1700000042, 17);
    r.SendStopPacket();
    const std::optional<std::string> wav = player.ReadBytes(4 + 2 * kFrameBytes);
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(Int32At(*wav, 0), kStopPacket);
    EXPECT_EQ(Int32At(*wav, 4), 1700000042);
    EXPECT_EQ(Int16At(*wav, 8), 17);
    EXPECT_EQ(Int16At(*wav, 12), 2);      // channels
    EXPECT_EQ(Int32At(*wav, 14), 16000);  // Hz
    r.output.format = kFormatTextWav;
    r.SendStopPacket();
    const std::optional<std::string> text = player.ReadBytes(4 + 2 * kFrameBytes);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(Int32At(*text, 0), kStopPacket);
    EXPECT_EQ(text->substr(4), std::string(2 * kFrameBytes, '\0'));
    // Two calls gave two packets; nothing may trail them.
    EXPECT_TRUE(player.ExpectSilence(50));
}

}  // namespace
}  // namespace kelvora::testing
