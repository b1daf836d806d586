#include "analysis/evaluate/vocal_fry_evaluation.h"

#include <gtest/gtest.h>

#include "analysis/new_record.h"
#include "analysis/track/vocal_fry.h"
#include "speechfiles/label_tier.h"

namespace kelvora {
namespace {

TEST(VocalFryEvaluation, ReferenceLabelClassesByPrefix) {
    const struct {
        const char* text;
        int cls;
    } table[] = {{"C", 10}, {"CW", 10},   {"C1", 1},  {"C?", 9},  {"CW?", 8}, {"M", 20}, {"VB", 21},
                 {"V?", 3}, {"aite", 22}, {"DP?", 4}, {"SH?", 7}, {"pau", 0}, {"", 0},   {"c", 0}};
    for (const auto& c : table) EXPECT_EQ(VocalFryLabelClass(c.text), c.cls) << c.text;
}

// Sub-frame j (32 samples at 16 kHz) is centred on sample 32 j - 64, so a
// label from frame a to frame e holds sub-frames 5 a + 2 .. 5 e + 1.
TEST(VocalFryEvaluation, DetectedSubframesAreHitsInsideFryLabelsAndInsertionsElsewhere) {
    auto rec = testing::NewRecord(100 * 160, 100);
    LabelTier tier;
    tier.Allocate(10);
    const struct {
        float ti, tf;
        const char* text;
    } labels[] = {{0.1f, 0.2f, "C"},
                  {0.3f, 0.4f, "C"},
                  {0.5f, 0.6f, "M"},
                  {0.7f, 0.8f, "C?"},
                  {0.85f, 0.88f, "DP?"}};
    for (const auto& l : labels) {
        int i = tier.nLabels;
        tier.InsertLabel(l.ti, l.tf, i, "x");
        tier.text1[i] = l.text;
    }
    auto flag = [&](int from, int to) {
        for (int j = from; j <= to; ++j) rec->vfflags[j] = kFryRegion;
    };
    flag(60, 89);    // first C label: 30 hits, frames 12 .. 17 all fry
    flag(260, 264);  // modal
    flag(352, 356);  // uncertain fry
    flag(430, 431);  // rough
    flag(450, 454);  // outside every label: one fry frame (90)
    ScoreVocalFry(*rec, tier, 3);
    const VocalFryCounters& k = rec->evaluation->vocalFry[3];
    EXPECT_EQ(k.hits, 30);
    EXPECT_EQ(k.misses, 50);  // the second C label, untouched
    EXPECT_EQ(k.insertions, 17);
    EXPECT_EQ(k.modalInsertions, 5);
    EXPECT_EQ(k.uncertainInsertions, 5);
    EXPECT_EQ(k.roughInsertions, 2);
    EXPECT_EQ(k.decisions[kDetected][10], 1);
    EXPECT_EQ(k.decisions[kNotDetected][10], 1);
    EXPECT_EQ(k.decisions[kNotDetected][20], 1);
    EXPECT_EQ(k.insertionRuns[kDetectedUncertain], 1);
    EXPECT_EQ(k.insertionRuns[kDetected], 0);
    EXPECT_EQ(rec->evaluation->vocalFry[0].hits, 0);

    ScoreVocalFry(*rec, tier, 3);  // a second recording adds up
    EXPECT_EQ(rec->evaluation->vocalFry[3].hits, 60);
    ScoreVocalFry(*rec, tier, kVocalFryConditions);  // out of range: nothing
}

TEST(VocalFryEvaluation, LabelTimesFarOutsideTheSignalAreBoundedToIt) {
    auto rec = testing::NewRecord(100 * 160, 100);
    LabelTier tier;
    tier.Allocate(4);
    tier.InsertLabel(-1e30f, 1e30f, 0, "x");
    tier.text1[0] = "C";
    ScoreVocalFry(*rec, tier, 0);
    EXPECT_EQ(rec->evaluation->vocalFry[0].misses, 500);  // every sub-frame of the signal
    EXPECT_EQ(rec->evaluation->vocalFry[0].decisions[kNotDetected][10], 1);
}

}  // namespace
}  // namespace kelvora
