// The noise-suppression commands: the noise estimates they take (frames,
// positions, a fresh estimate each run), the buffers they write, and the
// front ends of the files and array jobs.
#include "view/commands/noise_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/signal/noise_suppression_workers.h"
#include "array/core/mic_array.h"
#include "base/ui_codes.h"
#include "paint/state/view_globals.h"
#include "platform/sys/random15.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "view/signal_fixture.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

using testing::Head;
using testing::LoadSignal;
using testing::TempFolder;

constexpr float kNoiseRate = 16000.0f;
// At 16000 Hz, 512 bins are 31.25 Hz apart, so the 1000 Hz test tone falls exactly on bin 32, and
// one period of it is 16 samples.
constexpr int kBins = 512;

// Noise of +-amplitude from a fixed seed, with a 1000 Hz tone of 10000 from
// sample `toneFrom` on.
std::vector<int16_t> NoiseThenTone(int n, int amplitude, int toneFrom, unsigned seed) {
    sys::Srand15(seed);
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The remainder spans 2 * amplitude + 1 values: for 200 it is 0 to 400, shifted to -200 to
        // 200. Amplitude 0 leaves a pure tone. With the amplitudes used here, at most 2000, noise
        // plus tone stays within 12000 and fits 16 bits.
        double v = sys::Rand15() % (2 * amplitude + 1) - amplitude;
        if (i >= toneFrom) v += 10000.0 * std::sin(2.0 * M_PI * 1000.0 * i / kNoiseRate);
        s[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
    }
    return s;
}

// The mean power spectrum of the frames centred on first + hop k, k < frames,
// summed frame by frame with the record's own transform.
std::vector<double> MeanFramePower(FeatExtr& rec, const std::vector<int16_t>& samples, int first,
                                   int hop, int frames) {
    // AccumulateFramePower adds to the array it is given, so the sum has to start at zero. With
    // first 800, hop 160 and 10 frames the centres run from 800 to 2240.
    std::vector<double> sum(kBins, 0.0);
    for (int k = 0; k < frames; ++k)
        AccumulateFramePower(rec, samples.data(), first + hop * k, sum.data());
    for (double& v : sum) v /= frames;
    return sum;
}

std::vector<double> Estimate(FeatExtr& rec) {
    const double* e = NoiseEstimate(rec);
    return {e, e + kBins};
}

// Largest relative difference of two spectra, over bins with power.
double RelativeDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0.0;
    for (int k = 0; k < kBins; ++k) {
        // The larger magnitude is the scale, so 2 against 3 gives 1/3. The floor of 1e-9 avoids a
        // division by zero when both bins are empty; they then count as equal.
        const double scale = std::max({std::abs(a[k]), std::abs(b[k]), 1e-9});
        worst = std::max(worst, std::abs(a[k] - b[k]) / scale);
    }
    return worst;
}

// Amplitude of a 1000 Hz sine in s[from .. to).
double ToneAmplitude(const std::vector<int16_t>& s, int from, int to) {
    // Correlating with both a cosine and a sine makes the result independent of the tone's phase.
    // Over whole periods an amplitude A gives a combined sum of A * N / 2, which the factor 2 / N
    // turns back into A.
    double c = 0.0, d = 0.0;
    for (int i = from; i < to; ++i) {
        c += s[static_cast<size_t>(i)] * std::cos(2.0 * M_PI * 1000.0 * i / kNoiseRate);
        d += s[static_cast<size_t>(i)] * std::sin(2.0 * M_PI * 1000.0 * i / kNoiseRate);
    }
    return 2.0 * std::hypot(c, d) / (to - from);
}

class NoiseCommandsTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        testing::ResetOpenedRecords();
        ui::InstallResponder(&responder);
        savedFolder = std::filesystem::current_path();
        nSignal = 1;
    }
    void TearDown() override {
        ui::InstallResponder(nullptr);
        // A file dialog makes the chosen file's folder the current one.
        std::filesystem::current_path(savedFolder);
        // Installed workers may hold references to a test's local variables, so none may survive
        // into the next test.
        SetNoiseCommandWorkers({});
        if (myMicArray.Exists()) myMicArray.Destroy();
        numArrays = curArray = 0;
        for (int k = 0; k < 4; ++k) {
            myFeatExtr[k].options.echoGainBalance = 0;
            myFeatExtr[k].sonorantPower.clear();
        }
        testing::ResetOpenedRecords();
        for (int k = 2; k < 4; ++k) myFeatExtr[k].nstotal = 0;
        ViewTest::TearDown();
    }
    // ASSERT_TRUE returns from this helper only; a test whose command is not handled records the
    // failure and runs on.
    void Command(int id) { ASSERT_TRUE(view->Commands().Dispatch(id)) << id; }
    std::string Status() const { return frame->StatusText(ui::kPaneMessage); }
    bool Called(const std::string& call) const {
        return std::find(links->calls.begin(), links->calls.end(), call) != links->calls.end();
    }
    // Asks the update handlers for the state of the command without carrying it out.
    bool Enabled(int id) const {
        ui::CommandUi ui;
        ui.id = id;
        view->Commands().Update(ui);
        return ui.enabled;
    }

    TempFolder tmp;
    ui::ScriptedResponder responder;
    std::filesystem::path savedFolder;
};

TEST_F(NoiseCommandsTest, ManualSsAveragesTheTenFramesOfTheMarkForEachSignal) {
    // The frame at 800 + 1600 would reach into the tone.
    const std::vector<int16_t> left = NoiseThenTone(8000, 200, 2400, 1);
    const std::vector<int16_t> right = NoiseThenTone(8000, 600, 2400, 2);
    LoadSignal(0, left);
    LoadSignal(1, right);
    // The mark holds (2400 - 800) / 160 = 10 hops, with centres from 800 to 2240; its end is not a
    // centre itself. The mean of eleven frames takes in tone power, so it shows that one frame too
    // many would be noticed.
    const std::vector<double> ten = MeanFramePower(myFeatExtr[0], left, 800, 160, 10);
    const std::vector<double> eleven = MeanFramePower(myFeatExtr[0], left, 800, 160, 11);
    const std::vector<double> rightTen = MeanFramePower(myFeatExtr[1], right, 800, 160, 10);
    view->selection.markStart = 800;
    view->selection.markEnd = 2400;
    Command(kIdManualSs);

    EXPECT_LT(RelativeDifference(Estimate(myFeatExtr[0]), ten), 1e-12);
    EXPECT_GT(RelativeDifference(Estimate(myFeatExtr[0]), eleven), 0.5);
    EXPECT_LT(RelativeDifference(Estimate(myFeatExtr[1]), rightTen), 1e-12);
    EXPECT_NE(Head(myFeatExtr[0].samples, 8000), left);
    EXPECT_NE(Head(myFeatExtr[1].samples, 8000), right);
    EXPECT_EQ(Status(), "Spectral Subtraction finished");
    EXPECT_TRUE(Called("clear"));
    EXPECT_EQ(view->redrawAll, 1);
    EXPECT_EQ(view->spectrogramDirty, 1);
}

TEST_F(NoiseCommandsTest, ManualSsOnArrayChannelsAveragesSixFramesAndKeepsTheResultThere) {
    myMicArray.Construct();
    numArrays = 1;
    curArray = 0;
    MicArray& array = myMicArray[0];
    array.N_arraysignals = 2;
    array.nstotal = 8000;
    std::vector<std::vector<int16_t>> channels = {NoiseThenTone(8000, 300, 2400, 5),
                                                  NoiseThenTone(8000, 100, 2400, 6)};
    array.signals = channels;
    std::vector<std::vector<double>> expected;
    for (int c = 0; c < 2; ++c) {
        LoadSignal(c, channels[static_cast<size_t>(c)]);
        // Array channels step by 256 samples: 1600 / 256 is 6.25, which leaves 6 whole hops,
        // centred on 800 to 2080.
        expected.push_back(
            MeanFramePower(myFeatExtr[c], channels[static_cast<size_t>(c)], 800, 256, 6));
    }
    view->selection.markStart = 800;
    view->selection.markEnd = 2400;
    Command(kIdManualSs);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_LT(RelativeDifference(Estimate(myFeatExtr[c]), expected[static_cast<size_t>(c)]),
                  1e-12);
        EXPECT_NE(array.signals[static_cast<size_t>(c)], channels[static_cast<size_t>(c)]);
        // The result replaces the array's channel, while the record that holds the estimate keeps
        // its samples.
        EXPECT_EQ(Head(myFeatExtr[c].samples, 8000), channels[static_cast<size_t>(c)]);
    }
}

