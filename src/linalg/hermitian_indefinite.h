// Complex Hermitian matrices that need not be definite, in full storage: factoring by
// diagonal pivoting with 1x1 and 2x2 blocks (A = U D U^H, Bunch-Kaufman), solving,
// condition estimate, determinant, inertia and inverse. Conventions of blas_level1.h:
// column-major with leading dimension lda >= n, 1-based pivot values. Only the upper
// triangle is read and written; the strictly lower triangle is never touched.
//
//   std::vector<int32_t> kpvt(n);
//   double rcond = zhico(a, lda, n, kpvt.data());  // or: int32_t info = zhifa(...)
//   zhisl(a, lda, n, kpvt.data(), b);               // b becomes the solution
//   double det[2]; int32_t inert[3];
//   zhidi(a, lda, n, kpvt.data(), det, inert, 111); // a becomes the inverse
//
// No argument is checked. Factors of a singular matrix make the solve and the inverse
// divide by zero (NaN entries); callers test info first.
#pragma once

#include <cstdint>

#include "linalg/blas_level1.h"

namespace kelvora::linalg {

// Factors the upper triangle of a in place into D and the multipliers of U. kpvt (n)
// receives k or the interchanged row for a 1x1 block at k, and 1 - k or minus the row
// interchanged with k - 1 in both entries of a 2x2 block on k - 1, k. Eliminated
// diagonal elements get an imaginary part of exactly 0. Returns 0, or the smallest k
// whose column was exactly zero at its step (the factorisation still completes).
int32_t zhifa(Complex* a, int32_t lda, int32_t n, int32_t* kpvt);

// Factors as zhifa and returns an estimate of 1 / condition number in the 1-norm, with
// cabs1 as the magnitude of an element; 0 when A is zero. The factorisation's info is
// not returned: a zero 1x1 pivot gives an rcond near 0.
double zhico(Complex* a, int32_t lda, int32_t n, int32_t* kpvt);

// Solves A x = b with the factors of zhifa or zhico; b (n) is overwritten by x.
void zhisl(const Complex* a, int32_t lda, int32_t n, const int32_t* kpvt, Complex* b);

// From the factors: job's units digit non-zero overwrites the upper triangle of a with
// that of the inverse; the tens digit writes det (determinant = det[0] * 10^det[1],
// 1 <= |det[0]| < 10 or det[0] = 0); the hundreds digit writes inert (counts of
// positive, negative and zero eigenvalues). The inverse's work vector is made only when
// the inverse is asked for.
void zhidi(Complex* a, int32_t lda, int32_t n, const int32_t* kpvt, double* det, int32_t* inert,
           int32_t job);

}  // namespace kelvora::linalg
