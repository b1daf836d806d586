/*
 * Checks the numeric helpers against values worked out by hand, LAPACK, plain trigonometry and one
 * another. The rotation tests share one path: a seeded Grid goes through Rotate, and the resulting
 * angles serve as the reference for the routines that start from unit vectors. Where the helpers
 * work with 3.1415 instead of pi, the expected values do so too. The random tests share the
 * generator behind sys::Srand15, so they seed it before they draw values to be checked.
 */
#include "linalg/vector_utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "lapack_reference.h"
#include "platform/sys/random15.h"

namespace kelvora::linalg {
namespace {

TEST(VectorUtilities, FitLineOfExactLine) {
    const double x[] = {0, 1, 2};
    const double y[] = {0, 2, 4};
    double line[2];
    FitLine(x, y, 3, line);
    EXPECT_DOUBLE_EQ(line[0], 2.0);
    EXPECT_DOUBLE_EQ(line[1], 0.0);
}

TEST(VectorUtilities, FitLineMatchesLapackLeastSquares) {
    std::mt19937_64 generator(8);
    std::normal_distribution<double> normal;
    // With n = 2 the line passes through both points; the larger counts leave residuals to
    // minimise.
    for (int n : {2, 7, 50}) {
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[i] = 10.0 * normal(generator);
            y[i] = 0.3 * x[i] - 4.0 + normal(generator);
        }
        double line[2];
        FitLine(x.data(), y.data(), n, line);

        // min |[x 1] c - y| by LAPACK's QR.
        std::vector<double> a(2 * n, 1.0);
        // LAPACK stores matrices column by column: x goes into the first n entries, and the preset
        // ones in the last n are the intercept's column.
        for (int i = 0; i < n; ++i) a[i] = x[i];
        // dgels overwrites its right-hand side with the solution, slope in b[0] and intercept in
        // b[1], so it gets a copy of y.
        std::vector<double> b = y;
        const int rows = n, cols = 2, nrhs = 1, lwork = 256;
        std::vector<double> work(lwork);
        int info = 0;
        // The final 1 is the length of the string "N", which Fortran calling conventions pass as
        // an extra argument at the end.
        dgels_("N", &rows, &cols, &nrhs, a.data(), &rows, b.data(), &rows, work.data(), &lwork,
               &info, 1);
        ASSERT_EQ(info, 0);
        // The 1 + |b| makes the tolerance relative for large coefficients and keeps it from
        // vanishing for those near zero.
        EXPECT_NEAR(line[0], b[0], 1e-10 * (1.0 + std::fabs(b[0]))) << "n " << n;
        EXPECT_NEAR(line[1], b[1], 1e-10 * (1.0 + std::fabs(b[1]))) << "n " << n;
    }
}

TEST(VectorUtilities, WrapAngleDifferenceByWholeTurns) {
    struct Case {
        double a, b, want;
    };
    // Whole turns are taken off until the difference lies in [-pi, pi], and both ends stay as they
    // are: pi is not turned into -pi. For 7 pi + 0.5 four turns go, which leaves 0.5 - pi.
    const Case cases[] = {
        {3 * std::numbers::pi / 2, 0, -std::numbers::pi / 2},
        {-3 * std::numbers::pi / 2, 0, std::numbers::pi / 2},
        {std::numbers::pi, 0, std::numbers::pi},
        {-std::numbers::pi, 0, -std::numbers::pi},
        {0.5, 2.0, -1.5},
        {7 * std::numbers::pi + 0.5, 0, 0.5 - std::numbers::pi},
        {1.0, 1.0 + 20 * std::numbers::pi, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WrapAngleDifference(c.a, c.b), c.want, 1e-12) << c.a << " - " << c.b;
}

TEST(VectorUtilities, WrapAngleDifferenceEndsForHugeAndInfiniteAngles) {
    // At 1e300 neighbouring doubles lie much further apart than 2 pi, so taking off one turn at a
    // time would change nothing and not end. The wrapped value carries no meaning there, hence
    // just the range is tested.
    const double wrapped = WrapAngleDifference(1e300, 0.0);
    EXPECT_LE(std::fabs(wrapped), std::numbers::pi);
    EXPECT_NEAR(WrapAngleDifference(1e4 * 2 * std::numbers::pi + 1.0, 0.0), 1.0, 1e-9);
    // An infinite angle has no remainder by a turn; the result is NaN, whichever argument is
    // infinite.
    EXPECT_TRUE(std::isnan(WrapAngleDifference(INFINITY, 0.0)));
    EXPECT_TRUE(std::isnan(WrapAngleDifference(0.0, -INFINITY)));
}

TEST(VectorUtilities, CartesianAnglesUseTheRoundedConstants) {
    struct Case {
        double x, y, z, azimuth, elevation;
    };
    const double quarter = std::atan(1.0);
    // The routines use 3.1415 for pi and 1.57075 for its half. True pi would differ by about 9e-5,
    // far more than EXPECT_DOUBLE_EQ allows. On the z axis, where x and y are both 0, the azimuth
    // is 1.57075. For (-2, -2, 0) it is -(3.1415 - pi/4), the quarter-turn angle taken back from
    // the rounded half turn.
    const Case cases[] = {
        {0, 0, 5, 1.57075, 1.57075},
        {0, 0, -5, 1.57075, -1.57075},
        {0, 3, 0, 1.57075, 0},
        {0, -3, 0, -1.57075, 0},
        {2, 2, 0, quarter, 0},
        {-2, 0, 0, 3.1415, 0},
        {-2, -2, 0, -(3.1415 - quarter), 0},
        {1, 0, -1, 0, -quarter},
    };
    for (const Case& c : cases) {
        double azimuth = 0.0;
        double elevation = 0.0;
        // The routine takes arrays; with a count of 1 the addresses of single values will do.
        CartesianToAngles(&c.x, &c.y, &c.z, 1, &azimuth, &elevation);
        EXPECT_DOUBLE_EQ(azimuth, c.azimuth) << c.x << ", " << c.y << ", " << c.z;
        EXPECT_DOUBLE_EQ(elevation, c.elevation) << c.x << ", " << c.y << ", " << c.z;
        EXPECT_DOUBLE_EQ(AzimuthOf(c.x, c.y), c.azimuth);
    }
}

// A look-direction grid: n directions spread over azimuth and elevation.
struct Grid {
    std::vector<double> azimuth, elevation;
    // Elevations stay 0.01 short of the poles, where the azimuth loses its meaning and tiny errors
    // in x and y would swing it. Azimuth and elevation are drawn in turn from one generator, so n
    // and the seed fix the grid.
    explicit Grid(int n, unsigned seed) : azimuth(n), elevation(n) {
        std::mt19937_64 generator(seed);
        std::uniform_real_distribution<double> az(-std::numbers::pi, std::numbers::pi);
        std::uniform_real_distribution<double> el(-std::numbers::pi / 2 + 0.01,
                                                  std::numbers::pi / 2 - 0.01);
        for (int i = 0; i < n; ++i) {
            azimuth[i] = az(generator);
            elevation[i] = el(generator);
        }
    }
    int size() const { return static_cast<int>(azimuth.size()); }
};

struct Rotated {
    std::vector<double> azimuth, elevation;
};

Rotated Rotate(const Grid& grid, double alpha, double beta) {
    // RotatePointSet writes through bare pointers, so both outputs must have the grid's size
    // before the call.
    Rotated out{std::vector<double>(grid.size()), std::vector<double>(grid.size())};
    RotatePointSet(grid.azimuth.data(), grid.elevation.data(), grid.size(), alpha, beta,
                   out.azimuth.data(), out.elevation.data());
    return out;
}

TEST(VectorUtilities, RotatePointSetBringsTheReferenceDirectionToTheOrigin) {
    const Grid grid(40, 21);
    for (int k : {0, 7, 39}) {
        // The turn by beta adds to the elevation of a direction whose azimuth has become 0, so the
        // negated elevation brings direction k to (0, 0).
        const Rotated r = Rotate(grid, grid.azimuth[k], -grid.elevation[k]);
        EXPECT_NEAR(r.azimuth[k], 0.0, 1e-12) << "direction " << k;
        EXPECT_NEAR(r.elevation[k], 0.0, 1e-12) << "direction " << k;
    }
}

TEST(VectorUtilities, RotatePointSetMatchesTurningTheUnitVectors) {
    const Grid grid(300, 4);
    const double alpha = 0.7;
    const double beta = -0.4;
    const Rotated r = Rotate(grid, alpha, beta);
    // These are the turned points that the Rotate call above left behind, so no other rotation may
    // come in between. Rows and columns count from 1: rows[1], rows[2] and rows[3] hold x, y and
    // z, and direction i is in column i + 1.
    double** rows = RotatedPointsRows();
    ASSERT_NE(rows, nullptr);
    for (int i = 0; i < grid.size(); ++i) {
        const double ce = std::cos(grid.elevation[i]);
        const double x = std::cos(grid.azimuth[i]) * ce;
        const double y = std::sin(grid.azimuth[i]) * ce;
        const double z = std::sin(grid.elevation[i]);
        // Azimuth less alpha about z, then beta about y.
        const double x1 = x * std::cos(alpha) + y * std::sin(alpha);
        const double y1 = y * std::cos(alpha) - x * std::sin(alpha);
        const double x2 = x1 * std::cos(beta) - z * std::sin(beta);
        const double z2 = x1 * std::sin(beta) + z * std::cos(beta);
        EXPECT_NEAR(rows[1][i + 1], x2, 1e-12);
        EXPECT_NEAR(rows[2][i + 1], y1, 1e-12);
        EXPECT_NEAR(rows[3][i + 1], z2, 1e-12);
        // atan2 with pi replaced by the rounded 3.1415 behind the array.
        double azimuth = std::atan2(y1, x2);
        // Behind the array the azimuth is a half turn plus or minus a smaller angle, so the
        // rounded constant shifts it by pi - 3.1415, about 0.0000927, toward zero. An atan2 of 3.0
        // becomes about 2.9999073, and -3.0 becomes -2.9999073.
        if (x2 < 0) azimuth -= std::copysign(std::numbers::pi - 3.1415, y1);
        EXPECT_NEAR(r.azimuth[i], azimuth, 1e-9) << "direction " << i;
        EXPECT_NEAR(r.elevation[i], std::atan2(z2, std::hypot(x2, y1)), 1e-9) << "direction " << i;
    }
}

// A grid's directions as unit vectors.
struct UnitVectors {
    std::vector<double> x, y, z;
    explicit UnitVectors(const Grid& grid) : x(grid.size()), y(grid.size()), z(grid.size()) {
        DirectionsToUnitVectors(grid.azimuth.data(), grid.elevation.data(), grid.size(), x.data(),
                                y.data(), z.data());
    }
};

// Pairs of alpha and beta: a moderate turn, one close to half a turn with a steep tilt, and no
// turn.
constexpr std::pair<double, double> kTurns[] = {{0.7, -0.4}, {-2.9, 1.2}, {0.0, 0.0}};

TEST(VectorUtilities, RotateUnitVectorsGivesTheAnglesOfRotatePointSet) {
    // As 257 is prime, a pass in blocks of 2 to 256 directions leaves a remainder that must be
    // handled too.
    const Grid grid(257, 9);
    const int n = grid.size();
    const UnitVectors u(grid);
    for (const auto& [alpha, beta] : kTurns) {
        const Rotated expected = Rotate(grid, alpha, beta);
        Rotated r{std::vector<double>(n), std::vector<double>(n)};
        RotateUnitVectors(u.x.data(), u.y.data(), u.z.data(), n, alpha, beta, r.azimuth.data(),
                          r.elevation.data());
        // Compared for equality, not nearness: both routes must round alike. Reordering the
        // arithmetic in one of them can break this even when the formula stays the same.
        EXPECT_EQ(r.azimuth, expected.azimuth) << alpha;
        EXPECT_EQ(r.elevation, expected.elevation) << alpha;
    }
}

// The one-pass bump equals the turned angles' Gaussian, also over more than one
// block of directions and with directions straight above and behind the turn.
TEST(VectorUtilities, SubtractTurnedBumpIsTheGaussianOfTheTurnedAngles) {
    Grid grid(700, 5);
    // Two random directions are replaced by the special ones: index 3 points straight up, index 4
    // straight back.
    grid.azimuth[3] = 0.0;
    grid.elevation[3] = std::numbers::pi / 2;
    grid.azimuth[4] = std::numbers::pi;
    grid.elevation[4] = 0.0;
    const int n = grid.size();
    const UnitVectors u(grid);
    for (const auto& [alpha, beta] : kTurns) {
        const Rotated r = Rotate(grid, alpha, beta);
        std::vector<double> bump(n);
        // Centre (0, 0), widths 0.3 and 0.4, floor 0 and peak 2.5: the same bump that
        // SubtractTurnedBump is asked to take off below. As out starts at 1, 1 - bump must remain.
        Gaussian2D(r.azimuth.data(), r.elevation.data(), n, bump.data(), 0.0, 0.0, 0.3, 0.4, 0.0,
                   2.5);
        std::vector<double> out(n, 1.0);
        SubtractTurnedBump(u.x.data(), u.y.data(), u.z.data(), n, alpha, beta, 0.3, 0.4, 2.5,
                           out.data());
        for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], 1.0 - bump[i], 1e-14) << alpha << " " << i;
    }
}

