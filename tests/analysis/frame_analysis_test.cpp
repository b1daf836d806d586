/*
 * Runs the two stages of the frame analysis on synthetic signals and checks what they leave in the
 * record's work area and tracks. AnalyzeFrameF0Candidates goes first and finds the lags, LPC and
 * residual; AnalyzeFrameSpectralFeatures follows and may take over that LPC; StoreFrameResults
 * then turns the work area into scaled integers in the per-frame tracks. The stages communicate
 * through the FrameAnalysis object, so their order matters, and its mode decides which extra
 * outputs are written. Several tests plant a marker value beforehand to tell an untouched field
 * from a rewritten one.
 */
#include "analysis/frame/frame_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/extract/store_frame_results.h"
#include "analysis/frame_signals.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"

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
    // Impulses 160 samples apart at 16000 Hz repeat 100 times a second, and the lag is counted in
    // samples.
    EXPECT_EQ(a.mainLag, 160);
    EXPECT_EQ(a.cand[0], 160);
    EXPECT_EQ(a.f0WindowUsed, 512);
    EXPECT_EQ(a.halfWindow, 256);
    EXPECT_GT(a.unbiasedAcf[160], 0.5);
    // The autocorrelations are normalised to 1 at lag 0, so the 0.5 asked of lag 160 is a share of
    // the frame's own power.
    EXPECT_EQ(a.unbiasedAcf[0], 1.0);
    EXPECT_EQ(a.peakAcf[0], 1.0);
    EXPECT_GT(a.mainWidth, 0);
    // Lags from 400 on, that is pitches of 16000 / 400 = 40 Hz and below, stay zero in the
    // residual autocorrelation.
    for (int i = 400; i < 1024; ++i) ASSERT_EQ(a.residualAcf[i], 0.0) << i;
    for (int i = 0; i < 512; ++i) ASSERT_EQ(a.f0Frame[i], x[i]);
}

TEST(FrameAnalysisF0, ZeroFrameLeavesEmptySlotsAndTheFrameUnchanged) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    // A stale lag, as an earlier voiced frame would leave it. The silent frame has to overwrite it
    // with 0, or the old pitch would be stored again.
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
    // Silence has zero power, whose plain logarithm would be minus infinity; the level must stay
    // finite to be usable later.
    EXPECT_TRUE(std::isfinite(a.residualPowerDb));
}

TEST(FrameAnalysisF0, VowelGivesItsPeriodAndALowPassTilt) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    auto v = SynthesizeVowel(16000.0, 4000);
    auto x = CentredWindow(v, 2000, 512);
    AnalyzeFrameF0Candidates(a, x.data());
    // The vowel's pitch is 125 Hz, which gives 16000 / 125 = 128 samples.
    EXPECT_NEAR(a.mainLag, 128, 1);
    EXPECT_LT(a.tiltCoef, -0.5);       // a vowel is low-pass: r1 near 1
    EXPECT_LT(a.lpc[0], a.meanPower);  // residual power below the window's power
    EXPECT_GT(a.meanPower, 0.0);
    // normError is the share of the window's power that the prediction leaves over, so the product
    // is the residual power before it is put in dB.
    EXPECT_NEAR(a.residualPowerDb, 10.0 * std::log10(a.meanPower * a.normError), 1e-9);
}

TEST(FrameAnalysisF0, ResidualUsesThePartialInverseFilter) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    // The residual is copied out in mode 1, so the mode has to be set before the analysis.
    a.mode = 1;
    auto v = SynthesizeVowel(16000.0, 4000);
    auto x = CentredWindow(v, 2000, 512);
    AnalyzeFrameF0Candidates(a, x.data());
    int p = a.geometry->lpcorder;
    // The filter needs p earlier samples, and the first p positions have too few inside the frame,
    // so they are 0. Position p is the first full one, reading x[p - 1] back to x[0].
    for (int j : {0, p - 1}) EXPECT_EQ(a.residualCopy[j], 0.0);
    for (int j : {p, 200, 511}) {
        double sum = 0.0;
        for (int k = 1; k <= p; ++k) sum += a.lpc[k] * x[j - k];
        // Only 0.7 of the prediction sum is applied; a full inverse filter would add all of it.
        // Some of the vowel's spectral shape therefore stays in the residual.
        EXPECT_NEAR(a.residualCopy[j], x[j] + 0.7 * sum, 1e-6) << j;
    }
}

