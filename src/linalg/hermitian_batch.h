// Inverses of small Hermitian positive definite matrices, several at once:
// the beamformer inverts one spatial correlation matrix per frequency bin,
// hundreds of the same order in a row. The matrices of a batch lie side by
// side (lane l of element (i, j) at ((i * n + j) * kBatchLanes + l)), so every
// step runs on all lanes with one vector instruction. Each lane goes through
// the same operations in the same order, so its result does not depend on the
// other lanes or on the instruction set.
//
//   HermitianBatch b;
//   b.Load(lane, R);                 // for each matrix of the batch (order n)
//   b.Invert(n, lanes);              // b.ok[lane]: inverted and well conditioned
//   if (b.ok[lane]) b.Store(lane, inverse);
#pragma once

#include "linalg/matrix.h"

namespace kelvora::linalg {

constexpr int kBatchLanes = 4;
constexpr int kBatchMaxOrder = 16;

struct HermitianBatch {
    static constexpr int kValues = kBatchMaxOrder * kBatchMaxOrder * kBatchLanes;
    double re[kValues];  // the matrices, then their inverses
    double im[kValues];
    double norm[kBatchLanes];  // 1-norm (sum of |re| + |im| per column, the largest) of each input
    bool ok[kBatchLanes];
    double work[4][kValues];  // the Cholesky factor and its inverse (re, im each)

    // Element (i, j) (1-based) of `m` into lane `lane` (order n = m.rows).
    void Load(int lane, const Matrix& m);
    // Lane `lane`'s inverse into elements (1..n, 1..n) of `m`.
    void Store(int lane, Matrix& m) const;
    // Inverts the first `lanes` matrices of order n (at most kBatchMaxOrder) by
    // the Cholesky factorisation R = U^H U: R^-1 = U^-1 U^-H. ok[l] is false
    // when matrix l is not positive definite or its 1-norm reciprocal condition
    // number, worked out from the inverse, is below n^2 eps: the caller then
    // takes a way that copes with (nearly) singular matrices.
    void Invert(int n, int lanes);

  private:
    int order_ = 0;
};

}  // namespace kelvora::linalg
