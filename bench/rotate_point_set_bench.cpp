// Weighting of a localisation frame's look-direction grid around its strongest
// direction: RotatePointSet turns the grid so that direction becomes (0, 0), Gaussian2D
// weights every direction by its distance from it. Runs once per frame and array; at
// 2,000 directions it should take well under 1 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "linalg/vector_utilities.h"

namespace {

using kelvora::linalg::Gaussian2D;
using kelvora::linalg::RotatePointSet;

constexpr double kPi = 3.141592653589793;

// n directions on a regular azimuth-elevation grid covering the sphere.
void MakeGrid(int n, std::vector<double>& azimuth, std::vector<double>& elevation) {
    const int rows = static_cast<int>(std::sqrt(n / 2.0)) + 1;
    const int cols = (n + rows - 1) / rows;
    azimuth.resize(n);
    elevation.resize(n);
    for (int i = 0; i < n; ++i) {
        azimuth[i] = -kPi + 2 * kPi * (i % cols) / cols;
        elevation[i] = -kPi / 2 + kPi * ((i / cols) + 0.5) / rows;
    }
}

void BM_RotateAndWeightGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> azimuth, elevation;
    MakeGrid(n, azimuth, elevation);
    std::vector<double> rotatedAz(n), rotatedEl(n), weight(n);
    int strongest = n / 3;
    for (auto _ : state) {
        RotatePointSet(azimuth.data(), elevation.data(), n, azimuth[strongest],
                       -elevation[strongest], rotatedAz.data(), rotatedEl.data());
        Gaussian2D(rotatedAz.data(), rotatedEl.data(), n, weight.data(), 0.0, 0.0, 0.2, 0.2, 0.0,
                   1.0);
        benchmark::DoNotOptimize(weight.data());
        strongest = (strongest + 7) % n;
    }
    state.SetItemsProcessed(state.iterations() * n);  // directions per second
}

BENCHMARK(BM_RotateAndWeightGrid)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
