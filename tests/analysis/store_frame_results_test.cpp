/*
 * Checks the step that turns one frame's analysis values, held as floating point in rec.analysis,
 * into the scaled integers of the record's tracks. Each test fills the work area, calls
 * StoreFrameResults with a frame number and reads that index of the tracks. The main lag steers
 * much of the result: a positive lag stores the peak measures, while zero or a negative lag leaves
 * them at -10000. Several tests change the work area and store again under another frame number,
 * so each call depends on the values left by the earlier steps.
 */
#include "analysis/extract/store_frame_results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "analysis/new_record.h"
#include "analysis/record/feat_extr.h"
#include "dsp/lpc.h"

namespace kelvora {
namespace {

using testing::NewRecord;

// A record's work area with a voiced frame's values.
void FillVoicedFrame(FeatExtr& rec) {
    FrameAnalysis& a = rec.analysis;
    // Main lag 100 with a half-lag peak at 50 puts the frame on the half-lag branch of the ratios.
    // The widths of 20 and 10 and the peaks of 0.8 and 0.5 are chosen so that each ratio comes out
    // differently.
    a.mainLag = 100;
    a.secondLag = 50;
    a.halfLag = 50;
    a.mainWidth = 20;
    a.secondWidth = 12;
    a.halfWidth = 10;
    a.unbiasedAcf[0] = 1.0;
    a.unbiasedAcf[50] = 0.5;
    a.unbiasedAcf[100] = 0.8;
    a.powerDb = 60.004;
    a.sonorantPowerDb = 55.5;
    a.highPowerDb = 30.0;
    a.midPowerDb = 40.0;
    a.lowPowerDb = 50.0;
    a.power1000to2500Db = 45.0;
    a.tiltCoef = -0.9;
    a.A1 = 1000.0;
    a.A2 = 100.0;
    a.A3 = 10.0;
    a.A4 = 1.0;
    a.A5 = 0.5;
    // Differs from A1 on purpose: H1-A1 uses this value, 10 log10(50 / 500) = -10 dB, where A1
    // would give -13 dB.
    a.A1peak = 500.0;
    a.H1 = 50.0;
    a.f1f3syn = 0.25;
    a.f1f4syn = -0.5;
    for (int k = 1; k < 6; ++k) a.hnr[k] = 12.345f * k;
    for (int j = 0; j < 5; ++j) {
        a.subframePower[0][j] = 40.0 + j;
        a.subframePower[1][j] = -90.0;
    }
    // The order must be set to match the five predictor coefficients filled below; tracks beyond
    // it get the empty value.
    SetAnalysisLpcOrder(rec, 4);
    a.parcor[1] = 0.99999;
    a.parcor[2] = -1.0;
    a.parcor[3] = 0.25;
    a.parcor[4] = -0.1;
    a.lpc[0] = 0.01;
    a.lpc[1] = -1.2;
    a.lpc[2] = 0.5;
    a.lpc[3] = -0.1;
    a.lpc[4] = 0.05;
    for (int k = 0; k < 4; ++k) a.formantBin[k] = 10 * (k + 1);
    a.bandLag[0] = 100;
    a.bandAcf[0][100] = 0.5f;
    a.bandLag[1] = 0;
    a.bandLag[2] = 60;
    a.bandAcf[2][60] = 0.25f;
    a.lowBandLag = 99;
    a.lowBandAcf[99] = 0.75;
    a.midBandLag = 0;
    a.midBandWeightedMax = 0.4;
    // Each sample holds its own index plus a half, so a stored value shows which buffer position
    // it came from and that it was rounded.
    for (int k = 0; k < FrameAnalysis::kBuffer; ++k) {
        a.lowBandSignal[k] = k + 0.5;
        a.midEnvelope[k] = -k - 0.5;
    }
}

TEST(StoreFrameResults, StoresAVoicedFrame) {
    auto rec = NewRecord(16000, 100);
    FillVoicedFrame(*rec);
    StoreFrameResults(*rec, 3);
    const FeatExtr& r = *rec;
    // 0.8 / 0.5 = 1.6, stored x 1000.
    EXPECT_EQ(r.peakRatio[3], 1600);       // u[c0] / u[h]
    EXPECT_EQ(r.halfLagDeviation[3], 0);   // |100/2 - 50|
    EXPECT_EQ(r.lobeWidthRatio[3], 2000);  // w(c0) / w(h)
    EXPECT_EQ(r.bestPeakValue[3], 800);
    EXPECT_EQ(r.bestLag[3], 100);
    EXPECT_EQ(r.bestLobeWidth[3], 20);
    EXPECT_EQ(r.periodicity[3], 800);
    EXPECT_EQ(r.f0Lag[3], 100);
    EXPECT_EQ(r.power[3], 6000);
    EXPECT_EQ(r.sonorantPower[3], 5550);
    EXPECT_EQ(r.power1000to2500[3], 4500);
    // Stored with its sign reversed: -0.9 becomes 900.
    EXPECT_EQ(r.tilt[3], 900);
    // The A and H values are treated as powers: 10 log10(1000 / 10) = 20 dB, stored x 100.
    EXPECT_EQ(r.a1a3[3], 2000);
    EXPECT_EQ(r.h1a1[3], -1000);
    EXPECT_EQ(r.h1a3[3], 699);
    EXPECT_EQ(r.a1Level[3], 3000);
    EXPECT_EQ(r.a4Level[3], 0);
    EXPECT_EQ(r.a5Level[3], -301);
    EXPECT_EQ(r.f1f3syn[3], 250);
    EXPECT_EQ(r.f1f4syn[3], -500);
    EXPECT_EQ(r.hnr[0][3], 0);
    // 12.345 dB x 100 is 1234.5, and rounding would give 1235. This track truncates, unlike the
    // levels above.
    EXPECT_EQ(r.hnr[1][3], 1234);  // truncated
    EXPECT_EQ(r.hnr[2][3], 2469);
    // Five subframes per frame, so frame 3 owns entries 15..19.
    EXPECT_EQ(r.subframePowerLow[15], 4000);
    EXPECT_EQ(r.subframePowerLow[19], 4400);
    EXPECT_EQ(r.subframePowerMid[17], -9000);
    EXPECT_EQ(r.parcor[1][3], 32767);  // 0.99999 x 32768 saturates
    EXPECT_EQ(r.parcor[2][3], -32768);
    EXPECT_EQ(r.parcor[3][3], 8192);
    EXPECT_EQ(r.parcor[5][3], -10000);  // beyond the order
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.formant[k][3], 10 * (k + 1));

