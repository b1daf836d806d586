/*
 * Ties the diagonal-pivoting templates to the Hermitian kind in full storage; each routine wraps a
 * and lda in a view and forwards the call. zhifa or zhico has to run first, because zhisl and
 * zhidi work from the a and kpvt it leaves.
 */
#include "linalg/hermitian_indefinite.h"

#include "linalg/diagonal_pivoting.h"

namespace kelvora::linalg {

using pivoting::FullStorage;
using pivoting::HermitianKind;

int32_t zhifa(Complex* a, int32_t lda, int32_t n, int32_t* kpvt) {
    return pivoting::Factor<HermitianKind>(FullStorage<Complex>{a, lda}, n, kpvt,
                                           pivoting::FirstTest::kAtLeast);
}

double zhico(Complex* a, int32_t lda, int32_t n, int32_t* kpvt) {
    // Passing the factorisation as a callable lets the estimator choose when a is overwritten.
    return pivoting::EstimateCondition<HermitianKind>(FullStorage<Complex>{a, lda}, n, kpvt,
                                                      [&] { zhifa(a, lda, n, kpvt); });
}

void zhisl(const Complex* a, int32_t lda, int32_t n, const int32_t* kpvt, Complex* b) {
    pivoting::Solve<HermitianKind>(FullStorage<const Complex>{a, lda}, n, kpvt, b);
}

void zhidi(Complex* a, int32_t lda, int32_t n, const int32_t* kpvt, double* det, int32_t* inert,
           int32_t job) {
    pivoting::HermitianResults(FullStorage<Complex>{a, lda}, n, kpvt, det, inert, job);
}

}  // namespace kelvora::linalg
