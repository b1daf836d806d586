/*
 * Factors a square complex matrix in place, then answers questions from the factors. zgefa or
 * zgeco must run first, and zgesl and zgedi need both the overwritten array and its pivots. An
 * inverse from zgedi replaces the factors, so any zgesl call has to come before it.
 */
#include "linalg/general_matrix.h"

#include <utility>
#include <vector>

#include "linalg/complex_arith.h"
#include "linalg/linpack_common.h"
#include "linalg/lu_factor_steps.h"

namespace kelvora::linalg {

using namespace arith;

int32_t zgefa(Complex* a, int32_t lda, int32_t n, int32_t* ipvt) {
    if (n < 1) return 0;  // every step below reads a(n, n)
    const ColumnMajor<Complex> A{a, lda};
    int32_t info = 0;
    for (int32_t k = 1; k <= n - 1; ++k) {
        // izamax counts from 1 at row k: with k = 2, a result of 3 means row 4.
        const int32_t l = izamax(n - k + 1, &A(k, k)) + k - 1;
        ipvt[k - 1] = l;
        if (cabs1(A(l, k)) == 0.0) {  // nothing to eliminate in this column
            info = k;
            continue;
        }
        if (l != k) std::swap(A(l, k), A(k, k));
        zscal(n - k, lu::NegatedReciprocal(A(k, k)), &A(k + 1, k));
        for (int32_t j = k + 1; j <= n; ++j) {
            const Complex t = A(l, j);
            // Only columns from k on are exchanged; multipliers of earlier steps keep their rows.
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
    const ColumnMajor<Complex> A{a, lda};

    double anorm = 0.0;
    // Taken before zgefa overwrites the columns.
    for (int32_t j = 1; j <= n; ++j) anorm = dmax(anorm, dzasum(n, &A(1, j)));
    zgefa(a, lda, n, ipvt);
    return lu::EstimateReciprocalCondition(A, n, n - 1, n - 1, ipvt, anorm, work.data());
}

void zgesl(const Complex* a, int32_t lda, int32_t n, const int32_t* ipvt, Complex* b, int32_t job) {
    lu::Solve(ColumnMajor<const Complex>{a, lda}, n, n - 1, n - 1, ipvt, b, job);
}

void zgedi(Complex* a, int32_t lda, int32_t n, const int32_t* ipvt, Complex* det, int32_t job) {
    const ColumnMajor<Complex> A{a, lda};
    // Comes first because the inversion below overwrites the diagonal of U.
    if (job / 10 != 0) lu::Determinant(A, n, ipvt, det);
    if (job % 10 == 0) return;

    std::vector<Complex> work(n);
    InvertUpperTriangle(A, n);
    // U^-1 L^-1, undoing the row exchanges as column exchanges
    for (int32_t k = n - 1; k >= 1; --k) {
        for (int32_t i = k + 1; i <= n; ++i) {
            // Saves the negated multipliers, since column k is about to receive inverse values.
            work[i - 1] = A(i, k);
            A(i, k) = {};
        }
        // Columns right of k are already final, hence the descending k.
        for (int32_t j = k + 1; j <= n; ++j) zaxpy(n, work[j - 1], &A(1, j), &A(1, k));
        const int32_t l = ipvt[k - 1];
        if (l != k) zswap(n, &A(1, k), &A(1, l));
    }
}

}  // namespace kelvora::linalg
