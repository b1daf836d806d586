#include "linalg/general_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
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
using testing::RoundingBound;

// Rank-r product of seeded factors plus a perturbation of size delta: r singular values
// of order 1 and n - r of order delta.
std::vector<Z> NearSingular(int n, int rank, double delta, unsigned seed) {
    const std::vector<Z> x = GaussianColumns(n, rank, seed);
    const std::vector<Z> y = GaussianColumns(rank, n, seed + 1);
    std::vector<Z> a = GaussianColumns(n, n, seed + 2);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            Z sum = 0.0;
            for (int k = 0; k < rank; ++k) sum += x[i + k * n] * y[k + j * rank];
            a[i + j * n] = sum + delta * a[i + j * n];
        }
    }
    return a;
}

struct FactorCase {
    const char* name;
    int n;
    std::vector<Z> a;  // column-major
    std::vector<int32_t> ipvt;
    int32_t info;
};

// Upper triangular 5 x 5 with ones above the diagonal and the given diagonal: no row is
// ever exchanged, so a zero on the diagonal is a zero pivot of that step.
std::vector<Z> UpperWithDiagonal(const std::vector<double>& diagonal) {
    const int n = static_cast<int>(diagonal.size());
    std::vector<Z> a(n * n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) a[i + j * n] = 1.0;
        a[j + j * n] = diagonal[j];
    }
    return a;
}

TEST(GeneralMatrix, FactorsSmallCasesWithTheirPivotsAndZeroPivotSteps) {
    const FactorCase cases[] = {
        {"order 1", 1, {Z(2, 1)}, {1}, 0},
        {"order 1 zero", 1, {Z(0, 0)}, {1}, 1},
        {"zero pivots at steps 2 and 4", 5, UpperWithDiagonal({1, 0, 1, 0, 1}), {1, 2, 3, 4, 5}, 4},
        {"zero last pivot", 5, UpperWithDiagonal({1, 1, 1, 1, 0}), {1, 2, 3, 4, 5}, 5},
        {"equal magnitudes keep the upper row", 2, {Z(1, 0), Z(0, 1), Z(2, 0), Z(3, 0)}, {1, 2}, 0},
        {"exchange matrix", 2, {Z(0, 0), Z(1, 0), Z(1, 0), Z(0, 0)}, {2, 2}, 0},
    };
    for (const FactorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Z> a = c.a;
        std::vector<int32_t> ipvt(c.n, -7);
        EXPECT_EQ(zgefa(AsComplex(a), c.n, c.n, ipvt.data()), c.info);
        EXPECT_EQ(ipvt, c.ipvt);
    }
}

TEST(GeneralMatrix, EmptyMatrixReturnsAtOnce) {
    int32_t ipvt = -7;
    Complex a{};
    EXPECT_EQ(zgefa(&a, 1, 0, &ipvt), 0);
    EXPECT_EQ(zgeco(&a, 1, 0, &ipvt), 0.0);
    EXPECT_EQ(ipvt, -7);
}

TEST(GeneralMatrix, SolvesOrderOneWithTheMatrixOrItsConjugateForAnyNonZeroJob) {
    const Z a0(3, 4);
    const Z b0(1, 2);
    for (int job : {0, 1, 2, -5}) {
        SCOPED_TRACE(job);
        std::vector<Z> a = {a0};
        std::vector<Z> b = {b0};
        int32_t ipvt = 0;
        ASSERT_EQ(zgefa(AsComplex(a), 1, 1, &ipvt), 0);
        zgesl(AsComplex(a), 1, 1, &ipvt, AsComplex(b), job);
        const Z expected = job == 0 ? b0 / a0 : b0 / std::conj(a0);
        EXPECT_NEAR(std::abs(b[0] - expected), 0.0, 1e-15);
    }
}

struct DeterminantCase {
    const char* name;
    int n;
    std::vector<Z> a;
    int job;
    bool detWritten;
    Z det1;
    Z det2;
    std::vector<Z> result;  // the matrix after zgedi: the inverse, or the factors unchanged
};

