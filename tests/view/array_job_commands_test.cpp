/*
 * Runs the offline microphone-array commands against a small synthetic recording and checks what
 * they leave in the view, the status line and the global arrays. OpenArray writes four wave files
 * and opens them as array 0. A test then starts a job on that array and joins it, through
 * WaitForOfflineArrayJobs or the view's Stop, before reading what the job's thread wrote. Arrays,
 * beamformers and run-state words are globals shared between tests, so SetUp constructs them and
 * TearDown releases them.
 */
#include "view/commands/array_job_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "array/array_fixtures.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "array/jobs/direction_separation.h"
#include "array/jobs/offline_jobs.h"
#include "base/ui_codes.h"
#include "base/worker_registry.h"
#include "dsp/noise_suppressor.h"
#include "speechfiles/label_tier.h"
#include "view/commands/noise_commands.h"
#include "view/commands/open_arrays.h"
#include "view/commands/play_commands.h"
#include "view/open_wave_fixture.h"
#include "view/window/view_links.h"

namespace kelvora {
namespace {

using kelvora::testing::OpenWaveTest;
using kelvora::testing::TempFolder;

// A view with an array recording of `channels` sines opened through "Open Mic
// Array file", the ring geometry in the program's config folder.
class ArrayJobCommandsTest : public OpenWaveTest {
  protected:
    // The configuration files have to be in place before a test opens an array or starts a job, so
    // they are written here and not in OpenArray.
    void SetUp() override {
        OpenWaveTest::SetUp();
        myMicArray.Construct();
        myBeamformer.Construct();
        batchNoiseSuppressor.Construct();
        program_.Write("config/ring.txt", kelvora::testing::RingGeometryText("ring", 4, 0.1));
        program_.Write("config/config-soundlocalization.txt",
                       kelvora::testing::SettingsText(
                           {{"[sensor geometry]", "ring.txt"}, {"[angle step]", "20"}}));
        program_.Write(
            "config/config-soundseparation.txt",
            kelvora::testing::SettingsText({{"[sensor geometry]", "ring.txt"}, {"[NFFT]", "256"}}));
        // The folder name contains a space, so a path built from it has to survive one.
        paramDir = data_ / "pa ram/";
        SetDefaultRoomGeometry();
        numReflectorPlanes = 0;
    }
    // The jobs are stopped first because their threads work on the arrays released below. The
    // globals are then destroyed in the reverse order of SetUp, after the base class has finished
    // with the view.
    void TearDown() override {
        StopOfflineArrayJobs();
        for (int a = numArrays - 1; a >= 0; --a) {
            myMicArray[a].DeleteSoundLocParams();
            myMicArray[a].FinalizeSoundLoc();
        }
        numArrays = 0;
        OpenWaveTest::TearDown();
        batchNoiseSuppressor.Destroy();
        myBeamformer.Destroy();
        myMicArray.Destroy();
    }

    // Channel c holds a sine of 300 + 100 c Hz, so the four files run from 400 to 700 Hz and no
    // two channels are alike. The ASSERT lines end only this helper, and the calling test goes on
    // after a failure here.
    void OpenArray(double seconds) {
        for (int c = 1; c <= 4; ++c) {
            char name[32];
            std::snprintf(name, sizeof name, "rec/rec-c%02d.wav", c);
            Sox(name, "synth " + std::to_string(seconds) + " sine " +
                          std::to_string(300 + 100 * c) + " vol 0.3");
        }
        dlgFilePath = data_ / "rec/rec-c01.wav";
        // With the dialog switched off the command takes dlgFilePath, the first channel's file,
        // and finds the other three channels itself.
        view->noFileDialog = 1;
        OnOpenMicArrayFile(*view);
        view->noFileDialog = 0;
        ASSERT_EQ(numArrays, 1);
        ASSERT_EQ(myMicArray[0].N_arraysignals, 4);
    }