TEST(VectorUtilities, RotatePointSetFollowsChangingCountsAndThreads) {
    const Grid small(100, 1);
    const Grid large(500, 2);
    // One thread, the count growing and shrinking again.
    const Rotated smallAlone = Rotate(small, 0.3, 0.2);
    const Rotated largeAlone = Rotate(large, -1.1, 0.5);
    // Same input as the first call, but after a call with 500 directions: nothing left over from
    // the larger set may show in the result.
    const Rotated smallAgain = Rotate(small, 0.3, 0.2);
    EXPECT_EQ(smallAgain.azimuth, smallAlone.azimuth);
    EXPECT_EQ(smallAgain.elevation, smallAlone.elevation);

    // Two threads at once, each with its own grid, give the same results.
    bool smallSame = true;
    // One thread writes smallSame and the other largeSame, and both are read after the joins, so
    // the flags need no lock.
    bool largeSame = true;
    std::thread first([&] {
        for (int round = 0; round < 50; ++round) {
            const Rotated r = Rotate(small, 0.3, 0.2);
            smallSame =
                smallSame && r.azimuth == smallAlone.azimuth && r.elevation == smallAlone.elevation;
        }
    });
    std::thread second([&] {
        for (int round = 0; round < 50; ++round) {
            const Rotated r = Rotate(large, -1.1, 0.5);
            largeSame =
                largeSame && r.azimuth == largeAlone.azimuth && r.elevation == largeAlone.elevation;
        }
    });
    first.join();
    second.join();
    EXPECT_TRUE(smallSame);
    EXPECT_TRUE(largeSame);
}