TEST(GeneralMatrix, DeterminantAndInverseFollowTheJobDigits) {
    const std::vector<Z> exchange = {0.0, 1.0, 1.0, 0.0};
    const DeterminantCase cases[] = {
        {"exchange matrix", 2, exchange, 11, true, Z(-1, 0), Z(0, 0), exchange},
        {"250", 1, {250.0}, 10, true, Z(2.5, 0), Z(2, 0), {250.0}},
        {"0.05", 1, {0.05}, 10, true, Z(5, 0), Z(-2, 0), {0.05}},
        {"job 0 does nothing", 1, {4.0}, 0, false, 0.0, 0.0, {4.0}},
        {"job 1 inverse only", 1, {4.0}, 1, false, 0.0, 0.0, {0.25}},
        {"digits above the tens", 1, {4.0}, 101, true, Z(4, 0), Z(0, 0), {0.25}},
    };
    for (const DeterminantCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Z> a = c.a;
        std::vector<int32_t> ipvt(c.n);
        ASSERT_EQ(zgefa(AsComplex(a), c.n, c.n, ipvt.data()), 0);
        const std::vector<Z> factors = a;
        const Z sentinel(77, 77);
        std::vector<Z> det = {sentinel, sentinel};
        zgedi(AsComplex(a), c.n, c.n, ipvt.data(), AsComplex(det), c.job);
        if (c.detWritten) {
            EXPECT_NEAR(std::abs(det[0] - c.det1), 0.0, 1e-14);
            EXPECT_EQ(det[1], c.det2);
        } else {
            EXPECT_EQ(det[0], sentinel);
            EXPECT_EQ(det[1], sentinel);
        }
        if (c.job % 10 == 0) {
            EXPECT_EQ(a, factors);
        } else {
            EXPECT_LE(MaxDifference(a, c.result), 1e-15);
        }
    }
}

TEST(GeneralMatrix, DeterminantThatOverflowsEndsInsteadOfScalingForever) {
    std::vector<Z> a = {5.0, 0.0, 0.0, 1.7e308};
    std::vector<int32_t> ipvt(2);
    ASSERT_EQ(zgefa(AsComplex(a), 2, 2, ipvt.data()), 0);
    std::vector<Z> det(2);
    zgedi(AsComplex(a), 2, 2, ipvt.data(), AsComplex(det), 10);
    EXPECT_TRUE(std::isinf(det[0].real()));
}

TEST(GeneralMatrix, ConditionEstimateOfZeroAndIdentity) {
    std::vector<Z> zero(4);
    std::vector<Z> identity = {1.0, 0.0, 0.0, 1.0};
    std::vector<int32_t> ipvt(2);
    EXPECT_EQ(zgeco(AsComplex(zero), 2, 2, ipvt.data()), 0.0);
    EXPECT_DOUBLE_EQ(zgeco(AsComplex(identity), 2, 2, ipvt.data()), 1.0);
    EXPECT_EQ(identity, (std::vector<Z>{1.0, 0.0, 0.0, 1.0}));
}

double Cabs1(Z z) {
    return std::fabs(z.real()) + std::fabs(z.imag());
}

// The matrix that zgefa's factors stand for: U with each step's multipliers and row
// exchange undone, from the last step to the first.
std::vector<Z> Rebuild(const std::vector<Z>& factors, const std::vector<int32_t>& ipvt, int n) {
    std::vector<Z> m(factors.size());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) m[i + j * n] = factors[i + j * n];
    for (int k = n - 1; k >= 0; --k) {
        for (int i = k + 1; i < n; ++i)
            for (int j = 0; j < n; ++j) m[i + j * n] -= factors[i + k * n] * m[k + j * n];
        for (int j = 0; j < n; ++j) std::swap(m[k + j * n], m[ipvt[k] - 1 + j * n]);
    }
    return m;
}

// Whether zgefa's pivot rows (ipvt) are LAPACK's (ipiv, with its factors lu) up to a near
// tie: the steps agree up to the first where the row zgefa chose held, in LAPACK's
// elimination, a candidate whose cabs1 lies within tolerance of the largest; from there
// on the eliminations differ. agreed is the count of leading steps that agree.
::testing::AssertionResult PivotsMatchUpToNearTie(const std::vector<int32_t>& ipvt,
                                                  const std::vector<int>& ipiv,
                                                  const std::vector<Z>& lu, int n, double tolerance,
                                                  int& agreed) {
    for (agreed = 0; agreed < n; ++agreed) {
        const int k = agreed;
        if (ipvt[k] == ipiv[k]) continue;
        // Where LAPACK's own and later row exchanges took the row zgefa chose.
        int row = ipvt[k] - 1 == k ? ipiv[k] - 1 : ipvt[k] - 1;
        for (int j = k + 1; j < n; ++j) {
            if (row == j) {
                row = ipiv[j] - 1;
            } else if (row == ipiv[j] - 1) {
                row = j;
            }
        }
        const Z pivot = lu[k + k * n];
        const double gap = Cabs1(pivot) - Cabs1(lu[row + k * n] * pivot);
        if (gap <= tolerance) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "step " << k + 1 << ": row " << ipvt[k] << " instead of " << ipiv[k] << ", "
               << gap << " below the largest candidate";
    }
    return ::testing::AssertionSuccess();
}

