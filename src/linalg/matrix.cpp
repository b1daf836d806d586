/*
 * Provides dense real and complex matrices, held as separate 1-based row tables for the real and
 * imaginary parts, with products, conjugate transpose, sum and inverse. Creation runs through one
 * function that turns a negative size or a failed allocation into a 0 x 0 matrix and a message.
 * Results go into matrices the caller has already made large enough, since their size is not
 * checked. The complex routines use re and im of every operand, while the real product and the
 * inverse use re alone.
 */
#include "linalg/matrix.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>

#include "linalg/lu_decomposition.h"
#include "linalg/matrix_storage.h"

namespace kelvora::linalg {

namespace {

constexpr char kMismatchMessage[] =
    "Attemped to do a matrix multiplication with mismatching dimensions.";

// Failure shows only in the size: a caller that asked for n rows compares rows with n, as
// InvertMatrix does.
Matrix MakeMatrix(int32_t rows, int32_t cols, bool isComplex) {
    if (rows < 0 || cols < 0) {
        std::fprintf(stderr, "[linalg] Matrix of %d x %d requested; made empty.\n", rows, cols);
        rows = 0;
        cols = 0;
    }
    Matrix m;
    m.isComplex = isComplex;
    m.re = AllocateRows(rows, cols);
    if (isComplex) m.im = AllocateRows(rows, cols);
    if (m.re == nullptr || (isComplex && m.im == nullptr)) {
        std::fprintf(stderr, "[linalg] Cannot allocate a matrix of %d x %d.\n", rows, cols);
        // One part may have been allocated before the other failed, so both are given back before
        // the empty tables are made.
        ReleaseRows(m.re);
        ReleaseRows(m.im);
        m.re = AllocateRows(0, 0);
        m.im = isComplex ? AllocateRows(0, 0) : nullptr;
        rows = 0;
        cols = 0;
    }
    m.rows = rows;
    m.cols = cols;
    return m;
}

// Only the pointers are reset; rows and cols keep their old values.
void Release(Matrix& m) {
    ReleaseRows(m.re);
    ReleaseRows(m.im);
    m.re = nullptr;
    m.im = nullptr;
}

// Element (i, k) of op(m): m(i, k) itself, or conj(m(k, i)) for the Hermitian transpose. The
// conjugate is a negation, so x * conj(x) has an imaginary part of exactly +0.
template <bool hermitian>
inline void OpElement(const Matrix& m, int32_t i, int32_t k, double& re, double& im) {
    if constexpr (hermitian) {
        re = m.re[k][i];
        im = -m.im[k][i];
    } else {
        re = m.re[i][k];
        im = m.im[i][k];
    }
}

template <bool hermitianA, bool hermitianB>
void MultiplyBlock(const Matrix& A, const Matrix& B, int32_t rowFrom, int32_t rowTo, int32_t kCount,
                   int32_t colFrom, int32_t colTo, Matrix& C) {
    // The ranges exclude their lower end and C is filled from (1, 1): rowFrom = 2, rowTo = 4 puts
    // rows 3 and 4 of op(A) into rows 1 and 2 of C. Elements are stored while later ones are still
    // being summed, so C must not share storage with A or B.
    for (int32_t r = 1; r <= rowTo - rowFrom; ++r) {
        const int32_t i = rowFrom + r;
        for (int32_t c = 1; c <= colTo - colFrom; ++c) {
            const int32_t j = colFrom + c;
            double sumRe = 0.0;
            double sumIm = 0.0;
            for (int32_t k = 1; k <= kCount; ++k) {
                double ar, ai, br, bi;
                OpElement<hermitianA>(A, i, k, ar, ai);
                OpElement<hermitianB>(B, k, j, br, bi);
                sumRe += ar * br - ai * bi;
                sumIm += ar * bi + ai * br;
            }
            C.re[r][c] = sumRe;
            C.im[r][c] = sumIm;
        }
    }
}

}  // namespace

Matrix NewRealMatrix(int32_t rows, int32_t cols) {
    return MakeMatrix(rows, cols, false);
}

Matrix NewComplexMatrix(int32_t rows, int32_t cols) {
    return MakeMatrix(rows, cols, true);
}

void FreeMatrix(Matrix& m) {
    Release(m);
}

void FreeComplexMatrix(Matrix& m, int32_t /*rows*/) {
    Release(m);
}

void MultiplyMatrices(const Matrix& A, const Matrix& B, int32_t rowFrom, int32_t rowTo,
                      int32_t inner, int32_t innerOfB, int32_t colFrom, int32_t colTo,
                      bool hermitianA, bool hermitianB, Matrix& C) {
    if (inner != innerOfB) std::fputs(kMismatchMessage, stderr);
    // Only the k that both op(A) and op(B) hold take part, so that a mismatch never
    // reads outside either factor. Matching calls sum over all of inner.
    const int32_t innerOfA = hermitianA ? A.rows : A.cols;
    const int32_t innerOfOpB = hermitianB ? B.cols : B.rows;
    // With inner = 4, four columns in op(A) and three rows in op(B), the sums stop at k = 3.
    const int32_t kCount = std::min({inner, innerOfA, innerOfOpB});
    // Turning the flags into template arguments here keeps the test for them out of the innermost
    // loop.
    if (hermitianA) {
        if (hermitianB)
            MultiplyBlock<true, true>(A, B, rowFrom, rowTo, kCount, colFrom, colTo, C);
        else
            MultiplyBlock<true, false>(A, B, rowFrom, rowTo, kCount, colFrom, colTo, C);
    } else {
        if (hermitianB)
            MultiplyBlock<false, true>(A, B, rowFrom, rowTo, kCount, colFrom, colTo, C);
        else
            MultiplyBlock<false, false>(A, B, rowFrom, rowTo, kCount, colFrom, colTo, C);
    }
}

void MultiplyRealMatricesSized(const Matrix& A, const Matrix& B, int32_t rows, int32_t inner,
                               int32_t innerOfB, int32_t cols, Matrix& C) {
    if (inner != innerOfB) std::fputs(kMismatchMessage, stderr);
    const int32_t kCount = std::min({inner, A.cols, B.rows});
    for (int32_t i = 1; i <= rows; ++i) {
        for (int32_t j = 1; j <= cols; ++j) {
            double sum = 0.0;
            for (int32_t k = 1; k <= kCount; ++k) sum += A.re[i][k] * B.re[k][j];
            C.re[i][j] = sum;
        }
    }
}

void MultiplyRealMatrices(const Matrix& A, const Matrix& B, Matrix& C) {
    MultiplyRealMatricesSized(A, B, A.rows, A.cols, B.rows, B.cols, C);
}

void MultiplyMatricesFull(const Matrix& A, const Matrix& B, Matrix& C) {
    // A lower bound of 0 selects everything from row or column 1 onward.
    MultiplyMatrices(A, B, 0, A.rows, A.cols, B.rows, 0, B.cols, false, false, C);
}

// dst needs src.cols rows and src.rows columns, and must be a different matrix: in place, writing
// (2, 1) would destroy an element not yet read.
void HermitianTranspose(const Matrix& src, Matrix& dst) {
    for (int32_t i = 1; i <= src.rows; ++i) {
        for (int32_t j = 1; j <= src.cols; ++j) {
            dst.re[j][i] = src.re[i][j];
            dst.im[j][i] = -src.im[i][j];  // a sign-bit flip: +0 becomes -0
        }
    }
}

// Solves A x = e(i) for each unit vector e(i); the solution is column i of the inverse. The work
// is done on a copy because ludcmp overwrites its input, and dst is written last, so dst may be
// src. A singular matrix returns 1 with dst still filled, whereas a failed allocation returns 1
// and leaves dst untouched.
int InvertMatrix(const Matrix& src, Matrix& dst) {
    const int32_t n = src.rows;
    Matrix a = NewRealMatrix(n, n);
    Matrix y = NewRealMatrix(n, n);
    double* col = vector(n);
    int32_t* index = intVector(1, n);
    int status = 1;
    if (a.rows == n && y.rows == n && col != nullptr && index != nullptr) {
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= n; ++j) a.re[i][j] = src.re[i][j];
        double d = 1.0;
        status = ludcmp(a.re, n, index, d);
        for (int32_t i = 1; i <= n; ++i) {
            for (int32_t j = 1; j <= n; ++j) col[j] = 0.0;
            col[i] = 1.0;
            lubksb(a.re, n, index, col);
            for (int32_t j = 1; j <= n; ++j) y.re[j][i] = col[j];
        }
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= n; ++j) dst.re[i][j] = y.re[i][j];
    }
    // Reached after a failed allocation too; both vector routines accept null.
    freeIntVector(index, 1);
    freeVector(col);
    FreeMatrix(y);
    FreeMatrix(a);
    return status;
}

// C sets the range, so A and B must be at least that large. Each element depends only on its own
// position, which lets C be A or B.
void AddMatrices(const Matrix& A, const Matrix& B, Matrix& C) {
    for (int32_t i = 1; i <= C.rows; ++i) {
        for (int32_t j = 1; j <= C.cols; ++j) {
            C.re[i][j] = A.re[i][j] + B.re[i][j];
            C.im[i][j] = A.im[i][j] + B.im[i][j];
        }
    }
}

}  // namespace kelvora::linalg
