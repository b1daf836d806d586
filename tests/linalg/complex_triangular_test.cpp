/*
 * Tests the triangular routines ztrco (condition estimate), ztrsl (solve) and ztrdi (determinant
 * and inverse) for upper and lower matrices. Triangle supplies seeded matrices whose unused parts
 * hold known data, so the tests can tell both that results are right and that nothing outside the
 * triangle was written. Small cases have hand-computed answers; larger ones are compared with
 * LAPACK, with tolerances that grow with the condition number. Zero diagonals are covered
 * separately, because the returned index depends on the order in which a routine walks the
 * diagonal.
 */
#include "linalg/complex_triangular.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "lapack_reference.h"

namespace kelvora::linalg {
namespace {

using testing::GaussianArray;
using testing::LeastEstimate;
using testing::ToLapack;

// Only ever compared exactly, so a routine that rewrites an entry with a slightly different value
// is caught too.
constexpr Complex kSentinel = {-77.0, 77.0};

// Exact equality on purpose: it proves an entry was not changed. Zeros of either sign count as
// equal, and a NaN matches nothing.
bool SameComplex(Complex a, Complex b) {
    return a.re == b.re && a.im == b.im;
}

// A triangular matrix of order n in an array with leading dimension n + 2: the triangle
// and the other triangle filled from a seed, the two rows below the matrix holding the
// sentinel.
struct Triangle {
    // The leading dimension differs from n so that a routine mixing up the two would address wrong
    // elements.
    int32_t n;
    int32_t ld;
    bool lower;
    std::vector<Complex> a;

    // Members are initialised in declaration order, so ld must stay declared before a, whose size
    // uses it. Order 2 gives ld = 4 and 8 elements, with rows 3 and 4 of both columns then
    // overwritten by the sentinel.
    Triangle(int32_t order, bool isLower, unsigned seed)
        : n(order), ld(order + 2), lower(isLower), a(GaussianArray(size_t(ld) * order, seed)) {
        for (int32_t j = 1; j <= n; ++j)
            for (int32_t i = n + 1; i <= ld; ++i) (*this)(i, j) = kSentinel;
    }
    // Indices count from 1 and columns are contiguous: with ld = 4, element (1, 2) is a[0 + 1 * 4]
    // = a[4].
    Complex& operator()(int32_t i, int32_t j) { return a[(i - 1) + size_t(j - 1) * ld]; }
    // The test i <= n keeps the sentinel rows out; without it they would count as part of a lower
    // triangle.
    bool InTriangle(int32_t i, int32_t j) const { return i <= n && (lower ? i >= j : i <= j); }
    char Uplo() const { return lower ? 'L' : 'U'; }

