// Complex Hermitian matrices that need not be definite, in packed storage: the upper
// triangle column after column, a(i, j), i <= j, at 0-based (i - 1) + j (j - 1) / 2,
// n (n + 1) / 2 elements. Factoring by diagonal pivoting with 1x1 and 2x2 blocks
// (A = U D U^H), solving, condition estimate, determinant, inertia and inverse; each
// routine computes what its full-storage twin of hermitian_indefinite.h computes.
//
//   std::vector<int32_t> kpvt(n);
//   double rcond = zhpco(ap, n, kpvt.data());       // or: int32_t info = zhpfa(...)
//   zhpsl(ap, n, kpvt.data(), b);                   // b becomes the solution
//   double det[2]; int32_t inert[3];
//   zhpdi(ap, n, kpvt.data(), det, inert, 111);     // ap becomes the inverse
//
// No argument is checked. Factors of a singular matrix make the solve and the inverse
// divide by zero (NaN entries); callers test info first.
#pragma once

#include <cstdint>

#include "linalg/blas_level1.h"

namespace kelvora::linalg {

// Factors ap in place; kpvt and the result as for zhifa.
int32_t zhpfa(Complex* ap, int32_t n, int32_t* kpvt);

// Factors as zhpfa and returns an estimate of 1 / condition number in the 1-norm (cabs1
// magnitudes); 0 when A is zero. The factorisation's info is not returned.
double zhpco(Complex* ap, int32_t n, int32_t* kpvt);

// Solves A x = b with the factors of zhpfa or zhpco; b (n) is overwritten by x.
void zhpsl(const Complex* ap, int32_t n, const int32_t* kpvt, Complex* b);

// From the factors, by the digits of job as for zhidi: units the inverse (written over
// ap), tens det (determinant = det[0] * 10^det[1]), hundreds inert (positive, negative
// and zero eigenvalue counts).
void zhpdi(Complex* ap, int32_t n, const int32_t* kpvt, double* det, int32_t* inert, int32_t job);

}  // namespace kelvora::linalg