TEST(VectorUtilities, GaussiansPeakAtTheCentreAndFallBySigma) {
    const double a[] = {1.0, 2.0, 1.0, 3.0};
    const double b[] = {-1.0, -1.0, 0.0, 1.0};
    double out[4];
    // The arguments after out are the centre, the two sigmas, the floor and the peak. The third
    // point lies 1 from the centre in b, which is two sigmas of 0.5, hence exp(-2). The fourth is
    // two sigmas off in a and four in b, hence exp(-2) * exp(-8).
    Gaussian2D(a, b, 4, out, 1.0, -1.0, 1.0, 0.5, 0.25, 2.0);
    EXPECT_DOUBLE_EQ(out[0], 2.0);
    EXPECT_NEAR(out[1], 0.25 + 1.75 * std::exp(-0.5), 1e-15);
    EXPECT_NEAR(out[2], 0.25 + 1.75 * std::exp(-2.0), 1e-15);
    EXPECT_NEAR(out[3], 0.25 + 1.75 * std::exp(-2.0) * std::exp(-8.0), 1e-15);
    // Here out comes last, after centre, sigma, floor and peak. The value 1 is half a sigma from
    // 2, which gives exp(-0.125).
    Gaussian1D(a, 4, 2.0, 2.0, -1.0, 1.0, out);
    EXPECT_NEAR(out[0], -1.0 + 2.0 * std::exp(-0.125), 1e-15);
    EXPECT_DOUBLE_EQ(out[1], 1.0);
}

