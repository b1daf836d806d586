/*
 * Runs frame extraction and parameter loading on worker threads and checks what they leave in the
 * shared array of records. A test loads a record by index, starts a worker on it, joins the worker
 * and only then reads the tracks, options and flags. Each test uses its own indices, 0 to 5 in
 * all, so no test depends on what another left behind. The expected results come from the same
 * steps run on the test's own thread, or from values kept from an earlier run.
 */
#include "analysis/workers/extraction_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extraction_fixtures.h"
#include "analysis/files/parameter_files.h"
#include "analysis/record/feat_extr.h"
#include "analysis/track/post_process.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::ExpectSameFrame;
using testing::LoadForExtraction;
using testing::MakeNoiseThenSawtooth;
using testing::Sox;
using testing::TempFolder;

// Two workers run side by side on different recordings, and each result must match a record
// processed without threads. State shared by mistake between the workers would show up as
// differing frames.
TEST(ExtractionThreads, TwoRecordsAtOnceGiveWhatOneThreadGives) {
    TempFolder tmp;
    std::string first = MakeNoiseThenSawtooth(tmp.Path());
    std::string second = tmp.Path() + "chirp.wav";
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(Sox({"-n", "-r", "16000", "-b", "16", second, "synth", "1.2", "sine", "100-300",
                   "vol", "0.3"}),
              0);
    LoadForExtraction(myFeatExtr[0], first, 0);
    LoadForExtraction(myFeatExtr[1], second, 0);

    WorkerId a = StartFrameFeatureExtractionThread(0);
    WorkerId b = StartFrameFeatureExtractionThread(1);
    // A worker id of 0 counts as a failed start, so the test ends before it tries to join.
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Both joins come before any track is read, because the workers write to the records until
    // they finish.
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
        // The flags are set by hand before post-processing, so that this record enters it with the
        // same three states the threaded one reports above.
        alone->options.f0candState = alone->options.rmsState = alone->options.parcorState = 1;
        PostProcessFeatures(*alone);
        // The separate base name keeps these files from replacing the ones the worker saved beside
        // the waves.
        SaveFrameParameters(*alone, tmp.Path() + "alone", alone->nstotal / alone->frameshift);
        int frames = alone->nstotal / alone->frameshift;
        // The comparison runs ten frames past the last whole frame, so the margin at the end of
        // the tracks must match too.
        for (int i = 0; i < frames + 10; ++i) ExpectSameFrame(threaded, i, *alone, i);
        // The band signal went behind the loop; computed again from what the
        // record kept, it is the one the loop wrote.
        EXPECT_TRUE(threaded.lowBandWave.GivenBack());
        ASSERT_NE(threaded.bandSignalSource, nullptr);
        RestoreBandSignal(threaded, *threaded.bandSignalSource, 0, frames);
        EXPECT_EQ(threaded.lowBandWave, alone->lowBandWave);
        EXPECT_EQ(threaded.options.powerThreshold, alone->options.powerThreshold);
    }
}

// The noise-then-sawtooth recording, made once per test.
class ExtractionThreadsOnARecording : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a usable
    // path.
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
    // The request is made before the worker exists, so the outcome does not depend on timing.
    rec.stopRequest = 1;
    JoinWorker(StartFrameFeatureExtractionThread(2));
    // The request has been cleared by the time the worker ends, so it does not carry over to the
    // next run on this record.
    EXPECT_EQ(rec.stopRequest.load(), 0);
    EXPECT_EQ(rec.busy.load(), 0);
    // The state follows the request to save, even though no frame was extracted. The first test,
    // which does not set saveLsp, expects 0.
    EXPECT_EQ(rec.options.lspState, 1);
    // The recording lasts 3.5 s, which makes 350 frames of 10 ms. All must still hold -10000, the
    // value of a fresh track.
    for (int i = 0; i < 350; ++i) {
        ASSERT_EQ(rec.power[i], -10000);
        ASSERT_EQ(rec.f0cand[0][i], -10000);
    }
}

