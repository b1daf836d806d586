/*
 * Checks factoring, solving, determinants, inverses and condition estimates of Hermitian positive
 * definite matrices in full, packed, band and tridiagonal storage. Small cases with exact answers
 * come first; the larger ones go through CheckForms, which runs one matrix through the full,
 * packed and band routines and compares them with each other and with LAPACK. A factorisation
 * overwrites its input with R, and the solve and determinant calls then read that R, so the order
 * of calls matters. The inverse overwrites R and has to come last. Unused places are filled with
 * odd values so that a stray read or write shows up.
 */
#include "linalg/positive_definite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "lapack_reference.h"

namespace kelvora::linalg {
namespace {

using Z = std::complex<double>;
using testing::AsComplex;
using testing::CabsNorm1;
using testing::GaussianColumns;
using testing::LeastEstimate;
using testing::MaxDifference;
using testing::MaxModulus;
using testing::PositiveDefiniteColumns;

// The upper triangle of a column-major n x n matrix, packed column after column.
std::vector<Z> Pack(const std::vector<Z>& a, int n) {
    // Element (i, j) lands at i + j(j + 1)/2; for n = 3 the order is (0,0), (0,1), (1,1), (0,2),
    // (1,2), (2,2).
    std::vector<Z> ap;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) ap.push_back(a[i + j * n]);
    return ap;
}

// The upper band (m super-diagonals) in rows 1..m + 1 of an array with leading
// dimension lda; unused places hold a value that must not matter.
std::vector<Z> ToPositiveBand(const std::vector<Z>& a, int n, int m, int lda) {
    // The diagonal goes to row m, counted from 0, and each super-diagonal one row higher. With m =
    // 1 and lda = 3, element (0, 1) is stored at 0 + 1 * 3 = 3, while place 0 keeps the filler
    // because column 0 has nothing above its diagonal.
    std::vector<Z> abd(static_cast<size_t>(lda) * n, Z(-99, 99));
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - m); i <= j; ++i) abd[(m + i - j) + j * lda] = a[i + j * n];
    return abd;
}

// Hermitian band matrix (m super-diagonals) made positive definite by diagonal
// dominance, in full column-major storage.
std::vector<Z> DominantBand(int n, int m, unsigned seed) {
    // The random values outside the band and below the diagonal are cleared first, then the lower
    // half is mirrored as conjugates. The diagonal must come last, since its size depends on the
    // finished off-diagonal elements.
    std::vector<Z> a = GaussianColumns(n, n, seed);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (i < j - m || i > j) a[i + j * n] = 0.0;
        }
    }
    for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i) a[i + j * n] = std::conj(a[j + i * n]);
    // A diagonal of the off-diagonal sum plus 1 keeps every eigenvalue at 1 or above, by
    // Gershgorin's theorem, so the factorisation cannot fail. It also replaces the random complex
    // diagonal by a real one. With m = 0 the sums are 0 and the matrix is the identity.
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            if (i != j) sum += std::abs(a[i + j * n]);
        a[j + j * n] = sum + 1.0;
    }
    return a;
}

// Upper triangles of two column-major n x n matrices, largest difference.
double UpperDifference(const std::vector<Z>& a, const std::vector<Z>& b, int n) {
    double worst = 0.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) worst = std::max(worst, std::abs(a[i + j * n] - b[i + j * n]));
    return worst;
}

// Full storage of the Hermitian matrix whose upper triangle u holds.
std::vector<Z> FromUpper(const std::vector<Z>& u, int n) {
    // Whatever u holds below the diagonal is overwritten, so u may come straight from a LAPACK
    // call that fills the upper triangle alone.
    std::vector<Z> a = u;
    for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i) a[i + j * n] = std::conj(u[j + i * n]);
    return a;
}

TEST(PositiveDefinite, OrderOneAndTwoByTwoExamples) {
    std::vector<Z> one = {4.0};
    ASSERT_EQ(zpofa(AsComplex(one), 1, 1), 0);
    EXPECT_EQ(one[0], Z(2, 0));
    // The -7 entries are not a possible answer here, so they show that det was written. Job 11
    // asks for both results: the determinant 4 * 10^0 and the inverse 1/4, computed from the
    // factor 2.
    double det[2] = {-7, -7};
    zpodi(AsComplex(one), 1, 1, det, 11);
    EXPECT_EQ(det[0], 4.0);
    EXPECT_EQ(det[1], 0.0);
    EXPECT_EQ(one[0], Z(0.25, 0));

    // The strictly lower element holds a value that must be neither read nor written.
    std::vector<Z> two = {4.0, Z(123, 45), 2.0, 5.0};
    // R has r11 = sqrt(4) = 2, r12 = 2 / 2 = 1 and r22 = sqrt(5 - 1 * 1) = 2.
    ASSERT_EQ(zpofa(AsComplex(two), 2, 2), 0);
    EXPECT_EQ(two, (std::vector<Z>{2.0, Z(123, 45), 1.0, 2.0}));
    // The determinant is (2 * 2)^2 = 16, returned as 1.6 * 10^1. Job 10 leaves out the inverse, so
    // the factor must survive.
    zpodi(AsComplex(two), 2, 2, det, 10);
    EXPECT_NEAR(det[0], 1.6, 1e-15);
    EXPECT_EQ(det[1], 1.0);
    EXPECT_EQ(two, (std::vector<Z>{2.0, Z(123, 45), 1.0, 2.0}));
}

