/*
 * Tests the noise suppressor against slow, independent calculations: a naive DFT, the Hann formula
 * and an overlap-add of 320 samples from each 512-sample frame. The frame tests make the object
 * with its FFT tables, call Reset, set what Reset clears and then feed frames in sequence, because
 * the output also depends on earlier frames. The settings tests write small text files and check
 * the values read, defaults included. The last group loads background-noise tables from a
 * temporary program folder.
 */
#include "dsp/noise_suppressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/temp_program_folder.h"

namespace kelvora {
namespace {

// At the 16000 Hz that Tone assumes, 512 samples give bins 31.25 Hz apart and a hop of 160 is 10
// ms.
constexpr int kN = 512;
constexpr int kHop = 160;

// The FFT tables are filled here, before any frame is transformed. Tests that just read settings
// build the object directly.
std::unique_ptr<NoiseSuppressor> MakeSuppressor() {
    auto ns = std::make_unique<NoiseSuppressor>();
    ns->fft.FFTof1Dim();
    return ns;
}

// The seed fixes the sequence, so a failure can be repeated, and different seeds give channels
// unrelated signals.
std::vector<double> WhiteNoise(int n, unsigned seed, double amplitude) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<double> x(n);
    for (double& v : x) v = dist(gen);
    return x;
}

std::vector<double> Tone(int n, double hz, double amplitude) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = amplitude * std::sin(2.0 * M_PI * hz * i / 16000.0);
    return x;
}

// The 512 samples from s on, zero past the end of the signal.
std::vector<double> FrameAt(const std::vector<double>& x, int s) {
    std::vector<double> f(kN, 0.0);
    for (int i = 0; i < kN && s + i < static_cast<int>(x.size()); ++i) f[i] = x[s + i];
    return f;
}

// Independent pieces of the reference: the Hann window formula, a naive DFT and
// its inverse.
double Hann(int i, int n) {
    // Dividing by n - 1 and not n puts a zero at both ends of the window.
    return 0.5 * (1.0 - std::cos(2.0 * M_PI * i / (n - 1)));
}

// e^(-2 pi i k / 512) for k < 512.
const std::vector<std::complex<double>>& Twiddles() {
    // The table is built once, on the first call. Each naive transform makes 512 * 512 = 262144
    // products and would otherwise compute a sine and cosine for each of them.
    static const std::vector<std::complex<double>> w = [] {
        std::vector<std::complex<double>> t(kN);
        for (int k = 0; k < kN; ++k) t[k] = std::polar(1.0, -2.0 * M_PI * k / kN);
        return t;
    }();
    return w;
}

std::vector<std::complex<double>> NaiveRealDft(const std::vector<double>& x) {
    const auto& w = Twiddles();
    std::vector<std::complex<double>> X(kN);
    for (int f = 0; f < kN; ++f) {
        std::complex<double> sum = 0.0;
        // The factors repeat every 512 steps, so the index can be reduced: f = 3 and m = 200 give
        // 600 % 512 = 88. The largest product, 511 * 511, fits an int.
        for (int m = 0; m < kN; ++m) sum += x[m] * w[(f * m) % kN];
        X[f] = sum;
    }
    return X;
}

std::vector<double> NaiveInverseDftReal(const std::vector<std::complex<double>>& X) {
    const auto& w = Twiddles();
    std::vector<double> x(kN);
    for (int m = 0; m < kN; ++m) {
        std::complex<double> sum = 0.0;
        for (int f = 0; f < kN; ++f) sum += X[f] * std::conj(w[(f * m) % kN]);
        // The real part is enough as long as bins k and 512 - k are conjugates, so a shape
        // function has to treat both alike. The division undoes the gain of the forward and
        // inverse sums.
        x[m] = sum.real() / kN;
    }
    return x;
}

std::vector<double> Tapered(std::vector<double> f) {
    // The taper touches 96 samples at each end and leaves 96 to 415 as they are. Those are the 320
    // samples the overlap-add keeps, so with an unchanged spectrum the taper does not show in the
    // output.
    for (int k = 0; k < 96; ++k) {
        f[k] *= Hann(k, 192);
        f[kN - 1 - k] *= Hann(k, 192);
    }
    return f;
}

