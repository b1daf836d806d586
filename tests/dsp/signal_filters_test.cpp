/*
 * Checks a set of symmetric FIR filters, an FFT-based band filter, a pre-emphasis filter and a
 * weighted line fit against independently computed results. A table gives each FIR filter's
 * half-length, centre coefficient and closed-form side coefficients. Reference convolves straight
 * from that table in double precision, and RoundClip turns its values into the 16-bit samples the
 * filters must return. The FFT tests share a fixture whose tables are set up before each test body
 * runs, and judge the output by its samples or by the measured strength of one tone.
 */
#include "dsp/signal_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/fft.h"

namespace kelvora {
namespace {

using Samples = std::vector<int16_t>;
using SampleFilter = void (*)(int, const int16_t*, int16_t*);

// The filter has 2K + 1 taps, with h0 in the middle and the same side coefficient at distance k to
// the left and to the right. K and h0 are what FirCoefficients must return and store.
struct FirCase {
    const char* name;
    FirFilter id;
    SampleFilter run;  // null for the double-valued low-pass
    int K;
    double h0;
    // The side coefficient k from its closed form, written out independently.
    double (*side)(int k);
};

// Coefficient k of an ideal low-pass with cut-off f at a 16 kHz sampling rate. It divides by k, so
// k must be at least 1; the limit at k = 0 is 2f / 16000, which is why the centre value is kept
// apart in h0.
double S(double f, int k) {
    return std::sin(2.0 * M_PI * f * k / 16000.0) / (M_PI * k);
}
// Falls from 1 at k = 0 to 0 at k = K, so the outermost tap vanishes, whereas Hamming still leaves
// 0.08 there.
double HannTaper(int k, int K) {
    return 0.5 + 0.5 * std::cos(M_PI * k / K);
}
double Hamming(int k, int K) {
    return 0.54 + 0.46 * std::cos(M_PI * k / K);
}

// Each h0 follows from the band edges: a high-pass has 1 - 2f / 16000, so 70 Hz gives 0.99125, and
// a band-pass has 2(f2 - f1) / 16000, so 1000 to 4500 Hz gives 0.4375. High-pass sides are the
// negated low-pass ones, because the filter is the unit impulse minus the low-pass.
const FirCase kFirCases[] = {
    {"CutDcAndLowFrequency", FirFilter::kCutDcAndLowFrequency, CutDcAndLowFrequency, 79, 0.99125,
     [](int k) { return -S(70, k); }},
    {"ApplyBpf1Bpf3", FirFilter::kBpf1Bpf3, ApplyBpf1Bpf3, 25, 0.96,
     [](int k) { return -S(320, k) * HannTaper(k, 25); }},
    {"HighPass480", FirFilter::kHighPass480, HighPass480, 20, 0.94,
     [](int k) { return -S(480, k) * Hamming(k, 20); }},
    {"BandPass100to1000", FirFilter::kBandPass100to1000, BandPass100to1000, 25, 0.1125,
     [](int k) { return (S(1000, k) - S(100, k)) * Hamming(k, 25); }},
    {"BandPass1000to4500", FirFilter::kBandPass1000to4500, BandPass1000to4500, 25, 0.4375,
     [](int k) { return (S(4500, k) - S(1000, k)) * Hamming(k, 25); }},
    {"LowPass1000", FirFilter::kLowPass1000, nullptr, 25, 0.125,
     [](int k) { return S(1000, k) * Hamming(k, 25); }},
};

// Direct evaluation of y[i] with zeros outside the signal.
std::vector<double> Reference(const FirCase& c, const std::vector<double>& x) {
    int n = static_cast<int>(x.size());
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) {
        double v = c.h0 * x[i];
        for (int k = 1; k <= c.K; ++k) {
            double left = i - k >= 0 ? x[i - k] : 0.0;
            double right = i + k < n ? x[i + k] : 0.0;
            v += c.side(k) * (left + right);
        }
        y[i] = v;
    }
    return y;
}

// Rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. The clamp must come before
// the cast, since converting an out-of-range double to int16_t is undefined.
int16_t RoundClip(double v) {
    double r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// Whole numbers from -10000 to 10000, so the tests can copy them to 16-bit samples without loss.
// The remainder is made int before 10000 is subtracted, because in unsigned arithmetic a negative
// result would wrap.
std::vector<double> NoiseDoubles(int n, unsigned seed) {
    std::vector<double> x(n);
    unsigned s = seed;
    for (int i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        x[i] = static_cast<int>((s >> 16) % 20001) - 10000;
    }
    return x;
}

TEST(SignalFilters, CoefficientsFollowTheirClosedForms) {
    for (const FirCase& c : kFirCases) {
        SCOPED_TRACE(c.name);
        // Room for the centre and the 79 side coefficients of the longest filter.
        double h[80];
        ASSERT_EQ(FirCoefficients(c.id, h), c.K);
        EXPECT_DOUBLE_EQ(h[0], c.h0);
        for (int k = 1; k <= c.K; ++k) EXPECT_NEAR(h[k], c.side(k), 1e-15) << k;
    }
    // Fixed numbers for the first and last side coefficient would expose an error that S and the
    // filter's own formula have in common.
    double h[80];
    FirCoefficients(FirFilter::kCutDcAndLowFrequency, h);
    EXPECT_NEAR(h[1], -0.008748898064319933, 1e-17);
    EXPECT_NEAR(h[79], -0.003323585963128539, 1e-17);
}

TEST(SignalFilters, CutDcTurnsAConstantIntoItsSmallNegativeDcGain) {
    Samples x(2000, 1000), y(2000);
    CutDcAndLowFrequency(2000, x.data(), y.data());
    // From 80 to 1919 all 79 neighbours on both sides exist, so each output is 1000 times the sum
    // of all taps, about -0.071.
    for (int i = 80; i < 1920; ++i) ASSERT_EQ(y[i], -71) << i;
    // Near the ends the missing neighbours leave much of the constant.
    EXPECT_GT(y[0], 400);
    EXPECT_GT(y[1999], 400);
}

TEST(SignalFilters, FullScaleSquareWaveIsClippedNeverWrapped) {
    // Square waves of several periods; each filter overshoots full scale for
    // at least one of them, where a wrapped result would flip its sign.
    const int n = 1600;
    for (const FirCase& c : kFirCases) {
        if (c.run == nullptr) continue;
        SCOPED_TRACE(c.name);
        int clipped = 0;
        // Half-periods in samples: 3 gives a tone of about 2667 Hz and 50 one of 160 Hz, so the
        // waves reach the different pass bands.
        for (int half : {3, 5, 8, 12, 25, 50}) {
            std::vector<double> x(n);
            for (int i = 0; i < n; ++i) x[i] = (i / half) % 2 == 0 ? 32767.0 : -32768.0;
            Samples in(x.begin(), x.end()), out(n);
            std::vector<double> ref = Reference(c, x);
            c.run(n, in.data(), out.data());
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(out[i], RoundClip(ref[i])) << half << " " << i;
                // Values this close to zero may round to 0, whose sign says nothing.
                if (std::fabs(ref[i]) > 1.0) {
                    ASSERT_EQ(out[i] > 0, ref[i] > 0) << half << " " << i;
                }
                clipped += std::fabs(ref[i]) > 32767.5;
            }
        }
        EXPECT_GT(clipped, 0);
    }
}

TEST(SignalFilters, InPlaceEqualsOutOfPlaceForEveryLength) {
    for (const FirCase& c : kFirCases) {
        // The lengths cover an empty signal, signals too short for any output to have all its
        // neighbours, and 2K + 3, where exactly three outputs have them.
        for (int n : {0, 1, 2, 7, c.K, c.K + 1, c.K + 2, 2 * c.K + 3, 500, 256 + c.K, 1027}) {
            SCOPED_TRACE(std::string(c.name) + " n=" + std::to_string(n));
            std::vector<double> x = NoiseDoubles(n, 7u + n);
            std::vector<double> ref = Reference(c, x);
            if (c.run == nullptr) {
                std::vector<double> out(n), inPlace = x;
                LowPass1000(n, x.data(), out.data());
                LowPass1000(n, inPlace.data(), inPlace.data());
                // In place and out of place must agree to the last bit, while the reference may
                // add its terms in another order and so gets a small tolerance.
                for (int i = 0; i < n; ++i) {
                    EXPECT_EQ(inPlace[i], out[i]) << i;
                    EXPECT_NEAR(out[i], ref[i], 1e-8) << i;
                }
            } else {
                Samples in(x.begin(), x.end()), out(n), inPlace = in;
                c.run(n, in.data(), out.data());
                c.run(n, inPlace.data(), inPlace.data());
                EXPECT_EQ(inPlace, out);
                for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], RoundClip(ref[i])) << i;
            }
        }
    }
}

