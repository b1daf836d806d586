/*
 * Tests factorisation, solving, determinant and condition estimate for complex band matrices, and
 * a separate tridiagonal solver. Seeded matrices are built in full column-major form and packed
 * into band storage, so the band routines can be compared with the full-storage ones and with
 * LAPACK on the same numbers. The factoring call has to come first: it overwrites the matrix and
 * fills the pivot vector, and the solve and determinant calls read both. Small hand-made systems
 * cover zero pivots, empty input and tied pivots.
 */
#include "linalg/band_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "lapack_reference.h"
#include "linalg/general_matrix.h"

namespace kelvora::linalg {
namespace {

using Z = std::complex<double>;
using testing::AsComplex;
using testing::CabsNorm1;
using testing::GaussianColumns;
using testing::LeastEstimate;
using testing::MaxDifference;
using testing::MaxModulus;

// Seeded band matrix (ml sub-, mu super-diagonals) in full column-major storage.
std::vector<Z> BandMatrix(int n, int ml, int mu, unsigned seed) {
    // Draws a full matrix and then clears everything outside the band. With ml = 2 and mu = 1,
    // column 2 keeps rows 1 to 4, counted from 0.
    std::vector<Z> a = GaussianColumns(n, n, seed);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (i > j + ml || j > i + mu) a[i + j * n] = 0.0;
    return a;
}

// Band storage with m = ml + mu + 1: a(i, j) at abd(i - j + m, j); the fill-in rows
// 1..ml and the unused corners hold the given value.
std::vector<Z> ToBand(const std::vector<Z>& a, int n, int ml, int mu, int lda, Z filler) {
    // The formula above counts from 1, hence the extra -1 in the index. With ml = mu = 1, m is 3:
    // the diagonal lands in 0-based row 2, the sub-diagonal in row 3, and row 0 is left for
    // fill-in. lda must be at least 2 ml + mu + 1, or the lowest sub-diagonal would run into the
    // next column.
    const int m = ml + mu + 1;
    std::vector<Z> abd(static_cast<size_t>(lda) * n, filler);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - mu); i <= std::min(n - 1, j + ml); ++i)
            abd[(i - j + m - 1) + j * lda] = a[i + j * n];
    return abd;
}

struct Shape {
    int n;
    int ml;
    int mu;
};

// The shapes include a pure diagonal, triangular bands with ml or mu zero, and a last one whose
// band covers the whole matrix.
const Shape kShapes[] = {{1, 0, 0}, {2, 1, 0}, {3, 1, 1},  {5, 2, 1},  {6, 0, 2},
                         {7, 3, 0}, {8, 1, 3}, {10, 2, 2}, {12, 4, 1}, {12, 11, 11}};

