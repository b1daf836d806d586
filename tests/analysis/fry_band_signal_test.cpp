#include "analysis/track/fry_band_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extract/power_thresholds.h"
#include "analysis/extraction_fixtures.h"
#include "analysis/files/parameter_files.h"
#include "analysis/frame_signals.h"
#include "analysis/record/analysis_threads.h"
#include "analysis/record/feat_extr.h"
#include "analysis/track/post_process.h"
#include "analysis/track/vocal_fry.h"
#include "analysis/workers/extraction_threads.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/wave_file.h"
#include "support/resident_pages.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::ExpectSameFrame;
using testing::LoadForExtraction;
using testing::ResidentPages;

constexpr int kBandRate = 16000;
constexpr double kBandSeconds = 8.0;
constexpr int kWindowRecord = 1;

size_t BandSignalPages(const FeatExtr& r) {
    return ResidentPages(r.lowBandWave.data(), r.lowBandWave.size() * sizeof(int16_t));
}

// What happens to a record between its extraction and a later
// post-processing, done to both records alike.
struct BandCase {
    const char* name;
    bool fryAtExtraction;
    std::function<void(FeatExtr&)> change;
    bool perSegment = false;
};

const BandCase kCases[] = {
    {"nothing changed", true, [](FeatExtr&) {}},
    {"vocal fry switched on later", false, [](FeatExtr& r) { r.options.estimateVocalFry = 1; }},
    {"similarity range changed", true, [](FeatExtr& r) { r.vocalFryConfig.similarityRange += 40; }},
    {"peak search range changed", true, [](FeatExtr& r) { r.vocalFryConfig.peakSearchRange -= 2; }},
    {"sub-frame powers changed", true,
     [](FeatExtr& r) {
         for (size_t k = 1000; k < 1400; ++k) r.subframePowerLow[k] += 150;
     }},
    {"per-segment mode", true, [](FeatExtr& r) { r.options.perSegmentMode = 1; }, true},
};

// The window's extraction (the extraction thread on the window's record
// number) against a record whose loop kept its whole band signal, then a
// second post-processing after each change.
class FryBandSignalTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        std::vector<int16_t> s = testing::CreakAndModalVoice(kBandSeconds, kBandRate);
        ASSERT_EQ(WriteMonoWave(path, s.data(), s.size(), kBandRate), 0);
        savedTiers = nLabelTiers;
        savedCur = curLabelTier;
        SetFrameLoopThreads(GetParam());
    }
    void TearDown() override {
        SetFrameLoopThreads(0);
        FreeTier();
    }
    void FreeTier() {
        if (tierMade) labelTiers[0].Free();
        tierMade = false;
        nLabelTiers = savedTiers;
        curLabelTier = savedCur;
    }
    // Labels from frame 0 on, in the middle and up to the end, as the current tier.
    void MakeTier() {
        labelTiers[0].Allocate(10);
        labelTiers[0].nLabels = 0;
        labelTiers[0].InsertLabel(0.0f, 2.5f, 0, "a");
        labelTiers[0].InsertLabel(3.1f, 5.4f, 1, "b");
        labelTiers[0].InsertLabel(5.5f, 7.98f, 2, "c");
        tierMade = true;
        nLabelTiers = 1;
        curLabelTier = 0;
    }
    void Load(FeatExtr& r, bool fry) {
        LoadForExtraction(r, path, 2);
        r.vocalFryConfig = VocalFryConfig();  // the record number is reused case by case
        r.options.estimateVocalFry = fry ? 1 : 0;
    }
    void ExpectSameResults(FeatExtr& window, FeatExtr& kept) {
        int frames = FrameCount(kept);
        for (int i = 0; i < frames + 10; ++i) ExpectSameFrame(window, i, kept, i);
        EXPECT_EQ(window.vfflags, kept.vfflags);
        EXPECT_EQ(window.motion.motiontracks, kept.motion.motiontracks);
        EXPECT_EQ(window.motion.f0HeadPitch, kept.motion.f0HeadPitch);
    }

    // The change of case c done to both records and a second post-processing:
    // the same results, the window's record holding no band signal after it.
    void PostProcessAgain(const BandCase& c, FeatExtr& window, FeatExtr& kept) {
        const short mode = window.analysis.mode;
        if (c.perSegment) MakeTier();
        for (FeatExtr* r : {&window, &kept}) {
            c.change(*r);
            PostProcessFeatures(*r);
        }
        ExpectSameResults(window, kept);
        EXPECT_LE(BandSignalPages(window), 1u);
        EXPECT_EQ(window.analysis.mode, mode);
        int fry = 0;
        for (int16_t v : kept.vfflags) fry += (v & kFrySimilarPulse) != 0;
        EXPECT_GT(fry, 20);  // the creaky stretches
        FreeTier();
    }

    // The load thread's steps (LoadParametersThread) on a record of our own,
    // with `subBands` in place of its sub-band pass.
    static void LoadAsTheThreadDoes(FeatExtr& r, const std::function<void(FeatExtr&)>& subBands) {
        LoadFrameParameters(r, r.wavBase, FrameCount(r) - 1);
        FeatExtrOptions& o = r.options;
        ASSERT_GT(o.f0candState, 0);
        if (o.powerThreshold == kUndefinedTrackValue &&
            o.powerThresholdSetting == kUndefinedTrackValue)
            EstimatePowerThresholds(r, kNoiseFirstFrame, kNoiseLastFrame);
        subBands(r);
        PostProcessFeatures(r);
    }

    testing::TempFolder tmp;
    std::string path = tmp / "creak and modal.wav";
    int savedTiers = 0, savedCur = 0;
    bool tierMade = false;
};

