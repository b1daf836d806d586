#include "analysis/frame/fresh_work_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/frame_signals.h"
#include "dsp/frame_windows.h"
#include "support/resident_pages.h"

namespace kelvora {
namespace {

using testing::AnalyzeFrameAt;
using testing::MakeRecord;
using testing::SynthesizeVowel;

// A record's work area set up as the frame loop leaves it: the window's mode,
// both Hann windows built, a switch off its default.
std::unique_ptr<FeatExtr> LoopRecord() {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    a.mode = 2;
    a.doublePreEmphasis = 1;
    a.peakVoicingThreshold = 0.35f;
    MakeHannWindow(512, a.f0Hann);
    a.f0HannLength = 512;
    MakeHannWindow(512, a.specHann);
    a.specHannLength = 512;
    return rec;
}

TEST(FreshWorkArea, TakesTheSettingsTablesAndWindowsAndNothingElse) {
    auto rec = LoopRecord();
    const FrameAnalysis& from = rec->analysis;
    rec->analysis.residualAcf[7] = 3.0;  // a value of the last frame
    FreshWorkArea w(from);
    const FrameAnalysis& a = *w;
    EXPECT_EQ(a.geometry, from.geometry);
    EXPECT_EQ(a.mode, 2);
    EXPECT_EQ(a.doublePreEmphasis, 1);
    EXPECT_EQ(a.peakVoicingThreshold, 0.35f);
    EXPECT_EQ(a.f0Window, from.f0Window);
    EXPECT_EQ(a.fftSize, from.fftSize);
    EXPECT_EQ(a.bandResponse, from.bandResponse);  // the one shared table
    EXPECT_EQ(a.fft.Table(9), from.fft.Table(9));
    ASSERT_EQ(a.specHannLength, 512);
    EXPECT_EQ(std::memcmp(a.specHann, from.specHann, 512 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(a.f0Hann, from.f0Hann, 512 * sizeof(double)), 0);
    EXPECT_EQ(a.residualAcf[7], 0.0);
    EXPECT_EQ(a.lpcWindowLength, -1);
    EXPECT_TRUE(a.bandWork.empty());
}

// A frame analysed on a fresh area gives the bits of the same frame analysed
// on the record's own area, which holds what another frame left.
TEST(FreshWorkArea, AnalysesAFrameToTheBitsOfTheRecordsArea) {
    auto rec = LoopRecord();
    FrameAnalysis& own = rec->analysis;
    const std::vector<double> v = SynthesizeVowel(16000.0, 8000);
    AnalyzeFrameAt(own, v, 2000);  // leftovers of an earlier frame
    FreshWorkArea w(own);
    FrameAnalysis& fresh = *w;
    AnalyzeFrameAt(own, v, 5000);
    AnalyzeFrameAt(fresh, v, 5000);

    const int F = own.fftSize, p = own.geometry->lpcorder;
    auto same = [](const auto* x, const auto* y, int n) {
        return std::memcmp(x, y, sizeof(*x) * static_cast<size_t>(n)) == 0;
    };
    struct Arrays {
        const char* name;
        const double* own;
        const double* fresh;
        int n;
    };
    const Arrays arrays[] = {
        {"parcor", own.parcor, fresh.parcor, p + 1},
        {"lpc", own.lpc, fresh.lpc, p + 1},
        {"unbiasedAcf", own.unbiasedAcf, fresh.unbiasedAcf, FrameAnalysis::kUnbiasedLength},
        {"lowBandSignal", own.lowBandSignal, fresh.lowBandSignal, F},
        {"midEnvelope", own.midEnvelope, fresh.midEnvelope, F},
        {"lpcInversePower", own.lpcInversePower, fresh.lpcInversePower, F / 2 + 1},
        {"subframePower", own.subframePower[0], fresh.subframePower[0], 10},
    };
    for (const Arrays& c : arrays) EXPECT_TRUE(same(c.own, c.fresh, c.n)) << c.name;
    for (int b = 0; b < FrameAnalysis::kBandAcfCount; ++b)
        EXPECT_TRUE(same(own.bandAcf[b], fresh.bandAcf[b], F)) << "bandAcf " << b;
    EXPECT_TRUE(same(own.cand, fresh.cand, 4));
    EXPECT_TRUE(same(own.formantBin, fresh.formantBin, 4));
    EXPECT_TRUE(same(own.hnr, fresh.hnr, FrameAnalysis::kBandAcfCount));
    auto scalars = [](const FrameAnalysis& x) {
        return std::array{
            x.powerDb, x.sonorantPowerDb, x.highPowerDb, x.midPowerDb, x.lowPowerDb, x.tiltCoef,
            x.f1f3syn, x.f1f4syn,         x.A1,          x.A5,         x.H1,         x.R1500};
    };
    const auto ownScalars = scalars(own), freshScalars = scalars(fresh);
    EXPECT_TRUE(same(ownScalars.data(), freshScalars.data(), static_cast<int>(ownScalars.size())));
    EXPECT_EQ(own.mainWidth, fresh.mainWidth);
    EXPECT_EQ(own.halfLag, fresh.halfLag);
}

// Arrays a frame does not reach take no memory: after a frame of 512 samples
// most of the area's pages are still untouched.
TEST(FreshWorkArea, TakesMemoryOnlyWhereAFrameWrites) {
    auto rec = LoopRecord();
    FreshWorkArea w(rec->analysis);
    const std::vector<double> v = SynthesizeVowel(16000.0, 8000);
    AnalyzeFrameAt(*w, v, 4000);
    const size_t pages = testing::ResidentPages(&*w, sizeof(FrameAnalysis));
    ASSERT_NE(pages, SIZE_MAX);
    const size_t all = sizeof(FrameAnalysis) / 4096;
    EXPECT_LT(pages, all / 2) << pages << " of " << all;
    // The display spectra's buffers, which the frame loop never writes (the
    // middle of one, away from the pages it shares with its neighbours).
    EXPECT_EQ(testing::ResidentPages(w->displayRe + 1024, 2048 * sizeof(double)), 0u);
}

// The area without a source starts as a value-initialised one.
TEST(FreshWorkArea, StartsWithTheDefaults) {
    FreshWorkArea w;
    const auto defaults = std::make_unique<FrameAnalysis>();
    EXPECT_EQ(w->geometry, defaults->geometry);
    EXPECT_EQ(w->fftSize, defaults->fftSize);
    EXPECT_EQ(w->halfWindow, defaults->halfWindow);
    EXPECT_EQ(w->peakVoicingThreshold, defaults->peakVoicingThreshold);
    EXPECT_EQ(w->lpcWindowLength, -1);
    EXPECT_TRUE(std::all_of(w->workA, w->workA + FrameAnalysis::kBuffer,
                            [](double x) { return x == 0.0; }));
}

}  // namespace
}  // namespace kelvora
