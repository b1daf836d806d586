// The sound-separation player: the mix of one buffer from rings, packet
// records and a wall clock set by the test, the dropping of old blocks, the
// latency correction about once a minute, and the player on the null and
// recording sound backends.
#include "online/soundsep/sound_sep_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>

#include "online/sound_sep_fixture.h"
#include "online/tracker/tracker_renderer.h"
#include "platform/audio/recording_device.h"
#include "platform/clock/clock.h"
#include "support/current_folder.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::SoundSepFixture;

constexpr int kPlayerBlock = 160;
constexpr int64_t kNowSec = 1700000000;
constexpr int kNowMs = 500;
constexpr int kPlayBlock = 1500;  // the block the tests play

int playMode = 1;

// A record that holds no data.
PacketInfo EmptyRecord() {
    PacketInfo r{};
    r.packetIndex = -1;
    return r;
}

// A socket with the cycle's buffers, streaming, and the wall clock standing
// at kNowSec.kNowMs; the play channel mode is playMode.
class SoundSepPlayerTest : public ::testing::Test {
  protected:
    SoundSepPlayerTest() {
        AllocateSoundSepBuffers(s);
        PrepareSoundSepPlayerBuffers(s);
        s.started = 1;
        s.audioConnected = 1;
        s.playerRunning = 1;
        s.channels = 2;
        s.playerGain = 1.0f;
        s.playPos = kPlayBlock * kPlayerBlock;
        s.ring_ch_reccnt[0] = (kPlayBlock + 20) * kPlayerBlock;
        playMode = 1;
        saved_ = trackerPlayChannelMode;
        trackerPlayChannelMode = [] { return playMode; };
    }
    ~SoundSepPlayerTest() override { trackerPlayChannelMode = saved_; }

    // Block b of channel c: a packet `ageMs` old with its range, focus and
    // counter, and samples value(n).
    template <class Value>
    void SetBlock(int c, int b, int ageMs, int range, int focus, int packetIndex, Value value) {
        PacketInfo& r = s.packetInfo[c][b];
        const int64_t at = kNowSec * 1000 + kNowMs - ageMs;
        r.seconds = static_cast<int32_t>(at / 1000);
        r.ms = static_cast<int16_t>(at % 1000);
        r.range = static_cast<int16_t>(range);
        r.flagFocus = static_cast<int16_t>(focus);
        r.packetIndex = packetIndex;
        for (int n = 0; n < kPlayerBlock; ++n) s.channelRing[c][b * kPlayerBlock + n] = value(n);
    }
    void SetAge(int c, int b, int ageMs) {
        SetBlock(c, b, ageMs, 1000, 1, b, [](int) { return int16_t{0}; });
    }

    const std::vector<int16_t>& Play() {
        s.FillPlayerBlock(0);
        return s.playerBuffers[0];
    }

    SoundSepFixture fixture;
    SoundSepSocket& s = SoundSepFixture::Socket();
    clock::ManualWallClock wall{kNowSec, kNowMs};

  private:
    int (*saved_)() = nullptr;
};

int16_t A(int n) {
    return static_cast<int16_t>(1000 + 37 * n);
}
int16_t B(int n) {
    return static_cast<int16_t>(-700 + 11 * n);
}

// The player's limit, computed apart: +-32000, else truncated toward zero.
int16_t Limit(double v) {
    return static_cast<int16_t>(std::trunc(std::fmax(-32000.0, std::fmin(32000.0, v))));
}

TEST_F(SoundSepPlayerTest, MonoMixWeighsFocusedChannelsByTheirDistance) {
    struct Case {
        int range0, range1;
        float gain;
        double weight0, weight1;
    };
    const Case cases[] = {
        {500, 3000, 1.0f, 0.5, 2.0},  // gains 0.5 and 2.0
        {500, 3000, 1.5f, 0.5, 2.0},
        {0, 1200, 1.0f, 0.5, 1.2},     // range 0: raised to 0.5
        {250, 2000, 20.0f, 0.5, 2.0},  // past the limit
    };
    for (const Case& k : cases) {
        s.playPos = kPlayBlock * kPlayerBlock;
        s.playerGain = k.gain;
        SetBlock(0, kPlayBlock, 150, k.range0, 1, 9, A);
        SetBlock(1, kPlayBlock, 150, k.range1, 1, 9, B);
        SetBlock(2, kPlayBlock, 150, 1000, 0, 9,
                 [](int) { return int16_t{9000}; });  // not in focus
        const std::vector<int16_t>& out = Play();
        for (int n = 0; n < kPlayerBlock; ++n) {
            const int16_t expected = Limit(k.gain * (k.weight0 * A(n) + k.weight1 * B(n)) / 2);
            ASSERT_EQ(out[2 * n], expected) << k.range0 << " " << n;
            ASSERT_EQ(out[2 * n + 1], expected) << k.range0 << " " << n;
        }
        EXPECT_EQ(s.playPos, (kPlayBlock + 1) * kPlayerBlock);
    }
}

