#include "linalg/cholesky.h"

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "linalg/complex_arith.h"
#include "linalg/linpack_common.h"

namespace kelvora::linalg {

using namespace arith;

namespace {

// Finishes the exchange of positions k and target (k < target) of the Hermitian matrix
// whose upper triangle a holds, after the caller has moved the columns above row k, the
// diagonal elements and the element between them: the rest of rows k and target.
void ExchangeOffDiagonal(const ColumnMajor<Complex>& A, int32_t p, int32_t k, int32_t target) {
    for (int32_t j = k + 1; j <= p; ++j) {
        if (j < target) {
            const Complex t = Conj(A(k, j));
            A(k, j) = Conj(A(j, target));
            A(j, target) = t;
        } else if (j > target) {
            std::swap(A(k, j), A(target, j));
        }
    }
}

// Moves the initial elements (jpvt > 0) to the leading positions and the final ones
// (jpvt < 0) to the trailing positions. Returns the first and last free positions.
std::pair<int32_t, int32_t> ArrangeByKind(const ColumnMajor<Complex>& A, int32_t p, int32_t* jpvt) {
    auto J = [jpvt](int32_t k) -> int32_t& { return jpvt[k - 1]; };
    int32_t pl = 1;
    for (int32_t k = 1; k <= p; ++k) {
        const bool initial = J(k) > 0;
        const bool final = J(k) < 0;
        J(k) = final ? -k : k;
        if (!initial) continue;
        if (k != pl) {
            zswap(pl - 1, &A(1, k), &A(1, pl));
            std::swap(A(k, k), A(pl, pl));
            A(pl, k) = Conj(A(pl, k));
            ExchangeOffDiagonal(A, p, pl, k);
            J(k) = J(pl);
            J(pl) = k;
        }
        ++pl;
    }
    int32_t pu = p;
    for (int32_t k = p; k >= pl; --k) {
        if (J(k) >= 0) continue;
        J(k) = -J(k);
        if (pu != k) {
            zswap(k - 1, &A(1, k), &A(1, pu));
            std::swap(A(k, k), A(pu, pu));
            A(k, pu) = Conj(A(k, pu));
            ExchangeOffDiagonal(A, p, k, pu);
            std::swap(J(k), J(pu));
        }
        --pu;
    }
    return {pl, pu};
}

// Applies the rotation (c, s) to the neighbouring pair (u, v).
void Rotate(double c, Complex s, Complex& u, Complex& v) {
    const Complex t = Add(Scale(c, u), Mul(s, v));
    v = Sub(Scale(c, v), Mul(Conj(s), u));
    u = t;
}

}  // namespace

int32_t zchdc(Complex* a, int32_t lda, int32_t p, int32_t* jpvt, int32_t job) {
    std::vector<Complex> work(p);
    const ColumnMajor<Complex> A{a, lda};
    auto W = [&work](int32_t k) -> Complex& { return work[k - 1]; };
    // Without pivoting no position is free.
    int32_t pl = 1;
    int32_t pu = 0;
    if (job != 0) std::tie(pl, pu) = ArrangeByKind(A, p, jpvt);

    for (int32_t k = 1; k <= p; ++k) {
        // Pivot: the largest real diagonal among the free positions, the first of equals.
        double maxdia = A(k, k).re;
        int32_t maxl = k;
        if (pl <= k && k < pu) {
            for (int32_t l = k + 1; l <= pu; ++l) {
                if (A(l, l).re > maxdia) {
                    maxdia = A(l, l).re;
                    maxl = l;
                }
            }
        }
        if (maxdia <= 0.0) return k - 1;
        if (maxl != k) {
            zswap(k - 1, &A(1, k), &A(1, maxl));
            A(maxl, maxl) = A(k, k);
            A(k, k) = {maxdia, 0.0};
            std::swap(jpvt[maxl - 1], jpvt[k - 1]);
            A(k, maxl) = Conj(A(k, maxl));
            // Each element of the rest of rows k and maxl is read before column j is
            // reduced, so the exchange can be finished before the reduction starts.
            ExchangeOffDiagonal(A, p, k, maxl);
        }

        W(k) = {std::sqrt(A(k, k).re), 0.0};
        A(k, k) = W(k);
        for (int32_t j = k + 1; j <= p; ++j) {
            A(k, j) = Div(A(k, j), W(k));
            W(j) = Conj(A(k, j));
            zaxpy(j - k, Neg(A(k, j)), &W(k + 1), &A(k + 1, j));
        }
    }
    return p;
}

void zchud(Complex* r, int32_t ldr, int32_t p, const Complex* x, Complex* z, int32_t ldz,
           int32_t nz, const Complex* y, double* rho, double* c, Complex* s) {
    const ColumnMajor<Complex> R{r, ldr};
    const ColumnMajor<Complex> Zm{z, ldz};
    // Rotations that fold the new row into R, column by column.
    for (int32_t j = 1; j <= p; ++j) {
        Complex xj = x[j - 1];
        for (int32_t i = 1; i <= j - 1; ++i) Rotate(c[i - 1], s[i - 1], R(i, j), xj);
        zrotg(R(j, j), xj, c[j - 1], s[j - 1]);
    }
    // The same rotations on z; what is left of y adds to the residual norm.
    for (int32_t j = 1; j <= nz; ++j) {
        Complex zeta = y[j - 1];
        for (int32_t i = 1; i <= p; ++i) Rotate(c[i - 1], s[i - 1], Zm(i, j), zeta);
        const double azeta = Modulus(zeta);
        if (azeta != 0.0 && rho[j - 1] >= 0.0) {
            const double scale = azeta + rho[j - 1];
            const double a = rho[j - 1] / scale;
            const double b = azeta / scale;
            rho[j - 1] = scale * std::sqrt(a * a + b * b);
        }
    }
}

int32_t zchdd(Complex* r, int32_t ldr, int32_t p, const Complex* x, Complex* z, int32_t ldz,
              int32_t nz, const Complex* y, double* rho, double* c, Complex* s) {
    const ColumnMajor<Complex> R{r, ldr};
    const ColumnMajor<Complex> Zm{z, ldz};
    auto S = [s](int32_t i) -> Complex& { return s[i - 1]; };

    // R^H s = conj(x)
    S(1) = Div(Conj(x[0]), Conj(R(1, 1)));
    for (int32_t j = 2; j <= p; ++j)
        S(j) = Div(Sub(Conj(x[j - 1]), zdotc(j - 1, &R(1, j), s)), Conj(R(j, j)));
    double norm = dznrm2(p, s);
    if (norm >= 1.0) return -1;

    // Rotations that bring (s, alpha) to (0, 1), last element first.
    double alpha = std::sqrt(1.0 - norm * norm);
    for (int32_t i = p; i >= 1; --i) {
        const double scale = alpha + Modulus(S(i));
        const double a = alpha / scale;
        const Complex b = {S(i).re / scale, S(i).im / scale};
        norm = std::sqrt(a * a + b.re * b.re + b.im * b.im);
        c[i - 1] = a / norm;
        S(i) = {b.re / norm, -b.im / norm};
        alpha = scale * norm;
    }
    for (int32_t j = 1; j <= p; ++j) {
        Complex xx = {};
        for (int32_t i = j; i >= 1; --i) {
            const Complex t = Add(Scale(c[i - 1], xx), Mul(S(i), R(i, j)));
            R(i, j) = Sub(Scale(c[i - 1], R(i, j)), Mul(Conj(S(i)), xx));
            xx = t;
        }
    }

    int32_t info = 0;
    for (int32_t j = 1; j <= nz; ++j) {
        Complex zeta = y[j - 1];
        for (int32_t i = 1; i <= p; ++i) {
            const double ci = c[i - 1];
            const Complex numerator = Sub(Zm(i, j), Mul(Conj(S(i)), zeta));
            Zm(i, j) = {numerator.re / ci, numerator.im / ci};
            zeta = Sub(Scale(ci, zeta), Mul(S(i), Zm(i, j)));
        }
        const double azeta = Modulus(zeta);
        if (azeta > rho[j - 1]) {
            info = 1;
            rho[j - 1] = -1.0;
        } else if (azeta != 0.0) {
            // With nothing to remove the norm stays as it is; a zero norm would
            // otherwise become 0 * sqrt(1 - (0 / 0)^2), NaN.
            const double ratio = azeta / rho[j - 1];
            rho[j - 1] = rho[j - 1] * std::sqrt(1.0 - ratio * ratio);
        }
    }
    return info;
}

void zchex(Complex* r, int32_t ldr, int32_t p, int32_t k, int32_t l, Complex* z, int32_t ldz,
           int32_t nz, double* c, Complex* s, int32_t job) {
    const ColumnMajor<Complex> R{r, ldr};
    const ColumnMajor<Complex> Zm{z, ldz};
    auto S = [s](int32_t i) -> Complex& { return s[i - 1]; };
    auto Cc = [c](int32_t i) -> double& { return c[i - 1]; };
    const int32_t lmk = l - k;

    if (job == 1) {
        // Right shift: column l moves to position k, columns k..l-1 one to the right.
        for (int32_t i = 1; i <= l; ++i) S(i) = R(l + 1 - i, l);
        for (int32_t j = l - 1; j >= k; --j) {
            for (int32_t i = 1; i <= j; ++i) R(i, j + 1) = R(i, j);
            R(j + 1, j + 1) = {};
        }
        for (int32_t i = 1; i <= k - 1; ++i) R(i, k) = S(l + 1 - i);
        // Rotations that reduce the moved column's rows k..l to its row k, bottom up.
        Complex t = S(1);
        for (int32_t i = 1; i <= lmk; ++i) {
            zrotg(S(i + 1), t, Cc(i), S(i));
            t = S(i + 1);
        }
        R(k, k) = t;
        for (int32_t j = k + 1; j <= p; ++j) {
            for (int32_t ii = imax(1, l - j + 1); ii <= lmk; ++ii) {
                const int32_t i = l - ii;
                Rotate(Cc(ii), S(ii), R(i, j), R(i + 1, j));
            }
        }
        for (int32_t j = 1; j <= nz; ++j) {
            for (int32_t ii = 1; ii <= lmk; ++ii) {
                const int32_t i = l - ii;
                Rotate(Cc(ii), S(ii), Zm(i, j), Zm(i + 1, j));
            }
        }
        return;
    }

    // Left shift: column k moves to position l, columns k+1..l one to the left; the
    // sub-diagonal elements this leaves are kept in s until they are rotated away.
    for (int32_t i = 1; i <= k; ++i) S(lmk + i) = R(i, k);
    for (int32_t j = k; j <= l - 1; ++j) {
        for (int32_t i = 1; i <= j; ++i) R(i, j) = R(i, j + 1);
        S(j - k + 1) = R(j + 1, j + 1);
    }
    for (int32_t i = 1; i <= k; ++i) R(i, l) = S(lmk + i);
    for (int32_t i = k + 1; i <= l; ++i) R(i, l) = {};
    for (int32_t j = k; j <= p; ++j) {
        if (j != k) {
            for (int32_t i = k; i <= imin(j - 1, l - 1); ++i) {
                const int32_t ii = i - k + 1;
                Rotate(Cc(ii), S(ii), R(i, j), R(i + 1, j));
            }
        }
        if (j < l) zrotg(R(j, j), S(j - k + 1), Cc(j - k + 1), S(j - k + 1));
    }
    for (int32_t j = 1; j <= nz; ++j) {
        for (int32_t i = k; i <= l - 1; ++i)
            Rotate(Cc(i - k + 1), S(i - k + 1), Zm(i, j), Zm(i + 1, j));
    }
}

}  // namespace kelvora::linalg
