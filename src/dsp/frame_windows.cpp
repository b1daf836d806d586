/*
 * Stateless sample loops: a raised-cosine window, an element-wise product, and a first-order
 * difference filter with its recursive inverse.
 */
#include "dsp/frame_windows.h"

#include <cmath>

namespace kelvora {

void MakeHannWindow(int n, double* out) {
    // One point would make the divisor n - 1 zero, so it gets weight 1.
    if (n < 2) {
        if (n == 1) out[0] = 1.0;
        return;
    }
    for (int i = 0; i < n; ++i) out[i] = 0.5 * (1.0 - std::cos(2.0 * M_PI * i / (n - 1)));
}

void MultiplyWindow(const double* a, const double* b, int n, double* out) {
    for (int i = 0; i < n; ++i) out[i] = a[i] * b[i];
}

void PreEmphasis(const double* x, int n, double* y, double coef) {
    // From the top down so that x and y may share storage.
    for (int i = n - 1; i >= 1; --i) y[i] = x[i] - coef * x[i - 1];
    if (n > 0) y[0] = x[0];
}

void DeEmphasis(const double* x, int n, double* y, double coef) {
    if (n <= 0) return;
    y[0] = x[0];
    // Runs upward because each output needs the restored y[i - 1]; in place, x[i] is still
    // unmodified input.
    for (int i = 1; i < n; ++i) y[i] = x[i] + coef * y[i - 1];
}

}  // namespace kelvora
