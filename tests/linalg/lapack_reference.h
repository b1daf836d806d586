// LAPACK as the reference for the decompositions (linked into the test program only)
// and the seeded test matrices they are checked on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "linalg/blas_level1.h"
#include "linalg/matrix.h"

extern "C" {
void zheev_(const char* jobz, const char* uplo, const int* n, std::complex<double>* a,
            const int* lda, double* w, std::complex<double>* work, const int* lwork, double* rwork,
            int* info, size_t jobzLength, size_t uploLength);
void zgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n,
             std::complex<double>* a, const int* lda, double* s, std::complex<double>* u,
             const int* ldu, std::complex<double>* vt, const int* ldvt, std::complex<double>* work,
             const int* lwork, double* rwork, int* info, size_t jobuLength, size_t jobvtLength);
// General, band, tridiagonal, Cholesky and positive definite factorisations
void zgetrf_(const int* m, const int* n, std::complex<double>* a, const int* lda, int* ipiv,
             int* info);
void zgetrs_(const char* trans, const int* n, const int* nrhs, const std::complex<double>* a,
             const int* lda, const int* ipiv, std::complex<double>* b, const int* ldb, int* info,
             size_t transLength);
void zgetri_(const int* n, std::complex<double>* a, const int* lda, const int* ipiv,
             std::complex<double>* work, const int* lwork, int* info);
void zgbtrf_(const int* m, const int* n, const int* kl, const int* ku, std::complex<double>* ab,
             const int* ldab, int* ipiv, int* info);
void zgtsv_(const int* n, const int* nrhs, std::complex<double>* dl, std::complex<double>* d,
            std::complex<double>* du, std::complex<double>* b, const int* ldb, int* info);
void zpotrf_(const char* uplo, const int* n, std::complex<double>* a, const int* lda, int* info,
             size_t uploLength);
void zpotrs_(const char* uplo, const int* n, const int* nrhs, const std::complex<double>* a,
             const int* lda, std::complex<double>* b, const int* ldb, int* info, size_t uploLength);
void zpotri_(const char* uplo, const int* n, std::complex<double>* a, const int* lda, int* info,
             size_t uploLength);
void zpptrf_(const char* uplo, const int* n, std::complex<double>* ap, int* info,
             size_t uploLength);
void zpbtrf_(const char* uplo, const int* n, const int* kd, std::complex<double>* ab,
             const int* ldab, int* info, size_t uploLength);
void zptsv_(const int* n, const int* nrhs, double* d, std::complex<double>* e,
            std::complex<double>* b, const int* ldb, int* info);
void zpstrf_(const char* uplo, const int* n, std::complex<double>* a, const int* lda, int* piv,
             int* rank, const double* tol, double* work, int* info, size_t uploLength);
// Real LU inverse and least squares; complex triangular solve and inverse, QR and least squares
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a,
            const int* lda, double* b, const int* ldb, double* work, const int* lwork, int* info,
            size_t transLength);
void ztrtrs_(const char* uplo, const char* trans, const char* diag, const int* n, const int* nrhs,
             const std::complex<double>* a, const int* lda, std::complex<double>* b, const int* ldb,
             int* info, size_t uploLength, size_t transLength, size_t diagLength);
void ztrtri_(const char* uplo, const char* diag, const int* n, std::complex<double>* a,
             const int* lda, int* info, size_t uploLength, size_t diagLength);
void zgeqrf_(const int* m, const int* n, std::complex<double>* a, const int* lda,
             std::complex<double>* tau, std::complex<double>* work, const int* lwork, int* info);
void zgeqp3_(const int* m, const int* n, std::complex<double>* a, const int* lda, int* jpvt,
             std::complex<double>* tau, std::complex<double>* work, const int* lwork, double* rwork,
             int* info);
void zgels_(const char* trans, const int* m, const int* n, const int* nrhs, std::complex<double>* a,
            const int* lda, std::complex<double>* b, const int* ldb, std::complex<double>* work,
            const int* lwork, int* info, size_t transLength);
// Hermitian and complex symmetric indefinite factorisations (upper triangle, full and packed)
void zhetf2_(const char* uplo, const int* n, std::complex<double>* a, const int* lda, int* ipiv,
             int* info, size_t uploLength);
