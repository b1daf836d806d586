// The transfer-function set's pick rule, default responses and filter.
#include "dsp/hrtf_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace kelvora {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Slots count clockwise in steps of 5 degrees while the angles run counter-clockwise, and the
// offset is cut toward zero, not rounded. A source at 130 with the head at 40 lies 90 degrees to
// the left, or 18 steps, which gives slot 72 - 18 = 54.
TEST(HrtfPick, DirectionsAroundTheFaceTakeTheirFiveDegreeSlots) {
    struct Case {
        double sourceDegrees;  // counter-clockwise from the x axis
        double headDegrees;
        int slot;
    } cases[] = {
        {-4.9, 0, 0}, {4.9, 0, 0}, {-5.1, 0, 1},    {5.1, 0, 71},  {90, 0, 54},   {-90, 0, 18},
        {180, 0, 36}, {37, 37, 0}, {-120, -120, 0}, {130, 40, 54}, {10, 350, 68}, {170, -170, 4},
    };
    for (const Case& c : cases) {
        const double dx = 1000.0 * std::cos(c.sourceDegrees * kDegree);
        const double dy = 1000.0 * std::sin(c.sourceDegrees * kDegree);
        EXPECT_EQ(PickHrtfSlot(dx, dy, c.headDegrees), c.slot)
            << c.sourceDegrees << " with the head at " << c.headDegrees;
    }
}

// Tenths of a degree are divided by 50 and the remainder is dropped, so -1799 gives 35 and not 36.
// A full turn of 3600 wraps to slot 0.
TEST(HrtfPick, ARelativeDirectionInTenthsFollowsTheSameRule) {
    struct Case {
        int direction;
        int slot;
    } cases[] = {{0, 0},    {49, 0},    {-49, 0},   {50, 71},    {-50, 1},
                 {900, 54}, {-900, 18}, {1800, 36}, {-1799, 35}, {3600, 0}};
    for (const Case& c : cases) EXPECT_EQ(HrtfSlotOfDirection(c.direction), c.slot) << c.direction;
}

TEST(HrtfDefaults, AUnitImpulseLeadsWithFullScaleAndSilenceIsAllZero) {
    int16_t slot[HrtfSet::kSlotSamples];
    // The slot starts at 7 throughout, so a default that wrote just the first sample would be
    // caught.
    for (int16_t& v : slot) v = 7;
    SetHrtfDefault(slot, HrtfDefault::kUnitImpulse);
    EXPECT_EQ(slot[0], 32767);
    for (int n = 1; n < HrtfSet::kSlotSamples; ++n) ASSERT_EQ(slot[n], 0) << n;
    SetHrtfDefault(slot, HrtfDefault::kSilence);
    for (int n = 0; n < HrtfSet::kSlotSamples; ++n) ASSERT_EQ(slot[n], 0) << n;
}

// The filter against a sample-by-sample convolution with the 186 taps.
TEST(HrtfFilter, AddsTheResponseAppliedToTheBlockAndTheSamplesBeforeIt) {
    constexpr int kTaps = HrtfSet::kAppliedTaps;
    constexpr int kCount = 160;
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> tap(-20000, 20000);
    std::uniform_real_distribution<double> sample(-3000.0, 3000.0);
    int16_t h[HrtfSet::kSlotSamples] = {};
    // Taps past 185 get random values too, so a filter that read them would miss the expected sum.
    for (int m = 0; m < HrtfSet::kSlotSamples; ++m) h[m] = static_cast<int16_t>(tap(gen));
    // The block itself starts at x[186], behind 186 samples of history. Output 0 uses x[0] to
    // x[185], so the newest input it hears is the one just before it.
    std::vector<double> x(kTaps + kCount);
    for (double& v : x) v = sample(gen);
    // A start value of 1.5 shows that the filter adds to out instead of overwriting it.
    std::vector<double> out(kCount, 1.5);
    const double gain = 2.5;
    AddHrtfFiltered(h, gain, x.data(), kCount, out.data());
    for (int n = 0; n < kCount; ++n) {
        // Output sample n hears input n - 186 + m through tap m; taps past 185 are unused.
        double expected = 1.5;
        for (int m = 0; m < kTaps; ++m) expected += h[m] * gain * x[n + m] / 32768.0;
        ASSERT_NEAR(out[n], expected, 1e-6 * std::abs(expected) + 1e-9) << n;
    }
}

}  // namespace
}  // namespace kelvora