struct FailureCase {
    const char* name;
    int n;
    std::vector<Z> a;  // full storage, Hermitian
    // Column at which the factorisation stops, counted from 1.
    int32_t info;
};

// Every form factors the matrix and reports the failing column; the condition routines
// report the same column and 0.
TEST(PositiveDefinite, NonPositiveOrComplexDiagonalStopsAtItsColumnInEveryForm) {
    // In the first case the reduced real part is 5 - 1/4 = 4.75, so just the imaginary part of
    // 1e-300 can stop it: the test on it has no tolerance. In the second, 1 - 1 * 1 is exactly 0,
    // which is not positive. In the last, column 3 gives r13 = 2/2 = 1 and r23 = 1/2, and 1 - 1 -
    // 0.25 = -0.25.
    const FailureCase cases[] = {
        {"complex diagonal", 3, {4.0, 1.0, 0.0, 1.0, Z(5, 1e-300), 0.0, 0.0, 0.0, 6.0}, 2},
        {"reduced diagonal exactly 0", 3, {1.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 1.0}, 2},
        {"negative first diagonal", 2, {-1.0, 0.0, 0.0, 1.0}, 1},
        {"negative reduced diagonal", 3, {4.0, 0.0, 2.0, 0.0, 4.0, 1.0, 2.0, 1.0, 1.0}, 3},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        std::vector<Z> full = c.a;
        std::vector<Z> packed = Pack(c.a, n);
        // With n - 1 super-diagonals the band holds the whole upper triangle, so the three forms
        // see the same matrix and must stop at the same column.
        std::vector<Z> band = ToPositiveBand(c.a, n, n - 1, n);
        EXPECT_EQ(zpofa(AsComplex(full), n, n), c.info);
        EXPECT_EQ(zppfa(AsComplex(packed), n), c.info);
        EXPECT_EQ(zpbfa(AsComplex(band), n, n, n - 1), c.info);
        // Later columns are untouched.
        for (int j = c.info; j < n; ++j)
            for (int i = 0; i <= j; ++i) EXPECT_EQ(full[i + j * n], c.a[i + j * n]);

        int32_t info = -7;
        // The factorisations above have overwritten part of their arrays, so each condition
        // routine gets a fresh copy. Resetting info to -7 shows that the routine sets it itself.
        full = c.a;
        EXPECT_EQ(zpoco(AsComplex(full), n, n, &info), 0.0);
        EXPECT_EQ(info, c.info);
        info = -7;
        packed = Pack(c.a, n);
        EXPECT_EQ(zppco(AsComplex(packed), n, &info), 0.0);
        EXPECT_EQ(info, c.info);
        info = -7;
        band = ToPositiveBand(c.a, n, n - 1, n);
        EXPECT_EQ(zpbco(AsComplex(band), n, n, n - 1, &info), 0.0);
        EXPECT_EQ(info, c.info);
    }
}

// Order 0 is a success with nothing to do. The leading dimension stays at 1, and the single
// element passed in must keep its value.
TEST(PositiveDefinite, OrderZeroFactorsToNothing) {
    Complex untouched = {3.0, 4.0};
    EXPECT_EQ(zpofa(&untouched, 1, 0), 0);
    EXPECT_EQ(zppfa(&untouched, 0), 0);
    EXPECT_EQ(zpbfa(&untouched, 1, 0, 0), 0);
    EXPECT_EQ(untouched.re, 3.0);
    EXPECT_EQ(untouched.im, 4.0);
}