// Overlap-add over frames s = 0, 160, ... of: taper, transform, `shape` of the
// spectrum, inverse, the middle 320 samples weighted by a 320-point Hann window
// and added at input positions s + 96 .. s + 415.
template <class Shape>
std::vector<double> ReferenceOverlapAdd(const std::vector<double>& x, int frames, Shape shape) {
    std::vector<double> out(x.size() + kN, 0.0);
    for (int t = 0; t < frames; ++t) {
        int s = t * kHop;
        auto X = NaiveRealDft(Tapered(FrameAt(x, s)));
        shape(X);
        auto y = NaiveInverseDftReal(X);
        // Frames advance by 160, half the window, so from position 256 on two windows overlap.
        // Their sum is within about 0.005 of 1 but not exactly 1, so comparing with the bare input
        // would fail a tolerance of 1e-6.
        for (int m = 0; m < 320; ++m) out[s + 96 + m] += y[96 + m] * Hann(m, 320);
    }
    return out;
}

void KeepSpectrum(std::vector<std::complex<double>>&) {}

double Rms(const double* v, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += v[i] * v[i];
    return std::sqrt(sum / n);
}

// ---------------------------------------------------------------- settings

struct SettingsCase {
    const char* name;
    const char* text;
    double alpha, beta, gain, icsAngle;
};

TEST(NoiseSuppressorConfig, ReadsClampsAndIgnoresOtherKeys) {
    // The defaults are alpha 1, beta 0.001, gain 1 and angle 20. A negative alpha or beta falls
    // back to its default and the angle is held between 0 and 180. A gain of 0 becomes 2, although
    // a missing gain key gives 1. Text that is not a number counts as 0, so a gain of "nan" also
    // ends as 2.
    const SettingsCase cases[] = {
        {"gain zero becomes two", "[gain]\n0\n", 1.0, 0.001, 2.0, 20.0},
        {"angle above 180", "[ics angle]\n270\n", 1.0, 0.001, 1.0, 180.0},
        {"negative angle", "[ics angle]\n-5\n", 1.0, 0.001, 1.0, 0.0},
        {"negative alpha", "[alpha]\n-1\n", 1.0, 0.001, 1.0, 20.0},
        {"negative beta", "[beta]\n-0.5\n", 1.0, 0.001, 1.0, 20.0},
        {"missing keys keep defaults", "[beta]\n0.01\n", 1.0, 0.01, 1.0, 20.0},
        {"bns keys are not ours",
         "[bns alpha]\n5\n[bns beta]\n0.5\n[bns gain]\n3\n[bns file]\nx.txt\n", 1.0, 0.001, 1.0,
         20.0},
        {"all four", "[alpha]\n2.5\n[beta]\n0.002\n[gain]\n1.5\n[ics angle]\n45\n", 2.5, 0.002, 1.5,
         45.0},
        {"CRLF lines", "[alpha]\r\n2.5\r\n[gain]\r\n3\r\n[ics angle]\r\n90\r\n", 2.5, 0.001, 3.0,
         90.0},
        {"last occurrence wins", "[alpha]\n2\n[alpha]\n3\n", 3.0, 0.001, 1.0, 20.0},
        {"value not a number reads as 0", "[alpha]\nabc\n[gain]\nnan\n", 1.0, 0.001, 2.0, 20.0},
    };
    testing::TempFolder tmp;
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto ns = std::make_unique<NoiseSuppressor>();
        // 99 is none of the defaults, so a setting that ReadConfig left alone would show.
        ns->alpha = ns->beta = ns->gain = ns->icsAngle = 99.0;
        EXPECT_EQ(ns->ReadConfig(tmp.Write("ns.txt", c.text)), 0);
        EXPECT_DOUBLE_EQ(ns->alpha, c.alpha);
        EXPECT_DOUBLE_EQ(ns->beta, c.beta);
        EXPECT_DOUBLE_EQ(ns->gain, c.gain);
        EXPECT_DOUBLE_EQ(ns->icsAngle, c.icsAngle);
    }
}

TEST(NoiseSuppressorConfig, MissingFileReturnsMinusOneWithAllDefaults) {
    testing::TempFolder tmp;
    auto ns = std::make_unique<NoiseSuppressor>();
    ns->alpha = ns->beta = ns->gain = ns->icsAngle = 99.0;
    // The failure is reported, yet the defaults are still written over the 99s.
    EXPECT_EQ(ns->ReadConfig(tmp / "missing.txt"), -1);
    EXPECT_EQ(ns->alpha, 1.0);
    EXPECT_EQ(ns->beta, 0.001);
    EXPECT_EQ(ns->gain, 1.0);
    EXPECT_EQ(ns->icsAngle, 20.0);
}

