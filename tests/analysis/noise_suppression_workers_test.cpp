/*
 * Checks the noise suppression routines on synthetic tones and seeded noise. With neutral settings
 * each routine must return its input, shifted by a known lag, and with real noise or leakage the
 * unwanted part must shrink. Deviations are measured in the interior only, because the routines
 * treat the ends differently. The noise spectra and compensation curves kept in the record's
 * noiseSuppressor are also written to and read from text files. Output buffers are often filled
 * with a marker value first, so that a sample left unwritten is noticed.
 */
#include "analysis/signal/noise_suppression_workers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analysis/new_record.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using Signal = std::vector<int16_t>;

constexpr int kLength = 8000;  // half a second at 16 kHz

Signal Tones(int n, double amplitude, std::initializer_list<double> freqs) {
    Signal x(n);
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        // The phase offset f keeps the sines from all starting at zero together. Dividing by their
        // number below bounds the sum by the given amplitude, so 32767 still fits 16 bits.
        for (double f : freqs) v += std::sin(2.0 * M_PI * f * i / 16000.0 + f);
        x[i] = static_cast<int16_t>(std::lround(amplitude * v / static_cast<double>(freqs.size())));
    }
    return x;
}

Signal NoiseSignal(int n, double level, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0.0, level);
    Signal x(n);
    // Clamping comes before the cast, since a rare large draw would not fit 16 bits.
    for (auto& v : x) v = static_cast<int16_t>(std::lround(std::clamp(d(gen), -32000.0, 32000.0)));
    return x;
}

// Largest |out[i + lag] - in[i]| over the interior, away from both ends.
int MaxDeviation(const Signal& in, const Signal& out, int lag) {
    int worst = 0;
    // The first 400 and last 800 samples are skipped, as fade-in and missing last frames would
    // hide the deviation of the interior.
    for (int i = 400; i + lag < static_cast<int>(out.size()) - 800; ++i)
        worst = std::max(worst, std::abs(out[i + lag] - in[i]));
    return worst;
}

std::unique_ptr<FeatExtr> Record(int n) {
    auto rec = testing::NewRecord(n, n / 160);
    rec->noiseSuppressor.Reset(2);
    return rec;
}