TEST_F(NoiseCommandsTest, SecondManualSsTakesAFreshEstimate) {
    LoadSignal(0, NoiseThenTone(12000, 300, 9000, 8));
    view->selection.markStart = 0;
    view->selection.markEnd = 1600;
    Command(kIdManualSs);
    const std::vector<int16_t> afterFirst = Head(myFeatExtr[0].samples, 12000);
    // Has to be worked out between the two commands, from samples the first run has already
    // changed. The second mark gives 3200 / 160 = 20 frames, and anything carried over from the
    // first estimate would break the match.
    const std::vector<double> second = MeanFramePower(myFeatExtr[0], afterFirst, 4000, 160, 20);
    view->selection.markStart = 4000;
    view->selection.markEnd = 7200;
    Command(kIdManualSs);
    EXPECT_LT(RelativeDifference(Estimate(myFeatExtr[0]), second), 1e-12);
}

// A mark of 100 samples holds 100 / 160 = 0 whole hops, so there is no frame to average. The
// command then leaves the samples alone and says so in the status line.
TEST_F(NoiseCommandsTest, AMarkShorterThanOneHopSubtractsNothing) {
    const std::vector<int16_t> s = NoiseThenTone(4000, 300, 2000, 9);
    LoadSignal(0, s);
    view->selection.markStart = 500;
    view->selection.markEnd = 600;
    Command(kIdManualSs);
    EXPECT_EQ(Head(myFeatExtr[0].samples, 4000), s);
    EXPECT_EQ(Status(), "No noise frames.");
    EXPECT_FALSE(Called("clear"));
}

TEST_F(NoiseCommandsTest, QuietFramesComeFromFrames2To61OfATwoSecondRecording) {
    // 32000 samples are 62 whole steps of 512, so the search ends at frame 61 though the track has
    // 400 entries. If one of the -5000 values were read, it would become the quietest and shut out
    // frames 10 and 20.
    std::vector<int16_t> power(400, 3000);
    power[1] = power[62] = power[100] = -5000;  // outside the frames looked at
    power[10] = 1000;
    power[20] = 1199;  // within 2 dB of the quietest
    // Levels are in hundredths of a dB, so the limit is 1000 + 200; a frame exactly on it is left
    // out.
    power[30] = 1200;
    EXPECT_EQ(QuietNoiseFrames(32000, power), (std::vector<int>{10, 20}));
    // Frames stop at 300 for long recordings, and at the track's end.
    std::vector<int16_t> flat(400, 0);
    EXPECT_EQ(QuietNoiseFrames(512 * 1000, flat).back(), 299);
    EXPECT_EQ(QuietNoiseFrames(512 * 1000, std::vector<int16_t>(40, 0)).back(), 39);
    // Two steps end before frame 2, the first one looked at, so the list is empty.
    EXPECT_TRUE(QuietNoiseFrames(512 * 2, flat).empty());
}

