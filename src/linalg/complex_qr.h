// QR decomposition of a complex n x p matrix by Householder reflections, with optional
// column pivoting (X P = Q R), and its use for Q y, Q^H y, least-squares coefficients,
// residuals and fitted values. Storage and index conventions are those of blas_level1.h
// (column-major with leading dimension ldx, 1-based index values).
//
//   std::vector<Complex> qraux(p);
//   std::vector<int32_t> jpvt(p, 0);                     // every column free to move
//   zqrdc(x.data(), n, n, p, qraux.data(), jpvt.data(), 1);
//   int info = zqrsl(x.data(), n, n, p, qraux.data(), y.data(), nullptr, qty.data(),
//                    b.data(), rsd.data(), nullptr, 110);  // b and the residual
//   // b(k) is the coefficient of the original column jpvt(k).
#pragma once

#include <cstdint>

#include "linalg/blas_level1.h"

namespace kelvora::linalg {

// Reduces x in place: its upper triangle (rows 1..min(n, p)) becomes R, and below the
// diagonal of column l lie elements l+1..n of the Householder vector of step l, whose
// first element is qraux(l) (0 when step l made no reflection).
// job 0: no pivoting, jpvt neither read nor written. Otherwise jpvt(k) > 0 on entry makes
// column k an initial column (moved to the front, never pivoted), < 0 a final column
// (moved to the back), 0 a free column; the free columns are brought forward by largest
// remaining norm, the earliest winning ties. On return jpvt(k) is the original index of
// the column now in position k.
void zqrdc(Complex* x, int32_t ldx, int32_t n, int32_t p, Complex* qraux, int32_t* jpvt,
           int32_t job);

// Applies the output of zqrdc, using its first k columns (k <= min(n, p)), to y (n
// elements). job has up to five decimal digits, each asking for one output:
//   job / 10000 != 0         qy  = Q y                           (n elements)
//   job % 10000 != 0         qty = Q^H y                          (n elements)
//   (job % 1000) / 100 != 0  b   = least-squares coefficients     (k elements)
//   (job % 100) / 10 != 0    rsd = y - Xk b                       (n elements)
//   job % 10 != 0            xb  = Xk b                           (n elements)
// so qty is computed whenever any lower digit is set. Outputs not asked for are neither
// read nor written (they may be null). x is read; its diagonal is changed and restored
// during the call. Returns 0, or j when b is asked for and R(j, j) is exactly zero (the
// first such j met from k downward).
int zqrsl(Complex* x, int32_t ldx, int32_t n, int32_t k, const Complex* qraux, const Complex* y,
          Complex* qy, Complex* qty, Complex* b, Complex* rsd, Complex* xb, int32_t job);

}  // namespace kelvora::linalg