TEST(NoiseSuppressorConfig, NumberedRecordFileFallsBackToTheUnnumberedOne) {
    testing::TempFolder tmp;
    tmp.Write("config/config-noisesuppression.txt", "[alpha]\n2\n");
    tmp.Write("config/config-noisesuppression3.txt", "[alpha]\n3\n");
    std::string config = tmp / "config/";
    auto ns = std::make_unique<NoiseSuppressor>();
    EXPECT_EQ(ns->ReadRecordConfig(config, 0), 0);
    EXPECT_EQ(ns->alpha, 2.0);
    EXPECT_EQ(ns->ReadRecordConfig(config, 3), 0);
    EXPECT_EQ(ns->alpha, 3.0);
    // Record 4 has no file of its own. Alpha going from 3 back to 2 shows that the unnumbered file
    // was read again and the last values were not simply kept.
    EXPECT_EQ(ns->ReadRecordConfig(config, 4), 0);
    EXPECT_EQ(ns->alpha, 2.0);
    EXPECT_EQ(ns->ReadRecordConfig(tmp / "nowhere/", 4), -1);
    EXPECT_EQ(ns->alpha, 1.0);
}

// ---------------------------------------------------------------- Wiener filter

// Runs the Wiener filter over `frames` frames and checks every finished value
// against reference[s - 64 + i] * scale.
void ExpectWienerOutput(NoiseSuppressor& ns, const std::vector<double>& x, int frames,
                        const std::vector<double>& reference, double scale) {
    for (int t = 0; t < frames; ++t) {
        int s = t * kHop;
        ns.WienerFilterFrame(FrameAt(x, s).data());
        for (int i = 0; i < kHop; ++i) {
            // After the frame at s the filter hands out positions s - 64 to s + 95. They are
            // finished because this frame's own window starts at s + 96. In frame 0 the first 64
            // of them lie before the signal and are skipped.
            int q = s - 64 + i;
            if (q < 0) continue;
            ASSERT_NEAR(ns.wfOutput[0][i], reference[q] * scale, 1e-6)
                << "frame " << t << " value " << i;
        }
    }
}

TEST(NoiseSuppressorWiener, ZeroNoiseGivesTheWindowedOverlapAddOfTheInput) {
    constexpr int kFrames = 14;
    std::vector<double> x = WhiteNoise(kFrames * kHop + kN, 11, 1000.0);
    std::vector<double> reference = ReferenceOverlapAdd(x, kFrames, KeepSpectrum);
    auto ns = MakeSuppressor();
    // Reset leaves the noise spectrum at zero, so nothing is subtracted and each bin keeps its
    // full value.
    ASSERT_EQ(ns->Reset(1), 0);
    ExpectWienerOutput(*ns, x, kFrames, reference, 1.0);
}

TEST(NoiseSuppressorWiener, NoiseAboveThePowerLeavesTheFloorInEveryBin) {
    constexpr int kFrames = 8;
    std::vector<double> x = WhiteNoise(kFrames * kHop + kN, 12, 1000.0);
    std::vector<double> reference = ReferenceOverlapAdd(x, kFrames, KeepSpectrum);
    auto ns = MakeSuppressor();
    ns->beta = 0.004;
    ASSERT_EQ(ns->Reset(1), 0);
    // This has to follow Reset, which clears the spectrum. 1e30 is far above the power of any bin,
    // so beta takes over as the lower bound on power, and amplitudes are scaled by sqrt(0.004),
    // about 0.063.
    std::fill_n(ns->noiseSpectrum[0], kN, 1e30);
    ExpectWienerOutput(*ns, x, kFrames, reference, std::sqrt(0.004));
    // Noise of amplitude 1000 has an RMS near 577, so about 36 should be left at the floor. This
    // confirms that the last block is not just zeros.
    EXPECT_GT(Rms(ns->wfOutput[0], kHop), 1.0);
}

