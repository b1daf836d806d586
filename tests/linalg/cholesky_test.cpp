/*
 * Exercises four routines for complex Cholesky factors: zchdc decomposes, zchud adds a row, zchdd
 * removes one and zchex shifts a range of columns. Matrices are flat column-major vectors with
 * entry (i, j) at i + j * p, and R is the upper triangle for which R^H R is the matrix. Small
 * cases have answers worked by hand; larger ones draw seeded data and compare with LAPACK or with
 * a matrix rebuilt from R. The routines overwrite their arguments, so the tests keep the originals
 * for comparison.
 */
#include "linalg/cholesky.h"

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
using testing::GaussianColumns;
using testing::MaxDifference;
using testing::MaxModulus;
using testing::PositiveDefiniteColumns;

// Upper triangle of a p x p column-major matrix, the rest zero.
std::vector<Z> UpperPart(const std::vector<Z>& a, int p) {
    std::vector<Z> u(p * p);
    for (int j = 0; j < p; ++j)
        for (int i = 0; i <= j; ++i) u[i + j * p] = a[i + j * p];
    return u;
}

// LAPACK's upper Cholesky factor, lower part zero.
std::vector<Z> ReferenceFactor(const std::vector<Z>& a, int p) {
    std::vector<Z> r = a;
    int info = 0;
    // zpotrf_ with "U" leaves the strict lower triangle as it was, so UpperPart has to clear it
    // afterwards. The last argument is the hidden Fortran length of the one-letter string.
    zpotrf_("U", &p, r.data(), &p, &info, 1);
    EXPECT_EQ(info, 0);
    return UpperPart(r, p);
}

// R^H R of an upper triangular R (lower part ignored).
std::vector<Z> Gram(const std::vector<Z>& r, int p) {
    std::vector<Z> a(p * p);
    for (int j = 0; j < p; ++j)
        for (int i = 0; i < p; ++i) {
            Z sum = 0.0;
            for (int k = 0; k <= std::min(i, j); ++k) sum += std::conj(r[k + i * p]) * r[k + j * p];
            a[i + j * p] = sum;
        }
    return a;
}

// a + sign conj(x) x^T
std::vector<Z> AddRow(const std::vector<Z>& a, const std::vector<Z>& x, int p, double sign) {
    std::vector<Z> b = a;
    for (int j = 0; j < p; ++j)
        for (int i = 0; i < p; ++i) b[i + j * p] += sign * std::conj(x[i]) * x[j];
    return b;
}

// One call of zchdc and its expected outcome. The arrays list columns, so {4, lower, 2, 5} has the
// first row (4, 2) and 5 as second diagonal element.
struct DecompositionCase {
    const char* name;
    int p;
    std::vector<Z> a;
    // 0 factors in the given order and leaves jpvt alone; 1 pivots.
    int job;
    // When pivoting, a positive entry marks an initial element, a negative one a final element and
    // zero a free one.
    std::vector<int32_t> jpvtIn;
    // The number of leading pivots that were positive: p on success, 1 in the semi-definite case,
    // 0 when the first pivot fails.
    int32_t info;
    std::vector<int32_t> jpvtOut;
    std::vector<Z> r;  // the whole array after the call
};

