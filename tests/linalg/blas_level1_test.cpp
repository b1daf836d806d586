/*
 * Checks the elementary complex vector routines, plane rotations, machine constants and small
 * scalar helpers with inputs whose results can be worked out by hand. A table of named lambdas
 * holds the edge cases, and one test runs them all under a trace of their names. The remaining
 * tests cover chained vector updates, extreme magnitudes, rotations and the fatal error handler.
 * Most comparisons are exact, because the chosen numbers are representable; tolerant checks appear
 * where rounding enters.
 */
#include "linalg/blas_level1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kelvora::linalg {
namespace {

// The checks use non-fatal expectations, so one failing case does not stop the ones after it.
struct Level1Case {
    const char* name;
    std::function<void()> check;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const Level1Case kEdgeCases[] = {
    {"izamax picks the first of equal largest cabs1",
     [] {
         // The sums |re| + |im| are 2, 3 and 3, so the first 3 wins at position 2, counted from 1.
         // An empty vector gives 0, which is no valid position.
         const Complex x[] = {{1, 1}, {-3, 0}, {0, 3}};
         EXPECT_EQ(izamax(3, x), 2);
         EXPECT_EQ(izamax(1, x), 1);
         EXPECT_EQ(izamax(0, x), 0);
     }},
    {"zaxpy with a = 0 leaves y alone even for NaN x",
     [] {
         const Complex x[] = {{kNaN, kNaN}, {1, 1}};
         Complex y[] = {{2, -2}, {3, 3}};
         // Zero times NaN is NaN, so y survives only if the routine skips the update when a is
         // zero.
         zaxpy(2, {0, 0}, x, y);
         EXPECT_EQ(y[0].re, 2.0);
         EXPECT_EQ(y[0].im, -2.0);
         EXPECT_EQ(y[1].re, 3.0);
     }},
    {"zdotc conjugates its first vector, zdotu does not",
     [] {
         const Complex i[] = {{0, 1}};
         const Complex c = zdotc(1, i, i);
         const Complex u = zdotu(1, i, i);
         EXPECT_EQ(c.re, 1.0);
         EXPECT_EQ(c.im, 0.0);
         EXPECT_EQ(u.re, -1.0);
         EXPECT_EQ(u.im, 0.0);
         EXPECT_EQ(zdotc(0, i, i).re, 0.0);
     }},
    {"dznrm2 of 3 + 4i is 5 and of zeros is 0",
     [] {
         const Complex x[] = {{3, 4}};
         const Complex zeros[] = {{0, 0}, {0, 0}};
         EXPECT_EQ(dznrm2(1, x), 5.0);
         EXPECT_EQ(dznrm2(2, zeros), 0.0);
         EXPECT_EQ(dznrm2(0, x), 0.0);
     }},
    {"zcopy with incy = -1 writes in reverse",
     [] {
         const Complex x[] = {{1, 0}, {2, 0}, {3, 0}};
         Complex y[3];
         // A negative increment starts at the far end of y, so x[0] goes to y[2].
         zcopy(3, x, 1, y, -1);
         EXPECT_EQ(y[0].re, 3.0);
         EXPECT_EQ(y[1].re, 2.0);
         EXPECT_EQ(y[2].re, 1.0);
     }},
    {"drotg (0, 0) gives c = 1, s = 0 and leaves a and b zero",
     [] {
         double a = 0, b = 0, c = -5, s = -5;
         drotg(a, b, c, s);
         EXPECT_EQ(c, 1.0);
         EXPECT_EQ(s, 0.0);
         EXPECT_EQ(a, 0.0);
         EXPECT_EQ(b, 0.0);
     }},
    {"zmach (1) is 2^-52",
     [] {
         EXPECT_EQ(zmach(1), std::ldexp(1.0, -52));
         // A job number outside 1 to 3 yields 0.
         EXPECT_EQ(zmach(4), 0.0);
     }},
    {"lsame ignores case of letters only",
     [] {
         EXPECT_TRUE(lsame('a', 'A'));
         EXPECT_TRUE(lsame('A', 'a'));
         EXPECT_TRUE(lsame('u', 'u'));
         EXPECT_FALSE(lsame('a', 'b'));
         EXPECT_FALSE(lsame('@', '`'));  // 32 apart but not letters
     }},
};

TEST(BlasLevel1, EdgeCases) {
    for (const Level1Case& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(BlasLevel1, ZmachKeepsSubnormalsSoFlushToZeroIsOff) {
    // The last non-zero power of 1/16 is the subnormal 2^-1072; with flush-to-zero it
    // would be 2^-1020 and the constant 2^26 times larger.
    const double expected = 10.0 * std::ldexp(1.0, -510);  // sqrt(2^-1072 / 2^-52 * 100)
    // Dividing 2^-1072 by 2^-52 gives 2^-1020. Its root is exactly 2^-510 and the root of 100 is
    // 10, so exact comparison is possible.
    EXPECT_EQ(zmach(2), expected);
    EXPECT_EQ(zmach(3), 1.0 / expected);
}

TEST(BlasLevel1, VectorRoutinesOnShortRuns) {
    // The calls build on each other's results, so their order matters: after zdscal x is (4 - 2i,
    // 6 - 2i), and zswap then trades it for the y that zaxpy left.
    Complex x[] = {{1, 2}, {-3, 1}};
    Complex y[] = {{0, 1}, {2, 2}};
    EXPECT_EQ(dzasum(2, x), 7.0);
    zaxpy(2, {0, 1}, x, y);  // y += i x
    EXPECT_EQ(y[0].re, -2.0);
    EXPECT_EQ(y[0].im, 2.0);
    EXPECT_EQ(y[1].re, 1.0);
    EXPECT_EQ(y[1].im, -1.0);
    zscal(1, {0, 1}, x);  // i (1 + 2i) = -2 + i
    EXPECT_EQ(x[0].re, -2.0);
    EXPECT_EQ(x[0].im, 1.0);
    zdscal(2, -2.0, x);
    EXPECT_EQ(x[1].re, 6.0);
    EXPECT_EQ(x[1].im, -2.0);
    zswap(2, x, y);
    EXPECT_EQ(y[0].re, 4.0);
    EXPECT_EQ(x[1].im, -1.0);
    Complex a[] = {{1, 1}};
    Complex b[] = {{2, 0}};
    // Computes a' = 0.6 a + 0.8 b and b' = 0.6 b - 0.8 a from the old values; using the new a for
    // b' would give a different result.
    zdrot(1, a, b, 0.6, 0.8);
    EXPECT_DOUBLE_EQ(a[0].re, 0.6 + 1.6);
    EXPECT_DOUBLE_EQ(a[0].im, 0.6);
    EXPECT_DOUBLE_EQ(b[0].re, 1.2 - 0.8);
    EXPECT_DOUBLE_EQ(b[0].im, -0.8);
    const Complex strided[] = {{1, 0}, {9, 9}, {2, 0}, {9, 9}, {3, 0}};
    Complex gathered[3];
    zcopy(3, strided, 2, gathered, 1);
    EXPECT_EQ(gathered[2].re, 3.0);
    // With stride -2 the read starts at strided[4], so the gathered vector comes out reversed.
    zcopy(3, strided, -2, gathered, 1);
    EXPECT_EQ(gathered[0].re, 3.0);
}

TEST(BlasLevel1, Dznrm2AvoidsOverflowAndUnderflow) {
    // The squares, near 1e401 and 1e-399, do not fit in a double, so the norm must scale its terms
    // before summing them.
    const Complex big[] = {{3e200, 4e200}};
    const Complex small[] = {{3e-200, 0}, {0, 4e-200}};
    EXPECT_DOUBLE_EQ(dznrm2(1, big), 5e200);
    EXPECT_DOUBLE_EQ(dznrm2(2, small), 5e-200);
}

TEST(BlasLevel1, GivensRotationsZeroTheSecondComponent) {
    double a = 3, b = -4, c, s;
    drotg(a, b, c, s);
    EXPECT_DOUBLE_EQ(a, -5.0);  // r takes the sign of the larger input
    EXPECT_DOUBLE_EQ(c, -0.6);
    EXPECT_DOUBLE_EQ(s, 0.8);
    EXPECT_DOUBLE_EQ(b, 1.0 / c);  // |c| <= s: z = 1/c

    Complex ca = {3, 4};
    double zc;
    Complex zs;
    // The moduli are 5 and 12, so the norm is 13 and c is 5/13.
    zrotg(ca, {0, 12}, zc, zs);
    // Norm 13 along the phase of ca; c * ca - s * cb-part vanishes.
    EXPECT_DOUBLE_EQ(std::hypot(ca.re, ca.im), 13.0);
    EXPECT_DOUBLE_EQ(ca.re / ca.im, 0.75);
    EXPECT_DOUBLE_EQ(zc, 5.0 / 13.0);
    EXPECT_NEAR(std::hypot(zs.re, zs.im), 12.0 / 13.0, 1e-15);
    Complex zero = {0, 0};
    // With a zero first component the rotation is a plain exchange: c = 0, s = 1, and the second
    // component moves into the first.
    zrotg(zero, {1, 2}, zc, zs);
    EXPECT_EQ(zc, 0.0);
    EXPECT_EQ(zs.re, 1.0);
    EXPECT_EQ(zero.im, 2.0);
}

TEST(BlasLevel1, HelpersOfTheSet) {
    EXPECT_EQ(imax(2, -3), 2);
    EXPECT_EQ(imin(2, -3), -3);
    EXPECT_EQ(dabs(-1.5), 1.5);
    EXPECT_EQ(dmax(1.0, 2.0), 2.0);
    EXPECT_EQ(dsignum(-0.5), -1.0);
    EXPECT_EQ(dsignum(0.0), 1.0);
    EXPECT_EQ(cabs1({3, -4}), 7.0);
    EXPECT_EQ(cabs2({3, -4}), 5.0);
    // Takes the size |re| + |im| = 2 of the first argument and the direction -i of the second.
    // csign2 does the same with the modulus, 5 for 3 + 4i. A zero second argument has no
    // direction, and both return 0.
    const Complex s1 = csign1({1, 1}, {0, -4});
    EXPECT_EQ(s1.re, 0.0);
    EXPECT_EQ(s1.im, -2.0);
    const Complex s2 = csign2({3, 4}, {-2, 0});
    EXPECT_EQ(s2.re, -5.0);
    EXPECT_EQ(csign2({3, 4}, {0, 0}).re, 0.0);
    EXPECT_EQ(csign1({3, 4}, {0, 0}).im, 0.0);
}

TEST(BlasLevel1DeathTest, XerblaReportsAndExitsWithStatusOne) {
    // The call runs in a child process, so its exit does not end the test program, and the message
    // is matched against what it wrote to stderr.
    EXPECT_EXIT(XERBLA("ZGEFA", 3), ::testing::ExitedWithCode(1),
                "XERBLA - Fatal error!\n  On entry to routine ZGEFA\n  input parameter number 3 "
                "had an illegal value.");
}

}  // namespace
}  // namespace kelvora::linalg