TEST(NoiseSuppressorWiener, AccumulateNoiseSpectrumWritesAndAddsTheTaperedPower) {
    auto ns = MakeSuppressor();
    ASSERT_EQ(ns->Reset(1), 0);
    std::vector<double> frame = WhiteNoise(kN, 13, 500.0);
    // The reference spectrum is taken first because the call replaces the frame with its power
    // spectrum. The accumulator starts at 1 to show that the power is added to it.
    auto X = NaiveRealDft(Tapered(frame));
    std::vector<double> accumulator(kN, 1.0);
    ns->AccumulateNoiseSpectrum(frame.data(), accumulator.data());
    for (int k = 0; k < kN; ++k) {
        double p = std::norm(X[k]);
        ASSERT_NEAR(frame[k], p, 1e-6 * p + 1e-6);
        ASSERT_NEAR(accumulator[k], p + 1.0, 1e-6 * p + 1e-6);
    }
}

// ---------------------------------------------------------------- inter-channel suppression

void SetUpChannels(NoiseSuppressor& ns, int n) {
    // Reset comes first because it clears the active flags and couplings. It leaves the channel
    // tags alone, so they are set below as well. A failed ASSERT here ends this helper and not the
    // calling test.
    ASSERT_EQ(ns.Reset(n), 0);
    for (int c = 0; c < n; ++c) {
        ns.active[c] = 1;
        ns.channelLevel[c] = 1.0;
        ns.channelTag[c] = 0;
        for (int j = 0; j < n; ++j) ns.coupling[c][j] = 1.0;
    }
}

void LoadFrame(NoiseSuppressor& ns, int ch, const std::vector<double>& x, int s) {
    std::vector<double> f = FrameAt(x, s);
    std::copy(f.begin(), f.end(), ns.icsInput[ch]);
}

struct TaperCase {
    int tag;
    int taper;
    bool tapered;
};

TEST(NoiseSuppressorInterChannel, OneActiveChannelLosesOnlyBinZeroAndTheTaggedTaper) {
    // The taper needs both a tag above 0 and a nonzero flag: tag 1 with flag 1 is tapered, while
    // tags 0 and -1 are not, even with the flag set.
    const TaperCase cases[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}, {-1, 1, false}};
    constexpr int kFrames = 8;
    std::vector<double> x = WhiteNoise(kFrames * kHop + kN, 21, 800.0);
    for (const TaperCase& c : cases) {
        SCOPED_TRACE("tag " + std::to_string(c.tag) + " taper " + std::to_string(c.taper));
        std::vector<double> reference = ReferenceOverlapAdd(x, kFrames, [&](auto& X) {
            X[0] = 0.0;
            if (!c.tapered) return;
            for (int i = 1; i < 32; ++i) {
                // The weight climbs from about 0.516 at bin 1 to 0.984 at bin 31 and would reach 1
                // at bin 32, so there is no step. Bin 512 - i takes the same weight, which keeps
                // the output real.
                X[i] *= 0.5 + i / 64.0;
                X[kN - i] *= 0.5 + i / 64.0;
            }
        });
        auto ns = MakeSuppressor();
        SetUpChannels(*ns, 1);
        ns->channelTag[0] = c.tag;
        for (int t = 0; t < kFrames; ++t) {
            int s = t * kHop;
            LoadFrame(*ns, 0, x, s);
            ASSERT_EQ(ns->SuppressInterChannelFrame(1, 0, c.taper), 0);
            for (int i = 0; i < kHop; ++i) {
                // The block starts at s + 96, the first half of this frame's window added to the
                // second half of the last one. That is 160 samples further on than the Wiener
                // filter's block for the same frame.
                ASSERT_NEAR(ns->icsOutput[0][i], reference[s + 96 + i], 1e-6)
                    << "frame " << t << " value " << i;
            }
        }
    }
}

