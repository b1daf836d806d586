#include "analysis/extraction_threads.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analysis/extraction_fixtures.h"
#include "analysis/feat_extr.h"
#include "analysis/frame_extraction.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::ExpectSameFrame;
using testing::LoadForExtraction;
using testing::MakeNoiseThenSawtooth;
using testing::Sox;
using testing::TempFolder;

TEST(ExtractionThreads, TwoRecordsAtOnceGiveWhatOneThreadGives) {
    TempFolder tmp;
    std::string first = MakeNoiseThenSawtooth(tmp.Path());
    std::string second = tmp.Path() + "chirp.wav";
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(Sox({"-n", "-r", "16000", "-b", "16", second, "synth", "1.2", "sine", "100-300", "vol", "0.3"}), 0);
    LoadForExtraction(myFeatExtr[0], first, 0);
    LoadForExtraction(myFeatExtr[1], second, 0);

    WorkerId a = StartFrameFeatureExtractionThread(0);
    WorkerId b = StartFrameFeatureExtractionThread(1);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    JoinWorker(a);
    JoinWorker(b);

    const std::string paths[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        FeatExtr& threaded = myFeatExtr[k];
        EXPECT_EQ(threaded.busy.load(), 0);
        EXPECT_EQ(threaded.options.f0candState, 1);
        EXPECT_EQ(threaded.options.rmsState, 1);
        EXPECT_EQ(threaded.options.parcorState, 1);
        EXPECT_EQ(threaded.options.lspState, 0);
        auto alone = std::make_unique<FeatExtr>();
        LoadForExtraction(*alone, paths[k], 0);
        ExtractFrameFeatures(*alone, alone->samples, alone->nstotal);
        int frames = alone->nstotal / alone->frameshift;
        for (int i = 0; i < frames + 10; ++i) ExpectSameFrame(threaded, i, *alone, i);
        EXPECT_EQ(threaded.lowBandWave, alone->lowBandWave);
        EXPECT_EQ(threaded.midBandEnvelope, alone->midBandEnvelope);
        EXPECT_EQ(threaded.options.powerThreshold, alone->options.powerThreshold);
    }
}

// The noise-then-sawtooth recording, made once per test.
class ExtractionThreadsOnARecording : public ::testing::Test {
protected:
    void SetUp() override {
        path = MakeNoiseThenSawtooth(tmp.Path());
        ASSERT_FALSE(path.empty());
    }
    TempFolder tmp;
    std::string path;
};

TEST_F(ExtractionThreadsOnARecording, AStopRequestBeforeTheStartLeavesFreshTracks) {
    FeatExtr& rec = myFeatExtr[2];
    LoadForExtraction(rec, path, 2);
    rec.options.saveLsp = 1;
    rec.stopRequest = 1;
    JoinWorker(StartFrameFeatureExtractionThread(2));
    EXPECT_EQ(rec.stopRequest.load(), 0);
    EXPECT_EQ(rec.busy.load(), 0);
    EXPECT_EQ(rec.options.lspState, 1);
    for (int i = 0; i < 350; ++i) {
        ASSERT_EQ(rec.power[i], -10000);
        ASSERT_EQ(rec.f0cand[0][i], -10000);
    }
}

TEST(ExtractionThreads, AnIndexOutsideTheRecordsDoesNothing) {
    EXPECT_EQ(FrameFeatureExtractionThread(-1), -1);
    EXPECT_EQ(FrameFeatureExtractionThread(kAnalysisRecords), -1);
    EXPECT_EQ(LoadParametersThread(kAnalysisRecords), -1);
}

TEST(ExtractionThreads, LoadingWithoutF0CandidatesOnlyRaisesAndDropsBusy) {
    FeatExtr& rec = myFeatExtr[3];
    InitFeatExtr(rec);
    rec.calcSubBands = 1;
    JoinWorker(StartLoadParametersThread(3));
    EXPECT_EQ(rec.busy.load(), 0);
    EXPECT_EQ(rec.options.powerThreshold, -10000);
    EXPECT_EQ(rec.analysis.mode, 0);  // no sub-band pass
}

TEST_F(ExtractionThreadsOnARecording, LoadingWithF0CandidatesEstimatesThresholdsAndSubBands) {
    FeatExtr& rec = myFeatExtr[4];
    LoadForExtraction(rec, path, 0);
    ExtractFrameFeatures(rec, rec.samples, rec.nstotal);
    short estimated = rec.options.powerThreshold;
    ASSERT_NE(estimated, -10000);
    rec.options.powerThreshold = -10000;
    rec.options.f0candState = 1;
    rec.calcSubBands = 1;
    JoinWorker(StartLoadParametersThread(4));
    EXPECT_EQ(rec.busy.load(), 0);
    EXPECT_EQ(rec.options.powerThreshold, estimated);
    EXPECT_EQ(rec.analysis.mode, 5);
}

}  // namespace
}  // namespace kelvora
