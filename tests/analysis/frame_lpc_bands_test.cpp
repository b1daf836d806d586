/*
 * Checks the spectral stage of the frame analysis against values worked out independently: naive
 * transforms, hand-filtered frames, bin sums and plain restatements of the peak rules. A test
 * usually builds a fresh record, runs AnalyzeFrameAt (the F0 candidate stage, then the spectral
 * stage) on a synthetic signal and reads the results from the record's FrameAnalysis. Tests of a
 * single step fill the frame, window and window length themselves before calling it. Results and
 * scratch arrays such as workA share that one structure, so what an array holds depends on which
 * step ran last. At 16 kHz with 512 points a bin is 31.25 Hz wide, which is where the expected bin
 * numbers come from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <tuple>
#include <vector>

#include "analysis/frame/frame_analysis.h"
#include "analysis/frame/frame_analysis_steps.h"
#include "analysis/frame_signals.h"
#include "dsp/frame_windows.h"

namespace kelvora {
namespace {

using testing::AnalyzeFrameAt;
using testing::MakeRecord;
using testing::Sine;
using testing::SynthesizeVowel;

// Naive DFT bin k of x[0 .. n-1] zero-padded to F.
std::complex<double> Dft(const std::vector<double>& x, int k, int F) {
    std::complex<double> sum = 0.0;
    for (size_t j = 0; j < x.size(); ++j)
        sum += x[j] * std::polar(1.0, -2.0 * M_PI * k * double(j) / F);
    return sum;
}

// A seed fixes the generator's sequence, but the standard leaves the algorithm of
// normal_distribution to the library, so the samples may differ between standard libraries. Tests
// should not rely on one seed giving one particular frame.
std::vector<double> Noise(int n, double amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, amplitude);
    std::vector<double> x(n);
    for (double& v : x) v = d(rng);
    return x;
}

TEST(FrameSpectra, ZeroFrameGivesFloorValues) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    std::vector<double> zeros(4000, 0.0);
    AnalyzeFrameAt(a, zeros, 2000);
    for (double p : {a.powerDb, a.sonorantPowerDb, a.highPowerDb, a.power1000to2500Db})
        EXPECT_EQ(p, -100.0);
    for (int s = 0; s < 2; ++s) {
        for (int k = 0; k < 5; ++k) EXPECT_EQ(a.subframePower[s][k], -90.0) << s << k;
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.formantBin[k], -1);
    // Entry 0 is checked apart from entries 1 to 5 because it reads 0 on silence where they read
    // the -100 floor.
    for (int b = 1; b <= 5; ++b) EXPECT_EQ(a.hnr[b], -100.0f);
    EXPECT_EQ(a.hnr[0], 0.0f);
    EXPECT_EQ(a.f1f3syn, -1.0);
    EXPECT_EQ(a.f1f4syn, -1.0);
    // Silence does not give one common floor: this field reads 0 while midPowerDb reads -90, so a
    // reader can't test both against the same value.
    EXPECT_EQ(a.lowPowerDb, 0.0);
    EXPECT_EQ(a.midPowerDb, -90.0);
}

TEST(FrameSpectra, PreEmphasisOfTheBandPowersOnceOrTwice) {
    auto x = Noise(512, 1000.0, 3);
    for (int twice : {0, 1}) {
        auto rec = MakeRecord(16000.0f);
        FrameAnalysis& a = rec->analysis;
        a.doublePreEmphasis = twice;
        // ComputeBandPowers is called without the stage around it, so the frame, the window and
        // the window length must all be set here first.
        std::copy(x.begin(), x.end(), a.spectralFrame);
        MakeHannWindow(512, a.specHann);
        a.specHannLength = 512;
        ComputeBandPowers(a);

        std::vector<double> y(512);
        y[0] = x[0];
        for (int i = 1; i < 512; ++i) y[i] = x[i] - 0.96 * x[i - 1];
        if (twice == 1) {
            // Runs downwards so that y[i - 1] still holds its first-pass value. Running upwards
            // would feed each new result into the next and turn the filter into a recursive one.
            for (int i = 511; i >= 2; --i) y[i] -= 0.96 * y[i - 1];
            y[1] = 0.0;
        }
        for (int i = 0; i < 512; ++i) y[i] *= a.specHann[i];
        // Takes in both ends, DC and the Nyquist bin 256, as well as bins between them.
        for (int k : {0, 1, 37, 128, 255, 256}) {
            std::complex<double> want = Dft(y, k, 512);
            // The tolerance scales with the size of the bin, and the small constant keeps a bin
            // near zero from demanding an impossible match.
            EXPECT_NEAR(a.specRe[k], want.real(), 1e-6 * std::abs(want) + 1e-6)
                << twice << " " << k;
            EXPECT_NEAR(a.specIm[k], want.imag(), 1e-6 * std::abs(want) + 1e-6)
                << twice << " " << k;
            // workA holds the squared magnitude already divided by the transform size.
            EXPECT_NEAR(a.workA[k], std::norm(want) / 512, 1e-6 * std::norm(want) / 512 + 1e-9);
        }
    }
}

TEST(FrameSpectra, SecondPreEmphasisClearsTheSecondSampleBeforeTheLpc) {
    auto x = Noise(512, 1000.0, 5);
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    a.doublePreEmphasis = 1;
    std::copy(x.begin(), x.end(), a.spectralFrame);
    MakeHannWindow(512, a.specHann);
    a.specHannLength = 512;
    AnalyzeSpectralLpc(a);

    std::vector<double> e(512, 0.0);
    for (int i = 1; i < 512; ++i) e[i] = x[i] - 0.96 * x[i - 1];
    for (int i = 511; i >= 2; --i) e[i] -= 0.96 * e[i - 1];
    e[1] = 0.0;
    for (int i = 0; i < 512; ++i) e[i] *= a.specHann[i];
    int p = a.geometry->lpcorder;
    double energy = 0.0, lag1 = 0.0;
    // The sums leave out the first p samples, so energy has 512 - p terms, 493 at order 19, and
    // that count is also the divisor of meanPower. The lag-1 sum has one product fewer but is
    // still divided by the full energy.
    for (int i = p; i < 512; ++i) energy += e[i] * e[i];
    for (int i = p; i + 1 < 512; ++i) lag1 += e[i] * e[i + 1];
    EXPECT_NEAR(a.meanPower, energy / (512 - p), 1e-9 * energy);
    EXPECT_NEAR(a.acf[1], lag1 / energy, 1e-12);
}

TEST(FrameSpectra, VowelFormantsAndPeriod) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    auto v = SynthesizeVowel(16000.0, 6000, 125.0, 0.01);
    AnalyzeFrameAt(a, v, 3000);
    // A formant at f Hz falls at bin f / 31.25: 700 Hz gives 22.4, 1200 Hz gives 38.4 and 2500 Hz
    // gives 80. The period is 16000 / 125 = 128 samples, with one lag of slack for the 1% jitter.
    EXPECT_NEAR(a.formantBin[0], 22, 2);
    EXPECT_NEAR(a.formantBin[1], 38, 2);
    EXPECT_NEAR(a.formantBin[2], 80, 2);
    EXPECT_NEAR(a.mainLag, 128, 1);
    EXPECT_GT(a.R1500, a.peakVoicingThreshold);
    EXPECT_GT(a.lowPowerDb, a.midPowerDb);
    EXPECT_GT(a.bandLag[1], 0);
    EXPECT_GT(a.hnr[1], 0.0f);
}

// The formant rule read on the dB envelope: peaks from bin 3 on, a weak first
// peak (below -10 dB) dropped, peaks within 4 bins merged into the higher.
std::vector<int> FormantsOfEnvelopeDb(const double* E, int F) {
    std::vector<int> bins(4, -1);
    int n = 0;
    for (int i = 3; i < F / 2 - 3 && n < 4; ++i) {
        // A candidate needs to exceed only one of the two bins on each side, so neighbouring bins
        // can both qualify; the merge below then reduces them to one.
        if (!(E[i] > E[i - 1] || E[i] > E[i - 2]) || !(E[i] > E[i + 1] || E[i] > E[i + 2]))
            continue;
        // Written provisionally: n moves on only when the peak is accepted. A weak or merged
        // candidate stays in slot n until a later one overwrites it. With peaks at 22 and 24, slot
        // 1 gets 24, slot 0 keeps the higher of the two and n stays 1.
        bins[n] = i;
        if (E[i] < -10.0) {
            if (n == 0) {
                bins[0] = -1;
                // Dropping a weak first peak uses up its slot, so the first formant reads -1 and
                // the next accepted peak becomes the second.
                n = 1;
            }
        } else if (n > 0) {
            int q = bins[n - 1];
            // q is -1 after a dropped first peak, and then there is nothing to merge with.
            if (q > 0 && i - q < 4) {
                if (E[i] > E[q]) bins[n - 1] = i;
            } else {
                ++n;
            }
        } else {
            n = 1;
        }
    }
    return bins;
}

TEST(FrameSpectra, FormantsAreThePeaksOfTheDisplayedEnvelopeInEveryMode) {
    struct Case {
        const char* name;
        std::vector<double> signal;
    } cases[] = {{"vowel", SynthesizeVowel(16000.0, 6000, 125.0, 0.01)},
                 {"low vowel", SynthesizeVowel(16000.0, 6000, 210.0, 0.2)},
                 {"noise", Noise(6000, 3000.0, 11)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto display = MakeRecord(16000.0f);
        auto batch = MakeRecord(16000.0f);
        // Only this record runs in display mode, and its dB envelope supplies the expected bins
        // for both. The batch record must reach the same formants, so the mode may not influence
        // them.
        display->analysis.mode = 1;
        AnalyzeFrameAt(display->analysis, c.signal, 3000);
        AnalyzeFrameAt(batch->analysis, c.signal, 3000);
        const FrameAnalysis& a = display->analysis;
        for (int i = 0; i <= 256; ++i) {
            // Compared exactly, because the peak rule turns on strict comparisons between
            // neighbouring bins and a rounding difference could move a peak.
            ASSERT_EQ(a.lpcEnvelopeDb[i], -10.0 * std::log10(a.lpcInversePower[i])) << i;
        }
        std::vector<int> expected = FormantsOfEnvelopeDb(a.lpcEnvelopeDb, 512);
        EXPECT_EQ(std::vector<int>(a.formantBin, a.formantBin + 4), expected);
        EXPECT_EQ(std::vector<int>(batch->analysis.formantBin, batch->analysis.formantBin + 4),
                  expected);
    }
}

TEST(FrameSpectra, SineAt1500HzPutsItsPowerIntoTheMidBands) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    auto s = Sine(4000, 1500.0, 16000.0, 8000.0);
    AnalyzeFrameAt(a, s, 2000);
    // 1500 Hz is exactly bin 48, inside both 32 to 79 and 3 to 95, so the narrower bands hold
    // nearly all of the total power. The high band starts at bin 96 (3000 Hz) and sees only
    // leakage.
    EXPECT_NEAR(a.power1000to2500Db, a.sonorantPowerDb, 0.2);
    EXPECT_LE(a.highPowerDb, a.sonorantPowerDb - 40.0);
    EXPECT_NEAR(a.powerDb, a.sonorantPowerDb, 0.2);
}

TEST(FrameSpectra, BandPowersSumTheirBinsOverTheFftSize) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    auto x = Noise(4000, 500.0, 11);
    AnalyzeFrameAt(a, x, 2000);
    struct Case {
        double got;
        int lo, hi;
    };
    // The upper bin is exclusive, so the Nyquist bin 256 counts in neither the total nor the high
    // band. 1000 Hz is bin 32, 2500 Hz bin 80 and 3000 Hz bin 96.
    const Case cases[] = {{a.powerDb, 0, 256},
                          {a.sonorantPowerDb, 3, 96},
                          {a.highPowerDb, 96, 256},
                          {a.power1000to2500Db, 32, 80}};
    for (const Case& c : cases) {
        double sum = 0.0;
        for (int i = c.lo; i < c.hi; ++i) sum += a.workA[i];
        EXPECT_NEAR(c.got, 10.0 * std::log10(sum / 512), 1e-9) << c.lo;
    }
}

TEST(FrameSpectra, ClickWithARisingSpectrumHasNoBandLagAndNoHarmonicity) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    std::vector<double> x(4000, 0.0);
    // Two opposite neighbouring samples have a power proportional to 1 - cos(w), zero at DC and
    // largest at the Nyquist frequency. Band edges move towards falling power, so the low band
    // finds no valley to settle in on its way down.
    x[2000] = 1000.0;
    x[2001] = -1000.0;
    AnalyzeFrameAt(a, x, 2000);
    EXPECT_EQ(a.bandLag[1], 0);
    for (int b = 1; b <= 5; ++b) EXPECT_EQ(a.hnr[b], -100.0f) << b;
    // Lag 0 reads 1 even when no band lag was found, the same value LargestPeakLag writes there.
    EXPECT_EQ(a.bandAcf[1][0], 1.0f);
}

TEST(FrameSpectra, SubbandEdgesAreTruncatedBinsMovedToValleys) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    auto v = SynthesizeVowel(16000.0, 6000);
    AnalyzeFrameAt(a, v, 3000);
    // The raw power spectrum is gone after the band powers; recompute it.
    ComputeSubbandAutocorrelations(a);
    const double* P0 = a.workA;
    const double edges[5][2] = {{80, 1200}, {1000, 2200}, {1800, 4300}, {4000, 6000}, {5500, 7500}};
    for (int b = 1; b <= 5; ++b) {
        for (int side = 0; side < 2; ++side) {
            // The cast truncates: 80 Hz is 2.56 and starts at bin 2, 4300 Hz is 137.6 and starts
            // at bin 137.
            int start = static_cast<int>(edges[b - 1][side] / 16000.0 * 512);
            int e = side == 0 ? a.bandLo[b] : a.bandHi[b];
            // Every bin walked over falls towards the edge's final place, which is a valley.
            int step = e >= start ? 1 : -1;
            for (int i = start; i != e; i += step)
                EXPECT_LT(P0[i + step], P0[i]) << b << " " << side;
            // An edge may come to rest at bin 0, which has no lower neighbour to compare with.
            if (e > 0) {
                EXPECT_LE(P0[e], P0[e - 1]) << b << " " << side;
            }
            EXPECT_LE(P0[e], P0[e + 1]) << b << " " << side;
        }
    }
}

TEST(FrameSpectra, UnvoicedFrameHasNoLowPowerAndMidPowerFromHundredHertz) {
    // Noise frames whose three band autocorrelations all stay under the voicing threshold.
    int checked = 0;
    for (unsigned seed = 20; seed < 40 && checked < 3; ++seed) {
        auto rec = MakeRecord(16000.0f);
        FrameAnalysis& a = rec->analysis;
        auto x = Noise(4000, 800.0, seed);
        AnalyzeFrameAt(a, x, 2000);
        double T = a.peakVoicingThreshold;
        // Noise can cross the threshold by chance, so such seeds are skipped. The count after the
        // loop makes the test fail if fewer than three frames were really checked.
        if (a.R500 > T || a.R1500 > T || a.R2500 > T) continue;
        ++checked;
        EXPECT_EQ(a.lowPowerDb, 0.0);
        int hi = 128;  // 4000 Hz, moved down while the spectrum falls towards it
        while (a.workA[hi - 1] < a.workA[hi]) --hi;
        double sum = 0.0;
        // 100 Hz is 3.2 bins, truncated to 3; the moved upper edge is exclusive.
        for (int i = 3; i < hi; ++i) sum += a.workA[i];
        EXPECT_NEAR(a.midPowerDb, 10.0 * std::log10(sum / 512), 1e-9) << seed;
    }
    EXPECT_EQ(checked, 3);
}

TEST(FrameSpectra, RateOf8kHzClampsTheBandsAtTheNyquistBin) {
    auto rec = MakeRecord(8000.0f);
    FrameAnalysis& a = rec->analysis;
    ASSERT_EQ(a.fftSize, 512);
    auto v = SynthesizeVowel(8000.0, 3000);
    // The frame is cut out again here so that the high band can be computed from the signal itself
    // and not from the analysis's own spectrum.
    auto x = testing::CentredWindow(v, 1500, 512);
    AnalyzeFrameAt(a, v, 1500);

    std::vector<double> y(512);
    y[0] = x[0];
    for (int i = 1; i < 512; ++i) y[i] = (x[i] - 0.96 * x[i - 1]);
    for (int i = 0; i < 512; ++i) y[i] *= a.specHann[i];
    double sum = 0.0;
    // At 8 kHz a bin is 15.625 Hz, so 3000 Hz is bin 192 and the band ends at the Nyquist bin,
    // 256.
    for (int k = 192; k < 256; ++k) sum += std::norm(Dft(y, k, 512)) / 512;  // 3000 .. 4000 Hz
    EXPECT_NEAR(a.highPowerDb, 10.0 * std::log10(sum / 512), 1e-6);
    EXPECT_EQ(a.A4, 0.0);
    EXPECT_EQ(a.A5, 0.0);
    for (int b = 0; b <= 5; ++b) {
        // An edge of 7500 Hz would be bin 480 at this rate, far past the last bin of the half
        // spectrum, so it has to be held at 256.
        EXPECT_LE(a.bandHi[b], 256);
        EXPECT_TRUE(std::isfinite(a.hnr[b]));
    }
    // A band left without bins could lead to a logarithm of zero or a division by zero, which
    // would show up here as an infinity or NaN.
    for (double v2 : {a.powerDb, a.sonorantPowerDb, a.highPowerDb, a.midPowerDb, a.lowPowerDb,
                      a.power1000to2500Db, a.f1f3syn, a.f1f4syn, a.A1, a.A2, a.A3, a.A1peak, a.H1,
                      a.R500, a.R1500, a.R2500, a.midBandWeightedMax, a.residualPowerDb}) {
        EXPECT_TRUE(std::isfinite(v2));
    }
    for (int s = 0; s < 2; ++s) {
        for (int k = 0; k < 5; ++k) EXPECT_TRUE(std::isfinite(a.subframePower[s][k]));
    }
    for (int i = 0; i < 512; ++i) {
        ASSERT_TRUE(std::isfinite(a.lowBandSignal[i]) && std::isfinite(a.midEnvelope[i]) &&
                    std::isfinite(a.highEnvelope[i]))
            << i;
    }
}

TEST(FrameSpectra, CursorDisplayModeFillsTheDisplaySpectra) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    a.mode = 1;
    auto v = SynthesizeVowel(16000.0, 6000);
    AnalyzeFrameAt(a, v, 3000);
    for (int i = 0; i < 256; ++i) {
        // This display spectrum is relative to the residual power, while the Bark spectrum checked
        // below is in plain dB.
        ASSERT_NEAR(a.spectrumDb[i], 10.0 * std::log10(a.workA[i]) - a.residualPowerDb, 1e-9) << i;
        ASSERT_TRUE(std::isfinite(a.smoothedSpectrumDb[i]) && std::isfinite(a.barkSpectrumDb[i]) &&
                    std::isfinite(a.residualSpectrumDb[i]));
    }
    // The Bark axis starts at bin 0 and repeats the Nyquist bin at its top.
    EXPECT_EQ(a.barkSpectrumDb[0], 10.0 * std::log10(a.workA[0]));
    EXPECT_EQ(a.barkSpectrumDb[255], 10.0 * std::log10(a.workA[256]));
    // The liftered spectrum follows the envelope: it peaks near F1 and F2.
    for (auto [from, to, formant] : {std::tuple{10, 30, 22}, std::tuple{30, 50, 38}}) {
        int peak = from;
        for (int i = from; i < to; ++i) {
            if (a.smoothedSpectrumDb[i] > a.smoothedSpectrumDb[peak]) peak = i;
        }
        EXPECT_NEAR(peak, formant, 3);
    }
}

// The band-lag peak search on designed autocorrelations and on random ones,
// against the plain rule: scan lags 10 .. 319 and take a peak when it is the
// first or larger than the best so far.
int PlainLargestPeakLag(const std::vector<float>& acf, int F) {
    int best = 0;
    float value = 0.0f;
    for (int j = 10; j <= std::min(319, F - 2); ++j) {
        // Strict on the left and not on the right, so a plateau counts once, at its first lag. The
        // scan stops at F - 2 because acf[j + 1] is read.
        bool peak = acf[j] > acf[j - 1] && acf[j] >= acf[j + 1];
        // best == 0 means no peak yet, so the first peak is taken even when its value is negative.
        // The strict comparison keeps the earlier of two equal peaks.
        if (peak && (best == 0 || acf[j] > value)) {
            best = j;
            value = acf[j];
        }
    }
    return best;
}

TEST(FrameSpectra, BandLagIsTheFirstOfTheLargestPeaks) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> values;  // lag, value; 0.1 elsewhere
        int F;
        int lag;
    };
    const Case cases[] = {
        {"no peak", {}, 512, 0},
        {"one peak", {{40, 0.5f}}, 512, 40},
        {"equal peaks: the first", {{200, 0.7f}, {90, 0.7f}, {300, 0.6f}}, 512, 90},
        {"larger later peak", {{90, 0.6f}, {301, 0.65f}}, 512, 301},
        {"plateau: its first lag", {{57, 0.4f}, {58, 0.4f}}, 512, 57},
        {"lowest and highest lags", {{10, 0.3f}, {319, 0.9f}}, 512, 319},
        {"beyond the range", {{9, 0.9f}, {320, 0.9f}}, 512, 0},
        {"short transform", {{63, 0.9f}, {15, 0.2f}}, 64, 15},
    };
    for (const Case& c : cases) {
        std::vector<float> acf(c.F, 0.1f);
        // Starts away from 1 so that the check below proves LargestPeakLag sets lag 0 itself; the
        // comparison with the copy proves it changes nothing else.
        acf[0] = 0.5f;
        for (auto [lag, value] : c.values) acf[lag] = value;
        std::vector<float> copy = acf;
        EXPECT_EQ(frame_steps::LargestPeakLag(acf.data(), c.F), c.lag) << c.what;
        EXPECT_EQ(acf[0], 1.0f) << c.what;
        copy[0] = 1.0f;
        EXPECT_EQ(acf, copy) << c.what;
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial) {
        // The two sizes exercise both limits of the scan: 319 for 512 points and F - 2 = 254 for
        // 256.
        int F = trial % 2 == 0 ? 512 : 256;
        std::vector<float> acf(F);
        // Rounding to eighths leaves only 17 possible values, so equal peaks and plateaus, where
        // the tie rules matter, occur often.
        for (float& v : acf) v = std::round(d(rng) * 8.0f) / 8.0f;  // many ties
        int expected = PlainLargestPeakLag(acf, F);
        EXPECT_EQ(frame_steps::LargestPeakLag(acf.data(), F), expected) << trial;
    }
}

}  // namespace
}  // namespace kelvora