TEST(Cholesky, DecomposesSmallCasesWithTheirPivots) {
    const Z lower(-9, 9);  // never read nor written
    // First case by hand: sqrt(4) = 2, 2 / 2 = 1, sqrt(5 - 1 * 1) = 2. Where the final element
    // trails, the diagonal 9, 1, 4 has its 9 swapped to the end and becomes 4, 1, 9, with roots 2,
    // 1, 3.
    const DecompositionCase cases[] = {
        {"no pivoting", 2, {4.0, lower, 2.0, 5.0}, 0, {-5, 7}, 2, {-5, 7}, {2.0, lower, 1.0, 2.0}},
        {"imaginary diagonal ignored",
         2,
         {Z(4, 3), lower, 2.0, Z(5, -1)},
         0,
         {0, 0},
         2,
         {0, 0},
         {2.0, lower, 1.0, 2.0}},
        {"larger diagonal first",
         2,
         {1.0, lower, 0.0, 4.0},
         1,
         {0, 0},
         2,
         {2, 1},
         {2.0, lower, 0.0, 1.0}},
        {"initial element leads",
         3,
         {1.0, lower, lower, 0.0, 4.0, lower, 0.0, 0.0, 9.0},
         1,
         {0, 0, 1},
         3,
         {3, 2, 1},
         {3.0, lower, lower, 0.0, 2.0, lower, 0.0, 0.0, 1.0}},
        {"final element trails",
         3,
         {9.0, lower, lower, 0.0, 1.0, lower, 0.0, 0.0, 4.0},
         1,
         {-1, 0, 0},
         3,
         {3, 2, 1},
         {2.0, lower, lower, 0.0, 1.0, lower, 0.0, 0.0, 3.0}},
        {"semi-definite", 2, {1.0, lower, 0.0, 0.0}, 1, {0, 0}, 1, {1, 2}, {1.0, lower, 0.0, 0.0}},
        {"non-positive first pivot",
         2,
         {Z(-1, 0), lower, 3.0, 5.0},
         0,
         {0, 0},
         0,
         {0, 0},
         {Z(-1, 0), lower, 3.0, 5.0}},
    };
    for (const DecompositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Z> a = c.a;
        std::vector<int32_t> jpvt = c.jpvtIn;
        EXPECT_EQ(zchdc(AsComplex(a), c.p, c.p, jpvt.data(), c.job), c.info);
        EXPECT_EQ(jpvt, c.jpvtOut);
        // Exact comparison works because the roots and quotients in the table are whole numbers.
        // It also covers the lower triangle, where the marker has to survive.
        EXPECT_EQ(a, c.r);
        for (int k = 0; k < c.info; ++k) EXPECT_EQ(a[k + k * c.p].imag(), 0.0);
    }
}

TEST(Cholesky, WithoutPivotingMatchesLapack) {
    for (int p = 1; p <= 12; ++p) {
        SCOPED_TRACE(::testing::Message() << "order " << p);
        const std::vector<Z> a = PositiveDefiniteColumns(p, 0.5, 2000 + p);
        std::vector<Z> work = a;
        for (int j = 0; j < p; ++j) {
            work[j + j * p] += Z(0, 3);                                      // not used
            for (int i = j + 1; i < p; ++i) work[i + j * p] = Z(1e300, -1);  // not touched
        }
        // A single integer stands in for p entries because job 0 must not touch jpvt; a changed -7
        // would reveal a write.
        int32_t jpvt = -7;
        EXPECT_EQ(zchdc(AsComplex(work), p, p, &jpvt, 0), p);
        EXPECT_EQ(jpvt, -7);
        EXPECT_LE(MaxDifference(UpperPart(work, p), ReferenceFactor(a, p)), 1e-12 * p);
        for (int j = 0; j < p; ++j) {
            EXPECT_EQ(work[j + j * p].imag(), 0.0);
            for (int i = j + 1; i < p; ++i) EXPECT_EQ(work[i + j * p], Z(1e300, -1));
        }
    }
}