TEST(NoiseSuppressionWorkers, SpectralSubtractionWithoutNoiseDelaysTheInputBy224Samples) {
    auto rec = Record(kLength);
    Signal in = Tones(kLength, 8000.0, {440.0, 1250.0, 3100.0});
    Signal out(kLength, 777);
    // A noise spectrum of zeros subtracts nothing, so what remains is the delay and the rounding.
    std::vector<double> zero(512, 0.0);
    SpectralSubtraction(*rec, kLength, in.data(), out.data(), zero.data());
    for (int i = 0; i < 320; ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_LE(MaxDeviation(in, out, 224), 80);
    // In place gives the same samples.
    Signal inPlace = in;
    // Input and output share one buffer here, so samples must be read before they are overwritten.
    SpectralSubtraction(*rec, kLength, inPlace.data(), inPlace.data(), zero.data());
    EXPECT_EQ(inPlace, out);
}

TEST(NoiseSuppressionWorkers, SpectralSubtractionRemovesStationaryNoise) {
    auto rec = Record(kLength);
    Signal noise = NoiseSignal(kLength, 1000.0, 7);
    // AccumulateFramePower adds to what the array holds, so it has to start at zero.
    std::vector<double> spectrum(512, 0.0);
    for (int c = 1000; c < kLength - 1000; c += 160)
        AccumulateFramePower(*rec, noise.data(), c, spectrum.data());
    EXPECT_EQ(rec->options.frameHalfWindow, 256);
    for (double& v : spectrum) v /= (kLength - 2000) / 160;
    Signal out(kLength);
    SpectralSubtraction(*rec, kLength, noise.data(), out.data(), spectrum.data());
    double before = 0.0, after = 0.0;
    for (int i = 1000; i < kLength - 1000; ++i) {
        before += double(noise[i]) * noise[i];
        after += double(out[i]) * out[i];
    }
    // A tenth of the energy is a drop of at least 10 dB; the ends are left out because the output
    // is delayed and starts with zeros.
    EXPECT_LT(after, 0.1 * before);
}

TEST(NoiseSuppressionWorkers, DualChannelWienerAtMinus100DbLeavesBothSignalsNearlyUnchanged) {
    auto rec = Record(kLength);
    Signal a = Tones(kLength, 10000.0, {300.0, 900.0, 2200.0});
    Signal b = Tones(kLength, 10000.0, {500.0, 1700.0, 4100.0});
    Signal a2 = a, b2 = b;
    // At -100 dB the assumed leakage is negligible in both directions, so there is almost nothing
    // to remove from either signal.
    DualChannelWienerFilter(*rec, a2.data(), b2.data(), kLength, false, false, -100.0, -100.0, 1.0,
                            1.0);
    EXPECT_LE(MaxDeviation(a, a2, 0), 100);
    EXPECT_LE(MaxDeviation(b, b2, 0), 100);
}

TEST(NoiseSuppressionWorkers, DualChannelWienerRemovesTheOtherChannelsLeakage) {
    auto rec = Record(kLength);
    Signal own = Tones(kLength, 8000.0, {700.0});
    Signal other = Tones(kLength, 8000.0, {2500.0});
    Signal mixed(kLength);
    for (int i = 0; i < kLength; ++i) mixed[i] = static_cast<int16_t>(own[i] + other[i] / 4);
    Signal a = mixed, b = other;
    // The leakage is 1/4 in amplitude: -12 dB; suppress somewhat above it.
    DualChannelWienerFilter(*rec, a.data(), b.data(), kLength, false, false, -10.0, -100.0, 1.0,
                            1.0);
    // The untreated leakage peaks near 8000 / 4 = 2000, so the filtered signal must stay within
    // about 1000 of the clean tone.
    EXPECT_LT(MaxDeviation(own, a, 0), MaxDeviation(own, mixed, 0) / 2);
}

TEST(NoiseSuppressionWorkers, NoiseSpectrumFileRoundTripsTheMeanWithMirroredUpperBins) {
    testing::TempFolder tmp;
    auto rec = Record(kLength);
    rec->wavDir = tmp.Path();
    Signal noise = NoiseSignal(kLength, 300.0, 11);
    ASSERT_EQ(WriteNoiseSpectrumFile(*rec, 0, noise.data(), 1600, 4800), 0);
    // The mean is copied so that the values read back from the file can be compared with it later.
    std::vector<double> mean(rec->noiseSuppressor.noiseSpectrum[0],
                             rec->noiseSuppressor.noiseSpectrum[0] + 512);
    for (int k = 0; k < 512; ++k) EXPECT_GE(rec->noiseSuppressor.noiseMax[0][k], mean[k] - 1e-6);
    // Channel 0's file is read into row 1, so the check cannot succeed on values still lying in
    // row 0.
    ASSERT_EQ(ReadNoiseSpectrumFile(*rec, tmp.Path() + "noisespectrum-c01.txt", 1), 0);
    const double* read = rec->noiseSuppressor.noiseSpectrum[1];
    // The slack of 0.005 is half a unit in the second decimal, the loss allowed for storing the
    // values as text.
    for (int k = 0; k <= 256; ++k) EXPECT_NEAR(read[k], mean[k], 0.005) << k;
    // The spectrum of a real signal is symmetric, so the upper bins repeat the lower ones: 257
    // equals 255, and 511 equals 1.
    for (int k = 257; k < 512; ++k) EXPECT_EQ(read[k], read[512 - k]) << k;
}

TEST(NoiseSuppressionWorkers, UnreadableSpectrumFilesReturnNonZeroAndChangeNothing) {
    testing::TempFolder tmp;
    auto rec = Record(kLength);
    // The values 42 and -7 are markers: a failed read must not clear a spectrum loaded earlier.
    rec->noiseSuppressor.noiseSpectrum[0][3] = 42.0;
    rec->noiseSuppressor.diffSpectrum[1][3] = -7.0;
    EXPECT_NE(ReadNoiseSpectrumFile(*rec, tmp.Path() + "missing.txt", 0), 0);
    EXPECT_NE(ReadCompensationCurve(*rec, tmp.Path() + "missing.txt"), 0);
    EXPECT_EQ(rec->noiseSuppressor.noiseSpectrum[0][3], 42.0);
    EXPECT_EQ(rec->noiseSuppressor.diffSpectrum[1][3], -7.0);
    rec->wavDir = tmp.Path() + "no-such-folder/";
    Signal noise = NoiseSignal(kLength, 300.0, 3);
    EXPECT_EQ(WriteNoiseSpectrumFile(*rec, 0, noise.data(), 0, 1600), 1);
}

TEST(NoiseSuppressionWorkers, SpectrumFilesStopAtTheirRowAndSkipShortLines) {
    testing::TempFolder tmp;
    auto rec = Record(kLength);
    std::string text = "only-one-field\n";
    // There are 600 lines for a row of 512, so a reader without a limit would run into the next
    // row. Line k holds -(k % 50).25, which makes values traceable to their line.
    for (int k = 0; k < 600; ++k)
        text += std::to_string(k) + " -" + std::to_string(k % 50) + ".25\n";
    ASSERT_EQ(ReadCompensationCurve(*rec, tmp.Write("curve.txt", text)), 0);
    const double* curve = rec->noiseSuppressor.diffSpectrum[1];
    EXPECT_EQ(curve[0], -0.25);
    EXPECT_EQ(curve[256], -6.25);
    EXPECT_EQ(curve[300], curve[212]);
    EXPECT_EQ(rec->noiseSuppressor.diffSpectrum[2][0], 0.0);  // the next row is untouched
}

TEST(NoiseSuppressionWorkers, RightChannelSubtractionWithSilentReferenceWritesEverySample) {
    auto rec = Record(kLength);
    Signal target = Tones(kLength, 6000.0, {350.0, 1900.0});
    Signal reference(kLength, 0);
    // The tones stay within 6000, so 12345 cannot be a real result and marks an unwritten sample.
    Signal out(kLength, 12345);
    RightChannelSpectralSubtraction(*rec, kLength, target.data(), reference.data(), out.data());
    for (int i = 0; i < kLength; ++i) ASSERT_NE(out[i], 12345) << i;
    EXPECT_LE(MaxDeviation(target, out, 0), 60);
    // The view passes the reference as output: the result does not depend on it.
    Signal noisy = NoiseSignal(kLength, 500.0, 5);
    Signal separate(kLength);
    RightChannelSpectralSubtraction(*rec, kLength, target.data(), noisy.data(), separate.data());
    // This call overwrites the reference with its output, so the result in a separate buffer has
    // to be computed first.
    RightChannelSpectralSubtraction(*rec, kLength, target.data(), noisy.data(), noisy.data());
    EXPECT_EQ(noisy, separate);
}

TEST(NoiseSuppressionWorkers, ShortSignalsGiveZeros) {
    auto rec = Record(600);
    Signal in = Tones(600, 5000.0, {1000.0});
    // 600 samples are too few for either routine to produce output, yet the whole buffer must be
    // cleared of the 9s.
    Signal out(600, 9);
    std::vector<double> zero(512, 0.0);
    SpectralSubtraction(*rec, 600, in.data(), out.data(), zero.data());
    EXPECT_EQ(out, Signal(600, 0));
    out.assign(600, 9);
    LeftByRightWienerFilter(*rec, in.data(), in.data(), 600, out.data(), 0);
    EXPECT_EQ(out, Signal(600, 0));
}

// Every worker with neutral settings on a full-scale signal: the output
// follows the input at the worker's lag, clipped rather than wrapped.
TEST(NoiseSuppressionWorkers, LoudSignalsStayWithin16BitsInEveryWorker) {
    struct Case {
        const char* name;
        // Only spectral subtraction delays its output; comparing it at lag 0 would report the
        // shift as an error.
        int lag;
        std::function<Signal(FeatExtr&, const Signal&)> run;
    };
    const std::vector<Case> cases = {
        {"spectral subtraction", 224,
         [](FeatExtr& rec, const Signal& in) {
             Signal out(in.size());
             std::vector<double> zero(512, 0.0);
             SpectralSubtraction(rec, kLength, in.data(), out.data(), zero.data());
             return out;
         }},
        {"right channel", 0,
         [](FeatExtr& rec, const Signal& in) {
             // A silent reference holds no noise to remove, which makes the routine neutral.
             Signal out(in.size()), silent(in.size(), 0);
             RightChannelSpectralSubtraction(rec, kLength, in.data(), silent.data(), out.data());
             return out;
         }},
        {"dual channel", 0,
         [](FeatExtr& rec, const Signal& in) {
             Signal a = in, b = in;
             DualChannelWienerFilter(rec, a.data(), b.data(), kLength, false, false, -100.0, -100.0,
                                     1.0, 1.0);
             return a;
         }},
        {"left by right", 0,
         [](FeatExtr& rec, const Signal& in) {
             Signal out(in.size()), silent(in.size(), 0);
             LeftByRightWienerFilter(rec, in.data(), silent.data(), kLength, out.data(), 0);
             return out;
         }},
        {"wiener", 0,
         [](FeatExtr& rec, const Signal& in) {
             Signal s = in;
             ApplyWienerFilter(rec, s.data(), 0, 0);
             return s;
         }},
    };
    // The tone reaches full scale, so a slight overshoot that wrapped would be off by about 65535,
    // far beyond the 400 allowed.
    Signal loud = Tones(kLength, 32767.0, {440.0});
    for (const Case& c : cases) {
        // A new record for each case keeps state left by one routine from reaching the next.
        auto rec = Record(kLength);
        Signal out = c.run(*rec, loud);
        EXPECT_LE(MaxDeviation(loud, out, c.lag), 400) << c.name;
        // The interior check stops 800 samples early, so the end is tested here: the last sample
        // must be zero in each routine, at either lag.
        EXPECT_EQ(out.back(), 0) << c.name;
    }
}

}  // namespace
}  // namespace kelvora
