/*
 * Ties the same diagonal-pivoting templates to packed storage, where the view needs no leading
 * dimension. zhpfa or zhpco must fill ap and kpvt before zhpsl or zhpdi reads them; zhpdi can
 * replace those factors, so solves come first.
 */
#include "linalg/hermitian_packed.h"

#include "linalg/diagonal_pivoting.h"

namespace kelvora::linalg {

using pivoting::HermitianKind;
using pivoting::PackedStorage;

int32_t zhpfa(Complex* ap, int32_t n, int32_t* kpvt) {
    return pivoting::Factor<HermitianKind>(PackedStorage<Complex>{ap}, n, kpvt,
                                           pivoting::FirstTest::kAtLeast);
}

double zhpco(Complex* ap, int32_t n, int32_t* kpvt) {
    // The callable overwrites ap with the factors and drops zhpfa's result.
    return pivoting::EstimateCondition<HermitianKind>(PackedStorage<Complex>{ap}, n, kpvt,
                                                      [&] { zhpfa(ap, n, kpvt); });
}

void zhpsl(const Complex* ap, int32_t n, const int32_t* kpvt, Complex* b) {
    pivoting::Solve<HermitianKind>(PackedStorage<const Complex>{ap}, n, kpvt, b);
}

void zhpdi(Complex* ap, int32_t n, const int32_t* kpvt, double* det, int32_t* inert, int32_t job) {
    pivoting::HermitianResults(PackedStorage<Complex>{ap}, n, kpvt, det, inert, job);
}

}  // namespace kelvora::linalg