// Factors, solves and takes the determinant of one band matrix in band and in full
// storage; both must give the same results, and the band factors must be LAPACK's.
TEST(BandMatrix, AgreesWithFullStorageAndWithLapack) {
    unsigned seed = 1200;
    for (const Shape& s : kShapes) {
        for (bool garbage : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "n " << s.n << " ml " << s.ml << " mu " << s.mu
                                              << (garbage ? " garbage" : ""));
            const int n = s.n;
            const int lda = 2 * s.ml + s.mu + 1;
            const int m = s.ml + s.mu + 1;
            const std::vector<Z> a = BandMatrix(n, s.ml, s.mu, ++seed);
            // With garbage in the fill-in rows the factors must still equal those of the
            // zero-filled reference, so zgbfa has to clear these rows before row exchanges move
            // entries into them.
            std::vector<Z> abd = ToBand(a, n, s.ml, s.mu, lda, garbage ? Z(1e30, -1e30) : Z(0, 0));
            std::vector<Z> full = a;

            // LAPACK's zgbtrf_ uses the same band layout, so one packing serves both.
            std::vector<Z> reference = ToBand(a, n, s.ml, s.mu, lda, 0.0);
            std::vector<int> ipiv(n);
            int info = 0;
            zgbtrf_(&n, &n, &s.ml, &s.mu, reference.data(), &lda, ipiv.data(), &info);
            ASSERT_EQ(info, 0);

            std::vector<int32_t> ipvtBand(n), ipvtFull(n);
            EXPECT_EQ(zgbfa(AsComplex(abd), lda, n, s.ml, s.mu, ipvtBand.data()), 0);
            EXPECT_EQ(zgefa(AsComplex(full), n, n, ipvtFull.data()), 0);
            EXPECT_EQ(ipvtBand, ipvtFull);
            // Both pivot vectors count rows from 1, so they compare without a shift.
            for (int k = 0; k < n; ++k) EXPECT_EQ(ipvtBand[k], ipiv[k]);

            const double scale = MaxModulus(a);
            for (int j = 0; j < n; ++j) {
                for (int row = 1; row <= lda; ++row) {
                    const int i = row - m + j;  // 0-based matrix row of this band row
                    // The corners of the band array correspond to no matrix entry and may still
                    // hold the filler.
                    if (i < 0 || i >= n) continue;
                    const Z mine = abd[(row - 1) + j * lda];
                    const Z lapack = reference[(row - 1) + j * lda];
                    // Band rows up to m hold U, including its fill-in; the rows below hold the
                    // multipliers.
                    if (row <= m) {
                        EXPECT_NEAR(std::abs(mine - lapack), 0.0, 1e-12 * scale) << row << "," << j;
                        // U of the band and the full factorisation agree as well.
                        EXPECT_NEAR(std::abs(mine - full[i + j * n]), 0.0, 1e-13 * scale);
                    } else {
                        // The multipliers are stored with the opposite sign to LAPACK's, so the
                        // sum must vanish. The tolerance is not scaled, because pivoting bounds
                        // the multipliers whatever the size of the matrix entries.
                        EXPECT_NEAR(std::abs(mine + lapack), 0.0, 1e-12) << row << "," << j;
                    }
                }
            }

            for (int job : {0, 1, 3}) {
                // Each solve overwrites its right-hand side, so every job starts from a fresh
                // vector and a copy of it.
                std::vector<Z> b = GaussianColumns(n, 1, seed + 100 + job);
                std::vector<Z> x = b;
                zgbsl(AsComplex(abd), lda, n, s.ml, s.mu, ipvtBand.data(), AsComplex(b), job);
                zgesl(AsComplex(full), n, n, ipvtFull.data(), AsComplex(x), job);
                EXPECT_LE(MaxDifference(b, x), 1e-12 * MaxModulus(x)) << "job " << job;
            }

            std::vector<Z> detBand(2), detFull(2);
            zgbdi(AsComplex(abd), lda, n, s.ml, s.mu, ipvtBand.data(), AsComplex(detBand));
            zgedi(AsComplex(full), n, n, ipvtFull.data(), AsComplex(detFull), 10);
            // A determinant comes as a mantissa and a power of ten. The mantissas may differ by
            // rounding, but the exponents must be identical.
            EXPECT_NEAR(std::abs(detBand[0] - detFull[0]), 0.0, 1e-13);
            EXPECT_EQ(detBand[1], detFull[1]);
        }
    }
}

