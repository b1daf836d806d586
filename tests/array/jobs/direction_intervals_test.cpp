/*
 * Checks how the source directions found per block become time intervals on a label tier. The
 * fixture fills the global array 0 by hand, Hits places the wanted source in chosen blocks, and
 * DetectDirectionIntervals leaves its result in the current tier, which Intervals converts back to
 * block numbers. Array, record and tiers are global, so a test with several cases runs TearDown
 * and SetUp between them. Angles are in tenths of a degree.
 */
#include "array/jobs/direction_intervals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "base/time_stamp.h"
#include "speechfiles/label_tier.h"

namespace kelvora {
namespace {

constexpr int kBlock = 4000;  // samples
constexpr int kIntervalBlocks = 40;
// 0.25 s: a tier time divided by this is a block number, so 2.0 s is block 8.
constexpr double kBlockSeconds = kBlock / 16000.0;

// The limit is strict: 400 against 300 differs by 100 tenths and misses, 399 differs by 99 and
// hits. A difference across zero counts the same, as -50 against 40 is 90 apart and hits.
TEST(DirectionHit, CountsSourcesWithinTenDegreesByTheRecordedAngleForm) {
    struct Case {
        int azimuth, elevation, az, el;
        bool hit;
    };
    for (const Case c :
         {Case{400, 0, 300, 0, false},  // exactly 10 degrees in azimuth
          Case{399, 0, 300, 0, true},
          Case{300, 250, 300, 150, false},  // exactly 10 degrees in elevation
          Case{300, 249, 300, 150, true}, Case{-50, 0, 40, 0, true}, Case{0, 0, 900, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.azimuth) + " " + std::to_string(c.elevation));
        EXPECT_EQ(DirectionHit(c.azimuth, c.elevation, c.az, c.el), c.hit);
    }
}

// Array 0 with one source at 30 degrees in the blocks listed, none elsewhere.
class DirectionIntervals : public ::testing::Test {
  protected:
    void SetUp() override {
        myMicArray.Construct();
        curArray = 0;
        numArrays = 1;
        nLabelTiers = 1;
        curLabelTier = 0;
        FeatExtr& rec = myFeatExtr[0];
        rec.nstotal = kIntervalBlocks * kBlock;
        MicArray& a = myMicArray[0];
        a.BLOCK_LENGTH = kBlock;
        a.baseName = "rec";
        a.folder = "/data/arr/";
        a.sourceCount.assign(kIntervalBlocks + 1, 0);
        a.azimuth.assign(kIntervalBlocks + 1, std::vector<int16_t>(8, -10000));
        a.elevation.assign(kIntervalBlocks + 1, std::vector<int16_t>(8, -10000));
        a.power.assign(kIntervalBlocks + 1, std::vector<int16_t>(8, 0));
    }
    void TearDown() override {
        numArrays = 0;
        myFeatExtr[0].nstotal = 0;
        nLabelTiers = 0;
        // The tiers are global: labels left here could show up in the next case, above all in the
        // one without hits, which expects an empty tier.
        for (LabelTier& t : labelTiers) t.Free();
        myMicArray.Destroy();
    }
    // The tables must already have a row for each block listed. The wanted source sits in slot 1
    // behind one at 90 degrees, so a search that stops at slot 0 finds no hit.
    static void Hits(const std::vector<int>& blocks) {
        MicArray& a = myMicArray[0];
        for (int b : blocks) {
            a.sourceCount[b] = 2;
            a.azimuth[b][0] = 900;  // another source first
            a.elevation[b][0] = 0;
            a.azimuth[b][1] = 300;
            a.elevation[b][1] = 0;
        }
    }
    // The new tier's intervals in blocks.
    static std::vector<std::pair<double, double>> Intervals() {
        std::vector<std::pair<double, double>> v;
        const LabelTier& t = labelTiers[curLabelTier];
        for (int i = 0; i < t.nLabels; ++i)
            v.emplace_back(t.ti[i] / kBlockSeconds, t.tf[i] / kBlockSeconds);
        return v;
    }
};

// A hit in block b spans b - 2 to b + 2, so block 10 gives 8 to 12 and block 1 is cut to 0 to 3.
// Hits at 10 and 15 leave 11 to 14 empty and merge; with 16 a fifth empty block splits them.
TEST_F(DirectionIntervals, HitsMakeIntervalsFromTwoBlocksBeforeToTwoBlocksAfter) {
    using Spans = std::vector<std::pair<double, double>>;
    struct Case {
        std::vector<int> hits;
        Spans spans;  // in blocks
    };
    const double end = kIntervalBlocks;
    const std::vector<Case> cases = {
        {{10}, {{8, 12}}},
        {{1}, {{0, 3}}},                  // never before 0
        {{10, 15}, {{8, 17}}},            // four missed blocks are bridged
        {{10, 16}, {{8, 12}, {14, 18}}},  // five are not
        {{38}, {{36, end}}},              // still open at the end
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hits.empty() ? -1 : c.hits.front());
        TearDown();
        SetUp();
        Hits(c.hits);
        // Taken before the call, because a detection with hits raises the count. Without hits the
        // current index still moves to this value while the count stays.
        const int tiers = nLabelTiers;
        ASSERT_EQ(DetectDirectionIntervals(300, 0), 0);
        EXPECT_EQ(curLabelTier, tiers);
        EXPECT_EQ(nLabelTiers, tiers + (c.spans.empty() ? 0 : 1));
        const Spans got = Intervals();
        ASSERT_EQ(got.size(), c.spans.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.spans[i].first, 1e-4);
            EXPECT_NEAR(got[i].second, c.spans[i].second, 1e-4);
        }
    }
}

