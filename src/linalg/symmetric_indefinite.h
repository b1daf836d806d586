// Complex symmetric matrices (equal to their plain transpose) that need not be definite:
// factoring by diagonal pivoting with 1x1 and 2x2 blocks (A = U D U^T) and solving, in
// full storage (column-major, leading dimension lda >= n) or packed storage (the upper
// triangle column after column, a(i, j), i <= j, at 0-based (i - 1) + j (j - 1) / 2).
// Only the upper triangle is read and written. The condition estimate, determinant and
// inverse are in symmetric_inverse.h.
//
//   std::vector<int32_t> kpvt(n);
//   int32_t info = zsifa(a, lda, n, kpvt.data());   // packed: zspfa(ap, n, kpvt)
//   if (info == 0) zsisl(a, lda, n, kpvt.data(), b); // packed: zspsl(ap, n, kpvt, b)
//
// No argument is checked. Factors of a singular matrix make the solve divide by zero
// (NaN entries); callers test info first.
#pragma once

#include <cstdint>

#include "linalg/blas_level1.h"

namespace kelvora::linalg {

// Factors the upper triangle of a in place into D and the multipliers of U. kpvt (n)
// receives k or the interchanged row for a 1x1 block at k, and 1 - k or minus the row
// interchanged with k - 1 in both entries of a 2x2 block on k - 1, k. Returns 0, or the
// smallest k whose column was exactly zero at its step (the factorisation completes).
// The diagonal is kept as a 1x1 pivot when it exceeds alpha times the largest element
// of its column strictly; zspfa keeps it on equality too.
int32_t zsifa(Complex* a, int32_t lda, int32_t n, int32_t* kpvt);
int32_t zspfa(Complex* ap, int32_t n, int32_t* kpvt);

// Solve A x = b with the factors; b (n) is overwritten by x.
void zsisl(const Complex* a, int32_t lda, int32_t n, const int32_t* kpvt, Complex* b);
void zspsl(const Complex* ap, int32_t n, const int32_t* kpvt, Complex* b);

}  // namespace kelvora::linalg
