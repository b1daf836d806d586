#include "analysis/signal/parcor_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/new_record.h"
#include "analysis/record/feat_extr.h"

namespace kelvora {
namespace {

// A record of `frames` frames of 160 samples whose filters are all flat
// except the first two PARCOR tracks.
std::unique_ptr<FeatExtr> TwoPoleRecord(int frames) {
    auto r = testing::NewRecord(frames * 160, frames);
    for (auto& k : r->parcor) k.assign(k.size(), 0);
    return r;
}

// The second-order predictor of k1, k2 by the step-up recursion written out
// (a[1] = -k1 for order 1 in this sign convention).
void TwoPolePredictor(double k1, double k2, double a[3]) {
    a[0] = 1.0;
    a[1] = -k1 * (1.0 - k2);
    a[2] = -k2;
}

TEST(ParcorToPredictor, MatchesTheSecondOrderStepUpAndReadsMissingFramesAsFlat) {
    auto r = TwoPoleRecord(4);
    r->parcor[1][2] = 16384;  // k1 = 0.5
    r->parcor[2][2] = -8192;  // k2 = -0.25
    double a[kMaxLpcOrder + 1];
    ParcorToPredictor(*r, 2, a);
    double expected[3];
    TwoPolePredictor(0.5, -0.25, expected);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[j], expected[j], 1e-12) << j;
    for (int j = 3; j <= r->lpcorder; ++j) EXPECT_EQ(a[j], 0.0) << j;

    for (int frame : {-1, 100000}) {
        ParcorToPredictor(*r, frame, a);
        EXPECT_EQ(a[0], 1.0);
        for (int j = 1; j <= r->lpcorder; ++j) EXPECT_EQ(a[j], 0.0) << frame << " " << j;
    }
}

TEST(SynthesizeThroughParcor, FollowsTheFrameFiltersAtEachRenewal) {
    // Frame 0 flat, frame 1 two-pole: the filter changes at sample 160 of the
    // renewal count, while the frames are read from another origin.
    auto r = TwoPoleRecord(6);
    r->parcor[1][3] = 20000;
    r->parcor[2][3] = -10000;
    std::vector<int> e(400);
    for (int i = 0; i < 400; ++i) e[i] = (i * 37 % 200) - 100;
    std::vector<int16_t> out;
    // Renewals at n = 40, 200, 360 (renewOrigin 120); frames from origin 320:
    // frame 2 (flat) before n = 200, frame 3 up to n = 360, then frame 4 (flat).
    SynthesizeThroughParcor(*r, e, 120, 320, out);
    ASSERT_EQ(out.size(), e.size());

    double a[3];
    TwoPolePredictor(20000 / 32768.0, -10000 / 32768.0, a);
    std::vector<double> y(400);
    for (int n = 0; n < 400; ++n) {
        double p = 0.0;
        if (n >= 200 && n < 360) {
            for (int m = 1; m <= 2; ++m) p -= a[m] * y[n - m];
        }
        const double rounded = p >= 0 ? std::floor(p + 0.5) : -std::floor(-p + 0.5);
        y[n] = std::clamp(e[n] + rounded, -32768.0, 32767.0);
        EXPECT_EQ(out[n], y[n]) << n;
    }
}

TEST(SynthesizeThroughParcor, AResonantFilterWithALargeExcitationStaysInRangeWithoutWrapping) {
    // Two poles close to the unit circle at a low frequency: the output swings
    // far past full scale, which must clip rather than wrap to the other sign.
    auto r = TwoPoleRecord(10);
    for (int f = 0; f < 10; ++f) {
        r->parcor[1][f] = 32700;
        r->parcor[2][f] = -32700;
    }
    std::vector<int> e(1600, 0);
    for (int i = 0; i < 1600; i += 400) e[i] = 30000;
    std::vector<int16_t> out;
    SynthesizeThroughParcor(*r, e, 0, 0, out);
    ASSERT_EQ(out.size(), 1600u);
    int clipped = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        if (out[i] == 32767 || out[i] == -32768) ++clipped;
        // A wrap jumps between the extremes in one step.
        EXPECT_LT(std::abs(int{out[i]} - int{out[i - 1]}), 40000) << i;
    }
    EXPECT_GT(clipped, 0);
}

TEST(SynthesizeThroughParcor, NothingWithoutAFrameShift) {
    auto r = TwoPoleRecord(2);
    r->frameshift = 0;
    std::vector<int16_t> out(5, 1);
    SynthesizeThroughParcor(*r, std::vector<int>(10, 1), 0, 0, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kelvora
