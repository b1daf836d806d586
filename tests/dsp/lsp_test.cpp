/*
 * Checks the conversion of predictor polynomials to line spectral frequencies and back. The
 * frequencies are fractions of the sampling rate in rising order, with 0.5 stored in slot p.
 * StablePolynomial supplies inputs that LspToLpc must recover from the frequencies. Further tests
 * cover the search counts, calls from two threads and the block helpers.
 */
#include "dsp/lsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace kelvora {
namespace {

// A stable order-2m polynomial from m pole pairs at radius 0.85 .. 0.95 and
// angles spread over the band.
std::vector<double> StablePolynomial(int m, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), radius(0.85, 0.95);
    std::vector<double> a = {1.0};
    for (int i = 0; i < m; ++i) {
        // Each pole pair has its own slot of width pi / m and moves by at most 0.3 of it, so
        // neighbouring angles stay at least 0.4 of a slot apart.
        double theta = M_PI * (i + 0.5 + jitter(gen)) / m;
        double r = radius(gen);
        double c1 = -2 * r * std::cos(theta), c2 = r * r;
        // Multiplying by 1 + c1 z^-1 + c2 z^-2 raises the order by two, so m passes leave 2m + 1
        // coefficients.
        std::vector<double> next(a.size() + 2, 0.0);
        for (size_t j = 0; j < a.size(); ++j) {
            next[j] += a[j];
            next[j + 1] += c1 * a[j];
            next[j + 2] += c2 * a[j];
        }
        a = next;
    }
    return a;
}

// For A = 1 the sum and difference polynomials are 1 + z^-3 and 1 - z^-3. Their roots at 60 and
// 120 degrees are 1/6 and 1/3 of a turn.
TEST(Lsp, FlatPolynomialGivesOneSixthOneThirdAndNyquist) {
    std::vector<double> a = {1, 0, 0}, lsf(3);
    LpcToLsp(a.data(), lsf.data(), 2, 128, 4, 15, 0.000001);
    EXPECT_NEAR(lsf[0], 1.0 / 6, 1e-9);
    EXPECT_NEAR(lsf[1], 1.0 / 3, 1e-9);
    EXPECT_EQ(lsf[2], 0.5);
}

TEST(Lsp, RoundTripOfStableOrder18Polynomial) {
    for (unsigned seed : {1u, 2u, 3u}) {
        std::vector<double> a = StablePolynomial(9, seed), lsf(19), back(19);
        LpcToLsp(a.data(), lsf.data(), 18, 128, 4, 15, 0.000001);
        for (int i = 1; i < 18; ++i) EXPECT_LT(lsf[i - 1], lsf[i]) << "seed " << seed;
        EXPECT_EQ(lsf[18], 0.5);
        LspToLpc(lsf.data(), 18, back.data());
        for (int j = 0; j <= 18; ++j)
            EXPECT_NEAR(back[j], a[j], 1e-6) << "seed " << seed << " j " << j;
    }
}

TEST(Lsp, CountsPassedDoNotChangeTheSearch) {
    std::vector<double> a = StablePolynomial(5, 4), l1(11), l2(11);
    LpcToLsp(a.data(), l1.data(), 10, 128, 4, 15, 0.000001);
    LpcToLsp(a.data(), l2.data(), 10, 7, 1, 2, 0.000001);
    EXPECT_EQ(l1, l2);
}

// Orders 6 and 24 run at the same time, so work arrays shared between threads would be overwritten
// with values of the other order. The comparison with the single-threaded result is exact.
TEST(Lsp, ThreadsKeepTheirOwnWorkArrays) {
    std::vector<double> small = StablePolynomial(3, 5), large = StablePolynomial(12, 6);
    std::vector<double> expectSmall(7), expectLarge(25);
    LpcToLsp(small.data(), expectSmall.data(), 6, 128, 4, 15, 1e-6);
    LpcToLsp(large.data(), expectLarge.data(), 24, 128, 4, 15, 1e-6);
    auto run = [](const std::vector<double>& a, int p, const std::vector<double>& expect,
                  bool* ok) {
        std::vector<double> lsf(p + 1);
        *ok = true;
        for (int i = 0; i < 200; ++i) {
            LpcToLsp(a.data(), lsf.data(), p, 128, 4, 15, 1e-6);
            if (lsf != expect) *ok = false;
        }
    };
    // Each flag is written by one thread and read after the joins, so it needs no lock.
    bool ok1 = false, ok2 = false;
    std::thread t1(run, std::cref(small), 6, std::cref(expectSmall), &ok1);
    std::thread t2(run, std::cref(large), 24, std::cref(expectLarge), &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

TEST(Lsp, BlockHelpers) {
    auto block = LspAlloc(6);
    for (int i = 0; i < 6; ++i) block[i] = i;
    // A plain front-to-back copy would smear the first 0 over the block, while a correct move
    // leaves 0 0 1 2 3 4.
    LspMoveBlock(block.get(), block.get() + 1, 5);  // overlapping move
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(block[5], 4);
    LspClearBlock(block.get(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(block[i], 0);
}

}  // namespace
}  // namespace kelvora