TEST_F(SoundSepPlayerTest, StereoSidesUseChannelsZeroAndOne) {
    playMode = 2;
    s.playerGain = 2.0f;
    SetBlock(0, kPlayBlock, 150, 0, 1, 9, A);     // gain 0 counts as 1
    SetBlock(1, kPlayBlock, 150, 1500, 0, 9, B);  // focus does not matter here
    const std::vector<int16_t>& out = Play();
    for (int n = 0; n < kPlayerBlock; ++n) {
        ASSERT_EQ(out[2 * n], Limit(2.0 * A(n))) << n;
        ASSERT_EQ(out[2 * n + 1], Limit(2.0 * (B(n) * 1.5))) << n;
    }
}

TEST_F(SoundSepPlayerTest, StereoWithOneChannelPlaysTheLeftValueOnTheRight) {
    playMode = 2;
    s.channels = 1;
    SetBlock(0, kPlayBlock, 150, 500, 1, 9, A);
    const std::vector<int16_t>& out = Play();
    for (int n = 0; n < kPlayerBlock; ++n) {
        ASSERT_EQ(out[2 * n], Limit(0.5 * A(n))) << n;
        ASSERT_EQ(out[2 * n + 1], Limit(0.5 * A(n))) << n;
    }
}

TEST_F(SoundSepPlayerTest, WithTheRendererTheMonoModeStillPlaysTheMonoMix) {
    s.hrtfMode = 1;
    s.rendererPosition[0] = (kPlayBlock + 10) * kPlayerBlock;
    SetBlock(0, kPlayBlock, 150, 1000, 1, 9, A);
    std::fill(s.renderedLeft[0].begin(), s.renderedLeft[0].end(), int16_t{5000});
    const std::vector<int16_t>& out = Play();
    for (int n = 0; n < kPlayerBlock; ++n) ASSERT_EQ(out[2 * n], A(n)) << n;
}

TEST_F(SoundSepPlayerTest, StereoWithTheRendererSumsRenderedSidesAlignedOnChannelZero) {
    playMode = 2;
    s.hrtfMode = 1;
    s.rendererPosition[0] = (kPlayBlock + 10) * kPlayerBlock;
    SetBlock(0, kPlayBlock, 150, 1000, 1, 50, A);
    // Channel 1 was rendered three blocks further; its packet 50 sits at
    // kPlayBlock, and the walk back from its renderer position ends on that
    // block's last sample.
    for (int k = 0; k <= 3; ++k) SetBlock(1, kPlayBlock + k, 150, 1000, 1, 50 + k, B);
    s.rendererPosition[1] = (kPlayBlock + 3) * kPlayerBlock + 20;
    for (int p = 0; p < 320000; ++p) {
        s.renderedLeft[0][p] = static_cast<int16_t>(p % 1000);
        s.renderedRight[0][p] = static_cast<int16_t>(-(p % 700));
        s.renderedLeft[1][p] = static_cast<int16_t>(p % 300);
        s.renderedRight[1][p] = static_cast<int16_t>(p % 500);
    }
    const int p0 = kPlayBlock * kPlayerBlock;
    const int p1 = kPlayBlock * kPlayerBlock + kPlayerBlock - 1;
    const std::vector<int16_t>& out = Play();
    for (int n = 0; n < kPlayerBlock; ++n) {
        ASSERT_EQ(out[2 * n], Limit(2.0 * ((p0 + n) % 1000) + 2.0 * ((p1 + n) % 300))) << n;
        ASSERT_EQ(out[2 * n + 1], Limit(-2.0 * ((p0 + n) % 700) + 2.0 * ((p1 + n) % 500))) << n;
    }
}

TEST_F(SoundSepPlayerTest, NothingIsPlayedOrQueuedAfterQuitOrAStopMark) {
    SetBlock(0, kPlayBlock, 150, 1000, 1, 9, A);
    s.playerBuffers[0].assign(320, 77);
    s.playerStopMarks[0] = 1;
    Play();
    s.playerStopMarks[0] = 0;
    s.quit = 1;
    Play();
    EXPECT_EQ(s.playerBuffers[0][0], 77);
    EXPECT_EQ(s.blocksPlayed, 0);
    EXPECT_EQ(s.playPos, kPlayBlock * kPlayerBlock);
}

