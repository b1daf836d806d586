#include "analysis/frame/f0_candidates.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvora {
namespace {

// An autocorrelation curve of 400 lags that is -0.1 everywhere except in the
// lobes given as {first lag, last lag, peak lag, peak value}: inside a lobe it
// rises linearly from 0.05 to the peak and falls back to 0.05.
struct Lobe {
    int first, last, peak;
    double value;
};

std::vector<double> Curve(std::initializer_list<Lobe> lobes) {
    std::vector<double> a(400, -0.1);
    a[0] = 0.0;
    for (const Lobe& l : lobes) {
        for (int i = l.first; i <= l.last; ++i) {
            double frac = i <= l.peak ? double(i - l.first + 1) / (l.peak - l.first + 1)
                                      : double(l.last - i + 1) / (l.last - l.peak + 1);
            a[i] = 0.05 + (l.value - 0.05) * frac;
        }
    }
    return a;
}

std::vector<int> Search(const std::vector<double>& a, int end = 350) {
    int cand[4] = {0, 0, 0, 0};
    int z = 0, r = 0;
    SearchF0Candidates(a.data(), end, cand, z, r);
    return {cand[0], cand[1], cand[2], cand[3]};
}

TEST(F0Candidates, SearchEndsAtTwoThirdsOfTheWindowPlusNine) {
    EXPECT_EQ(CandidateSearchEnd(512), 350);
    EXPECT_EQ(CandidateSearchEnd(1024), 691);
    EXPECT_EQ(CandidateSearchEnd(400), 275);
}

TEST(F0Candidates, SlotsHoldUpToFourPeaksBestFirst) {
    auto a = Curve({{30, 60, 40, 0.3},
                    {80, 110, 95, 0.7},
                    {130, 160, 150, 0.5},
                    {180, 200, 190, 0.25},
                    {220, 250, 240, 0.6}});
    EXPECT_EQ(Search(a), (std::vector<int>{95, 240, 150, 40}));
}

TEST(F0Candidates, PeaksBelowThresholdOrBeforeTheFirstUpwardCrossingAreIgnored) {
    std::vector<double> a(400, 0.0);
    for (int i = 1; i < 60; ++i)
        a[i] = i == 30 ? 0.9 : 0.5;  // positive from lag 1: no upward crossing yet
    a[0] = 0.0;
    for (int i = 60; i < 70; ++i) a[i] = -0.1;
    a[100] = 0.19;  // under 0.2
    EXPECT_EQ(Search(a), (std::vector<int>{0, 0, 0, 0}));
}

TEST(F0Candidates, TwoPeaksInOnePositiveLobeKeepOnlyTheHigher) {
    // 25 lags apart, more than 20 but within the positive run.
    auto lower = Curve({{30, 90, 40, 0.5}});
    lower[65] = 0.6;
    EXPECT_EQ(Search(lower), (std::vector<int>{65, 0, 0, 0}));
    auto higher = Curve({{30, 90, 40, 0.6}});
    higher[65] = 0.5;
    EXPECT_EQ(Search(higher), (std::vector<int>{40, 0, 0, 0}));
}

TEST(F0Candidates, PeaksInSeparateLobesTakeSeparateSlots) {
    auto a = Curve({{30, 50, 40, 0.5}, {60, 80, 70, 0.6}});
    EXPECT_EQ(Search(a), (std::vector<int>{70, 40, 0, 0}));
}

TEST(F0Candidates, PeakBelowLag20ReplacesASlotInsteadOfAddingOne) {
    auto a = Curve({{3, 10, 8, 0.5}, {12, 17, 15, 0.6}});
    EXPECT_EQ(Search(a), (std::vector<int>{15, 0, 0, 0}));
    auto b = Curve({{3, 10, 8, 0.6}, {12, 17, 15, 0.5}});
    EXPECT_EQ(Search(b), (std::vector<int>{8, 0, 0, 0}));
}

TEST(F0Candidates, ReplacedSlotMovesForwardPastWeakerSlots) {
    // 100 (0.5) and 200 (0.4) first; then 215 (0.9) in 200's lobe replaces it and moves to the
    // front.
    auto a = Curve({{90, 110, 100, 0.5}, {190, 230, 200, 0.4}});
    a[215] = 0.9;
    EXPECT_EQ(Search(a), (std::vector<int>{215, 100, 0, 0}));
}

TEST(F0Candidates, MultiplesCheckNegatesShortLagsWhoseMultiplesFail) {
    struct Case {
        int lag;
        int lowAt;  // multiple set below the threshold (0: none)
        int expect;
    };
    const Case cases[] = {
        {50, 100, -50}, {50, 150, -50}, {50, 200, -50},
        {50, 0, 50},    {50, 250, 50},  // 250 is beyond the checked range
        {79, 158, -79},                 // the longest checked lag
        {80, 160, 80},                  // never checked
        {0, 100, 0},
    };
    for (const Case& c : cases) {
        std::vector<double> acf(400, 0.5);
        if (c.lowAt > 0) acf[c.lowAt] = 0.12;  // T = (512 - 350) x 0.4 / 512 = 0.1266
        EXPECT_EQ(CheckCandidateMultiples(acf.data(), c.lag, 350, 0.4f), c.expect)
            << c.lag << " " << c.lowAt;
    }
    std::vector<double> acf(400, 0.5);
    acf[100] = 0.13;
    EXPECT_EQ(CheckCandidateMultiples(acf.data(), 50, 350, 0.4f), 50);
}

// u over lags 0..21, worked by hand: downward crossing at 3, upward crossings
// at 5, 10 and 14, peaks at 7 (0.4) and 11 (0.5), the main lag at 20.
std::vector<double> HalfLagCurve() {
    return {0.0, 0.9,  0.5,  -0.2, -0.3, 0.1, 0.35, 0.4, 0.2,  -0.1, 0.2,
            0.5, 0.45, -0.1, 0.1,  0.3,  0.5, 0.6,  0.7, 0.75, 0.8,  0.6};
}

TEST(F0Candidates, HalfLagIsTheLargestPeakBetweenTheFirstDownAndLastUpCrossing) {
    auto u = HalfLagCurve();
    EXPECT_EQ(FindHalfLag(u.data(), 20), 11);
    u[11] = 0.29;  // under 0.3: the peak at 7 remains
    u[12] = 0.2;
    EXPECT_EQ(FindHalfLag(u.data(), 20), 7);
    u[6] = 0.25;
    u[7] = 0.3;  // not above 0.3
    EXPECT_EQ(FindHalfLag(u.data(), 20), 0);
}

TEST(F0Candidates, HalfLagIsZeroWithoutCrossingsOrMainLag) {
    auto u = HalfLagCurve();
    EXPECT_EQ(FindHalfLag(u.data(), 0), 0);
    EXPECT_EQ(FindHalfLag(u.data(), -20), 0);
    std::vector<double> positive(30, 0.5);
    positive[0] = 0.0;
    EXPECT_EQ(FindHalfLag(positive.data(), 20), 0);
}

TEST(F0Candidates, LobeWidthSpansTheZeroCrossingsAroundTheLag) {
    auto u = HalfLagCurve();
    u[0] = 1.0;
    EXPECT_EQ(LobeWidth(u.data(), 11, 22), 13 - 9);
    EXPECT_EQ(LobeWidth(u.data(), 7, 22), 9 - 4);
    EXPECT_EQ(LobeWidth(u.data(), 1, 22), 3 - 0);  // left end stops at 0
    EXPECT_EQ(LobeWidth(u.data(), 20, 22), 0);     // no zero to the right before the limit
    EXPECT_EQ(LobeWidth(u.data(), 0, 22), 0);
    EXPECT_EQ(LobeWidth(u.data(), -5, 22), 0);
}

}  // namespace
}  // namespace kelvora