TEST(FrameAnalysisF0, ResidualCopyIsOnlyMadeForTheCursorDisplay) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    a.mode = 0;
    // This marker survives only if mode 0 leaves the residual copy alone.
    a.residualCopy[300] = 123.0;
    auto x = ImpulseTrain(512, 100, 3000.0, 5);
    AnalyzeFrameF0Candidates(a, x.data());
    EXPECT_EQ(a.residualCopy[300], 123.0);
    EXPECT_EQ(a.mode, 0);
}

TEST(FrameAnalysisF0, LpcOrderOfTheWorkAreaIsHeldWithinItsArrays) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    SetAnalysisLpcOrder(*rec, 99);
    // Element 64 is the last one of an order-64 analysis. Clearing it first makes a non-zero value
    // proof that the requested order 99 was held to 64 and that the recursion ran to its end.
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
    // The surplus is cut equally from both ends, so the frame's first sample lies half the excess
    // into the input and the centre stays where it was.
    EXPECT_EQ(a.f0Frame[0], x[(3000 - kMaxF0Window) / 2]);
    EXPECT_EQ(a.mainLag, 160);
}

// Runs both stages on the frame centred on sample c of v and stores it as frame i.
void AnalyzeAndStore(FeatExtr& rec, const std::vector<double>& v, int c, int i) {
    testing::AnalyzeFrameAt(rec.analysis, v, c);
    StoreFrameResults(rec, i);
}

std::unique_ptr<FeatExtr> RecordWithTracks(float fs, int frames) {
    auto rec = MakeRecord(fs);
    // With 40 frames this is 6400 samples at a shift of 160 and 3200 at a shift of 80, the lengths
    // of the vowels analysed below.
    rec->nstotal = frames * rec->frameshift;
    ResizeFrameArrays(*rec, frames);
    return rec;
}

TEST(FrameAnalysisStore, StoredVowelFrameFollowsTheWorkArea) {
    auto rec = RecordWithTracks(16000.0f, 40);
    auto v = SynthesizeVowel(16000.0, 6400, 125.0, 0.01);
    // Frame 20 is centred on sample 3200, so a 512-sample window covers 2944 to 3455 and lies well
    // inside the signal.
    AnalyzeAndStore(*rec, v, 20 * 160, 20);
    const FrameAnalysis& a = rec->analysis;
    // Levels are stored in hundredths of a dB, rounded to nearest: 61.237 dB becomes 6124.
    auto db100 = [](double x) { return static_cast<int>(std::lround(x * 100.0)); };
    struct Row {
        const char* name;
        int stored;
        int expected;
    };
    // Scales differ by track. The tilt changes sign, so a coefficient of -0.9 is stored as 900;
    // reflection coefficients are scaled by 32768, so 0.5 gives 16384; hnr is truncated, not
    // rounded, so 12.349 gives 1234. In f0cand the rows checked here are the even ones, which hold
    // lags.
    const Row rows[] = {
        {"power", rec->power[20], db100(a.powerDb)},
        {"sonorantPower", rec->sonorantPower[20], db100(a.sonorantPowerDb)},
        {"highPower", rec->highPower[20], db100(a.highPowerDb)},
        {"midPower", rec->midPower[20], db100(a.midPowerDb)},
        {"lowPower", rec->lowPower[20], db100(a.lowPowerDb)},
        {"power1000to2500", rec->power1000to2500[20], db100(a.power1000to2500Db)},
        {"tilt", rec->tilt[20], static_cast<int>(std::lround(-1000.0 * a.tiltCoef))},
        {"f0Lag", rec->f0Lag[20], a.mainLag},
        {"periodicity", rec->periodicity[20],
         static_cast<int>(std::lround(a.unbiasedAcf[a.mainLag] * 1000.0))},
        {"bestLobeWidth", rec->bestLobeWidth[20], a.mainWidth},
        {"f1f3syn", rec->f1f3syn[20], static_cast<int>(std::lround(a.f1f3syn * 1000.0))},
        {"f1f4syn", rec->f1f4syn[20], static_cast<int>(std::lround(a.f1f4syn * 1000.0))},
        {"a1Level", rec->a1Level[20], db100(10.0 * std::log10(a.A1) / 10.0 * 10.0)},
        {"a3Level", rec->a3Level[20], db100(10.0 * std::log10(a.A3))},
        {"a1a3", rec->a1a3[20], db100(10.0 * std::log10(a.A1 / a.A3))},
        {"h1a1", rec->h1a1[20], db100(10.0 * std::log10(a.H1 / a.A1peak))},
        {"formant 0", rec->formant[0][20], a.formantBin[0]},
        {"formant 2", rec->formant[2][20], a.formantBin[2]},
        {"hnr 1", rec->hnr[1][20], static_cast<int>(a.hnr[1] * 100.0)},
        {"hnr 0", rec->hnr[0][20], 0},
        {"parcor 1", rec->parcor[1][20], static_cast<int>(std::lround(a.parcor[1] * 32768.0))},
        {"f0cand lag 1", rec->f0cand[2][20], a.bandLag[0]},
        {"f0cand lag 2", rec->f0cand[4][20], a.lowBandLag},
        {"f0cand lag 3", rec->f0cand[6][20], a.midBandLag},
        {"f0cand lag 4", rec->f0cand[8][20], a.bandLag[1]},
        {"sub-frame low 2", rec->subframePowerLow[5 * 20 + 2], db100(a.subframePower[0][2])},
        {"sub-frame mid 4", rec->subframePowerMid[5 * 20 + 4], db100(a.subframePower[1][4])},
    };
    for (const Row& r : rows) EXPECT_EQ(r.stored, r.expected) << r.name;
    EXPECT_NEAR(rec->f0Lag[20], 128, 1);
    // Formants are stored as FFT bins: bin 38 lies at 38 * 16000 / 512 = 1187.5 Hz.
    EXPECT_NEAR(rec->formant[1][20], 38, 2);
    // Index 256 of the band signal is the window's centre and lands on sample 20 * 160 of the
    // track, so an offset of 3 must agree on both sides.
    EXPECT_EQ(rec->lowBandWave[20 * 160 + 3],
              static_cast<int16_t>(std::lround(a.lowBandSignal[256 + 3])));
}

