// Singular value decomposition of a complex n x p matrix: x = U diag(s) V^H, by
// Householder reduction to bidiagonal form followed by implicitly shifted QR sweeps.
// Storage and index conventions are those of blas_level1.h (column-major, 1-based
// results).
//
//   std::vector<Complex> x(n * p), s(std::min(n + 1, p)), e(p), u(n * n), v(p * p);
//   int info = zsvdc(x.data(), n, n, p, s.data(), e.data(), u.data(), n, v.data(), p, 21);
#pragma once

#include <cstdint>

#include "linalg/blas_level1.h"

namespace kelvora::linalg {

// x (n x p, leading dimension ldx) is destroyed. s receives the singular values in
// non-increasing order (real, min(n + 1, p) elements), e the super-diagonal (p elements,
// zero on convergence). job has two decimal digits: the tens digit 0 computes no left
// vectors, 1 all n of them, 2 or more the first min(n, p); the units digit non-zero
// computes the right vectors. u is n x n (or n x min(n, p)) with leading dimension ldu,
// v is p x p with leading dimension ldv.
// Returns 0, or m when 30 sweeps found no new singular value: values m + 1.. and their
// vectors are then correct and the first m are not.
int zsvdc(Complex* x, int32_t ldx, int32_t n, int32_t p, Complex* s, Complex* e, Complex* u,
          int32_t ldu, Complex* v, int32_t ldv, int32_t job);

}  // namespace kelvora::linalg