void zhetrs_(const char* uplo, const int* n, const int* nrhs, const std::complex<double>* a,
             const int* lda, const int* ipiv, std::complex<double>* b, const int* ldb, int* info,
             size_t uploLength);
void zhetri_(const char* uplo, const int* n, std::complex<double>* a, const int* lda,
             const int* ipiv, std::complex<double>* work, int* info, size_t uploLength);
void zhptrf_(const char* uplo, const int* n, std::complex<double>* ap, int* ipiv, int* info,
             size_t uploLength);
void zhptrs_(const char* uplo, const int* n, const int* nrhs, const std::complex<double>* ap,
             const int* ipiv, std::complex<double>* b, const int* ldb, int* info,
             size_t uploLength);
void zhptri_(const char* uplo, const int* n, std::complex<double>* ap, const int* ipiv,
             std::complex<double>* work, int* info, size_t uploLength);
void zsytf2_(const char* uplo, const int* n, std::complex<double>* a, const int* lda, int* ipiv,
             int* info, size_t uploLength);
void zsytrs_(const char* uplo, const int* n, const int* nrhs, const std::complex<double>* a,
             const int* lda, const int* ipiv, std::complex<double>* b, const int* ldb, int* info,
             size_t uploLength);
void zsytri_(const char* uplo, const int* n, std::complex<double>* a, const int* lda,
             const int* ipiv, std::complex<double>* work, int* info, size_t uploLength);
void zsptrf_(const char* uplo, const int* n, std::complex<double>* ap, int* ipiv, int* info,
             size_t uploLength);
void zsptrs_(const char* uplo, const int* n, const int* nrhs, const std::complex<double>* ap,
             const int* ipiv, std::complex<double>* b, const int* ldb, int* info,
             size_t uploLength);
void zsptri_(const char* uplo, const int* n, std::complex<double>* ap, const int* ipiv,
             std::complex<double>* work, int* info, size_t uploLength);
}

namespace kelvora::linalg::testing {

// How far two backward-stable computations of order n on a matrix of condition cond may
// lie apart, relative to the size of what they compute. LAPACK builds (the reference
// one, OpenBLAS) order and block their operations differently, so results compared with
// theirs agree to this bound, not bit for bit.
inline double RoundingBound(int n, double cond) {
    return 16.0 * n * std::numeric_limits<double>::epsilon() * cond;
}

// The least that a condition estimate of an order-n matrix may be: estimates bound the
// true reciprocal condition from above, but the true one, taken from LAPACK's inverse,
// is known only to that inverse's rounding (and, for well-conditioned matrices, to the
// given slack).
inline double LeastEstimate(double trueRcond, int n, double slack) {
    return trueRcond * (1.0 - std::max(slack, RoundingBound(n, 1.0 / trueRcond)));
}

// Column-major copy of a 1-based complex matrix.
inline std::vector<std::complex<double>> ColumnMajor(const Matrix& m) {
    std::vector<std::complex<double>> a(static_cast<size_t>(m.rows) * m.cols);
    for (int j = 1; j <= m.cols; ++j)
        for (int i = 1; i <= m.rows; ++i)
            a[(i - 1) + static_cast<size_t>(j - 1) * m.rows] = {m.re[i][j], m.im[i][j]};
    return a;
}

// Eigenvalues of a Hermitian matrix in ascending order (LAPACK's order).
inline std::vector<double> ReferenceEigenvalues(const Matrix& hermitian) {
    std::vector<std::complex<double>> a = ColumnMajor(hermitian);
    const int n = hermitian.rows;
    std::vector<double> w(n);
    const int lwork = 4 * n;
    std::vector<std::complex<double>> work(lwork);
    std::vector<double> rwork(3 * n);
    int info = 0;
    zheev_("N", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, rwork.data(), &info, 1, 1);
    return info == 0 ? w : std::vector<double>();
}

// Singular values of a general matrix in descending order.
inline std::vector<double> ReferenceSingularValues(const Matrix& m) {
    std::vector<std::complex<double>> a = ColumnMajor(m);
    const int rows = m.rows;
    const int cols = m.cols;
    const int count = std::min(rows, cols);
    std::vector<double> s(count);
    std::complex<double> unused;
    const int one = 1;
    const int lwork = 4 * (rows + cols);
    std::vector<std::complex<double>> work(lwork);
    std::vector<double> rwork(5 * count);
    int info = 0;
    zgesvd_("N", "N", &rows, &cols, a.data(), &rows, s.data(), &unused, &one, &unused, &one,
            work.data(), &lwork, rwork.data(), &info, 1, 1);
    return info == 0 ? s : std::vector<double>();
}

// Complex Gaussian n x cols matrix from a fixed seed.
inline Matrix GaussianMatrix(int rows, int cols, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> normal;
    Matrix m = NewComplexMatrix(rows, cols);
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= cols; ++j) {
            m.re[i][j] = normal(generator);
            m.im[i][j] = normal(generator);
        }
    }
    return m;
}

