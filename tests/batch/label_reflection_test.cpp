#include "batch/label_reflection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/label_fixtures.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::ReadSegments;
using testing::Segment;
using testing::TempFolder;
using testing::WriteLabelFile;
using Times = std::vector<std::pair<float, float>>;

// A tier of segments at the times, label k of segment i "<prefix><i>.<k>".
void MakeTier(LabelTier& tier, const Times& times, const std::string& prefix) {
    tier.CreateNew("t", "", 0.0, 20);
    for (auto [ti, tf] : times) {
        const int i = tier.nLabels;
        tier.InsertLabel(ti, tf, i, "t");
        tier.text1[i] = prefix + "text";
        for (int k = 1; k <= 5; ++k)
            tier.labelColumns[i][k] = prefix + std::to_string(i) + "." + std::to_string(k);
    }
}

// label1 of each target segment after reflecting, "" where none came.
std::vector<std::string> Reflected(const Times& source, const Times& target) {
    LabelTier s, t;
    MakeTier(s, source, "S");
    MakeTier(t, target, "old");
    ReflectLabels(s, t);
    std::vector<std::string> first;
    for (int j = 0; j < t.nLabels; ++j) {
        first.push_back(t.labelColumns[j][1]);
        // All five come from the same source segment, or none.
        for (int k = 2; k <= 5; ++k) {
            const std::string& label = t.labelColumns[j][k];
            EXPECT_EQ(label.empty(), first.back().empty()) << j << " " << k;
            if (!label.empty()) {
                EXPECT_EQ(label.back(), static_cast<char>('0' + k));
            }
        }
        EXPECT_EQ(t.text1[j], "oldtext");  // nothing else changes
        EXPECT_EQ(t.ti[j], target[j].first);
        EXPECT_EQ(t.tf[j], target[j].second);
    }
    return first;
}

TEST(ReflectLabels, EachTargetTakesTheSourceItOverlapsMost) {
    using V = std::vector<std::string>;
    // Straddling two sources: more of it lies after the first's end.
    EXPECT_EQ(Reflected({{0.0f, 1.0f}, {1.0f, 2.0f}}, {{0.8f, 1.5f}}), V{"S1.1"});
    // Less after the end: the first.
    EXPECT_EQ(Reflected({{0.0f, 1.0f}, {1.0f, 2.0f}}, {{0.4f, 1.2f}}), V{"S0.1"});
    // After the last source: empty.
    EXPECT_EQ(Reflected({{0.0f, 1.0f}, {1.0f, 2.0f}}, {{0.2f, 0.6f}, {2.5f, 3.0f}}),
              (V{"S0.1", ""}));
    // In a pause between two sources: empty.
    EXPECT_EQ(Reflected({{0.0f, 1.0f}, {2.0f, 3.0f}}, {{1.2f, 1.4f}, {2.0f, 3.0f}}),
              (V{"", "S1.1"}));
    // Covering a source, and the last source ending inside the target with more
    // after it: no source left, empty.
    EXPECT_EQ(Reflected({{1.0f, 1.5f}}, {{0.5f, 2.0f}}), V{"S0.1"});
    EXPECT_EQ(Reflected({{0.0f, 1.0f}}, {{0.9f, 3.0f}}), V{""});
    // No source at all, and the index moving forward only.
    EXPECT_EQ(Reflected({}, {{0.0f, 1.0f}}), V{""});
    EXPECT_EQ(Reflected({{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 3.0f}},
                        {{0.1f, 0.9f}, {1.1f, 1.9f}, {2.2f, 2.4f}}),
              (V{"S0.1", "S1.1", "S2.1"}));
}

TEST(ReflectSegmentLabels, TheFirstTierOntoAnotherOnly) {
    MakeTier(labelTiers[0], {{0.0f, 1.0f}}, "S");
    MakeTier(labelTiers[2], {{0.2f, 0.8f}}, "old");
    labelTiers[2].modified = 0;
    EXPECT_EQ(ReflectSegmentLabels(0), -1);
    EXPECT_EQ(labelTiers[0].labelColumns[0][1], "S0.1");
    EXPECT_EQ(ReflectSegmentLabels(2), 0);
    EXPECT_EQ(labelTiers[2].labelColumns[0][1], "S0.1");
    EXPECT_EQ(labelTiers[2].modified, 0);
    labelTiers[0].Free();
    labelTiers[2].Free();
}

TEST(ReflectSegmentLabelsBatch, ReflectsEachPairIntoTheOutputFolder) {
    TempFolder tmp;
    WriteLabelFile(tmp / "src/a.ctr", {{0.0f, 1.0f, "s", "yes"}, {1.0f, 2.0f, "s", "no"}});
    WriteLabelFile(tmp / "tgt/a.ctr", {{0.8f, 1.5f, "t", "old"}, {3.0f, 4.0f, "u", "old"}});
    WriteLabelFile(tmp / "out/keep.ctr", {});
    BatchJob job;
    job.list = tmp.Write("list.txt", tmp / "src\tnote\n" + tmp / "tgt\n" + tmp / "out/\n" +
                                         "a.ctr\ta.ctr\tb.ctr\n"
                                         "#a.ctr\ta.ctr\tskipped.ctr\n"
                                         "gone.ctr\ta.ctr\tc.ctr\n"
                                         "a.ctr\tgone.ctr\td.ctr\n");
    ASSERT_EQ(ReflectSegmentLabelsBatch(job), 0);
    EXPECT_EQ(ReadSegments(tmp / "out/b.ctr"),
              (std::vector<Segment>{{0.8f, 1.5f, "t", "no"}, {3.0f, 4.0f, "u", ""}}));
    for (const char* name : {"out/skipped.ctr", "out/c.ctr", "out/d.ctr"})
        EXPECT_TRUE(TempFolder::Read(tmp / name).empty()) << name;
    EXPECT_EQ(labelTiers[0].capacity, 0);
    EXPECT_EQ(labelTiers[1].capacity, 0);

    job.list = tmp / "missing.txt";
    EXPECT_EQ(ReflectSegmentLabelsBatch(job), -1);
}

}  // namespace
}  // namespace kelvora