// A seed whose first 15-bit value is 0.
unsigned SeedGivingZero() {
    // On return the generator has already given out its 0, so a caller who wants that value must
    // seed again.
    for (unsigned seed = 1;; ++seed) {
        sys::Srand15(seed);
        if (sys::Rand15() == 0) return seed;
    }
}

TEST(VectorUtilities, RandomNumbersNeverReachZero) {
    const unsigned seed = SeedGivingZero();
    sys::Srand15(seed);
    // A 15-bit value r becomes (r + 1) / 32769, so 0 gives 1 / 32769 and 32767 gives 32768 /
    // 32769. Both ends of the interval from 0 to 1 stay out of reach.
    EXPECT_DOUBLE_EQ(UniformRandom(), 1.0 / 32769);

    sys::Srand15(seed);
    sys::Rand15();
    const int second = sys::Rand15();
    sys::Srand15(seed);
    const double value = GaussianRandom(2.0, 3.0);
    // This is the Box-Muller formula: the first value goes into the logarithm, the second into the
    // sine. A first value of exactly 0 would make the logarithm infinite; with 1 / 32769 the root
    // is about 4.56.
    const double want = std::sqrt(-2.0 * std::log(1.0 / 32769)) *
                            std::sin(2 * std::numbers::pi * (second + 1) / 32769) * 3.0 +
                        2.0;
    ASSERT_TRUE(std::isfinite(value));
    EXPECT_NEAR(value, want, 1e-12);
}

