#include "linalg/general_matrix.h"

#include <utility>
#include <vector>

#include "linalg/complex_arith.h"
#include "linalg/linpack_common.h"

namespace kelvora::linalg {

using namespace arith;

namespace {

constexpr Complex kOne = {1.0, 0.0};
constexpr Complex kMinusOne = {-1.0, 0.0};

// Solves U^H w = e, the elements of e being +-1 chosen one after the other for the
// larger growth of the remaining elements of w; w is left in z.
void SolveUhWithGrowingRightSide(const ColumnMajor<Complex>& A, int32_t n, Complex* z) {
    auto Z = [z](int32_t k) -> Complex& { return z[k - 1]; };
    Complex ek = kOne;
    for (int32_t k = 1; k <= n; ++k) {
        if (cabs1(Z(k)) != 0.0) ek = csign1(ek, Neg(Z(k)));
        if (cabs1(Sub(ek, Z(k))) > cabs1(A(k, k))) {
            const double s = cabs1(A(k, k)) / cabs1(Sub(ek, Z(k)));
            zdscal(n, s, z);
            ek = Scale(s, ek);
        }
        Complex wk = Sub(ek, Z(k));
        Complex wkm = Sub(Neg(ek), Z(k));
        double s = cabs1(wk);
        double sm = cabs1(wkm);
        if (cabs1(A(k, k)) != 0.0) {
            wk = Div(wk, Conj(A(k, k)));
            wkm = Div(wkm, Conj(A(k, k)));
        } else {
            wk = kOne;
            wkm = kOne;
        }
        if (k < n) {
            for (int32_t j = k + 1; j <= n; ++j) {
                sm += cabs1(Add(Z(j), Mul(wkm, Conj(A(k, j)))));
                Z(j) = Add(Z(j), Mul(wk, Conj(A(k, j))));
                s += cabs1(Z(j));
            }
            if (s < sm) {
                const Complex t = Sub(wkm, wk);
                wk = wkm;
                for (int32_t j = k + 1; j <= n; ++j) Z(j) = Add(Z(j), Mul(t, Conj(A(k, j))));
            }
        }
        Z(k) = wk;
    }
}

}  // namespace

int32_t zgefa(Complex* a, int32_t lda, int32_t n, int32_t* ipvt) {
    if (n < 1) return 0;  // every step below reads a(n, n)
    const ColumnMajor<Complex> A{a, lda};
    int32_t info = 0;
    for (int32_t k = 1; k <= n - 1; ++k) {
        const int32_t l = izamax(n - k + 1, &A(k, k)) + k - 1;
        ipvt[k - 1] = l;
        if (cabs1(A(l, k)) == 0.0) {  // nothing to eliminate in this column
            info = k;
            continue;
        }
        if (l != k) std::swap(A(l, k), A(k, k));
        zscal(n - k, Div(kMinusOne, A(k, k)), &A(k + 1, k));
        for (int32_t j = k + 1; j <= n; ++j) {
            const Complex t = A(l, j);
            if (l != k) {
                A(l, j) = A(k, j);
                A(k, j) = t;
            }
            zaxpy(n - k, t, &A(k + 1, k), &A(k + 1, j));
        }
    }
    ipvt[n - 1] = n;
    if (cabs1(A(n, n)) == 0.0) info = n;
    return info;
}

double zgeco(Complex* a, int32_t lda, int32_t n, int32_t* ipvt) {
    if (n < 1) return 0.0;
    std::vector<Complex> work(n);
    Complex* z = work.data();
    auto Z = [z](int32_t k) -> Complex& { return z[k - 1]; };
    const ColumnMajor<Complex> A{a, lda};

    double anorm = 0.0;
    for (int32_t j = 1; j <= n; ++j) anorm = dmax(anorm, dzasum(n, &A(1, j)));
    zgefa(a, lda, n, ipvt);

    // |A^-1| is estimated as |z| / |y| with A^H y = e and A z = y.
    SolveUhWithGrowingRightSide(A, n, z);
    NormaliseEstimate(n, z);

    // L^H y = w
    for (int32_t k = n; k >= 1; --k) {
        if (k < n) Z(k) = Add(Z(k), zdotc(n - k, &A(k + 1, k), &Z(k + 1)));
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
        if (k < n) zaxpy(n - k, t, &A(k + 1, k), &Z(k + 1));
        if (cabs1(Z(k)) > 1.0) {
            const double s = 1.0 / cabs1(Z(k));
            zdscal(n, s, z);
            ynorm *= s;
        }
    }
    ynorm *= NormaliseEstimate(n, z);

    // U z = v, a zero pivot counting as 1
    for (int32_t k = n; k >= 1; --k) {
        LimitEstimateElement(n, z, k, cabs1(A(k, k)), ynorm);
        Z(k) = cabs1(A(k, k)) != 0.0 ? Div(Z(k), A(k, k)) : kOne;
        zaxpy(k - 1, Neg(Z(k)), &A(1, k), z);
    }
    ynorm *= NormaliseEstimate(n, z);

    return anorm != 0.0 ? ynorm / anorm : 0.0;
}

void zgesl(const Complex* a, int32_t lda, int32_t n, const int32_t* ipvt, Complex* b,
           int32_t job) {
    const ColumnMajor<const Complex> A{a, lda};
    auto B = [b](int32_t k) -> Complex& { return b[k - 1]; };
    if (job == 0) {
        // L y = b, then U x = y
        for (int32_t k = 1; k <= n - 1; ++k) {
            const int32_t l = ipvt[k - 1];
            const Complex t = B(l);
            if (l != k) {
                B(l) = B(k);
                B(k) = t;
            }
            zaxpy(n - k, t, &A(k + 1, k), &B(k + 1));
        }
        for (int32_t k = n; k >= 1; --k) {
            B(k) = Div(B(k), A(k, k));
            zaxpy(k - 1, Neg(B(k)), &A(1, k), b);
        }
        return;
    }
    // U^H y = b, then L^H x = y
    for (int32_t k = 1; k <= n; ++k) {
        const Complex t = zdotc(k - 1, &A(1, k), b);
        B(k) = Div(Sub(B(k), t), Conj(A(k, k)));
    }
    for (int32_t k = n - 1; k >= 1; --k) {
        B(k) = Add(B(k), zdotc(n - k, &A(k + 1, k), &B(k + 1)));
        const int32_t l = ipvt[k - 1];
        if (l != k) std::swap(B(l), B(k));
    }
}

void zgedi(Complex* a, int32_t lda, int32_t n, const int32_t* ipvt, Complex* det, int32_t job) {
    const ColumnMajor<Complex> A{a, lda};
    if (job / 10 != 0) {
        det[0] = kOne;
        det[1] = {};
        for (int32_t i = 1; i <= n; ++i) {
            if (!MultiplyDeterminant(det, A(i, i), ipvt[i - 1] != i)) break;
        }
    }
    if (job % 10 == 0) return;

    std::vector<Complex> work(n);
    InvertUpperTriangle(A, n);
    // U^-1 L^-1, undoing the row exchanges as column exchanges
    for (int32_t k = n - 1; k >= 1; --k) {
        for (int32_t i = k + 1; i <= n; ++i) {
            work[i - 1] = A(i, k);
            A(i, k) = {};
        }
        for (int32_t j = k + 1; j <= n; ++j) zaxpy(n, work[j - 1], &A(1, j), &A(1, k));
        const int32_t l = ipvt[k - 1];
        if (l != k) zswap(n, &A(1, k), &A(1, l));
    }
}

}  // namespace kelvora::linalg