TEST(FrameAnalysisStore, VowelAt8kHzHasNoBandsAboveItsNyquistFrequency) {
    auto rec = RecordWithTracks(8000.0f, 40);
    auto v = SynthesizeVowel(8000.0, 3200);
    AnalyzeAndStore(*rec, v, 20 * 80, 20);
    // -10000 marks a level that has no value. At 8000 Hz the spectrum ends at 4000 Hz, so the two
    // highest bands cannot be measured.
    EXPECT_EQ(rec->a4Level[20], -10000);
    EXPECT_EQ(rec->a5Level[20], -10000);
    EXPECT_NE(rec->a1Level[20], -10000);
    // The same 125 Hz pitch is 8000 / 125 = 64 samples at this rate.
    EXPECT_NEAR(rec->f0Lag[20], 64, 1);
}

// Every per-frame track value of frame i.
std::vector<int> FrameValues(const FeatExtr& rec, int i) {
    std::vector<int> v;
    for (const FrameTrack* t :
         {&rec.power,     &rec.sonorantPower,    &rec.highPower,      &rec.midPower,
          &rec.lowPower,  &rec.power1000to2500,  &rec.periodicity,    &rec.f0Lag,
          &rec.peakRatio, &rec.halfLagDeviation, &rec.lobeWidthRatio, &rec.bestPeakValue,
          &rec.bestLag,   &rec.bestLobeWidth,    &rec.tilt,           &rec.a1a3,
          &rec.f1f3syn,   &rec.f1f4syn,          &rec.h1a1,           &rec.h1a3,
          &rec.a1Level,   &rec.a2Level,          &rec.a3Level,        &rec.a4Level,
          &rec.a5Level}) {
        v.push_back((*t)[i]);
    }
    for (const auto* group : {&rec.f0cand, &rec.formant, &rec.hnr, &rec.parcor}) {
        for (const FrameTrack& t : *group) v.push_back(t[i]);
    }
    // The sub-frame tracks hold five values per frame, so frame 20 owns elements 100 to 104.
    for (int j = 0; j < 5; ++j) {
        v.push_back(rec.subframePowerLow[5 * i + j]);
        v.push_back(rec.subframePowerMid[5 * i + j]);
    }
    return v;
}

TEST(FrameAnalysisModes, BatchCursorAndViewModesStoreTheSameValues) {
    auto v = SynthesizeVowel(16000.0, 6400, 125.0, 0.02);
    std::vector<std::vector<int>> values;
    for (short mode : {0, 1, 2}) {
        auto rec = RecordWithTracks(16000.0f, 40);
        rec->analysis.mode = mode;
        // The display spectrum is filled in mode 1 alone; in the other modes this marker must
        // still be there afterwards.
        rec->analysis.spectrumDb[10] = 12345.0;
        AnalyzeAndStore(*rec, v, 20 * 160, 20);
        values.push_back(FrameValues(*rec, 20));
        bool displayFilled = rec->analysis.spectrumDb[10] != 12345.0;
        EXPECT_EQ(displayFilled, mode == 1) << mode;
        EXPECT_EQ(rec->analysis.mode, mode);
    }
    EXPECT_EQ(values[0], values[1]);
    EXPECT_EQ(values[0], values[2]);
}

