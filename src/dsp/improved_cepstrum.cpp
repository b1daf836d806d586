#include "dsp/improved_cepstrum.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/fft.h"

namespace kelvora {

void ImpCepLogPower(double* W, const double* Z, int n, int mode, double factor) {
    if (mode < 0 || mode > 2) return;
    for (int i = 0; i < n; ++i) {
        double power = std::max(1e-10, W[i] * W[i] + Z[i] * Z[i]) / (2.0 * M_PI * n);
        if (mode == 0) power = factor * std::log10(power);
        if (mode == 1) power = factor * std::log(power);
        W[i] = power;
    }
}

void ImpCepLifter(double* W, int n, int order) {
    for (int j = std::max(order + 1, 1); j <= n / 2; ++j) {
        W[j] = 0.0;
        W[n - j] = 0.0;
    }
}

void ImpCepClearImag(double* Z, int n) {
    std::fill(Z, Z + n, 0.0);
}

namespace {

// Work arrays of the envelope, per thread (the painter and extraction threads
// may call it at once), reallocated when the size changes.
struct ImpCepWork {
    std::vector<double> W, Z, T, G;
    void Ensure(int n) {
        if (static_cast<int>(W.size()) == n) return;
        W.assign(n, 0.0);
        Z.assign(n, 0.0);
        T.assign(n, 0.0);
        G.assign(n, 0.0);
    }
};

thread_local ImpCepWork impCepWork;

}  // namespace

int FftTables::EnvByImpCep(const double* re, const double* im, int n, int order, int mode,
                           double factor, double* out) const {
    ImpCepWork& w = impCepWork;
    w.Ensure(n);
    double* W = w.W.data();
    double* Z = w.Z.data();
    double* T = w.T.data();
    double* G = w.G.data();

    if (ComputeFft(re, im, n, 0, W, Z) != 0) return 1;
    ImpCepLogPower(W, Z, n, mode, factor);
    std::copy(W, W + n, T);
    std::fill(out, out + n, 0.0);
    std::fill(G, G + n, 0.0);
    ImpCepClearImag(Z, n);

    // Each pass fits the cepstrally smoothed spectrum to what the earlier passes
    // left below the peaks; later passes count twice.
    constexpr int kPasses = 5;
    for (int pass = 0; pass < kPasses; ++pass) {
        double weight = pass == 0 ? 1.0 : 2.0;
        ComputeFft(W, Z, n, 1, W, Z);
        ImpCepLifter(W, n, order);
        for (int j = 0; j < n; ++j) G[j] += weight * W[j];
        ComputeFft(W, Z, n, 0, W, Z);
        for (int j = 0; j < n; ++j) out[j] += weight * W[j];
        if (pass + 1 < kPasses) {
            for (int j = 0; j < n; ++j) W[j] = std::max(T[j] - out[j], 0.0);
        }
    }
    ImpCepClearImag(Z, n);
    ComputeFft(G, Z, n, 0, out, Z);
    return 0;
}

}  // namespace kelvora