TEST(PositiveDefinite, DiagonalBandGivesSquareRootsAndTheirSquaredProduct) {
    // With no super-diagonals and leading dimension 1 the band array is the diagonal itself.
    std::vector<Z> abd = {4.0, 9.0, Z(16, 0), 25.0};
    ASSERT_EQ(zpbfa(AsComplex(abd), 1, 4, 0), 0);
    EXPECT_EQ(abd, (std::vector<Z>{2.0, 3.0, 4.0, 5.0}));
    double det[2];
    zpbdi(AsComplex(abd), 1, 4, 0, det);
    EXPECT_NEAR(det[0], 1.44, 1e-14);  // 4 * 9 * 16 * 25 = 14400
    EXPECT_EQ(det[1], 4.0);
    // The solve divides by the original diagonal, not by its roots: (2 + 2i)/4, 3/9, 8i/16 and
    // 50/25.
    std::vector<Z> b = {Z(2, 2), 3.0, Z(0, 8), 50.0};
    zpbsl(AsComplex(abd), 1, 4, 0, AsComplex(b));
    EXPECT_LE(MaxDifference(b, {Z(0.5, 0.5), 1.0 / 3.0, Z(0, 0.5), 2.0}), 1e-15);
}

// 9 * 1e308 exceeds the largest double, about 1.8e308, so the product becomes infinite. Infinity
// divided by ten is still infinity, which would keep a loop that scales down to below ten running;
// the test passes if the call returns at all.
TEST(PositiveDefinite, DeterminantThatOverflowsEndsInsteadOfScalingForever) {
    std::vector<Z> abd = {9.0, 1e308};
    ASSERT_EQ(zpbfa(AsComplex(abd), 1, 2, 0), 0);
    double det[2];
    zpbdi(AsComplex(abd), 1, 2, 0, det);
    EXPECT_TRUE(std::isinf(det[0]));
}

TEST(PositiveDefinite, JobZeroChangesNothing) {
    std::vector<Z> a = {4.0, 0.0, 2.0, 5.0};
    ASSERT_EQ(zpofa(AsComplex(a), 2, 2), 0);
    std::vector<Z> ap = Pack(a, 2);
    // These copies hold R, not the original matrix, since the calls below take the factor as
    // input.
    const std::vector<Z> factor = a;
    const std::vector<Z> packedFactor = ap;
    double det[2] = {-7, -7};
    zpodi(AsComplex(a), 2, 2, det, 0);
    zppdi(AsComplex(ap), 2, det, 0);
    EXPECT_EQ(a, factor);
    EXPECT_EQ(ap, packedFactor);
    EXPECT_EQ(det[0], -7.0);
    EXPECT_EQ(det[1], -7.0);
    zpodi(AsComplex(a), 2, 2, det, 1);  // the inverse alone leaves det
    EXPECT_EQ(det[0], -7.0);
    EXPECT_NE(a, factor);
}

TEST(PositiveDefinite, TridiagonalOrderTwoExample) {
    std::vector<Z> d = {2.0, 2.0};
    // An order 2 matrix has one off-diagonal element; the second entry is filler that must not
    // affect the result.
    const std::vector<Z> e = {1.0, Z(-5, -5)};
    std::vector<Z> b = {3.0, 3.0};
    zptsl(2, AsComplex(d), reinterpret_cast<const Complex*>(e.data()), AsComplex(b));
    // Eliminating the first row leaves 2 - 1 * 1 / 2 = 1.5 on the diagonal. Then x2 = (3 - 3/2) /
    // 1.5 = 1 and x1 = (3 - 1) / 2 = 1.
    EXPECT_EQ(d[1], Z(1.5, 0));
    EXPECT_EQ(b, (std::vector<Z>{1.0, 1.0}));
}

TEST(PositiveDefinite, TridiagonalMatchesLapackFromBothEnds) {
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(::testing::Message() << "order " << n);
        const std::vector<Z> a = DominantBand(n, 1, 500 + n);
        // The last entry of e is not assigned below and keeps the filler 77 + 77i, because n
        // unknowns have n - 1 couplings. Running orders 1 to 12 covers both odd and even sizes.
        std::vector<Z> d(n), e(n, Z(77, 77)), b = GaussianColumns(n, 1, 600 + n);
        for (int k = 0; k < n; ++k) d[k] = a[k + k * n];
        for (int k = 0; k + 1 < n; ++k) e[k] = a[k + (k + 1) * n];
        const std::vector<Z> eBefore = e;

        // zptsv_ takes a real diagonal and overwrites its inputs, so it works on copies and leaves
        // d, e and b for zptsl.
        std::vector<double> realD(n);
        for (int k = 0; k < n; ++k) realD[k] = d[k].real();
        // At least one element, so that order 1 still passes a valid pointer.
        std::vector<Z> sub(std::max(n - 1, 1));
        for (int k = 0; k + 1 < n; ++k) sub[k] = std::conj(e[k]);  // LAPACK takes the sub-diagonal
        std::vector<Z> x = b;
        const int one = 1;
        int info = 0;
        zptsv_(&n, &one, realD.data(), sub.data(), x.data(), &n, &info);
        ASSERT_EQ(info, 0);

        zptsl(n, AsComplex(d), reinterpret_cast<const Complex*>(e.data()), AsComplex(b));
        EXPECT_EQ(e, eBefore);
        EXPECT_LE(MaxDifference(b, x), 1e-13);
    }
}