// A hit every sixth block makes an interval each: the tier stops at 4000.
TEST_F(DirectionIntervals, MoreThanFourThousandIntervalsKeepTheFirstFourThousand) {
    MicArray& a = myMicArray[0];
    // The 4100 hits at blocks 3, 9, 15 and so on have five missed blocks between them, so none
    // merge and 100 intervals exceed the limit.
    const int blocks = 6 * 4100;
    a.BLOCK_LENGTH = 16;
    myFeatExtr[0].nstotal = blocks * a.BLOCK_LENGTH;
    a.sourceCount.assign(blocks + 1, 0);
    a.azimuth.assign(blocks + 1, std::vector<int16_t>(8, -10000));
    a.elevation.assign(blocks + 1, std::vector<int16_t>(8, -10000));
    a.power.assign(blocks + 1, std::vector<int16_t>(8, 0));
    std::vector<int> hits;
    for (int b = 3; b < blocks; b += 6) hits.push_back(b);
    Hits(hits);
    ASSERT_EQ(DetectDirectionIntervals(300, 0), 0);
    const LabelTier& t = labelTiers[curLabelTier];
    ASSERT_EQ(t.nLabels, kDirectionIntervalsMax);
    const double block = 16 / 16000.0;
    // Interval i starts two blocks before its hit at 6i + 3, so the last one kept starts at block
    // 23995, which is 23.995 s.
    EXPECT_NEAR(t.ti[3999], (6 * 3999 + 1) * block, 1e-4);
}

TEST_F(DirectionIntervals, LabelsCarryTheBaseNameAndTheDatedRecordingsTimes) {
    struct Case {
        std::string base;
        bool dated;
    };
    for (const Case& c : {Case{"20210315-101500-250-c01", true}, Case{"rec", false}}) {
        SCOPED_TRACE(c.base);
        TearDown();
        SetUp();
        myMicArray[0].baseName = c.base;
        Hits({10});
        ASSERT_EQ(DetectDirectionIntervals(300, 0), 0);
        const LabelTier& t = labelTiers[curLabelTier];
        ASSERT_EQ(t.nLabels, 1);
        EXPECT_EQ(t.text1[0], c.base);
        EXPECT_EQ(t.text2[0], "");
        // Stays 0 for an undated name, whose original times must then equal the times within the
        // recording.
        double start = 0.0;
        if (c.dated) {
            ASSERT_EQ(ParseTimeStampedName(c.base, start), 0);
            EXPECT_GT(start, 0.0);
        }
        EXPECT_NEAR(t.orig_ti[0], t.ti[0] + start, 1e-3);
        EXPECT_NEAR(t.orig_tf[0], t.tf[0] + start, 1e-3);
        EXPECT_EQ(t.lsti[0], t.ti[0]);
        EXPECT_EQ(t.lstf[0], t.tf[0]);
    }
}

}  // namespace
}  // namespace kelvora
