/*
 * Checks factoring and solving with complex symmetric, not necessarily definite matrices, in full
 * and packed storage. The factorisation overwrites the matrix and fills kpvt, and the solve needs
 * both. Small tables pin down pivots and status, further tests cover order 0, a zero pivot and the
 * untouched lower triangle, and seeded matrices are compared with LAPACK. A nonzero status reports
 * a zero pivot, but the factorisation still runs to its end.
 */
#include "linalg/symmetric_indefinite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "lapack_reference.h"

namespace kelvora::linalg {
namespace {

// The seeded matrices, LAPACK declarations and comparison helpers.
using namespace testing;

struct SymmetricCase {
    const char* name;
    int n;
    ComplexColumns a;
    // The two forms have separate expected pivots because they decide a tie differently; without
    // ties they agree.
    std::vector<int32_t> kpvtFull;
    std::vector<int32_t> kpvtPacked;
    // 0 when no pivot is zero, otherwise the 1-based index of a zero pivot. The zero matrix has
    // three and reports 1.
    int32_t info;
};

TEST(SymmetricIndefinite, SmallMatricesGiveTheirPivotBlocksAndStatus) {
    // The Bunch-Kaufman threshold, about 0.6404: a diagonal element smaller than alpha times the
    // largest element beside it needs further tests before it can serve as a pivot.
    const double alpha = (std::sqrt(17.0) + 1.0) * 0.125;
    // Two equal negative entries in kpvt mark a 2 x 2 pivot block, needed where the diagonal is
    // zero but the off-diagonal element is not. In the tie, |a(2, 2)| = alpha equals alpha * |a(1,
    // 2)| = alpha * 1. The full form exchanges columns 1 and 2 and records 1, the packed form
    // records 2.
    const SymmetricCase cases[] = {
        {"order 1", 1, Upper(1, {{1.0, 1.0}}), {1}, {1}, 0},
        {"order 1, zero", 1, Upper(1, {0.0}), {1}, {1}, 1},
        {"zero matrix", 3, ComplexColumns(9), {1, 2, 3}, {1, 2, 3}, 1},
        {"2 x 2 block", 2, Upper(2, {0.0, 1.0, 0.0}), {-1, -1}, {-1, -1}, 0},
        {"complex 2 x 2 block",
         3,
         Upper(3, {0.0, 0.0, kI, 0.0, 0.0, 0.0}),
         {1, -1, -1},
         {1, -1, -1},
         1},
        // The first test holds with equality: only the packed factorisation keeps a(2, 2).
        {"tie", 2, Upper(2, {1.0, 1.0, alpha}), {1, 1}, {1, 2}, 0},
    };
    for (const SymmetricCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComplexColumns a = c.a;
        ComplexColumns ap = PackUpper(c.a, c.n);
        // The filler 99 is no valid pivot for these orders, so an entry left unset would fail the
        // comparison.
        std::vector<int32_t> kpvt[2] = {std::vector<int32_t>(c.n, 99),
                                        std::vector<int32_t>(c.n, 99)};
        EXPECT_EQ(zsifa(AsComplex(a), c.n, c.n, kpvt[0].data()), c.info);
        EXPECT_EQ(zspfa(AsComplex(ap), c.n, kpvt[1].data()), c.info);
        EXPECT_EQ(kpvt[0], c.kpvtFull);
        EXPECT_EQ(kpvt[1], c.kpvtPacked);
    }
}

TEST(SymmetricIndefinite, OrderZeroWritesNothing) {
    Complex a{7.0, 7.0};
    Complex b{3.0, 3.0};
    // The solves get the same unset pivot; with order 0 they must neither follow it nor touch b.
    int32_t kpvt = 99;
    EXPECT_EQ(zsifa(&a, 1, 0, &kpvt), 0);
    EXPECT_EQ(zspfa(&a, 0, &kpvt), 0);
    zsisl(&a, 1, 0, &kpvt, &b);
    zspsl(&a, 0, &kpvt, &b);
    EXPECT_EQ(kpvt, 99);
    EXPECT_EQ(a.re, 7.0);
    EXPECT_EQ(b.re, 3.0);
}

TEST(SymmetricIndefinite, SolvesTheSmallestSystems) {
    // Order 1: b / a(1, 1), here exactly 2 / (1 + i) = 1 - i.
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "full");
        // For order 1 the full and packed layouts are the same single element, so one variable
        // serves both.
        Complex a{1.0, 1.0};
        int32_t kpvt = 0;
        ASSERT_EQ(packed ? zspfa(&a, 1, &kpvt) : zsifa(&a, 1, 1, &kpvt), 0);
        Complex b{2.0, 0.0};
        packed ? zspsl(&a, 1, &kpvt, &b) : zsisl(&a, 1, 1, &kpvt, &b);
        EXPECT_EQ(b.re, 1.0);
        EXPECT_EQ(b.im, -1.0);