TEST_P(FryBandSignalTest, LaterPostProcessingGivesWhatTheWholeBandSignalGives) {
    for (const BandCase& c : kCases) {
        SCOPED_TRACE(c.name);
        FeatExtr& window = myFeatExtr[kWindowRecord];
        Load(window, c.fryAtExtraction);
        ASSERT_EQ(FrameFeatureExtractionThread(kWindowRecord), 0);
        EXPECT_TRUE(window.lowBandWave.GivenBack());
        EXPECT_LE(BandSignalPages(window), 1u);  // the partial page at the end

        auto kept = std::make_unique<FeatExtr>();
        Load(*kept, c.fryAtExtraction);
        ExtractFrameFeatures(*kept, kept->samples, kept->nstotal);
        kept->options.f0candState = kept->options.rmsState = kept->options.parcorState = 1;
        PostProcessFeatures(*kept);
        // Saving works on the mel-cepstrum as the extraction thread's does.
        SaveFrameParameters(*kept, tmp.Path() + "kept", FrameCount(*kept));
        ASSERT_FALSE(kept->lowBandWave.GivenBack());
        {
            SCOPED_TRACE("after the extraction");
            ExpectSameResults(window, *kept);
        }

        PostProcessAgain(c, window, *kept);
    }
}

// A recording opened again with its parameter files beside it: the load
// thread's sub-band pass gives its band signal back, against a record whose
// pass keeps the whole band signal, then a second post-processing after each
// change. Both records come from the same extraction, so that the pass finds
// the same work area in both.
TEST_P(FryBandSignalTest, ReopenedRecordGivesWhatTheWholeSubBandSignalGives) {
    for (const BandCase& c : kCases) {
        SCOPED_TRACE(c.name);
        FeatExtr& window = myFeatExtr[kWindowRecord];
        auto kept = std::make_unique<FeatExtr>();
        for (FeatExtr* r : {&window, kept.get()}) {
            Load(*r, c.fryAtExtraction);
            r->options.saveF0Candidates = r->options.saveRms = 1;
            ExtractAndPostProcess(*r);
        }
        SaveFrameParameters(window, window.paramOutDir + window.wavBase, FrameCount(window));
        for (FeatExtr* r : {&window, kept.get()}) {
            LoadForExtraction(*r, path, 0);  // fresh tracks, the work area as it was
            r->calcSubBands = 1;
        }

        ASSERT_EQ(LoadParametersThread(kWindowRecord), 0);
        ASSERT_EQ(window.options.f0candState, 1);
        EXPECT_TRUE(window.lowBandWave.GivenBack());
        EXPECT_LE(BandSignalPages(window), 1u);
        ASSERT_NE(window.bandSignalSource, nullptr);
        EXPECT_EQ(window.bandSignalSource->pass, BandSignalPass::kSubBandPass);

        // The load thread's steps with a pass that keeps its band signal.
        LoadAsTheThreadDoes(*kept, [](FeatExtr& r) { ComputeSubBands(r, r.samples, r.nstotal); });
        ASSERT_FALSE(kept->lowBandWave.GivenBack());
        EXPECT_EQ(window.subframePowerLow, kept->subframePowerLow);
        {
            SCOPED_TRACE("after the load");
            ExpectSameResults(window, *kept);
        }

        PostProcessAgain(c, window, *kept);
        // What the window's record keeps computes the band signal the pass wrote.
        RestoreBandSignal(window, *window.bandSignalSource, 0, FrameCount(window));
        EXPECT_TRUE(window.lowBandWave == kept->lowBandWave);
    }
}

