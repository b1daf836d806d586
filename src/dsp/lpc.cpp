#include "dsp/lpc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kelvora {

namespace {

int ClampOrder(int p) {
    return std::clamp(p, 0, kMaxLpcWorkOrder);
}

// sum x[i] x[i+j] over i = from .. N-j-1, added to `sum` in order of i.
double AddLagProducts(const double* x, int N, int j, int from, double sum) {
    for (int i = from; i + j < N; ++i) sum += x[i] * x[i + j];
    return sum;
}

// r[j .. j+K-1] (K a multiple of W) in one pass over x, W lags per vector:
// each lag keeps its own sum in its own lane, added in the order of i as a
// lag-by-lag loop adds it (so the results are the same), and the K
// independent sums keep the adders busy instead of waiting on one chain of
// additions.
template <int W, int K>
[[gnu::always_inline]] inline void LagBlock(const double* x, int N, int j, double energy,
                                            double* r) {
    typedef double Lanes __attribute__((vector_size(8 * W)));
    Lanes s[K / W] = {};
    int common = std::max(N - (j + K - 1), 0);  // where every lag of the block stays inside x
    for (int i = 0; i < common; ++i) {
        Lanes xi = {};
        xi += x[i];
        const double* y = x + i + j;
        for (int k = 0; k < K / W; ++k) {
            Lanes v;
            std::memcpy(&v, y + W * k, sizeof v);
            s[k] += xi * v;
        }
    }
    for (int k = 0; k < K / W; ++k) {
        for (int l = 0; l < W; ++l) {
            int lag = j + W * k + l;
            r[lag] = AddLagProducts(x, N, lag, common, s[k][l]) / energy;
        }
    }
}

// r[j] = sum x[i] x[i+j] / energy for j = 1 .. p, r[0] = 1, W lags per vector.
template <int W>
[[gnu::always_inline]] inline void NormalisedLagsIn(const double* x, int N, int p, double energy,
                                                    double* r) {
    r[0] = 1.0;
    int j = 1;
    for (; j + 15 <= p; j += 16) LagBlock<W, 16>(x, N, j, energy, r);
    if (j + 7 <= p) {
        LagBlock<W, 8>(x, N, j, energy, r);
        j += 8;
    }
    if (j + 3 <= p) {
        LagBlock<W, 4>(x, N, j, energy, r);
        j += 4;
    }
    for (; j <= p; ++j) r[j] = AddLagProducts(x, N, j, 0, 0.0) / energy;
}

// Four lags per vector where the processor has AVX2, else two; the sums and
// so the results are the same.
[[gnu::target("avx2")]] void NormalisedLagsAvx2(const double* x, int N, int p, double energy,
                                                double* r) {
    NormalisedLagsIn<4>(x, N, p, energy, r);
}

void NormalisedLags(const double* x, int N, int p, double energy, double* r) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        NormalisedLagsAvx2(x, N, p, energy, r);
    } else {
        NormalisedLagsIn<2>(x, N, p, energy, r);
    }
}

double Energy(const double* x, int N) {
    double e = 0.0;
    for (int i = 0; i < N; ++i) e += x[i] * x[i];
    return e;
}

// The recursion c[m] = -b[m] - sum (1 - j/m) b[j] c[m - j] shared by the plain and
// the warped cepstrum; b[j] is taken as 0 beyond p.
void CepstrumRecursion(const double* b, int p, double* c, int n) {
    for (int m = 1; m <= n; ++m) {
        double sum = m <= p ? -b[m] : 0.0;
        int last = std::min(m - 1, p);
        for (int j = 1; j <= last; ++j) {
            sum -= (1.0 - static_cast<double>(j) / m) * b[j] * c[m - j];
        }
        c[m] = sum;
    }
}

}  // namespace

double ComputeAutocorrelation(double* x, int N, int p, double* r) {
    if (N < 1) {
        for (int j = 0; j <= p; ++j) r[j] = j == 0 ? 1.0 : 0.0;
        return 0.0;
    }
    double energy = Energy(x, N);
    if (energy == 0.0) {
        // A silent frame is analysed as an impulse so that the recursions below
        // get a flat spectrum instead of a division by zero.
        x[0] = 1.0;
        NormalisedLags(x, N, p, 1.0, r);
        x[0] = 0.0;
        return 1.0 / N;
    }
    NormalisedLags(x, N, p, energy, r);
    return energy / N;
}