// Amplitude of a sine of frequency f (Hz at 16 kHz) in x[from .. from + len).
double ToneAmplitude(const Samples& x, int from, int len, double f) {
    double c = 0.0, s = 0.0;
    for (int i = from; i < from + len; ++i) {
        double ph = 2.0 * M_PI * f * i / 16000.0;
        c += x[i] * std::cos(ph);
        s += x[i] * std::sin(ph);
    }
    return 2.0 * std::hypot(c, s) / len;
}

class FftBandFilterTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running with unusable tables.
    void SetUp() override { ASSERT_EQ(tables.FFTof1Dim(), 0); }
    FftTables tables;
};

TEST_F(FftBandFilterTest, ShortSignalsComeOutAsZeros) {
    for (int n : {1, 255, 256, 511}) {
        // The output starts at 77, so the zeros must have been written by the filter.
        Samples in(n, 1234), out(n, 77);
        FftBandFilter(tables, 16000.0f, n, in.data(), out.data(), 0.0f, 9000.0f);
        EXPECT_EQ(out, Samples(n, 0)) << n;
    }
}

TEST_F(FftBandFilterTest, OpenBandKeepsASineInTheMiddle) {
    const int n = 16000;
    Samples in(n);
    for (int i = 0; i < n; ++i)
        in[i] = RoundClip(10000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 16000.0));
    Samples out(n);
    FftBandFilter(tables, 16000.0f, n, in.data(), out.data(), 0.0f, 9000.0f);
    for (int i = 1000; i < 15000; ++i) ASSERT_NEAR(out[i], in[i], 100.0) << i;
    // Everything from the last whole hop on is zero.
    Samples odd(n + 100, 500), oddOut(n + 100, 9);
    FftBandFilter(tables, 16000.0f, n + 100, odd.data(), oddOut.data(), 0.0f, 9000.0f);
    // 16100 samples hold 62 whole hops of 256, which leaves the 228 samples from 15872 on.
    for (int i = 62 * 256; i < n + 100; ++i) ASSERT_EQ(oddOut[i], 0) << i;
}