// R = X X^H / M from M complex Gaussian snapshots of n channels: Hermitian positive
// semi-definite, of rank min(n, M).
inline Matrix CorrelationMatrix(int n, int snapshots, unsigned seed) {
    Matrix x = GaussianMatrix(n, snapshots, seed);
    Matrix r = NewComplexMatrix(n, n);
    MultiplyMatrices(x, x, 0, n, snapshots, snapshots, 0, n, false, true, r);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            r.re[i][j] /= snapshots;
            r.im[i][j] /= snapshots;
        }
        r.im[i][i] = 0.0;  // exactly Hermitian
    }
    FreeComplexMatrix(x, x.rows);
    return r;
}

inline double FrobeniusNorm(const Matrix& m) {
    double sum = 0.0;
    for (int i = 1; i <= m.rows; ++i)
        for (int j = 1; j <= m.cols; ++j) sum += m.re[i][j] * m.re[i][j] + m.im[i][j] * m.im[i][j];
    return std::sqrt(sum);
}

// Column-major complex Gaussian rows x cols matrix from a fixed seed.
inline std::vector<std::complex<double>> GaussianColumns(int rows, int cols, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> normal;
    std::vector<std::complex<double>> a(static_cast<size_t>(rows) * cols);
    for (std::complex<double>& x : a) {
        const double re = normal(generator);
        x = {re, normal(generator)};
    }
    return a;
}

// Column-major Hermitian positive definite n x n matrix B^H B + shift I from a seeded
// Gaussian B, with an exactly real diagonal; a larger shift makes it better conditioned.
inline std::vector<std::complex<double>> PositiveDefiniteColumns(int n, double shift,
                                                                 unsigned seed) {
    const std::vector<std::complex<double>> b = GaussianColumns(n, n, seed);
    std::vector<std::complex<double>> a(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            std::complex<double> sum = 0.0;
            for (int k = 0; k < n; ++k) sum += std::conj(b[k + i * n]) * b[k + j * n];
            a[i + j * n] = sum;
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = j + 1; i < n; ++i) a[i + j * n] = std::conj(a[j + i * n]);
        a[j + j * n] = {a[j + j * n].real() + shift, 0.0};
    }
    return a;
}

// The library's view of a vector of standard complex numbers (the same layout).
inline Complex* AsComplex(std::vector<std::complex<double>>& v) {
    return reinterpret_cast<Complex*>(v.data());
}

// Largest column sum of cabs1 of a column-major n x n matrix: the 1-norm the condition
// estimates refer to.
inline double CabsNorm1(const std::vector<std::complex<double>>& a, int n) {
    double largest = 0.0;
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += std::fabs(a[i + j * n].real()) + std::fabs(a[i + j * n].imag());
        largest = std::max(largest, sum);
    }
    return largest;
}

inline double MaxDifference(const std::vector<std::complex<double>>& a,
                            const std::vector<std::complex<double>>& b) {
    double worst = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return a.size() == b.size() ? worst : INFINITY;
}

inline double MaxModulus(const std::vector<std::complex<double>>& a) {
    double largest = 0.0;
    for (const std::complex<double>& x : a) largest = std::max(largest, std::abs(x));
    return largest;
}

