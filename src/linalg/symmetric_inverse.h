// Condition estimate, determinant and inverse of complex symmetric matrices from their
// diagonal pivoting factors (symmetric_indefinite.h), in full storage (leading dimension
// lda) or packed storage (the upper triangle column after column).
//
//   std::vector<int32_t> kpvt(n);
//   double rcond = zsico(a, lda, n, kpvt.data());   // factors a with zsifa
//   Complex det[2];
//   zsidi(a, lda, n, kpvt.data(), det, 11);        // a becomes the inverse
//   // packed: zspco(ap, n, kpvt), zspdi(ap, n, kpvt, det, job)
//
// No argument is checked. A singular pivot block makes the inverse divide by zero (NaN
// entries) and gives det[0] = 0.
#pragma once

#include <cstdint>

#include "linalg/blas_level1.h"

namespace kelvora::linalg {

// Factors as zsifa (zspfa) and returns an estimate of 1 / condition number in the
// 1-norm, with cabs1 as the magnitude of an element; 0 when A is zero. The
// factorisation's info is not returned: a zero 1x1 pivot gives an rcond near 0.
double zsico(Complex* a, int32_t lda, int32_t n, int32_t* kpvt);
double zspco(Complex* ap, int32_t n, int32_t* kpvt);

// From the factors: job's units digit non-zero overwrites the upper triangle with that
// of the inverse; its tens digit writes det, the determinant det[0] * 10^det[1] with
// 1 <= cabs1(det[0]) < 10 or det[0] = 0 (det[1] real and whole). Higher digits are
// ignored. The inverse's work vector is made only when the inverse is asked for.
void zsidi(Complex* a, int32_t lda, int32_t n, const int32_t* kpvt, Complex* det, int32_t job);
void zspdi(Complex* ap, int32_t n, const int32_t* kpvt, Complex* det, int32_t job);

}  // namespace kelvora::linalg