// Loaded in per-segment mode, the record keeps its whole band signal, as the
// extraction does.
TEST_P(FryBandSignalTest, ReopenedPerSegmentKeepsTheWholeSubBandSignal) {
    FeatExtr& window = myFeatExtr[kWindowRecord];
    Load(window, true);
    window.options.saveF0Candidates = window.options.saveRms = 1;
    ASSERT_EQ(FrameFeatureExtractionThread(kWindowRecord), 0);
    LoadForExtraction(window, path, 0);
    window.calcSubBands = 1;
    MakeTier();
    window.options.perSegmentMode = 1;
    ASSERT_EQ(LoadParametersThread(kWindowRecord), 0);
    EXPECT_FALSE(window.lowBandWave.GivenBack());
    EXPECT_EQ(window.bandSignalSource, nullptr);
    EXPECT_GT(BandSignalPages(window), 10u);
}

// Reopened without a sub-band pass, the band signal is fresh zeros: the
// detector reads none of its pages and finds what a search over written zeros
// finds.
TEST_P(FryBandSignalTest, ReopenedWithoutSubBandsReadsNoBandSignalPages) {
    FeatExtr& window = myFeatExtr[kWindowRecord];
    auto kept = std::make_unique<FeatExtr>();
    for (FeatExtr* r : {&window, kept.get()}) {
        Load(*r, true);
        r->options.saveF0Candidates = r->options.saveRms = r->options.saveSubBandRms = 1;
        ExtractAndPostProcess(*r);
    }
    SaveFrameParameters(window, window.paramOutDir + window.wavBase, FrameCount(window));
    for (FeatExtr* r : {&window, kept.get()}) {
        LoadForExtraction(*r, path, 0);
        r->calcSubBands = 0;
        r->keptFry.Forget();  // as in a program started afresh
    }
    // Zeros written over the whole band signal: a search has to read them.
    std::fill(kept->lowBandWave.begin(), kept->lowBandWave.end(), int16_t{0});
    ASSERT_FALSE(kept->lowBandWave.ReadsZero());

    ASSERT_EQ(LoadParametersThread(kWindowRecord), 0);
    LoadAsTheThreadDoes(*kept, [](FeatExtr&) {});
    EXPECT_TRUE(window.lowBandWave.ReadsZero());
    EXPECT_EQ(BandSignalPages(window), 0u);
    EXPECT_EQ(window.subframePowerLow, kept->subframePowerLow);
    ExpectSameResults(window, *kept);
    int pulses = 0;
    for (int16_t v : kept->vfflags) pulses += (v & kFryPulse) != 0;
    EXPECT_GT(pulses, 20);  // the search ran over the loaded sub-frame powers
}

INSTANTIATE_TEST_SUITE_P(Threads, FryBandSignalTest, ::testing::Values(1, 3));

// A record after the frame loop over `seconds` of CreakAndModalVoice written to `path`.
std::unique_ptr<FeatExtr> ExtractedRecord(const std::string& path, double seconds) {
    std::vector<int16_t> s = testing::CreakAndModalVoice(seconds, kBandRate);
    auto r = std::make_unique<FeatExtr>();
    EXPECT_EQ(WriteMonoWave(path, s.data(), s.size(), kBandRate), 0);
    LoadForExtraction(*r, path, 0);
    EXPECT_EQ(ExtractFrameFeatures(*r, r->samples, r->nstotal), FrameCount(*r));
    return r;
}

