/*
 * Checks the envelope that EnvByImpCep computes from a frame, and the helper steps on their own.
 * An impulse is compared with a closed form and a pulse train with the mean of its log spectrum.
 * FFTof1Dim is called on the table object before it transforms anything.
 */
#include "dsp/improved_cepstrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/fft.h"

namespace kelvora {
namespace {

TEST(ImprovedCepstrum, ImpulseGivesAFlatEnvelope) {
    FftTables fft;
    fft.FFTof1Dim();
    int n = 256;
    std::vector<double> re(n, 0.0), im(n, 0.0), out(n);
    re[0] = 1.0;
    ASSERT_EQ(fft.EnvByImpCep(re.data(), im.data(), n, 20, 0, 10.0, out.data()), 0);
    // An impulse has power 1 in every bin, so the level is just the scale 1 / (2 pi n), about
    // -32.06 dB for n = 256.
    double expected = 10.0 * std::log10(1.0 / (2 * M_PI * n));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], expected, 1e-9) << i;
}

TEST(ImprovedCepstrum, EnvelopeRidesOverTheHarmonics) {
    // A pulse train: the envelope should sit near the harmonic peaks, above the
    // mean of the log spectrum.
    FftTables fft;
    fft.FFTof1Dim();
    int n = 512;
    std::vector<double> re(n, 0.0), im(n, 0.0), out(n), w(n), z(n);
    // Pulses 64 samples apart in 512 put the harmonics on every 8th bin. The small sine added next
    // gives the bins between them some power as well.
    for (int i = 0; i < n; i += 64) re[i] = 1.0;
    for (int i = 0; i < n; ++i) re[i] += 0.01 * std::sin(0.3 * i);
    ASSERT_EQ(fft.EnvByImpCep(re.data(), im.data(), n, 10, 0, 10.0, out.data()), 0);
    fft.ComputeFft(re.data(), im.data(), n, 0, w.data(), z.data());
    ImpCepLogPower(w.data(), z.data(), n, 0, 10.0);
    double meanLog = 0, meanEnv = 0;
    for (int i = 0; i < n; ++i) meanLog += w[i] / n, meanEnv += out[i] / n;
    EXPECT_GT(meanEnv, meanLog);
}

TEST(ImprovedCepstrum, LifterKeepsLowQuefrenciesAndTheirMirrors) {
    std::vector<double> w(16, 1.0);
    ImpCepLifter(w.data(), 16, 3);
    // Order 3 in a length of 16 keeps indices 0 to 3 and the mirrors 13 to 15, seven values in
    // all.
    for (int j = 0; j < 16; ++j) EXPECT_EQ(w[j], (j <= 3 || j >= 13) ? 1.0 : 0.0) << j;
    ImpCepClearImag(w.data(), 16);
    for (double v : w) EXPECT_EQ(v, 0.0);
}

}  // namespace
}  // namespace kelvora
