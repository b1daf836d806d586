/*
 * Binds the shared diagonal pivoting templates to complex symmetric matrices: each entry point
 * wraps its raw pointer in a full or packed view, so both forms run through the same factor and
 * solve templates.
 */
#include "linalg/symmetric_indefinite.h"

#include "linalg/diagonal_pivoting.h"

namespace kelvora::linalg {

using pivoting::FirstTest;
using pivoting::FullStorage;
using pivoting::PackedStorage;
using pivoting::SymmetricKind;

int32_t zsifa(Complex* a, int32_t lda, int32_t n, int32_t* kpvt) {
    return pivoting::Factor<SymmetricKind>(FullStorage<Complex>{a, lda}, n, kpvt,
                                           FirstTest::kGreater);
}

// On a tie this test and that of zsifa choose differently, so the two forms can give different
// pivots.
int32_t zspfa(Complex* ap, int32_t n, int32_t* kpvt) {
    return pivoting::Factor<SymmetricKind>(PackedStorage<Complex>{ap}, n, kpvt,
                                           FirstTest::kAtLeast);
}

void zsisl(const Complex* a, int32_t lda, int32_t n, const int32_t* kpvt, Complex* b) {
    pivoting::Solve<SymmetricKind>(FullStorage<const Complex>{a, lda}, n, kpvt, b);
}

void zspsl(const Complex* ap, int32_t n, const int32_t* kpvt, Complex* b) {
    pivoting::Solve<SymmetricKind>(PackedStorage<const Complex>{ap}, n, kpvt, b);
}

}  // namespace kelvora::linalg
