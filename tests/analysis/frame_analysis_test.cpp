#include "analysis/frame_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/frame_signals.h"

namespace kelvora {
namespace {

using testing::CentredWindow;
using testing::ImpulseTrain;
using testing::MakeRecord;
using testing::SynthesizeVowel;

TEST(FrameAnalysisF0, ImpulseTrainOfPeriod160GivesMainLag160) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    auto x = ImpulseTrain(512, 160, 5000.0, 37);
    AnalyzeFrameF0Candidates(a, x.data());
    EXPECT_EQ(a.mainLag, 160);
    EXPECT_EQ(a.cand[0], 160);
    EXPECT_EQ(a.f0WindowUsed, 512);
    EXPECT_EQ(a.halfWindow, 256);
    EXPECT_GT(a.unbiasedAcf[160], 0.5);
    EXPECT_EQ(a.unbiasedAcf[0], 1.0);
    EXPECT_EQ(a.peakAcf[0], 1.0);
    EXPECT_GT(a.mainWidth, 0);
    for (int i = 400; i < 1024; ++i) ASSERT_EQ(a.residualAcf[i], 0.0) << i;
    for (int i = 0; i < 512; ++i) ASSERT_EQ(a.f0Frame[i], x[i]);
}

TEST(FrameAnalysisF0, ZeroFrameLeavesEmptySlotsAndTheFrameUnchanged) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    a.mainLag = 77;
    std::vector<double> x(512, 0.0);
    AnalyzeFrameF0Candidates(a, x.data());
    for (int n = 0; n < 4; ++n) EXPECT_EQ(a.cand[n], 0);
    EXPECT_EQ(a.mainLag, 0);
    EXPECT_EQ(a.secondLag, 0);
    EXPECT_EQ(a.halfLag, 0);
    EXPECT_EQ(a.mainWidth, 0);
    EXPECT_EQ(a.tiltCoef, 0.0);
    for (double v : x) ASSERT_EQ(v, 0.0);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(a.f0Frame[i], 0.0);
    EXPECT_TRUE(std::isfinite(a.residualPowerDb));
}

TEST(FrameAnalysisF0, VowelGivesItsPeriodAndALowPassTilt) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    auto v = SynthesizeVowel(16000.0, 4000);
    auto x = CentredWindow(v, 2000, 512);
    AnalyzeFrameF0Candidates(a, x.data());
    EXPECT_NEAR(a.mainLag, 128, 1);
    EXPECT_LT(a.tiltCoef, -0.5);  // a vowel is low-pass: r1 near 1
    EXPECT_LT(a.lpc[0], a.meanPower);  // residual power below the window's power
    EXPECT_GT(a.meanPower, 0.0);
    EXPECT_NEAR(a.residualPowerDb, 10.0 * std::log10(a.meanPower * a.normError), 1e-9);
}

TEST(FrameAnalysisF0, ResidualUsesThePartialInverseFilter) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    a.mode = 1;
    auto v = SynthesizeVowel(16000.0, 4000);
    auto x = CentredWindow(v, 2000, 512);
    AnalyzeFrameF0Candidates(a, x.data());
    int p = a.lpcOrder;
    for (int j : {0, p - 1}) EXPECT_EQ(a.residualCopy[j], 0.0);
    for (int j : {p, 200, 511}) {
        double sum = 0.0;
        for (int k = 1; k <= p; ++k) sum += a.lpc[k] * x[j - k];
        EXPECT_NEAR(a.residualCopy[j], x[j] + 0.7 * sum, 1e-6) << j;
    }
}

TEST(FrameAnalysisF0, ResidualCopyIsOnlyMadeForTheCursorDisplay) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    a.mode = 0;
    a.residualCopy[300] = 123.0;
    auto x = ImpulseTrain(512, 100, 3000.0, 5);
    AnalyzeFrameF0Candidates(a, x.data());
    EXPECT_EQ(a.residualCopy[300], 123.0);
    EXPECT_EQ(a.mode, 0);
}

TEST(FrameAnalysisF0, LpcOrderOfTheWorkAreaIsHeldWithinItsArrays) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    a.lpcOrder = 99;
    a.parcor[64] = 0.0;
    auto v = SynthesizeVowel(16000.0, 4000);
    auto x = CentredWindow(v, 2000, 512);
    AnalyzeFrameF0Candidates(a, x.data());
    EXPECT_NE(a.parcor[64], 0.0);
    EXPECT_TRUE(std::isfinite(a.lpc[64]));
}

TEST(FrameAnalysisF0, OverlongWindowIsAnalysedOnItsCentre) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    a.f0Window = 3000;
    auto x = ImpulseTrain(3000, 160, 5000.0, 3);
    AnalyzeFrameF0Candidates(a, x.data());
    EXPECT_EQ(a.f0WindowUsed, kMaxF0Window);
    EXPECT_EQ(a.f0Frame[0], x[(3000 - kMaxF0Window) / 2]);
    EXPECT_EQ(a.mainLag, 160);
}

}  // namespace
}  // namespace kelvora