    // F0 candidates: (lag, unbiased score x 1000).
    EXPECT_EQ(r.f0cand[0][3], 100);
    EXPECT_EQ(r.f0cand[1][3], 800);
    EXPECT_EQ(r.f0cand[2][3], 100);
    EXPECT_EQ(r.f0cand[3][3], 621);  // 0.5 x 1000 x 512 / 412
    EXPECT_EQ(r.f0cand[4][3], 99);
    EXPECT_EQ(r.f0cand[5][3], 930);     // 0.75 x 1000 x 512 / 413
    EXPECT_EQ(r.f0cand[6][3], -10000);  // no 500-4000 Hz lag:
    EXPECT_EQ(r.f0cand[7][3], 400);     //   its weighted maximum
    EXPECT_EQ(r.f0cand[8][3], -10000);  // sub-band 1 has no lag
    EXPECT_EQ(r.f0cand[9][3], -10000);
    EXPECT_EQ(r.f0cand[10][3], 60);
    EXPECT_EQ(r.f0cand[11][3], 283);  // 0.25 x 1000 x 512 / 452

    // Warped cepstrum of the predictor, c0 stored as 0.
    double a[5] = {1.0, -1.2, 0.5, -0.1, 0.05}, c[5];
    auto warp = std::make_unique<LpcWorkMatrix>();
    LpcToWarpedCepstrum(*warp, a, 4, 4, c, 0.45);
    EXPECT_EQ(r.lpcmcep[0][3], 0.0f);
    for (int k = 1; k <= 4; ++k) EXPECT_FLOAT_EQ(r.lpcmcep[k][3], static_cast<float>(c[k])) << k;
    EXPECT_EQ(r.lpcmcep[5][3], -10000.0f);

