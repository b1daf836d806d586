#include "dsp/signal_filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/missing_values.h"
#include "base/sample_clip.h"
#include "dsp/fft.h"
#include "dsp/frame_windows.h"

namespace kelvora {

namespace {

// The coefficients are designed for this rate whatever the signal's rate.
constexpr double kDesignRate = 16000.0;
constexpr int kMaxTaps = 79;

enum class Taper { kNone, kHann, kHamming };

double TaperAt(Taper taper, int k, int K) {
    switch (taper) {
        case Taper::kHann:
            return 0.5 + 0.5 * std::cos(M_PI * k / K);
        case Taper::kHamming:
            return 0.54 + 0.46 * std::cos(M_PI * k / K);
        case Taper::kNone:
            break;
    }
    return 1.0;
}

// Ideal low-pass side coefficient sin(2 pi f k / fs) / (pi k).
double Sinc(double f, int k) {
    return std::sin(2.0 * M_PI * f * k / kDesignRate) / (M_PI * k);
}

struct FirDesign {
    int K;
    double h0;
    double lowHz;   // 0 for a low-pass from DC
    double highHz;  // the upper edge of the pass band; 0 for a high-pass
    Taper taper;
};

FirDesign Design(FirFilter filter) {
    switch (filter) {
        case FirFilter::kCutDcAndLowFrequency:
            return {79, 0.99125, 70.0, 0.0, Taper::kNone};
        case FirFilter::kBpf1Bpf3:
            return {25, 0.96, 320.0, 0.0, Taper::kHann};
        case FirFilter::kHighPass480:
            return {20, 0.94, 480.0, 0.0, Taper::kHamming};
        case FirFilter::kBandPass100to1000:
            return {25, 0.1125, 100.0, 1000.0, Taper::kHamming};
        case FirFilter::kBandPass1000to4500:
            return {25, 0.4375, 1000.0, 4500.0, Taper::kHamming};
        case FirFilter::kLowPass1000:
            return {25, 0.125, 0.0, 1000.0, Taper::kHamming};
    }
    return {0, 1.0, 0.0, 0.0, Taper::kNone};
}

// Rounds half away from zero, then clips to the 16-bit range.
int16_t RoundToSample(double v) {
    return ClipSample(v >= 0.0 ? v + 0.5 : v - 0.5);
}

// Outputs of a block are computed together: y[j] = h[0] x[j] and then
// h[k] (x[j-k] + x[j+k]) added for k = 1 .. K in turn, the order in which one
// output alone would be summed, so every output gets the same bits; the loop
// over j runs in vector code. w holds x[-K .. count+K) of the block, 0 outside the
// signal (adding h[k] times a missing neighbour of 0 leaves a sum as it is).
constexpr int kFirBlock = 256;

[[gnu::always_inline]] inline void FilterBlockBody(const double* __restrict h, int K,
                                                   const double* __restrict w, int count,
                                                   double* __restrict y) {
    for (int j = 0; j < count; ++j) y[j] = h[0] * w[j + K];
    for (int k = 1; k <= K; ++k) {
        const double hk = h[k];
        const double* a = w + K - k;
        const double* b = w + K + k;
        for (int j = 0; j < count; ++j) y[j] += hk * (a[j] + b[j]);
    }
}

// Compiled for AVX2 and for the base instruction set (no fused multiply-add
// in either, so both give the same bits); the processor picks on first use.
[[gnu::target("avx2")]] void FilterBlockAvx2(const double* h, int K, const double* w, int count,
                                             double* y) {
    FilterBlockBody(h, K, w, count, y);
}
void FilterBlockBase(const double* h, int K, const double* w, int count, double* y) {
    FilterBlockBody(h, K, w, count, y);
}

void FilterBlock(const double* h, int K, const double* w, int count, double* y) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    avx2 ? FilterBlockAvx2(h, K, w, count, y) : FilterBlockBase(h, K, w, count, y);
}

// Runs the filter block by block over a window of the input that it keeps
// K samples ahead of the block's end, so that in and out may share storage:
// out[b .. b+B) is written when every input below b+B+K has been read.
template <typename In, typename Out, typename Convert>
void RunSymmetricFir(FirFilter filter, int n, const In* in, Out* out, Convert convert) {
    if (n <= 0) return;
    double h[kMaxTaps + 1];
    int K = FirCoefficients(filter, h);
    std::vector<double> w(kFirBlock + 2 * K), y(kFirBlock);
    auto read = [&](long long pos) {
        return pos >= 0 && pos < n ? static_cast<double>(in[pos]) : 0.0;
    };
    for (int t = 0; t < kFirBlock + 2 * K; ++t) w[t] = read(t - K);
    for (int b = 0; b < n; b += kFirBlock) {
        int count = std::min(kFirBlock, n - b);
        FilterBlock(h, K, w.data(), count, y.data());
        // The next window: the last 2K inputs of this one, then new ones.
        std::copy(w.begin() + kFirBlock, w.end(), w.begin());
        for (int t = 2 * K; t < kFirBlock + 2 * K; ++t)
            w[t] = read(static_cast<long long>(b) + kFirBlock + t - K);
        for (int j = 0; j < count; ++j) out[b + j] = convert(y[j]);
    }
}

void RunSampleFir(FirFilter filter, int n, const int16_t* in, int16_t* out) {
    RunSymmetricFir(filter, n, in, out, RoundToSample);
}

}  // namespace

