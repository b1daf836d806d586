#include "analysis/track/vocal_fry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/frame_signals.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/fry_pulse_search.h"
#include "analysis/track/post_process.h"
#include "speechfiles/wave_file.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

constexpr int kFryFrames = 100;

// A record of 100 frames at 16 kHz with a flat sub-frame power of 0, a silent
// band signal and frames that are neither periodic nor high-band.
std::unique_ptr<FeatExtr> MakeFryRecord() {
    auto r = std::make_unique<FeatExtr>();
    r->sampfreq = 16000.0f;
    r->frameshift = 160;
    r->nstotal = kFryFrames * 160;
    r->nframes = kFryFrames;
    ResizeFrameArrays(*r, kFryFrames);
    return r;
}

int Centre(int k) {
    return 32 * k - 64;
}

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

bool Fry(const FeatExtr& r, int k) {
    return (r.vfflags[k] & kFryBits) != 0;
}

TEST(DetectVocalFry, RangeOfTwoFramesLeavesTheFlagsUntouched) {
    auto r = MakeFryRecord();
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
        auto r = MakeFryRecord();
        r->subframePowerLow[200] = 1000;
        for (int j = 1; j <= 5; ++j) r->subframePowerLow[200 + j] = c.after;
        DetectVocalFry(*r, 0, kFryFrames - 1);
        EXPECT_EQ(r->vfflags[200], c.flags) << c.after;
    }
}

TEST(DetectVocalFry, PulseBitsTellTheFrame) {
    auto r = MakeFryRecord();
    AddPulse(*r, 200);  // frame 40: low power
    r->f0reliability[40] = 1;
    AddPulse(*r, 250);  // frame 50: high band
    r->highPower[50] = 4000;
    r->sonorantPower[50] = 3600;
    AddPulse(*r, 300);  // frame 60: periodic
    r->f0cand[0][60] = 160;
    r->f0cand[1][60] = 700;
    r->f0reliability[60] = 13;
    DetectVocalFry(*r, 0, kFryFrames - 1);
    EXPECT_EQ(r->vfflags[200], kFryPulse | kFryLowPower);
    EXPECT_EQ(r->vfflags[250] & ~kFryDissimilar & 0xffff, (kFryPulse | kFryHighBand) & 0xffff);
    EXPECT_EQ(r->vfflags[300] & ~kFryDissimilar & 0xffff, kFryPulse | kFryPeriodic);
}

TEST(DetectVocalFry, SimilarPulseIsAFryPulseWithItsSimilarity) {
    auto r = MakeFryRecord();
    AddFryPulse(*r, 200);
    AddFryPulse(*r, 230);  // keeps the first from standing alone
    DetectVocalFry(*r, 0, kFryFrames - 1);
    EXPECT_NE(r->vfflags[200] & kFrySimilarPulse, 0);
    EXPECT_EQ(r->ips[40], 100);
    EXPECT_EQ(r->vfflags[190] & kFrySimilarPulse, 0);
    EXPECT_NE(r->vfflags[190] & kFryPulse, 0);
}

TEST(DetectVocalFry, DissimilarPulseIsFlagged) {
    auto r = MakeFryRecord();
    AddPulse(*r, 190);
    r->f0reliability[38] = 1;
    r->subframePowerLow[200] = 1000;  // a pulse with an unrelated waveform
    for (int t = 0; t < 150; ++t)
        r->lowBandWave[Centre(200) + t] = static_cast<int16_t>(t % 7 == 0 ? 2000 : -300);
    DetectVocalFry(*r, 0, kFryFrames - 1);
    EXPECT_NE(r->vfflags[200] & kFryDissimilar, 0);
    EXPECT_EQ(r->vfflags[200] & kFrySimilarPulse, 0);
}

TEST(DetectVocalFry, FryPulses30ApartBecomeOneRegionWithEdges) {
    auto r = MakeFryRecord();
    AddFryPulse(*r, 200);
    AddFryPulse(*r, 230);
    DetectVocalFry(*r, 0, kFryFrames - 1);
    for (int k = 200; k <= 230; ++k) EXPECT_NE(r->vfflags[k] & kFryRegion, 0) << k;
    // Five sub-frames before the region and ten after the pulse that ends it.
    for (int k = 195; k < 200; ++k) EXPECT_EQ(r->vfflags[k], kFryRegion) << k;
    for (int k = 231; k <= 240; ++k) EXPECT_EQ(r->vfflags[k], kFryRegion) << k;
    EXPECT_FALSE(Fry(*r, 194));
    EXPECT_FALSE(Fry(*r, 241));
}

