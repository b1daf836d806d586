#include "analysis/signal/noise_resynthesis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/signal/parcor_synthesis.h"
#include "platform/clock/clock.h"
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
    // The unfiltered ends can be far out of range on a loud frame: held
    // where the clipped output stays the same.
    std::vector<int> excitation(n);
    for (int i = 0; i < n; ++i) {
        excitation[i] =
            std::isnan(filtered[i]) ? 0 : static_cast<int>(std::clamp(filtered[i], -1.0e9, 1.0e9));
    }
    SynthesizeThroughParcor(rec, excitation, first, first, out);
}

void ResynthesizeWithNoise(const FeatExtr& rec, int markStart, int markEnd,
                           std::vector<int16_t>& out) {
    ResynthesizeWithNoise(rec, markStart, markEnd, out,
                          static_cast<unsigned int>(clock::NowWall().seconds));
}

}  // namespace kelvora