// With free positions only the pivots are LAPACK's; with initial and final ones R^H R is
// the rearranged matrix, and the free positions are taken in falling diagonal order.
TEST(Cholesky, WithPivotingMatchesLapackAndRebuildsThePermutedMatrix) {
    for (int p = 1; p <= 12; ++p) {
        for (bool mixed : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "order " << p << (mixed ? " mixed kinds" : ""));
            std::vector<Z> a = PositiveDefiniteColumns(p, 0.1, 2100 + p);
            // Close diagonals could let rounding choose the pivot, and two correct routines would
            // then disagree on the order.
            for (int j = 0; j < p; ++j) a[j + j * p] += 3.0 * j;  // distinct diagonals
            std::vector<int32_t> jpvt(p, 0);
            if (mixed) {
                // For p = 5 the kinds are free, initial, final, free, initial.
                for (int k = 0; k < p; ++k) jpvt[k] = k % 3 == 1 ? 1 : (k % 3 == 2 ? -1 : 0);
            }
            // zchdc replaces the kinds in jpvt by the permutation, and the checks below need both.
            const std::vector<int32_t> kinds = jpvt;
            std::vector<Z> r = a;
            EXPECT_EQ(zchdc(AsComplex(r), p, p, jpvt.data(), 1), p);
            r = UpperPart(r, p);

            std::vector<Z> permuted(p * p);
            // Rows and columns move together: with jpvt {2, 1} the new (0, 0) is the old (1, 1).
            // An upper entry may come from below the diagonal of a, so both triangles of a must be
            // filled.
            for (int j = 0; j < p; ++j)
                for (int i = 0; i < p; ++i)
                    permuted[i + j * p] = a[(jpvt[i] - 1) + (jpvt[j] - 1) * p];
            EXPECT_LE(MaxDifference(Gram(r, p), permuted), 1e-12 * MaxModulus(a));

            if (!mixed) {
                std::vector<Z> reference = a;
                std::vector<int> piv(p);
                int rank = 0;
                int info = 0;
                const double tol = -1.0;
                std::vector<double> work(2 * p);
                zpstrf_("U", &p, reference.data(), &p, piv.data(), &rank, &tol, work.data(), &info,
                        1);
                ASSERT_EQ(rank, p);
                for (int k = 0; k < p; ++k) EXPECT_EQ(jpvt[k], piv[k]);
                EXPECT_LE(MaxDifference(r, UpperPart(reference, p)), 1e-12 * p);
                continue;
            }
            // Initial positions lead and final ones trail (an initial element moved ahead
            // can carry a final one past another, so only the sets are fixed).
            std::vector<int32_t> expectedLead, expectedTail;
            // Filled in rising order, so these lists compare directly with the sorted slices of
            // jpvt. For p = 5 they are {2, 5} and {3}.
            for (int k = 0; k < p; ++k) {
                if (kinds[k] > 0) expectedLead.push_back(k + 1);
                if (kinds[k] < 0) expectedTail.push_back(k + 1);
            }
            const int lead = static_cast<int>(expectedLead.size());
            const int tail = static_cast<int>(expectedTail.size());
            std::vector<int32_t> leading(jpvt.begin(), jpvt.begin() + lead);
            std::vector<int32_t> trailing(jpvt.end() - tail, jpvt.end());
            std::sort(leading.begin(), leading.end());
            std::sort(trailing.begin(), trailing.end());
            EXPECT_EQ(leading, expectedLead);
            EXPECT_EQ(trailing, expectedTail);
            // The free pivots sit at lead .. p - tail - 1, and each is compared with the one
            // before it, so the loop starts one later. For p = 5 that leaves a single comparison,
            // at k = 3.
            for (int k = lead + 1; k < p - tail; ++k)
                EXPECT_LE(r[k + k * p].real(), r[(k - 1) + (k - 1) * p].real());
        }
    }
}