// The thread functions are called directly, without a worker. The indices tried lie just outside
// both ends of the array.
TEST(ExtractionThreads, AnIndexOutsideTheRecordsDoesNothing) {
    EXPECT_EQ(FrameFeatureExtractionThread(-1), -1);
    EXPECT_EQ(FrameFeatureExtractionThread(kAnalysisRecords), -1);
    EXPECT_EQ(LoadParametersThread(kAnalysisRecords), -1);
}

TEST(ExtractionThreads, LoadingWithoutF0CandidatesOnlyRaisesAndDropsBusy) {
    FeatExtr& rec = myFeatExtr[3];
    InitFeatExtr(rec);
    // With candidates loaded, this switch leaves the mode at 5, as a later test shows. Here it
    // must have no effect.
    rec.calcSubBands = 1;
    JoinWorker(StartLoadParametersThread(3));
    EXPECT_EQ(rec.busy.load(), 0);
    EXPECT_EQ(rec.options.powerThreshold, -10000);
    EXPECT_EQ(rec.analysis.mode, 0);  // no sub-band pass
}

TEST_F(ExtractionThreadsOnARecording, ExtractionSavesAndLoadingReadsBackAndPostProcesses) {
    FeatExtr& rec = myFeatExtr[4];
    LoadForExtraction(rec, path, 0);
    rec.options.saveF0Candidates = rec.options.saveRms = 1;
    JoinWorker(StartFrameFeatureExtractionThread(4));
    // The threshold and reliability are copied out because the second load below resets the
    // record.
    short estimated = rec.options.powerThreshold;
    ASSERT_NE(estimated, -10000);
    FrameTrack reliability = rec.f0reliability;
    int frames = rec.nstotal / rec.frameshift;
    // The sawtooth fills 2 s, or about 200 of the 350 frames, so more than 100 reliable ones is a
    // loose bound.
    EXPECT_GT(std::count_if(reliability.begin(), reliability.begin() + frames,
                            [](int16_t c) { return c > 10; }),
              100);
    // The file holds 32 bytes per frame, 11200 bytes for 350 frames.
    EXPECT_EQ(TempFolder::Read(tmp.Path() + "qs-f0cand.sht").size(), 32u * frames);

    LoadForExtraction(rec, path, 0);  // fresh tracks
    rec.calcSubBands = 1;
    JoinWorker(StartLoadParametersThread(4));
    EXPECT_EQ(rec.busy.load(), 0);
    EXPECT_EQ(rec.options.f0candState, 1);
    EXPECT_EQ(rec.options.rmsState, 1);
    EXPECT_EQ(rec.options.powerThreshold, estimated);  // from the settings record of the files
    EXPECT_EQ(rec.analysis.mode, 5);                   // the sub-band pass ran
    EXPECT_GT(std::count_if(rec.f0reliability.begin(), rec.f0reliability.begin() + frames,
                            [](int16_t c) { return c > 10; }),
              100);
}

TEST_F(ExtractionThreadsOnARecording, LoadingEstimatesThresholdsWhenTheFilesHaveNone) {
    FeatExtr& rec = myFeatExtr[5];
    LoadForExtraction(rec, path, 0);
    ExtractFrameFeatures(rec, rec.samples, rec.nstotal);
    short estimated = rec.options.powerThreshold;
    ASSERT_NE(estimated, -10000);
    rec.options.saveF0Candidates = 1;
    SaveFrameParameters(rec, rec.paramOutDir + rec.wavBase, rec.nstotal / rec.frameshift);
    // Without this file the loader finds no stored threshold. Resetting the field next makes sure
    // that a match can only come from a new estimate.
    std::remove((tmp.Path() + "qs-config.txt").c_str());
    rec.options.powerThreshold = -10000;
    JoinWorker(StartLoadParametersThread(5));
    EXPECT_EQ(rec.options.f0candState, 1);
    EXPECT_EQ(rec.options.powerThreshold, estimated);
}

}  // namespace
}  // namespace kelvora
