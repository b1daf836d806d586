// Complex Hermitian positive definite matrices: Cholesky factorisation A = R^H R (R upper
// triangular with a real positive diagonal), solution of A x = b, estimate of the
// reciprocal condition number, determinant and inverse, in four storage forms:
//   full   (zpo..): column-major n x n, leading dimension lda >= n, upper triangle read;
//   packed (zpp..): the upper triangle column after column, a(i, j) at 1-based position
//                   i + j (j - 1) / 2, n (n + 1) / 2 elements;
//   band   (zpb..): m super-diagonals (0 <= m < n), a(i, j) at abd(m + 1 + i - j, j) with
//                   leading dimension lda >= m + 1, the diagonal in row m + 1;
//   tridiagonal (zptsl): diagonal d, super-diagonal e(1..n-1), sub-diagonal conj(e).
// R replaces the matrix in the same places. Storage and index conventions are those of
// blas_level1.h. The strictly lower triangle of the full form is never read or written.
//
//   int32_t info = 0;
//   double rcond = zpoco(a.data(), lda, n, &info);  // or: info = zpofa(a.data(), lda, n)
//   if (info == 0) zposl(a.data(), lda, n, b.data()); // b becomes x with A x = b
//   double det[2];
//   zpodi(a.data(), lda, n, det, 11);                // det and the inverse over R
#pragma once

#include <cstdint>

#include "linalg/blas_level1.h"

namespace kelvora::linalg {

// Factorisations. Return 0, or j when column j is the first whose reduced diagonal is
// <= 0 or whose diagonal element has a non-zero imaginary part: columns 1..j-1 then hold
// R, column j its elements above the diagonal, later columns are untouched.
int32_t zpofa(Complex* a, int32_t lda, int32_t n);
int32_t zppfa(Complex* ap, int32_t n);
int32_t zpbfa(Complex* abd, int32_t lda, int32_t n, int32_t m);

// Factor as above, write the factorisation's result to info and return an estimate of
// 1 / (|A|_1 |A^-1|_1) (cabs1 as the magnitude of an element); 0 when info != 0 or
// the norm of A is 0.
double zpoco(Complex* a, int32_t lda, int32_t n, int32_t* info);
double zppco(Complex* ap, int32_t n, int32_t* info);
double zpbco(Complex* abd, int32_t lda, int32_t n, int32_t m, int32_t* info);

// Solve A x = b with a factor whose info was 0; b (n elements) becomes x.
void zposl(const Complex* a, int32_t lda, int32_t n, Complex* b);
void zppsl(const Complex* ap, int32_t n, Complex* b);
void zpbsl(const Complex* abd, int32_t lda, int32_t n, int32_t m, Complex* b);

// From a factor: job / 10 != 0 writes the determinant det(1) * 10^det(2) with
// 1 <= det(1) < 10 or det(1) = 0; job % 10 != 0 replaces R by the upper triangle of A^-1.
void zpodi(Complex* a, int32_t lda, int32_t n, double* det, int32_t job);
void zppdi(Complex* ap, int32_t n, double* det, int32_t job);
// The band form always gives the determinant and has no inverse.
void zpbdi(const Complex* abd, int32_t lda, int32_t n, int32_t m, double* det);

// Solves the Hermitian tridiagonal system (n >= 1) without pivoting, eliminating from
// both ends toward the middle. d is overwritten, e is not; b becomes the solution.
void zptsl(int32_t n, Complex* d, const Complex* e, Complex* b);

}  // namespace kelvora::linalg
