/*
 * Supplies the arithmetic steps that the complex factorisations are built from: size measures,
 * pivot search, column updates, inner products, copies and plane rotations. The loops work
 * directly on the caller's arrays and allocate nothing. Pivot search and the skip test of zaxpy
 * measure size by cabs1, which needs no square root, while zrotg needs the true modulus and goes
 * through cabs2. The rotation makers hand back c and s, which the caller then applies to the
 * remaining elements.
 */
#include "linalg/blas_level1.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "linalg/complex_arith.h"

namespace kelvora::linalg {

using namespace arith;

int32_t imax(int32_t a, int32_t b) {
    return a > b ? a : b;
}
int32_t imin(int32_t a, int32_t b) {
    return a < b ? a : b;
}
double dabs(double x) {
    return std::fabs(x);
}
double dmax(double a, double b) {
    // A comparison with NaN is false, so b comes back if either argument is NaN: dmax(NaN, 1) is
    // 1, dmax(1, NaN) is NaN.
    return a > b ? a : b;
}
double dsignum(double x) {
    return x < 0.0 ? -1.0 : 1.0;
}

bool lsame(char a, char b) {
    if (a == b) return true;
    const bool aUpper = a >= 'A' && a <= 'Z';
    const bool bUpper = b >= 'A' && b <= 'Z';
    // In ASCII a lower-case letter lies 32 above its capital. Requiring one side to be a capital
    // keeps pairs such as '@' and '`', also 32 apart, from matching.
    return (aUpper && b == a + 32) || (bUpper && a == b + 32);
}

double cabs1(Complex z) {
    return Cabs1(z);
}
double cabs2(Complex z) {
    return std::sqrt(z.re * z.re + z.im * z.im);
}

Complex csign1(Complex a, Complex b) {
    const double size = cabs1(b);
    if (size == 0.0) return {};
    // b / size has cabs1 equal to 1, so the result keeps the cabs1 of a: a = 3 + 4i and b = -2i
    // give 7 * (-i) = -7i.
    return Scale(cabs1(a), {b.re / size, b.im / size});
}

Complex csign2(Complex a, Complex b) {
    const double size = cabs2(b);
    if (size == 0.0) return {};
    return Scale(cabs2(a), {b.re / size, b.im / size});
}

double dzasum(int32_t n, const Complex* x) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += cabs1(x[i]);
    return sum;
}

double dznrm2(int32_t n, const Complex* x) {
    // Sum of squares relative to the largest part seen so far, so that neither the
    // squares of large parts overflow nor those of small parts underflow.
    double scale = 0.0;
    // The norm so far is scale * sqrt(ssq). For parts 3 and 4, the first sets scale 3, ssq 1; the
    // second has ratio 0.75 and sets ssq 1.5625, scale 4, giving 4 * 1.25 = 5.
    double ssq = 1.0;
    auto add = [&](double part) {
        // A zero arriving while scale is still 0 would divide 0 by 0 below.
        if (part == 0.0) return;
        const double t = std::fabs(part);
        if (t > scale) {
            const double ratio = scale / t;
            ssq = 1.0 + ssq * (ratio * ratio);
            scale = t;
        } else {
            const double ratio = t / scale;
            ssq = ssq + ratio * ratio;
        }
    };
    for (int32_t i = 0; i < n; ++i) {
        add(x[i].re);
        add(x[i].im);
    }
    return scale * std::sqrt(ssq);
}

int32_t izamax(int32_t n, const Complex* x) {
    if (n < 1) return 0;
    int32_t best = 1;
    double largest = cabs1(x[0]);
    for (int32_t i = 2; i <= n; ++i) {
        const double size = cabs1(x[i - 1]);
        if (size > largest) {  // the first of equal largest values wins
            largest = size;
            best = i;
        }
    }
    return best;
}

void zaxpy(int32_t n, Complex a, const Complex* x, Complex* y) {
    if (cabs1(a) == 0.0) return;
    for (int32_t i = 0; i < n; ++i) y[i] = Add(y[i], Mul(a, x[i]));
}

void zcopy(int32_t n, const Complex* x, int32_t incx, Complex* y, int32_t incy) {
    if (n <= 0) return;
    // With n = 4 and incx = -2 the start is 6, then 4, 2, 0. The product is formed in 64 bits so
    // that a long stride does not overflow.
    int64_t ix = incx >= 0 ? 0 : static_cast<int64_t>(1 - n) * incx;
    int64_t iy = incy >= 0 ? 0 : static_cast<int64_t>(1 - n) * incy;
    for (int32_t i = 0; i < n; ++i) {
        y[iy] = x[ix];
        ix += incx;
        iy += incy;
    }
}

