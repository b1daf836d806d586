#include "analysis/signal/record_filters.h"

#include <algorithm>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "dsp/signal_filters.h"
#include "platform/sys/parallel_work.h"

namespace kelvora {

void FftBandFilter(int n, const int16_t* in, int16_t* out, float lowHz, float highHz) {
    const FeatExtr& first = myFeatExtr[0];
    FftBandFilter(first.analysis.fft, first.sampfreq, n, in, out, lowHz, highHz);
}

void CutDcAndLowFrequencyInPlace(int n, int16_t* samples, int threads) {
    // Stretches of about 16 s at 16 kHz: few enough to cost nothing in copies,
    // enough to share among the threads.
    constexpr int kStretch = 1 << 18;
    if (n <= 0) return;
    const int stretches = (n + kStretch - 1) / kStretch;
    if (threads <= 1 || stretches == 1) {
        CutDcAndLowFrequency(n, samples, samples);
        return;
    }
    double h[80];
    const int K = FirCoefficients(FirFilter::kCutDcAndLowFrequency, h);
    // The inputs around each inner stretch boundary b (b - K .. b + K), kept
    // before any stretch writes: both neighbours read them.
    std::vector<int16_t> edges(static_cast<size_t>(stretches) * 2 * K);
    for (int c = 1; c < stretches; ++c) {
        int b = c * kStretch;
        for (int j = -K; j < K; ++j) {
            int pos = b + j;
            edges[static_cast<size_t>(c) * 2 * K + (j + K)] = pos < n ? samples[pos] : 0;
        }
    }
    sys::ParallelFor(stretches, threads, [&](int c) {
        const int from = c * kStretch, to = std::min(from + kStretch, n);
        const int lo = std::max(from - K, 0), hi = std::min(to + K, n);
        std::vector<int16_t> local(static_cast<size_t>(hi - lo));
        for (int pos = lo; pos < hi; ++pos) {
            int16_t v;
            if (pos < from)  // left of this stretch: the boundary at `from`
                v = edges[static_cast<size_t>(c) * 2 * K + (pos - from + K)];
            else if (pos >= to)  // right of it: the boundary at `to`
                v = edges[static_cast<size_t>(c + 1) * 2 * K + (pos - to + K)];
            else
                v = samples[pos];
            local[pos - lo] = v;
        }
        CutDcAndLowFrequency(hi - lo, local.data(), local.data());
        std::copy(local.begin() + (from - lo), local.begin() + (to - lo), samples + from);
    });
}

}  // namespace kelvora