TEST(Cholesky, DowndateOfOrderOne) {
    std::vector<Z> r = {5.0};
    const std::vector<Z> x = {3.0};
    double c = 0.0, rho = 0.0;
    std::vector<Z> s(1);
    // Removing the row 3 from R = 5 leaves sqrt(25 - 9) = 4. With nz = 0 there are no right sides,
    // so z and y are null and rho is a placeholder.
    EXPECT_EQ(zchdd(AsComplex(r), 1, 1, reinterpret_cast<const Complex*>(x.data()), nullptr, 1, 0,
                    nullptr, &rho, &c, AsComplex(s)),
              0);
    EXPECT_NEAR(r[0].real(), 4.0, 1e-15);
    EXPECT_NEAR(r[0].imag(), 0.0, 1e-15);

    r = {5.0};
    const std::vector<Z> tooLarge = {5.0};
    c = -7.0;
    // The row 5 would leave 25 - 25 = 0, which is not positive, so the call returns -1 with r and
    // c unchanged. s is overwritten all the same, with conj(5) / 5 = 1.
    EXPECT_EQ(zchdd(AsComplex(r), 1, 1, reinterpret_cast<const Complex*>(tooLarge.data()), nullptr,
                    1, 0, nullptr, &rho, &c, AsComplex(s)),
              -1);
    EXPECT_EQ(r[0], Z(5.0));
    EXPECT_EQ(c, -7.0);
    EXPECT_EQ(s[0], Z(1.0));  // the solution of R^H s = conj(x)
}

TEST(Cholesky, ResidualNormsThatCannotChangeAreKept) {
    // Update: a negative norm and a zero remainder leave rho as it is.
    std::vector<Z> r = {2.0};
    std::vector<Z> x = {1.0};
    std::vector<Z> z = {1.0, 0.0};
    std::vector<Z> y = {3.0, 0.0};
    double rho[2] = {-1.0, 7.0};
    double c = 0.0;
    std::vector<Z> s(1);
    // The rotation has c = 2 / sqrt(5) and s = 1 / sqrt(5), so the first right side leaves the
    // remainder c * 3 - s * 1 = sqrt(5). That would normally be merged into rho, but a negative
    // norm is already marked invalid and stays so.
    zchud(AsComplex(r), 1, 1, AsComplex(x), AsComplex(z), 1, 2, AsComplex(y), rho, &c,
          AsComplex(s));
    EXPECT_EQ(rho[0], -1.0);
    EXPECT_EQ(rho[1], 7.0);

    // Downdate: a remainder larger than the norm marks it -1; a zero remainder keeps a
    // zero norm at 0.
    r = {5.0};
    x = {3.0};
    z = {1.0, 0.0};
    y = {4.0, 0.0};
    double rhoDown[2] = {0.5, 0.0};
    // Here s = 0.6 and c = 0.8, so the old z is (1 - 0.6 * 4) / 0.8 = -1.75 and the remainder 0.8
    // * 4 + 0.6 * 1.75 = 4.25, more than the norm 0.5. The result 1 reports a lost norm, unlike
    // the -1 of a factor that cannot be downdated.
    EXPECT_EQ(zchdd(AsComplex(r), 1, 1, AsComplex(x), AsComplex(z), 1, 2, AsComplex(y), rhoDown, &c,
                    AsComplex(s)),
              1);
    EXPECT_EQ(rhoDown[0], -1.0);
    EXPECT_EQ(rhoDown[1], 0.0);
}

