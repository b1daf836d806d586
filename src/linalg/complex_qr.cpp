#include "linalg/complex_qr.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "linalg/complex_arith.h"

namespace kelvora::linalg {

using namespace arith;

namespace {

constexpr Complex kOne = {1.0, 0.0};

// The arguments of one reduction with 1-based access.
struct Reduction {
    Complex* x;
    int32_t ldx;
    int32_t n;
    int32_t p;
    Complex* qraux;
    int32_t* jpvt;
    std::vector<Complex> work;  // the norms of the free columns as first computed
    int32_t pl = 1;             // free columns are pl..pu
    int32_t pu = 0;

    Complex& X(int32_t i, int32_t j) { return x[(i - 1) + static_cast<ptrdiff_t>(j - 1) * ldx]; }
    Complex* Column(int32_t j) { return &X(1, j); }
    Complex& Qraux(int32_t j) { return qraux[j - 1]; }
    Complex& Work(int32_t j) { return work[j - 1]; }
    int32_t& Jpvt(int32_t j) { return jpvt[j - 1]; }
};

// Moves the initial columns (jpvt > 0) to the front in their order and the final columns
// (jpvt < 0) to the back, and numbers jpvt by original column; leaves pl..pu the free ones.
void ArrangeColumns(Reduction& r) {
    for (int32_t j = 1; j <= r.p; ++j) {
        const bool initial = r.Jpvt(j) > 0;
        const bool final = r.Jpvt(j) < 0;
        r.Jpvt(j) = final ? -j : j;
        if (initial) {
            if (j != r.pl) zswap(r.n, r.Column(r.pl), r.Column(j));
            r.Jpvt(j) = r.Jpvt(r.pl);
            r.Jpvt(r.pl) = j;
            ++r.pl;
        }
    }
    r.pu = r.p;
    for (int32_t j = r.p; j >= 1; --j) {
        if (r.Jpvt(j) >= 0) continue;
        r.Jpvt(j) = -r.Jpvt(j);
        if (j != r.pu) {
            zswap(r.n, r.Column(r.pu), r.Column(j));
            std::swap(r.Jpvt(r.pu), r.Jpvt(j));
        }
        --r.pu;
    }
}

// Brings the free column of largest remaining norm among l..pu to position l; ties keep
// the earliest.
void BringLargestForward(Reduction& r, int32_t l) {
    double maxnrm = 0.0;
    int32_t maxj = l;
    for (int32_t j = l; j <= r.pu; ++j) {
        if (r.Qraux(j).re > maxnrm) {
            maxnrm = r.Qraux(j).re;
            maxj = j;
        }
    }
    if (maxj == l) return;
    zswap(r.n, r.Column(l), r.Column(maxj));
    r.Qraux(maxj) = r.Qraux(l);
    r.Work(maxj) = r.Work(l);
    std::swap(r.Jpvt(maxj), r.Jpvt(l));
}

// After step l, the norm of rows l+1..n of free column j follows from its norm over rows
// l..n and the element x(l, j) taken off. When cancellation has eaten most of the digits
// (the correction no longer shows against 1) the norm is computed afresh.
void DowndateNorm(Reduction& r, int32_t l, int32_t j) {
    const double r1 = Modulus(r.X(l, j)) / r.Qraux(j).re;
    double tt = dmax(1.0 - r1 * r1, 0.0);
    const Complex t = {tt, 0.0};
    const double r2 = r.Qraux(j).re / r.Work(j).re;
    tt = 1.0 + r2 * r2 * (tt * 0.05);
    if (tt == 1.0) {
        r.Qraux(j) = {dznrm2(r.n - l, &r.X(l + 1, j)), 0.0};
        r.Work(j) = r.Qraux(j);
    } else {
        r.Qraux(j) = Mul(r.Qraux(j), {std::sqrt(t.re), 0.0});  // sqrt of a real t >= 0
    }
}

// -dot / pivot: the multiple of the Householder vector that reflects a column.
Complex ReflectionMultiple(int32_t count, const Complex* vector, const Complex* column,
                           Complex pivot) {
    return Div(Neg(zdotc(count, vector, column)), pivot);
}

// Householder step l: reflects rows l..n of column l onto -nrmxl e_l and applies the
// reflection to the later columns.
void ReduceColumn(Reduction& r, int32_t l) {
    const int32_t count = r.n - l + 1;
    Complex& pivot = r.X(l, l);
    Complex nrmxl = {dznrm2(count, &pivot), 0.0};
    if (cabs1(nrmxl) == 0.0) return;
    if (cabs1(pivot) != 0.0) nrmxl = csign2(nrmxl, pivot);
    zscal(count, Div(kOne, nrmxl), &pivot);
    pivot = Add(kOne, pivot);
    for (int32_t j = l + 1; j <= r.p; ++j) {
        const Complex t = ReflectionMultiple(count, &pivot, &r.X(l, j), pivot);
        zaxpy(count, t, &pivot, &r.X(l, j));
        if (j >= r.pl && j <= r.pu && cabs1(r.Qraux(j)) != 0.0) DowndateNorm(r, l, j);
    }
    r.Qraux(l) = pivot;
    pivot = Neg(nrmxl);
}

// Applies the reflection of step j, whose vector is x(j..n, j) with qraux(j) as first
// element, to v(j..n).
void Reflect(Complex* x, int32_t ldx, int32_t n, const Complex* qraux, int32_t j, Complex* v) {
    Complex* column = &x[(j - 1) + static_cast<ptrdiff_t>(j - 1) * ldx];
    const Complex diagonal = *column;
    *column = qraux[j - 1];
    const int32_t count = n - j + 1;
    zaxpy(count, ReflectionMultiple(count, column, &v[j - 1], *column), column, &v[j - 1]);
    *column = diagonal;
}

}  // namespace

void zqrdc(Complex* x, int32_t ldx, int32_t n, int32_t p, Complex* qraux, int32_t* jpvt,
           int32_t job) {
    Reduction r{x, ldx, n, p, qraux, jpvt, std::vector<Complex>(p > 0 ? p : 0)};
    if (job != 0) ArrangeColumns(r);
    for (int32_t j = r.pl; j <= r.pu; ++j) {
        r.Qraux(j) = {dznrm2(n, r.Column(j)), 0.0};
        r.Work(j) = r.Qraux(j);
    }
    const int32_t steps = imin(n, p);
    for (int32_t l = 1; l <= steps; ++l) {
        if (r.pl <= l && l < r.pu) BringLargestForward(r, l);
        r.Qraux(l) = {};
        if (l == n) continue;  // a single row needs no reflection
        ReduceColumn(r, l);
    }
}

int zqrsl(Complex* x, int32_t ldx, int32_t n, int32_t k, const Complex* qraux, const Complex* y,
          Complex* qy, Complex* qty, Complex* b, Complex* rsd, Complex* xb, int32_t job) {
    const bool cqy = job / 10000 != 0;
    const bool cqty = job % 10000 != 0;
    const bool cb = (job % 1000) / 100 != 0;
    const bool cr = (job % 100) / 10 != 0;
    const bool cxb = job % 10 != 0;
    auto X = [x, ldx](int32_t i, int32_t j) -> Complex& {
        return x[(i - 1) + static_cast<ptrdiff_t>(j - 1) * ldx];
    };
    const int32_t ju = imin(k, n - 1);
    int info = 0;

    // One row (or no column): nothing to reflect.
    if (ju == 0) {
        if (cqy) qy[0] = y[0];
        if (cqty) qty[0] = y[0];
        if (cxb) xb[0] = y[0];
        if (cb && k >= 1) {
            if (cabs1(X(1, 1)) == 0.0)
                info = 1;
            else
                b[0] = Div(y[0], X(1, 1));
        }
        if (cr) rsd[0] = {};
        return info;
    }

    if (cqy) zcopy(n, y, 1, qy, 1);
    if (cqty) zcopy(n, y, 1, qty, 1);
    if (cqy) {
        for (int32_t j = ju; j >= 1; --j)
            if (cabs1(qraux[j - 1]) != 0.0) Reflect(x, ldx, n, qraux, j, qy);
    }
    if (cqty) {
        for (int32_t j = 1; j <= ju; ++j)
            if (cabs1(qraux[j - 1]) != 0.0) Reflect(x, ldx, n, qraux, j, qty);
    }

    if (cb) zcopy(k, qty, 1, b, 1);
    if (cxb) zcopy(k, qty, 1, xb, 1);
    if (cr && k < n) zcopy(n - k, &qty[k], 1, &rsd[k], 1);
    if (cxb)
        for (int32_t i = k; i < n; ++i) xb[i] = {};
    if (cr)
        for (int32_t i = 0; i < k; ++i) rsd[i] = {};

    // Back substitution with R for the coefficients.
    if (cb) {
        for (int32_t j = k; j >= 1; --j) {
            if (cabs1(X(j, j)) == 0.0) {
                info = j;
                break;
            }
            b[j - 1] = Div(b[j - 1], X(j, j));
            if (j != 1) zaxpy(j - 1, Neg(b[j - 1]), &X(1, j), b);
        }
    }

    // Residual and fitted values: Q times their parts of Q^H y.
    if (cr || cxb) {
        for (int32_t j = ju; j >= 1; --j) {
            if (cabs1(qraux[j - 1]) == 0.0) continue;
            if (cr) Reflect(x, ldx, n, qraux, j, rsd);
            if (cxb) Reflect(x, ldx, n, qraux, j, xb);
        }
    }
    return info;
}

}  // namespace kelvora::linalg
