#include "linalg/band_matrix.h"

#include <utility>
#include <vector>

#include "linalg/complex_arith.h"
#include "linalg/linpack_common.h"
#include "linalg/lu_factor_steps.h"

namespace kelvora::linalg {

using namespace arith;

int32_t zgbfa(Complex* abd, int32_t lda, int32_t n, int32_t ml, int32_t mu, int32_t* ipvt) {
    if (n < 1) return 0;  // the last step reads abd(m, n)
    const int32_t m = ml + mu + 1;
    const ColumnMajor<Complex> B{abd, lda};  // addressed by band row
    int32_t info = 0;

    // Clear the fill-in rows of the first columns; later ones are cleared step by step.
    const int32_t lastPreset = imin(n, m) - 1;
    for (int32_t jz = mu + 2; jz <= lastPreset; ++jz)
        for (int32_t i = m + 1 - jz; i <= ml; ++i) B(i, jz) = {};
    int32_t jz = lastPreset;
    int32_t ju = 0;

    for (int32_t k = 1; k <= n - 1; ++k) {
        ++jz;
        if (jz <= n)
            for (int32_t i = 1; i <= ml; ++i) B(i, jz) = {};

        const int32_t lm = imin(ml, n - k);
        int32_t l = izamax(lm + 1, &B(m, k)) + m - 1;
        ipvt[k - 1] = l + k - m;
        if (cabs1(B(l, k)) == 0.0) {  // nothing to eliminate in this column
            info = k;
            continue;
        }
        if (l != m) std::swap(B(l, k), B(m, k));
        zscal(lm, lu::NegatedReciprocal(B(m, k)), &B(m + 1, k));

        // Row elimination with column indexing: row l of the matrix moves up one band
        // row per column to the right.
        ju = lu::ReachOfStep(ju, mu, ipvt[k - 1], n);
        int32_t mm = m;
        for (int32_t j = k + 1; j <= ju; ++j) {
            --l;
            --mm;
            const Complex t = B(l, j);
            if (l != mm) {
                B(l, j) = B(mm, j);
                B(mm, j) = t;
            }
            zaxpy(lm, t, &B(m + 1, k), &B(mm + 1, j));
        }
    }
    ipvt[n - 1] = n;
    if (cabs1(B(m, n)) == 0.0) info = n;
    return info;
}

double zgbco(Complex* abd, int32_t lda, int32_t n, int32_t ml, int32_t mu, int32_t* ipvt) {
    if (n < 1) return 0.0;
    std::vector<Complex> work(n);
    const int32_t m = ml + mu + 1;
    const ColumnMajor<Complex> B{abd, lda};  // addressed by band row

    // 1-norm over the band: column j holds l elements from band row is.
    double anorm = 0.0;
    int32_t l = ml + 1;
    int32_t is = l + mu;
    for (int32_t j = 1; j <= n; ++j) {
        anorm = dmax(anorm, dzasum(l, &B(is, j)));
        if (is > ml + 1) --is;
        if (j <= mu) ++l;
        if (j >= n - ml) --l;
    }
    zgbfa(abd, lda, n, ml, mu, ipvt);
    const BandColumns<Complex> A{abd, lda, m};
    return lu::EstimateReciprocalCondition(A, n, ml, mu, ipvt, anorm, work.data());
}

void zgbsl(const Complex* abd, int32_t lda, int32_t n, int32_t ml, int32_t mu, const int32_t* ipvt,
           Complex* b, int32_t job) {
    lu::Solve(BandColumns<const Complex>{abd, lda, ml + mu + 1}, n, ml, mu, ipvt, b, job);
}

void zgbdi(const Complex* abd, int32_t lda, int32_t n, int32_t ml, int32_t mu, const int32_t* ipvt,
           Complex* det) {
    lu::Determinant(BandColumns<const Complex>{abd, lda, ml + mu + 1}, n, ipvt, det);
}

int32_t zgtsl(int32_t n, Complex* c, Complex* d, Complex* e, Complex* b) {
    if (n < 1) return 0;  // the steps below read d(1) and c(n)
    auto C = [c](int32_t k) -> Complex& { return c[k - 1]; };
    auto D = [d](int32_t k) -> Complex& { return d[k - 1]; };
    auto E = [e](int32_t k) -> Complex& { return e[k - 1]; };
    auto B = [b](int32_t k) -> Complex& { return b[k - 1]; };

    // From here on row k is held as c(k) (its pivot column), d(k) and e(k) (the two
    // columns after it).
    C(1) = D(1);
    if (n >= 2) {
        D(1) = E(1);
        E(1) = {};
        E(n) = {};
        for (int32_t k = 1; k <= n - 1; ++k) {
            if (cabs1(C(k + 1)) >= cabs1(C(k))) {
                std::swap(C(k), C(k + 1));
                std::swap(D(k), D(k + 1));
                std::swap(E(k), E(k + 1));
                std::swap(B(k), B(k + 1));
            }
            if (cabs1(C(k)) == 0.0) return k;
            const Complex t = Neg(Div(C(k + 1), C(k)));
            C(k + 1) = Add(D(k + 1), Mul(t, D(k)));
            D(k + 1) = Add(E(k + 1), Mul(t, E(k)));
            E(k + 1) = {};
            B(k + 1) = Add(B(k + 1), Mul(t, B(k)));
        }
    }
    if (cabs1(C(n)) == 0.0) return n;

    B(n) = Div(B(n), C(n));
    if (n >= 2) {
        B(n - 1) = Div(Sub(B(n - 1), Mul(D(n - 1), B(n))), C(n - 1));
        for (int32_t k = n - 2; k >= 1; --k)
            B(k) = Div(Sub(Sub(B(k), Mul(D(k), B(k + 1))), Mul(E(k), B(k + 2))), C(k));
    }
    return 0;
}

}  // namespace kelvora::linalg