TEST_F(NoiseCommandsTest, AutomaticSsSubtractsTheQuietFramesIntoTheSecondChannel) {
    const std::vector<int16_t> s = NoiseThenTone(32000, 300, 16000, 10);
    LoadSignal(0, s);
    FeatExtr& rec = myFeatExtr[0];
    rec.sonorantPower.assign(210, 3000);
    // Frame 62 is just past the last one examined for 32000 samples, which leaves 10 and 20 as the
    // quiet frames.
    rec.sonorantPower[62] = -5000;
    rec.sonorantPower[10] = 1000;
    rec.sonorantPower[20] = 1100;
    // The frames picked by 512-sample steps are taken at 160 j.
    std::vector<double> expected(kBins, 0.0);
    AccumulateFramePower(rec, s.data(), 1600, expected.data());
    AccumulateFramePower(rec, s.data(), 3200, expected.data());
    for (double& v : expected) v /= 2.0;
    Command(kIdAutomaticSs);
    EXPECT_LT(RelativeDifference(Estimate(rec), expected), 1e-12);
    EXPECT_EQ(Head(rec.samples, 32000), s);
    EXPECT_NE(Head(rec.samples2, 32000), std::vector<int16_t>(32000, 0));
    EXPECT_EQ(Status(), "Automatic Spectral Subtraction finished");
}

TEST_F(NoiseCommandsTest, LeftByRightWithSignal2ShownWritesBothSignal2AndSignal1sSecondChannel) {
    const std::vector<int16_t> left = NoiseThenTone(6000, 2000, 0, 11);
    const std::vector<int16_t> right = NoiseThenTone(6000, 2000, 3000, 12);
    LoadSignal(0, left);
    LoadSignal(1, right);
    nSignal = 2;
    Command(kIdLeftByRightWf);
    // Signal 2 is the one shown, so it is rewritten in place. The copy in signal 1's second
    // channel must match it sample for sample, while signal 1's first channel stays as loaded.
    const std::vector<int16_t> masked = Head(myFeatExtr[1].samples, 6000);
    EXPECT_NE(masked, right);
    EXPECT_EQ(Head(myFeatExtr[0].samples2, 6000), masked);
    EXPECT_EQ(Head(myFeatExtr[0].samples, 6000), left);
    EXPECT_EQ(Status(), "Left by Right channel Spectral Masking finished");

    // Signal 1 shown: it is masked in place, by signal 2.
    nSignal = 1;
    Command(kIdLeftByRightWf);
    EXPECT_NE(Head(myFeatExtr[0].samples, 6000), left);
}

