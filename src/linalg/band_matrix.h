// Complex general band and tridiagonal matrices: band factorisation by Gaussian
// elimination with partial pivoting, condition estimate, solution of A x = b or
// A^H x = b, determinant, and the one-pass solution of a tridiagonal system.
// Storage and index conventions are those of blas_level1.h.
//
// Band storage: an n x n matrix with ml sub-diagonals and mu super-diagonals, with
// m = ml + mu + 1, holds a(i, j) at abd(i - j + m, j) of an array with leading dimension
// lda >= 2 ml + mu + 1: the diagonal in row m. Rows 1..ml receive the fill-in of the
// factorisation and are cleared before use, so their content on entry does not matter.
// The factors keep the meanings of general_matrix.h: U (ml + mu super-diagonals) in rows
// 1..m, the negated multipliers of step k below row m of column k, ipvt(k) in k..k + ml.
//
//   std::vector<int32_t> ipvt(n);
//   double rcond = zgbco(abd.data(), lda, n, ml, mu, ipvt.data());  // or zgbfa
//   zgbsl(abd.data(), lda, n, ml, mu, ipvt.data(), b.data(), 0);    // A x = b
//   Complex det[2];
//   zgbdi(abd.data(), lda, n, ml, mu, ipvt.data(), det);
#pragma once

#include <cstdint>

#include "linalg/blas_level1.h"

namespace kelvora::linalg {

// Factors the band matrix in place. Returns 0, or the largest step k whose pivot was
// exactly zero (n when u(n, n) = 0). n < 1 returns 0 and writes nothing.
int32_t zgbfa(Complex* abd, int32_t lda, int32_t n, int32_t ml, int32_t mu, int32_t* ipvt);

// Factors as zgbfa does and returns an estimate of 1 / (|A|_1 |A^-1|_1) (cabs1 as the
// magnitude of an element); 0 for a zero matrix or n < 1. Zero pivots count as 1.
double zgbco(Complex* abd, int32_t lda, int32_t n, int32_t ml, int32_t mu, int32_t* ipvt);

// Solves with the factors: job 0 A x = b, any other job A^H x = b; b becomes x.
void zgbsl(const Complex* abd, int32_t lda, int32_t n, int32_t ml, int32_t mu, const int32_t* ipvt,
           Complex* b, int32_t job);

// The determinant det(1) * 10^det(2) of the factored matrix (1 <= cabs1(det(1)) < 10 or
// det(1) = 0); abd is not changed.
void zgbdi(const Complex* abd, int32_t lda, int32_t n, int32_t ml, int32_t mu, const int32_t* ipvt,
           Complex* det);

// Solves the tridiagonal system with sub-diagonal c(2..n), diagonal d, super-diagonal
// e(1..n-1) and right-hand side b, exchanging neighbouring rows when the lower one's
// pivot-column element is at least as large. Returns 0 with b the solution, or k when
// the k-th pivot is exactly zero: b is then partly eliminated. c, d and e are
// overwritten. n < 1 returns 0 and writes nothing.
int32_t zgtsl(int32_t n, Complex* c, Complex* d, Complex* e, Complex* b);

}  // namespace kelvora::linalg
