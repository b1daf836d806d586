#include "analysis/track/fry_similarity_follower.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/frame_signals.h"
#include "analysis/record/analysis_threads.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/post_process.h"
#include "analysis/track/vocal_fry.h"
#include "speechfiles/wave_file.h"
#include "support/resident_pages.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::ResidentPages;

constexpr int kRate = 16000;
constexpr double kSeconds = 12.0;

// A record sized as the parameter-file run sizes it, having read the wave.
std::unique_ptr<FeatExtr> ParameterFileRecord(const std::string& path) {
    auto r = std::make_unique<FeatExtr>();
    InitFeatExtr(*r);
    EXPECT_EQ(r->ReadWaveFile(path, false, 0, TrackUse::kParameterFiles), 0);
    r->nframes = FrameCount(*r);
    ResizeFrameArrays(*r, r->nframes, TrackUse::kParameterFiles);
    r->analysis.mode = 0;
    r->options.estimateVocalFry = 1;
    return r;
}

// The post-processing after a frame loop, as the extraction thread runs it.
void PostProcess(FeatExtr& r, const PulseSimilarities* known) {
    ResizeMotionArrays(r, r.nframes, TrackUse::kParameterFiles);
    r.options.f0candState = r.options.rmsState = r.options.parcorState = 1;
    PostProcessFeatures(r, known);
}

// Tells the follower of the loop's progress and notes the most pages the band
// signal held at any point.
class WatchingFollower : public FrameLoopFollower {
  public:
    WatchingFollower(FeatExtr& r, FrySimilarityFollower& inner) : r_(r), inner_(inner) {}
    void Passed(int frames) override {
        inner_.Passed(frames);
        most = std::max(most, ResidentPages(r_.lowBandWave.data(), Bytes()));
    }
    void Finished() override { inner_.Finished(); }
    size_t Bytes() const { return r_.lowBandWave.size() * sizeof(int16_t); }
    size_t most = 0;

  private:
    FeatExtr& r_;
    FrySimilarityFollower& inner_;
};

class FrySimilarityFollowerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<int16_t> s = testing::CreakAndModalVoice(kSeconds, kRate);
        ASSERT_EQ(WriteMonoWave(path, s.data(), s.size(), kRate), 0);
    }
    void TearDown() override { SetFrameLoopThreads(0); }
    testing::TempFolder tmp;
    std::string path = tmp / "creak and modal.wav";
};

// The detector that takes the similarities found behind the frame loop flags
// every sub-frame and stores every similarity as the one that searches
// afterwards on the band signal, on one thread and on several; the band
// signal ends without memory.
TEST_F(FrySimilarityFollowerTest, DetectorGivesTheSameFlagsAsItsOwnSearch) {
    auto searched = ParameterFileRecord(path);
    SetFrameLoopThreads(1);
    ExtractFrameFeaturesReleasingSamples(*searched);  // keeps the band signal
    PostProcess(*searched, nullptr);
    int fryPulses = 0, pulses = 0;
    for (int16_t v : searched->vfflags) {
        fryPulses += (v & kFrySimilarPulse) != 0;
        pulses += (v & kFryPulse) != 0;
    }
    ASSERT_GT(fryPulses, 50);  // the creaky stretches
    ASSERT_GT(pulses, 2 * fryPulses);

    for (int threads : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        auto followed = ParameterFileRecord(path);
        SetFrameLoopThreads(threads);
        FrySimilarityFollower follower(*followed, true);
        EXPECT_EQ(follower.Found(), nullptr);
        ExtractFrameFeaturesReleasingSamples(*followed, &follower);
        ASSERT_NE(follower.Found(), nullptr);
        PostProcess(*followed, follower.Found());
        EXPECT_EQ(followed->vfflags, searched->vfflags);
        EXPECT_EQ(followed->ips, searched->ips);
        EXPECT_EQ(followed->f0reliability, searched->f0reliability);
        EXPECT_LE(ResidentPages(followed->lowBandWave.data(),
                                followed->lowBandWave.size() * sizeof(int16_t)),
                  1u);  // the partial page at the end
    }
}

// The band signal's pages go back behind the search as the loop runs: it
// never holds more than the stretch between the search and the loop's front
// (a step, here of 32768 samples, and the search's reach back), a fifth of
// the 12 s.
// Without the follower the loop leaves all of it written.
TEST_F(FrySimilarityFollowerTest, BandSignalPagesBehindTheSearchAreGivenBack) {
    SetFrameLoopThreads(1);
    auto r = ParameterFileRecord(path);
    FrySimilarityFollower follower(*r, true, 1 << 15);
    WatchingFollower watch(*r, follower);
    ExtractFrameFeaturesReleasingSamples(*r, &watch);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t all = (watch.Bytes() + page - 1) / page;
    EXPECT_GT(watch.most, 0u);
    EXPECT_LE(watch.most, all / 5) << "of " << all;
    EXPECT_LE(ResidentPages(r->lowBandWave.data(), watch.Bytes()), 1u);  // the partial last page

    auto kept = ParameterFileRecord(path);
    ExtractFrameFeaturesReleasingSamples(*kept);
    EXPECT_GE(ResidentPages(kept->lowBandWave.data(), watch.Bytes()), all - 2);
}

// Without the detector to serve, the follower searches nothing and gives the
// band signal back all the same.
TEST_F(FrySimilarityFollowerTest, WithoutSearchOnlyTheBandSignalGoes) {
    auto r = ParameterFileRecord(path);
    FrySimilarityFollower follower(*r, false);
    ExtractFrameFeaturesReleasingSamples(*r, &follower);
    EXPECT_EQ(follower.Found(), nullptr);
    EXPECT_LE(ResidentPages(r->lowBandWave.data(), r->lowBandWave.size() * sizeof(int16_t)), 1u);
}

}  // namespace
}  // namespace kelvora