Complex zdotc(int32_t n, const Complex* x, const Complex* y) {
    Complex sum;
    for (int32_t i = 0; i < n; ++i) sum = Add(sum, Mul(Conj(x[i]), y[i]));
    return sum;
}

Complex zdotu(int32_t n, const Complex* x, const Complex* y) {
    Complex sum;
    for (int32_t i = 0; i < n; ++i) sum = Add(sum, Mul(x[i], y[i]));
    return sum;
}

void zdrot(int32_t n, Complex* x, Complex* y, double c, double s) {
    for (int32_t i = 0; i < n; ++i) {
        // Both results need the old x[i], so the new one waits in t until y[i] is done.
        const Complex t = Add(Scale(c, x[i]), Scale(s, y[i]));
        y[i] = Sub(Scale(c, y[i]), Scale(s, x[i]));
        x[i] = t;
    }
}

void zdscal(int32_t n, double a, Complex* x) {
    for (int32_t i = 0; i < n; ++i) x[i] = Scale(a, x[i]);
}

void zscal(int32_t n, Complex a, Complex* x) {
    for (int32_t i = 0; i < n; ++i) x[i] = Mul(a, x[i]);
}

void zswap(int32_t n, Complex* x, Complex* y) {
    for (int32_t i = 0; i < n; ++i) std::swap(x[i], y[i]);
}

// cb is passed by value, so s may be the variable that held it, as zchex relies on.
void zrotg(Complex& ca, Complex cb, double& c, Complex& s) {
    const double sizeA = cabs2(ca);
    if (sizeA == 0.0) {
        c = 0.0;
        s = {1.0, 0.0};
        ca = cb;
        return;
    }
    const double scale = sizeA + cabs2(cb);
    const double a = cabs2({ca.re / scale, ca.im / scale});
    const double b = cabs2({cb.re / scale, cb.im / scale});
    const double norm = scale * std::sqrt(a * a + b * b);
    // alpha carries the phase of ca, which the result keeps. For ca = 3i and cb = 4: norm 5, c =
    // 0.6, s = 0.8i, and ca becomes 5i.
    const Complex alpha = {ca.re / sizeA, ca.im / sizeA};
    c = sizeA / norm;
    const Complex product = Mul(alpha, Conj(cb));
    s = {product.re / norm, product.im / norm};
    ca = Scale(norm, alpha);
}

void drotg(double& a, double& b, double& c, double& s) {
    const double roe = std::fabs(a) > std::fabs(b) ? a : b;
    const double scale = std::fabs(a) + std::fabs(b);
    double r;
    if (scale == 0.0) {
        c = 1.0;
        s = 0.0;
        r = 0.0;
    } else {
        const double ra = a / scale;
        const double rb = b / scale;
        r = scale * std::sqrt(ra * ra + rb * rb);
        // Giving r the sign of the larger input makes the larger of c and s positive, so the test
        // below can compare with s itself.
        if (roe < 0.0) r = -r;
        c = a / r;
        s = b / r;
    }
    double z = s;
    // z packs the pair into one number: below 1 in size it is s, above 1 it is 1 / c, and exactly
    // 1 means c = 0.
    if (std::fabs(c) > 0.0 && std::fabs(c) <= s) z = 1.0 / c;
    a = r;
    b = z;
}

double zmach(int32_t job) {
    // volatile keeps every step a real, rounded operation at run time, so the constants
    // reflect the arithmetic the decompositions actually run on.
    volatile double e = 1.0;
    volatile double sum = 1.0 + e;
    while (sum > 1.0) {
        e = e / 2.0;
        sum = 1.0 + e;
    }
    // The loop ends at the first e that 1 + e rounds away, 2^-53 in double precision, so the last
    // one that counted is twice that.
    const double eps = 2.0 * e;
    volatile double tiny = 1.0;
    double lastNonZero = 1.0;
    while (tiny != 0.0) {
        lastNonZero = tiny;
        tiny = tiny / 16.0;
    }
    const double t = std::sqrt(lastNonZero / eps * 100.0);
    switch (job) {
        case 1:
            return eps;
        case 2:
            return t;
        case 3:
            return 1.0 / t;
        default:
            return 0.0;
    }
}

void XERBLA(const char* routine, int32_t parameter) {
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "XERBLA - Fatal error!\n");
    std::fprintf(stderr, "  On entry to routine %s\n", routine);
    std::fprintf(stderr, "  input parameter number %d had an illegal value.\n", parameter);
    std::exit(1);
}

}  // namespace kelvora::linalg
