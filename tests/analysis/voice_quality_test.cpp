/*
 * Checks the voice quality measures that the analysis of one frame leaves in FrameAnalysis. Most
 * tests synthesize a vowel, analyse the frame at sample 3000 and recompute the expected value from
 * work arrays of that same analysis (spectrum, band signals, envelope autocorrelation), so they
 * pin the search ranges and weights, not the spectrum itself. The gammatone test instead fills the
 * spectral frame and its window by hand and calls its one stage directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/frame/frame_analysis.h"
#include "analysis/frame_signals.h"
#include "dsp/frame_windows.h"

namespace kelvora {
namespace {

using testing::AnalyzeFrameAt;
using testing::MakeRecord;
using testing::SynthesizeVowel;

// The range is half-open, so bin hi is not looked at. It must hold at least one bin, as
// max_element would otherwise return the end pointer, which is then read.
double MaxOf(const double* P, int lo, int hi) {
    return *std::max_element(P + lo, P + hi);
}

TEST(VoiceQuality, AmplitudesAreMaximaOfTheirBands) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    auto v = SynthesizeVowel(16000.0, 6000);
    AnalyzeFrameAt(a, v, 3000);
    const double* P = a.workA;
    struct Case {
        const char* name;
        double got;
        int lo, hi;  // bins at 16 kHz, F = 512
    };
    // A bin is 16000 / 512 = 31.25 Hz wide, so A2 covers bins 64 .. 95, 2000 to about 2969 Hz. The
    // A2 and A3 ranges share bins 80 .. 95, where one maximum may serve both.
    const Case cases[] = {{"A1", a.A1, 3, 48},
                          {"A2", a.A2, 64, 96},
                          {"A3", a.A3, 80, 128},
                          {"A4", a.A4, 128, 176},
                          {"A5", a.A5, 192, 240}};
    for (const Case& c : cases) EXPECT_EQ(c.got, MaxOf(P, c.lo, c.hi)) << c.name;
    double peak = 0.0;
    // Only local maxima count here, unlike for A1. The strict test on the left and the loose one
    // on the right take a flat top once, at its first bin.
    for (int i = 7; i < 38; ++i) {
        if (P[i] > P[i - 1] && P[i] >= P[i + 1]) peak = std::max(peak, P[i]);
    }
    EXPECT_EQ(a.A1peak, peak);
}

TEST(VoiceQuality, FirstHarmonicAtTheBinOfTheMainLag) {
    struct Case {
        double f0;
        int lo, hi;  // bins searched for H1
    };
    // 125 Hz: bin 4 is not above the 220 Hz bin (7), so 100..250 Hz (bins 3..8) is searched.
    // 250 Hz: lag 64, bin 8, and its neighbours.
    const Case cases[] = {{125.0, 3, 9}, {250.0, 7, 10}};
    for (const Case& c : cases) {
        auto rec = MakeRecord(16000.0f);
        FrameAnalysis& a = rec->analysis;
        auto v = SynthesizeVowel(16000.0, 6000, c.f0);
        AnalyzeFrameAt(a, v, 3000);
        // The bin of H1 follows from this lag: 512 / 128 gives bin 4 at 125 Hz. A wrong lag
        // therefore stops the test before the band is compared.
        ASSERT_NEAR(a.mainLag, 16000.0 / c.f0, 1);
        EXPECT_EQ(a.H1, MaxOf(a.workA, c.lo, c.hi)) << c.f0;
    }
}

TEST(VoiceQuality, SubframePowersCoverTheFrameCentre) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    auto v = SynthesizeVowel(16000.0, 6000);
    AnalyzeFrameAt(a, v, 3000);
    EXPECT_EQ(a.subframeLen, 32);
    EXPECT_EQ(a.subframeLen2, 64);
    EXPECT_FLOAT_EQ(a.subframeDur, 0.002f);
    EXPECT_FLOAT_EQ(a.frameDur, 0.01f);
    // Each window has 64 samples and starts 32 after the one before. The five together span
    // samples 160 .. 351, centred on sample 256 of the 512.
    for (int k = 0; k < 5; ++k) {
        double low = 0.0, mid = 0.0;
        for (int i = 160 + 32 * k; i < 224 + 32 * k; ++i) {
            low += a.lowBandSignal[i] * a.lowBandSignal[i];
            mid += a.midBandSignal[i] * a.midBandSignal[i];
        }
        EXPECT_NEAR(a.subframePower[0][k], 10.0 * std::log10(low / 64), 1e-9) << k;
        EXPECT_NEAR(a.subframePower[1][k], 10.0 * std::log10(mid / 64), 1e-9) << k;
    }
}

TEST(VoiceQuality, VoicedFrameHasPeriodicBandsAndSynchronousEnvelopes) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    auto v = SynthesizeVowel(16000.0, 6000);
    AnalyzeFrameAt(a, v, 3000);
    EXPECT_NEAR(a.lowBandLag, 128, 2);
    EXPECT_NEAR(a.midBandLag, 128, 2);
    EXPECT_NEAR(a.f3EnvelopeLag, 128, 2);
    EXPECT_GT(a.R1500, 0.4);
    EXPECT_GT(a.R2500, 0.4);
    double weighted = 0.0;
    // The factor grows with the lag, to 560 / 432 or about 1.3 at lag 128, so the largest weighted
    // peak need not be the largest raw one.
    for (int j = 10; j <= 239; ++j) {
        const double* r = a.f3EnvelopeAcf;
        if (r[j] > r[j - 1] && r[j] >= r[j + 1])
            weighted = std::max(weighted, r[j] * 560.0 / (560.0 - j));
    }
    EXPECT_EQ(a.R2500, weighted);
    EXPECT_GT(a.f1f3syn, 0.3);
    EXPECT_LE(a.f1f3syn, 1.0);
    EXPECT_GE(a.f1f4syn, -1.0);
    EXPECT_LE(a.f1f4syn, 1.0);
    EXPECT_EQ(a.lowBandAcf[0], 1.0);
}

TEST(VoiceQuality, GammatoneVariantGroupsTheBandAutocorrelations) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    auto v = SynthesizeVowel(16000.0, 6000);
    auto y = testing::CentredWindow(v, 3000, 512);
    std::copy(y.begin(), y.end(), a.spectralFrame);
    // Window and length are set together by hand, since AnalyzeFrameAt does not run in this test.
    MakeHannWindow(512, a.specHann);
    a.specHannLength = 512;
    ComputeGammatoneAutocorrelation(a);
    // The work table is made by the first call, one buffer per band.
    ASSERT_EQ(a.bandWork.size(), 50u);
    for (int k : {0, 20, 49}) {
        ASSERT_EQ(a.bandWork[k].size(), 512u) << k;
        EXPECT_FLOAT_EQ(a.bandWork[k][0], 1.0f) << k;
    }
    for (int g = 0; g <= 4; ++g) EXPECT_FLOAT_EQ(a.bandAcf[g][0], 1.0f) << g;
    for (int j = 1; j < 512; ++j) ASSERT_EQ(a.bandAcf[5][j], 0.0f);
    EXPECT_NEAR(a.bandLag[0], 128, 2);
    EXPECT_NEAR(a.bandLag[1], 128, 2);
    EXPECT_GT(a.hnr[1], -100.0f);
}

}  // namespace
}  // namespace kelvora
