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
    int M = std::max(static_cast<int>(std::bit_ceil(static_cast<unsigned>(N + lags))),
                     1 << FftTables::kMinLog2);
    if (M > 1 << FftTables::kMaxLog2) return ComputeAutocorrelation(x, N, p, r);

    double energy = 0.0;
    for (int i = 0; i < N; ++i) energy += x[i] * x[i];
    if (energy == 0.0) return ComputeAutocorrelation(x, N, p, r);  // the impulse case

    constexpr int kLargest = 1 << FftTables::kMaxLog2;
    thread_local std::unique_ptr<double[]> work(new double[4 * kLargest]);
    double* re = work.get();
    double* im = re + kLargest;
    std::memcpy(re, x, sizeof(double) * N);
    std::fill(re + N, re + M, 0.0);
    if (fft.RealFft(re, M, 0, re, im) != 0) return ComputeAutocorrelation(x, N, p, r);

    // The power spectrum P is real and even, so its inverse transform is the
    // cosine sum c[j] = (P[0] + (-1)^j P[H] + 2 sum P[k] cos(pi j k / H)) / M
    // over k = 1 .. H-1, H = M/2: a cosine transform of H + 1 points, which
    // runs through a real transform of H points. The even outputs are its
    // real parts; the odd ones follow from the first by adding its
    // imaginary parts.
    const int H = M / 2;
    const double* quarter =
        fft.Table(std::countr_zero(static_cast<unsigned>(M)));  // sin(2 pi m / M), m <= M/4
    double* P = re;
    for (int k = 0; k <= H; ++k) P[k] = re[k] * re[k] + im[k] * im[k];
    double* y = im;
    double* yRe = re + kLargest + H;
    double* yIm = im + 2 * kLargest;
    y[0] = 0.5 * (P[0] + P[H]);
    double odd = 0.5 * (P[0] - P[H]);
    for (int k = 1; k < H / 2; ++k) {
        double sum = 0.5 * (P[k] + P[H - k]), difference = P[k] - P[H - k];
        double sine = quarter[k], cosine = quarter[M / 4 - k];  // of pi k / H
        y[k] = sum - sine * difference;
        y[H - k] = sum + sine * difference;
        odd += cosine * difference;
    }
    y[H / 2] = P[H / 2];
    fft.RealFft(y, H, 0, yRe, yIm);

    // c[j] for j = 0 .. lags (lags < H), scaled by 1/H (exact: a power of two).
    double* c = y;
    for (int j = 0; j <= lags; j += 2) c[j] = yRe[j / 2];
    if (lags >= 1) c[1] = odd;
    for (int j = 3; j <= lags; j += 2) c[j] = c[j - 2] - yIm[(j - 1) / 2];
    double scale = 1.0 / H;

    r[0] = 1.0;
    for (int j = 1; j <= lags; ++j) r[j] = c[j] * scale / energy;
    for (int j = lags + 1; j <= p; ++j) r[j] = 0.0;
    return energy / N;
}

}  // namespace kelvora
