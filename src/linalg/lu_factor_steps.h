// Steps shared by the full and band LU routines (general_matrix.cpp, band_matrix.cpp).
// Both address the factors by matrix row and column through a view (ColumnMajor or
// BandColumns of linpack_common.h); a full matrix is a band with ml = mu = n - 1, for
// which every range below spans the whole column or row.
//
// Factors: U on and above the diagonal (up to ml + mu super-diagonals), the negated
// multipliers of step k below the diagonal of column k (up to ml of them), ipvt(k) the
// row exchanged with row k at step k.
#pragma once

#include <cstdint>
#include <utility>

#include "linalg/complex_arith.h"
#include "linalg/linpack_common.h"

namespace kelvora::linalg::lu {

// Number of multipliers stored below the diagonal of column k.
inline int32_t MultiplierCount(int32_t k, int32_t n, int32_t ml) {
    return imin(ml, n - k);
}

// Number of elements of U held above the diagonal of column k.
inline int32_t AboveCount(int32_t k, int32_t ml, int32_t mu) {
    return imin(k - 1, ml + mu);
}

// The factor of step k that turns the pivot column below the pivot into the negated
// multipliers.
inline Complex NegatedReciprocal(Complex pivot) {
    return arith::Div({-1.0, 0.0}, pivot);
}

// Last column of U that step k reaches, given the last one reached so far.
inline int32_t ReachOfStep(int32_t ju, int32_t mu, int32_t pivotRow, int32_t n) {
    return imin(imax(ju, mu + pivotRow), n);
}

// Solves with the factors: job 0 A x = b, any other job A^H x = b; b becomes x.
template <class View>
void Solve(const View& A, int32_t n, int32_t ml, int32_t mu, const int32_t* ipvt, Complex* b,
           int32_t job) {
    using namespace arith;
    auto B = [b](int32_t k) -> Complex& { return b[k - 1]; };
    if (job == 0) {
        // L y = b, then U x = y
        if (ml != 0) {
            for (int32_t k = 1; k <= n - 1; ++k) {
                const int32_t l = ipvt[k - 1];
                const Complex t = B(l);
                if (l != k) {
                    B(l) = B(k);
                    B(k) = t;
                }
                zaxpy(MultiplierCount(k, n, ml), t, &A(k + 1, k), &B(k + 1));
            }
        }
        for (int32_t k = n; k >= 1; --k) {
            B(k) = Div(B(k), A(k, k));
            const int32_t lm = AboveCount(k, ml, mu);
            zaxpy(lm, Neg(B(k)), &A(k - lm, k), &B(k - lm));
        }
        return;
    }
    // U^H y = b, then L^H x = y
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t lm = AboveCount(k, ml, mu);
        const Complex t = zdotc(lm, &A(k - lm, k), &B(k - lm));
        B(k) = Div(Sub(B(k), t), Conj(A(k, k)));
    }
    if (ml == 0) return;
    for (int32_t k = n - 1; k >= 1; --k) {
        B(k) = Add(B(k), zdotc(MultiplierCount(k, n, ml), &A(k + 1, k), &B(k + 1)));
        const int32_t l = ipvt[k - 1];
        if (l != k) std::swap(B(l), B(k));
    }
}

// Solves U^H w = e, the elements of e being +-1 chosen one after the other for the
// larger growth of the remaining elements of w; w is left in z (n zeros on entry).
template <class View>
void SolveUhWithGrowingRightSide(const View& A, int32_t n, int32_t mu, const int32_t* ipvt,
                                 Complex* z) {
    using namespace arith;
    constexpr Complex kOne = {1.0, 0.0};
    auto Z = [z](int32_t k) -> Complex& { return z[k - 1]; };
    Complex ek = kOne;
    int32_t ju = 0;
    for (int32_t k = 1; k <= n; ++k) {
        const double pivotSize = cabs1(A(k, k));
        ek = NextGrowthTarget(n, z, k, ek, pivotSize);
        Complex wk = Sub(ek, Z(k));
        Complex wkm = Sub(Neg(ek), Z(k));
        const double s = cabs1(wk);
        const double sm = cabs1(wkm);
        if (pivotSize != 0.0) {
            wk = Div(wk, Conj(A(k, k)));
            wkm = Div(wkm, Conj(A(k, k)));
        } else {
            wk = kOne;
            wkm = kOne;
        }
        ju = ReachOfStep(ju, mu, ipvt[k - 1], n);
        Z(k) = AddGrowingChoice(A, k, ju, wk, wkm, s, sm, z);
    }
}

// Returns ynorm / anorm, ynorm being the estimate of 1 / |A^-1|_1 from the factors; a
// zero pivot counts as 1. z: n zeros on entry, scratch.
template <class View>
double EstimateReciprocalCondition(const View& A, int32_t n, int32_t ml, int32_t mu,
                                   const int32_t* ipvt, double anorm, Complex* z) {
    using namespace arith;
    constexpr Complex kOne = {1.0, 0.0};
    auto Z = [z](int32_t k) -> Complex& { return z[k - 1]; };

    // |A^-1| is estimated as |z| / |y| with A^H y = e and A z = y.
    SolveUhWithGrowingRightSide(A, n, mu, ipvt, z);
    NormaliseEstimate(n, z);

    // L^H y = w
    for (int32_t k = n; k >= 1; --k) {
        if (k < n) Z(k) = Add(Z(k), zdotc(MultiplierCount(k, n, ml), &A(k + 1, k), &Z(k + 1)));
        if (cabs1(Z(k)) > 1.0) zdscal(n, 1.0 / cabs1(Z(k)), z);
        std::swap(Z(ipvt[k - 1]), Z(k));
    }
    NormaliseEstimate(n, z);
    double ynorm = 1.0;

    // L v = y
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t l = ipvt[k - 1];
        const Complex t = Z(l);
        Z(l) = Z(k);
        Z(k) = t;
        if (k < n) zaxpy(MultiplierCount(k, n, ml), t, &A(k + 1, k), &Z(k + 1));
        if (cabs1(Z(k)) > 1.0) {
            const double s = 1.0 / cabs1(Z(k));
            zdscal(n, s, z);
            ynorm *= s;
        }
    }
    ynorm *= NormaliseEstimate(n, z);

    // U z = v
    for (int32_t k = n; k >= 1; --k) {
        LimitEstimateElement(n, z, k, cabs1(A(k, k)), ynorm);
        Z(k) = cabs1(A(k, k)) != 0.0 ? Div(Z(k), A(k, k)) : kOne;
        const int32_t lm = AboveCount(k, ml, mu);
        zaxpy(lm, Neg(Z(k)), &A(k - lm, k), &Z(k - lm));
    }
    ynorm *= NormaliseEstimate(n, z);

    return anorm != 0.0 ? ynorm / anorm : 0.0;
}

// det(1) * 10^det(2) from the diagonal of U and the row exchanges.
template <class View>
void Determinant(const View& A, int32_t n, const int32_t* ipvt, Complex* det) {
    det[0] = {1.0, 0.0};
    det[1] = {};
    for (int32_t i = 1; i <= n; ++i) {
        if (!MultiplyDeterminant(det, A(i, i), ipvt[i - 1] != i)) break;
    }
}

}  // namespace kelvora::linalg::lu