TEST_F(NoiseCommandsTest, DualChannelWfTakesItsLeakLevelsFromTheChannelGains) {
    // Without signal 2 the reference is signal 1's second channel: here the same tone.
    const std::vector<int16_t> tone = NoiseThenTone(16000, 0, 0, 13);
    // A gain of -10000 is -100 dB: the reference is taken to leak almost nothing, so the tone must
    // survive within 1 dB. At 0 dB the identical reference accounts for the whole tone, which must
    // drop by 20 to 40 dB.
    const struct {
        int gain;  // hundredths of a dB
        double minDb, maxDb;
    } cases[] = {{-10000, -1.0, 1.0}, {0, -40.0, -20.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        // Loaded afresh for each case because the command overwrites the samples.
        LoadSignal(0, tone);
        std::copy(tone.begin(), tone.end(), myFeatExtr[0].samples2.begin());
        myFeatExtr[0].options.echoGainBalance = c.gain;
        Command(kIdDualChannelWf);
        // Samples 2000 to 14000 are 750 whole periods of the tone and leave out both ends of the
        // recording; 0 dB means the original amplitude of 10000.
        const double db =
            20.0 *
            std::log10(ToneAmplitude(Head(myFeatExtr[0].samples, 16000), 2000, 14000) / 10000.0);
        EXPECT_GT(db, c.minDb);
        EXPECT_LT(db, c.maxDb);
    }
    EXPECT_EQ(Status(), "Dual-channel Spectral Subtraction finished");
}

TEST_F(NoiseCommandsTest, CompensationCurveIsReadFromTheChosenFile) {
    FeatExtr& rec = myFeatExtr[0];
    // The cancelled dialog is question 0, which is why the filter is checked on question 1 at the
    // end.
    responder.AnswerCancel();
    Command(kIdChannelDistortionCompensation);
    EXPECT_FALSE(Called("clear"));

    // The rows are 31.25 Hz apart, one per bin, so the second value goes to bin 1 and also to its
    // mirror, 512 - 1 = 511.
    responder.AnswerFile(tmp.Write("diff.txt", "0 1.5\n31.25 -2.5\n62.5 4\n"));
    Command(kIdChannelDistortionCompensation);
    EXPECT_EQ(rec.noiseSuppressor.diffSpectrum[1][0], 1.5);
    EXPECT_EQ(rec.noiseSuppressor.diffSpectrum[1][1], -2.5);
    EXPECT_EQ(rec.noiseSuppressor.diffSpectrum[1][511], -2.5);  // mirrored
    EXPECT_EQ(dlgFilePath, tmp / "diff.txt");
    EXPECT_EQ(Status(), "Channel distortion compensation finished");
    EXPECT_TRUE(Called("clear"));
    EXPECT_EQ(responder.Questions()[1].filter,
              "noise diff spectrum (*.txt)|*.TXT;|All files(*,*)|*.*||");
}

TEST_F(NoiseCommandsTest, NoiseSpectrumIsWrittenForSignal1WithoutARepaint) {
    LoadSignal(0, NoiseThenTone(4000, 300, 4000, 14));
    myFeatExtr[0].wavDir = tmp.Path();
    view->selection.markStart = 0;
    view->selection.markEnd = 1600;
    // Emptying the list here makes the final check speak for the command alone, not for the steps
    // that set up the test.
    links->calls.clear();
    Command(kIdSaveNoiseSpectrum);
    std::ifstream in(tmp / "noisespectrum-c01.txt");
    ASSERT_TRUE(in.good()) << Status();
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    // The 512-point spectrum of a real signal is symmetric, which leaves 512 / 2 + 1 = 257
    // distinct bins.
    EXPECT_EQ(lines, 257);
    EXPECT_TRUE(links->calls.empty());
}

TEST_F(NoiseCommandsTest, ArrayJobsStayDisabledUntilTheirWorkersAreInstalled) {
    EXPECT_FALSE(Enabled(kIdBatchInterChannelSuppression));
    EXPECT_FALSE(Enabled(kIdManualMusicSs));
    // The dispatch still succeeds without a worker, but must not get as far as asking for a file.
    Command(kIdBatchInterChannelSuppression);
    EXPECT_TRUE(responder.Questions().empty());

    int batchRuns = 0;
    std::pair<int, int> musicRange{-1, -1};
    NoiseCommandWorkers w;
    w.batchInterChannelSuppression = [&batchRuns] {
        ++batchRuns;
        return 0;
    };
    w.averageMusicSpectrum = [&musicRange](int start, int end) { musicRange = {start, end}; };
    SetNoiseCommandWorkers(std::move(w));
    EXPECT_TRUE(Enabled(kIdBatchInterChannelSuppression));
    EXPECT_TRUE(Enabled(kIdManualMusicSs));

    const std::string list = tmp.Write("jobs-list.txt", "");
    // The answers are queued in the order of the questions: the file dialog first, then the
    // closing message box.
    responder.AnswerFile(list);
    responder.AnswerButton(ui::kIdOk);
    Command(kIdBatchInterChannelSuppression);
    EXPECT_EQ(batchRuns, 1);
    EXPECT_EQ(dlgFilePath, list);
    ASSERT_EQ(responder.Questions().size(), 2u);
    EXPECT_EQ(responder.Questions()[0].filter,
              "File List(*list.txt)|*list.txt|All files(*,*)|*.*||");
    EXPECT_EQ(responder.Questions()[1].text, "Interchannel suppression batch finished!");

    // This command hands the worker the selection's start and end, not the mark that the manual
    // spectral subtraction uses.
    view->selection.start = 1234;
    view->selection.end = 5678;
    Command(kIdManualMusicSs);
    EXPECT_EQ(musicRange, std::make_pair(1234, 5678));
    EXPECT_EQ(Status(), "MUSIC Spectral Subtraction finished");
}

}  // namespace
}  // namespace kelvora