    // Largest column sum of cabs1 over the triangle.
    double Norm() {
        double norm = 0.0;
        for (int32_t j = 1; j <= n; ++j) {
            double sum = 0.0;
            for (int32_t i = 1; i <= n; ++i)
                if (InTriangle(i, j)) sum += cabs1((*this)(i, j));
            norm = std::max(norm, sum);
        }
        return norm;
    }
};

// LAPACK's inverse of the triangle, as a Triangle of the same layout.
Triangle ReferenceTriangleInverse(const Triangle& t) {
    // Starting from a copy keeps the order, the leading dimension and the shape flag; the elements
    // are replaced below.
    Triangle inverse = t;
    std::vector<std::complex<double>> a = ToLapack(t.a);
    const char uplo = t.Uplo();
    int info = 0;
    // The trailing ones are the hidden lengths of the two Fortran character arguments. "N" means
    // the diagonal is read rather than taken as ones.
    ztrtri_(&uplo, "N", &t.n, a.data(), &t.ld, &info, 1, 1);
    EXPECT_EQ(info, 0);
    for (size_t k = 0; k < a.size(); ++k) inverse.a[k] = {a[k].real(), a[k].imag()};
    return inverse;
}

double Cabs1Difference(Complex a, Complex b) {
    return cabs1({a.re - b.re, a.im - b.im});
}

TEST(ComplexTriangular, DeterminantAndInverseOfTheTwoByTwoExample) {
    Triangle t(2, false, 1);
    t(1, 1) = {2, 0};
    t(2, 2) = {0, 5};
    t(1, 2) = {1, 0};
    t(2, 1) = kSentinel;
    Complex det[2];
    EXPECT_EQ(ztrdi(t.a.data(), t.ld, 2, det, 111), 0);
    EXPECT_TRUE(SameComplex(det[0], {0, 1}));
    EXPECT_TRUE(SameComplex(det[1], {1, 0}));
    EXPECT_DOUBLE_EQ(t(1, 1).re, 0.5);
    EXPECT_DOUBLE_EQ(t(1, 1).im, 0.0);
    EXPECT_DOUBLE_EQ(t(2, 2).re, 0.0);
    EXPECT_DOUBLE_EQ(t(2, 2).im, -0.2);
    EXPECT_NEAR(t(1, 2).re, 0.0, 1e-17);
    EXPECT_DOUBLE_EQ(t(1, 2).im, 0.1);
    EXPECT_TRUE(SameComplex(t(2, 1), kSentinel));
}

TEST(ComplexTriangular, DeterminantIsScaledByPowersOfTen) {
    for (int32_t n : {1, 5, 12}) {
        for (bool lower : {false, true}) {
            // Job 100 below has units digit 0 for both shapes; that is enough because the
            // determinant needs only the diagonal.
            Triangle t(n, lower, 40 + n);
            std::complex<double> product = 1.0;
            for (int32_t i = 1; i <= n; ++i)
                product *= std::complex<double>(t(i, i).re, t(i, i).im);
            Complex det[2];
            ASSERT_EQ(ztrdi(t.a.data(), t.ld, n, det, 100), 0);
            EXPECT_GE(cabs1(det[0]), 1.0);
            EXPECT_LT(cabs1(det[0]), 10.0);
            EXPECT_EQ(det[1].im, 0.0);
            EXPECT_EQ(det[1].re, std::round(det[1].re));
            const std::complex<double> value =
                std::complex<double>(det[0].re, det[0].im) * std::pow(10.0, det[1].re);
            // The bound is relative to the product, since its size varies widely with the order.
            EXPECT_LT(std::abs(value - product), 1e-12 * std::abs(product));
        }
    }
}

// The factor 0.5 is scaled to 5 with exponent -1. The zero entry then makes the mantissa 0, and
// the exponent stays at -1 because scaling a zero could never bring it up to 1.
TEST(ComplexTriangular, DeterminantStopsAtAnExactZero) {
    Triangle t(3, false, 2);
    t(1, 1) = {0.5, 0};
    t(2, 2) = {0, 0};
    t(3, 3) = {1e-30, 0};
    Complex det[2];
    EXPECT_EQ(ztrdi(t.a.data(), t.ld, 3, det, 100), 0);
    EXPECT_TRUE(SameComplex(det[0], {0, 0}));
    EXPECT_TRUE(SameComplex(det[1], {-1, 0}));
}

// With zeros at 2 and 3 the answer is 2 for all four jobs, even where back substitution would meet
// 3 first. The diagonal is therefore searched upwards before b is touched.
TEST(ComplexTriangular, SolveReportsTheFirstZeroDiagonalAndLeavesB) {
    for (int32_t job : {0, 1, 10, 11}) {
        Triangle t(4, job % 10 == 0, 3);
        t(2, 2) = {};
        t(3, 3) = {};
        const std::vector<Complex> b0 = GaussianArray(4, 4);
        std::vector<Complex> b = b0;
        EXPECT_EQ(ztrsl(t.a.data(), t.ld, 4, b.data(), job), 2) << "job " << job;
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(SameComplex(b[k], b0[k])) << "job " << job;
    }
}

TEST(ComplexTriangular, OrdersZeroAndOne) {
    // Order 0: nothing to estimate, solve or invert; the determinant is 1.
    std::vector<Complex> none = {kSentinel};
    Complex b0 = kSentinel;
    EXPECT_EQ(ztrco(none.data(), 1, 0, 1), 0.0);
    EXPECT_EQ(ztrsl(none.data(), 1, 0, &b0, 1), 0);
    Complex det[2] = {kSentinel, kSentinel};
    EXPECT_EQ(ztrdi(none.data(), 1, 0, det, 111), 0);
    EXPECT_TRUE(SameComplex(det[0], {1, 0}));
    EXPECT_TRUE(SameComplex(det[1], {0, 0}));
    EXPECT_TRUE(SameComplex(none[0], kSentinel));
    EXPECT_TRUE(SameComplex(b0, kSentinel));

    // Order 1: b / t, or b / conj(t) for the conjugate-transpose jobs.
    const Complex t = {3, 4};
    const Complex b = {5, -10};
    struct Case {
        int32_t job;
        Complex want;
    };
    // (5 - 10i) / (3 + 4i) = (-25 - 50i) / 25 = -1 - 2i, and with the conjugate (5 - 10i) / (3 -
    // 4i) = (55 - 10i) / 25 = 2.2 - 0.4i.
    const Case cases[] = {{0, {-1, -2}}, {1, {-1, -2}}, {10, {2.2, -0.4}}, {11, {2.2, -0.4}}};
    for (const Case& c : cases) {
        Complex x = b;
        EXPECT_EQ(ztrsl(&t, 1, 1, &x, c.job), 0);
        EXPECT_NEAR(x.re, c.want.re, 1e-15) << "job " << c.job;
        EXPECT_NEAR(x.im, c.want.im, 1e-15) << "job " << c.job;
    }
    const Complex zero = {0, 0};
    Complex x = b;
    EXPECT_EQ(ztrsl(&zero, 1, 1, &x, 10), 1);
    EXPECT_TRUE(SameComplex(x, b));
}

// A zero matrix must yield exactly 0, not a NaN from dividing by its norm.
TEST(ComplexTriangular, ConditionOfIdentityIsOneAndOfZeroIsZero) {
    const Complex identity[] = {{1, 0}, {0, 0}, {0, 0}, {1, 0}};
    const Complex zero[4] = {};
    for (int32_t job : {0, 1}) {
        EXPECT_EQ(ztrco(identity, 2, 2, job), 1.0) << "job " << job;
        EXPECT_EQ(ztrco(zero, 2, 2, job), 0.0) << "job " << job;
    }
}

TEST(ComplexTriangular, SeededSystemsMatchLapack) {
    for (int32_t n = 1; n <= 12; ++n) {
        for (bool lower : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "order " << n << (lower ? " lower" : " upper"));
            // Upper seeds run from 101 to 112 and lower ones from 151 to 162, so no two matrices
            // share a seed.
            Triangle t(n, lower, 100 + n + (lower ? 50 : 0));
            Triangle ref = ReferenceTriangleInverse(t);
            const double inverseNorm = ref.Norm();
            const double cond = t.Norm() * inverseNorm;

            // Condition estimate: never below the true reciprocal, and close to it.
            const double rcond = ztrco(t.a.data(), t.ld, n, lower ? 0 : 1);
            EXPECT_GE(rcond, LeastEstimate(1.0 / cond, n, 1e-10));
            EXPECT_LE(rcond, 100.0 / cond);

            // Solves with T and with T^H.
            for (bool conjugate : {false, true}) {
                const std::vector<Complex> b0 = GaussianArray(n, 7 * n);
                std::vector<Complex> x = b0;
                // The tens digit selects the conjugate transpose and the units digit the upper
                // triangle: an upper solve with T^H is job 11.
                const int32_t job = (conjugate ? 10 : 0) + (lower ? 0 : 1);
                ASSERT_EQ(ztrsl(t.a.data(), t.ld, n, x.data(), job), 0);
                std::vector<std::complex<double>> a = ToLapack(t.a);
                std::vector<std::complex<double>> want = ToLapack(b0);
                const char uplo = t.Uplo();
                const char trans = conjugate ? 'C' : 'N';
                const int one = 1;
                int info = 0;
                ztrtrs_(&uplo, &trans, "N", &n, &one, a.data(), &t.ld, want.data(), &n, &info, 1, 1,
                        1);
                ASSERT_EQ(info, 0);
                double scale = 0.0;
                double error = 0.0;
                for (int32_t i = 0; i < n; ++i) {
                    scale = std::max(scale, std::abs(want[i]));
                    error =
                        std::max(error, std::abs(std::complex<double>(x[i].re, x[i].im) - want[i]));
                }
                // A solve may lose accuracy in proportion to the condition, so a fixed relative
                // bound would fail on badly conditioned seeds.
                EXPECT_LE(error, 1e-10 * cond * scale) << "job " << job;
            }

            // Inverse in place; the other triangle and the rows below stay as they were.
            Triangle inverse = t;
            // The hundreds digit is 0, so no determinant is requested and det can be null.
            ASSERT_EQ(ztrdi(inverse.a.data(), inverse.ld, n, nullptr, lower ? 10 : 11), 0);
            for (int32_t j = 1; j <= n; ++j) {
                for (int32_t i = 1; i <= inverse.ld; ++i) {
                    if (inverse.InTriangle(i, j))
                        EXPECT_LE(Cabs1Difference(inverse(i, j), ref(i, j)),
                                  1e-10 * cond * inverseNorm);
                    else
                        EXPECT_TRUE(SameComplex(inverse(i, j), t(i, j))) << i << ", " << j;
                }
            }
        }
    }
}

TEST(ComplexTriangular, InverseStopsAtAZeroDiagonalInItsOrderOfWork) {
    const int32_t n = 5;
    // Lower T is inverted from the last column back: a zero there stops it at once.
    Triangle lowerT(n, true, 60);
    lowerT(n, n) = {};
    Triangle lowerCopy = lowerT;
    EXPECT_EQ(ztrdi(lowerCopy.a.data(), lowerCopy.ld, n, nullptr, 10), n);
    for (size_t k = 0; k < lowerT.a.size(); ++k)
        EXPECT_TRUE(SameComplex(lowerCopy.a[k], lowerT.a[k]));

    // Upper T is inverted from the first column on: the leading block is done.
    Triangle upperT(n, false, 61);
    upperT(n, n) = {};
    // Its leading dimension is 6 while upperT has 7, so the block is copied element by element.
    // The seed does not matter, as the copy replaces the whole 4 x 4 block.
    Triangle leading(n - 1, false, 0);
    for (int32_t j = 1; j < n; ++j)
        for (int32_t i = 1; i < n; ++i) leading(i, j) = upperT(i, j);
    Triangle leadingInverse = ReferenceTriangleInverse(leading);
    // Column j of an upper inverse depends only on the leading j x j block, so columns 1 to 4 are
    // already final when the zero at 5 is met.
    EXPECT_EQ(ztrdi(upperT.a.data(), upperT.ld, n, nullptr, 11), n);
    for (int32_t j = 1; j < n; ++j)
        for (int32_t i = 1; i <= j; ++i)
            EXPECT_LE(Cabs1Difference(upperT(i, j), leadingInverse(i, j)),
                      1e-10 * leadingInverse.Norm());

    // A zero in the middle: 3 for upper T, which meets it going up ...
    Triangle middle(n, false, 62);
    middle(3, 3) = {};
    middle(4, 4) = {};
    EXPECT_EQ(ztrdi(middle.a.data(), middle.ld, n, nullptr, 11), 3);
    // ... and 4 for lower T, which meets it going down.
    Triangle middleLower(n, true, 63);
    middleLower(3, 3) = {};
    middleLower(4, 4) = {};
    EXPECT_EQ(ztrdi(middleLower.a.data(), middleLower.ld, n, nullptr, 10), 4);
}

}  // namespace
}  // namespace kelvora::linalg
