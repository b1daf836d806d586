// LAPACK as the reference for the decompositions (linked into the test program only)
// and the seeded test matrices they are checked on.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

#include "linalg/blas_level1.h"
#include "linalg/matrix.h"

extern "C" {
void zheev_(const char* jobz, const char* uplo, const int* n, std::complex<double>* a,
            const int* lda, double* w, std::complex<double>* work, const int* lwork,
            double* rwork, int* info, size_t jobzLength, size_t uploLength);
void zgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n,
             std::complex<double>* a, const int* lda, double* s, std::complex<double>* u,
             const int* ldu, std::complex<double>* vt, const int* ldvt,
             std::complex<double>* work, const int* lwork, double* rwork, int* info,
             size_t jobuLength, size_t jobvtLength);
// General, band, tridiagonal, Cholesky and positive definite factorisations
void zgetrf_(const int* m, const int* n, std::complex<double>* a, const int* lda, int* ipiv,
             int* info);
void zgetrs_(const char* trans, const int* n, const int* nrhs, const std::complex<double>* a,
             const int* lda, const int* ipiv, std::complex<double>* b, const int* ldb,
             int* info, size_t transLength);
void zgetri_(const int* n, std::complex<double>* a, const int* lda, const int* ipiv,
             std::complex<double>* work, const int* lwork, int* info);
void zgbtrf_(const int* m, const int* n, const int* kl, const int* ku,
             std::complex<double>* ab, const int* ldab, int* ipiv, int* info);
void zgtsv_(const int* n, const int* nrhs, std::complex<double>* dl, std::complex<double>* d,
            std::complex<double>* du, std::complex<double>* b, const int* ldb, int* info);
void zpotrf_(const char* uplo, const int* n, std::complex<double>* a, const int* lda,
             int* info, size_t uploLength);
void zpotrs_(const char* uplo, const int* n, const int* nrhs, const std::complex<double>* a,
             const int* lda, std::complex<double>* b, const int* ldb, int* info,
             size_t uploLength);
void zpotri_(const char* uplo, const int* n, std::complex<double>* a, const int* lda,
             int* info, size_t uploLength);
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
             const std::complex<double>* a, const int* lda, std::complex<double>* b,
             const int* ldb, int* info, size_t uploLength, size_t transLength, size_t diagLength);
void ztrtri_(const char* uplo, const char* diag, const int* n, std::complex<double>* a,
             const int* lda, int* info, size_t uploLength, size_t diagLength);
void zgeqrf_(const int* m, const int* n, std::complex<double>* a, const int* lda,
             std::complex<double>* tau, std::complex<double>* work, const int* lwork, int* info);
void zgeqp3_(const int* m, const int* n, std::complex<double>* a, const int* lda, int* jpvt,
             std::complex<double>* tau, std::complex<double>* work, const int* lwork,
             double* rwork, int* info);
void zgels_(const char* trans, const int* m, const int* n, const int* nrhs,
            std::complex<double>* a, const int* lda, std::complex<double>* b, const int* ldb,
            std::complex<double>* work, const int* lwork, int* info, size_t transLength);
}

namespace kelvora::linalg::testing {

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

}  // namespace kelvora::linalg::testing
