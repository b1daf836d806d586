#include "dsp/fft_autocorrelation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "dsp/fft.h"
#include "dsp/lpc.h"

namespace kelvora {

double ComputeAutocorrelationByFft(const FftTables& fft, double* x, int N, int p, double* r) {
    if (N < 1 || p < kFftAutocorrelationMinLags) return ComputeAutocorrelation(x, N, p, r);
    int lags = std::min(p, N - 1);
    // Lag j needs a length of at least N + j so that x[i] x[i + j - M] never
    // adds a wrapped product.
    int M = std::max(static_cast<int>(std::bit_ceil(static_cast<unsigned>(N + lags))), 1 << FftTables::kMinLog2);
    if (M > 1 << FftTables::kMaxLog2) return ComputeAutocorrelation(x, N, p, r);

    double energy = 0.0;
    for (int i = 0; i < N; ++i) energy += x[i] * x[i];
    if (energy == 0.0) return ComputeAutocorrelation(x, N, p, r);  // the impulse case

    constexpr int kLargest = 1 << FftTables::kMaxLog2;
    thread_local std::unique_ptr<double[]> work(new double[2 * kLargest]);
    double* re = work.get();
    double* im = re + kLargest;
    std::memcpy(re, x, sizeof(double) * N);
    std::fill(re + N, re + M, 0.0);
    std::fill(im, im + M, 0.0);
    if (fft.ComputeFft(re, im, M, 0, re, im) != 0) return ComputeAutocorrelation(x, N, p, r);
    for (int k = 0; k < M; ++k) {
        re[k] = re[k] * re[k] + im[k] * im[k];
        im[k] = 0.0;
    }
    fft.ComputeFft(re, im, M, 1, re, im);

    r[0] = 1.0;
    for (int j = 1; j <= lags; ++j) r[j] = re[j] / energy;
    for (int j = lags + 1; j <= p; ++j) r[j] = 0.0;
    return energy / N;
}

}  // namespace kelvora