// Factors one matrix in the three storage forms and checks them against each other and
// against LAPACK: R, solutions, condition estimates, determinants and the inverse.
void CheckForms(const std::vector<Z>& a, int n, int m, unsigned seed) {
    // Leading dimensions larger than needed.
    const int lda = n + 2;
    // m + 1 rows would do; the two spare rows catch code that confuses the leading dimension with
    // the band's height.
    const int ldBand = m + 3;
    std::vector<Z> full(static_cast<size_t>(lda) * n, Z(-55, 55));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) full[i + j * lda] = a[i + j * n];
    std::vector<Z> packed = Pack(a, n);
    std::vector<Z> band = ToPositiveBand(a, n, m, ldBand);

    std::vector<Z> reference = a;
    int info = 0;
    // The trailing 1 is the hidden length that Fortran compilers expect for the character argument
    // "U".
    zpotrf_("U", &n, reference.data(), &n, &info, 1);
    ASSERT_EQ(info, 0);
    std::vector<Z> referencePacked = Pack(a, n);
    zpptrf_("U", &n, referencePacked.data(), &info, 1);
    ASSERT_EQ(info, 0);
    std::vector<Z> referenceBand = ToPositiveBand(a, n, m, m + 1);
    const int ldab = m + 1;
    zpbtrf_("U", &n, &m, referenceBand.data(), &ldab, &info, 1);
    ASSERT_EQ(info, 0);
    // zpotri_ replaces the factor by the inverse. The copy keeps the factor in reference, which
    // zpotrs_ and the determinant check still need.
    std::vector<Z> inverse = reference;
    zpotri_("U", &n, inverse.data(), &n, &info, 1);
    ASSERT_EQ(info, 0);
    // The condition number is the norm of the matrix times that of its inverse. zpotri_ fills just
    // the upper triangle, so the other half is mirrored before the norm is taken.
    const double cond = CabsNorm1(a, n) * CabsNorm1(FromUpper(inverse, n), n);

    int32_t infoFull = -7, infoPacked = -7, infoBand = -7;
    // These calls both factor and estimate; from here on full, packed and band hold R for the
    // solves and determinants below.
    const double rcondFull = zpoco(AsComplex(full), lda, n, &infoFull);
    const double rcondPacked = zppco(AsComplex(packed), n, &infoPacked);
    const double rcondBand = zpbco(AsComplex(band), ldBand, n, m, &infoBand);
    ASSERT_EQ(infoFull, 0);
    ASSERT_EQ(infoPacked, 0);
    ASSERT_EQ(infoBand, 0);

    std::vector<Z> r(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) r[i + j * n] = full[i + j * lda];
    // R's small diagonal elements of a nearly singular matrix carry errors that grow with
    // the condition number.
    const double tolerance = std::max(1e-12, 1e-15 * cond) * std::sqrt(CabsNorm1(a, n));
    EXPECT_LE(UpperDifference(r, reference, n), tolerance);
    for (int j = 0; j < n; ++j) {
        EXPECT_EQ(r[j + j * n].imag(), 0.0);
        for (int i = j + 1; i < n; ++i) EXPECT_EQ(full[i + j * lda], a[i + j * n]);  // lower kept
    }
    EXPECT_EQ(packed, Pack(r, n));  // the same operations in the same order
    EXPECT_LE(MaxDifference(packed, referencePacked), tolerance);
    // The band form is compared with a tolerance, unlike the packed form, which must match the
    // full one bit for bit.
    EXPECT_LE(MaxDifference(band, ToPositiveBand(r, n, m, ldBand)), tolerance);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= m; ++i) {
            // Row i of column j holds element (i + j - m, j), which exists when i + j >= m. For m
            // = 2, column 0 has just its diagonal, in row 2.
            if (i + j >= m) {
                EXPECT_LE(std::abs(band[i + j * ldBand] - referenceBand[i + j * ldab]), tolerance);
            }
        }

    const double trueRcond = 1.0 / cond;
    EXPECT_EQ(rcondPacked, rcondFull);
    EXPECT_NEAR(rcondBand, rcondFull, 1e-12 * rcondFull);
    EXPECT_GE(rcondFull, LeastEstimate(trueRcond, n, 1e-8));
    // An estimate need not be exact: it may lie up to 100 times above the true reciprocal, while
    // LeastEstimate gives the lower limit.
    EXPECT_LE(rcondFull, 100.0 * trueRcond);

    std::vector<Z> rhs = GaussianColumns(n, 1, seed + 1);
    std::vector<Z> x = rhs;
    const int one = 1;
    zpotrs_("U", &n, &one, reference.data(), &n, x.data(), &n, &info, 1);
    const double xSize = MaxModulus(x);
    for (int form = 0; form < 3; ++form) {
        // The solves overwrite b, so each form starts from the same right-hand side.
        std::vector<Z> b = rhs;
        if (form == 0) zposl(AsComplex(full), lda, n, AsComplex(b));
        if (form == 1) zppsl(AsComplex(packed), n, AsComplex(b));
        if (form == 2) zpbsl(AsComplex(band), ldBand, n, m, AsComplex(b));
        EXPECT_LE(MaxDifference(b, x), 1e-12 * cond * xSize) << "form " << form;
    }

    // Determinant: the product of LAPACK's squared diagonal.
    double logDet = 0.0;
    // Adding logarithms avoids overflow in the product and can be compared directly with
    // log10(det[0]) + det[1].
    for (int k = 0; k < n; ++k) logDet += 2.0 * std::log10(reference[k + k * n].real());
    double detFull[2], detPacked[2], detBand[2];
    // The band form comes with a determinant but no inverse, as the inverse of a band matrix is
    // generally full. The next two calls, with job 11, destroy R, so they have to follow the
    // solves.
    zpbdi(AsComplex(band), ldBand, n, m, detBand);
    zpodi(AsComplex(full), lda, n, detFull, 11);
    zppdi(AsComplex(packed), n, detPacked, 11);
    EXPECT_TRUE(detFull[0] >= 1.0 && detFull[0] < 10.0) << detFull[0];
    EXPECT_NEAR(std::log10(detFull[0]) + detFull[1], logDet, std::max(1e-12, 1e-15 * cond) * n);
    EXPECT_EQ(detPacked[0], detFull[0]);
    EXPECT_EQ(detPacked[1], detFull[1]);
    EXPECT_NEAR(detBand[0], detFull[0], 1e-12 * detFull[0]);
    EXPECT_EQ(detBand[1], detFull[1]);

    // r is reused: full now holds the inverse in its upper triangle.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) r[i + j * n] = full[i + j * lda];
    const double inverseSize = MaxModulus(inverse);
    EXPECT_LE(UpperDifference(r, inverse, n), 1e-12 * cond * inverseSize);
    EXPECT_EQ(packed, Pack(r, n));
}