TEST(Cholesky, UpdateAndDowndateMatchLapackAndUndoEachOther) {
    for (int p = 1; p <= 12; ++p) {
        SCOPED_TRACE(::testing::Message() << "order " << p);
        const std::vector<Z> a = PositiveDefiniteColumns(p, 0.5, 2200 + p);
        const std::vector<Z> x = GaussianColumns(p, 1, 2300 + p);
        const std::vector<Z> r0 = ReferenceFactor(a, p);
        std::vector<Z> r = r0;
        std::vector<double> c(p);
        std::vector<Z> s(p);
        double rho = 0.0;
        zchud(AsComplex(r), p, p, reinterpret_cast<const Complex*>(x.data()), nullptr, p, 0,
              nullptr, &rho, c.data(), AsComplex(s));
        // An upper factor with a positive real diagonal is unique, so R can be compared entry by
        // entry with one computed afresh.
        const std::vector<Z> updated = ReferenceFactor(AddRow(a, x, p, 1.0), p);
        EXPECT_LE(MaxDifference(r, updated), 1e-12 * MaxModulus(updated));

        EXPECT_EQ(zchdd(AsComplex(r), p, p, reinterpret_cast<const Complex*>(x.data()), nullptr, p,
                        0, nullptr, &rho, c.data(), AsComplex(s)),
                  0);
        // Downdating subtracts and can lose digits, hence a bound ten times wider than for the
        // update.
        EXPECT_LE(MaxDifference(r, r0), 1e-11 * MaxModulus(r0));
        for (int k = 0; k < p; ++k) EXPECT_GT(r[k + k * p].real(), 0.0);

        // Downdating the original by a row it holds.
        const std::vector<Z> removed = GaussianColumns(p, 1, 2400 + p);
        const std::vector<Z> smaller = a;
        std::vector<Z> larger = AddRow(smaller, removed, p, 1.0);
        // Starting from LAPACK's factor instead of zchud's keeps an error in the update from being
        // cancelled by a matching one in the downdate.
        r = ReferenceFactor(larger, p);
        EXPECT_EQ(zchdd(AsComplex(r), p, p, reinterpret_cast<const Complex*>(removed.data()),
                        nullptr, p, 0, nullptr, &rho, c.data(), AsComplex(s)),
                  0);
        const std::vector<Z> downdated = ReferenceFactor(smaller, p);
        EXPECT_LE(MaxDifference(r, downdated), 1e-11 * MaxModulus(downdated));
    }
}

// Least squares with LAPACK: the solution (p x nz) and the residual norms of X b = Y.
struct Fit {
    std::vector<Z> solution;
    std::vector<double> residual;
};

// x and y come by value because zgels_ overwrites both. Needs rows >= p and x of full rank.
Fit LeastSquares(std::vector<Z> x, std::vector<Z> y, int rows, int p, int nz) {
    int lwork = -1;
    int info = 0;
    Z size;
    zgels_("N", &rows, &p, &nz, x.data(), &rows, y.data(), &rows, &size, &lwork, &info, 1);
    lwork = static_cast<int>(size.real());
    std::vector<Z> work(lwork);
    zgels_("N", &rows, &p, &nz, x.data(), &rows, y.data(), &rows, work.data(), &lwork, &info, 1);
    EXPECT_EQ(info, 0);
    Fit fit;
    for (int j = 0; j < nz; ++j) {
        double sum = 0.0;
        for (int i = 0; i < rows; ++i) {
            // zgels_ leaves the solution in the first p rows of y and, below it, entries whose
            // length is the residual norm. With 9 rows and p = 4, rows 0 to 3 are the solution and
            // rows 4 to 8 are summed.
            if (i < p) {
                fit.solution.push_back(y[i + j * rows]);
            } else {
                sum += std::norm(y[i + j * rows]);
            }
        }
        fit.residual.push_back(std::sqrt(sum));
    }
    return fit;
}

// X^H X of a rows x p matrix.
std::vector<Z> NormalMatrix(const std::vector<Z>& x, int rows, int p) {
    std::vector<Z> a(p * p);
    for (int j = 0; j < p; ++j)
        for (int i = 0; i < p; ++i) {
            Z sum = 0.0;
            for (int k = 0; k < rows; ++k) sum += std::conj(x[k + i * rows]) * x[k + j * rows];
            a[i + j * p] = sum;
        }
    return a;
}

// R, z = R b and rho of the fit, as a QR decomposition would leave them.
void FitState(const std::vector<Z>& x, const std::vector<Z>& y, int rows, int p, int nz,
              std::vector<Z>& r, std::vector<Z>& z, std::vector<double>& rho) {
    // X^H X = R^H R, so the Cholesky factor of the normal matrix is the R of a QR decomposition
    // with a positive diagonal.
    r = ReferenceFactor(NormalMatrix(x, rows, p), p);
    const Fit fit = LeastSquares(x, y, rows, p, nz);
    z.assign(p * nz, 0.0);
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < p; ++i)
            for (int k = i; k < p; ++k) z[i + j * p] += r[i + k * p] * fit.solution[k + j * p];
    rho = fit.residual;
}

