// Complex general square matrices in full storage: factorisation by Gaussian
// elimination with partial pivoting, estimate of the reciprocal condition number,
// solution of A x = b or A^H x = b, determinant and inverse. Storage and index
// conventions are those of blas_level1.h (column-major, 1-based pivots and info).
//
//   std::vector<int32_t> ipvt(n);
//   double rcond = zgeco(a.data(), lda, n, ipvt.data());  // or: info = zgefa(...)
//   zgesl(a.data(), lda, n, ipvt.data(), b.data(), 0);    // b becomes x with A x = b
//   Complex det[2];
//   zgedi(a.data(), lda, n, ipvt.data(), det, 11);       // det and A^-1 over the factors
//
// Factored form: U in the upper triangle, the negated multipliers of step k below the
// diagonal of column k; ipvt(k) is the row exchanged with row k at step k (ipvt(n) = n).
#pragma once

#include <cstdint>

#include "linalg/blas_level1.h"

namespace kelvora::linalg {

// Factors a (n x n, leading dimension lda) in place. Returns 0, or the largest step k
// whose pivot was exactly zero (n when u(n, n) = 0): the factors are then complete but
// zgesl and zgedi would divide by zero. n < 1 returns 0 and writes nothing.
int32_t zgefa(Complex* a, int32_t lda, int32_t n, int32_t* ipvt);

// Factors a as zgefa does and returns an estimate of 1 / (|A|_1 |A^-1|_1), with cabs1 as
// the magnitude of an element: 0 for a zero matrix or n < 1, near 0 for a singular one.
// The factorisation's info is not returned; zero pivots count as 1 in the estimate.
double zgeco(Complex* a, int32_t lda, int32_t n, int32_t* ipvt);

// Solves with the factors of zgefa or zgeco: job 0 A x = b, any other job A^H x = b.
// b (n elements) holds the right-hand side on entry and the solution on return.
void zgesl(const Complex* a, int32_t lda, int32_t n, const int32_t* ipvt, Complex* b, int32_t job);

// From the factors: when job / 10 != 0 the determinant det(1) * 10^det(2), with
// 1 <= cabs1(det(1)) < 10 or det(1) = 0; when job % 10 != 0 the inverse, written over a.
void zgedi(Complex* a, int32_t lda, int32_t n, const int32_t* ipvt, Complex* det, int32_t job);

}  // namespace kelvora::linalg
