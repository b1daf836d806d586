// LU decomposition with implicit partial pivoting (Crout's method) and the forward and
// back substitution that goes with it, on 1-based real arrays: a matrix is a table of
// row pointers indexed 1..n whose rows are doubles indexed 1..n, a vector is indexed
// 1..n (index 0 exists and is not used). InvertMatrix solves for each unit column:
//
//   int32_t* index = intVector(1, n);
//   double d;
//   ludcmp(a, n, index, d);          // a now holds L and U of the row-permuted matrix
//   lubksb(a, n, index, b);          // b now holds the solution of A x = b
//   freeIntVector(index, 1);
//
// Errors are reported by nrerror on standard error and the computation goes on.
#pragma once

#include <cstdint>

namespace kelvora::linalg {

// Factorises a in place: the strict lower triangle holds L (unit diagonal implied), the
// upper triangle with the diagonal holds U. index[j] is the row exchanged with row j at
// step j, d the parity of the exchanges (+1 or -1). A zero row is reported and a zero
// pivot is replaced by 1.0e-20 (single precision), so the factors stay finite. Returns 0,
// or 1 when the matrix was singular in either way.
int ludcmp(double** a, int32_t n, int32_t* index, double& d);

// Solves A x = b for the factorised a, overwriting b (1..n) with x. The running sums
// are kept in single precision, so results carry about 7 significant digits.
void lubksb(double* const* a, int32_t n, const int32_t* index, double* b);

// Writes "Run-time error...", the message and "...now exiting to system..." on three
// lines to standard error, and returns: the process goes on.
void nrerror(const char* message);

// n + 1 zeroed doubles usable 1..n; null (after nrerror) when they cannot be had.
double* vector(int32_t n);
// Zeroed int32 values usable low..high; null (after nrerror) when they cannot be had.
int32_t* intVector(int32_t low, int32_t high);
void freeVector(double* v);
void freeIntVector(int32_t* v, int32_t low);

}  // namespace kelvora::linalg