// Factors, solves, inverts and estimates the condition of a, checking every result
// against LAPACK's LU factorisation of the same matrix, to what rounding leaves open:
// LAPACK builds differ in the order of their operations.
void CheckGeneralAgainstLapack(const std::vector<Z>& original, int n, unsigned seed) {
    // LAPACK: P A = L U with unit L below the diagonal.
    std::vector<Z> lu = original;
    std::vector<int> ipiv(n);
    int info = 0;
    zgetrf_(&n, &n, lu.data(), &n, ipiv.data(), &info);
    ASSERT_EQ(info, 0);
    std::vector<Z> inverse = lu;
    const int lwork = 64 * n;
    std::vector<Z> work(lwork);
    zgetri_(&n, inverse.data(), &n, ipiv.data(), work.data(), &lwork, &info);
    ASSERT_EQ(info, 0);
    const double norm = CabsNorm1(original, n);
    const double cond = norm * CabsNorm1(inverse, n);
    const double scale = MaxModulus(original);

    std::vector<Z> a = original;
    std::vector<int32_t> ipvt(n);
    EXPECT_EQ(zgefa(AsComplex(a), n, n, ipvt.data()), 0);
    // The factors rebuild the matrix up to rounding (backward stability).
    EXPECT_LE(MaxDifference(Rebuild(a, ipvt, n), original),
              RoundingBound(n, 1.0) * std::max(scale, MaxModulus(a)));
    // The same pivots, but where two candidates tie up to rounding.
    int agreed = 0;
    EXPECT_TRUE(PivotsMatchUpToNearTie(ipvt, ipiv, lu, n,
                                       2.0 * RoundingBound(n, 1.0) * MaxModulus(lu), agreed));
    // LAPACK applies the later row exchanges to the multipliers of earlier steps; the
    // factors here keep them where each step left them.
    std::vector<Z> multipliers = a;
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < k; ++j)
            std::swap(multipliers[k + j * n], multipliers[ipvt[k] - 1 + j * n]);
    }
    double uError = 0.0;
    double multiplierError = 0.0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (i <= j) {
                uError = std::max(uError, std::abs(a[i + j * n] - lu[i + j * n]));
            } else {
                multiplierError =
                    std::max(multiplierError, std::abs(multipliers[i + j * n] + lu[i + j * n]));
            }
        }
    }
    if (agreed == n) {
        EXPECT_LE(uError, 1e-12 * cond * scale);
        EXPECT_LE(multiplierError, 1e-12 * cond);
    }

    // Both kinds of solve against zgetrs.
    for (int job : {0, 1}) {
        std::vector<Z> b = GaussianColumns(n, 1, seed + 10 + job);
        std::vector<Z> x = b;
        const int one = 1;
        zgetrs_(job == 0 ? "N" : "C", &n, &one, lu.data(), &n, ipiv.data(), x.data(), &n, &info, 1);
        zgesl(AsComplex(a), n, n, ipvt.data(), AsComplex(b), job);
        EXPECT_LE(MaxDifference(b, x), 1e-10 * cond * MaxModulus(x)) << "job " << job;
    }

    // The condition estimate bounds the true reciprocal condition from above, closely.
    std::vector<Z> b = original;
    std::vector<int32_t> ipvtCo(n);
    const double rcond = zgeco(AsComplex(b), n, n, ipvtCo.data());
    EXPECT_EQ(b, a);
    EXPECT_EQ(ipvtCo, ipvt);
    const double trueRcond = 1.0 / cond;
    EXPECT_GE(rcond, LeastEstimate(trueRcond, n, 1e-8));
    EXPECT_LE(rcond, 100.0 * trueRcond);

    // det(1) * 10^det(2) against the signed product of LAPACK's diagonal: both carry a
    // relative error that grows with the order and the condition.
    Z product = 1.0;
    for (int k = 0; k < n; ++k) product *= ipiv[k] != k + 1 ? -lu[k + k * n] : lu[k + k * n];
    std::vector<Z> det(2);
    zgedi(AsComplex(a), n, n, ipvt.data(), AsComplex(det), 11);
    const double magnitude = std::fabs(det[0].real()) + std::fabs(det[0].imag());
    EXPECT_TRUE(magnitude >= 1.0 && magnitude < 10.0) << magnitude;
    EXPECT_EQ(det[1].imag(), 0.0);
    EXPECT_EQ(det[1].real(), std::round(det[1].real()));
    EXPECT_LE(std::abs(det[0] * std::pow(10.0, det[1].real()) - product),
              std::max(1e-12 * n, RoundingBound(n * n, cond)) * std::abs(product));
    EXPECT_LE(MaxDifference(a, inverse), 1e-10 * cond * MaxModulus(inverse));
}

TEST(GeneralMatrix, MatchesLapackOnSeededMatrices) {
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(::testing::Message() << "order " << n);
        CheckGeneralAgainstLapack(GaussianColumns(n, n, 300 + n), n, 300 + n);
    }
}

TEST(GeneralMatrix, MatchesLapackOnNearSingularMatrices) {
    for (int n = 3; n <= 12; n += 3) {
        for (int rank : {1, n - 1}) {
            SCOPED_TRACE(::testing::Message() << "order " << n << " rank " << rank);
            CheckGeneralAgainstLapack(NearSingular(n, rank, 1e-8, 400 + n + rank), n, 400 + n);
        }
    }
}

}  // namespace
}  // namespace kelvora::linalg
