/*
 * Tests two edits on short synthetic traces: the sign reversal of samples, and the search for
 * valleys and peaks that splits the labels of a tier. The traces run at 1000 Hz, so sample i lies
 * at i ms and an expected split time can be read off the array index. A tier is built with one
 * label, handed to the search with a trace, and then read back as pairs of mark and end time. The
 * tests also hold the search to its return value, the modified flag and the callback.
 */
#include "view/commands/signal_marks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "speechfiles/label_tier.h"

namespace kelvora {
namespace {

constexpr float kMarksRate = 1000.0f;  // one sample per millisecond keeps the times readable

// A tier of one label covering 0..10 s.
LabelTier OneLongLabel() {
    LabelTier tier;
    tier.Allocate(100);
    tier.InsertLabel(0.0f, 10.0f, 0, "rec");
    // Cleared after the set-up, so that a 1 found later can only come from the search under test.
    tier.modified = 0;
    return tier;
}

// Label 2 marks of the tier in order, with the end time of each marked label.
std::vector<std::pair<std::string, float>> Marks(const LabelTier& tier) {
    std::vector<std::pair<std::string, float>> marks;
    for (int j = 0; j < tier.nLabels; ++j) {
        // Labels without a mark, such as the rest left after the last split, are skipped, so an
        // untouched tier gives an empty list.
        if (!tier.labelColumns[j][2].empty())
            marks.emplace_back(tier.labelColumns[j][2], tier.tf[j]);
    }
    return marks;
}

TEST(ReverseAmplitude, TwiceRestoresEverySampleWithTheLowestKept) {
    // -32768 has no positive partner in 16 bits, so it must stay as it is. All other values change
    // sign, which makes the operation its own inverse.
    const std::vector<int16_t> original = {0, 1, -1, 32767, -32767, -32768, 1234, -5};
    std::vector<int16_t> s = original;
    ReverseAmplitude(s.data(), static_cast<int>(s.size()));
    EXPECT_EQ(s, (std::vector<int16_t>{0, -1, 1, -32767, 32767, -32768, -1234, 5}));
    ReverseAmplitude(s.data(), static_cast<int>(s.size()));
    EXPECT_EQ(s, original);
}

TEST(PeaksAndValleys, MarksOnlyBeyondTheThresholds) {
    struct Case {
        const char* name;
        std::vector<int16_t> trace;
        std::vector<std::pair<std::string, float>> marks;  // mark, split time (s)
    };
    // A mark needs a value strictly beyond the threshold, below -100 or above 50, and then a step
    // straight to the opposite sign. In the first row -101 stands at samples 4 and 5, and the
    // split falls on the first of them, 4 / 1000 = 0.004 s. A sample of exactly 0 after the
    // extreme cancels the mark, however deep the dip.
    const Case cases[] = {
        {"dip to -101 then a rise", {0, 0, 0, -40, -101, -101, -60, 20, 0, 0, 0}, {{"o", 0.004f}}},
        {"dip to -100", {0, 0, 0, -40, -100, -60, 20, 0, 0, 0}, {}},
        {"rise to 51 then a fall", {0, 0, 0, 30, 51, 51, 10, -20, 0, 0, 0}, {{"c", 0.004f}}},
        {"rise to 50", {0, 0, 0, 30, 50, 10, -20, 0, 0, 0}, {}},
        {"a zero sample after a dip", {0, 0, 0, -300, 0, 0, 0, 0, 0, 0}, {}},
        {"a zero sample after a peak", {0, 0, 0, 300, 0, 0, 0, 0, 0, 0}, {}},
        {"valley then peak",
         {0, 0, 0, -300, 200, 300, 100, -5, 0, 0, 0},
         {{"o", 0.003f}, {"c", 0.005f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelTier tier = OneLongLabel();
        const int n = static_cast<int>(c.trace.size());
        int splits = MarkPeaksAndValleys(c.trace.data(), n, kMarksRate, 0, n - 1, tier, "rec");
        EXPECT_EQ(splits, static_cast<int>(c.marks.size()));
        // The pairs are compared exactly, so the end time must be the very float nearest to index
        // / rate.
        EXPECT_EQ(Marks(tier), c.marks);
        // Each split turns one label into two, so the count grows by the returned number.
        EXPECT_EQ(tier.nLabels, 1 + splits);
        // The split label keeps its end; every label follows the one before it.
        EXPECT_FLOAT_EQ(tier.tf[tier.nLabels - 1], 10.0f);
        for (int j = 1; j < tier.nLabels; ++j) EXPECT_FLOAT_EQ(tier.ti[j], tier.tf[j - 1]);
        EXPECT_EQ(tier.modified, splits > 0 ? 1 : 0);
    }
}

TEST(PeaksAndValleys, SelectionSkipsTwoSamplesAtEachEnd) {
    // Events that lie in the first and last two samples of the selection.
    const std::vector<int16_t> edges = {-500, 500, 0, 0, 0, 0, 0, 0, -500, 500};
    LabelTier tier = OneLongLabel();
    EXPECT_EQ(MarkPeaksAndValleys(edges.data(), 10, kMarksRate, 0, 9, tier, "rec"), 0);
    EXPECT_EQ(tier.modified, 0);
    // The same events two samples inside are found.
    const std::vector<int16_t> inside = {0, 0, -500, 500, 0, 0, 0, 0, 0, 0};
    // Only the valley counts: -500 at sample 2 is followed by 500, but the peak at sample 3 is
    // followed by 0.
    EXPECT_EQ(MarkPeaksAndValleys(inside.data(), 10, kMarksRate, 0, 9, tier, "rec"), 1);
    EXPECT_EQ(Marks(tier), (std::vector<std::pair<std::string, float>>{{"o", 0.002f}}));
}

TEST(PeaksAndValleys, SelectionOutsideTheSignalIsClamped) {
    const std::vector<int16_t> trace = {0, 0, -500, 500, 0, 0, 0, 0, 0, 0};
    LabelTier tier = OneLongLabel();
    EXPECT_EQ(MarkPeaksAndValleys(trace.data(), 10, kMarksRate, -400, 1 << 30, tier, "rec"), 1);
    // Both ends lie past the ten samples and in reverse order, which leaves nothing to search.
    EXPECT_EQ(MarkPeaksAndValleys(trace.data(), 10, kMarksRate, 50, 20, tier, "rec"), 0);
}

TEST(PeaksAndValleys, EachNewLabelIsReportedOnceItsSplitIsComplete) {
    const std::vector<int16_t> trace = {0, 0, 0, -300, 200, 300, 100, -5, 0, 0, 0};
    LabelTier tier = OneLongLabel();
    std::vector<std::pair<int, float>> seen;  // index, end of the new label (s)
    // The callback reads the tier, so the new end time must already be stored when it runs. The
    // marked part keeps index 0 and the rest moves to 1, which is why the second split reports 1.
    MarkPeaksAndValleys(trace.data(), 11, kMarksRate, 0, 10, tier, "rec",
                        [&](int j) { seen.emplace_back(j, tier.tf[j]); });
    EXPECT_EQ(seen, (std::vector<std::pair<int, float>>{{0, 0.003f}, {1, 0.005f}}));
}

TEST(PeaksAndValleys, EventOutsideEveryLabelChangesNothing) {
    const std::vector<int16_t> trace = {0, 0, -500, 500, 0, 0};
    LabelTier tier;
    tier.Allocate(10);
    tier.InsertLabel(1.0f, 2.0f, 0, "rec");  // the event at 2 ms lies before it
    tier.modified = 0;
    EXPECT_EQ(MarkPeaksAndValleys(trace.data(), 6, kMarksRate, 0, 5, tier, "rec"), 0);
    EXPECT_EQ(tier.nLabels, 1);
    EXPECT_FLOAT_EQ(tier.ti[0], 1.0f);
    EXPECT_EQ(tier.modified, 0);
}

}  // namespace
}  // namespace kelvora
