// The array engine's monitor player: the fill of one buffer as a plain
// function with a set wall clock, and the player on the recording backend.
#include "online/arraysocket/array_monitor_player.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "online/arraysocket/array_socket.h"
#include "platform/audio/recording_device.h"
#include "platform/clock/clock.h"

namespace kelvora {
namespace {

constexpr int64_t kBaseSeconds = 1700000000;

// The sample of array channel `channel` (1-based) at ring position p.
int16_t MonitorSampleOf(int channel, int p) {
    return static_cast<int16_t>(channel * 1000 + p % 500);
}

class MonitorPlayerFillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        myArraySocket.Construct();
        myBeamformer.Construct();
    }
    void TearDown() override {
        myBeamformer.Destroy();
        myArraySocket.Destroy();
    }
    // `channels` array channels with 200 slots of data stamped 10 ms apart;
    // the player at slot `playerSlot`.
    ArraySocket& Engine(int channels, int playerSlot = 10) {
        ArraySocket& s = *myArraySocket;
        s.Sock_NChannels = channels;
        s.AllocBuffers();
        for (int c = 0; c < channels; ++c)
            for (int p = 0; p < 200 * 160; ++p)
                s.rings[static_cast<size_t>(c)][static_cast<size_t>(p)] = MonitorSampleOf(c + 1, p);
        for (int k = 0; k < 200; ++k) {
            const int64_t ms = k * 10;
            s.slotSeconds[static_cast<size_t>(k)] = static_cast<int32_t>(kBaseSeconds + ms / 1000);
            s.slotMillis[static_cast<size_t>(k)] = static_cast<int16_t>(ms % 1000);
        }
        s.ringWriteCounter = 200 * 160;
        s.processedCounter = 200 * 160;
        s.audioConnected = 1;
        s.playerPosition = playerSlot * 160;
        return s;
    }
    // The wall time at which slot `slot` is `latencyMs` old.
    static clock::WallTime AtLatency(int slot, int latencyMs) {
        const int64_t ms = slot * 10 + latencyMs;
        return {kBaseSeconds + ms / 1000, static_cast<int>(ms % 1000)};
    }
    std::array<int16_t, 320> Fill(ArraySocket& s, clock::WallTime now, int callbacks = 0) {
        std::array<int16_t, 320> out{};
        out.fill(-1);
        FillPlayerBuffer(s, callbacks, now, out.data());
        return out;
    }
};

TEST_F(MonitorPlayerFillTest, TheSelectionChoosesWhatEachSidePlays) {
    struct Case {
        int channels;
        int selection;
        int left;  // expected channel, 0 silence
        int right;
    };
    const Case cases[] = {
        {8, 3, 3, 3},  // one array channel on both sides
        {8, 0, 1, 8},  // eight or more: the first and the eighth
        {4, 0, 1, 2},  // fewer: the first and the second
        {1, 0, 1, 1},  // one channel on both sides
        {2, 5, 0, 0},  // a channel that is not received plays silence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, selection " +
                     std::to_string(c.selection));
        ArraySocket& s = Engine(c.channels);
        s.audioPlayerChannel = c.selection;
        const auto out = Fill(s, AtLatency(10, 300));
        for (int i = 0; i < 160; ++i) {
            const int p = 10 * 160 + i;
            ASSERT_EQ(out[2 * i], c.left == 0 ? 0 : MonitorSampleOf(c.left, p)) << i;
            ASSERT_EQ(out[2 * i + 1], c.right == 0 ? 0 : MonitorSampleOf(c.right, p)) << i;
        }
        EXPECT_EQ(s.playerPosition.load(), 11 * 160);
    }
}

TEST_F(MonitorPlayerFillTest, GainIsClampedAndAPlayerAtTheLimitPlaysSilence) {
    ArraySocket& s = Engine(1);
    s.audioPlayerChannel = 1;
    s.audioPlayerGain = 2.0f;
    s.rings[0][10 * 160] = 20000;
    s.rings[0][10 * 160 + 1] = -20000;
    s.rings[0][10 * 160 + 2] = 300;
    auto out = Fill(s, AtLatency(10, 300));
    EXPECT_EQ(out[0], 32000);
    EXPECT_EQ(out[2], -32000);
    EXPECT_EQ(out[4], 600);
    s.playerPosition = 200 * 160;  // at the limit: no data
    out = Fill(s, AtLatency(10, 300));
    EXPECT_EQ(out, (std::array<int16_t, 320>{}));
    EXPECT_EQ(s.playerPosition.load(), 200 * 160);
}

