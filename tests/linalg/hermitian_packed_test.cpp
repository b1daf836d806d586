/*
 * Exercises the packed Hermitian indefinite routines: factor, condition estimate, solve, and the
 * combined determinant, inertia and inverse. Small matrices with known answers pin down pivots,
 * status and job digits; seeded matrices are then run through packed code, full-storage code and
 * LAPACK. Packed and full results must be identical, while LAPACK's solutions and inverses only
 * have to agree within a bound scaled by the condition number. Factoring overwrites the matrix and
 * fills the pivot vector, and every later call reads both, so the tests copy arrays wherever the
 * original or the factors are needed again.
 */
#include "linalg/hermitian_packed.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <vector>

#include "allocation_counter.h"
#include "lapack_reference.h"
#include "linalg/hermitian_indefinite.h"

namespace kelvora::linalg {
namespace {

// The seeded matrices, LAPACK declarations and comparison helpers.
using namespace testing;

TEST(HermitianPacked, SmallMatricesGiveTheirPivotBlocksAndStatus) {
    for (const SmallCase& c : HermitianSmallCases()) {
        SCOPED_TRACE(c.name);
        // Factored by zhpfa and by zhpco, which must factor the same way.
        ComplexColumns factored[2] = {PackUpper(c.a, c.n), PackUpper(c.a, c.n)};
        // No pivot of these orders, at most 3, can be 99, so an entry the factorisation leaves
        // unwritten shows up in the comparison.
        std::vector<int32_t> kpvt[2] = {std::vector<int32_t>(c.n, 99),
                                        std::vector<int32_t>(c.n, 99)};
        // Steps run from the last column down and a later zero pivot replaces an earlier one in
        // the status: the 3 x 3 zero matrix gives 1, not 3.
        EXPECT_EQ(zhpfa(AsComplex(factored[0]), c.n, kpvt[0].data()), c.info);
        const double rcond = zhpco(AsComplex(factored[1]), c.n, kpvt[1].data());
        EXPECT_EQ(kpvt[0], c.kpvt);
        EXPECT_EQ(kpvt[1], c.kpvt);
        EXPECT_EQ(MaxDifference(factored[0], factored[1]), 0.0);
        // An exactly zero pivot scales the estimate to 0.
        EXPECT_EQ(rcond == 0.0, c.info != 0) << rcond;
    }
}

TEST(HermitianPacked, OrderZeroWritesNothing) {
    Complex ap{7.0, 7.0};
    int32_t kpvt = 99;
    EXPECT_EQ(zhpfa(&ap, 0, &kpvt), 0);
    EXPECT_EQ(zhpco(&ap, 0, &kpvt), 0.0);
    EXPECT_EQ(kpvt, 99);
    EXPECT_EQ(ap.re, 7.0);
}

TEST(HermitianPacked, TwoByTwoBlockGivesInertiaDeterminantAndInverse) {
    // Packed order is a11, a12, a22, so this is [[0, i], [-i, 0]]. Its zero diagonal forces a 2 x
    // 2 block. The determinant is 0 - |i|^2 = -1, the eigenvalues are 1 and -1, and the matrix is
    // its own inverse.
    ComplexColumns ap = {0.0, kI, 0.0};
    std::vector<int32_t> kpvt(2);
    ASSERT_EQ(zhpfa(AsComplex(ap), 2, kpvt.data()), 0);
    EXPECT_EQ(kpvt, (std::vector<int32_t>{-1, -1}));
    double det[2];
    int32_t inert[3];
    zhpdi(AsComplex(ap), 2, kpvt.data(), det, inert, 111);
    EXPECT_EQ(inert[0], 1);
    EXPECT_EQ(inert[1], 1);
    EXPECT_EQ(inert[2], 0);
    EXPECT_EQ(det[0], -1.0);
    EXPECT_EQ(det[1], 0.0);
    EXPECT_EQ(ap, (ComplexColumns{0.0, kI, 0.0}));
}

TEST(HermitianPacked, JobDigitsChooseWhatIsWrittenAndOnlyTheInverseAllocates) {
    ComplexColumns ap = {250.0};
    std::vector<int32_t> kpvt(1);
    ASSERT_EQ(zhpfa(AsComplex(ap), 1, kpvt.data()), 0);
    // The -7 values mark outputs that a job must leave alone; they are put back after each call
    // that overwrites them.
    double det[2] = {-7.0, -7.0};
    int32_t inert[3] = {-7, -7, -7};
    const int64_t before = AllocationCount();
    zhpdi(AsComplex(ap), 1, kpvt.data(), det, inert, 10);
    // The determinant comes as mantissa and power of ten: 250 = 2.5 * 10^2.
    EXPECT_EQ(det[0], 2.5);
    EXPECT_EQ(det[1], 2.0);
    EXPECT_EQ(inert[0], -7);
    det[0] = -7.0;
    zhpdi(AsComplex(ap), 1, kpvt.data(), det, inert, 100);
    EXPECT_EQ(inert[0], 1);
    EXPECT_EQ(inert[1] + inert[2], 0);
    EXPECT_EQ(det[0], -7.0);
    inert[0] = -7;
    zhpdi(AsComplex(ap), 1, kpvt.data(), det, inert, 0);
    // The count was taken before the jobs 10, 100 and 0, so this one check covers all three.
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_EQ(det[0], -7.0);
    EXPECT_EQ(inert[0], -7);
    EXPECT_EQ(ap[0], 250.0);
    zhpdi(AsComplex(ap), 1, kpvt.data(), det, inert, 1);
    EXPECT_GT(AllocationCount(), before);
    EXPECT_EQ(ap[0], 1.0 / 250.0);
}

// LAPACK's packed factorisation, with its solve and its inverse unpacked to full.
struct LapackPacked {
    ComplexColumns factors;
    std::vector<int> ipiv;
};

LapackPacked LapackPackedFactor(const ComplexColumns& a, int n) {
    LapackPacked f{PackUpper(a, n), std::vector<int>(n)};
    int info = 0;
    // The status is not passed on: a positive value only reports an exactly zero pivot, and the
    // factors and pivots are complete even then, so singular matrices can be compared too. The
    // trailing 1 is the length of "U" that Fortran expects.
    zhptrf_("U", &n, f.factors.data(), f.ipiv.data(), &info, 1);
    return f;
}

ComplexColumns LapackPackedSolve(const LapackPacked& f, int n, ComplexColumns b) {
    const int one = 1;
    int info = 0;
    zhptrs_("U", &n, &one, f.factors.data(), f.ipiv.data(), b.data(), &n, &info, 1);
    return b;
}

// Takes the factors by value because zhptri overwrites them with the inverse, and the caller still
// solves with its own copy.
ComplexColumns LapackPackedInverse(LapackPacked f, int n) {
    ComplexColumns work(n);
    int info = 0;
    zhptri_("U", &n, f.factors.data(), f.ipiv.data(), work.data(), &info, 1);
    return UnpackUpper(f.factors, n, true);
}

// The packed routines against their full twins (bit for bit) and against LAPACK.
void CheckPackedAgainstFull(const IndefiniteMatrix& m, unsigned seed) {
    const int n = m.n;
    ComplexColumns a = m.a;
    ComplexColumns ap = PackUpper(m.a, n);
    std::vector<int32_t> kpvt(n), kpvtPacked(n);
    EXPECT_EQ(zhpfa(AsComplex(ap), n, kpvtPacked.data()), zhifa(AsComplex(a), n, n, kpvt.data()));
    EXPECT_EQ(kpvtPacked, kpvt);
    EXPECT_EQ(MaxDifference(ap, PackUpper(a, n)), 0.0);
    // Column k ends at index k(k+1)/2 - 1, its diagonal element: index 5 for k = 3. The diagonal
    // must stay exactly real.
    for (int k = 1; k <= n; ++k) EXPECT_EQ(ap[k * (k + 1) / 2 - 1].imag(), 0.0) << k;
    // Starts from m.a, since a and ap hold factors by now.
    const LapackPacked reference = LapackPackedFactor(m.a, n);
    EXPECT_TRUE(PivotsMatchLapack(kpvtPacked, reference.ipiv));

    ComplexColumns aCo = m.a;
    ComplexColumns apCo = PackUpper(m.a, n);
    // Both calls write the pivot vectors again; the calls below pair them with the factors from
    // the first factorisation.
    EXPECT_EQ(zhpco(AsComplex(apCo), n, kpvtPacked.data()),
              zhico(AsComplex(aCo), n, n, kpvt.data()));
    EXPECT_EQ(MaxDifference(apCo, ap), 0.0);

    double det[2], detPacked[2];
    int32_t inert[3], inertPacked[3];
    ComplexColumns inverse = a;
    ComplexColumns inversePacked = ap;
    // Job 110 leaves out the inverse, so both copies still hold factors for job 1 further down,
    // and singular matrices can take part.
    zhidi(AsComplex(inverse), n, n, kpvt.data(), det, inert, 110);
    zhpdi(AsComplex(inversePacked), n, kpvt.data(), detPacked, inertPacked, 110);
    EXPECT_EQ(detPacked[0], det[0]);
    EXPECT_EQ(detPacked[1], det[1]);
    EXPECT_EQ(std::vector<int32_t>(inertPacked, inertPacked + 3),
              std::vector<int32_t>(inert, inert + 3));
    if (!m.zeroRows.empty()) return;  // the solve and the inverse divide by zero

    const ComplexColumns b = RandomVector(n, seed);
    ComplexColumns x = b;
    ComplexColumns xPacked = b;
    zhisl(AsComplex(a), n, n, kpvt.data(), AsComplex(x));
    zhpsl(AsComplex(ap), n, kpvt.data(), AsComplex(xPacked));
    EXPECT_EQ(MaxDifference(xPacked, x), 0.0);

    zhidi(AsComplex(inverse), n, n, kpvt.data(), det, inert, 1);
    zhpdi(AsComplex(inversePacked), n, kpvt.data(), detPacked, inertPacked, 1);
    EXPECT_EQ(MaxDifference(inversePacked, PackUpper(inverse, n)), 0.0);

    const ComplexColumns inverseReference = LapackPackedInverse(reference, n);
    // The allowed error grows with the condition number: at 1000 the relative bound is 1e-10.
    const double rcondTrue = 1.0 / (CabsNorm1(m.a, n) * CabsNorm1(inverseReference, n));
    const ComplexColumns xReference = LapackPackedSolve(reference, n, b);
    EXPECT_LE(MaxDifference(xPacked, xReference), 1e-13 / rcondTrue * MaxModulus(xReference));
    EXPECT_LE(MaxDifference(UnpackUpper(inversePacked, n, true), inverseReference),
              1e-13 / rcondTrue * MaxModulus(inverseReference));
}

TEST(HermitianPacked, SeededMatricesMatchTheFullRoutinesAndLapack) {
    // Three kinds, twelve orders and three repeats make 108 matrices, with seeds 2000 to 2107.
    ForEachSeededMatrix(true, 2000, CheckPackedAgainstFull);
}

}  // namespace
}  // namespace kelvora::linalg
