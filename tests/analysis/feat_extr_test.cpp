/*
 * Exercises the life of a FeatExtr record: its zeroed state when new, the defaults InitFeatExtr
 * writes, the filterbank that records share, buffer sizing, and the hook that produces speech
 * motion. The reset tests first put wrong values into a record and then look for the defaults, so
 * a field the reset skips shows up. The filterbank tests compare a record both with a table built
 * directly and with a second record. The hook belongs to no single record, so its test removes the
 * generator again before it ends.
 */
#include "analysis/record/feat_extr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "analysis/frame/gammatone.h"
#include "analysis/record/speech_motion_hook.h"

namespace kelvora {
namespace {

// A record built on the heap starts with a zero-filled work area that reads
// the record's own geometry (the work area's constructor for a geometry leaves
// the zero-filling to the record's value-initialisation).
TEST(FeatExtr, NewRecordHasAZeroWorkAreaOnItsOwnGeometry) {
    // make_unique value-initialises the object, and that is what zeroes the arrays.
    // Default-initialising the record instead would leave them indeterminate.
    auto rec = std::make_unique<FeatExtr>();
    const FrameAnalysis& a = rec->analysis;
    EXPECT_EQ(a.geometry, static_cast<const AnalysisGeometry*>(rec.get()));
    EXPECT_EQ(a.fftSize, 512);  // members with initialisers keep them
    for (const double* v : {a.spectrumDb, a.residualAcf, a.lpcWindow, a.specHann}) {
        EXPECT_TRUE(std::all_of(v, v + FrameAnalysis::kBuffer, [](double x) { return x == 0.0; }));
    }
    // A window length of -1 means that no windowed samples are kept from an F0 stage, so a
    // spectral stage has nothing to take over.
    EXPECT_EQ(a.lpcWindowLength, -1);
}

TEST(FeatExtr, ResetPutsTheRecordIntoItsDefaults) {
    auto rec = std::make_unique<FeatExtr>();
    // Each value planted here differs from its default, so the checks below pass only if the reset
    // really writes these fields.
    rec->nChannels = 2;
    rec->options.saveRms = 1;
    rec->options.lipsync.lookTargetX = 5;
    rec->options.lipsync.endLaughBlink = 0;
    rec->analysis.residualAcf[100] = 3.0;
    InitFeatExtr(*rec);
    EXPECT_EQ(rec->sampfreq, 16000.0f);
    EXPECT_EQ(rec->lpcorder, 19);
    // At 16000 samples per second a shift of 160 is 10 ms and a frame of 512 is 32 ms.
    EXPECT_EQ(rec->frameshift, 160);
    EXPECT_EQ(rec->framelength, 512);
    EXPECT_EQ(rec->framelength2, 512);
    EXPECT_EQ(rec->analysis.halfWindow, 176);
    EXPECT_EQ(rec->analysis.fftSize, 512);
    EXPECT_FLOAT_EQ(rec->analysis.peakVoicingThreshold, 0.4f);
    EXPECT_EQ(rec->analysis.residualAcf[100], 0.0);
    EXPECT_EQ(rec->options.f0WindowSetting, 512);
    EXPECT_EQ(rec->nChannels, 0);
    EXPECT_EQ(rec->options.saveRms, 0);
    EXPECT_EQ(rec->options.saveFormant, 1);
    EXPECT_EQ(rec->options.octaveJumpCorrection, 1);
    EXPECT_EQ(rec->motionState, -1);
    EXPECT_EQ(rec->options.lipsync.lookTargetX, -10000);
    EXPECT_EQ(rec->options.lipsync.endLaughBlink, 1);
    EXPECT_EQ(rec->options.lipsync.lipModeJawCornerProtrusion, 1);
    EXPECT_FLOAT_EQ(rec->options.lipsync.centerF1, 480.0f);
    EXPECT_EQ(rec->analysis.nBands, 50);
    ASSERT_NE(rec->analysis.bandResponse, nullptr);
    ASSERT_EQ(rec->analysis.bandResponse->size(), 50u);
    // A 512-point FFT has 512 / 2 + 1 = 257 bins from zero to the Nyquist frequency, hence the
    // length of each response.
    EXPECT_EQ(rec->analysis.bandResponse->at(49).size(), 257u);
    EXPECT_TRUE(rec->analysis.bandWork.empty());  // made when used
    for (const FftTables* t :
         {&rec->analysis.fft, &rec->analysis.fftDisplay, &rec->noiseSuppressor.fft, &rec->workerFft,
          &rec->speechRateFft, &rec->filterbankFft}) {
        EXPECT_NE(t->Table(9), nullptr);
    }
}

// The starting filterbank is built once and shared: every record, also one
// whose responses were replaced, comes out of the reset reading the one table,
// with the responses a direct build gives, and with no work buffers until it
// computes band autocorrelations.
TEST(FeatExtr, ResetGivesEveryRecordTheSharedFilterbankOfADirectBuild) {
    FftTables fft;
    ASSERT_EQ(fft.FFTof1Dim(), 0);
    std::vector<std::vector<double>> direct(50, std::vector<double>(257, 0.0));
    ASSERT_EQ(BuildGammatoneFilterbank(fft, 50, 100.0, 8000.0, 16000.0, direct), 0);
    auto first = std::make_unique<FeatExtr>();
    auto second = std::make_unique<FeatExtr>();
    InitFeatExtr(*first);
    // Three bands of nine bins match the default in neither dimension, so a reset that kept them
    // would fail the comparison with the direct build.
    second->analysis.bandResponse = std::make_shared<BandResponses>(3, std::vector<double>(9, 1.0));
    second->analysis.bandWork.assign(3, std::vector<float>(9, 1.0f));
    InitFeatExtr(*second);
    for (const FeatExtr* rec : {first.get(), second.get()}) {
        EXPECT_EQ(rec->analysis.nBands, 50);
        ASSERT_NE(rec->analysis.bandResponse, nullptr);
        EXPECT_EQ(*rec->analysis.bandResponse, direct);
        EXPECT_TRUE(rec->analysis.bandWork.empty());
    }
    // Comparing the pointers proves that both records read one table; equal contents alone would
    // also pass with two copies.
    EXPECT_EQ(first->analysis.bandResponse, second->analysis.bandResponse);
    first->analysis.bandResponse.reset();
    InitFilterbank(*first);
    EXPECT_EQ(first->analysis.bandResponse, second->analysis.bandResponse);
}

TEST(FeatExtr, LpcOrderIsClampedInOnePlace) {
    // Zero and negative orders select the default 19, while orders above 64 are cut to 64.
    EXPECT_EQ(ClampLpcOrder(0), 19);
    EXPECT_EQ(ClampLpcOrder(-3), 19);
    EXPECT_EQ(ClampLpcOrder(12), 12);
    EXPECT_EQ(ClampLpcOrder(64), 64);
    EXPECT_EQ(ClampLpcOrder(99), 64);
}

TEST(FeatExtr, SignalBuffersHoldAHundredSpareSamples) {
    auto rec = std::make_unique<FeatExtr>();
    ResizeSignalBuffers(*rec, 50);
    EXPECT_EQ(rec->samples.size(), 150u);
    EXPECT_EQ(rec->samples2.size(), 150u);
    EXPECT_EQ(rec->residual.length, 150);
}

TEST(FeatExtr, PostProcessingResetsTheCarriedMotionState) {
    LipsyncSettings s;
    s.emotionAnger = 2;
    s.emotionFear = 1;
    s.lookTargetZ = 300;
    s.laughIntensity = 2;
    ResetCarriedMotionState(s);
    EXPECT_EQ(s.emotionAnger, 0);
    EXPECT_EQ(s.emotionFear, 0);
    EXPECT_EQ(s.lookTargetZ, -10000);
    // The laugh intensity is not carried state, so it has to survive the reset.
    EXPECT_EQ(s.laughIntensity, 2);
}

// The generator lambda captures nothing and reports through these two variables.
int generatorCalls = 0;
int lastRange = 0;

TEST(FeatExtr, SpeechMotionRunsOnlyOnceAGeneratorIsInstalled) {
    auto rec = std::make_unique<FeatExtr>();
    rec->GenerateSpeechMotion(0, 10);
    EXPECT_EQ(generatorCalls, 0);
    InstallSpeechMotionGenerator([](FeatExtr&, int first, int last) {
        ++generatorCalls;
        lastRange = last - first;
    });
    rec->GenerateSpeechMotion(3, 10);
    EXPECT_EQ(generatorCalls, 1);
    EXPECT_EQ(lastRange, 7);
    // Taking the generator out restores the state that the first call of this test relies on.
    InstallSpeechMotionGenerator(nullptr);
    rec->GenerateSpeechMotion(3, 10);
    EXPECT_EQ(generatorCalls, 1);
}

}  // namespace
}  // namespace kelvora