TEST(BandMatrix, ConditionEstimateBoundsTheTrueValueClosely) {
    unsigned seed = 1400;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(::testing::Message() << "n " << s.n << " ml " << s.ml << " mu " << s.mu);
        const int n = s.n;
        const int lda = 2 * s.ml + s.mu + 1;
        const std::vector<Z> a = BandMatrix(n, s.ml, s.mu, ++seed);
        std::vector<Z> inverse = a;
        std::vector<int> ipiv(n);
        int info = 0;
        zgetrf_(&n, &n, inverse.data(), &n, ipiv.data(), &info);
        const int lwork = 64 * n;
        std::vector<Z> work(lwork);
        zgetri_(&n, inverse.data(), &n, ipiv.data(), work.data(), &lwork, &info);
        // zgetri_ also reports a zero on the diagonal of U, so this one check covers a singular
        // matrix met in either call.
        ASSERT_EQ(info, 0);
        // The reciprocal condition number in the norm that sums |re| + |im| down each column,
        // taken from the explicit inverse.
        const double trueRcond = 1.0 / (CabsNorm1(a, n) * CabsNorm1(inverse, n));

        std::vector<Z> abd = ToBand(a, n, s.ml, s.mu, lda, Z(3, 3));
        std::vector<int32_t> ipvt(n);
        const double rcond = zgbco(AsComplex(abd), lda, n, s.ml, s.mu, ipvt.data());
        // An estimator of this kind finds a lower bound for the norm of the inverse, so apart from
        // rounding its rcond is not below the true one. The factor of 100 limits how far above it
        // may lie.
        EXPECT_GE(rcond, LeastEstimate(trueRcond, n, 1e-8));
        EXPECT_LE(rcond, 100.0 * trueRcond);

        // The factors are zgbfa's.
        std::vector<Z> factored = ToBand(a, n, s.ml, s.mu, lda, Z(3, 3));
        std::vector<int32_t> ipvtFa(n);
        zgbfa(AsComplex(factored), lda, n, s.ml, s.mu, ipvtFa.data());
        EXPECT_EQ(ipvt, ipvtFa);
        // Exact equality includes the unused corners, so both arrays must start with the same
        // filler.
        EXPECT_EQ(abd, factored);
    }
}

TEST(BandMatrix, ZeroAndEmptyMatrices) {
    std::vector<Z> zero(3 * 4);
    std::vector<int32_t> ipvt(4);
    EXPECT_EQ(zgbco(AsComplex(zero), 3, 4, 1, 0, ipvt.data()), 0.0);
    // The matrix is zeroed again because zgbco works in place.
    zero.assign(3 * 4, 0.0);
    // All four pivots are zero and the result is 4, so the last zero pivot is reported, counted
    // from 1.
    EXPECT_EQ(zgbfa(AsComplex(zero), 3, 4, 1, 0, ipvt.data()), 4);
    int32_t untouched = -7;
    Complex a{};
    EXPECT_EQ(zgbfa(&a, 1, 0, 0, 0, &untouched), 0);
    EXPECT_EQ(zgbco(&a, 1, 0, 0, 0, &untouched), 0.0);
    EXPECT_EQ(untouched, -7);
}

TEST(BandMatrix, DiagonalBandDividesByTheDiagonal) {
    // With ml = mu = 0 the band array has a single row, the diagonal itself, and there is nothing
    // to eliminate.
    std::vector<Z> abd = {Z(2, 0), Z(0, 4), Z(-5, 0)};
    std::vector<int32_t> ipvt(3);
    ASSERT_EQ(zgbfa(AsComplex(abd), 1, 3, 0, 0, ipvt.data()), 0);
    EXPECT_EQ(ipvt, (std::vector<int32_t>{1, 2, 3}));
    for (int job : {0, 1}) {
        std::vector<Z> b = {Z(4, 2), Z(8, 0), Z(10, 5)};
        zgbsl(AsComplex(abd), 1, 3, 0, 0, ipvt.data(), AsComplex(b), job);
        // Job 1 solves with the conjugate transpose, so the divisor 4i becomes -4i and the second
        // solution changes from -2i to 2i.
        const Z d1 = job == 0 ? Z(0, 4) : Z(0, -4);
        EXPECT_LE(MaxDifference(b, {Z(2, 1), Z(8, 0) / d1, Z(-2, -1)}), 1e-15) << job;
    }
    std::vector<Z> det(2);
    zgbdi(AsComplex(abd), 1, 3, 0, 0, ipvt.data(), AsComplex(det));
    EXPECT_NEAR(std::abs(det[0] - Z(0, -4)), 0.0, 1e-15);  // (2)(4i)(-5) = -40i
    // -40i is kept as -4i times ten to the power 1.
    EXPECT_EQ(det[1], Z(1, 0));
}