        // The exchange matrix solves by exchanging b's entries.
        ComplexColumns m = packed ? ComplexColumns{0.0, 1.0, 0.0} : Upper(2, {0.0, 1.0, 0.0});
        // Both diagonal elements are zero, so this solve has to go through a 2 x 2 block, unlike
        // the order 1 system above.
        std::vector<int32_t> pivots(2);
        ASSERT_EQ(packed ? zspfa(AsComplex(m), 2, pivots.data())
                         : zsifa(AsComplex(m), 2, 2, pivots.data()),
                  0);
        ComplexColumns x = {{3.0, 1.0}, {-2.0, 5.0}};
        packed ? zspsl(AsComplex(m), 2, pivots.data(), AsComplex(x))
               : zsisl(AsComplex(m), 2, 2, pivots.data(), AsComplex(x));
        EXPECT_EQ(x, (ComplexColumns{{-2.0, 5.0}, {3.0, 1.0}}));
    }
}

TEST(SymmetricIndefinite, SolveWithAZeroPivotGivesNaN) {
    ComplexColumns a = Upper(2, {0.0, 0.0, 3.0});
    std::vector<int32_t> kpvt(2);
    // The status 1 names the zero in a(1, 1). The factors and pivots are complete all the same, so
    // the solve can run; it does not check for the zero, and a caller has to look at the status
    // first.
    ASSERT_EQ(zsifa(AsComplex(a), 2, 2, kpvt.data()), 1);
    ComplexColumns b = {1.0, 1.0};
    zsisl(AsComplex(a), 2, 2, kpvt.data(), AsComplex(b));
    // The zero pivot's NaN reaches b(2) in the forward sweep, as 0 times NaN.
    for (const auto& z : b) EXPECT_TRUE(std::isnan(z.real()) && std::isnan(z.imag())) << z;
}

TEST(SymmetricIndefinite, StrictLowerTriangleIsNeitherReadNorWritten) {
    const int n = 7;
    // One spare row, so that code which takes n for the leading dimension reads the wrong
    // elements.
    const int lda = n + 1;
    const IndefiniteMatrix m = IndefiniteTestMatrix(n, IndefiniteKind::kIndefinite, false, 77);
    // The same matrix with leading dimension lda and garbage below the diagonal.
    ComplexColumns a = WithGarbageBelow(m.a, n, lda, {-3e30, 2e30});
    // Taken after the garbage is in place, so the final check can tell that everything outside the
    // upper triangle kept its value.
    const ComplexColumns original = a;
    ComplexColumns clean = m.a;
    std::vector<int32_t> kpvt(n), kpvtClean(n);
    EXPECT_EQ(zsifa(AsComplex(a), lda, n, kpvt.data()),
              zsifa(AsComplex(clean), n, n, kpvtClean.data()));
    EXPECT_EQ(kpvt, kpvtClean);
    ComplexColumns b = RandomVector(n, 5);
    ComplexColumns bClean = b;
    zsisl(AsComplex(a), lda, n, kpvt.data(), AsComplex(b));
    // Both solves use kpvt, which was just found equal to kpvtClean, so a difference in the
    // solutions can come only from the matrices.
    zsisl(AsComplex(clean), n, n, kpvt.data(), AsComplex(bClean));
    // Exact equality is fair here: the same operations on the same upper triangle give the same
    // bits, and garbage of size 1e30 would swamp the result if it were read.
    EXPECT_EQ(MaxDifference(b, bClean), 0.0);
    EXPECT_TRUE(UpperEqualsAndRestUnchanged(a, lda, clean, original, n));
}