// The solution R^-1 z.
std::vector<Z> BackSubstitute(const std::vector<Z>& r, const std::vector<Z>& z, int p, int nz) {
    std::vector<Z> b = z;
    for (int j = 0; j < nz; ++j)
        for (int i = p - 1; i >= 0; --i) {
            // The rows below i are already solved. With R rows (2, 1) and (0, 2) and z = (4, 2),
            // b[1] = 1 and then b[0] = (4 - 1) / 2 = 1.5.
            for (int k = i + 1; k < p; ++k) b[i + j * p] -= r[i + k * p] * b[k + j * p];
            b[i + j * p] /= r[i + i * p];
        }
    return b;
}

// Adding a row to a least-squares problem and removing it again, checked against the
// fit LAPACK recomputes from the data.
TEST(Cholesky, UpdateAndDowndateCarryTheLeastSquaresFit) {
    const int p = 4, nz = 3, rows = 9;
    for (unsigned seed = 2500; seed < 2505; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<Z> x = GaussianColumns(rows + 1, p, seed);
        const std::vector<Z> y = GaussianColumns(rows + 1, nz, seed + 50);
        std::vector<Z> xSmall(rows * p), ySmall(rows * nz), row(p), yRow(nz);
        for (int j = 0; j < p; ++j) {
            for (int i = 0; i < rows; ++i) xSmall[i + j * rows] = x[i + j * (rows + 1)];
            row[j] = x[rows + j * (rows + 1)];
        }
        for (int j = 0; j < nz; ++j) {
            for (int i = 0; i < rows; ++i) ySmall[i + j * rows] = y[i + j * (rows + 1)];
            yRow[j] = y[rows + j * (rows + 1)];
        }
        std::vector<Z> r, z, rLarge, zLarge;
        std::vector<double> rho, rhoLarge;
        FitState(xSmall, ySmall, rows, p, nz, r, z, rho);
        FitState(x, y, rows + 1, p, nz, rLarge, zLarge, rhoLarge);
        const Fit small = LeastSquares(xSmall, ySmall, rows, p, nz);
        const Fit large = LeastSquares(x, y, rows + 1, p, nz);

        std::vector<double> c(p);
        std::vector<Z> s(p);
        zchud(AsComplex(r), p, p, AsComplex(row), AsComplex(z), p, nz, AsComplex(yRow), rho.data(),
              c.data(), AsComplex(s));
        EXPECT_LE(MaxDifference(BackSubstitute(r, z, p, nz), large.solution), 1e-12);
        for (int j = 0; j < nz; ++j) EXPECT_NEAR(rho[j], large.residual[j], 1e-12);

        // Runs on the fit of all 10 rows made by FitState, not on the result of zchud, so the
        // downdate is judged on its own.
        EXPECT_EQ(zchdd(AsComplex(rLarge), p, p, AsComplex(row), AsComplex(zLarge), p, nz,
                        AsComplex(yRow), rhoLarge.data(), c.data(), AsComplex(s)),
                  0);
        EXPECT_LE(MaxDifference(BackSubstitute(rLarge, zLarge, p, nz), small.solution), 1e-11);
        for (int j = 0; j < nz; ++j) EXPECT_NEAR(rhoLarge[j], small.residual[j], 1e-11);
    }
}

// Positions 0..p-1 after the columns k..l (1-based) are shifted right (l, k, .., l - 1)
// or left (k + 1, .., l, k): order[i] is the old position now at i.
std::vector<int> ShiftOrder(int p, int k, int l, bool right) {
    std::vector<int> order(p);
    for (int i = 0; i < p; ++i) order[i] = i;
    auto first = order.begin() + (k - 1);
    auto last = order.begin() + l;
    // std::rotate brings its middle argument to the front. For p = 5, k = 2, l = 4 a right shift
    // gives 0, 3, 1, 2, 4 and a left shift 0, 2, 3, 1, 4.
    std::rotate(first, right ? last - 1 : first + 1, last);
    return order;
}

