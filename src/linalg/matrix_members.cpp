// The small members of the Matrix type: element access, factories, row and column
// copies, fills, transposes, minors, sums and the norm.
#include <cmath>
#include <cstdio>
#include <utility>

#include "linalg/matrix.h"
#include "platform/sys/random15.h"

namespace kelvora::linalg {

// Elements are reached straight through the row tables, so a write here is seen by every copy of
// the record. The factories take zeroed tables from NewRealMatrix or NewComplexMatrix and fill
// them from index 1, while the copying and arithmetic routines write into a result the caller has
// already sized. Indices and counts are not checked against the allocation. A 0-based index of -1
// would reach row or column 0, which has to stay zero.
void SetElementRe(Matrix& m, int32_t i, int32_t j, double value) {
    m.re[i + 1][j + 1] = value;
}
void SetElementIm(Matrix& m, int32_t i, int32_t j, double value) {
    m.im[i + 1][j + 1] = value;
}
double GetElementRe(const Matrix& m, int32_t i, int32_t j) {
    return m.re[i + 1][j + 1];
}
double GetElementIm(const Matrix& m, int32_t i, int32_t j) {
    return m.im[i + 1][j + 1];
}
// The pointer leads into the shared storage, so it is valid only until the matrix is released.
double* ElementReAddress(const Matrix& m, int32_t i, int32_t j) {
    return &m.re[i + 1][j + 1];
}
// Needs a complex matrix, because the im table of a real one is null.
double* ElementImAddress(const Matrix& m, int32_t i, int32_t j) {
    return &m.im[i + 1][j + 1];
}

// The loops in this code take their bounds from this field, so a value above the allocated row
// count sends them past the table. A lower value just hides the trailing rows.
void SetMatrixRows(Matrix& m, int32_t rows) {
    m.rows = rows;
}
void SetMatrixCols(Matrix& m, int32_t cols) {
    m.cols = cols;
}
int32_t GetMatrixRows(const Matrix& m) {
    return m.rows;
}
int32_t GetMatrixCols(const Matrix& m) {
    return m.cols;
}

// Only the flag changes: no imaginary table is allocated or released. PrintMatrix and SaveMatrix
// read im whenever the flag is set, so 'i' belongs only on a matrix that has that table.
void SetMatrixType(Matrix& m, char letter) {
    if (letter == 'i') m.isComplex = true;
    if (letter == 'r') m.isComplex = false;
}

bool IsRealMatrix(const Matrix& m) {
    return !m.isComplex;
}
void SetMatrixReal(Matrix& m) {
    m.isComplex = false;
}
void SetMatrixComplex(Matrix& m) {
    m.isComplex = true;
}

Matrix NewRandomMatrix(int32_t rows, int32_t cols) {
    Matrix m = NewRealMatrix(rows, cols);
    for (int32_t i = 1; i <= m.rows; ++i)
        for (int32_t j = 1; j <= m.cols; ++j) m.re[i][j] = sys::Rand15();
    return m;
}

Matrix NewRandomComplexMatrix(int32_t rows, int32_t cols) {
    Matrix m = NewComplexMatrix(rows, cols);
    for (int32_t i = 1; i <= m.rows; ++i) {
        for (int32_t j = 1; j <= m.cols; ++j) {
            // Two separate statements fix the order of the draws. A 1 x 2 matrix uses four
            // numbers, in the order re(1,1), im(1,1), re(1,2), im(1,2).
            m.re[i][j] = sys::Rand15();
            m.im[i][j] = sys::Rand15();
        }
    }
    return m;
}

Matrix NewMatrixFromSize(MatrixSize size) {
    return NewRealMatrix(size.rows, size.cols);
}
Matrix NewComplexMatrixFromSize(MatrixSize size) {
    return NewComplexMatrix(size.rows, size.cols);
}

// The constructors already zero every element; the zero factories are kept as names.
Matrix NewZeroMatrix(int32_t rows, int32_t cols) {
    return NewRealMatrix(rows, cols);
}
Matrix NewZeroComplexMatrix(int32_t rows, int32_t cols) {
    return NewComplexMatrix(rows, cols);
}
Matrix NewZeroComplexMatrixFromSize(MatrixSize size) {
    return NewComplexMatrix(size.rows, size.cols);
}

Matrix NewRangeVector(double start, double step, double end) {
    // Rounding of the quotient decides whether the end value is included: 0 to 1 by 0.25 gives 4
    // and so five elements, but 0.3 / 0.1 comes out just below 3 and gives only 0, 0.1 and 0.2. A
    // zero step yields an infinity or NaN, which the negated test below rejects.
    const double steps = (end - start) / step;
    // The count must be a positive int; a zero step or a backward range gives none.
    if (!(steps > -1.0 && steps < 2147483646.0)) {
        std::fprintf(stderr, "[linalg] NewRangeVector: no element from %g to %g by %g.\n", start,
                     end, step);
        return NewRealMatrix(1, 0);
    }
    // A quotient between -1 and 0 truncates to 0, so a range that stops short of one step backward
    // still holds its start value.
    const int32_t n = static_cast<int32_t>(steps) + 1;
    Matrix m = NewRealMatrix(1, n);
    double value = start;
    for (int32_t j = 1; j <= m.cols; ++j) {
        m.re[1][j] = value;
        // Rounding errors add up along the vector: ten additions of 0.1 to 0 end slightly below 1.
        value += step;
    }
    return m;
}

Matrix NewMatrixFromRows(const double* const* rowArrays, int32_t rows, int32_t cols) {
    Matrix m = NewRealMatrix(rows, cols);
    for (int32_t i = 1; i <= m.rows; ++i)
        for (int32_t j = 1; j <= m.cols; ++j) m.re[i][j] = rowArrays[i - 1][j - 1];
    return m;
}

Matrix NewMatrixFromColumnMajor(const double* data, int32_t rows, int32_t cols) {
    Matrix m = NewRealMatrix(rows, cols);
    // With rows = 2, element (2, 3) comes from data[1 + 2 * 2] = data[5], so data must hold rows *
    // cols values.
    for (int32_t i = 1; i <= m.rows; ++i)
        for (int32_t j = 1; j <= m.cols; ++j) m.re[i][j] = data[(i - 1) + rows * (j - 1)];
    return m;
}

Matrix NewMatrixFromColumnMajor(const double* data, MatrixSize size) {
    return NewMatrixFromColumnMajor(data, size.rows, size.cols);
}

// The same offset shifts both the row and the column. With offset 1, element (i, j) comes from
// reRows[i][j], which suits source tables that are themselves indexed from 1.
Matrix NewComplexMatrixFromRows(const double* const* reRows, const double* const* imRows,
                                int32_t rows, int32_t cols, int32_t offset) {
    Matrix m = NewComplexMatrix(rows, cols);
    for (int32_t i = 1; i <= m.rows; ++i) {
        for (int32_t j = 1; j <= m.cols; ++j) {
            m.re[i][j] = reRows[offset + i - 1][offset + j - 1];
            m.im[i][j] = imRows[offset + i - 1][offset + j - 1];
        }
    }
    return m;
}

Matrix NewComplexMatrixFromColumnMajor(const double* reData, const double* imData, int32_t rows,
                                       int32_t cols) {
    Matrix m = NewComplexMatrix(rows, cols);
    for (int32_t i = 1; i <= m.rows; ++i) {
        for (int32_t j = 1; j <= m.cols; ++j) {
            m.re[i][j] = reData[(i - 1) + rows * (j - 1)];
            m.im[i][j] = imData[(i - 1) + rows * (j - 1)];
        }
    }
    return m;
}

Matrix NewComplexMatrixFromColumnMajor(const double* reData, const double* imData,
                                       MatrixSize size) {
    return NewComplexMatrixFromColumnMajor(reData, imData, size.rows, size.cols);
}

Matrix NewDiagonalMatrix(const double* values, int32_t n) {
    Matrix m = NewRealMatrix(n, n);
    // The elements off the diagonal keep the zeros that NewRealMatrix put there.
    for (int32_t i = 1; i <= m.rows; ++i) m.re[i][i] = values[i - 1];
    return m;
}

// Reads m.rows values; k is 0-based and has to be below the column count.
void SetMatrixColumn(Matrix& m, int32_t k, const double* values) {
    for (int32_t i = 1; i <= m.rows; ++i) m.re[i][k + 1] = values[i - 1];
}

void SetMatrixRow(Matrix& m, int32_t k, const double* values) {
    for (int32_t j = 1; j <= m.cols; ++j) m.re[k + 1][j] = values[j - 1];
}

void SetComplexMatrixColumn(Matrix& m, int32_t k, const double* reValues, const double* imValues) {
    for (int32_t i = 1; i <= m.rows; ++i) {
        m.re[i][k + 1] = reValues[i - 1];
        m.im[i][k + 1] = imValues[i - 1];
    }
}

void SetComplexMatrixRow(Matrix& m, int32_t k, const double* reValues, const double* imValues) {
    for (int32_t j = 1; j <= m.cols; ++j) {
        m.re[k + 1][j] = reValues[j - 1];
        m.im[k + 1][j] = imValues[j - 1];
    }
}

// The loop follows dst's row count, so src needs at least as many rows.
void CopyMatrixColumn(const Matrix& src, Matrix& dst, int32_t k) {
    for (int32_t i = 1; i <= dst.rows; ++i) dst.re[i][k + 1] = src.re[i][k + 1];
}

// The column `from` itself is left out: from = 2 and to = 5 copy columns 3, 4 and 5 into columns
// 1, 2 and 3. Nothing is copied when to <= from, and dst must have room for to - from columns.
void CopyColumnBlock(const Matrix& src, int32_t from, int32_t to, Matrix& dst) {
    for (int32_t i = 1; i <= to - from; ++i)
        for (int32_t j = 1; j <= dst.rows; ++j) dst.re[j][i] = src.re[j][from + i];
}

void CopyComplexColumnBlock(const Matrix& src, int32_t from, int32_t to, Matrix& dst) {
    for (int32_t i = 1; i <= to - from; ++i) {
        for (int32_t j = 1; j <= dst.rows; ++j) {
            dst.re[j][i] = src.re[j][from + i];
            dst.im[j][i] = src.im[j][from + i];
        }
    }
}

// The length comes from m, and out's own counts are not consulted, so out must have at least
// m.cols columns.
void GetMatrixRow(const Matrix& m, int32_t k, Matrix& out) {
    for (int32_t j = 1; j <= m.cols; ++j) out.re[1][j] = m.re[k + 1][j];
}

void GetComplexMatrixColumn(const Matrix& m, int32_t k, Matrix& out) {
    for (int32_t i = 1; i <= m.rows; ++i) {
        out.re[i][1] = m.re[i][k + 1];
        out.im[i][1] = m.im[i][k + 1];
    }
}

void GetComplexMatrixRow(const Matrix& m, int32_t k, Matrix& out) {
    for (int32_t j = 1; j <= m.cols; ++j) {
        out.re[1][j] = m.re[k + 1][j];
        out.im[1][j] = m.im[k + 1][j];
    }
}

// The column bound is the smaller of rows and cols. A 2 x 5 matrix is filled in columns 1 and 2
// only, while a 5 x 2 matrix is filled completely.
void FillMatrix(Matrix& m, double value) {
    for (int32_t i = 1; i <= m.rows; ++i)
        for (int32_t j = 1; j <= m.rows && j <= m.cols; ++j) m.re[i][j] = value;
}

void FillComplexMatrix(Matrix& m, double reValue, double imValue) {
    for (int32_t i = 1; i <= m.rows; ++i) {
        for (int32_t j = 1; j <= m.rows && j <= m.cols; ++j) {
            m.re[i][j] = reValue;
            m.im[i][j] = imValue;
        }
    }
}

// dst must have its own storage: within one table, writing (2, 1) from (1, 2) would destroy the
// old (2, 1) before it is read.
void TransposeMatrix(const Matrix& src, Matrix& dst) {
    for (int32_t i = 1; i <= src.rows; ++i)
        for (int32_t j = 1; j <= src.cols; ++j) dst.re[j][i] = src.re[i][j];
}

// Starting j at i + 1 swaps each pair once; a full sweep would swap every pair back again.
void TransposeInPlace(Matrix& m) {
    for (int32_t i = 1; i <= m.rows; ++i)
        for (int32_t j = i + 1; j <= m.rows; ++j) std::swap(m.re[i][j], m.re[j][i]);
}

void HermitianTransposeInPlace(Matrix& m) {
    for (int32_t i = 1; i <= m.rows; ++i) {
        // A diagonal element stays in place, so its conjugation is just this change of sign.
        m.im[i][i] = -m.im[i][i];
        for (int32_t j = i + 1; j <= m.rows; ++j) {
            std::swap(m.re[i][j], m.re[j][i]);
            // The old upper value is saved because the next line overwrites it. Imaginary parts 3
            // at (1, 2) and 5 at (2, 1) become -5 and -3.
            const double upper = m.im[i][j];
            m.im[i][j] = -m.im[j][i];
            m.im[j][i] = -upper;
        }
    }
}

namespace {

// Copies m without row `row` + 1 and column `col` + 1 into out, for either part table.
void CopyMinor(double* const* src, int32_t rows, int32_t cols, int32_t row, int32_t col,
               double** dst) {
    // Output positions advance only for rows and columns that are kept, which closes the gap. For
    // a 3 x 3 source with row = 1 and col = 0, the result is (1,2), (1,3) over (3,2), (3,3). An
    // index outside the matrix removes nothing, and dst then needs the full size in that
    // direction.
    int32_t outRow = 0;
    for (int32_t i = 1; i <= rows; ++i) {
        if (i == row + 1) continue;
        ++outRow;
        int32_t outCol = 0;
        for (int32_t j = 1; j <= cols; ++j) {
            if (j == col + 1) continue;
            // Incrementing before the store puts the first kept element in column 1 and leaves
            // column 0 alone.
            dst[outRow][++outCol] = src[i][j];
        }
    }
}

}  // namespace

void MatrixMinor(const Matrix& m, int32_t row, int32_t col, Matrix& out) {
    CopyMinor(m.re, m.rows, m.cols, row, col, out.re);
}

void ComplexMatrixMinor(const Matrix& m, int32_t row, int32_t col, Matrix& out) {
    CopyMinor(m.re, m.rows, m.cols, row, col, out.re);
    CopyMinor(m.im, m.rows, m.cols, row, col, out.im);
}

// C may share storage with A or B, since each element depends only on the same position in the
// factors.
void AddRealMatrices(const Matrix& A, const Matrix& B, Matrix& C) {
    for (int32_t i = 1; i <= C.rows; ++i)
        for (int32_t j = 1; j <= C.cols; ++j) C.re[i][j] = A.re[i][j] + B.re[i][j];
}

void SubtractRealMatrices(const Matrix& A, const Matrix& B, Matrix& C) {
    for (int32_t i = 1; i <= C.rows; ++i)
        for (int32_t j = 1; j <= C.cols; ++j) C.re[i][j] = A.re[i][j] - B.re[i][j];
}

void SubtractComplexMatrices(const Matrix& A, const Matrix& B, Matrix& C) {
    // Handles the real parts; the loop below then does the imaginary ones over the same C-sized
    // range.
    SubtractRealMatrices(A, B, C);
    for (int32_t i = 1; i <= C.rows; ++i)
        for (int32_t j = 1; j <= C.cols; ++j) C.im[i][j] = A.im[i][j] - B.im[i][j];
}

// src must be at least as large as dst, and may be dst itself for scaling in place.
void ScaleMatrix(const Matrix& src, double factor, Matrix& dst) {
    for (int32_t i = 1; i <= dst.rows; ++i)
        for (int32_t j = 1; j <= dst.cols; ++j) dst.re[i][j] = factor * src.re[i][j];
}

// Elements 3 and 4 give sqrt(9 + 16) = 5, and an empty matrix gives 0. The squares are summed
// without scaling, so elements beyond about 1e154 in magnitude make the result infinite.
double MatrixNorm(const Matrix& m) {
    double sum = 0.0;
    for (int32_t i = 1; i <= m.rows; ++i)
        for (int32_t j = 1; j <= m.cols; ++j) sum += m.re[i][j] * m.re[i][j];
    return std::sqrt(sum);
}

}  // namespace kelvora::linalg