TEST(NoiseSuppressorInterChannel, EqualToneOnTwoChannelsFallsToTheFloor) {
    // 1000 Hz repeats every 16 samples, so every hop of 160 sees the same frame.
    constexpr int kFrames = 12;
    std::vector<double> x = Tone(kFrames * kHop + kN, 1000.0, 3000.0);
    auto ns = MakeSuppressor();
    // Beta limits the power, so removing an equal channel should end at 10 log10(0.001) = -30 dB.
    ns->beta = 0.001;
    SetUpChannels(*ns, 2);
    double outRms = 0.0;
    for (int t = 0; t < kFrames; ++t) {
        LoadFrame(*ns, 0, x, t * kHop);
        LoadFrame(*ns, 1, x, t * kHop);
        ASSERT_EQ(ns->SuppressInterChannelFrame(2, 0, 0), 0);
        // The first six frames are left out so that the overlap and the stored magnitudes can
        // settle. The loudest later block then has to meet the limit.
        if (t >= 6) outRms = std::max(outRms, Rms(ns->icsOutput[0], kHop));
    }
    double inRms = 3000.0 / std::sqrt(2.0);
    double db = 20.0 * std::log10(outRms / inRms);
    EXPECT_NEAR(db, -30.0, 1.5);
}

TEST(NoiseSuppressorInterChannel, SilentActiveChannelOutputsZerosAndLeavesTheOtherAlone) {
    constexpr int kFrames = 8;
    std::vector<double> x = WhiteNoise(kFrames * kHop + kN, 22, 800.0);
    std::vector<double> silence(x.size(), 0.0);
    auto pair = MakeSuppressor();
    // A second object that has just the one channel provides the expected output, so any influence
    // of the silent neighbour shows up as a difference.
    auto alone = MakeSuppressor();
    SetUpChannels(*pair, 2);
    SetUpChannels(*alone, 1);
    for (int t = 0; t < kFrames; ++t) {
        LoadFrame(*pair, 0, x, t * kHop);
        LoadFrame(*pair, 1, silence, t * kHop);
        LoadFrame(*alone, 0, x, t * kHop);
        ASSERT_EQ(pair->SuppressInterChannelFrame(2, 0, 0), 0);
        ASSERT_EQ(alone->SuppressInterChannelFrame(1, 0, 0), 0);
        for (int i = 0; i < kHop; ++i) {
            // Comparing with exactly 0 also catches a NaN from a division by zero power.
            ASSERT_EQ(pair->icsOutput[1][i], 0.0);
            ASSERT_NEAR(pair->icsOutput[0][i], alone->icsOutput[0][i], 1e-9);
        }
    }
}

TEST(NoiseSuppressorInterChannel, TargetTaggedMinusOneUsesTheLaterChannelsPreviousMagnitude) {
    std::vector<double> a = WhiteNoise(3 * kHop + kN, 23, 800.0);
    std::vector<double> b = WhiteNoise(3 * kHop + kN, 24, 400.0);
    auto ns = MakeSuppressor();
    SetUpChannels(*ns, 2);
    ns->channelTag[0] = -1;
    ns->channelTag[1] = 1;  // not 0, so no noise subtraction applies

    // First frame: channel 1 has no magnitude yet (zero after the reset), so
    // channel 0 passes with only bin 0 removed.
    LoadFrame(*ns, 0, a, 0);
    LoadFrame(*ns, 1, b, 0);
    ASSERT_EQ(ns->SuppressInterChannelFrame(2, 0, 0), 0);
    for (int k = 1; k < kN; ++k)
        ASSERT_NEAR(ns->icsMagnitude[0][k], std::sqrt(ns->icsPower[0][k]), 1e-9);
    // This is copied now because the next call overwrites channel 1's magnitudes. Channel 0 is
    // handled before channel 1, so in the second frame it must use these values and not the new
    // ones.
    std::vector<double> previous(ns->icsMagnitude[1], ns->icsMagnitude[1] + kN);

    LoadFrame(*ns, 0, a, kHop);
    LoadFrame(*ns, 1, b, kHop);
    ASSERT_EQ(ns->SuppressInterChannelFrame(2, 0, 0), 0);
    for (int k = 1; k < kN; ++k) {
        double p = ns->icsPower[0][k];
        // For p = 100 and a previous magnitude of 6 the gain is 1 - 36 / 100 = 0.64 and the result
        // 6.4. With a previous magnitude of 12 the gain is cut to 0 and the floor sqrt(0.1), about
        // 0.316, remains.
        double g = std::max(0.0, 1.0 - previous[k] * previous[k] / p);
        double expected = std::max(g * std::sqrt(p), std::sqrt(0.001 * p));
        ASSERT_NEAR(ns->icsMagnitude[0][k], expected, 1e-9 * std::sqrt(p) + 1e-9) << "bin " << k;
    }
}