std::vector<Z> Shifted(const std::vector<Z>& a, int p, int k, int l, bool right) {
    const std::vector<int> order = ShiftOrder(p, k, l, right);
    std::vector<Z> b(p * p);
    for (int j = 0; j < p; ++j)
        for (int i = 0; i < p; ++i) b[i + j * p] = a[order[i] + order[j] * p];
    return b;
}

TEST(Cholesky, ExchangeRetriangularisesAfterEitherShift) {
    const int p = 7, nz = 2;
    const std::vector<Z> a = PositiveDefiniteColumns(p, 0.5, 2600);
    const std::vector<Z> r0 = ReferenceFactor(a, p);
    const std::vector<Z> z0 = GaussianColumns(p, nz, 2601);
    // R^H z, which the rotations leave unchanged up to the same shift of its rows.
    auto rhz = [&](const std::vector<Z>& r, const std::vector<Z>& z) {
        // If U is the unitary product of the rotations and P the shift, (U R P)^H (U z) = P^T R^H
        // z, so U drops out.
        std::vector<Z> v(p * nz);
        for (int j = 0; j < nz; ++j)
            for (int i = 0; i < p; ++i)
                for (int k = 0; k <= i; ++k) v[i + j * p] += std::conj(r[k + i * p]) * z[k + j * p];
        return v;
    };
    const std::vector<Z> v0 = rhz(r0, z0);
    const int ranges[][2] = {{1, 2}, {1, 7}, {2, 5}, {6, 7}, {3, 4}};
    for (const auto& range : ranges) {
        // Job 1 shifts right and 2 shifts left; 7 pins down that another value is taken as left
        // too.
        for (int job : {1, 2, 7}) {
            const int k = range[0], l = range[1];
            SCOPED_TRACE(::testing::Message() << "k " << k << " l " << l << " job " << job);
            std::vector<Z> r = r0, z = z0, s(p);
            std::vector<double> c(p);
            zchex(AsComplex(r), p, p, k, l, AsComplex(z), p, nz, c.data(), AsComplex(s), job);
            const bool right = job == 1;
            // Comparing R^H R instead of R makes the signs or phases that the rotations leave on
            // the rows of R irrelevant.
            EXPECT_LE(MaxDifference(Gram(UpperPart(r, p), p), Shifted(a, p, k, l, right)),
                      1e-12 * MaxModulus(a));
            for (int j = 0; j < p; ++j)
                for (int i = j + 1; i < p; ++i) EXPECT_EQ(r[i + j * p], Z(0.0));  // lower kept
            const std::vector<int> order = ShiftOrder(p, k, l, right);
            std::vector<Z> expected(p * nz);
            for (int j = 0; j < nz; ++j)
                for (int i = 0; i < p; ++i) expected[i + j * p] = v0[order[i] + j * p];
            EXPECT_LE(MaxDifference(rhz(r, z), expected), 1e-12 * MaxModulus(v0));
        }
    }
}

TEST(Cholesky, ExchangeWithoutRightSidesLeavesZ) {
    std::vector<Z> r = ReferenceFactor(PositiveDefiniteColumns(3, 0.5, 2700), 3);
    Complex z = {5.0, 6.0};
    std::vector<double> c(3);
    std::vector<Z> s(3);
    // The shift covers the whole range 1..3, yet with nz = 0 the single element behind &z has to
    // stay as it was.
    zchex(AsComplex(r), 3, 3, 1, 3, &z, 3, 0, c.data(), AsComplex(s), 2);
    EXPECT_EQ(z.re, 5.0);
    EXPECT_EQ(z.im, 6.0);
}

}  // namespace
}  // namespace kelvora::linalg