TEST(DetectVocalFry, FryPulses70ApartStayAloneAndLoseTheirBits) {
    auto r = MakeFryRecord();
    AddFryPulse(*r, 200);
    AddFryPulse(*r, 270);
    DetectVocalFry(*r, 0, kFryFrames - 1);
    for (int k = 150; k < 300; ++k) EXPECT_FALSE(Fry(*r, k)) << k;
    EXPECT_EQ(r->vfflags[200], kFryPulse);
    EXPECT_EQ(r->vfflags[270], kFryPulse);
}

TEST(DetectVocalFry, FryFramesGetCode10) {
    auto r = MakeFryRecord();
    for (int f = 0; f < kFryFrames; ++f) r->f0reliability[f] = 13;
    AddFryPulse(*r, 200);
    AddFryPulse(*r, 230);
    DetectVocalFry(*r, 0, kFryFrames - 1);
    int fryFrames = 0;
    for (int f = 0; f < kFryFrames; ++f) {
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
    auto r = MakeFryRecord();
    DetectVocalFry(*r, 0, kFryFrames - 1);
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
            if (c + t >= 0 && c + t < r->nstotal)
                r->lowBandWave[c + t] = static_cast<int16_t>(1000 - 100 * std::abs(t));
    }
    DetectVocalFry(*r, 0, 49);
    EXPECT_NE(r->vfflags[10] & kFryPulse, 0);
    EXPECT_GT(r->ips[2], 0);
}

TEST(DetectVocalFry, RangeBeyondTheSignalIsCutToIt) {
    auto r = MakeFryRecord();
    AddFryPulse(*r, 480);
    DetectVocalFry(*r, 90, 500);
    DetectVocalFry(*r, 200, 300);
    EXPECT_NE(r->vfflags[480] & kFryPulse, 0);
}

// Analysed signals: 1 s of faint noise (the frames from which the power
// thresholds are estimated), then glottal pulses at the given times through two
// damped resonances near 600 and 1100 Hz, then faint noise again.
constexpr double kFrySeconds = 1.8;
constexpr double kVoiceFrom = 1.0, kVoiceTo = 1.7;

std::vector<int16_t> PulsedVowel(const std::vector<double>& times, int rate, double bandwidth) {
    return testing::ResonantPulses(times, kFrySeconds, rate, bandwidth);
}

std::vector<double> Modal(double f0) {
    std::vector<double> t;
    for (double x = kVoiceFrom; x < kVoiceTo; x += 1.0 / f0) t.push_back(x);
    return t;
}

// Pulses 20 to 33 ms apart (30 to 50 Hz) at random.
std::vector<double> Creak() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> gap(1.0 / 50.0, 1.0 / 30.0);
    std::vector<double> t;
    for (double x = kVoiceFrom; x < kVoiceTo; x += gap(rng)) t.push_back(x);
    return t;
}

// A record that has read the signal from a wave file and extracted its frame
// features, as a recording opened for analysis.
std::unique_ptr<FeatExtr> Analysed(const std::vector<int16_t>& s, int rate) {
    testing::TempFolder tmp;
    std::string path = tmp / "v.wav";
    EXPECT_EQ(WriteMonoWave(path, s.data(), s.size(), rate), 0);
    auto r = std::make_unique<FeatExtr>();
    InitFeatExtr(*r);
    EXPECT_EQ(r->ReadWaveFile(path, false, 0), 0);
    r->nframes = r->nstotal / r->frameshift;
    ResizeFrameArrays(*r, r->nframes);
    r->analysis.mode = 0;
    ExtractFrameFeatures(*r, r->samples, r->nstotal);
    r->options.f0candState = r->options.rmsState = r->options.parcorState = 1;
    r->options.estimateVocalFry = 1;
    return r;
}

struct FryCount {
    int voiced = 0;  // frames whose F0 counts as valid
    int fryFrames = 0;
    int periodicPulses = 0;  // pulses in frames that the detector took as periodic
    int fryPulses = 0;
};