TEST_F(FftBandFilterTest, FullScaleSquareWaveIsClippedNeverWrapped) {
    // The filter is linear: a quarter-scale copy shows where the full-scale
    // result lies beyond the 16-bit range, and there it must sit at the limit.
    const int n = 4096;
    Samples full(n), quarter(n), outFull(n), outQuarter(n);
    for (int i = 0; i < n; ++i) {
        // The period of 128 samples is 125 Hz, so a 2000 Hz limit cuts the harmonics above the
        // 15th and the wave overshoots its flat level.
        full[i] = (i / 64) % 2 == 0 ? 32767 : -32768;
        quarter[i] = (i / 64) % 2 == 0 ? 8192 : -8192;
    }
    FftBandFilter(tables, 16000.0f, n, full.data(), outFull.data(), 0.0f, 2000.0f);
    FftBandFilter(tables, 16000.0f, n, quarter.data(), outQuarter.data(), 0.0f, 2000.0f);
    int clipped = 0;
    for (int i = 0; i < n; ++i) {
        // The quarter output is a whole number, so this moves in steps of four and the comparison
        // below needs a tolerance.
        double expected = 4.0 * outQuarter[i];
        if (expected > 32780.0) {
            ASSERT_EQ(outFull[i], 32767) << i;
            ++clipped;
        } else if (expected < -32780.0) {
            ASSERT_EQ(outFull[i], -32768) << i;
            ++clipped;
        } else {
            ASSERT_NEAR(outFull[i], expected, 8.0) << i;
        }
    }
    EXPECT_GT(clipped, 0);
}