// A stretch computed again: the band signal given back, frames 100 .. 199
// restored from `source`; their samples equal `expected`'s, the rest reads 0.
template <typename Samples>
void ExpectStretchRestored(FeatExtr& r, const BandSignalSource& source, const Samples& expected) {
    r.lowBandWave.GiveBack(r.lowBandWave.size());
    RestoreBandSignal(r, source, 100, 200);
    const BandSignalTrack& band = r.lowBandWave;
    const int S = r.frameshift;
    for (int i = 100 * S - S / 2; i < 200 * S - S / 2; ++i) ASSERT_EQ(band[i], expected[i]) << i;
    EXPECT_EQ(band[50 * S], 0);
}

// The band signal computed again is the loop's, also after the record's
// settings and work area have moved on, and only the band signal is written.
TEST(RestoreBandSignal, WritesTheLoopsValuesAndNothingElse) {
    testing::TempFolder tmp;
    auto r = ExtractedRecord(tmp / "creak.wav", 4.0);
    int frames = FrameCount(*r);
    const BandSignalTrack& whole = r->lowBandWave;
    std::vector<int16_t> loop(whole.begin(), whole.end());
    std::vector<int16_t> sonorant = r->sonorantPower;
    BandSignalSource source(BandSignalPass::kFrameLoop, r->analysis, *r, frames, r->nstotal);

    r->lowBandWave.GiveBack(r->lowBandWave.size());
    SetAnalysisLpcOrder(*r, 12);
    r->analysis.mode = 5;
    RestoreBandSignal(*r, source, 0, frames);
    EXPECT_TRUE(std::equal(loop.begin(), loop.end(), whole.begin(), whole.end()));
    EXPECT_EQ(r->sonorantPower, sonorant);
    EXPECT_EQ(r->analysis.mode, 5);

    ExpectStretchRestored(*r, source, loop);
}

// The sub-band pass's band signal computed again is the pass's, also after
// the record's settings and work area have moved on: over every frame (the
// last frame's later half cleared as the pass clears it) and over a stretch.
TEST(RestoreBandSignal, WritesTheSubBandPassValues) {
    testing::TempFolder tmp;
    auto whole = ExtractedRecord(tmp / "creak.wav", 4.0);
    auto given = ExtractedRecord(tmp / "creak.wav", 4.0);
    ComputeSubBands(*whole, whole->samples, whole->nstotal);
    EXPECT_EQ(whole->bandSignalSource, nullptr);  // no follower: nothing given back
    ComputeSubBandsFor(*given, SubBandReader::kFryDetector);
    ASSERT_TRUE(given->lowBandWave.GivenBack());
    ASSERT_NE(given->bandSignalSource, nullptr);
    const BandSignalSource& source = *given->bandSignalSource;
    EXPECT_EQ(source.pass, BandSignalPass::kSubBandPass);
    EXPECT_EQ(given->subframePowerLow, whole->subframePowerLow);
    EXPECT_NE(given->keptFry.For(given->subframePowerLow), nullptr);

    const BandSignalTrack& pass = whole->lowBandWave;
    const BandSignalTrack& restored = given->lowBandWave;
    SetAnalysisLpcOrder(*given, 12);
    given->analysis.mode = 0;
    RestoreBandSignal(*given, source, 0, source.frames);
    EXPECT_TRUE(restored == pass);
    EXPECT_EQ(given->analysis.mode, 0);

    ExpectStretchRestored(*given, source, pass);
}

// The sub-band pass's band signal is not the loop's: the loop's own stages
// must compute it again.
TEST(RestoreBandSignal, SubBandPassDiffersFromTheLoop) {
    testing::TempFolder tmp;
    auto r = ExtractedRecord(tmp / "creak.wav", 3.0);
    std::vector<int16_t> loop(r->lowBandWave.begin(), r->lowBandWave.end());
    ComputeSubBands(*r, r->samples, r->nstotal);
    int differing = 0;
    for (size_t i = 0; i < loop.size(); ++i) differing += loop[i] != r->lowBandWave[i];
    EXPECT_GT(differing, 1000);
}

}  // namespace
}  // namespace kelvora
