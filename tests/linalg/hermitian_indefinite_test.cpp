#include "linalg/hermitian_indefinite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

#include "allocation_counter.h"
#include "lapack_reference.h"

namespace kelvora::linalg {
namespace {

// The seeded matrices, LAPACK declarations and comparison helpers.
using namespace testing;

TEST(HermitianIndefinite, SmallMatricesGiveTheirPivotBlocksAndStatus) {
    for (const SmallCase& c : HermitianSmallCases()) {
        SCOPED_TRACE(c.name);
        ComplexColumns a = c.a;
        std::vector<int32_t> kpvt(c.n, 99);
        EXPECT_EQ(zhifa(AsComplex(a), c.n, c.n, kpvt.data()), c.info);
        EXPECT_EQ(kpvt, c.kpvt);

        // zhico factors the same way.
        ComplexColumns b = c.a;
        std::vector<int32_t> kpvtCo(c.n, 99);
        const double rcond = zhico(AsComplex(b), c.n, c.n, kpvtCo.data());
        EXPECT_EQ(kpvtCo, c.kpvt);
        EXPECT_EQ(MaxDifference(a, b), 0.0);
        // An exactly zero pivot scales the estimate to 0.
        EXPECT_EQ(rcond == 0.0, c.info != 0) << rcond;
    }
}

TEST(HermitianIndefinite, OrderZeroWritesNothing) {
    Complex a{7.0, 7.0};
    int32_t kpvt = 99;
    EXPECT_EQ(zhifa(&a, 1, 0, &kpvt), 0);
    EXPECT_EQ(zhico(&a, 1, 0, &kpvt), 0.0);
    double det[2] = {5.0, 5.0};
    int32_t inert[3] = {5, 5, 5};
    zhidi(&a, 1, 0, &kpvt, det, inert, 111);
    EXPECT_EQ(kpvt, 99);
    EXPECT_EQ(a.re, 7.0);
    EXPECT_EQ(det[0], 1.0);
    EXPECT_EQ(det[1], 0.0);
    EXPECT_EQ(inert[0] + inert[1] + inert[2], 0);
}

TEST(HermitianIndefinite, TwoByTwoBlockGivesInertiaDeterminantAndInverse) {
    ComplexColumns a = Upper(2, {0.0, kI, 0.0});
    std::vector<int32_t> kpvt(2);
    ASSERT_EQ(zhifa(AsComplex(a), 2, 2, kpvt.data()), 0);
    double det[2];
    int32_t inert[3];
    zhidi(AsComplex(a), 2, 2, kpvt.data(), det, inert, 111);
    EXPECT_EQ(inert[0], 1);
    EXPECT_EQ(inert[1], 1);
    EXPECT_EQ(inert[2], 0);
    EXPECT_EQ(det[0], -1.0);
    EXPECT_EQ(det[1], 0.0);
    EXPECT_EQ(a[0], 0.0);
    EXPECT_EQ(a[2], kI);  // a(1, 2)
    EXPECT_EQ(a[3], 0.0);
}

TEST(HermitianIndefinite, JobDigitsChooseWhatIsWrittenAndOnlyTheInverseAllocates) {
    ComplexColumns a = Upper(1, {250.0});
    std::vector<int32_t> kpvt(1);
    ASSERT_EQ(zhifa(AsComplex(a), 1, 1, kpvt.data()), 0);
    const ComplexColumns factors = a;

    double det[2] = {-7.0, -7.0};
    int32_t inert[3] = {-7, -7, -7};
    int64_t before = AllocationCount();
    zhidi(AsComplex(a), 1, 1, kpvt.data(), det, inert, 10);
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_EQ(det[0], 2.5);
    EXPECT_EQ(det[1], 2.0);
    EXPECT_EQ(inert[0], -7);
    EXPECT_EQ(MaxDifference(a, factors), 0.0);

    det[0] = det[1] = -7.0;
    zhidi(AsComplex(a), 1, 1, kpvt.data(), det, inert, 100);
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_EQ(inert[0], 1);
    EXPECT_EQ(inert[1], 0);
    EXPECT_EQ(inert[2], 0);
    EXPECT_EQ(det[0], -7.0);
    EXPECT_EQ(MaxDifference(a, factors), 0.0);

    inert[0] = -7;
    zhidi(AsComplex(a), 1, 1, kpvt.data(), det, inert, 0);
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_EQ(inert[0], -7);
    EXPECT_EQ(det[0], -7.0);
    EXPECT_EQ(MaxDifference(a, factors), 0.0);

    zhidi(AsComplex(a), 1, 1, kpvt.data(), det, inert, 1);
    EXPECT_GT(AllocationCount(), before);
    EXPECT_EQ(a[0], 1.0 / 250.0);
    EXPECT_EQ(det[0], -7.0);
}

TEST(HermitianIndefinite, OverflowingDeterminantEndsAsInfinity) {
    // 9e307 squared overflows: the power-of-ten scaling cannot bring it into range and
    // must stop rather than divide infinity by 10 for ever.
    ComplexColumns a = Upper(2, {9e307, 0.0, 9e307});
    std::vector<int32_t> kpvt(2);
    ASSERT_EQ(zhifa(AsComplex(a), 2, 2, kpvt.data()), 0);
    double det[2];
    zhidi(AsComplex(a), 2, 2, kpvt.data(), det, nullptr, 10);
    EXPECT_EQ(det[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(det[1], 307.0);
}

TEST(HermitianIndefinite, SolveWithAZeroPivotGivesNaN) {
    ComplexColumns a = Upper(2, {0.0, 0.0, 3.0});
    std::vector<int32_t> kpvt(2);
    ASSERT_EQ(zhifa(AsComplex(a), 2, 2, kpvt.data()), 1);
    ComplexColumns b = {1.0, 1.0};
    zhisl(AsComplex(a), 2, 2, kpvt.data(), AsComplex(b));
    // The zero pivot's NaN reaches b(2) in the forward sweep, as 0 times NaN.
    for (const auto& z : b) EXPECT_TRUE(std::isnan(z.real()) && std::isnan(z.imag())) << z;
}

TEST(HermitianIndefinite, StrictLowerTriangleIsNeitherReadNorWritten) {
    const int n = 6;
    const int lda = n + 2;
    const IndefiniteMatrix m = IndefiniteTestMatrix(n, IndefiniteKind::kIndefinite, true, 41);
    // The same matrix with leading dimension lda and garbage below the diagonal.
    ComplexColumns a = WithGarbageBelow(m.a, n, lda, {1e30, -1e30});
    const ComplexColumns original = a;

    ComplexColumns clean = m.a;
    std::vector<int32_t> kpvt(n), kpvtClean(n);
    const double rcond = zhico(AsComplex(a), lda, n, kpvt.data());
    EXPECT_EQ(rcond, zhico(AsComplex(clean), n, n, kpvtClean.data()));
    EXPECT_EQ(kpvt, kpvtClean);

    std::vector<std::complex<double>> b(n, 1.0), bClean(n, 1.0);
    zhisl(AsComplex(a), lda, n, kpvt.data(), AsComplex(b));
    zhisl(AsComplex(clean), n, n, kpvt.data(), AsComplex(bClean));
    EXPECT_EQ(MaxDifference(b, bClean), 0.0);

    double det[2], detClean[2];
    int32_t inert[3], inertClean[3];
    zhidi(AsComplex(a), lda, n, kpvt.data(), det, inert, 111);
    zhidi(AsComplex(clean), n, n, kpvt.data(), detClean, inertClean, 111);
    EXPECT_EQ(det[0], detClean[0]);
    EXPECT_TRUE(UpperEqualsAndRestUnchanged(a, lda, clean, original, n));
}

// LAPACK's unblocked factorisation, solve and inverse of the upper triangle.
struct LapackHermitian {
    ComplexColumns factors;
    std::vector<int> ipiv;
};

LapackHermitian LapackFactor(const ComplexColumns& a, int n) {
    LapackHermitian f{a, std::vector<int>(n)};
    int info = 0;
    zhetf2_("U", &n, f.factors.data(), &n, f.ipiv.data(), &info, 1);
    return f;
}

ComplexColumns LapackSolve(const LapackHermitian& f, int n, ComplexColumns b) {
    const int one = 1;
    int info = 0;
    zhetrs_("U", &n, &one, f.factors.data(), &n, f.ipiv.data(), b.data(), &n, &info, 1);
    return b;
}

// The whole inverse, mirrored from LAPACK's upper triangle.
ComplexColumns LapackInverse(LapackHermitian f, int n) {
    ComplexColumns work(n);
    int info = 0;
    zhetri_("U", &n, f.factors.data(), &n, f.ipiv.data(), work.data(), &info, 1);
    return MirrorUpper(f.factors, n, true);
}

void CheckAgainstLapack(const IndefiniteMatrix& m, unsigned seed) {
    const int n = m.n;
    const bool singular = !m.zeroRows.empty();
    const double norm = CabsNorm1(m.a, n);

    // Factors: the pivots are LAPACK's, the imaginary parts of the diagonal stay 0, and
    // U D U^H gives A back.
    ComplexColumns a = m.a;
    std::vector<int32_t> kpvt(n);
    const int32_t info = zhifa(AsComplex(a), n, n, kpvt.data());
    if (singular) {
        // Zero rows only move up, through 2 x 2 interchanges; the smallest one found is
        // reported, and its column is left untouched.
        ASSERT_GE(info, 1);
        EXPECT_LE(info, m.zeroRows.front());
        EXPECT_EQ(kpvt[info - 1], info);
        for (int i = 1; i <= info; ++i) EXPECT_EQ(a[(i - 1) + (info - 1) * n], 0.0);
    } else {
        EXPECT_EQ(info, 0);
    }
    const LapackHermitian reference = LapackFactor(m.a, n);
    EXPECT_TRUE(PivotsMatchLapack(kpvt, reference.ipiv));
    for (int k = 0; k < n; ++k) EXPECT_EQ(a[k + k * n].imag(), 0.0) << "diagonal " << k + 1;
    EXPECT_LE(MaxDifference(RebuildFromFactors(a, n, kpvt, true), m.a), 1e-13 * norm);

    // Inertia from the eigenvalue signs, determinant from their product.
    const std::vector<double> eigenvalues = ReferenceEigenvalues(m.a, n);
    ASSERT_EQ(eigenvalues.size(), static_cast<size_t>(n));
    int positive = 0, negative = 0;
    double product = 1.0;
    double largest = 0.0;
    double smallest = INFINITY;
    for (double lambda : eigenvalues) {
        if (std::fabs(lambda) > 1e-10 * norm) (lambda > 0.0 ? positive : negative)++;
        product *= lambda;
        largest = std::max(largest, std::fabs(lambda));
        smallest = std::min(smallest, std::fabs(lambda));
    }
    ComplexColumns factors = a;
    double det[2];
    int32_t inert[3];
    zhidi(AsComplex(factors), n, n, kpvt.data(), det, inert, 110);
    EXPECT_EQ(inert[0], positive);
    EXPECT_EQ(inert[1], negative);
    EXPECT_EQ(inert[2], static_cast<int32_t>(m.zeroRows.size()));
    EXPECT_EQ(det[1], std::round(det[1]));
    if (singular) {
        EXPECT_EQ(det[0], 0.0);
        return;  // the solve and the inverse divide by the zero pivot
    }
    EXPECT_GE(std::fabs(det[0]), 1.0);
    EXPECT_LT(std::fabs(det[0]), 10.0);
    // Each eigenvalue is known to rounding relative to the largest.
    EXPECT_NEAR(det[0] * std::pow(10.0, det[1]) / product, 1.0,
                std::max(1e-9, RoundingBound(n * n, largest / smallest)));

    // Solution and inverse against LAPACK's, within the accuracy the condition allows.
    const ComplexColumns inverse = LapackInverse(reference, n);
    const double rcondTrue = 1.0 / (norm * CabsNorm1(inverse, n));
    const ComplexColumns b = RandomVector(n, seed);
    ComplexColumns x = b;
    zhisl(AsComplex(a), n, n, kpvt.data(), AsComplex(x));
    const ComplexColumns xReference = LapackSolve(reference, n, b);
    EXPECT_LE(MaxDifference(x, xReference), 1e-13 / rcondTrue * MaxModulus(xReference));

    zhidi(AsComplex(factors), n, n, kpvt.data(), det, inert, 1);
    EXPECT_LE(MaxDifference(MirrorUpper(factors, n, true), inverse),
              1e-13 / rcondTrue * MaxModulus(inverse));

    // The estimate never exceeds the true norm of the inverse and is close to it.
    ComplexColumns c = m.a;
    std::vector<int32_t> kpvtCo(n);
    const double rcond = zhico(AsComplex(c), n, n, kpvtCo.data());
    EXPECT_EQ(MaxDifference(c, a), 0.0);
    EXPECT_GE(rcond, LeastEstimate(rcondTrue, n, 1e-10));
    EXPECT_LE(rcond, 100.0 * rcondTrue);
}

TEST(HermitianIndefinite, SeededMatricesAgreeWithLapackAndEigenvalues) {
    ForEachSeededMatrix(true, 1000, CheckAgainstLapack);
}

}  // namespace
}  // namespace kelvora::linalg
