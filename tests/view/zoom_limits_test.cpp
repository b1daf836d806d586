// The limits shared by every zoom of the time window.
#include "view/window/zoom_limits.h"

#include <gtest/gtest.h>

#include <climits>

#include "analysis/record/feat_extr.h"

namespace kelvora {
namespace {

// With a frame of 160 samples, 2F is 320. The case at 47900 fixes the order of steps: the empty
// range grows to 48220, is cut to 48000, and the 100 samples left are too few, so the earlier
// range is returned.
TEST(ZoomLimits, RangesAreCutToTheSignalAndNeverShorterThanTwoFrames) {
    const SampleRange before{1000, 9000};
    const struct {
        const char* what;
        SampleRange zoomed, result;
    } cases[] = {
        {"an acceptable range", {2000, 6000}, {2000, 6000}},
        {"an empty range grows to 2F", {4000, 4000}, {4000, 4320}},
        {"an empty range at the end is cut, then too short", {47900, 47900}, before},
        {"a start before 0", {-500, 6000}, {0, 6000}},
        {"an end after the signal", {40000, 52000}, {40000, 48000}},
        {"both", {-10, 90000}, {0, 48000}},
        {"exactly 2F", {100, 420}, {100, 420}},
        {"shorter than 2F", {100, 419}, before},
        {"inverted", {6000, 2000}, before},
        {"3F zoomed in by 2", {1120, 1360}, before},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LimitZoomRange(c.zoomed, before, 160, 48000), c.result) << c.what;
    }
    // Growing this empty range by 320 in plain int arithmetic would overflow, which is undefined
    // behaviour for signed values.
    EXPECT_EQ(LimitZoomRange({INT_MAX, INT_MAX}, before, 160, 48000), before);
}

TEST(ZoomLimits, TheViewTakesTheFirstRecordsFrameShiftAndLength) {
    FeatExtr& rec = myFeatExtr[0];
    SetAnalysisGeometry(rec, 8000.0f);  // a frame shift of 80 samples
    rec.nstotal = 20000;
    ViewState v;
    v.viewStart = 500;
    v.viewEnd = 500;
    // Start equals end, so the view grows by two shifts of 80 samples, from 500 to 660.
    ApplyZoomLimits(v, 0, 1000);
    EXPECT_EQ(v.viewStart, 500);
    EXPECT_EQ(v.viewEnd, 660);
    EXPECT_EQ(v.viewLength, 160);
    v.viewEnd = 30000;
    ApplyZoomLimits(v, 0, 1000);
    EXPECT_EQ(v.viewEnd, 20000);
    EXPECT_EQ(v.viewLength, 19500);
    v.viewEnd = 650;  // 150 samples: the range before comes back
    ApplyZoomLimits(v, 0, 1000);
    EXPECT_EQ(v.viewStart, 0);
    EXPECT_EQ(v.viewEnd, 1000);
    // The record is global, so its total and geometry are set again for whatever runs next in this
    // process; EXPECT checks don't return early, so a failure above still reaches this.
    rec.nstotal = 0;
    SetAnalysisGeometry(rec, 16000.0f);
}

// Values beyond int must saturate, since converting such a double directly is undefined.
TEST(ZoomLimits, RoundingIsHalfAwayFromZeroWithinTheIntRange) {
    const struct {
        double x;
        int r;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-0.4, 0}, {1e12, INT_MAX}, {-1e12, INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(RoundToInt(c.x), c.r) << c.x;
}

}  // namespace
}  // namespace kelvora