TEST_F(FftBandFilterTest, BandKeepsTheToneInsideAndDropsTheOneBelow) {
    const int n = 16000;
    Samples in(n);
    for (int i = 0; i < n; ++i) {
        double t = i / 16000.0;
        // The two amplitudes add up to at most 16000, so the input itself is not clipped.
        in[i] = RoundClip(8000.0 * std::sin(2.0 * M_PI * 300.0 * t) +
                          8000.0 * std::sin(2.0 * M_PI * 3000.0 * t));
    }
    Samples out(n);
    FftBandFilter(tables, 16000.0f, n, in.data(), out.data(), 1000.0f, 4000.0f);
    double kept = ToneAmplitude(out, 4000, 8000, 3000.0);
    double dropped = ToneAmplitude(out, 4000, 8000, 300.0);
    EXPECT_NEAR(kept, 8000.0, 80.0);
    // A level of -40 dB means that less than 80 of the 8000 remains.
    EXPECT_LT(20.0 * std::log10(dropped / 8000.0), -40.0);
    // The same filter in place gives the same samples.
    Samples inPlace = in;
    FftBandFilter(tables, 16000.0f, n, inPlace.data(), inPlace.data(), 1000.0f, 4000.0f);
    EXPECT_EQ(inPlace, out);
}

TEST(SignalFilters, PreEmphasis96TruncatesClipsAndWorksInPlace) {
    Samples x = {100, 50, -100, 1, 1, -1, 32767, -32768};
    Samples out(x.size());
    PreEmphasis96(static_cast<int>(x.size()), x.data(), out.data());
    // Each output is x[i] - 0.96 x[i - 1], cut towards zero: 50 - 96 = -46, and -1 - 0.96 = -1.96
    // gives -1. The first output is 0, and the last difference lies far below the range and stops
    // at -32768. In place, the previous input must be saved before its slot is overwritten.
    EXPECT_EQ(out, (Samples{0, -46, -148, 97, 0, -1, 32767, -32768}));
    Samples inPlace = x;
    PreEmphasis96(static_cast<int>(x.size()), inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, out);
}

TEST(SignalFilters, WeightedLineFitIgnoresZeroWeightPointsButReportsTheirResiduals) {
    std::vector<double> x = {0, 1, 2, 3, 4}, y = {1, 3, 5, 7, 100}, w = {1, 2, 1, 3, 0};
    double slope = 0, intercept = 0;
    double rms = WeightedLineFit(x.data(), y.data(), w.data(), 5, slope, intercept);
    EXPECT_NEAR(slope, 2.0, 1e-12);
    EXPECT_NEAR(intercept, 1.0, 1e-12);
    EXPECT_NEAR(rms, std::sqrt(91.0 * 91.0 / 5.0), 1e-9);
}

TEST(SignalFilters, WeightedLineFitWithoutALineGivesTheMissingValue) {
    std::vector<double> x = {2, 2, 2}, y = {1, 2, 3}, w = {1, 1, 1}, zero = {0, 0, 0};
    struct Case {
        const double* w;
        int n;
    } cases[] = {{w.data(), 0}, {zero.data(), 3}, {w.data(), 3}};
    for (const auto& c : cases) {
        // Starting from 5 shows that the routine itself sets both results to zero.
        double slope = 5, intercept = 5;
        EXPECT_EQ(WeightedLineFit(x.data(), y.data(), c.w, c.n, slope, intercept), -10000.0);
        EXPECT_EQ(slope, 0.0);
        EXPECT_EQ(intercept, 0.0);
    }
}

}  // namespace
}  // namespace kelvora