FryCount Count(const FeatExtr& r) {
    FryCount c;
    for (int f = 0; f < r.nframes; ++f) {
        c.voiced += r.f0reliability[f] > kF0ValidAbove;
        c.fryFrames += (r.vfflags[5 * f] & kFryBits) != 0;
        for (int k = 5 * f; k < 5 * f + 5; ++k) {
            c.periodicPulses += (r.vfflags[k] & kFryPeriodic) != 0;
            c.fryPulses += (r.vfflags[k] & kFrySimilarPulse) != 0;
        }
    }
    return c;
}

constexpr int kVoicedFrames = static_cast<int>((kVoiceTo - kVoiceFrom) * 100);

// The extraction leaves every reliability code at 0; the post-processing makes
// the codes from the candidates before the detector reads them, so already on
// the first pass the modal frames are periodic (code above 11) and their
// pulses, each like the one before, are no fry pulses. A second pass gives the
// same, and the fry codes never reach the final codes.
TEST(VocalFryOnSignals, ModalPulsesArePeriodicFromTheFirstPassAfterExtraction) {
    auto r = Analysed(PulsedVowel(Modal(100.0), 16000, 80.0), 16000);
    for (int f = 0; f < r->nframes; ++f) ASSERT_EQ(r->f0reliability[f], 0) << f;
    PostProcessFeatures(*r);
    FryCount first = Count(*r);
    EXPECT_GT(first.voiced, kVoicedFrames * 9 / 10);
    EXPECT_GT(first.periodicPulses, kVoicedFrames * 9 / 10);  // one a period
    EXPECT_EQ(first.fryPulses, 0);
    EXPECT_EQ(first.fryFrames, 0);

    PostProcessFeatures(*r);
    FryCount second = Count(*r);
    EXPECT_EQ(second.periodicPulses, first.periodicPulses);
    EXPECT_EQ(second.fryPulses, 0);
    EXPECT_EQ(second.fryFrames, 0);
    EXPECT_EQ(second.voiced, first.voiced);
}

TEST(VocalFryOnSignals, IrregularDampedLowPulsesAreFryOnEveryPass) {
    auto r = Analysed(PulsedVowel(Creak(), 16000, 300.0), 16000);
    for (int pass = 0; pass < 2; ++pass) {
        PostProcessFeatures(*r);
        FryCount c = Count(*r);
        EXPECT_EQ(c.voiced, 0) << pass;  // no F0 at 30 to 50 Hz
        EXPECT_GT(c.fryFrames, kVoicedFrames * 9 / 10) << pass;
        EXPECT_LT(c.fryFrames, kVoicedFrames + 15) << pass;  // the stretch and its edges
    }
}

// The periodicity test takes the first candidate's lag in samples of the
// record's rate, up to 227: a 200 Hz voice (lag 80 at 16 kHz, 110 at 22.05 kHz)
// is periodic below 45 kHz only; at 48 kHz (lag 240) its pulses stay fry
// pulses on every pass.
TEST(VocalFryOnSignals, PeriodicityLagLimitIsInSamplesOfTheRecordsRate) {
    for (int rate : {16000, 22050, 48000}) {
        auto r = Analysed(PulsedVowel(Modal(200.0), rate, 80.0), rate);
        PostProcessFeatures(*r);
        PostProcessFeatures(*r);
        FryCount c = Count(*r);
        EXPECT_GT(c.voiced, kVoicedFrames * 9 / 10) << rate;
        if (rate < 45000) {
            EXPECT_EQ(c.fryFrames, 0) << rate;
        } else {
            EXPECT_EQ(c.periodicPulses, 0) << rate;
            EXPECT_GT(c.fryFrames, kVoicedFrames * 9 / 10) << rate;
        }
    }
}

// The window correlation is exact for every length and every pair of
// samples, the extremes included (two products of -32768 and -32768 overflow
// a 32-bit pair sum).
TEST(VocalFry, SampleDotIsTheExactSumOfProducts) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> d(-32768, 32767);
    for (int n = 0; n <= 70; ++n) {
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<int16_t> a(n), b(n);
            for (int t = 0; t < n; ++t) {
                a[t] = static_cast<int16_t>(kind == 0 ? d(rng) : kind == 1 ? -32768 : 32767);
                b[t] = static_cast<int16_t>(kind == 0 ? d(rng) : -32768);
            }
            long long expected = 0;
            for (int t = 0; t < n; ++t) expected += static_cast<long long>(a[t]) * b[t];
            EXPECT_EQ(SampleDot(a.data(), b.data(), n), expected) << n << " " << kind;
        }
    }
}

}  // namespace
}  // namespace kelvora
