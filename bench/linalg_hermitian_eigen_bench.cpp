// Eigen-decompositions of spatial correlation matrices per second, as the MUSIC
// localisation runs them: one per response bin and block. At 21 bins and blocks of
// 100 ms, real time needs 210 decompositions per second per array.
#include <benchmark/benchmark.h>

#include <vector>

#include "linalg/hermitian_eigen.h"
#include "linalg/matrix.h"
#include "platform/sys/random15.h"

namespace {

using kelvora::linalg::FreeComplexMatrix;
using kelvora::linalg::HermitianEigen;
using kelvora::linalg::Matrix;
using kelvora::linalg::MultiplyMatrices;
using kelvora::linalg::NewComplexMatrix;
using kelvora::linalg::NewRandomComplexMatrix;

constexpr int kBins = 21;

// R = X X^H from 2n snapshots of n microphones drawn from the program's 15-bit
// generator: a strong common component plus noise, as one source in a quiet room.
Matrix CorrelationMatrix(int n) {
    const int snapshots = 2 * n;
    Matrix x = NewRandomComplexMatrix(n, snapshots);
    Matrix r = NewComplexMatrix(n, n);
    MultiplyMatrices(x, x, 0, n, snapshots, snapshots, 0, n, false, true, r);
    FreeComplexMatrix(x, x.rows);
    return r;
}

void BM_HermitianEigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    kelvora::sys::Srand15(2024);
    std::vector<Matrix> bins;
    for (int b = 0; b < kBins; ++b) bins.push_back(CorrelationMatrix(n));
    Matrix U = NewComplexMatrix(n, n);
    Matrix V = NewComplexMatrix(n, n);
    std::vector<double> values(n);
    size_t bin = 0;
    for (auto _ : state) {
        HermitianEigen(bins[bin], U, values.data(), V);
        benchmark::DoNotOptimize(values.data());
        bin = (bin + 1) % bins.size();
    }
    state.SetItemsProcessed(state.iterations());
    for (Matrix& m : bins) FreeComplexMatrix(m, m.rows);
    FreeComplexMatrix(U, n);
    FreeComplexMatrix(V, n);
}

BENCHMARK(BM_HermitianEigen)->Arg(8)->Arg(16);

}  // namespace