TEST(NoiseSuppressorInterChannel, NoiseModesAccumulateThenDivideOnce) {
    constexpr int kFrames = 5;
    std::vector<double> x = WhiteNoise(kFrames * kHop + kN, 25, 600.0);
    auto ns = MakeSuppressor();
    auto reference = MakeSuppressor();
    SetUpChannels(*ns, 1);
    ASSERT_EQ(reference->Reset(1), 0);
    std::vector<double> sum(kN, 0.0);
    for (int t = 0; t < kFrames; ++t) {
        LoadFrame(*ns, 0, x, t * kHop);
        ASSERT_EQ(ns->SuppressInterChannelFrame(1, 1, 0), 0);
        // Each frame is copied afresh because AccumulateNoiseSpectrum overwrites its input.
        std::vector<double> f = FrameAt(x, t * kHop);
        reference->AccumulateNoiseSpectrum(f.data(), sum.data());
    }
    EXPECT_EQ(ns->noiseFrames[0], kFrames);
    for (int k = 0; k < kN; ++k) ASSERT_NEAR(ns->noiseSpectrum[0][k], sum[k], 1e-6 * sum[k]);

    // The first call in mode -1 turns the sum into a mean and sets noiseFrames to 0. The second
    // and third calls must leave the mean at sum / 5 and not divide it again to sum / 25.
    for (int repeat = 0; repeat < 3; ++repeat) {
        LoadFrame(*ns, 0, x, repeat * kHop);
        ASSERT_EQ(ns->SuppressInterChannelFrame(1, -1, 0), 0);
        EXPECT_EQ(ns->noiseFrames[0], 0);
        for (int k = 0; k < kN; ++k)
            ASSERT_NEAR(ns->noiseSpectrum[0][k], sum[k] / kFrames, 1e-6 * sum[k]);
    }

    // Going back to mode 0 clears the learned spectrum here, so the mean does not carry over.
    ASSERT_EQ(ns->SuppressInterChannelFrame(1, 0, 0), 0);
    EXPECT_TRUE(std::all_of(ns->noiseSpectrum[0], ns->noiseSpectrum[0] + kN,
                            [](double v) { return v == 0.0; }));
}

TEST(NoiseSuppressorInterChannel, ChannelCountOutsideOneToThirtyTwoIsRejected) {
    auto ns = MakeSuppressor();
    SetUpChannels(*ns, 2);
    // This marker and the active flag show that a rejected channel count returns before existing
    // state is touched.
    ns->icsOutput[0][0] = 7.0;
    for (int n : {0, -1, 33, 1000}) {
        EXPECT_EQ(ns->Reset(n), -1);
        EXPECT_EQ(ns->SuppressInterChannelFrame(n, 0, 0), -1);
    }
    EXPECT_EQ(ns->active[0], 1);
    EXPECT_EQ(ns->icsOutput[0][0], 7.0);
    EXPECT_EQ(ns->Reset(32), 0);
    EXPECT_EQ(ns->SuppressInterChannelFrame(32, 0, 0), 0);
}

// ---------------------------------------------------------------- reset

TEST(NoiseSuppressorReset, KeepsNoiseSpectraLoadedFromAFileAndTheSettings) {
    // With noiseFromFile at 1 the noise spectrum and its frame count survive the reset, and with 0
    // they are cleared. Alpha and the channel tags survive in both cases.
    for (int fromFile : {0, 1}) {
        SCOPED_TRACE(fromFile);
        auto ns = MakeSuppressor();
        ns->noiseFromFile = fromFile;
        ns->alpha = 3.0;
        ns->channelTag[5] = 2;
        ns->noiseSpectrum[1][10] = 4.0;
        ns->noiseFrames[1] = 6;
        ns->coupling[31][2] = 1.0;
        ns->active[31] = 1;
        ns->floorDivisor[20] = 9.0;
        ns->icsOutput[1][3] = 5.0;
        ns->wfHistory[1][2][7] = 1.0;
        // Just two channels are asked for, yet the entries set for channels 20 and 31 are put back
        // as well, so a later run with more channels does not find old state there.
        ASSERT_EQ(ns->Reset(2), 0);
        EXPECT_EQ(ns->noiseSpectrum[1][10], fromFile ? 4.0 : 0.0);
        EXPECT_EQ(ns->noiseFrames[1], fromFile ? 6 : 0);
        EXPECT_EQ(ns->alpha, 3.0);
        EXPECT_EQ(ns->channelTag[5], 2);
        EXPECT_EQ(ns->coupling[31][2], 0.0);
        EXPECT_EQ(ns->active[31], 0);
        EXPECT_EQ(ns->floorDivisor[20], 1.0);
        EXPECT_EQ(ns->icsOutput[1][3], 0.0);
        EXPECT_EQ(ns->wfHistory[1][2][7], 0.0);
        EXPECT_EQ(ns->wfWriteIndex[1], 0);
        EXPECT_EQ(ns->wfReadIndex[1], 2);
        EXPECT_NEAR(ns->hann320[160], Hann(160, 320), 1e-15);
    }
}

