#include "linalg/complex_svd.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "linalg/complex_arith.h"

namespace kelvora::linalg {

using namespace arith;

namespace {

// QR sweeps allowed without a new singular value converging.
constexpr int kMaxSweeps = 30;

constexpr Complex kOne = {1.0, 0.0};
constexpr Complex kMinusOne = {-1.0, 0.0};

// The arguments of one decomposition with 1-based element access. Every test in the
// decomposition compares values exactly; there is no tolerance constant.
struct Svd {
    Complex* x;
    int32_t ldx;
    int32_t n;
    int32_t p;
    Complex* s;
    Complex* e;
    Complex* u;
    int32_t ldu;
    Complex* v;
    int32_t ldv;
    bool wantu;
    bool wantv;
    int32_t ncu;  // columns of u to generate
    int32_t nct;  // columns reduced by left transformations
    int32_t nrt;  // rows reduced by right transformations
    std::vector<Complex> work;

    Complex& X(int32_t i, int32_t j) { return x[(i - 1) + static_cast<ptrdiff_t>(j - 1) * ldx]; }
    Complex& U(int32_t i, int32_t j) { return u[(i - 1) + static_cast<ptrdiff_t>(j - 1) * ldu]; }
    Complex& V(int32_t i, int32_t j) { return v[(i - 1) + static_cast<ptrdiff_t>(j - 1) * ldv]; }
    Complex& S(int32_t i) { return s[i - 1]; }
    Complex& E(int32_t i) { return e[i - 1]; }
    Complex& W(int32_t i) { return work[i - 1]; }
};

// -dot / pivot: the weight that makes a Householder reflection act on one column.
Complex ReflectionWeight(int32_t count, Complex* pivotColumn, Complex* column) {
    return Div(Neg(zdotc(count, pivotColumn, column)), *pivotColumn);
}

void SetUnitColumn(Complex* column, int32_t rows, int32_t k) {
    for (int32_t i = 0; i < rows; ++i) column[i] = {};
    column[k - 1] = kOne;
}

// Householder transformations from the left (columns) and the right (rows) bring x to
// upper bidiagonal form: diagonal in s, super-diagonal in e.
void ReduceToBidiagonal(Svd& d) {
    const int32_t lu = imax(d.nct, d.nrt);
    for (int32_t l = 1; l <= lu; ++l) {
        const int32_t lp1 = l + 1;
        if (l <= d.nct) {
            d.S(l) = {dznrm2(d.n - l + 1, &d.X(l, l)), 0.0};
            if (cabs1(d.S(l)) != 0.0) {
                if (cabs1(d.X(l, l)) != 0.0) d.S(l) = csign2(d.S(l), d.X(l, l));
                zscal(d.n - l + 1, Div(kOne, d.S(l)), &d.X(l, l));
                d.X(l, l) = Add(kOne, d.X(l, l));
            }
            d.S(l) = Neg(d.S(l));
        }
        for (int32_t j = lp1; j <= d.p; ++j) {
            if (l <= d.nct && cabs1(d.S(l)) != 0.0) {
                const Complex t = ReflectionWeight(d.n - l + 1, &d.X(l, l), &d.X(l, j));
                zaxpy(d.n - l + 1, t, &d.X(l, l), &d.X(l, j));
            }
            // Row l goes to e for the right transformation below.
            d.E(j) = Conj(d.X(l, j));
        }
        if (d.wantu && l <= d.nct) {
            for (int32_t i = l; i <= d.n; ++i) d.U(i, l) = d.X(i, l);
        }
        if (l > d.nrt) continue;
        d.E(l) = {dznrm2(d.p - l, &d.E(lp1)), 0.0};
        if (cabs1(d.E(l)) != 0.0) {
            if (cabs1(d.E(lp1)) != 0.0) d.E(l) = csign2(d.E(l), d.E(lp1));
            zscal(d.p - l, Div(kOne, d.E(l)), &d.E(lp1));
            d.E(lp1) = Add(kOne, d.E(lp1));
        }
        d.E(l) = Neg(Conj(d.E(l)));
        if (lp1 <= d.n && cabs1(d.E(l)) != 0.0) {
            for (int32_t i = lp1; i <= d.n; ++i) d.W(i) = {};
            for (int32_t j = lp1; j <= d.p; ++j) zaxpy(d.n - l, d.E(j), &d.X(lp1, j), &d.W(lp1));
            for (int32_t j = lp1; j <= d.p; ++j) {
                const Complex weight = Conj(Div(Neg(d.E(j)), d.E(lp1)));
                zaxpy(d.n - l, weight, &d.W(lp1), &d.X(lp1, j));
            }
        }
        if (d.wantv) {
            for (int32_t i = lp1; i <= d.p; ++i) d.V(i, l) = d.E(i);
        }
    }
}

// Completes the bidiagonal of order m = min(p, n + 1) and returns m.
int32_t SetUpFinalBidiagonal(Svd& d) {
    const int32_t m = imin(d.p, d.n + 1);
    const int32_t nctp1 = d.nct + 1;
    const int32_t nrtp1 = d.nrt + 1;
    if (d.nct < d.p) d.S(nctp1) = d.X(nctp1, nctp1);
    if (d.n < m) d.S(m) = {};
    if (nrtp1 < m) d.E(nrtp1) = d.X(nrtp1, m);
    d.E(m) = {};
    return m;
}

// Accumulates the left transformations into u, last first.
void GenerateLeftVectors(Svd& d) {
    for (int32_t j = d.nct + 1; j <= d.ncu; ++j) SetUnitColumn(&d.U(1, j), d.n, j);
    for (int32_t l = d.nct; l >= 1; --l) {
        if (cabs1(d.S(l)) == 0.0) {
            SetUnitColumn(&d.U(1, l), d.n, l);
            continue;
        }
        for (int32_t j = l + 1; j <= d.ncu; ++j) {
            const Complex t = ReflectionWeight(d.n - l + 1, &d.U(l, l), &d.U(l, j));
            zaxpy(d.n - l + 1, t, &d.U(l, l), &d.U(l, j));
        }
        zscal(d.n - l + 1, kMinusOne, &d.U(l, l));
        d.U(l, l) = Add(kOne, d.U(l, l));
        for (int32_t i = 1; i < l; ++i) d.U(i, l) = {};
    }
}

// Accumulates the right transformations into v, last first.
void GenerateRightVectors(Svd& d) {
    for (int32_t l = d.p; l >= 1; --l) {
        if (l <= d.nrt && cabs1(d.E(l)) != 0.0) {
            for (int32_t j = l + 1; j <= d.p; ++j) {
                const Complex t = ReflectionWeight(d.p - l, &d.V(l + 1, l), &d.V(l + 1, j));
                zaxpy(d.p - l, t, &d.V(l + 1, l), &d.V(l + 1, j));
            }
        }
        SetUnitColumn(&d.V(1, l), d.p, l);
    }
}

// Turns the complex bidiagonal into a real one, moving the phases into u and v.
void MakeBidiagonalReal(Svd& d, int32_t m) {
    for (int32_t i = 1; i <= m; ++i) {
        if (cabs1(d.S(i)) != 0.0) {
            const Complex t = {Modulus(d.S(i)), 0.0};
            const Complex r = Div(d.S(i), t);
            d.S(i) = t;
            if (i < m) d.E(i) = Div(d.E(i), r);
            if (d.wantu) zscal(d.n, r, &d.U(1, i));
        }
        if (i == m) break;
        if (cabs1(d.E(i)) != 0.0) {
            const Complex t = {Modulus(d.E(i)), 0.0};
            const Complex r = Div(t, d.E(i));
            d.E(i) = t;
            d.S(i + 1) = Mul(d.S(i + 1), r);
            if (d.wantv) zscal(d.p, r, &d.V(1, i + 1));
        }
    }
}

// Kase 1: s(m) is negligible; chase e(m - 1) out with rotations on the right.
void DeflateLast(Svd& d, int32_t l, int32_t m) {
    double f = d.E(m - 1).re;
    d.E(m - 1) = {};
    for (int32_t k = m - 1; k >= l; --k) {
        double t1 = d.S(k).re;
        double cs, sn;
        drotg(t1, f, cs, sn);
        d.S(k) = {t1, 0.0};
        if (k != l) {
            f = -sn * d.E(k - 1).re;
            d.E(k - 1) = Scale(cs, d.E(k - 1));
        }
        if (d.wantv) zdrot(d.p, &d.V(1, k), &d.V(1, m), cs, sn);
    }
}

// Kase 2: s(l - 1) is negligible; split off e(l - 1) with rotations on the left.
void SplitAt(Svd& d, int32_t l, int32_t m) {
    double f = d.E(l - 1).re;
    d.E(l - 1) = {};
    for (int32_t k = l; k <= m; ++k) {
        double t1 = d.S(k).re;
        double cs, sn;
        drotg(t1, f, cs, sn);
        d.S(k) = {t1, 0.0};
        f = -sn * d.E(k).re;
        d.E(k) = Scale(cs, d.E(k));
        if (d.wantu) zdrot(d.n, &d.U(1, k), &d.U(1, l - 1), cs, sn);
    }
}

// Kase 3: one implicitly shifted QR sweep over the block l..m.
void QrSweep(Svd& d, int32_t l, int32_t m) {
    const double scale =
        dmax(dmax(dmax(dmax(Modulus(d.S(m)), Modulus(d.S(m - 1))), Modulus(d.E(m - 1))),
                  Modulus(d.S(l))),
             Modulus(d.E(l)));
    const double sm = d.S(m).re / scale;
    const double smm1 = d.S(m - 1).re / scale;
    const double emm1 = d.E(m - 1).re / scale;
    const double sl = d.S(l).re / scale;
    const double el = d.E(l).re / scale;
    const double b = ((smm1 + sm) * (smm1 - sm) + emm1 * emm1) * 0.5;
    const double c = (sm * emm1) * (sm * emm1);
    double shift = 0.0;
    if (b != 0.0 || c != 0.0) {
        shift = std::sqrt(b * b + c);
        if (b < 0.0) shift = -shift;
        shift = c / (b + shift);
    }
    double f = (sl + sm) * (sl - sm) + shift;
    double g = sl * el;
    for (int32_t k = l; k <= m - 1; ++k) {
        double cs, sn;
        drotg(f, g, cs, sn);
        if (k != l) d.E(k - 1) = {f, 0.0};
        f = cs * d.S(k).re + sn * d.E(k).re;
        d.E(k) = Sub(Scale(cs, d.E(k)), Scale(sn, d.S(k)));
        g = sn * d.S(k + 1).re;
        d.S(k + 1) = Scale(cs, d.S(k + 1));
        if (d.wantv) zdrot(d.p, &d.V(1, k), &d.V(1, k + 1), cs, sn);
        drotg(f, g, cs, sn);
        d.S(k) = {f, 0.0};
        f = cs * d.E(k).re + sn * d.S(k + 1).re;
        d.S(k + 1) = Add(Scale(-sn, d.E(k)), Scale(cs, d.S(k + 1)));
        g = sn * d.E(k + 1).re;
        d.E(k + 1) = Scale(cs, d.E(k + 1));
        if (d.wantu && k < d.n) zdrot(d.n, &d.U(1, k), &d.U(1, k + 1), cs, sn);
    }
    d.E(m - 1) = {f, 0.0};
}

// Kase 4: s(l) has converged. Make it non-negative and move it down past smaller values
// (equal values keep the order in which they converged).
void SettleConverged(Svd& d, int32_t l, int32_t mm) {
    if (d.S(l).re < 0.0) {
        d.S(l) = Neg(d.S(l));
        if (d.wantv) zscal(d.p, kMinusOne, &d.V(1, l));
    }
    while (l != mm && d.S(l).re < d.S(l + 1).re) {
        std::swap(d.S(l), d.S(l + 1));
        if (d.wantv && l < d.p) zswap(d.p, &d.V(1, l), &d.V(1, l + 1));
        if (d.wantu && l < d.n) zswap(d.n, &d.U(1, l), &d.U(1, l + 1));
        ++l;
    }
}

// Diagonalises the real bidiagonal of order m; returns 0 or the order left when the
// sweep limit was reached.
int Diagonalise(Svd& d, int32_t m) {
    const int32_t mm = m;
    int sweeps = 0;
    while (m > 0) {
        if (sweeps >= kMaxSweeps) return m;
        // The largest l < m whose e(l) is negligible (0 when none).
        int32_t l = m - 1;
        for (; l >= 1; --l) {
            const double test = Modulus(d.S(l)) + Modulus(d.S(l + 1));
            if (test + Modulus(d.E(l)) == test) {
                d.E(l) = {};
                break;
            }
        }
        int kase;
        if (l == m - 1) {
            kase = 4;
        } else {
            int32_t ls = m;
            for (; ls > l; --ls) {
                double test = 0.0;
                if (ls != m) test += Modulus(d.E(ls));
                if (ls != l + 1) test += Modulus(d.E(ls - 1));
                if (test + Modulus(d.S(ls)) == test) {
                    d.S(ls) = {};
                    break;
                }
            }
            if (ls == l) {
                kase = 3;
            } else if (ls == m) {
                kase = 1;
            } else {
                kase = 2;
                l = ls;
            }
        }
        ++l;
        switch (kase) {
            case 1:
                DeflateLast(d, l, m);
                break;
            case 2:
                SplitAt(d, l, m);
                break;
            case 3:
                QrSweep(d, l, m);
                ++sweeps;
                break;
            default:
                SettleConverged(d, l, mm);
                sweeps = 0;
                --m;
                break;
        }
    }
    return 0;
}

}  // namespace

int zsvdc(Complex* x, int32_t ldx, int32_t n, int32_t p, Complex* s, Complex* e, Complex* u,
          int32_t ldu, Complex* v, int32_t ldv, int32_t job) {
    if (n < 1 || p < 1) return 0;  // nothing to decompose
    Svd d{x, ldx, n, p, s, e, u, ldu, v, ldv, false, false, n, 0, 0, {}};
    const int32_t jobu = (job % 100) / 10;
    d.wantu = jobu != 0;
    d.wantv = job % 10 != 0;
    if (jobu > 1) d.ncu = imin(n, p);
    d.work.assign(n > 0 ? static_cast<size_t>(n) : 0, Complex{});
    d.nct = imin(n - 1, p);
    d.nrt = imax(0, imin(p - 2, n));

    ReduceToBidiagonal(d);
    const int32_t m = SetUpFinalBidiagonal(d);
    if (d.wantu) GenerateLeftVectors(d);
    if (d.wantv) GenerateRightVectors(d);
    MakeBidiagonalReal(d, m);
    return Diagonalise(d, m);
}

}  // namespace kelvora::linalg
