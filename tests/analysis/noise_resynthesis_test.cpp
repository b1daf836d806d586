/*
 * Checks the replacement of a stretch of signal by noise shaped with the record's frame power and
 * PARCOR coefficients. With zero coefficients the shaping filter passes the noise through, so the
 * tests can rebuild the expected samples themselves: RawNoise repeats the random draws for a seed
 * and Tap gives the high-pass coefficients. The other cases cover silence, seeds, saturation and
 * intervals that leave the signal.
 */
#include "analysis/signal/noise_resynthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/new_record.h"
#include "analysis/record/feat_extr.h"
#include "platform/sys/random15.h"

namespace kelvora {
namespace {

constexpr int kResynthesisFrames = 20;

// 20 frames of 160 samples at a whole-band power of `power` (dB x 100), with
// zero PARCOR coefficients (a flat filter) unless set.
std::unique_ptr<FeatExtr> NoiseRecordAtPower(int16_t power) {
    auto r = testing::NewRecord(kResynthesisFrames * 160, kResynthesisFrames);
    r->power.assign(r->power.size(), power);
    for (auto& k : r->parcor) k.assign(k.size(), 0);
    return r;
}

// The raw noise of the generator for sample amplitude sqrt(10^(p/1000)).
std::vector<double> RawNoise(unsigned seed, int n, int16_t power) {
    // Seeding the shared generator and then drawing once per sample repeats the sequence of the
    // tested call. For a power of 6000 the amplitude is sqrt(10^6) = 1000.
    sys::Srand15(seed);
    std::vector<double> e(n);
    for (int i = 0; i < n; ++i) {
        e[i] = std::round((sys::Rand15() - 16384.0) / 16384.0 *
                          std::sqrt(std::pow(10.0, power / 1000.0)));
    }
    // The first 25 samples are zeroed after the loop, since their draws must still be used up for
    // the later samples to match.
    for (int i = 0; i < std::min(25, n); ++i) e[i] = 0;
    return e;
}

// One side of a symmetric high-pass: a unit impulse minus a low-pass sinc with its edge at 1/8 of
// the Nyquist frequency, hence 1 - 1/8 = 0.875 in the middle. The cosine window reaches zero at m
// = 25, so 24 taps a side are enough.
double Tap(int m) {
    if (m == 0) return 0.875;
    return -std::sin(std::numbers::pi * m / 8.0) / (std::numbers::pi * m) *
           (0.5 + 0.5 * std::cos(std::numbers::pi * m / 25.0));
}

TEST(ResynthesizeWithNoise, UndefinedPowerGivesSilence) {
    auto r = NoiseRecordAtPower(-10000);
    std::vector<int16_t> out;
    ResynthesizeWithNoise(*r, 100, 1099, out, 3);
    ASSERT_EQ(out.size(), 1000u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
}

TEST(ResynthesizeWithNoise, ShortIntervalIsNotFiltered) {
    auto r = NoiseRecordAtPower(6000);
    std::vector<int16_t> out;
    // The 25 samples at either end stay unfiltered, and 200 to 249 is just 50 samples, so none are
    // left to filter.
    ResynthesizeWithNoise(*r, 200, 249, out, 11);
    std::vector<double> e = RawNoise(11, 50, 6000);
    ASSERT_EQ(out.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(out[i], e[i]) << i;
}

TEST(ResynthesizeWithNoise, FiltersTheNoiseWithTheHighPassAwayFromTheEnds) {
    auto r = NoiseRecordAtPower(6000);
    std::vector<int16_t> out;
    ResynthesizeWithNoise(*r, 200, 399, out, 5);
    std::vector<double> e = RawNoise(5, 200, 6000);
    // With 200 samples the filtered part runs from 25 to 174; these indices include both of its
    // borders, and the ones below lie just outside.
    for (int i : {25, 30, 100, 174}) {
        double v = Tap(0) * e[i];
        for (int m = 1; m <= 24; ++m) v += Tap(m) * (e[i - m] + e[i + m]);
        EXPECT_EQ(out[i], std::round(v)) << i;
    }
    for (int i : {0, 24, 175, 199}) EXPECT_EQ(out[i], e[i]) << i;
}

TEST(ResynthesizeWithNoise, SameSeedRepeatsAndOtherSeedsDiffer) {
    auto r = NoiseRecordAtPower(5000);
    std::vector<int16_t> a, b, c;
    ResynthesizeWithNoise(*r, 0, 1599, a, 1);
    ResynthesizeWithNoise(*r, 0, 1599, b, 1);
    ResynthesizeWithNoise(*r, 0, 1599, c, 2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(ResynthesizeWithNoise, UnstableLoudFilterSaturatesInsteadOfWrapping) {
    auto r = NoiseRecordAtPower(9000);
    for (int f = 0; f < kResynthesisFrames; ++f)
        r->parcor[1][f] = 32767;  // a pole on the unit circle
    std::vector<int16_t> out;
    ResynthesizeWithNoise(*r, 0, kResynthesisFrames * 160 - 1, out, 9);
    auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    // One limit reached is enough, as the sign of the growing output depends on the noise.
    EXPECT_TRUE(*lo == -32768 || *hi == 32767);
}

TEST(ResynthesizeWithNoise, IntervalPastTheSignalIsClippedToIt) {
    auto r = NoiseRecordAtPower(6000);
    std::vector<int16_t> out;
    ResynthesizeWithNoise(*r, 3000, 9000, out, 4);
    EXPECT_EQ(out.size(), static_cast<size_t>(kResynthesisFrames * 160 - 3000));
    // The signal has 20 x 160 = 3200 samples, so a start at 5000 leaves nothing, and the old
    // contents of out must go too.
    ResynthesizeWithNoise(*r, 5000, 9000, out, 4);
    EXPECT_TRUE(out.empty());
    ResynthesizeWithNoise(*r, -500, 99, out, 4);
    EXPECT_EQ(out.size(), 100u);
}

}  // namespace
}  // namespace kelvora
