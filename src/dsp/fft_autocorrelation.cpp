#include "dsp/fft_autocorrelation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "dsp/fft.h"
#include "dsp/lpc.h"
#include "dsp/vector4.h"

namespace kelvora {

namespace {

constexpr int kLargest = 1 << FftTables::kMaxLog2;

// Sum of x[i]^2 over n values in four interleaved partial sums, so that the
// additions do not wait on one another.
double SumOfSquares(const double* x, int n) {
    double part[4] = {0.0, 0.0, 0.0, 0.0};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int k = 0; k < 4; ++k) part[k] += x[i + k] * x[i + k];
    }
    for (; i < n; ++i) part[0] += x[i] * x[i];
    return (part[0] + part[1]) + (part[2] + part[3]);
}

// y[k] = (P[k] + P[H-k]) / 2 - sin(pi k / H) (P[k] - P[H-k]) and
// y[H-k] = (P[k] + P[H-k]) / 2 + sin(pi k / H) (P[k] - P[H-k]) for
// k = 1 .. H/2-1 (H = M/2), four k per vector with the upper half read and
// written backwards; returns the first odd output of the cosine transform,
// (P[0] - P[H]) / 2 + sum cos(pi k / H) (P[k] - P[H-k]), in four partial sums.
[[gnu::always_inline]] inline double FoldEvenSpectrumIn(const double* P, const double* quarter,
                                                        int M, double* y) {
    const int H = M / 2, Q = M / 4;
    V4 odd = {0.5 * (P[0] - P[H]), 0.0, 0.0, 0.0};
    int k = 1;
    for (; k + 4 <= H / 2; k += 4) {
        V4 low = Load(P + k), high = Reverse(Load(P + H - k - 3));
        V4 sine = Load(quarter + k), cosine = Reverse(Load(quarter + Q - k - 3));
        V4 sum = 0.5 * (low + high), difference = low - high;
        Store(y + k, sum - sine * difference);
        Store(y + H - k - 3, Reverse(sum + sine * difference));
        odd += cosine * difference;
    }
    for (; k < H / 2; ++k) {
        double sum = 0.5 * (P[k] + P[H - k]), difference = P[k] - P[H - k];
        y[k] = sum - quarter[k] * difference;
        y[H - k] = sum + quarter[k] * difference;
        odd[0] += quarter[Q - k] * difference;
    }
    return LaneSum(odd);
}

[[gnu::target("avx2,fma")]] double FoldEvenSpectrumAvx2(const double* P, const double* quarter,
                                                        int M, double* y) {
    return FoldEvenSpectrumIn(P, quarter, M, y);
}

double FoldEvenSpectrum(const double* P, const double* quarter, int M, double* y) {
    return FoldEvenSpectrumIn(P, quarter, M, y);
}

bool HasAvx2Fma() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}

}  // namespace

int InverseOfEvenSpectrum(const FftTables& fft, const double* P, int M, int last, double* c) {
    // The cosine sum c[j] = (P[0] + (-1)^j P[H] + 2 sum P[k] cos(pi j k / H)) / M
    // over k = 1 .. H-1, H = M/2: a cosine transform of H + 1 points, which
    // runs through a real transform of H points. The even outputs are its
    // real parts; the odd ones follow from the first by adding its
    // imaginary parts.
    const int H = M / 2;
    if (H < 1 << FftTables::kMinLog2) {
        // Below the smallest transform: the sum itself.
        for (int j = 0; j <= last; ++j) {
            double sum = P[0] + ((j & 1) != 0 ? -P[H] : P[H]);
            for (int k = 1; k < H; ++k) sum += 2.0 * P[k] * std::cos(M_PI * j * k / H);
            c[j] = sum / M;
        }
        return 0;
    }
    const double* quarter =
        fft.Table(std::countr_zero(static_cast<unsigned>(M)));  // sin(2 pi m / M), m <= M/4
    if (quarter == nullptr || fft.Table(std::countr_zero(static_cast<unsigned>(H))) == nullptr) {
        std::fill(c, c + last + 1, 0.0);
        return 1;
    }
    thread_local std::unique_ptr<double[]> work(new double[2 * kLargest]);
    double* y = work.get();
    double* yRe = y + H;
    double* yIm = yRe + H / 2 + 1;
    y[0] = 0.5 * (P[0] + P[H]);
    y[H / 2] = P[H / 2];
    double odd =
        HasAvx2Fma() ? FoldEvenSpectrumAvx2(P, quarter, M, y) : FoldEvenSpectrum(P, quarter, M, y);
    fft.RealFftHalf(y, H, yRe, yIm);

    // Scaled by 1/H (exact: a power of two): c[2m] from the real parts,
    // c[2m+1] from the first odd output less the imaginary parts 1 .. m.
    const double scale = 1.0 / H;
    double sum = odd;
    for (int m = 0; 2 * m <= last; ++m) {
        c[2 * m] = yRe[m] * scale;
        if (2 * m + 1 > last) break;
        if (m > 0) sum -= yIm[m];
        c[2 * m + 1] = sum * scale;
    }
    return 0;
}

double ComputeAutocorrelationByFft(const FftTables& fft, double* x, int N, int p, double* r) {
    if (N < 1 || p < kFftAutocorrelationMinLags) return ComputeAutocorrelation(x, N, p, r);
    int lags = std::min(p, N - 1);
    // Lag j needs a length of at least N + j so that x[i] x[i + j - M] never
    // adds a wrapped product.
    // At least 32, so that the cosine transform's real transform of M/2 points
    // is a built size.
    int M = std::max(static_cast<int>(std::bit_ceil(static_cast<unsigned>(N + lags))),
                     2 << FftTables::kMinLog2);
    if (M > kLargest) return ComputeAutocorrelation(x, N, p, r);

    double energy = SumOfSquares(x, N);
    if (energy == 0.0) return ComputeAutocorrelation(x, N, p, r);  // the impulse case

    constexpr int kPad = FftTables::kSplitPad;
    thread_local std::unique_ptr<double[]> work(new double[3 * kLargest + 2 * kPad]);
    double* re = work.get();
    double* im = re + kLargest + kPad;
    double* c = im + kLargest + kPad;
    std::memcpy(re, x, sizeof(double) * N);
    std::fill(re + N, re + M, 0.0);
    if (fft.RealFftHalf(re, M, re, im) != 0) return ComputeAutocorrelation(x, N, p, r);
    // The power spectrum, bins 0 .. M/2 (it is even).
    double* P = re;
    for (int k = 0; k <= M / 2; ++k) P[k] = re[k] * re[k] + im[k] * im[k];
    InverseOfEvenSpectrum(fft, P, M, lags, c);

    r[0] = 1.0;
    const double norm = 1.0 / energy;
    for (int j = 1; j <= lags; ++j) r[j] = c[j] * norm;
    for (int j = lags + 1; j <= p; ++j) r[j] = 0.0;
    return energy / N;
}

}  // namespace kelvora