// count complex numbers with standard normal parts from a fixed seed, as the column-major
// arrays of the complex factor and solve routines take them.
inline std::vector<Complex> GaussianArray(size_t count, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> normal;
    std::vector<Complex> values(count);
    for (Complex& z : values) {
        z.re = normal(generator);
        z.im = normal(generator);
    }
    return values;
}

// The same numbers in LAPACK's complex type.
inline std::vector<std::complex<double>> ToLapack(const std::vector<Complex>& values) {
    std::vector<std::complex<double>> out(values.size());
    for (size_t i = 0; i < values.size(); ++i) out[i] = {values[i].re, values[i].im};
    return out;
}

// --- Hermitian and complex symmetric indefinite test matrices ---

using ComplexColumns = std::vector<std::complex<double>>;

inline std::complex<double> AsStd(Complex z) {
    return {z.re, z.im};
}

enum class IndefiniteKind { kDefinite, kIndefinite, kSingular };

// Seeded n x n test matrix, both triangles filled, column-major with lda = n.
struct IndefiniteMatrix {
    int n = 0;
    ComplexColumns a;
    std::vector<int> zeroRows;  // 1-based, ascending: rows and columns that are exactly 0
};

// Hermitian (conjugate mirror, real diagonal) or complex symmetric (plain mirror):
// kDefinite: G G^H / n + I for Hermitian, a diagonally dominant matrix for symmetric;
// kIndefinite: (G + G^*) / 2; kSingular: the indefinite form with about a quarter of its
// rows and columns, at least one, set exactly to zero (rank n minus their count).
inline IndefiniteMatrix IndefiniteTestMatrix(int n, IndefiniteKind kind, bool hermitian,
                                             unsigned seed) {
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> normal;
    ComplexColumns g(static_cast<size_t>(n) * n);
    for (auto& z : g) z = {normal(generator), normal(generator)};
    auto at = [n](ComplexColumns& m, int i, int j) -> std::complex<double>& {
        return m[(i - 1) + static_cast<size_t>(j - 1) * n];
    };
    IndefiniteMatrix result{n, ComplexColumns(static_cast<size_t>(n) * n), {}};
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= j; ++i) {
            std::complex<double> v;
            if (kind == IndefiniteKind::kDefinite && hermitian) {
                for (int l = 1; l <= n; ++l) v += at(g, i, l) * std::conj(at(g, j, l));
                v /= n;
                if (i == j) v += 1.0;
            } else if (kind == IndefiniteKind::kDefinite) {
                v = 0.1 * at(g, i, j);
                if (i == j) v += 2.0 * n;
            } else {
                v = 0.5 * (at(g, i, j) + (hermitian ? std::conj(at(g, j, i)) : at(g, j, i)));
            }
            if (i == j && hermitian) v.imag(0.0);
            at(result.a, i, j) = v;
            at(result.a, j, i) = hermitian ? std::conj(v) : v;
        }
    }
    if (kind == IndefiniteKind::kSingular) {
        std::vector<int> rows(n);
        for (int i = 0; i < n; ++i) rows[i] = i + 1;
        std::shuffle(rows.begin(), rows.end(), generator);
        rows.resize(1 + (n - 1) / 4);
        std::sort(rows.begin(), rows.end());
        for (int r : rows) {
            for (int l = 1; l <= n; ++l) at(result.a, r, l) = at(result.a, l, r) = 0.0;
        }
        result.zeroRows = rows;
    }
    return result;
}

// Calls check(matrix, seed) on seeded matrices of orders 1 to 12, three of each order
// and kind (definite, indefinite, singular), seeds counting up from firstSeed.
template <class Check>
void ForEachSeededMatrix(bool hermitian, unsigned firstSeed, Check check) {
    const IndefiniteKind kinds[] = {IndefiniteKind::kDefinite, IndefiniteKind::kIndefinite,
                                    IndefiniteKind::kSingular};
    unsigned seed = firstSeed;
    for (IndefiniteKind kind : kinds) {
        for (int n = 1; n <= 12; ++n) {
            for (int repeat = 0; repeat < 3; ++repeat, ++seed) {
                SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " n " << n
                                                  << " seed " << seed);
                check(IndefiniteTestMatrix(n, kind, hermitian, seed), seed);
            }
        }
    }
}