TEST(VectorUtilities, GaussianRandomHasTheAskedMeanAndSpread) {
    sys::Srand15(99);
    const int count = 40000;
    double sum = 0.0;
    double squares = 0.0;
    for (int i = 0; i < count; ++i) {
        const double v = GaussianRandom(5.0, 2.0);
        sum += v;
        squares += v * v;
    }
    const double mean = sum / count;
    const double spread = std::sqrt(squares / count - mean * mean);
    // The standard error of the mean is 2 / sqrt(40000) = 0.01, so the bound is five times that.
    // The fixed seed makes the outcome the same on each run.
    EXPECT_NEAR(mean, 5.0, 0.05);
    EXPECT_NEAR(spread, 2.0, 0.05);
    sys::Srand15(99);
    for (int i = 0; i < 1000; ++i) {
        const double u = UniformRandom();
        EXPECT_GT(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
}

TEST(VectorUtilities, ExtremaTakeTheFirstOfEqualValues) {
    const double values[] = {1, 3, 3, -2, -2};
    ArrayExtremum e;
    ArrayArgMax(values, 5, e);
    EXPECT_EQ(e.value, 3.0);
    EXPECT_EQ(e.index, 1);
    ArrayArgMin(values, 5, e);
    EXPECT_EQ(e.value, -2.0);
    EXPECT_EQ(e.index, 3);
    EXPECT_EQ(ArrayMax(values, 5), 3.0);
    EXPECT_EQ(ArrayMin(values, 5), -2.0);
    EXPECT_EQ(ArrayMax(values, 1), 1.0);
    // The first element is read even with a count of 0, so the pointer must be valid then too.
    EXPECT_EQ(ArrayMin(values + 3, 0), -2.0);
}

TEST(VectorUtilities, ReduceArrayByOperator) {
    const double values[] = {2, 3};
    struct Case {
        double start;
        char op;
        double want;
    };
    // The start value is the first operand: 1 + 2 + 3 and 1 * 2 * 3 both give 6, and 0 stays 0
    // under '*'. With '-' the start comes back unchanged.
    const Case cases[] = {{1, '*', 6}, {1, '+', 6}, {0, '*', 0}, {0, '+', 5}, {7, '-', 7}};
    for (const Case& c : cases)
        EXPECT_EQ(ReduceArray(values, 2, c.start, c.op), c.want) << c.start << " " << c.op;
}

TEST(VectorUtilities, FindCircularPeaksTestsTheSampleAfterThePeak) {
    struct Case {
        const char* name;
        std::vector<double> values;
        double threshold;
        std::vector<int32_t> peaks;
    };
    // The threshold is compared with the sample after the peak, not the peak itself: in 0 4 3 0 2
    // 1 0 with 1.5, the peak of 2 is dropped because the 1 behind it is too low. Neighbours wrap
    // round the ends, so 5 at the last place is followed by the 1 at the first.
    const Case cases[] = {
        {"one peak", {0, 5, 1, 0}, 0.0, {1}},
        {"sample after the peak at the threshold", {0, 5, 0, 0}, 0.0, {}},
        {"peak at the start, wrapping", {5, 1, 0, 0}, 0.0, {0}},
        {"peak at the end, wrapping", {1, 0, 0, 5}, 0.0, {3}},
        {"two peaks, one below the threshold", {0, 4, 3, 0, 2, 1, 0}, 1.5, {1}},
        {"two peaks", {0, 4, 3, 0, 2, 1, 0}, 0.5, {1, 4}},
        {"flat", {2, 2, 2}, 0.0, {}},
        {"empty", {}, 0.0, {}},
    };
    for (const Case& c : cases) {
        // The count goes into out[0] and the indices after it. Two neighbours on the circle cannot
        // both be peaks, so n / 2 + 1 entries are enough.
        std::vector<int32_t> out(c.values.size() / 2 + 1, -7);
        FindCircularPeaks(c.values.data(), static_cast<int32_t>(c.values.size()), c.threshold,
                          out.data());
        ASSERT_EQ(out[0], static_cast<int32_t>(c.peaks.size())) << c.name;
        for (size_t k = 0; k < c.peaks.size(); ++k) EXPECT_EQ(out[k + 1], c.peaks[k]) << c.name;
    }
}

TEST(VectorUtilities, WindowsAreRaisedCosines) {
    double hamming[5];
    double hanning[5];
    HammingWindow(5, hamming);
    HanningWindow(5, hanning);
    // 0.54 - 0.46 cos and 0.5 - 0.5 cos of 2 pi i / 4: dividing by the length less one makes both
    // ends part of the window.
    const double wantHamming[] = {0.08, 0.54, 1.0, 0.54, 0.08};
    const double wantHanning[] = {0.0, 0.5, 1.0, 0.5, 0.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(hamming[i], wantHamming[i], 1e-15) << i;
        EXPECT_NEAR(hanning[i], wantHanning[i], 1e-15) << i;
    }
}

TEST(VectorUtilities, ElementwiseArrayRoutines) {
    const double a[] = {1, -2, 3};
    const double b[] = {4, 5, -6};
    double out[3];
    MultiplyArrays(a, b, 3, out);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{4, -10, -18}));
    AddArrays(a, b, 3, out);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{5, 3, -3}));
    SubtractArrays(a, b, 3, out);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{-3, -7, 9}));
    const double line[] = {2, -1};
    ApplyLine(a, line, 3, out);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{1, -5, 5}));
    EXPECT_EQ(EvaluateLine(line, 4), 7.0);
    EXPECT_DOUBLE_EQ(VectorNorm(b, 3), std::sqrt(77.0));
    // The extreme values come through unscaled, not mapped to -1 to 1.
    const int16_t shorts[] = {-32768, 0, 32767};
    ShortsToDoubles(shorts, 3, out);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{-32768, 0, 32767}));
    CopyArray(b, 3, out);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{4, 5, -6}));
    // Fills two of three entries, so the -6 left by CopyArray shows that the count is kept.
    FillArray(out, 2, 9.5);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{9.5, 9.5, -6}));
}