TEST_F(MonitorPlayerFillTest, ASlotOlderThanTheRingPlaysAsSilenceAndIsMarkedEmpty) {
    ArraySocket& s = Engine(2);
    s.audioPlayerChannel = 1;
    const auto out = Fill(s, AtLatency(10, 21000));
    EXPECT_EQ(out, (std::array<int16_t, 320>{}));
    EXPECT_EQ(s.slotSeconds[10], 0);
    EXPECT_EQ(s.rings[1][10 * 160 + 5],
              MonitorSampleOf(2, 10 * 160 + 5));  // only the first channel
}

TEST_F(MonitorPlayerFillTest, OnceAMinuteThePositionMovesTowardsTheDelay) {
    struct Case {
        int playerSlot;  // the slot the player is at, 100 the newest
        int expectedSlot;
    };
    // Slot k is (100 - k) x 10 ms old; delay 300 keeps 150..250 ms.
    const Case cases[] = {{50, 75}, {95, 85}, {80, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playerSlot);
        ArraySocket& s = Engine(1, c.playerSlot);
        s.audioPlayerChannel = 1;
        s.audioPlayerDelay = 300;
        int callbacks = 6000;
        std::array<int16_t, 320> out{};
        FillPlayerBuffer(s, callbacks, AtLatency(100, 0), out.data());
        EXPECT_EQ(callbacks, 0);
        EXPECT_EQ(out[0], MonitorSampleOf(1, c.expectedSlot * 160));
        EXPECT_EQ(s.playerPosition.load(), (c.expectedSlot + 1) * 160);
        const int latency = (100 - c.expectedSlot) * 10;
        EXPECT_GE(latency, 150);
        EXPECT_LE(latency, 250);
    }
}

TEST_F(MonitorPlayerFillTest, SeparatedOutputsPlayOnlyWhereTheirChannelRuns) {
    ArraySocket& s = Engine(2);
    s.soundSepChannels = 1;
    s.audioPlayerChannel = -1;
    myBeamformer[0].outRing.assign(static_cast<size_t>(s.ringLength), 1234);
    myBeamformer[1].outRing.assign(static_cast<size_t>(s.ringLength), 999);
    s.separatedCounter[0] = 100 * 160;
    const auto out = Fill(s, AtLatency(10, 300));
    for (int i = 0; i < 160; ++i) {
        ASSERT_EQ(out[2 * i], 1234);
        ASSERT_EQ(out[2 * i + 1], 0);  // separation channel 1 does not run
    }
}

}  // namespace
}  // namespace kelvora

namespace kelvora {
namespace {

// The player on the recording backend, paced by the settable clock: what it
// plays is the input 440 Hz sine, "[audio player delay]" behind the newest
// packet, on both sides.
TEST_F(MonitorPlayerFillTest, TheRecordingBackendPlaysTheChannelDelayedOnBothSides) {
    const char* before = std::getenv("KELVORA_AUDIO");
    const std::string saved = before != nullptr ? before : "";
    setenv("KELVORA_AUDIO", "recording", 1);
    clock::ManualClock manual(1000);
    clock::ManualWallClock wall(kBaseSeconds + 2, 0);  // slot 200 is now
    audio::recording::Clear();
    ArraySocket& s = Engine(1);
    for (int p = 0; p < 200 * 160; ++p)
        s.rings[0][static_cast<size_t>(p)] =
            static_cast<int16_t>(10000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * p / 16000.0));
    s.audioPlayerChannel = 1;
    s.audioPlayerDelay = 300;
    s.playerPosition = 200 * 160 - 300 * 16;  // as a connection sets it
    ::testing::internal::CaptureStdout();
    ArrayPlayer player;
    ASSERT_EQ(player.Open(16000, 320, 160), 0);
    player.Prime();
    for (int k = 0; k < 12; ++k) {
        manual.Advance(10);
        ASSERT_TRUE(audio::recording::WaitIdle());
    }
    player.Close();
    const std::string out = ::testing::internal::GetCapturedStdout();
    setenv("KELVORA_AUDIO", saved.c_str(), 1);
    EXPECT_NE(out.find("audio player closing 1.\naudio player closing 2.\n"), std::string::npos);
    EXPECT_NE(out.find("audio player closing 7.\nplayer closed\n"), std::string::npos);
    const auto kept = audio::recording::KeptOutputs();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].channels, 2);
    const std::string& bytes = kept[0].bytes;
    ASSERT_GE(bytes.size(), 640u * 8);
    // Two primed silent blocks, then the ring from 300 ms behind its end.
    EXPECT_EQ(bytes.substr(0, 1280), std::string(1280, '\0'));
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.data() + 1280);
    for (int j = 0; j < 160 * 6; ++j) {
        const int16_t expected = s.rings[0][static_cast<size_t>(200 * 160 - 300 * 16 + j)];
        ASSERT_EQ(samples[2 * j], expected) << j;
        ASSERT_EQ(samples[2 * j + 1], expected) << j;
    }
}

}  // namespace
}  // namespace kelvora