// The upper triangle of a column-major n x n matrix, packed column after column.
inline ComplexColumns PackUpper(const ComplexColumns& a, int n) {
    ComplexColumns ap;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= j; ++i) ap.push_back(a[(i - 1) + static_cast<size_t>(j - 1) * n]);
    return ap;
}

// An n x n column-major matrix from its upper triangle, given row by row.
inline ComplexColumns Upper(int n, std::initializer_list<std::complex<double>> rows) {
    ComplexColumns a(static_cast<size_t>(n) * n);
    auto value = rows.begin();
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) a[(i - 1) + static_cast<size_t>(j - 1) * n] = *value++;
    return a;
}

inline constexpr std::complex<double> kI{0.0, 1.0};

// Small Hermitian matrices with the pivots and status their factorisation must give.
struct SmallCase {
    const char* name;
    int n;
    ComplexColumns a;
    std::vector<int32_t> kpvt;
    int32_t info;
};

inline std::vector<SmallCase> HermitianSmallCases() {
    const double alpha = (std::sqrt(17.0) + 1.0) * 0.125;
    return {
        {"order 1", 1, Upper(1, {4.0}), {1}, 0},
        {"order 1, zero", 1, Upper(1, {0.0}), {1}, 1},
        {"zero matrix", 3, ComplexColumns(9), {1, 2, 3}, 1},
        {"zero middle column", 3, Upper(3, {2.0, 0.0, 1.0, 0.0, 0.0, 5.0}), {1, 2, 3}, 2},
        {"2 x 2 block", 2, Upper(2, {0.0, kI, 0.0}), {-1, -1}, 0},
        // The first test holds with equality: a(2, 2) is its own pivot.
        {"tie", 2, Upper(2, {1.0, 1.0, alpha}), {1, 2}, 0},
        // The largest element of column 3 sits in row 1: a 2 x 2 block with interchange.
        {"2 x 2 block with interchange",
         3,
         Upper(3, {0.0, 0.0, 1.0, 0.0, 0.0, 0.0}),
         {1, -1, -1},
         1},
    };
}

// A full n x n matrix from a packed upper triangle, the lower triangle mirrored
// (conjugated when hermitian).
inline ComplexColumns UnpackUpper(const ComplexColumns& ap, int n, bool hermitian) {
    ComplexColumns a(static_cast<size_t>(n) * n);
    size_t position = 0;
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= j; ++i, ++position) {
            a[(i - 1) + static_cast<size_t>(j - 1) * n] = ap[position];
            a[(j - 1) + static_cast<size_t>(i - 1) * n] =
                hermitian ? std::conj(ap[position]) : ap[position];
        }
    }
    return a;
}

// A full matrix from its upper triangle (leading dimension n), mirrored as above.
inline ComplexColumns MirrorUpper(const ComplexColumns& a, int n, bool hermitian) {
    return UnpackUpper(PackUpper(a, n), n, hermitian);
}

// Rebuilds A = U D U^* (conjugate transpose when hermitian, else plain transpose) from
// the factors left in the upper triangle of a (lda = n) and the pivot vector: U is the
// product, from the last block to the first, of an interchange and a unit upper block
// transformation whose column(s) hold the negated multipliers.
inline ComplexColumns RebuildFromFactors(const ComplexColumns& factors, int n,
                                         const std::vector<int32_t>& kpvt, bool hermitian) {
    auto mirror = [hermitian](std::complex<double> z) { return hermitian ? std::conj(z) : z; };
    auto f = [&](int i, int j) { return factors[(i - 1) + static_cast<size_t>(j - 1) * n]; };
    ComplexColumns m(static_cast<size_t>(n) * n);
    auto at = [n](ComplexColumns& x, int i, int j) -> std::complex<double>& {
        return x[(i - 1) + static_cast<size_t>(j - 1) * n];
    };
    struct Block {
        int k;
        int size;
    };
    std::vector<Block> blocks;
    for (int k = n; k >= 1;) {
        const int size = kpvt[k - 1] < 0 ? 2 : 1;
        blocks.push_back({k, size});
        at(m, k, k) = f(k, k);
        if (size == 2) {
            at(m, k - 1, k - 1) = f(k - 1, k - 1);
            at(m, k - 1, k) = f(k - 1, k);
            at(m, k, k - 1) = mirror(f(k - 1, k));
        }
        k -= size;
    }
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        const int k = block->k;
        const int first = k - block->size + 1;
        // T = unit upper with -multipliers in rows 1..first-1 of columns first..k.
        ComplexColumns t(static_cast<size_t>(n) * n);
        for (int i = 1; i <= n; ++i) at(t, i, i) = 1.0;
        for (int c = first; c <= k; ++c)
            for (int i = 1; i < first; ++i) at(t, i, c) = -f(i, c);
        // Interchange of first with the pivot row, applied to T's rows.
        const int p = std::abs(kpvt[k - 1]);
        if (p != first)
            for (int c = 1; c <= n; ++c) std::swap(at(t, p, c), at(t, first, c));
        ComplexColumns product(static_cast<size_t>(n) * n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                std::complex<double> sum;
                for (int l = 1; l <= n; ++l) sum += at(t, i, l) * at(m, l, j);
                at(product, i, j) = sum;
            }
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                std::complex<double> sum;
                for (int l = 1; l <= n; ++l) sum += at(product, i, l) * mirror(at(t, j, l));
                at(m, i, j) = sum;
            }
    }
    return m;
}

