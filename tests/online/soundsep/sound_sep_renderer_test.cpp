// The head-direction renderer of a sound-separation socket: the pair picked
// for a channel's direction from channel 0 and the head angle, the filter on
// the channel's ring (its scale, its look-ahead, no wrap at the ring's end,
// clipping), the pass over the channels, and the thread with its "[debug]" 4
// dump of a set loaded without any file.
#include "online/soundsep/sound_sep_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "online/sound_sep_fixture.h"
#include "support/current_folder.h"
#include "support/temp_folder.h"
#include "support/temp_program_folder.h"

namespace kelvora {
namespace {

using testing::SoundSepFixture;

constexpr int kSepRendererRing = 320000;
constexpr int kSepRendererBlock = 160;

class SoundSepRendererTest : public ::testing::Test {
  protected:
    SoundSepRendererTest() {
        AllocateSoundSepBuffers(s);
        s.channels = 2;
        for (int c = 0; c < 2; ++c)
            for (int p = 0; p < kSepRendererRing; ++p)
                s.channelRing[c][p] = static_cast<int16_t>((p * 37 + c * 1001) % 2001 - 1000);
    }

    // A set with one pair: 16384 (a half) at `leftTap` of the left response
    // and at `rightTap` of the right one, in slot k.
    std::unique_ptr<HrtfSet> OnePair(int k, int leftTap, int rightTap, int16_t value = 16384) {
        auto set = std::make_unique<HrtfSet>();
        for (int i = 0; i < HrtfSet::kSlots; ++i) {
            SetHrtfDefault(set->left[i], HrtfDefault::kSilence);
            SetHrtfDefault(set->right[i], HrtfDefault::kSilence);
        }
        set->left[k][leftTap] = value;
        set->right[k][rightTap] = value;
        return set;
    }