int FirCoefficients(FirFilter filter, double* h) {
    FirDesign d = Design(filter);
    h[0] = d.h0;
    for (int k = 1; k <= d.K; ++k) {
        double ideal;
        if (d.highHz == 0.0) {
            ideal = -Sinc(d.lowHz, k);  // high-pass
        } else if (d.lowHz == 0.0) {
            ideal = Sinc(d.highHz, k);  // low-pass
        } else {
            ideal = Sinc(d.highHz, k) - Sinc(d.lowHz, k);  // band-pass
        }
        h[k] = ideal * TaperAt(d.taper, k, d.K);
    }
    return d.K;
}

void CutDcAndLowFrequency(int n, const int16_t* in, int16_t* out) {
    RunSampleFir(FirFilter::kCutDcAndLowFrequency, n, in, out);
}

void ApplyBpf1Bpf3(int n, const int16_t* in, int16_t* out) {
    RunSampleFir(FirFilter::kBpf1Bpf3, n, in, out);
}

void HighPass480(int n, const int16_t* in, int16_t* out) {
    RunSampleFir(FirFilter::kHighPass480, n, in, out);
}

void BandPass100to1000(int n, const int16_t* in, int16_t* out) {
    RunSampleFir(FirFilter::kBandPass100to1000, n, in, out);
}

void BandPass1000to4500(int n, const int16_t* in, int16_t* out) {
    RunSampleFir(FirFilter::kBandPass1000to4500, n, in, out);
}

void LowPass1000(int n, const double* in, double* out) {
    RunSymmetricFir(FirFilter::kLowPass1000, n, in, out, [](double v) { return v; });
}

void FftBandFilter(const FftTables& tables, float fs, int n, const int16_t* in, int16_t* out,
                   float lowHz, float highHz) {
    constexpr int kFrame = 512;
    constexpr int kHop = 256;
    if (n <= 0) return;
    int d = n / kHop;
    if (d < 2 || tables.Table(9) == nullptr) {
        std::fill(out, out + n, int16_t{0});
        return;
    }
    std::vector<double> window(kFrame), re(kFrame), im(kFrame), overlap(kHop, 0.0);
    MakeHannWindow(kFrame, window.data());
    // Band edges as bins, computed in single precision.
    int lowBin = static_cast<int>(lowHz * static_cast<float>(kFrame) / fs);
    int highBin = static_cast<int>(highHz * static_cast<float>(kFrame) / fs);
    auto clearBin = [&](int j) {
        re[j] = im[j] = 0.0;
        re[kFrame - j] = im[kFrame - j] = 0.0;
    };
    for (int k = 0; k <= d - 2; ++k) {
        const int16_t* frame = in + static_cast<long long>(kHop) * k;
        for (int m = 0; m < kFrame; ++m) {
            re[m] = frame[m] * window[m];
            im[m] = 0.0;
        }
        tables.ComputeFft(re.data(), im.data(), kFrame, 0, re.data(), im.data());
        re[0] = im[0] = 0.0;
        re[kHop] = im[kHop] = 0.0;
        for (int j = 1; j < std::min(lowBin, kHop); ++j) clearBin(j);
        for (int j = std::max(highBin, 1); j < kHop; ++j) clearBin(j);
        tables.ComputeFft(re.data(), im.data(), kFrame, 1, re.data(), im.data());
        // The input samples written over here lie before the next frame's start.
        int16_t* dst = out + static_cast<long long>(kHop) * k;
        for (int m = 0; m < kHop; ++m) {
            dst[m] = RoundToSample(re[m] + overlap[m]);
            overlap[m] = re[kHop + m];
        }
    }
    int16_t* tail = out + static_cast<long long>(kHop) * (d - 1);
    for (int m = 0; m < kHop; ++m) tail[m] = RoundToSample(overlap[m]);
    std::fill(out + static_cast<long long>(kHop) * d, out + n, int16_t{0});
}

void PreEmphasis96(int n, const int16_t* x, int16_t* out) {
    if (n <= 0) return;
    // From the top down so that x and out may share storage.
    for (int i = n - 1; i >= 1; --i) out[i] = ClipSample(x[i] - 0.96 * x[i - 1]);
    out[0] = 0;
}

double WeightedLineFit(const double* x, const double* y, const double* w, int n, double& slope,
                       double& intercept) {
    slope = 0.0;
    intercept = 0.0;
    if (n <= 0) return kMissingTrackValue;
    double sw = 0.0, swx = 0.0, swy = 0.0, swxx = 0.0, swxy = 0.0;
    for (int i = 0; i < n; ++i) {
        sw += w[i];
        swx += w[i] * x[i];
        swy += w[i] * y[i];
        swxx += w[i] * x[i] * x[i];
        swxy += w[i] * x[i] * y[i];
    }
    double det = sw * swxx - swx * swx;
    if (sw == 0.0 || det == 0.0) return kMissingTrackValue;
    slope = (sw * swxy - swx * swy) / det;
    intercept = (swy - slope * swx) / sw;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        double r = y[i] - (slope * x[i] + intercept);
        sum += r * r;
    }
    return std::sqrt(sum / n);
}

}  // namespace kelvora