TEST_F(SoundSepPlayerTest, APlayPositionNotBehindTheNewestDataStaysSilent) {
    testing::TempFolder folder;
    testing::CurrentFolder here(folder.Path());
    s.debug = 7;
    SetBlock(0, kPlayBlock, 150, 1000, 1, 9, A);
    s.ring_ch_reccnt[0] = kPlayBlock * kPlayerBlock;  // nothing newer than the play block
    const std::vector<int16_t>& out = Play();
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 320);
    EXPECT_EQ(s.playPos, kPlayBlock * kPlayerBlock);
    EXPECT_EQ(s.blocksPlayed, 1);
    EXPECT_EQ(folder.Read(folder / "test-playpacket0.txt"),
              "skip\t240000\t240000\t0\t1700000000.500\n");
}

TEST_F(SoundSepPlayerTest, StaleBlocksAndTheBlockTenSecondsBehindAreCleared) {
    SetBlock(0, kPlayBlock, 150, 1000, 1, 9, A);
    SetBlock(3, kPlayBlock, 16000, 1000, 1, 9, B);  // 16 s old
    const int behind = kPlayBlock - 1000;           // 160000 samples behind
    SetBlock(5, behind, 9000, 1000, 1, 4, B);
    std::fill_n(s.renderedLeft[3].begin() + kPlayBlock * kPlayerBlock, kPlayerBlock, int16_t{3});
    std::fill_n(s.renderedRight[5].begin() + behind * kPlayerBlock, kPlayerBlock, int16_t{3});
    const std::vector<int16_t>& out = Play();
    for (auto [c, b] : {std::pair{3, kPlayBlock}, std::pair{5, behind}}) {
        const PacketInfo& r = s.packetInfo[c][b];
        EXPECT_EQ(r.seconds, 0) << c;
        EXPECT_EQ(r.packetIndex, -1) << c;
        EXPECT_EQ(r.flagFocus, 0) << c;
        for (const auto* ring : {&s.channelRing[c], &s.renderedLeft[c], &s.renderedRight[c]})
            EXPECT_EQ(std::count(ring->begin() + b * kPlayerBlock,
                                 ring->begin() + (b + 1) * kPlayerBlock, 0),
                      kPlayerBlock)
                << c;
    }
    // The stale channel left the mix: channel 0 alone, at gain 1.
    EXPECT_EQ(out[0], A(0));
    EXPECT_EQ(s.packetInfo[0][kPlayBlock].seconds, kNowSec);
}

TEST_F(SoundSepPlayerTest, LatencyIsCorrectedOnlyAfterMoreThan6000Blocks) {
    s.playerDelay = 200;
    for (int b = kPlayBlock - 10; b <= kPlayBlock + 10; ++b)
        SetAge(0, b, 170 - 10 * (b - kPlayBlock));
    s.blocksPlayed = 5999;  // 6000 once this buffer counts
    Play();
    EXPECT_EQ(s.playPos, (kPlayBlock + 1) * kPlayerBlock);
    EXPECT_EQ(s.blocksPlayed, 6000);
    s.playPos = kPlayBlock * kPlayerBlock;  // 6001: the check runs
    Play();
    EXPECT_EQ(s.blocksPlayed, 0);
    EXPECT_EQ(s.playPos, (kPlayBlock + 5 + 1) * kPlayerBlock);
}

TEST_F(SoundSepPlayerTest, TheLatencySearchStopsWhereTheDelayIsMet) {
    testing::TempFolder folder;
    testing::CurrentFolder here(folder.Path());
    struct Case {
        int startAge;  // ms, of the play block; each block forward is 10 ms younger
        int emptyAt;   // block offset left empty, or 0
        int tooOldAt;  // block offset 25 s old, or 0
        int expected;  // block offset played
    };
    const Case cases[] = {
        {170, 0, 0, 5},                   // late: forward to the first block no older than 120 ms
        {70, 0, 0, -5},                   // early: back to the first block at least 120 ms old
        {300, 3, 0, 2},                   // an empty next block keeps the current one
        {70, -3, 0, -2}, {300, 0, 4, 4},  // a block older than 20 s is cleared and ends the search
        {130, 0, 0, 0},                   // within the band: no move
    };
    s.debug = 6;
    s.playerDelay = 200;
    for (const Case& k : cases) {
        for (auto& records : s.packetInfo) std::fill(records.begin(), records.end(), EmptyRecord());
        for (int o = -8; o <= 8; ++o) SetAge(0, kPlayBlock + o, k.startAge - 10 * o);
        if (k.emptyAt != 0) s.packetInfo[0][kPlayBlock + k.emptyAt] = EmptyRecord();
        if (k.tooOldAt != 0) SetAge(0, kPlayBlock + k.tooOldAt, 25000);
        s.playPos = kPlayBlock * kPlayerBlock;
        s.blocksPlayed = 6000;
        Play();
        EXPECT_EQ(s.playPos, (kPlayBlock + k.expected + 1) * kPlayerBlock)
            << k.startAge << " " << k.emptyAt;
        EXPECT_EQ(s.blocksPlayed, 0);
        if (k.tooOldAt != 0) {
            EXPECT_EQ(s.packetInfo[0][kPlayBlock + k.tooOldAt].packetIndex, -1);
        }
    }
    const std::string log = folder.Read(folder / "test-playpacket0.txt");
    EXPECT_EQ(log.rfind("skip\t1500\t1505\t5\t170\t120\t1700000000.500\t1700000000.380\n", 0), 0u)
        << log;
    EXPECT_NE(log.find("replay\t1500\t1495\t-5\t70\t120\t"), std::string::npos) << log;
}