    SoundSepFixture fixture;
    SoundSepSocket& s = SoundSepFixture::Socket();
};

TEST_F(SoundSepRendererTest, HalfPairGivesHalfTheSignalAndItsLookAhead) {
    const auto set = OnePair(0, 0, 185);
    const int q = 48000;
    s.rendererPosition[1] = q;
    RenderSoundSepBlock(s, *set, 1, nullptr);  // channel 1 at channel 0's place: azimuth 0
    const std::vector<int16_t>& x = s.channelRing[1];
    for (int n = 0; n < kSepRendererBlock; ++n) {
        // Halves truncated toward zero (-3 gives -1).
        ASSERT_EQ(s.renderedLeft[1][q + n], static_cast<int16_t>(x[q + n] / 2)) << n;
        ASSERT_EQ(s.renderedRight[1][q + n], static_cast<int16_t>(x[q + n + 185] / 2)) << n;
    }
    EXPECT_EQ(s.rendererPosition[1], q + kSepRendererBlock);
    EXPECT_EQ(s.focusDirection, 0);
}

TEST_F(SoundSepRendererTest, ThePairFollowsTheSourceAroundTheHead) {
    struct Case {
        int dx, dy;  // mm from channel 0
        int head;    // degrees
        int slot;
    };
    const Case cases[] = {
        {1000, 0, 0, 0},    // straight ahead
        {0, 1000, 0, 54},   // on the left: azimuth 270
        {0, -1000, 0, 18},  // on the right: azimuth 90
        {0, 1000, 90, 0},   // the head turned towards it
        {1000, 90, 0, 71},  // 5.14 degrees to the left: azimuth 355
        {1000, 80, 0, 0},   // 4.57 degrees to the left: still azimuth 0
        {-1000, 0, 0, 36},  // behind
    };
    for (const Case& k : cases) {
        const auto set = OnePair(k.slot, 0, 0);
        s.sourceX[0] = 500;
        s.sourceY[0] = -200;
        s.sourceX[1] = 500 + k.dx;
        s.sourceY[1] = -200 + k.dy;
        s.headAngles[2] = static_cast<int16_t>(k.head);
        s.rendererPosition[1] = 16000;
        std::fill_n(s.renderedLeft[1].begin() + 16000, kSepRendererBlock, int16_t{0});
        RenderSoundSepBlock(s, *set, 1, nullptr);
        EXPECT_EQ(s.focusDirection, k.slot) << k.dx << " " << k.dy << " " << k.head;
        EXPECT_EQ(s.renderedLeft[1][16000 + 5], s.channelRing[1][16000 + 5] / 2) << k.dy;
    }
}

TEST_F(SoundSepRendererTest, NoTermWrapsAtTheRingsEnd) {
    const auto set = OnePair(0, 0, 100);
    const int q = kSepRendererRing - kSepRendererBlock;
    s.rendererPosition[0] = q;
    RenderSoundSepBlock(s, *set, 0, nullptr);
    for (int n = 0; n < kSepRendererBlock; ++n) {
        const int16_t ahead =
            q + n + 100 < kSepRendererRing ? s.channelRing[0][q + n + 100] / 2 : 0;
        ASSERT_EQ(s.renderedRight[0][q + n], ahead) << n;
    }
    EXPECT_EQ(s.rendererPosition[0], 0);
}

TEST_F(SoundSepRendererTest, SumsBeyondSixteenBitsAreClipped) {
    auto set = OnePair(0, 0, 0, 32767);
    set->left[0][1] = 32767;
    set->right[0][1] = -32768;
    for (int p = 0; p < 400; ++p) s.channelRing[0][p] = 30000;
    s.rendererPosition[0] = 0;
    RenderSoundSepBlock(s, *set, 0, nullptr);
    EXPECT_EQ(s.renderedLeft[0][0], 32767);  // 59998 wrapped would be negative
    EXPECT_EQ(s.renderedRight[0][0], 0);     // -0.92 truncated toward zero
    s.channelRing[0][kSepRendererBlock + 1] = -30000;
    s.channelRing[0][kSepRendererBlock + 2] = -30000;
    s.rendererPosition[0] = kSepRendererBlock;
    set->right[0][1] = 32767;
    RenderSoundSepBlock(s, *set, 0, nullptr);
    EXPECT_EQ(s.renderedRight[0][kSepRendererBlock + 1], -32768);
}

TEST_F(SoundSepRendererTest, APassRendersEachChannelWithAWholeBlockAndItsLookAheadWaiting) {
    const auto set = OnePair(0, 0, 0);
    s.channels = 3;
    s.ring_ch_reccnt[2] = 1000 + 480;  // exactly 160 + 320 waiting: not yet
    s.rendererPosition[2] = 1000;
    s.ring_ch_reccnt[1] = 1000 + 481;
    s.rendererPosition[1] = 1000;
    s.ring_ch_reccnt[0] = 320;  // wrapped: 320000 - 319040 + 320 = 1280 waiting
    s.rendererPosition[0] = 319040;
    EXPECT_EQ(RenderHeadDirectionPass(s, *set, nullptr), 2);
    EXPECT_EQ(s.rendererPosition[2], 1000);
    EXPECT_EQ(s.rendererPosition[1], 1160);
    EXPECT_EQ(s.rendererPosition[0], 319200);
}

TEST_F(SoundSepRendererTest, TheThreadDumpsASilentSetWhenTheFolderIsMissing) {
    testing::TempProgramFolder program;  // no hrtf folder
    testing::TempFolder work;
    testing::CurrentFolder here(work.Path());
    s.debug = 4;
    s.index = 0;
    std::thread renderer([this] { s.RenderHeadDirection(); });
    const bool dumped = SoundSepFixture::WaitUntil([&] {
        const std::string dump = work.Read(work / "debug_hrtf0.txt");
        return std::count(dump.begin(), dump.end(), '\n') == HrtfSet::kSlotSamples;
    });
    s.quit = 1;
    renderer.join();
    ASSERT_TRUE(dumped);
    std::string line;
    for (int k = 0; k < 2 * HrtfSet::kSlots; ++k) line += "0\t";
    std::string expected;
    for (int i = 0; i < HrtfSet::kSlotSamples; ++i) expected += line + "\n";
    EXPECT_EQ(work.Read(work / "debug_hrtf0.txt"), expected);
    EXPECT_TRUE(std::filesystem::exists(work / "debug_headdir0.txt"));
}

TEST_F(SoundSepRendererTest, TheDebugLineTellsTheDirection) {
    testing::TempFolder work;
    const auto set = OnePair(54, 0, 0);
    s.sourceX[0] = 100;
    s.sourceY[0] = 200;
    s.sourceX[1] = 100;
    s.sourceY[1] = 1200;
    s.headAngles[2] = 0;
    s.rendererPosition[1] = 0;
    {
        std::FILE* f = std::fopen((work / "log.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        RenderSoundSepBlock(s, *set, 1, f);
        std::fclose(f);
    }
    EXPECT_EQ(work.Read(work / "log.txt"),
              "1\t-1.571\t54\t0\t54\t90\t1200\t200\t100\t100\t1000.000\n");
}

}  // namespace
}  // namespace kelvora