// ---------------------------------------------------------------- background-noise settings

struct BnsCase {
    const char* name;
    const char* text;
    double alpha, beta, gain;
};

TEST(NoiseSuppressorBns, KeysAreReadAndValuesOfZeroOrLessKeepTheDefaults) {
    // Zero falls back to the default here just as negative values do. The default gain is 2, where
    // the suppressor's own gain defaults to 1.
    const BnsCase cases[] = {
        {"alpha zero gives one", "[bns alpha]\n0\n", 1.0, 0.001, 2.0},
        {"negative beta and gain", "[bns beta]\n-1\n[bns gain]\n-3\n", 1.0, 0.001, 2.0},
        {"all three", "[bns alpha]\n1.5\n[bns beta]\n0.01\n[bns gain]\n3\n", 1.5, 0.01, 3.0},
        {"the suppressor's own keys are not these", "[alpha]\n5\n[beta]\n0.5\n[gain]\n4\n", 1.0,
         0.001, 2.0},
    };
    testing::TempFolder tmp;
    for (const BnsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto ns = std::make_unique<NoiseSuppressor>();
        ns->bnsAlpha = ns->bnsBeta = ns->bnsGain = 99.0;
        // The flag is set beforehand because a settings file that names no table has to clear it.
        ns->noiseTableLoaded = 1;
        EXPECT_EQ(ns->ReadBnsConfig(tmp.Write("ns.txt", c.text)), 0);
        EXPECT_DOUBLE_EQ(ns->bnsAlpha, c.alpha);
        EXPECT_DOUBLE_EQ(ns->bnsBeta, c.beta);
        EXPECT_DOUBLE_EQ(ns->bnsGain, c.gain);
        EXPECT_EQ(ns->bnsFile, "");
        EXPECT_EQ(ns->noiseTableLoaded, 0);
    }
    auto ns = std::make_unique<NoiseSuppressor>();
    ns->bnsAlpha = 99.0;
    // A missing settings file returns 0 and gives the defaults, whereas ReadConfig returns -1 in
    // that case.
    EXPECT_EQ(ns->ReadBnsConfig(tmp / "missing.txt"), 0);
    EXPECT_DOUBLE_EQ(ns->bnsAlpha, 1.0);
}

// Noise tables are named relative to the program folder.
class NoiseSuppressorBnsTable : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so every test starts with its own program
    // folder.
    testing::TempProgramFolder program_;
};

TEST_F(NoiseSuppressorBnsTable, ShortTableRepeatsItsLastLineUpToTheLastBin) {
    // The first line is a header and the first column a frequency, so channel 0 is the second
    // column. The tab and carriage return at the line ends must not count as a further channel.
    program_.Write("noise/table.txt",
                   "\t1\t2\t\r\n0.000\t1.5\t2.5\t\r\n31.250\t3.0\t4.0\t\r\n62.500\t5.0\t6.0\t\r\n");
    const std::string settings = program_.Write("ns.txt", "[bns file]\nnoise/table.txt\n");
    auto ns = std::make_unique<NoiseSuppressor>();
    // This value plays the part of an earlier table. Loading must clear it, since the new table
    // has no third channel column.
    ns->noiseTable[2][100] = 7.0;
    EXPECT_EQ(ns->ReadBnsConfig(settings), 0);
    EXPECT_EQ(ns->bnsFile, "noise/table.txt");
    EXPECT_EQ(ns->noiseTableLoaded, 1);
    const double expected[3][2] = {{1.5, 2.5}, {3.0, 4.0}, {5.0, 6.0}};
    for (int bin = 0; bin < NoiseSuppressor::kBins; ++bin) {
        const int line = std::min(bin, 2);
        EXPECT_EQ(ns->noiseTable[0][bin], expected[line][0]) << bin;
        EXPECT_EQ(ns->noiseTable[1][bin], expected[line][1]) << bin;
        EXPECT_EQ(ns->noiseTable[2][bin], 0.0) << bin;  // no third column
    }
}