// Sets an environment variable for a scope.
class ScopedBackend {
  public:
    explicit ScopedBackend(const char* value) {
        if (const char* old = std::getenv("KELVORA_AUDIO")) old_ = old;
        setenv("KELVORA_AUDIO", value, 1);
    }
    ~ScopedBackend() {
        if (old_) {
            setenv("KELVORA_AUDIO", old_->c_str(), 1);
        } else {
            unsetenv("KELVORA_AUDIO");
        }
    }

  private:
    std::optional<std::string> old_;
};

// Amplitude of `hz` in every other value of `values` from `from` (one side).
double SideAmplitude(const std::string& bytes, size_t frame, int frames, int side, double hz) {
    double sn = 0.0, cs = 0.0;
    for (int n = 0; n < frames; ++n) {
        const size_t at = 4 * (frame + n) + 2 * side;
        const auto v = static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                                            static_cast<uint8_t>(bytes[at + 1]) << 8);
        const double phase = 2.0 * std::numbers::pi * hz * n / 16000.0;
        sn += v * std::sin(phase);
        cs += v * std::cos(phase);
    }
    return 2.0 * std::hypot(sn, cs) / frames;
}

TEST_F(SoundSepPlayerTest, TheRecordingCardKeepsAFocusedToneOnBothSides) {
    ScopedBackend backend("recording");
    audio::recording::Clear();
    clock::ManualClock manual(1000);
    const int first = kPlayBlock - 50;
    for (int b = first; b < first + 60; ++b) {
        SetBlock(0, b, 180, 1000, 1, b, [b](int n) {
            return static_cast<int16_t>(std::lround(
                8000 * std::sin(2 * std::numbers::pi * 440 * (b * kPlayerBlock + n) / 16000.0)));
        });
    }
    s.ring_ch_reccnt[0] = (first + 60) * kPlayerBlock;
    ASSERT_TRUE(s.OpenPlayer());
    s.StartPlayer();  // four silent buffers out; the device hands each back
    s.playPos = first * kPlayerBlock;
    for (int step = 0; step < 30; ++step) {
        manual.Advance(10);
        ASSERT_TRUE(audio::recording::WaitIdle());
    }
    s.ClosePlayer();
    const std::vector<audio::recording::KeptOutput> kept = audio::recording::KeptOutputs();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rate, 16000);
    EXPECT_EQ(kept[0].channels, 2);
    ASSERT_GE(kept[0].bytes.size(), 4u * 160 * 20);
    // After the four silent buffers, the tone at its full level on each side.
    for (int side = 0; side < 2; ++side) {
        EXPECT_LT(SideAmplitude(kept[0].bytes, 0, 640, side, 440), 1.0) << side;
        EXPECT_NEAR(SideAmplitude(kept[0].bytes, 4 * 160, 1600, side, 440), 8000, 100) << side;
    }
    audio::recording::Clear();
}

TEST(SoundSepPlayerModule, PlaysOnTheNullCardAndClosesOnStop) {
    ScopedBackend backend("null");
    SoundSepFixture fixture;
    SoundSepSocket& s = SoundSepFixture::Socket();
    testing::LoopbackAcceptor server;
    SoundSepFixture::ConnectTo(s.audio, server, 4);
    s.channels = 1;
    s.audioPlayer = 1;
    s.saveInterval = 60000;  // the connection starts the period: started
    ::testing::internal::CaptureStdout();
    fixture.Start();
    testing::ScriptedPeer peer = testing::ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    const clock::WallTime now = clock::NowWall();
    for (int k = 0; k < 30; ++k)
        ASSERT_TRUE(
            peer.Send(testing::SepPacket(static_cast<int32_t>(now.seconds), 10 * k % 1000, 1, k)));
    const bool playing =
        SoundSepFixture::WaitUntil([&] { return s.playerRunning == 1 && s.blocksPlayed > 4; });
    const bool stopped = fixture.Stop();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(playing);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(s.playerRunning, 0);
    EXPECT_TRUE(s.playerBuffers[0].empty());
    EXPECT_NE(out.find("winsock closed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("player closed\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace kelvora
