#include "analysis/signal/record_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "dsp/signal_filters.h"

namespace kelvora {
namespace {

// Amplitude of a sine of frequency f (Hz at rate fs) in x[from .. from + len).
double ToneAmplitude(const std::vector<int16_t>& x, int from, int len, double f, double fs) {
    double c = 0.0, s = 0.0;
    for (int i = from; i < from + len; ++i) {
        c += x[i] * std::cos(2.0 * M_PI * f * i / fs);
        s += x[i] * std::sin(2.0 * M_PI * f * i / fs);
    }
    return 2.0 * std::hypot(c, s) / len;
}

TEST(RecordFilters, FftBandFilterTakesItsBinsAtTheFirstRecordsRate) {
    FeatExtr& first = myFeatExtr[0];
    InitFeatExtr(first);
    const int n = 16000;
    std::vector<int16_t> in(n), out(n);
    // 1500 Hz at 8 kHz lies inside 1000 - 2000 Hz; at 16 kHz the same samples
    // are a 3000 Hz tone, outside it.
    for (int i = 0; i < n; ++i)
        in[i] =
            static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 1500.0 * i / 8000.0)));
    first.sampfreq = 8000.0f;
    FftBandFilter(n, in.data(), out.data(), 1000.0f, 2000.0f);
    EXPECT_NEAR(ToneAmplitude(out, 4000, 8000, 1500.0, 8000.0), 8000.0, 80.0);
    first.sampfreq = 16000.0f;
    FftBandFilter(n, in.data(), out.data(), 1000.0f, 2000.0f);
    EXPECT_LT(ToneAmplitude(out, 4000, 8000, 1500.0, 8000.0), 80.0);
    InitFeatExtr(first);
}

// The stretches of the threaded DC cut meet at multiples of 2^18 samples:
// lengths just past one boundary, with a last stretch shorter than the
// filter, and over several, on one thread and on more, give the one-pass
// result bit for bit (loud noise, so that the sums round near their halves
// and clip at the 16-bit range).
TEST(RecordFilters, DcCutInStretchesEqualsOnePassWhateverTheThreads) {
    const int kStretch = 1 << 18;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int n : {1000, kStretch + 30, kStretch + 500, 3 * kStretch - 7}) {
        std::vector<int16_t> in(n);
        for (int16_t& v : in) v = static_cast<int16_t>(sample(rng));
        std::vector<int16_t> expected(n);
        CutDcAndLowFrequency(n, in.data(), expected.data());
        for (int threads : {1, 2, 5}) {
            std::vector<int16_t> x = in;
            CutDcAndLowFrequencyInPlace(n, x.data(), threads);
            EXPECT_TRUE(x == expected) << n << " samples on " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace kelvora