// The spectral stage takes over the F0 stage's LPC only where its windowed
// samples are the same: its LPC equals that of a spectral stage that finds no
// kept window, whatever the windows and the pre-emphasis.
TEST(FrameAnalysisLpc, SpectralStageLpcEqualsItsOwnAnalysis) {
    // Only the first case lets the spectral stage reuse the LPC. A 384-sample window or a second
    // pre-emphasis changes the windowed samples, and reuse would then give the LPC of different
    // data.
    struct Case {
        const char* name;
        short specWindow;
        int doublePreEmphasis;
    } cases[] = {{"same windows", 512, 0},
                 {"shorter spectral window", 384, 0},
                 {"double pre-emphasis", 512, 1}};
    auto v = SynthesizeVowel(16000.0, 6400, 140.0, 0.02);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reused = MakeRecord(16000.0f);
        auto fresh = MakeRecord(16000.0f);
        for (FrameAnalysis* a : {&reused->analysis, &fresh->analysis}) {
            a->specWindow = c.specWindow;
            a->doublePreEmphasis = c.doublePreEmphasis;
            auto f0 = CentredWindow(v, 3000, a->f0Window);
            AnalyzeFrameF0Candidates(*a, f0.data());
            // Dropping the kept window between the two stages forces this record to compute its
            // own LPC. It has to happen after the F0 stage, which is what keeps the window.
            if (a == &fresh->analysis) a->lpcWindowLength = -1;
            auto spec = CentredWindow(v, 3000, a->specWindow);
            AnalyzeFrameSpectralFeatures(*a, spec.data());
        }
        const FrameAnalysis &a = reused->analysis, &b = fresh->analysis;
        constexpr int n = FrameAnalysis::kMaxLpcOrder + 1;
        // The comparison is exact, without a tolerance, because reuse is meant to save work and
        // not to change a single bit.
        EXPECT_TRUE(std::equal(a.lpc, a.lpc + n, b.lpc));
        EXPECT_TRUE(std::equal(a.parcor, a.parcor + n, b.parcor));
        EXPECT_TRUE(std::equal(a.acf, a.acf + n, b.acf));
        EXPECT_EQ(a.meanPower, b.meanPower);
        EXPECT_EQ(a.residualPowerDb, b.residualPowerDb);
        EXPECT_EQ(a.formantBin[0], b.formantBin[0]);
        EXPECT_EQ(a.lpcWindowLength, -1);  // the kept window is used once
    }
}

TEST(FrameAnalysisModes, SubbandPassKeepsTheLpcOfTheLastFrame) {
    auto rec = RecordWithTracks(16000.0f, 40);
    FrameAnalysis& a = rec->analysis;
    auto v = SynthesizeVowel(16000.0, 6400);
    testing::AnalyzeFrameAt(a, v, 2000);
    // Copies taken before the second pass: 65 reflection coefficients for orders 0 to 64, and 257
    // envelope bins.
    std::vector<double> parcor(a.parcor, a.parcor + 65);
    std::vector<double> envelope(a.lpcInversePower, a.lpcInversePower + 257);
    double lowBandLagBefore = a.lowBandLag;

    // Mode 5 limits the spectral stage to cutting the band signals, so no F0 stage runs before it
    // here. The new input differs strongly from the vowel, so a recomputed LPC would not match the
    // copies.
    a.mode = 5;
    auto noise = testing::Sine(6400, 3000.0, 16000.0, 2000.0);
    auto spec = testing::CentredWindow(noise, 3000, 512);
    AnalyzeFrameSpectralFeatures(a, spec.data());
    EXPECT_EQ(std::vector<double>(a.parcor, a.parcor + 65), parcor);
    EXPECT_EQ(std::vector<double>(a.lpcInversePower, a.lpcInversePower + 257), envelope);
    EXPECT_EQ(a.lowBandLag, lowBandLagBefore);  // the band autocorrelations are skipped
    EXPECT_EQ(a.mode, 5);
    // The band signals are still cut from the new frame.
    double energy = 0.0;
    for (int i = 0; i < 512; ++i) energy += a.midBandSignal[i] * a.midBandSignal[i];
    EXPECT_GT(energy, 0.0);
}

}  // namespace
}  // namespace kelvora
