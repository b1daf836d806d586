// The dense real or complex matrix of the array-processing code, indexed from 1 in
// both directions: element (i, j) is re[i][j] (and im[i][j] for a complex matrix),
// 1 <= i <= rows, 1 <= j <= cols. Row and column 0 exist and are zero.
//
// A Matrix is a small record passed by value; every copy points at the same storage,
// and the code that created the matrix releases it once:
//
//   Matrix r = NewComplexMatrix(n, n);       // all elements zero
//   Matrix x = NewComplexMatrix(n, frames);
//   ... fill x ...
//   MultiplyMatrices(x, x, 0, n, frames, frames, 0, n, false, true, r);   // r = x * x^H
//   FreeComplexMatrix(x, x.rows);
//   FreeComplexMatrix(r, r.rows);
//
// The arithmetic routines do not look at isComplex: complex operations read and write
// both parts, real operations only re. None of them allocates its result; the caller
// passes a result matrix of the right size, which must not be one of the factors of a
// product.
#pragma once

#include <cstdint>
#include <string>

namespace kelvora::linalg {

struct Matrix {
    bool isComplex = false;
    int32_t rows = 0;
    int32_t cols = 0;
    double** re = nullptr;  // row table of rows + 1 entries, each row of cols + 1 doubles
    double** im = nullptr;  // the same for the imaginary parts; null in a real matrix
};

struct MatrixSize {
    int32_t rows = 0;
    int32_t cols = 0;
};

// --- Construction and release ---

// Real matrix, every element zero, no imaginary table.
Matrix NewRealMatrix(int32_t rows, int32_t cols);
// Complex matrix, every element of both parts zero.
Matrix NewComplexMatrix(int32_t rows, int32_t cols);
// Release the storage of a matrix made by NewRealMatrix (or any real constructor).
// The record's tables are set to null; other copies of the record must not be used.
void FreeMatrix(Matrix& m);
// Release the storage of a matrix made by NewComplexMatrix. The storage is released
// whole whatever `rows` the caller passes (kept for the callers' argument lists).
void FreeComplexMatrix(Matrix& m, int32_t rows);

// --- Operations used by the array processing ---

// C(r, c) = sum over k = 1..inner of op(A)(rowFrom + r, k) * op(B)(k, colFrom + c) for
// r = 1..rowTo - rowFrom and c = 1..colTo - colFrom, where op(A) is A or its Hermitian
// transpose (hermitianA), op(B) likewise. Elements of C outside the block are not
// touched. When inner differs from innerOfB the mismatch is reported on standard error
// and the sum runs over the k that both factors hold.
void MultiplyMatrices(const Matrix& A, const Matrix& B, int32_t rowFrom, int32_t rowTo,
                      int32_t inner, int32_t innerOfB, int32_t colFrom, int32_t colTo,
                      bool hermitianA, bool hermitianB, Matrix& C);
// Real product C = A * B over A.rows x B.cols, using only the real parts.
void MultiplyRealMatrices(const Matrix& A, const Matrix& B, Matrix& C);
// dst(j, i) = conj(src(i, j)); dst has src.cols rows and src.rows columns.
void HermitianTranspose(const Matrix& src, Matrix& dst);
// Inverse of the real parts of the square matrix src (order src.rows) into dst.re by LU
// decomposition; dst.im is not touched. Returns 0, or 1 when src was singular (a zero
// row or a zero pivot, reported on standard error; dst then holds a finite but
// meaningless result).
int InvertMatrix(const Matrix& src, Matrix& dst);
// C = A + B over C's size, both parts. C may be A or B.
void AddMatrices(const Matrix& A, const Matrix& B, Matrix& C);

// --- Further members ---
// Indices marked 0-based address element (i + 1, j + 1).

void SetElementRe(Matrix& m, int32_t i, int32_t j, double value);  // 0-based
void SetElementIm(Matrix& m, int32_t i, int32_t j, double value);  // 0-based
double GetElementRe(const Matrix& m, int32_t i, int32_t j);        // 0-based
double GetElementIm(const Matrix& m, int32_t i, int32_t j);        // 0-based
double* ElementReAddress(const Matrix& m, int32_t i, int32_t j);   // 0-based
double* ElementImAddress(const Matrix& m, int32_t i, int32_t j);   // 0-based

// The count fields alone; the storage is not changed.
void SetMatrixRows(Matrix& m, int32_t rows);
void SetMatrixCols(Matrix& m, int32_t cols);
int32_t GetMatrixRows(const Matrix& m);
int32_t GetMatrixCols(const Matrix& m);
// 'i' marks the matrix complex, 'r' real; any other letter changes nothing.
void SetMatrixType(Matrix& m, char letter);
bool IsRealMatrix(const Matrix& m);
void SetMatrixReal(Matrix& m);
void SetMatrixComplex(Matrix& m);

// Elements drawn from the program's 15-bit generator (0..32767), row by row; for a
// complex element the real part is drawn before the imaginary part.
Matrix NewRandomMatrix(int32_t rows, int32_t cols);
Matrix NewRandomComplexMatrix(int32_t rows, int32_t cols);
Matrix NewMatrixFromSize(MatrixSize size);
Matrix NewComplexMatrixFromSize(MatrixSize size);
Matrix NewZeroMatrix(int32_t rows, int32_t cols);
Matrix NewZeroComplexMatrix(int32_t rows, int32_t cols);
Matrix NewZeroComplexMatrixFromSize(MatrixSize size);
// 1 x n real matrix start, start + step, ... (by repeated addition) with
// n = (end - start) / step truncated, plus 1. A zero step or a range that gives no
// element is reported on standard error and gives a 1 x 0 matrix.
Matrix NewRangeVector(double start, double step, double end);
// Real, element (i, j) = rowArrays[i - 1][j - 1].
Matrix NewMatrixFromRows(const double* const* rowArrays, int32_t rows, int32_t cols);
// Real, element (i, j) = data[(i - 1) + rows * (j - 1)].
Matrix NewMatrixFromColumnMajor(const double* data, int32_t rows, int32_t cols);
Matrix NewMatrixFromColumnMajor(const double* data, MatrixSize size);
// Complex, element (i, j) from reRows/imRows[offset + i - 1][offset + j - 1].
Matrix NewComplexMatrixFromRows(const double* const* reRows, const double* const* imRows,
                                int32_t rows, int32_t cols, int32_t offset);
Matrix NewComplexMatrixFromColumnMajor(const double* reData, const double* imData, int32_t rows,
                                       int32_t cols);
Matrix NewComplexMatrixFromColumnMajor(const double* reData, const double* imData, MatrixSize size);
// n x n real, zero except element (i, i) = values[i - 1].
Matrix NewDiagonalMatrix(const double* values, int32_t n);

// Column or row k + 1 (k 0-based) from values[0..].
void SetMatrixColumn(Matrix& m, int32_t k, const double* values);
void SetMatrixRow(Matrix& m, int32_t k, const double* values);
void SetComplexMatrixColumn(Matrix& m, int32_t k, const double* reValues, const double* imValues);
void SetComplexMatrixRow(Matrix& m, int32_t k, const double* reValues, const double* imValues);
// Column k + 1 of src into column k + 1 of dst over dst's rows (real parts).
void CopyMatrixColumn(const Matrix& src, Matrix& dst, int32_t k);
// dst(j, i) = src(j, from + i) for i = 1..to - from over dst's rows.
void CopyColumnBlock(const Matrix& src, int32_t from, int32_t to, Matrix& dst);
void CopyComplexColumnBlock(const Matrix& src, int32_t from, int32_t to, Matrix& dst);
// Row k + 1 of m into the one-row matrix out (real parts).
void GetMatrixRow(const Matrix& m, int32_t k, Matrix& out);
// Column or row k + 1 of m into a one-column or one-row complex matrix.
void GetComplexMatrixColumn(const Matrix& m, int32_t k, Matrix& out);
void GetComplexMatrixRow(const Matrix& m, int32_t k, Matrix& out);
// Every element of the leading rows x rows block takes the value (columns beyond the
// matrix's own are skipped).
void FillMatrix(Matrix& m, double value);
void FillComplexMatrix(Matrix& m, double reValue, double imValue);

// Real product of the leading rows x inner block of A with B into the rows x cols of C.
void MultiplyRealMatricesSized(const Matrix& A, const Matrix& B, int32_t rows, int32_t inner,
                               int32_t innerOfB, int32_t cols, Matrix& C);
// MultiplyMatrices over the whole of A and B without transposition.
void MultiplyMatricesFull(const Matrix& A, const Matrix& B, Matrix& C);
void TransposeMatrix(const Matrix& src, Matrix& dst);  // real
void TransposeInPlace(Matrix& m);                      // square, real
void HermitianTransposeInPlace(Matrix& m);             // square, complex
// m without row `row` + 1 and column `col` + 1 (0-based) into out.
void MatrixMinor(const Matrix& m, int32_t row, int32_t col, Matrix& out);
void ComplexMatrixMinor(const Matrix& m, int32_t row, int32_t col, Matrix& out);
// C = A + B or A - B over C's size.
void AddRealMatrices(const Matrix& A, const Matrix& B, Matrix& C);
void SubtractRealMatrices(const Matrix& A, const Matrix& B, Matrix& C);
void SubtractComplexMatrices(const Matrix& A, const Matrix& B, Matrix& C);
// dst = factor * src over dst's size (real parts).
void ScaleMatrix(const Matrix& src, double factor, Matrix& dst);
// Frobenius norm of the real parts.
double MatrixNorm(const Matrix& m);

// --- Text output and input (matrix_text.cpp) ---

// The matrix as text on standard output, under a "label [rows,cols]" line.
void PrintMatrix(const std::string& label, const Matrix& m);
void PrintMatrixSize(const std::string& label, const Matrix& m);
// Writes the header "1 rows cols complex" and every element times 1000000 to the file.
// Returns 0, or -1 when the file cannot be written.
int SaveMatrix(const std::string& path, const Matrix& m);
// Reads d1 complex matrices of d2 x d3 from a text file of whitespace-separated numbers:
// the dimension count 3, the three sizes, then the values (real and imaginary part) with
// the third index outermost and the first innermost, value (a, b, c) into element
// (b + 1, c + 1) of matrices[a]. Mismatching headers are reported and reading goes on;
// reading stops at the end of the file. Returns 0, or -1 when the file cannot be opened.
int ReadMatrixArray3D(const std::string& path, Matrix* matrices, int32_t d1, int32_t d2,
                      int32_t d3);

}  // namespace kelvora::linalg
