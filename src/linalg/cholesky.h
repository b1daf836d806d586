// Cholesky factor R of a complex Hermitian positive (semi-)definite matrix A = R^H R,
// R upper triangular with a real diagonal: the decomposition with optional diagonal
// pivoting, its update when a row x^T is added to the data matrix (A + conj(x) x^T),
// its downdate when such a row is removed, and its re-triangularisation after a
// circular shift of columns k..l. Update, downdate and exchange apply the same plane
// rotations to an augmented matrix z (for instance Q^H Y of a least-squares problem);
// update and downdate also carry the norms rho of the residuals.
// Storage and index conventions are those of blas_level1.h; only upper triangles are
// read and written.
//
//   std::vector<int32_t> jpvt(p, 0);                       // all positions free
//   int32_t rank = zchdc(a.data(), lda, p, jpvt.data(), 1); // R in a, order in jpvt
//   zchud(r, ldr, p, x, z, ldz, nz, y, rho, c, s);          // add the row x, y
//   if (zchdd(r, ldr, p, x, z, ldz, nz, y, rho, c, s) < 0) { /* R would be singular */ }
//   zchex(r, ldr, p, k, l, z, ldz, nz, c, s, 1);            // columns l, k, .., l - 1
#pragma once

#include <cstdint>

#include "linalg/blas_level1.h"

namespace kelvora::linalg {

// Decomposes the p x p matrix whose upper triangle a holds (the imaginary parts of its
// diagonal are not used). job 0: no pivoting, jpvt neither read nor written. Any other
// job: diagonal pivoting, jpvt(k) > 0 on entry keeps position k among the leading
// (never pivoted) ones, < 0 among the trailing ones, 0 lets it take part; on return
// jpvt(k) is the input position of the diagonal element that ended in position k.
// Returns the number of leading positions reduced with a positive pivot (p when A is
// positive definite); the reduction stops at the first pivot whose real part is <= 0.
int32_t zchdc(Complex* a, int32_t lda, int32_t p, int32_t* jpvt, int32_t job);

// Updates R (p x p, leading dimension ldr) for the added row x (p elements), z (p x nz,
// leading dimension ldz) and rho (nz residual norms) for the added elements y (nz).
// c (p) and s (p) receive the rotations. A negative rho(j) is left unchanged.
void zchud(Complex* r, int32_t ldr, int32_t p, const Complex* x, Complex* z, int32_t ldz,
           int32_t nz, const Complex* y, double* rho, double* c, Complex* s);

// Downdates R, z and rho for the removed row x and elements y. Returns 0; or -1 when R
// cannot be downdated (the solution of R^H s = conj(x), left in s, has a 2-norm >= 1),
// nothing else being changed; or 1 when some rho(j) could not be downdated: those are
// set to -1.
int32_t zchdd(Complex* r, int32_t ldr, int32_t p, const Complex* x, Complex* z, int32_t ldz,
              int32_t nz, const Complex* y, double* rho, double* c, Complex* s);

// Re-triangularises R after a circular shift of its columns k..l (1 <= k < l <= p):
// job 1 the right shift (order l, k, k + 1, .., l - 1), any other job the left shift
// (order k + 1, .., l, k). The same rotations (c, s: l - k of them) are applied to the
// rows of z.
void zchex(Complex* r, int32_t ldr, int32_t p, int32_t k, int32_t l, Complex* z, int32_t ldz,
           int32_t nz, double* c, Complex* s, int32_t job);

}  // namespace kelvora::linalg
