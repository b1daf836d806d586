// Complex level-1 vector routines and the small helpers shared by the complex
// LINPACK-style routines of this library (the singular value decomposition and the
// factor, solve and inverse families).
//
// Conventions of the whole set:
// - A complex number is two doubles, real part first (Complex below).
// - Matrices are column-major with a leading dimension lda >= rows: element (i, j),
//   both 1-based, is a[(i - 1) + (j - 1) * lda]. Index values in arguments and results
//   (pivots, info, izamax) are 1-based.
// - Magnitude for every test and pivot choice is cabs1 (|re| + |im|), not the modulus.
// - Vectors are runs of consecutive elements, for example part of a column:
//     zaxpy(n - l + 1, t, &x[(l - 1) + (l - 1) * ldx], &x[(l - 1) + (j - 1) * ldx]);
//   Only zcopy takes increments.
// - n <= 0 makes every routine do nothing and return 0.
// - The routines keep no state and may be called from any thread.
#pragma once

#include <cstdint>

namespace kelvora::linalg {

struct Complex {
    double re = 0.0;
    double im = 0.0;
};

// --- Helpers ---
int32_t imax(int32_t a, int32_t b);
int32_t imin(int32_t a, int32_t b);
double dabs(double x);
double dmax(double a, double b);
double dsignum(double x);  // -1.0 when x < 0, else 1.0
// Equal characters, or the same letter in upper and lower case.
bool lsame(char a, char b);
double cabs1(Complex z);  // |re| + |im|
double cabs2(Complex z);  // sqrt(re^2 + im^2), unscaled
// cabs1(a) * b / cabs1(b), or 0 when cabs1(b) = 0.
Complex csign1(Complex a, Complex b);
// cabs2(a) * b / cabs2(b), or 0 when cabs2(b) = 0.
Complex csign2(Complex a, Complex b);

// --- Level-1 routines ---
double dzasum(int32_t n, const Complex* x);   // sum of cabs1
double dznrm2(int32_t n, const Complex* x);   // 2-norm by a scaled sum of squares
int32_t izamax(int32_t n, const Complex* x);  // first index of the largest cabs1
void zaxpy(int32_t n, Complex a, const Complex* x, Complex* y);  // y += a x
// y(iy) = x(ix) for n elements; a negative increment walks its vector from the end.
void zcopy(int32_t n, const Complex* x, int32_t incx, Complex* y, int32_t incy);
Complex zdotc(int32_t n, const Complex* x, const Complex* y);  // sum conj(x) y
Complex zdotu(int32_t n, const Complex* x, const Complex* y);  // sum x y
// Plane rotation: x = c x + s y, y = c y - s x.
void zdrot(int32_t n, Complex* x, Complex* y, double c, double s);
void zdscal(int32_t n, double a, Complex* x);
void zscal(int32_t n, Complex a, Complex* x);
void zswap(int32_t n, Complex* x, Complex* y);

// Complex Givens rotation: c and s such that the rotation zeroes cb; ca becomes the
// rotated value.
void zrotg(Complex& ca, Complex cb, double& c, Complex& s);
// Real Givens rotation: c and s zero b; a becomes r and b the reconstruction value z.
void drotg(double& a, double& b, double& c, double& s);

// Machine constants, computed afresh on every call: job 1 the relative precision
// (2^-52), job 2 a small number whose square does not underflow when divided by the
// precision, job 3 its reciprocal; 0 for any other job.
double zmach(int32_t job);

// Reports an illegal argument on standard error and ends the process with status 1.
[[noreturn]] void XERBLA(const char* routine, int32_t parameter);

}  // namespace kelvora::linalg
