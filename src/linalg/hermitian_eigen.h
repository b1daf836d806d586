// Eigenvalues and eigenvectors of a Hermitian positive semi-definite matrix (a spatial
// correlation matrix) through the complex singular value decomposition: for such a
// matrix the singular values are the eigenvalues and the left singular vectors the
// eigenvectors. The MUSIC localisation calls it once per frequency bin:
//
//   Matrix U = NewComplexMatrix(n, n), V = NewComplexMatrix(n, n);
//   std::vector<double> values(n);
//   HermitianEigen(R, U, values.data(), V);
//   // values[0] >= values[1] >= ...; column k of U belongs to values[k - 1]
//
// For an indefinite matrix the values are the moduli of the eigenvalues.
//
// The work arrays of the decomposition belong to the calling thread and are kept
// between calls; they are made again when the order changes.
#pragma once

#include <cstdint>

#include "linalg/matrix.h"

namespace kelvora::linalg {

// A is a complex n x n matrix (n = A.rows) and is not changed; U and V are complex
// n x n matrices; values holds at least n doubles. On return values[0..n-1] are the
// singular values in non-increasing order, U(., k) the left and V(., k) the right
// singular vector of values[k - 1].
// Returns 0, or m > 0 when the decomposition stopped at its iteration limit: values
// m + 1 .. n and their vectors are then correct and the first m are not.
int HermitianEigen(const Matrix& A, Matrix& U, double* values, Matrix& V);

// Makes the calling thread's five work arrays again with count zeroed complex numbers.
void ResizeSvdWorkArrays(int32_t count);

}  // namespace kelvora::linalg
