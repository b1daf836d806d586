// Complex upper or lower triangular matrices T: condition estimate, solution of
// T x = b or T^H x = b, determinant and inverse. Storage and index conventions are those
// of blas_level1.h (column-major with leading dimension ldt, 1-based results); only the
// triangle named by the job, diagonal included, is read or written.
//
//   double rcond = ztrco(t.data(), n, n, 1);          // upper T
//   if (1.0 + rcond != 1.0) int info = ztrsl(t.data(), n, n, b.data(), 1);  // T x = b
//   Complex det[2];
//   ztrdi(t.data(), n, n, det, 111);                  // det(T) = det[0] * 10^det[1].re
#pragma once

#include <cstdint>

#include "linalg/blas_level1.h"

namespace kelvora::linalg {

// Estimate of the reciprocal condition number of T in the 1-norm (element sizes by
// cabs1); 0 when T is zero or n = 0. job 0: T lower; any other value: T upper. A zero
// diagonal element gives an estimate near 0.
double ztrco(const Complex* t, int32_t ldt, int32_t n, int32_t job);

// Solves in place, b holding the right-hand side on entry and the solution on return.
// Units digit of job: 0 T lower, otherwise upper; tens digit of job % 100: 0 solves
// T x = b, otherwise T^H x = b. Returns 0, or the index of the first zero diagonal element
// counted from 1 (b then unchanged). n < 1 returns 0 without touching anything.
int ztrsl(const Complex* t, int32_t ldt, int32_t n, Complex* b, int32_t job);

// job / 100 != 0: det receives the determinant as det[0] * 10^det[1] with
// 1 <= cabs1(det[0]) < 10 or det[0] = 0 (det[1] a whole number with zero imaginary part).
// Tens digit != 0: T is replaced by its inverse, of a lower T for units digit 0, upper
// otherwise. Returns 0, or the index k of the first zero diagonal element met (upward for
// upper T, downward for lower T); the block processed before k then holds its inverse.
int ztrdi(Complex* t, int32_t ldt, int32_t n, Complex det[2], int32_t job);

}  // namespace kelvora::linalg