// c is the sub-diagonal stored from index 1, d the diagonal and e the super-diagonal. c[0] and the
// last e are unused, and the cases put 9 there so that reading them would spoil the answer. info
// is 0 or the 1-based position of a zero pivot.
struct TridiagonalCase {
    const char* name;
    std::vector<Z> c, d, e, b;
    int32_t info;
    std::vector<Z> bAfter;
};

TEST(BandMatrix, TridiagonalSmallCases) {
    // In the last case both candidates for the first pivot are zero. The tie still exchanges the
    // rows, so b turns from (3, 5) into (5, 3) before the zero pivot stops the work with info 1.
    const TridiagonalCase cases[] = {
        {"order 1", {9.0}, {Z(0, 2)}, {9.0}, {Z(4, 0)}, 0, {Z(0, -2)}},
        {"order 1 zero", {9.0}, {0.0}, {9.0}, {Z(4, 0)}, 1, {Z(4, 0)}},
        {"equal magnitudes exchange",
         {9.0, 1.0},
         {1.0, 1.0},
         {2.0, 9.0},
         {3.0, 2.0},
         0,
         {1.0, 1.0}},
        {"zero first column exchanges, then stops",
         {9.0, 0.0},
         {0.0, 1.0},
         {2.0, 9.0},
         {3.0, 5.0},
         1,
         {5.0, 3.0}},
    };
    for (const TridiagonalCase& t : cases) {
        SCOPED_TRACE(t.name);
        // The solver works in place, while the table is const.
        std::vector<Z> c = t.c, d = t.d, e = t.e, b = t.b;
        const int n = static_cast<int>(d.size());
        EXPECT_EQ(zgtsl(n, AsComplex(c), AsComplex(d), AsComplex(e), AsComplex(b)), t.info);
        EXPECT_LE(MaxDifference(b, t.bAfter), 1e-15);
    }
}

TEST(BandMatrix, TridiagonalMatchesLapack) {
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(::testing::Message() << "order " << n);
        const std::vector<Z> a = BandMatrix(n, 1, 1, 1500 + n);
        std::vector<Z> c(n, Z(7, 7)), d(n), e(n, Z(7, 7));
        for (int k = 0; k < n; ++k) d[k] = a[k + k * n];
        for (int k = 0; k + 1 < n; ++k) {
            c[k + 1] = a[(k + 1) + k * n];
            e[k] = a[k + (k + 1) * n];
        }
        std::vector<Z> b = GaussianColumns(n, 1, 1600 + n);
        // LAPACK expects both off-diagonals to start at index 0 with n - 1 entries, so the unused
        // first c and last e are dropped.
        std::vector<Z> dl(c.begin() + 1, c.end()), dd = d, du(e.begin(), e.end() - 1), x = b;
        // For order 1 both would be empty, and one dummy element gives data() something to point
        // at.
        if (n == 1) dl = du = {0.0};
        const int one = 1;
        int info = 0;
        zgtsv_(&n, &one, dl.data(), dd.data(), du.data(), x.data(), &n, &info);
        ASSERT_EQ(info, 0);
        EXPECT_EQ(zgtsl(n, AsComplex(c), AsComplex(d), AsComplex(e), AsComplex(b)), 0);
        EXPECT_LE(MaxDifference(b, x), 1e-12 * MaxModulus(x));
    }
}

TEST(BandMatrix, TridiagonalEmptySystemReturnsAtOnce) {
    // One object stands in for all four vectors, so a write through any of them could show up
    // here.
    Complex untouched = {3.0, 4.0};
    EXPECT_EQ(zgtsl(0, &untouched, &untouched, &untouched, &untouched), 0);
    EXPECT_EQ(untouched.re, 3.0);
}

}  // namespace
}  // namespace kelvora::linalg
