#include "linalg/hermitian_eigen.h"

#include <cstddef>
#include <vector>

#include "linalg/blas_level1.h"
#include "linalg/complex_svd.h"

namespace kelvora::linalg {

namespace {

// Left vectors in the first min(n, p) columns of u, right vectors computed.
constexpr int32_t kSvdJob = 21;

// Column-major work arrays with the order of the decomposed matrix as leading
// dimension. They are per thread: the localisation of several arrays, the offline jobs
// and the painters may decompose at the same time.
thread_local std::vector<Complex> svdX;  // the matrix; destroyed by the decomposition
thread_local std::vector<Complex> svdS;  // singular values, element k - 1 the k-th
thread_local std::vector<Complex> svdE;  // super-diagonal, zero on convergence
thread_local std::vector<Complex> svdU;  // left singular vectors, one per column
thread_local std::vector<Complex> svdV;  // right singular vectors, one per column
thread_local int32_t workCount = 0;      // elements the arrays were made for

}  // namespace

void ResizeSvdWorkArrays(int32_t count) {
    workCount = count;
    const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
    for (std::vector<Complex>* array : {&svdX, &svdS, &svdE, &svdU, &svdV})
        *array = std::vector<Complex>(size);
}

int HermitianEigen(const Matrix& A, Matrix& U, double* values, Matrix& V) {
    const int32_t n = A.rows;
    if (n < 1) return 0;
    if (n * n != workCount) ResizeSvdWorkArrays(n * n);
    for (int32_t i = 1; i <= n; ++i) {
        for (int32_t j = 1; j <= n; ++j) {
            const size_t at = static_cast<size_t>(j - 1) + static_cast<size_t>(i - 1) * n;
            svdX[at] = {A.re[j][i], A.im[j][i]};
            svdS[at] = {};
            svdE[at] = {};
            svdU[at] = {};
            svdV[at] = {};
        }
    }
    const int info = zsvdc(svdX.data(), n, n, n, svdS.data(), svdE.data(), svdU.data(), n,
                           svdV.data(), n, kSvdJob);
    for (int32_t i = 1; i <= n; ++i) {
        for (int32_t j = 1; j <= n; ++j) {
            const size_t at = static_cast<size_t>(j - 1) + static_cast<size_t>(i - 1) * n;
            U.re[j][i] = svdU[at].re;
            U.im[j][i] = svdU[at].im;
            V.re[j][i] = svdV[at].re;
            V.im[j][i] = svdV[at].im;
        }
        values[i - 1] = svdS[i - 1].re;
    }
    return info;
}

}  // namespace kelvora::linalg