    // Band signals around the frame's centre: frame 3 covers samples 400 .. 559.
    EXPECT_EQ(r.lowBandWave[400], StoreRounded(256 - 80 + 0.5));
    EXPECT_EQ(r.lowBandWave[480], StoreRounded(256 + 0.5));
    EXPECT_EQ(r.lowBandWave[559], StoreRounded(256 + 79 + 0.5));
    EXPECT_EQ(r.lowBandWave[560], 0);
    EXPECT_TRUE(r.midBandEnvelope.empty());  // the envelope is not kept per sample
}

// With no half-lag peak the ratios compare the second lag with the main one. Here the second is
// twice the main lag: 2 x 40 = 80 falls within 80 +- 8, so the width ratio is 16 / 8. A second
// peak of 0.2 is too weak, and both the peak ratio and the deviation become empty.
TEST(StoreFrameResults, SecondLagBranchesOfTheRatios) {
    auto rec = NewRecord(16000, 100);
    FrameAnalysis& a = rec->analysis;
    FillVoicedFrame(*rec);
    a.halfLag = 0;  // no half-lag peak: the second lag decides
    a.mainLag = 40;
    a.secondLag = 80;
    a.unbiasedAcf[40] = 0.9;
    a.unbiasedAcf[80] = 0.6;
    a.mainWidth = 8;
    a.secondWidth = 16;
    StoreFrameResults(*rec, 0);
    EXPECT_EQ(rec->peakRatio[0], 667);        // larger lag over smaller: 0.6 / 0.9
    EXPECT_EQ(rec->halfLagDeviation[0], 0);   // |80 x 0.5 - 40|
    EXPECT_EQ(rec->lobeWidthRatio[0], 2000);  // 2 c0 within c1 +- w(c1)/2: w(c1) / w(c0)
    a.mainWidth = 0;                          // a zero divisor gives -10000
    StoreFrameResults(*rec, 1);
    EXPECT_EQ(rec->lobeWidthRatio[1], -10000);
    a.unbiasedAcf[80] = 0.2;  // weak second peak
    StoreFrameResults(*rec, 2);
    EXPECT_EQ(rec->peakRatio[2], -10000);
    EXPECT_EQ(rec->halfLagDeviation[2], -10000);
}

// A lag of 0 empties the peak tracks but is itself stored as 0 in f0Lag and the first candidate. A
// negative lag keeps its sign in f0Lag, bestLag and the candidate, so readers can tell it from no
// peak. It must not be used as an index into the autocorrelation, hence the empty values and
// ratios.
TEST(StoreFrameResults, FrameWithoutPeakOrWithFlaggedLag) {
    auto rec = NewRecord(16000, 100);
    FrameAnalysis& a = rec->analysis;
    FillVoicedFrame(*rec);
    a.mainLag = 0;
    StoreFrameResults(*rec, 5);
    const FeatExtr& r = *rec;
    for (const FrameTrack* t : {&r.peakRatio, &r.halfLagDeviation, &r.lobeWidthRatio,
                                &r.bestPeakValue, &r.bestLag, &r.bestLobeWidth, &r.periodicity}) {
        EXPECT_EQ((*t)[5], -10000);
    }
    EXPECT_EQ(r.f0Lag[5], 0);
    EXPECT_EQ(r.f0cand[0][5], 0);
    EXPECT_EQ(r.f0cand[1][5], -10000);

    a.mainLag = -50;  // a best lag whose multiples failed the check
    StoreFrameResults(*rec, 6);
    EXPECT_EQ(r.f0Lag[6], -50);
    EXPECT_EQ(r.bestLag[6], -50);
    EXPECT_EQ(r.f0cand[0][6], -50);
    EXPECT_EQ(r.periodicity[6], -10000);
    EXPECT_EQ(r.bestPeakValue[6], -10000);
    EXPECT_EQ(r.peakRatio[6], -10000);
}

// Silence has to give finite values although the logarithms have nothing to work on. The floors
// differ: A1-A3 ends at -9000, while the levels and H1-A1 end at -10000. A zero gain gives a
// cepstrum of 0 for every coefficient up to the order, not the empty value.
TEST(StoreFrameResults, SilentFrame) {
    auto rec = NewRecord(16000, 100);
    FrameAnalysis& a = rec->analysis;
    a.powerDb = a.sonorantPowerDb = a.highPowerDb = a.power1000to2500Db = -100.0;
    for (int k = 1; k < 6; ++k) a.hnr[k] = -100.0f;
    SetAnalysisLpcOrder(*rec, 19);
    a.lpc[0] = 0.0;
    StoreFrameResults(*rec, 7);
    const FeatExtr& r = *rec;
    EXPECT_EQ(r.power[7], -10000);
    EXPECT_EQ(r.sonorantPower[7], -10000);
    EXPECT_EQ(r.a1a3[7], -9000);
    EXPECT_EQ(r.h1a1[7], -10000);
    for (const FrameTrack* t : {&r.a1Level, &r.a2Level, &r.a3Level, &r.a4Level, &r.a5Level})
        EXPECT_EQ((*t)[7], -10000);
    EXPECT_EQ(r.hnr[0][7], 0);
    EXPECT_EQ(r.hnr[3][7], -10000);
    for (int k = 0; k <= 19; ++k) EXPECT_EQ(r.lpcmcep[k][7], 0.0f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.formant[k][7], -1);
}

// A frame number past the end or below zero must be ignored; the power track still holds its empty
// value in every entry.
TEST(StoreFrameResults, FrameOutsideTheTracksStoresNothing) {
    auto rec = NewRecord(16000, 10);
    FillVoicedFrame(*rec);
    StoreFrameResults(*rec, 20);
    StoreFrameResults(*rec, -1);
    for (int16_t v : rec->power) EXPECT_EQ(v, -10000);
}

}  // namespace
}  // namespace kelvora
