/*
 * Checks how blinks are cut out of a device's eye openness values and stored as labels in a new
 * tier. The fixture builds the global tracker, feature record and tier counters that
 * SegmentEyeBlinks works on; Frames puts in the input and Blinks reads the result back. Two tiers
 * count as used beforehand, so the new one is tier 2. Since this state is global, TearDown clears
 * it after each test.
 */
#include "motion/eye_blinks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "speechfiles/label_tier.h"

namespace kelvora {
namespace {

constexpr int kStart = 5000;  // the recording's window: 5000 s to 5030 s

struct Blink {
    float ti, tf;
};

class EyeBlinks : public ::testing::Test {
  protected:
    void SetUp() override {
        myAudioTracker.Construct();
        myAudioTracker->dataStartTime = kStart;
        myAudioTracker->dataEndTime = kStart + 30;
        myFeatExtr[1].wavBase = "20240102-101500-000";
        myFeatExtr[1].wavDir = "/data/rec/";
        myFeatExtr[1].nstotal = 16000;
        nLabelTiers = 2;
        curLabelTier = 0;
    }
    void TearDown() override {
        myAudioTracker.Destroy();
        myFeatExtr[1].wavBase.clear();
        myFeatExtr[1].wavDir.clear();
        myFeatExtr[1].nstotal = 0;
        // Covers the whole table of tiers, so labels made by one test do not reach the next.
        for (LabelTier& tier : labelTiers) tier.Free();
        nLabelTiers = 0;
        curLabelTier = 0;
    }
    // Device 1's frames: (ms from the window's start, eye openness).
    static void Frames(const std::vector<std::pair<int, int>>& frames) {
        AudioTracker& t = *myAudioTracker;
        t.skeletonFrames[1].assign(frames.size(), SkeletonFrame{});
        t.eyeOpenness[1].assign(frames.size(), 0);
        for (size_t i = 0; i < frames.size(); ++i) {
            // A frame's time is stored as whole seconds plus milliseconds. An offset of -500 gives
            // 4999500 ms, that is 4999 s and 500 ms, just before the window.
            const int ms = kStart * 1000 + frames[i].first;
            t.skeletonFrames[1][i].seconds = ms / 1000;
            t.skeletonFrames[1][i].ms = static_cast<int16_t>(ms % 1000);
            t.eyeOpenness[1][i] = static_cast<int16_t>(frames[i].second);
        }
        t.skeletonFrameCount[1] = static_cast<int>(frames.size());
    }
    static std::vector<Blink> Blinks() {
        // Tier 2 is the first one free after the two that SetUp declares used. Label times are in
        // seconds from the window's start.
        const LabelTier& tier = labelTiers[2];
        std::vector<Blink> blinks;
        for (int i = 0; i < tier.nLabels; ++i) {
            EXPECT_EQ(tier.labelColumns[i][1], "eb");
            EXPECT_EQ(tier.filebase[i], "20240102-101500-000");
            blinks.push_back({tier.ti[i], tier.tf[i]});
        }
        return blinks;
    }
};

TEST_F(EyeBlinks, KeepsBlinksLongerThanTheShortest) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> frames;
        std::vector<Blink> blinks;
    };
    // An eye closes below 90 and opens above 90, and the blink runs from the closing frame to the
    // opening one. In the 90 case the frame at 10.05 s must not end the blink: it would then last
    // 0.05 s and be dropped. A dropped blink leaves no gap, as the next one takes its place.
    // Frames outside the 30 s window do not count, so a blink that opens again at 30.1 s stays
    // unfinished.
    const std::vector<Case> cases = {
        {"0.05 s is too short", {{10000, 85}, {10050, 95}}, {}},
        {"0.10 s is kept", {{10000, 85}, {10050, 85}, {10100, 95}}, {{10.0f, 10.1f}}},
        {"90 neither opens nor closes",
         {{9000, 90}, {10000, 85}, {10050, 90}, {10100, 95}, {10200, 90}},
         {{10.0f, 10.1f}}},
        {"a short blink is overwritten by the next",
         {{1000, 80}, {1020, 99}, {2000, 70}, {2500, 91}},
         {{2.0f, 2.5f}}},
        {"unknown values are passed over",
         {{3000, 80}, {3100, -10000}, {3200, 95}},
         {{3.0f, 3.2f}}},
        {"a blink open at the end is not counted",
         {{4000, 85}, {4100, 95}, {5000, 50}},
         {{4.0f, 4.1f}}},
        {"a blink that starts before the recording is not seen",
         {{-500, 50}, {200, 95}, {300, 50}, {400, 95}},
         {{0.3f, 0.4f}}},
        {"frames after the recording are not seen", {{29900, 50}, {30100, 95}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frames(c.frames);
        // The call before has taken tier 2, so the count is set back to have each case write there
        // again.
        nLabelTiers = 2;
        ASSERT_EQ(SegmentEyeBlinks(1, 1704158100.0), 0);
        EXPECT_EQ(curLabelTier, 2);
        const std::vector<Blink> got = Blinks();
        ASSERT_EQ(got.size(), c.blinks.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Times are floats, so 10.1 is compared with a tolerance well below the distance
            // between frames.
            EXPECT_NEAR(got[i].ti, c.blinks[i].ti, 1e-4);
            EXPECT_NEAR(got[i].tf, c.blinks[i].tf, 1e-4);
        }
    }
    // These fields belong to the tier as a whole and are filled even though the last case finds no
    // blink.
    EXPECT_EQ(labelTiers[2].baseName, "20240102-101500-000-new");
    EXPECT_EQ(labelTiers[2].labelFolder, "/data/rec/");
    EXPECT_EQ(labelTiers[2].globaltime, 1704158100.0);
    EXPECT_EQ(labelTiers[2].capacity, kEyeBlinkTierCapacity);
}

TEST_F(EyeBlinks, ARecordWithoutSignalNamesTheTierEyeblink) {
    // The record still has its file name from SetUp; with no samples, the fixed name is used
    // instead.
    myFeatExtr[1].nstotal = 0;
    Frames({{1000, 50}, {1200, 95}});
    ASSERT_EQ(SegmentEyeBlinks(1, 0.0), 0);
    ASSERT_EQ(labelTiers[2].nLabels, 1);
    EXPECT_EQ(labelTiers[2].filebase[0], "eyeblink");
    EXPECT_EQ(labelTiers[2].baseName, "eyeblink-new");
}

TEST_F(EyeBlinks, NoFreeTierChangesNothing) {
    Frames({{1000, 50}, {1200, 95}});
    // With the table full there is no place for a new tier, and the current tier must stay the one
    // selected before.
    nLabelTiers = kLabelTierCount;
    EXPECT_EQ(SegmentEyeBlinks(1, 0.0), -1);
    EXPECT_EQ(curLabelTier, 0);
    EXPECT_EQ(SegmentEyeBlinks(-1, 0.0), -1);
}

}  // namespace
}  // namespace kelvora
