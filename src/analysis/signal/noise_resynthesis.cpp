#include "analysis/signal/noise_resynthesis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "dsp/lpc.h"
#include "platform/sys/random15.h"

namespace kelvora {

namespace {

constexpr int kHalfTaps = 24;         // 49-tap filter
constexpr int kEdge = kHalfTaps + 1;  // samples at each end left unfiltered

// The high-pass that shapes the noise: a Hann-windowed sinc with its cut-off
// at a sixteenth of the rate (1 kHz at 16 kHz). h[0] is the centre tap.
std::vector<double> NoiseShapingFilter() {
    std::vector<double> h(kHalfTaps + 1);
    h[0] = 0.875;
    for (int m = 1; m <= kHalfTaps; ++m) {
        double sinc = -std::sin(std::numbers::pi * m / 8.0) / (std::numbers::pi * m);
        h[m] = sinc * (0.5 + 0.5 * std::cos(std::numbers::pi * m / 25.0));
    }
    return h;
}

// Rounded half away from zero and clipped to 16 bits (an unstable filter must
// not wrap); NaN gives 0.
int16_t ClipRound(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

// The frame's PARCOR coefficients as predictor coefficients a[1..P].
void FramePredictor(const FeatExtr& rec, int frame, LpcWorkMatrix& w, std::vector<double>& a) {
    int P = static_cast<int>(a.size()) - 1;
    std::vector<double> k(P + 1, 0.0);
    for (int j = 1; j <= P; ++j) {
        if (j < static_cast<int>(rec.parcor.size()) &&
            frame < static_cast<int>(rec.parcor[j].size())) {
            k[j] = rec.parcor[j][frame] / 32768.0;
        }
    }
    ReflectionToLpc(w, k.data(), P, a.data());
}

}  // namespace

void ResynthesizeWithNoise(const FeatExtr& rec, int markStart, int markEnd,
                           std::vector<int16_t>& out, unsigned int seed) {
    out.clear();
    int first = std::max(markStart, 0);
    int last = std::min(markEnd, rec.nstotal - 1);
    if (last < first || rec.frameshift <= 0) return;
    int n = last - first + 1;
    int shift = rec.frameshift;
    auto powerAt = [&](int t) {
        size_t f = static_cast<size_t>(t / shift);
        return f < rec.power.size() ? rec.power[f] : -10000;
    };

    // Noise whose amplitude follows the frame power (dB x 100).
    sys::Srand15(seed);
    std::vector<double> e(n);
    for (int i = 0; i < n; ++i) {
        double r = sys::Rand15();
        e[i] = std::round((r - 16384.0) / 16384.0 *
                          std::sqrt(std::pow(10.0, powerAt(first + i) / 1000.0)));
    }
    for (int i = 0; i < std::min(kEdge, n); ++i) e[i] = 0.0;

    // High-pass every sample with a full span of inputs; each output replaces
    // its input only after the outputs that read it.
    std::vector<double> h = NoiseShapingFilter();
    std::vector<double> filtered(e);
    for (int i = kEdge; i <= n - kEdge - 1; ++i) {
        double v = h[0] * e[i];
        for (int m = 1; m <= kHalfTaps; ++m) {
            if (first + i - m >= 0) v += h[m] * e[i - m];
            if (first + i + m < rec.nstotal) v += h[m] * e[i + m];
        }
        filtered[i] = ClipRound(v);
    }

    // All-pole synthesis with each frame's filter. Until the first frame
    // boundary inside the interval the filter of the frame holding its first
    // sample applies.
    int P = std::clamp<int>(rec.lpcorder, 1, kMaxLpcWorkOrder);
    std::vector<double> a(P + 1, 0.0);
    LpcWorkMatrix w{};
    FramePredictor(rec, first / shift, w, a);
    out.resize(n);
    for (int i = 0; i < n; ++i) {
        int t = first + i;
        if (t % shift == 0) FramePredictor(rec, t / shift, w, a);
        double y = filtered[i];
        for (int k = 1; k <= P && i - k >= 0; ++k) y -= a[k] * out[i - k];
        out[i] = ClipRound(y);
    }
}

void ResynthesizeWithNoise(const FeatExtr& rec, int markStart, int markEnd,
                           std::vector<int16_t>& out) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto seed =
        static_cast<unsigned int>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    ResynthesizeWithNoise(rec, markStart, markEnd, out, seed);
}

}  // namespace kelvora
