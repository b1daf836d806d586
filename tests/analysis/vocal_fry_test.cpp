#include "analysis/vocal_fry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/feat_extr.h"

namespace kelvora {
namespace {

constexpr int kFrames = 100;

// A record of 100 frames at 16 kHz with a flat sub-frame power of 0, a silent
// band signal and frames that are neither periodic nor high-band.
std::unique_ptr<FeatExtr> MakeRecord() {
    auto r = std::make_unique<FeatExtr>();
    r->sampfreq = 16000.0f;
    r->frameshift = 160;
    r->nstotal = kFrames * 160;
    r->nframes = kFrames;
    ResizeFrameArrays(*r, kFrames);
    return r;
}

int Centre(int k) { return 32 * k - 64; }

// A pulse at sub-frame k: a 10 dB spike of the sub-frame power and a decaying
// 800 Hz burst in the band signal.
void AddPulse(FeatExtr& r, int k) {
    r.subframePowerLow[k] = 1000;
    for (int t = 0; t < 150; ++t) {
        double v = 3000.0 * std::sin(2.0 * M_PI * t / 20.0) * std::exp(-t / 50.0);
        r.lowBandWave[Centre(k) + t] = static_cast<int16_t>(std::lround(v));
    }
}

// A fry pulse at k: a pulse, with a similar partner pulse 10 sub-frames
// earlier in a low-power frame (which keeps the partner itself from being a
// fry pulse).
void AddFryPulse(FeatExtr& r, int k) {
    AddPulse(r, k - 10);
    r.f0reliability[(k - 10) / 5] = 1;
    AddPulse(r, k);
}

bool Fry(const FeatExtr& r, int k) { return (r.vfflags[k] & kFryBits) != 0; }

TEST(DetectVocalFry, RangeOfTwoFramesLeavesTheFlagsUntouched) {
    auto r = MakeRecord();
    AddFryPulse(*r, 200);
    r->vfflags.assign(r->vfflags.size(), 7);
    DetectVocalFry(*r, 30, 32);
    for (int16_t v : r->vfflags) ASSERT_EQ(v, 7);
    DetectVocalFry(*r, -5, -2);
    for (int16_t v : r->vfflags) ASSERT_EQ(v, 7);
}

TEST(DetectVocalFry, PulseNeedsARiseAndFallAbove600) {
    struct Case {
        int16_t after;  // power of the five sub-frames after the peak of 1000
        int16_t flags;
    };
    for (Case c : {Case{400, kFryRejectedPeak}, Case{399, kFryPulse}}) {
        auto r = MakeRecord();
        r->subframePowerLow[200] = 1000;
        for (int j = 1; j <= 5; ++j) r->subframePowerLow[200 + j] = c.after;
        DetectVocalFry(*r, 0, kFrames - 1);
        EXPECT_EQ(r->vfflags[200], c.flags) << c.after;
    }
}

TEST(DetectVocalFry, PulseBitsTellTheFrame) {
    auto r = MakeRecord();
    AddPulse(*r, 200);                   // frame 40: low power
    r->f0reliability[40] = 1;
    AddPulse(*r, 250);                   // frame 50: high band
    r->highPower[50] = 4000;
    r->sonorantPower[50] = 3600;
    AddPulse(*r, 300);                   // frame 60: periodic
    r->f0cand[0][60] = 160;
    r->f0cand[1][60] = 700;
    r->f0reliability[60] = 13;
    DetectVocalFry(*r, 0, kFrames - 1);
    EXPECT_EQ(r->vfflags[200], kFryPulse | kFryLowPower);
    EXPECT_EQ(r->vfflags[250] & ~kFryDissimilar & 0xffff, (kFryPulse | kFryHighBand) & 0xffff);
    EXPECT_EQ(r->vfflags[300] & ~kFryDissimilar & 0xffff, kFryPulse | kFryPeriodic);
}

TEST(DetectVocalFry, SimilarPulseIsAFryPulseWithItsSimilarity) {
    auto r = MakeRecord();
    AddFryPulse(*r, 200);
    AddFryPulse(*r, 230);  // keeps the first from standing alone
    DetectVocalFry(*r, 0, kFrames - 1);
    EXPECT_NE(r->vfflags[200] & kFrySimilarPulse, 0);
    EXPECT_EQ(r->ips[40], 100);
    EXPECT_EQ(r->vfflags[190] & kFrySimilarPulse, 0);
    EXPECT_NE(r->vfflags[190] & kFryPulse, 0);
}

TEST(DetectVocalFry, DissimilarPulseIsFlagged) {
    auto r = MakeRecord();
    AddPulse(*r, 190);
    r->f0reliability[38] = 1;
    r->subframePowerLow[200] = 1000;  // a pulse with an unrelated waveform
    for (int t = 0; t < 150; ++t) r->lowBandWave[Centre(200) + t] = static_cast<int16_t>(t % 7 == 0 ? 2000 : -300);
    DetectVocalFry(*r, 0, kFrames - 1);
    EXPECT_NE(r->vfflags[200] & kFryDissimilar, 0);
    EXPECT_EQ(r->vfflags[200] & kFrySimilarPulse, 0);
}

TEST(DetectVocalFry, FryPulses30ApartBecomeOneRegionWithEdges) {
    auto r = MakeRecord();
    AddFryPulse(*r, 200);
    AddFryPulse(*r, 230);
    DetectVocalFry(*r, 0, kFrames - 1);
    for (int k = 200; k <= 230; ++k) EXPECT_NE(r->vfflags[k] & kFryRegion, 0) << k;
    // Five sub-frames before the region and ten after the pulse that ends it.
    for (int k = 195; k < 200; ++k) EXPECT_EQ(r->vfflags[k], kFryRegion) << k;
    for (int k = 231; k <= 240; ++k) EXPECT_EQ(r->vfflags[k], kFryRegion) << k;
    EXPECT_FALSE(Fry(*r, 194));
    EXPECT_FALSE(Fry(*r, 241));
}

TEST(DetectVocalFry, FryPulses70ApartStayAloneAndLoseTheirBits) {
    auto r = MakeRecord();
    AddFryPulse(*r, 200);
    AddFryPulse(*r, 270);
    DetectVocalFry(*r, 0, kFrames - 1);
    for (int k = 150; k < 300; ++k) EXPECT_FALSE(Fry(*r, k)) << k;
    EXPECT_EQ(r->vfflags[200], kFryPulse);
    EXPECT_EQ(r->vfflags[270], kFryPulse);
}

TEST(DetectVocalFry, FryFramesGetCode10) {
    auto r = MakeRecord();
    for (int f = 0; f < kFrames; ++f) r->f0reliability[f] = 13;
    AddFryPulse(*r, 200);
    AddFryPulse(*r, 230);
    DetectVocalFry(*r, 0, kFrames - 1);
    int fryFrames = 0;
    for (int f = 0; f < kFrames; ++f) {
        bool fry = Fry(*r, 5 * f);
        fryFrames += fry;
        if (fry) {
            EXPECT_EQ(r->f0reliability[f], 10) << f;
        } else {
            EXPECT_NE(r->f0reliability[f], 10) << f;
        }
    }
    EXPECT_EQ(fryFrames, 10);  // sub-frames 195 .. 240: frames 39 .. 48
}

TEST(DetectVocalFry, StoresTheSubFrameGeometry) {
    auto r = MakeRecord();
    DetectVocalFry(*r, 0, kFrames - 1);
    EXPECT_EQ(r->analysis.subframeLen, 32);
    EXPECT_EQ(r->analysis.subframeLen2, 64);
    EXPECT_FLOAT_EQ(r->analysis.subframeDur, 0.002f);
    EXPECT_FLOAT_EQ(r->analysis.frameDur, 0.01f);
}

TEST(DetectVocalFry, LowRateWindowsAreCutAtTheSignalStart) {
    // At 2 kHz a sub-frame is 4 samples: the window of the pulse at sub-frame
    // 10 begins 8 samples before the first sample.
    auto r = std::make_unique<FeatExtr>();
    r->sampfreq = 2000.0f;
    r->frameshift = 20;
    r->nstotal = 20 * 50;
    r->nframes = 50;
    ResizeFrameArrays(*r, 50);
    for (int k = 6; k < 240; k += 4) {
        r->subframePowerLow[k] = 1000;
        int c = 4 * k - 8;
        for (int t = -8; t <= 8; ++t)
            if (c + t >= 0 && c + t < r->nstotal) r->lowBandWave[c + t] = static_cast<int16_t>(1000 - 100 * std::abs(t));
    }
    DetectVocalFry(*r, 0, 49);
    EXPECT_NE(r->vfflags[10] & kFryPulse, 0);
    EXPECT_GT(r->ips[2], 0);
}

TEST(DetectVocalFry, RangeBeyondTheSignalIsCutToIt) {
    auto r = MakeRecord();
    AddFryPulse(*r, 480);
    DetectVocalFry(*r, 90, 500);
    DetectVocalFry(*r, 200, 300);
    EXPECT_NE(r->vfflags[480] & kFryPulse, 0);
}

}  // namespace
}  // namespace kelvora
