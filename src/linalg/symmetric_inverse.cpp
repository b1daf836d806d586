/*
 * Passes full and packed symmetric matrices to the shared condition estimate, determinant and
 * inverse templates; the estimates factor the matrix in place on the way, so their output feeds
 * the result functions directly.
 */
#include "linalg/symmetric_inverse.h"

#include "linalg/diagonal_pivoting.h"
#include "linalg/symmetric_indefinite.h"

namespace kelvora::linalg {

using pivoting::FullStorage;
using pivoting::PackedStorage;
using pivoting::SymmetricKind;

double zsico(Complex* a, int32_t lda, int32_t n, int32_t* kpvt) {
    // The factorisation goes in as a callable, so one estimator serves both storage forms. The
    // lambda captures by reference and must not outlive this call.
    return pivoting::EstimateCondition<SymmetricKind>(FullStorage<Complex>{a, lda}, n, kpvt,
                                                      [&] { zsifa(a, lda, n, kpvt); });
}

double zspco(Complex* ap, int32_t n, int32_t* kpvt) {
    return pivoting::EstimateCondition<SymmetricKind>(PackedStorage<Complex>{ap}, n, kpvt,
                                                      [&] { zspfa(ap, n, kpvt); });
}

void zsidi(Complex* a, int32_t lda, int32_t n, const int32_t* kpvt, Complex* det, int32_t job) {
    pivoting::SymmetricResults(FullStorage<Complex>{a, lda}, n, kpvt, det, job);
}

void zspdi(Complex* ap, int32_t n, const int32_t* kpvt, Complex* det, int32_t job) {
    pivoting::SymmetricResults(PackedStorage<Complex>{ap}, n, kpvt, det, job);
}

}  // namespace kelvora::linalg