    std::string Status() const { return frame->StatusText(ui::kPaneMessage); }
};

TEST_F(ArrayJobCommandsTest, TheLocalisationCommandWritesTheResultsAndShowsThePanels) {
    OpenArray(1.0);
    // Cleared first, so that the ones expected below can only come from the command. They are
    // checked before the wait because the panels open without waiting for the results.
    view->showSoundLocPanel = view->showMusicSpectrogram = view->showDetectedSources = 0;
    OnOfflineSoundLocalization(*view);
    EXPECT_EQ(view->showSoundLocPanel, 1);
    EXPECT_EQ(view->showMusicSpectrogram, 1);
    EXPECT_EQ(view->showDetectedSources, 1);
    WaitForOfflineArrayJobs();
    const MicArray& a = myMicArray[0];
    EXPECT_EQ(a.locRunState.load(), 0);
    EXPECT_EQ(a.soundLocLoaded, 1);
    // rfind with position 0 can match only at the start, so this tests that the file begins with
    // its header line.
    EXPECT_EQ(TempFolder::Read(a.soundlocDir + "rec-soundloc.txt").rfind("time (s)\t", 0), 0u);
}

// With a single channel (or no localisation set up) no command starts a job.
TEST_F(ArrayJobCommandsTest, ASingleChannelArrayStartsNoJob) {
    OpenArray(0.5);
    // Only the count is changed and the four loaded channels stay. It is put back at the end so
    // that TearDown releases the array as it was opened.
    myMicArray[0].N_arraysignals = 1;
    const int before = RegisteredWorkerCount();
    const std::string status = Status();
    OnOfflineSoundLocalization(*view);
    OnOfflineSoundSeparationWhole(*view);
    OnOfflineInterChannelSuppression(*view);
    EXPECT_EQ(RegisteredWorkerCount(), before);
    EXPECT_EQ(icsRunState.load(), 0);
    EXPECT_EQ(Status(), status);
    myMicArray[0].N_arraysignals = 4;
}

// The view's Stop ends each job: its run-state word is cleared and its thread joined.
TEST_F(ArrayJobCommandsTest, StopEndsEveryOfflineJob) {
    // A job that ended by itself would already have cleared its word before the first check, so
    // this recording is longer than those of the other tests.
    OpenArray(4.0);
    struct Job {
        const char* name;
        void (*start)(CKelvoraView&);
        std::atomic<int>* word;
    };
    // Each job has a run-state word of its own: one in the array, one in the beamformer and one
    // global. The jobs run one after the other, each stopped before the next starts.
    const Job jobs[] = {{"localisation", OnOfflineSoundLocalization, &myMicArray[0].locRunState},
                        {"separation", OnOfflineSoundSeparationWhole, &myBeamformer[0].busy},
                        {"suppression", OnOfflineInterChannelSuppression, &icsRunState}};
    for (const Job& job : jobs) {
        job.start(*view);
        EXPECT_NE(job.word->load(), 0) << job.name;  // set before the thread runs
        OnStop(*view);
        EXPECT_EQ(job.word->load(), 0) << job.name;
        EXPECT_EQ(RunningWorkerCount(), 0) << job.name;
    }
}

TEST_F(ArrayJobCommandsTest, TheSuppressionCommandShowsItsProgressUntilTimerEightSeesTheEnd) {
    OpenArray(0.5);
    // A copy is needed because the suppression overwrites the channels in place.
    const std::vector<int16_t> before = myMicArray[0].signals[1];
    OnOfflineInterChannelSuppression(*view);
    EXPECT_EQ(Status(), "Processing inter-channel suppression ...");
    EXPECT_EQ(view->TimerPeriod(kInterChannelTimer), 4000);
    WaitForOfflineArrayJobs();
    EXPECT_EQ(icsRunState.load(), 0);
    EXPECT_NE(myMicArray[0].signals[1], before);
    // Channel j of the array went to analysis record j.
    EXPECT_TRUE(std::equal(myMicArray[0].signals[1].begin(), myMicArray[0].signals[1].end(),
                           myFeatExtr[1].samples.begin()));
    // The timer is fired by hand once the run-state word is 0. This call, not the end of the
    // thread, changes the message and removes the timer, whose period then reads -1.
    view->OnTimer(kInterChannelTimer);
    EXPECT_EQ(Status(), "Inter-channel suppression finished.");
    EXPECT_EQ(view->TimerPeriod(kInterChannelTimer), -1);
}

TEST_F(ArrayJobCommandsTest, ManualMusicSsAveragesTheSelectedBlocks) {
    OpenArray(1.0);
    NoiseCommandWorkers w;  // as the program installs it
    w.averageMusicSpectrum = [](int start, int end) { AverageMusicSpectrum(start, end); };
    SetNoiseCommandWorkers(std::move(w));
    const int L = myMicArray[0].BLOCK_LENGTH;
    // The selection is in samples: from L to 4 L it spans three whole blocks and leaves out the
    // first.
    view->selection.start = L;
    view->selection.end = 4 * L;
    EXPECT_TRUE(frame->RouteCommand(kIdManualMusicSs));
    EXPECT_EQ(myMicArray[0].responseSumState, 2);
    double largest = 0.0;
    for (const std::vector<double>& row : myMicArray[0].responseSum)
        for (double v : row) largest = std::max(largest, v);
    EXPECT_GT(largest, 0.0);
    // The hooks are global, so they are emptied again for the tests that follow.
    SetNoiseCommandWorkers({});
}

// The front end of F12 separates the stretch towards the direction in the
// current signal, and refuses while an offline job holds the beamformer.
TEST_F(ArrayJobCommandsTest, TheSelectionSeparationWritesTheCurrentSignal) {
    OpenArray(2.0);
    nSignal = 1;
    std::vector<int16_t>& rec = myFeatExtr[0].samples;
    // The constant 7 marks untouched samples: any other value afterwards was written by the
    // separation.
    std::fill(rec.begin(), rec.end(), 7);
    ArrayLinks links;
    // A non-zero word stands in for a running job. The call must then return -1 and leave the
    // record alone.
    myBeamformer[0].busy = 2;
    EXPECT_EQ(links.SeparateSoundByDirection(8000, 24000, 0, 0, 0, 0), -1);
    EXPECT_TRUE(std::all_of(rec.begin(), rec.end(), [](int16_t v) { return v == 7; }));
    myBeamformer[0].busy = 0;
    EXPECT_EQ(links.SeparateSoundByDirection(8000, 24000, 0, 0, 0, 0), 0);
    // Only samples 8000 to 23999 may change. The stretches before and after keep their 7s, which
    // catches an offset or an overrun.
    EXPECT_TRUE(std::all_of(rec.begin(), rec.begin() + 8000, [](int16_t v) { return v == 7; }));
    EXPECT_TRUE(
        std::any_of(rec.begin() + 8000, rec.begin() + 24000, [](int16_t v) { return v != 7; }));
    EXPECT_TRUE(std::all_of(rec.begin() + 24000, rec.end(), [](int16_t v) { return v == 7; }));
    EXPECT_EQ(myBeamformer[0].busy.load(), 0);
}

// Interval detection by its menu id: a new current tier of the intervals with a
// source at the direction selected on the map, shown with the label tiers.
TEST_F(ArrayJobCommandsTest, IntervalDetectionMakesTheCurrentTierOfTheSourcesIntervals) {
    OpenArray(2.0);
    MicArray& a = myMicArray[0];
    const int blocks = a.nstotal / a.BLOCK_LENGTH;
    // The expected interval ends at block 6, so the recording must reach beyond it.
    ASSERT_GE(blocks, 8);
    // Block 4 becomes the only one with a source, and its direction equals the one clicked on the
    // map.
    std::fill(a.sourceCount.begin(), a.sourceCount.end(), 0);
    a.sourceCount[4] = 1;
    a.azimuth[4][0] = 300;
    a.elevation[4][0] = 150;
    clickAzimuth[0] = 300;
    clickElevation[0] = 150;
    const int tiers = nLabelTiers;
    view->showLabelTiers = 0;
    EXPECT_TRUE(frame->RouteCommand(kIdOfflineSoundIntervalDetection));
    ASSERT_EQ(nLabelTiers, tiers + 1);
    EXPECT_EQ(curLabelTier, tiers);
    const LabelTier& t = labelTiers[curLabelTier];
    ASSERT_EQ(t.nLabels, 1);
    const double block = a.BLOCK_LENGTH / static_cast<double>(myFeatExtr[0].sampfreq);
    // The single hit in block 4 gives an interval from block 2 to block 6, wider than the block
    // itself.
    EXPECT_NEAR(t.ti[0], 2 * block, 1e-4);
    EXPECT_NEAR(t.tf[0], 6 * block, 1e-4);
    EXPECT_EQ(t.text1[0], a.baseName);
    EXPECT_EQ(a.baseName, "rec");
    EXPECT_EQ(view->showLabelTiers, 1);
}

// Without a loaded array the two commands change nothing.
TEST_F(ArrayJobCommandsTest, WithoutAnArrayTheHumanAndIntervalCommandsDoNothing) {
    const int tiers = nLabelTiers;
    // With the beamformer free, only the missing array can be what holds the commands back. They
    // still count as handled, so RouteCommand returns true.
    myBeamformer[0].busy = 0;
    EXPECT_TRUE(frame->RouteCommand(kIdOfflineSoundIntervalDetection));
    EXPECT_TRUE(frame->RouteCommand(kIdSoundSeparationHuman));
    EXPECT_EQ(nLabelTiers, tiers);
    EXPECT_FALSE(myBeamformer[0].Allocated());
}

}  // namespace
}  // namespace kelvora