double LevinsonDurbin(LpcWorkMatrix& W, const double* r, int p, double* k) {
    p = ClampOrder(p);
    W[0][0] = 1.0;
    W[0][1] = 0.0;
    double e = r[0];
    k[0] = 0.0;
    double q = p >= 1 ? r[1] : 0.0;
    for (int i = 1; i <= p; ++i) {
        k[i] = q / e;
        e *= 1.0 - k[i] * k[i];
        for (int j = 1; j <= i; ++j) W[i][j] = W[i - 1][j] - k[i] * W[i - 1][i - j];
        W[i][0] = 1.0;
        W[i][i + 1] = 0.0;
        if (i != p) {
            q = 0.0;
            for (int j = 0; j <= i; ++j) q += W[i][j] * r[i + 1 - j];
        }
    }
    return e;
}

double ReflectionToLpc(LpcWorkMatrix& W, const double* k, int p, double* a) {
    p = ClampOrder(p);
    W[0][0] = 1.0;
    W[0][1] = 0.0;
    double product = 1.0;
    for (int i = 1; i <= p; ++i) {
        W[i - 1][i] = 0.0;
        for (int j = 1; j <= i; ++j) W[i][j] = W[i - 1][j] - k[i] * W[i - 1][i - j];
        W[i][0] = 1.0;
        product *= 1.0 - k[i] * k[i];
    }
    a[0] = 1.0;
    for (int j = 1; j <= p; ++j) a[j] = W[p][j];
    return product;
}

int LpcToCepstrum(const double* a, int p, double* c, int n, double avgPower, double normError,
                  double gainDivisor) {
    if (avgPower * normError == 0.0) {
        std::fputs("Error : AvgPower*NormError == 0.0\n", stderr);
        return 1;
    }
    c[0] = std::log10(avgPower * normError / gainDivisor);
    CepstrumRecursion(a, p, c, n);
    return 0;
}

void LpcToWarpedCepstrum(LpcWorkMatrix& W, const double* a, int p, int n, double* c, double alpha) {
    p = ClampOrder(p);
    // Row t holds the states g_0 .. g_p after input t; the input runs a[p] .. a[0].
    for (int t = 0; t <= p; ++t) {
        const double* prev = t > 0 ? W[t - 1].data() : nullptr;
        auto before = [&](int m) { return prev != nullptr ? prev[m] : 0.0; };
        double* g = W[t].data();
        g[0] = alpha * before(0) + a[p - t];
        if (p >= 1) g[1] = (1.0 - alpha * alpha) * before(0) + alpha * before(1);
        for (int m = 2; m <= p; ++m) g[m] = alpha * (before(m) - g[m - 1]) + before(m - 1);
    }
    double b[kMaxLpcWorkOrder + 1];
    const double* last = W[p].data();
    if (last[0] == 0.0) {
        for (int m = 1; m <= n; ++m) c[m] = 0.0;
        return;
    }
    b[0] = 1.0;
    for (int m = 1; m <= p; ++m) b[m] = last[m] / last[0];
    CepstrumRecursion(b, p, c, n);
}

double DualAutocorrelation(const double* x, int N, int p, double* r, int M, int q, double* r2) {
    const double* centre = x + (M - N) / 2;
    double centreEnergy = M >= N ? Energy(centre, N) : 0.0;
    if (M < N || q < p || centreEnergy == 0.0) {
        for (int j = 0; j <= p; ++j) r[j] = 0.0;
        for (int j = 0; j <= q; ++j) r2[j] = 0.0;
        return 0.0;
    }
    NormalisedLags(centre, N, p, centreEnergy, r);
    NormalisedLags(x, M, q, Energy(x, M), r2);
    return centreEnergy / N;
}

void CoefficientAutocorrelation(const double* a, int p, double* out) {
    for (int j = 0; j <= p; ++j) {
        double sum = 0.0;
        for (int i = 0; i <= p - j; ++i) sum += a[i] * a[i + j];
        out[j] = sum;
    }
}

namespace {

double ScaleByMode(double value, int mode, double factor) {
    if (mode == 0) return factor * std::log10(value);
    if (mode == 1) return factor * std::log(value);
    return value;
}

}  // namespace

double LpcSpectrumAtBin(const double* ra, int p, int k, int N, double g1, double g2, double d,
                        int mode, double factor) {
    double denom = ra[0];
    for (int i = 1; i <= p; ++i) denom += 2.0 * ra[i] * std::cos(2.0 * M_PI * i * k / N);
    return ScaleByMode(g1 * g2 / (d * denom), mode, factor);
}

int PowerSpectrumLog(const double* re, const double* im, int n, double* out, int mode,
                     double factor) {
    if (mode < 0 || mode > 2) return 1;
    for (int i = 0; i < n; ++i) {
        double power = re[i] * re[i] + im[i] * im[i];
        out[i] = mode == 2 ? power : ScaleByMode(std::max(power, 1e-9), mode, factor);
    }
    return 0;
}

}  // namespace kelvora