// Full and packed factors and solutions against each other (bit for bit: the seeded
// matrices have no ties) and against LAPACK's zsytf2/zsytrs and zsptrf/zsptrs.
void CheckSymmetricAgainstLapack(const IndefiniteMatrix& m, unsigned seed) {
    int n = m.n;
    ComplexColumns a = m.a;
    ComplexColumns ap = PackUpper(m.a, n);
    std::vector<int32_t> kpvt(n), kpvtPacked(n);
    const int32_t info = zsifa(AsComplex(a), n, n, kpvt.data());
    EXPECT_EQ(zspfa(AsComplex(ap), n, kpvtPacked.data()), info);
    EXPECT_EQ(kpvtPacked, kpvt);
    EXPECT_EQ(MaxDifference(ap, PackUpper(a, n)), 0.0);
    if (m.zeroRows.empty()) {
        EXPECT_EQ(info, 0);
    } else {
        // An assertion rather than an expectation, because kpvt[info - 1] below would index before
        // the array if info were 0.
        ASSERT_GE(info, 1);
        EXPECT_LE(info, m.zeroRows.front());
        // A zero pivot is taken as a 1 x 1 block without an exchange, so its entry names its own
        // column.
        EXPECT_EQ(kpvt[info - 1], info);
    }
    // Multiplying the factors back together tests them without a solve, so this check also holds
    // for matrices with a zero pivot. The bound scales with the matrix's norm, not with its
    // condition.
    EXPECT_LE(MaxDifference(RebuildFromFactors(a, n, kpvt, false), m.a), 1e-13 * CabsNorm1(m.a, n));

    ComplexColumns lapackFull = m.a;
    ComplexColumns lapackPacked = PackUpper(m.a, n);
    std::vector<int> ipiv(n), ipivPacked(n);
    int lapackInfo = 0;
    zsytf2_("U", &n, lapackFull.data(), &n, ipiv.data(), &lapackInfo, 1);
    zsptrf_("U", &n, lapackPacked.data(), ipivPacked.data(), &lapackInfo, 1);
    // LAPACK records 2 x 2 blocks and exchanges in its own way, so the pivots are matched by a
    // helper instead of being compared directly.
    EXPECT_TRUE(PivotsMatchLapack(kpvt, ipiv));
    EXPECT_TRUE(PivotsMatchLapack(kpvt, ipivPacked));
    if (!m.zeroRows.empty()) return;  // the solves divide by the zero pivot

    const ComplexColumns b = RandomVector(n, seed);
    ComplexColumns x = b;
    ComplexColumns xPacked = b;
    zsisl(AsComplex(a), n, n, kpvt.data(), AsComplex(x));
    // The packed solve takes the pivots of the full factorisation, which works because the two
    // vectors were found equal above.
    zspsl(AsComplex(ap), n, kpvt.data(), AsComplex(xPacked));
    EXPECT_EQ(MaxDifference(xPacked, x), 0.0);
    ComplexColumns xReference = b;
    ComplexColumns xReferencePacked = b;
    const int one = 1;
    zsytrs_("U", &n, &one, lapackFull.data(), &n, ipiv.data(), xReference.data(), &n, &lapackInfo,
            1);
    zsptrs_("U", &n, &one, lapackPacked.data(), ipivPacked.data(), xReferencePacked.data(), &n,
            &lapackInfo, 1);
    // The residual bounds the error through the condition, which these matrices keep
    // moderate; compare against both references and check the residual itself.
    const double scale = MaxModulus(xReference);
    EXPECT_LE(MaxDifference(x, xReference), 1e-9 * scale);
    EXPECT_LE(MaxDifference(x, xReferencePacked), 1e-9 * scale);
    ComplexColumns residual = b;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) residual[i] -= m.a[i + j * n] * x[j];
    // A small residual relative to the norm of the matrix times the size of x means that x solves
    // a nearby system exactly. This holds whatever the condition, so the bound can be 1e-13 while
    // the comparisons above allow 1e-9.
    EXPECT_LE(MaxModulus(residual), 1e-13 * CabsNorm1(m.a, n) * MaxModulus(x));
}

TEST(SymmetricIndefinite, SeededMatricesAgreeWithLapackInBothStorageForms) {
    // The helper calls the check with each matrix and a seed, from which the right-hand side is
    // drawn.
    ForEachSeededMatrix(false, 3000, CheckSymmetricAgainstLapack);
}

}  // namespace
}  // namespace kelvora::linalg
