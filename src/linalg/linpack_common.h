// Internal helpers of the factor, solve, condition and determinant routines: 1-based
// views of the full, packed and band storage forms, the rescaling step of the
// condition estimators and the step of the complex determinant pair.
//
//   const ColumnMajor<Complex> A{a, lda};
//   A(i, j) = ...;                          // a[(i - 1) + (j - 1) * lda]
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "linalg/blas_level1.h"
#include "linalg/complex_arith.h"

namespace kelvora::linalg {

// Full storage: element (i, j), both 1-based, of a column-major array with leading
// dimension ld. T is Complex, or const Complex for routines that only read.
template <class T>
struct ColumnMajor {
    T* a;
    int32_t ld;
    T& operator()(int32_t i, int32_t j) const {
        return a[(i - 1) + static_cast<ptrdiff_t>(j - 1) * ld];
    }
};

// Band storage: element (i, j) of the matrix lies in row diagonalRow + i - j of column j
// of the band array, whose leading dimension is ld.
template <class T>
struct BandColumns {
    T* abd;
    int32_t ld;
    int32_t diagonalRow;
    T& operator()(int32_t i, int32_t j) const {
        return abd[(diagonalRow + i - j - 1) + static_cast<ptrdiff_t>(j - 1) * ld];
    }
};

// Packed upper triangle, column after column: element (i, j), i <= j, at 1-based
// position i + j (j - 1) / 2.
template <class T>
struct PackedUpper {
    T* ap;
    T& operator()(int32_t i, int32_t j) const {
        return ap[(i - 1) + static_cast<ptrdiff_t>(j) * (j - 1) / 2];
    }
};

// Rescales z to a cabs1 sum of 1 and returns the factor used; the condition estimators
// keep their vectors at this size so that no element overflows.
inline double NormaliseEstimate(int32_t n, Complex* z) {
    const double s = 1.0 / dzasum(n, z);
    zdscal(n, s, z);
    return s;
}

// Rescales z so that cabs1(z(k)) does not exceed limit, the size of the divisor z(k)
// meets next; ynorm is multiplied by the same factor.
inline void LimitEstimateElement(int32_t n, Complex* z, int32_t k, double limit, double& ynorm) {
    if (cabs1(z[k - 1]) > limit) {
        const double s = limit / cabs1(z[k - 1]);
        zdscal(n, s, z);
        ynorm *= s;
    }
}

// The next element of the right-hand side e of a condition estimator: ek turned toward
// -z(k), and z and ek scaled down together when ek - z(k) would be larger than limit,
// the size of the divisor it meets next.
inline Complex NextGrowthTarget(int32_t n, Complex* z, int32_t k, Complex ek, double limit) {
    using namespace arith;
    if (cabs1(z[k - 1]) != 0.0) ek = csign1(ek, Neg(z[k - 1]));
    if (cabs1(Sub(ek, z[k - 1])) > limit) {
        const double s = limit / cabs1(Sub(ek, z[k - 1]));
        zdscal(n, s, z);
        ek = Scale(s, ek);
    }
    return ek;
}

// The growth choice of the condition estimators at step k: adds wk or wkm times
// conj(u(k, j)) to z(j) for j = k + 1..last, whichever makes the cabs1 sum of those
// elements (plus s or sm, the sizes of the choices) the larger, and returns the one
// chosen; wk wins a tie.
template <class View>
Complex AddGrowingChoice(const View& u, int32_t k, int32_t last, Complex wk, Complex wkm, double s,
                         double sm, Complex* z) {
    using namespace arith;
    auto Z = [z](int32_t j) -> Complex& { return z[j - 1]; };
    for (int32_t j = k + 1; j <= last; ++j) {
        sm += cabs1(Add(Z(j), Mul(wkm, Conj(u(k, j)))));
        Z(j) = Add(Z(j), Mul(wk, Conj(u(k, j))));
        s += cabs1(Z(j));
    }
    if (k + 1 > last || !(s < sm)) return wk;
    const Complex t = Sub(wkm, wk);
    for (int32_t j = k + 1; j <= last; ++j) Z(j) = Add(Z(j), Mul(t, Conj(u(k, j))));
    return wkm;
}

// Multiplies the determinant pair det(1) * 10^det(2) by a pivot, negated first when its
// row was exchanged, and brings cabs1(det(1)) back into [1, 10). Returns false when
// det(1) became exactly 0: the caller stops, det(2) keeping the exponent reached.
// A product that overflows is left as it is instead of being divided by 10 forever.
inline bool MultiplyDeterminant(Complex* det, Complex pivot, bool exchanged) {
    using namespace arith;
    constexpr Complex kTen = {10.0, 0.0};
    constexpr Complex kOne = {1.0, 0.0};
    if (exchanged) det[0] = Neg(det[0]);
    det[0] = Mul(pivot, det[0]);
    if (cabs1(det[0]) == 0.0) return false;
    if (!std::isfinite(cabs1(det[0]))) return true;
    while (cabs1(det[0]) < 1.0) {
        det[0] = Mul(kTen, det[0]);
        det[1] = Sub(det[1], kOne);
    }
    while (cabs1(det[0]) >= 10.0) {
        det[0] = Div(det[0], kTen);
        det[1] = Add(det[1], kOne);
    }
    return true;
}

// Replaces the upper triangle U of order n (full or packed view, non-zero diagonal) by
// U^-1, column by column; the strictly lower part is not touched.
template <class View>
void InvertUpperTriangle(const View& u, int32_t n) {
    using namespace arith;
    for (int32_t k = 1; k <= n; ++k) {
        u(k, k) = Div({1.0, 0.0}, u(k, k));
        zscal(k - 1, Neg(u(k, k)), &u(1, k));
        for (int32_t j = k + 1; j <= n; ++j) {
            const Complex t = u(k, j);
            u(k, j) = {};
            zaxpy(k, t, &u(1, k), &u(1, j));
        }
    }
}

}  // namespace kelvora::linalg
