// Complex arithmetic of the LINPACK-style routines (internal to the library, compiled
// with the library's floating-point flags). Every operation is written out so that
// each product and sum is rounded on its own, as the results stored downstream assume.
#pragma once

#include <cmath>

#include "linalg/blas_level1.h"

namespace kelvora::linalg::arith {

inline Complex Add(Complex a, Complex b) {
    return {a.re + b.re, a.im + b.im};
}
inline Complex Sub(Complex a, Complex b) {
    return {a.re - b.re, a.im - b.im};
}
inline Complex Neg(Complex a) {
    return {-a.re, -a.im};
}
inline Complex Conj(Complex a) {
    return {a.re, -a.im};
}
inline Complex Mul(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
// A real factor times a complex number, part by part.
inline Complex Scale(double f, Complex a) {
    return {f * a.re, f * a.im};
}

// Complex quotient scaled by the larger part of the divisor. A zero divisor, or one with
// a NaN part, gives NaN parts.
inline Complex Div(Complex a, Complex b) {
    if (std::fabs(b.re) >= std::fabs(b.im)) {
        const double ratio = b.im / b.re;
        const double denominator = b.re + b.im * ratio;
        return {(a.re + a.im * ratio) / denominator, (a.im - a.re * ratio) / denominator};
    }
    const double ratio = b.re / b.im;
    const double denominator = b.re * ratio + b.im;
    return {(a.re * ratio + a.im) / denominator, (a.im * ratio - a.re) / denominator};
}

// The modulus, scaled against overflow.
inline double Modulus(Complex a) {
    return std::hypot(a.re, a.im);
}

inline double Cabs1(Complex a) {
    return std::fabs(a.re) + std::fabs(a.im);
}

}  // namespace kelvora::linalg::arith