// The n x n matrix a (leading dimension n) copied into an array of leading dimension
// lda whose strictly lower triangle and padding rows hold the value garbage.
inline ComplexColumns WithGarbageBelow(const ComplexColumns& a, int n, int lda,
                                       std::complex<double> garbage) {
    ComplexColumns result(static_cast<size_t>(lda) * n, garbage);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= j; ++i)
            result[(i - 1) + static_cast<size_t>(j - 1) * lda] =
                a[(i - 1) + static_cast<size_t>(j - 1) * n];
    return result;
}

// Whether a (leading dimension lda) holds the upper triangle of expected (leading
// dimension n) and, everywhere else, what it held before (before).
inline ::testing::AssertionResult UpperEqualsAndRestUnchanged(const ComplexColumns& a, int lda,
                                                              const ComplexColumns& expected,
                                                              const ComplexColumns& before, int n) {
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= lda; ++i) {
            const size_t at = (i - 1) + static_cast<size_t>(j - 1) * lda;
            const std::complex<double> want =
                i <= j ? expected[(i - 1) + static_cast<size_t>(j - 1) * n] : before[at];
            if (a[at] != want)
                return ::testing::AssertionFailure()
                       << "element (" << i << ", " << j << ") is " << a[at] << ", not " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

// The pivots of a diagonal pivoting factorisation against LAPACK's ipiv (same encoding).
// The two differ in one choice only: where the diagonal may stay by the growth test and
// the diagonal of row imax may also be the pivot, ours interchanges and LAPACK keeps the
// diagonal. The steps run from k = n down; they must agree down to the first such
// choice, after which the factored matrices, and so the pivots, differ.
inline ::testing::AssertionResult PivotsMatchLapack(const std::vector<int32_t>& kpvt,
                                                    const std::vector<int>& ipiv) {
    for (int k = static_cast<int>(kpvt.size()); k >= 1; --k) {
        if (kpvt[k - 1] == ipiv[k - 1]) continue;
        if (ipiv[k - 1] == k && kpvt[k - 1] > 0 && kpvt[k - 1] < k)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "step " << k << ": kpvt " << kpvt[k - 1] << ", ipiv " << ipiv[k - 1];
    }
    return ::testing::AssertionSuccess();
}

// Seeded complex Gaussian vector of n elements.
inline ComplexColumns RandomVector(int n, unsigned seed) {
    return GaussianColumns(n, 1, seed);
}

// Eigenvalues (ascending) of a Hermitian column-major n x n matrix.
inline std::vector<double> ReferenceEigenvalues(ComplexColumns a, int n) {
    std::vector<double> w(n);
    const int lwork = std::max(1, 4 * n);
    std::vector<std::complex<double>> work(lwork);
    std::vector<double> rwork(std::max(1, 3 * n));
    int info = 0;
    zheev_("N", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, rwork.data(), &info, 1, 1);
    return info == 0 ? w : std::vector<double>();
}

}  // namespace kelvora::linalg::testing