TEST(PositiveDefinite, FullPackedAndBandFormsAgreeWithLapack) {
    for (int n = 1; n <= 12; ++n) {
        for (int m : {0, 1, 3, n - 1}) {
            // Small orders have no room for the wider bands; order 2, for example, runs m = 0 and
            // m = 1.
            if (m < 0 || m >= n) continue;
            SCOPED_TRACE(::testing::Message() << "order " << n << " band " << m);
            CheckForms(DominantBand(n, m, 700 + 13 * n + m), n, m, 800 + n);
        }
        SCOPED_TRACE(::testing::Message() << "order " << n << " dense");
        CheckForms(PositiveDefiniteColumns(n, 0.5, 900 + n), n, n - 1, 950 + n);
    }
}

TEST(PositiveDefinite, NearSingularMatricesOfKnownRank) {
    for (int n = 3; n <= 12; n += 3) {
        // Both ends of the range: a single dominant direction, and one direction short of full
        // rank.
        for (int rank : {1, n - 1}) {
            SCOPED_TRACE(::testing::Message() << "order " << n << " rank " << rank);
            // X X^H of rank r plus 1e-8 I.
            const std::vector<Z> x = GaussianColumns(n, rank, 1000 + n + rank);
            std::vector<Z> a(n * n);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    Z sum = 0.0;
                    for (int k = 0; k < rank; ++k) sum += x[i + k * n] * std::conj(x[j + k * n]);
                    // Since the rank is below n, the smallest eigenvalue is 1e-8, up to rounding,
                    // and the matrix is barely positive definite. The imaginary part is set to
                    // exactly 0 because the factorisation stops at a diagonal element with even a
                    // tiny one.
                    a[i + j * n] = i == j ? Z(sum.real() + 1e-8, 0.0) : sum;
                }
            CheckForms(a, n, n - 1, 1100 + n);
        }
    }
}

}  // namespace
}  // namespace kelvora::linalg