TEST(VectorUtilities, TwoDimensionalArraysAllocateFillAndCopy) {
    double** src = AllocArray2D(3, 4);
    double** dst = AllocArray2D(3, 4);
    FillArray2D(src, 3, 4, 1.5);
    FillArray2D(dst, 3, 4, -1.0);
    // Marks the row that must not be copied; the -1 preset in dst tells copied cells from
    // untouched ones.
    src[2][3] = 8.0;
    CopyArray2D({2, 4}, src, dst);
    EXPECT_EQ(dst[0][0], 1.5);
    EXPECT_EQ(dst[1][3], 1.5);
    EXPECT_EQ(dst[2][3], -1.0);  // the third row is outside the copied size
    // The row count must be the one given to AllocArray2D.
    FreeArray2D(src, 3);
    FreeArray2D(dst, 3);
}

TEST(VectorUtilities, SmallScalarHelpers) {
    EXPECT_EQ(SignOf(-0.5), -1);
    EXPECT_EQ(SignOf(0.0), 1);
    EXPECT_EQ(SignOf(2.0), 1);
    double re = 0.0;
    double im = 0.0;
    ComplexExp(std::log(2.0), std::numbers::pi / 2, re, im);
    EXPECT_NEAR(re, 0.0, 1e-15);
    EXPECT_NEAR(im, 2.0, 1e-15);
    EXPECT_TRUE(NearlyEqual(1.0, 1.00009));
    EXPECT_FALSE(NearlyEqual(1.0, 1.00011));
    double x = 0.0;
    double y = 0.0;
    // The third and fourth arguments are the cosine 0 and the sine 1, a quarter turn: (1, 2) goes
    // to (-2, 1).
    Rotate2D(1.0, 2.0, 0.0, 1.0, x, y);
    EXPECT_EQ(x, -2.0);
    EXPECT_EQ(y, 1.0);
    EXPECT_DOUBLE_EQ(DegreesToRadians(90.0), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(RadiansToDegrees(std::numbers::pi / 4), 45.0);
}

TEST(VectorUtilities, DirectionsPointsAndAngularDistance) {
    // Azimuth, then elevation above the x-y plane: z is 4 sin 30 degrees = 2 and y is 4 cos 30
    // degrees.
    const double direction[2] = {std::numbers::pi / 2, std::numbers::pi / 6};
    double point[3];
    AnglesToPoint(direction, point, 4.0);
    EXPECT_NEAR(point[0], 0.0, 1e-15);
    EXPECT_NEAR(point[1], 4.0 * std::sqrt(3.0) / 2, 1e-15);
    EXPECT_NEAR(point[2], 2.0, 1e-15);
    double x, y, z;
    DirectionsToUnitVectors(&direction[0], &direction[1], 1, &x, &y, &z);
    EXPECT_NEAR(x * 4.0, point[0], 1e-15);
    EXPECT_NEAR(y * 4.0, point[1], 1e-15);
    EXPECT_NEAR(z * 4.0, point[2], 1e-15);
    // The second and fourth arguments are angles from the z axis, not elevations: at pi / 2 both
    // directions lie in the x-y plane, a quarter turn apart. In the next check the first direction
    // is the z axis itself, so the azimuths 1 and -2 do not matter.
    EXPECT_NEAR(
        AngularDistance(0.0, std::numbers::pi / 2, std::numbers::pi / 2, std::numbers::pi / 2),
        std::numbers::pi / 2, 1e-15);
    EXPECT_NEAR(AngularDistance(1.0, 0.0, -2.0, std::numbers::pi / 3), std::numbers::pi / 3, 1e-15);
    EXPECT_NEAR(AngularDistance(0.3, 1.2, 0.3, 0.2), 1.0, 1e-12);
}

}  // namespace
}  // namespace kelvora::linalg