TEST_F(NoiseSuppressorBnsTable, AtMostSixteenChannelsAreReadAndAMissingTableLoadsNothing) {
    std::string row = "0";
    for (int c = 1; c <= 20; ++c) row += "\t" + std::to_string(c);
    program_.Write("wide.txt", "header\n" + row + "\n");
    auto ns = std::make_unique<NoiseSuppressor>();
    EXPECT_EQ(ns->ReadBnsConfig(program_.Write("a.txt", "[bns file]\nwide.txt\n")), 0);
    EXPECT_EQ(ns->noiseTableLoaded, 1);
    // Without a channel count 16 columns are read, so index 15 holds 16 and index 16 stays 0. The
    // single data line fills all 512 bins.
    EXPECT_EQ(ns->noiseTable[15][511], 16.0);
    EXPECT_EQ(ns->noiseTable[16][0], 0.0);

    EXPECT_EQ(ns->ReadBnsConfig(program_.Write("b.txt", "[bns file]\nmissing.txt\n")), 0);
    // The flag was 1 from the table before, so a failed load has to clear it, although the call
    // itself still returns 0.
    EXPECT_EQ(ns->noiseTableLoaded, 0);
    // A header with no data lines counts as no table at all.
    program_.Write("header-only.txt", "header\n");
    EXPECT_EQ(ns->ReadBnsConfig(program_.Write("c.txt", "[bns file]\nheader-only.txt\n")), 0);
    EXPECT_EQ(ns->noiseTableLoaded, 0);
}

TEST_F(NoiseSuppressorBnsTable, TheEnginesChannelCountSetsTheColumnsRead) {
    // 300 bins of 3 channels: bin b holds b + 1, 100 (b + 1) and 10000 (b + 1).
    std::string table = "header\n";
    for (int b = 0; b < 300; ++b) {
        const int v = b + 1;
        table += std::to_string(b * 31.25) + "\t" + std::to_string(v) + "\t" +
                 std::to_string(100 * v) + "\t" + std::to_string(10000 * v) + "\n";
    }
    program_.Write("three.txt", table);
    const std::string settings = program_.Write("ns.txt", "[bns file]\nthree.txt\n");
    auto ns = std::make_unique<NoiseSuppressor>();
    EXPECT_EQ(ns->ReadBnsConfig(settings, 3), 0);
    EXPECT_EQ(ns->noiseTableLoaded, 1);
    for (int bin : {0, 1, 298, 299, 400, 511}) {
        // The 300 lines fill bins 0 to 299 and the last one repeats after that, so bin 400 has v =
        // 300 and channel 2 holds 3000000 there.
        const double v = std::min(bin, 299) + 1;
        EXPECT_EQ(ns->noiseTable[0][bin], v) << bin;
        EXPECT_EQ(ns->noiseTable[1][bin], 100 * v) << bin;
        EXPECT_EQ(ns->noiseTable[2][bin], 10000 * v) << bin;
    }

    // 40 channels: the columns past the suppressor's own 32 channels are kept.
    std::string row = "0";
    // The row offers 45 channel columns, so the requests for 40 and later 100 lie once below and
    // once above what it has.
    for (int c = 1; c <= 45; ++c) row += "\t" + std::to_string(c);
    program_.Write("forty.txt", "header\n" + row + "\n");
    EXPECT_EQ(ns->ReadBnsConfig(program_.Write("f.txt", "[bns file]\nforty.txt\n"), 40), 0);
    EXPECT_EQ(ns->noiseTableLoaded, 1);
    for (int c = 32; c < 40; ++c) EXPECT_EQ(ns->noiseTable[c][511], c + 1.0) << c;
    // More than the table holds reads no more than it holds.
    EXPECT_EQ(ns->ReadBnsConfig(program_.Write("g.txt", "[bns file]\nforty.txt\n"), 100), 0);
    EXPECT_EQ(ns->noiseTable[44][0], 45.0);
}

}  // namespace
}  // namespace kelvora
