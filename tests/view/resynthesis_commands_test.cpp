// The resynthesis commands write "playtemp0.wav" in the parameter folder and
// play it through the recording sound backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extract/residual_signal.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "base/ui_codes.h"
#include "platform/clock/clock.h"
#include "platform/sys/random15.h"
#include "support/temp_folder.h"
#include "view/commands/export_commands.h"
#include "view/export_fixture.h"
#include "view/playback_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using testing::WaveFileSamples;

constexpr int64_t kWallSeconds = 1700000123;  // the generator's seed while the test runs

class ResynthesisTest : public testing::PlaybackTest {
  protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        testing::ResetOpenedRecords();
        savedParamDir = paramDir;
        paramDir = tmp.Path();
        FeatExtr& rec = myFeatExtr[0];
        rec.nChannels = 1;
        rec.nstotal = 32000;
        rec.nframes = 200;
        ResizeSignalBuffers(rec, rec.nstotal);
        ResizeFrameArrays(rec, rec.nframes);
        // Flat filters unless a test sets them: the output is the excitation.
        for (auto& k : rec.parcor) k.assign(k.size(), 0);
        rec.f0cand[1].assign(rec.f0cand[1].size(), 700);
        view->selection.markStart = 1000;
        view->selection.markEnd = 2999;
    }
    void TearDown() override {
        for (auto& k : myFeatExtr[0].parcor) k.assign(k.size(), 0);
        testing::ResetOpenedRecords();
        paramDir = savedParamDir;
        PlaybackTest::TearDown();
    }
    void Command(int id) { ASSERT_TRUE(view->Commands().Dispatch(id)) << id; }
    std::vector<int16_t> Written() const { return WaveFileSamples(tmp / "playtemp0.wav"); }
    // The noise the commands draw: (r - 16384) / 100 from the wall clock's seed.
    static std::vector<int> Noise(int n) {
        sys::Srand15(static_cast<unsigned>(kWallSeconds));
        std::vector<int> e(n);
        for (int& v : e) v = (sys::Rand15() - 16384) / 100;
        return e;
    }

    testing::TempFolder tmp;
    std::string savedParamDir;
    clock::ManualWallClock wall{kWallSeconds, 0};
};

TEST_F(ResynthesisTest, PulsesReplaceTheNoiseEvery80SamplesOnlyInVoicedFrames) {
    FeatExtr& rec = myFeatExtr[0];
    // Frames 6..12 (samples 960..2079) are voiced.
    for (int f = 6; f <= 12; ++f) rec.f0cand[1][f] = 701;
    Command(kIdResynthPulse);
    const std::vector<int16_t> out = Written();
    const std::vector<int> noise = Noise(2000);
    ASSERT_EQ(out.size(), 2000u);
    for (int n = 0; n < 2000; ++n) {
        const int i = 1000 + n;
        const bool pulse = n % 80 == 0 && i / 160 >= 6 && i / 160 <= 12;
        ASSERT_EQ(out[n], pulse ? -1000 : noise[n]) << n;
    }
}

TEST_F(ResynthesisTest, PulseResynthesisWithoutVoicedFramesIsTheNoiseOnlyExcitation) {
    FeatExtr& rec = myFeatExtr[0];
    // A real filter this time, the same for the two runs.
    for (int f = 0; f < 200; ++f) {
        rec.parcor[1][f] = static_cast<int16_t>(20000 + 30 * f);
        rec.parcor[2][f] = -9000;
    }
    Command(kIdResynthPulse);
    const std::string pulse = testing::TempFolder::Read(tmp / "playtemp0.wav");
    // The second-channel variant with a silent second channel excites by the noise alone.
    ResynthSecondChannel(*view);
    EXPECT_EQ(testing::TempFolder::Read(tmp / "playtemp0.wav"), pulse);
    EXPECT_EQ(pulse.size(), 44u + 2 * 2000);
}

TEST_F(ResynthesisTest, ASecondOfSamplesPlaysOneThousandMilliseconds) {
    view->selection.markStart = 4000;
    view->selection.markEnd = 20000;  // d = 16000 samples: 0 to 1000 ms
    Command(kIdResynthNoise);
    const std::vector<int16_t> written = Written();
    ASSERT_EQ(written.size(), 16001u);
    EXPECT_EQ(Played(0), std::vector<int16_t>(written.begin(), written.begin() + 16000));
}

TEST_F(ResynthesisTest, AResonantFilterDrivenHardClipsInsteadOfFlippingSign) {
    FeatExtr& rec = myFeatExtr[0];
    for (int f = 0; f < 200; ++f) {
        rec.parcor[1][f] = 32700;
        rec.parcor[2][f] = -32700;
    }
    for (int i = 1000; i < 3000; i += 250) rec.samples2[i] = 30000;
    ResynthSecondChannel(*view);
    const std::vector<int16_t> out = Written();
    ASSERT_EQ(out.size(), 2000u);
    int atFullScale = 0;
    for (size_t n = 1; n < out.size(); ++n) {
        atFullScale += out[n] == 32767 || out[n] == -32768;
        // A wrapped sample jumps from one end of the range to the other.
        ASSERT_LT(std::abs(out[n] - out[n - 1]), 40000) << n;
    }
    EXPECT_GT(atFullScale, 0);
}

// The residual of the extraction from the view, through flat filters.
TEST_F(ResynthesisTest, TheResidualCommandExcitesTheMarkedFiltersByTheReferenceResidual) {
    FeatExtr& rec = myFeatExtr[0];
    for (int i = 0; i < rec.nstotal; ++i)
        rec.samples[i] = static_cast<int16_t>((i * 37) % 900 - 450);
    rec.analysis.mode = 2;
    ExtractFrameFeatures(rec, rec.samples, rec.nstotal);
    rec.analysis.mode = 0;
    for (auto& k : rec.parcor) k.assign(k.size(), 0);
    rec.f0cand[1].assign(rec.f0cand[1].size(), 700);
    const FrameTrack residual = ComputeResidualSignal(rec, 300, 400);
    ASSERT_TRUE(std::any_of(residual.begin(), residual.end(), [](int16_t v) { return v != 0; }));
    view->dtwRefStart = 300;
    view->dtwRefEnd = 399;
    Command(kIdResynthDtwResidual);
    EXPECT_EQ(Written(), residual);
    EXPECT_EQ(dlgFilePath, tmp / "playtemp0.wav");
}

TEST_F(ResynthesisTest, NothingIsWrittenWithoutAWaveform) {
    myFeatExtr[0].nChannels = 0;
    for (int id : {kIdResynthNoise, kIdResynthPulse, kIdResynthDtwResidual}) {
        Command(id);
        EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "No waveform opened!");
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "playtemp0.wav"));
}

}  // namespace
}  // namespace kelvora
