// The analysis commands of the view: frame feature extraction in worker
// threads, the segmentation files and tiers, the per-segment commands and the
// wave lists.
#include "view/commands/analysis_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "analysis/segment/utterance_segmentation_file.h"
#include "analysis/workers/extraction_threads.h"
#include "array/core/mic_array.h"
#include "base/worker_registry.h"
#include "paint/state/view_globals.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "view/list_job_wait.h"
#include "view/view_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Frames lie 160 samples apart at this rate, so frame k stands for k * 0.010 s in the expected
// files below.
constexpr float kAnalysisRate = 16000.0f;

// A sine of `hz` at 16 kHz and amplitude 8000 from sample `from` to `to`
// (exclusive), silence elsewhere.
void FillTone(FeatExtr& rec, int n, float hz, int from, int to) {
    // Comes first because nframes is divided by the frame shift of this geometry: 16000 samples
    // make 100 frames.
    SetAnalysisGeometry(rec, kAnalysisRate);
    rec.nChannels = 1;
    rec.nstotal = n;
    rec.nframes = n / rec.frameshift;
    ResizeSignalBuffers(rec, n);
    // The second bound keeps a tone that is asked to run past the signal inside the buffer; from
    // equal to to writes no tone at all.
    for (int i = from; i < to && i < n; ++i) {
        rec.samples[static_cast<size_t>(i)] =
            static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * hz * i / kAnalysisRate));
    }
}

// A record sized for `codes` frames whose frame states are the codes.
std::unique_ptr<FeatExtr> StateRecord(const std::vector<int16_t>& codes, const std::string& dir,
                                      const std::string& base) {
    auto rec = std::make_unique<FeatExtr>();
    SetAnalysisGeometry(*rec, kAnalysisRate);
    // Half a frame shift more than the whole frames, so 12 codes give 12 * 160 + 80 = 2000
    // samples. Tests that check where the last segment ends set nstotal themselves.
    rec->nstotal = static_cast<int>(codes.size()) * rec->frameshift + 80;
    rec->nframes = static_cast<int>(codes.size());
    rec->frameState = codes;
    rec->wavDir = dir;
    rec->wavBase = base;
    return rec;
}

// The commands work on process-wide state: the records, label tiers, microphone array and
// paramDir. SetUp saves or presets what the tests rely on and TearDown clears it again; a test
// that touches another global has to restore it as well, or the result of later tests depends on
// their order.
class AnalysisCommandsTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        testing::ResetOpenedRecords();
        ui::InstallResponder(&responder);
        nSignal = 1;
        // This spin holds the analysis window in milliseconds. A test that needs another length
        // sets it after SetUp and before it sends the command.
        view->PanelSpin(1410).SetRange(80, 4);
        view->PanelSpin(1410).SetPos(32);
        savedParamDir = paramDir;
        paramDir = tmp.Path();
        savedFolder = fs::current_path();
    }
    void TearDown() override {
        // All records are told to stop before the first join, so the threads wind down side by
        // side. The joins come before the records are cleared because a running thread still works
        // on them, and stopRequest drops back to 0 only afterwards, so no thread can miss it.
        for (int k = 0; k < 4; ++k) {
            myFeatExtr[k].stopRequest = 1;
        }
        for (WorkerId id : view->extractionThreads) JoinWorker(id);
        // The responder is a member of this fixture and dies with it, so it must no longer be
        // installed by then.
        ui::InstallResponder(nullptr);
        for (LabelTier& tier : labelTiers) tier = LabelTier{};
        nLabelTiers = 0;
        curLabelTier = 0;
        for (int k = 0; k < 4; ++k) {
            FeatExtr& rec = myFeatExtr[k];
            rec.stopRequest = 0;
            rec.busy = 0;
            rec.nChannels = 0;
            rec.nstotal = 0;
            // Extraction sets these states to 1; a value left over would make the next test's
            // recording look as if its features were already there.
            rec.options.f0candState = rec.options.rmsState = rec.options.parcorState = 0;
        }
        myMicArray.Destroy();
        numArrays = curArray = 0;
        globalStartTime = 0.0;
        paramDir = savedParamDir;
        // A file dialog makes the chosen file's folder the current one.
        fs::current_path(savedFolder);
        // Runs last because the steps above still use the view, for instance its list of
        // extraction threads.
        ViewTest::TearDown();
    }
    void Command(int id) {
        // A failing ASSERT returns from this helper only, so the calling test carries on with its
        // own checks and clean-up.
        ASSERT_TRUE(view->Commands().Dispatch(id)) << id;
        testing::WaitForListJob();  // a list job runs on a thread of its own
    }
    std::string Status() const { return frame->StatusText(ui::kPaneMessage); }

    TempFolder tmp;
    ui::ScriptedResponder responder;
    std::string savedParamDir;
    fs::path savedFolder;
};

// The length is ms * fs / 1000, rounded: 32 * 44.1 = 1411.2 gives 1411. The 220.5 case tells the
// rule apart from truncation and from rounding halves to even, which would both give 220.
TEST(AnalysisFrameLength, RoundsTheSpinTimesTheRateHalfAwayFromZero) {
    const struct {
        int ms;
        float fs;
        short samples;
    } cases[] = {{32, 16000.0f, 512},
                 {32, 44100.0f, 1411},
                 {4, 16000.0f, 64},
                 {80, 22050.0f, 1764},
                 {10, 22050.0f, 221}};  // 220.5 rounds up
    for (const auto& c : cases) {
        EXPECT_EQ(AnalysisFrameLength(c.ms, c.fs), c.samples) << c.ms << " ms at " << c.fs;
    }
}

TEST_F(AnalysisCommandsTest, WithoutARecordingExtractionAsksForOne) {
    // The answer is queued beforehand because the command asks its question while it runs.
    responder.AnswerButton(ui::kIdOk);
    Command(kIdFrameFeatureExtraction);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "No waveforms opened for Feature Extraction!");
    EXPECT_TRUE(view->extractionThreads.empty());
    EXPECT_LT(view->TimerPeriod(kExtractionTimer), 0);  // not running
}

TEST_F(AnalysisCommandsTest, InteractiveExtractionReturnsWhileItsThreadRuns) {
    FeatExtr& rec = myFeatExtr[0];
    // A minute of signal keeps the thread busy while the checks below run; with a short one it
    // could be finished before WorkerRunning is asked.
    FillTone(rec, 60 * 16000, 200.0f, 0, 60 * 16000);
    rec.paramOutDir = tmp.Path();
    rec.wavBase = "long";
    // 4 ms at 16 kHz are the 64 samples expected in f0WindowSetting.
    view->PanelSpin(1410).SetPos(4);
    Command(kIdFrameFeatureExtraction);

    ASSERT_EQ(view->extractionThreads.size(), 1u);
    const WorkerId id = view->extractionThreads[0];
    EXPECT_TRUE(WorkerRunning(id));
    EXPECT_EQ(rec.busy, 1);
    EXPECT_EQ(rec.analysis.mode, 2);
    EXPECT_EQ(rec.options.f0WindowSetting, 64);
    EXPECT_EQ(rec.options.f0candState, 1);
    EXPECT_EQ(rec.options.rmsState, 1);
    EXPECT_EQ(rec.options.parcorState, 1);
    EXPECT_EQ(view->TimerPeriod(kExtractionTimer), 6000);
    EXPECT_EQ(view->TimerPeriod(kWorkerEndTimer), 250);  // ends it once the thread is done
    EXPECT_EQ(Status(), "Calculating parameters ...");
    // 960000 samples / 160 = 6000 frames. The track must have been sized before the command
    // returned, since the thread may still be filling it; a longer track is accepted too.
    EXPECT_GE(static_cast<int>(rec.power.size()), 6000);

    // Pressed again while the thread works: nothing starts.
    Command(kIdFrameFeatureExtraction);
    ASSERT_EQ(view->extractionThreads.size(), 1u);
    // The same id proves that the first thread was kept, not ended and replaced by a new one.
    EXPECT_EQ(view->extractionThreads[0], id);
    EXPECT_EQ(Status(), "Feature extraction is still running.");
    EXPECT_EQ(RunningWorkerCount(), 1);

    // Without the request the join would wait until the whole minute has been analysed. That busy
    // is 0 afterwards shows that a stopped thread also releases its record.
    rec.stopRequest = 1;
    JoinWorker(id);
    EXPECT_EQ(rec.busy, 0);
}

TEST_F(AnalysisCommandsTest, ListModeReturnsOnceTheParameterFilesAreWritten) {
    FeatExtr& rec = myFeatExtr[0];
    FillTone(rec, 16000, 300.0f, 4000, 12000);
    rec.paramOutDir = tmp.Path();
    rec.wavBase = "short";
    // This flag selects the list behaviour, in which the command needs no one to answer a dialog.
    // It is lowered right after the command because it belongs to the view, not to the call.
    view->noFileDialog = 1;
    Command(kIdFrameFeatureExtraction);
    view->noFileDialog = 0;
    EXPECT_EQ(rec.busy, 0);
    EXPECT_TRUE(fs::exists(tmp / "short-config.txt"));
    // The id of the finished thread stays in the list. One entry that no longer runs therefore
    // shows that a worker was used and had ended by the time Command came back.
    ASSERT_EQ(view->extractionThreads.size(), 1u);
    EXPECT_FALSE(WorkerRunning(view->extractionThreads[0]));
}

TEST_F(AnalysisCommandsTest, ArrayChannelsAreExtractedEachInItsOwnThread) {
    myMicArray.Construct();
    numArrays = 1;
    curArray = 0;
    myMicArray[0].signals.assign(2, std::vector<int16_t>(16000, 0));
    // Two different pitches, so that tracks swapped or shared between the threads would show up.
    // The last check of the test makes sure that the two pitch tracks really differ.
    const float tones[2] = {150.0f, 260.0f};
    for (int k = 0; k < 2; ++k) {
        FeatExtr& rec = myFeatExtr[k];
        FillTone(rec, 16000, tones[k], 2000, 14000);
        rec.paramOutDir = tmp.Path();
        rec.wavBase = "ch" + std::to_string(k);
    }
    Command(kIdFrameFeatureExtraction);
    ASSERT_EQ(view->extractionThreads.size(), 2u);
    // The tracks may be read only after the join; until then the workers can still be writing
    // them.
    for (WorkerId id : view->extractionThreads) JoinWorker(id);

    for (int k = 0; k < 2; ++k) {
        FeatExtr& rec = myFeatExtr[k];
        EXPECT_EQ(rec.busy, 0);
        // Tracks sized by an earlier recording may hold more frames.
        const auto frames = [&rec](const FrameTrack& t) {
            return FrameTrack(t.begin(), t.begin() + rec.nframes);
        };
        // These are copies because the second run below writes its results into the same tracks of
        // the same record.
        const FrameTrack power = frames(rec.power);
        const FrameTrack lag = frames(rec.f0cand[0]);
        const FrameTrack k1 = frames(rec.parcor[1]);
        // The same record extracted alone, on this thread.
        ResizeFrameArrays(rec, rec.nframes);
        // The command gives an interactive run mode 2, so the reference run uses it too; another
        // mode could do different work and make the comparison meaningless.
        rec.analysis.mode = 2;
        FrameFeatureExtractionThread(k);
        EXPECT_EQ(frames(rec.power), power) << k;
        EXPECT_EQ(frames(rec.f0cand[0]), lag) << k;
        EXPECT_EQ(frames(rec.parcor[1]), k1) << k;
    }
    EXPECT_NE(myFeatExtr[0].f0cand[0], myFeatExtr[1].f0cand[0]);
}

TEST(UtteranceSegmentationFile, UndatedHasNoGlobalTimes) {
    TempFolder tmp;
    // Frames 3..5 inside, then an utterance open at the last scanned frame.
    auto rec = StateRecord({0, 0, 0, 9, 9, 6, 2, 0, 9, 9, 9, 9}, "/rec/", "a");
    const std::string path = tmp / "a-autoseg.ctr";
    // The state rises at frame 3, which gives 0.030, and has fallen to 2 at frame 6, which gives
    // 0.060; the 6 at frame 5 still counts as inside. The utterance from frame 8 has no end, so
    // its tf is -1. A global start of 0.0 means undated: both global columns are -1 and no
    // #globaltime line is written.
    ASSERT_EQ(WriteUtteranceSegmentation(path, *rec, 12, 0.0, "/rec/"), 0);
    EXPECT_EQ(TempFolder::Read(path),
              "/rec/\tti\ttf\t\t\tglobal_ti\tglobal_tf\n"
              "a\t0.030\t0.060\t\t\t-1\t-1\n"
              "a\t0.080\t-1\t\t\t-1\t-1\n");
}

TEST(UtteranceSegmentationFile, DatedAddsTheGlobalStart) {
    TempFolder tmp;
    auto rec = StateRecord({0, 0, 0, 9, 9, 6, 2, 0, 9, 9, 9, 9}, "/rec/", "a");
    const std::string path = tmp / "a-autoseg.ctr";
    // The same states with a date: 1000.5 + 0.030 = 1000.530. The open utterance is written
    // differently here: its tf cell is empty and the -1 stands under global_tf, whereas the
    // undated file has -1 in tf as well.
    ASSERT_EQ(WriteUtteranceSegmentation(path, *rec, 12, 1000.5, "/rec/"), 0);
    EXPECT_EQ(TempFolder::Read(path),
              "#globaltime\t1000.5000\n"
              "/rec/\tti\ttf\t\t\tglobal_ti\tglobal_tf\n"
              "a\t0.030\t0.060\t\t\t1000.530\t1000.560\n"
              "a\t0.080\t\t\t\t1000.580\t-1\n");
}

TEST(UtteranceSegmentationFile, AClosedLastUtteranceAndAMissingFolder) {
    TempFolder tmp;
    // The last frame is not scanned: the utterance of frames 1..3 is the only one.
    auto rec = StateRecord({0, 9, 9, 9, 0, 0, 9}, "/rec/", "b");
    const std::string path = tmp / "b.ctr";
    // The state is up from frame 1 and down again at frame 4, hence 0.010 to 0.040. The 9 in frame
    // 6 would open a second utterance if it were scanned.
    ASSERT_EQ(WriteUtteranceSegmentation(path, *rec, 7, 0.0, "/rec/"), 0);
    EXPECT_EQ(TempFolder::Read(path),
              "/rec/\tti\ttf\t\t\tglobal_ti\tglobal_tf\n"
              "b\t0.010\t0.040\t\t\t-1\t-1\n");
    // A missing folder is not created; the writer reports the failure with 1, which the
    // segmentation command has to turn into a message.
    EXPECT_EQ(WriteUtteranceSegmentation(tmp / "missing/b.ctr", *rec, 7, 0.0, "/rec/"), 1);
}

TEST(SyllableSegmentationFile, BoundariesAtRisesAndFallsButNotAtFive) {
    TempFolder tmp;
    // A rise at 1; 6 -> 5 -> 4 is no fall; a rise at 5 and a fall at 6.
    auto rec = StateRecord({4, 6, 6, 5, 4, 6, 6, 4, 4, 4}, "", "s");
    // The last row ends with the signal, not with a frame: 1700 / 16000 = 0.10625 is printed as
    // 0.106, while ten whole frames would give 0.100.
    rec->nstotal = 1700;  // 0.10625 s
    const std::string path = tmp / "s-syllseg.ctr";
    // A rise is timed at its first high frame and a fall at the last high frame before the drop.
    // The states 6, 6, 4 at frames 5 to 7 thus give boundaries at 0.050 and 0.060, not at 0.070.
    ASSERT_EQ(WriteSyllableSegmentation(path, *rec, 10), 0);
    EXPECT_EQ(TempFolder::Read(path),
              "syllsegm\t0.000\t0.010\t\n"
              "syllsegm\t0.010\t0.050\t\n"
              "syllsegm\t0.050\t0.060\t\n"
              "syllsegm\t0.060\t0.106\t\n");
}

TEST(SyllableSegmentationFile, SpectralChangeMarksWithFourDecimals) {
    TempFolder tmp;
    auto rec = StateRecord(std::vector<int16_t>(8, 0), "", "s");
    // The 10s at frames 2 and 5 give the boundaries 0.0200 and 0.0500, while the 9 at frame 4
    // gives none, which pins the threshold between the two values.
    rec->specPeaks = {0, 0, 10, 0, 9, 10, 0, 10};  // the last frame is not scanned
    // 1280 / 16000 = 0.08 s, the end of the last row.
    rec->nstotal = 1280;
    const std::string path = tmp / "s.ctr";
    ASSERT_EQ(WriteSpectralChangeSegmentation(path, *rec, 8), 0);
    EXPECT_EQ(TempFolder::Read(path),
              "syllsegm\t0.0000\t0.0200\t\n"
              "syllsegm\t0.0200\t0.0500\t\n"
              "syllsegm\t0.0500\t0.0800\t\n");
}

// Record 0: 1 s of silence, 1 s of a 300 Hz tone, 1 s of silence, named
// "st" in `folder`, with its frame features extracted.
FeatExtr& ExtractedToneRecord(const std::string& folder) {
    FeatExtr& rec = myFeatExtr[0];
    FillTone(rec, 48000, 300.0f, 16000, 32000);
    rec.wavDir = folder;
    rec.wavBase = "st";
    // The tracks must have room for all 300 frames before the extraction fills them.
    ResizeFrameArrays(rec, rec.nframes);
    rec.analysis.mode = 0;
    // Runs on the calling thread, so the features are complete when this function returns and a
    // test can send its command at once, with no worker to join.
    ExtractFrameFeatures(rec, rec.samples, rec.nstotal);
    MarkExtractedFamiliesValid(rec.options);
    return rec;
}

// Runs `body` with `folder` as the current folder.
template <class F>
void InFolder(const std::string& folder, F body) {
    // An ASSERT that fails inside body returns from body only, so the former folder still comes
    // back.
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    body();
    fs::current_path(saved);
}

TEST_F(AnalysisCommandsTest, UtteranceSegmentationOpensATierAroundTheTone) {
    ExtractedToneRecord(tmp.Path());
    Command(kIdUtteranceSegmentation);
    EXPECT_TRUE(fs::exists(tmp / "st-autoseg.ctr"));
    EXPECT_EQ(view->showUtteranceStates, 1);
    ASSERT_EQ(nLabelTiers, 1);
    const LabelTier& tier = labelTiers[0];
    ASSERT_EQ(tier.nLabels, 1);
    // The tone lies from 1.0 to 2.0 s. The utterance has to contain all of it and may reach up to
    // 0.3 s further on either side, so the test does not depend on the exact frame at which the
    // detector switches.
    EXPECT_GE(tier.ti[0], 0.7f);
    EXPECT_LE(tier.ti[0], 1.0f);
    EXPECT_GE(tier.tf[0], 2.0f);
    EXPECT_LE(tier.tf[0], 2.3f);
}

TEST_F(AnalysisCommandsTest, SegmentationWithoutARecordingOrAWritableFolder) {
    Command(kIdUtteranceSegmentation);
    EXPECT_EQ(Status(), "No waveform opened for automatic utterance segmentation!");
    // Emptied so that the next check sees the message of the second command and not what the first
    // one left.
    frame->SetStatusText(ui::kPaneMessage, "");
    Command(kIdFixUtteranceSegmentation);
    EXPECT_EQ(Status(), "No waveform opened for automatic utterance segmentation!");
    EXPECT_TRUE(responder.Questions().empty());

    // The recording's folder does not exist, so the segmentation file cannot be written. The
    // command must then stop before it opens a tier or switches on the display of the states.
    ExtractedToneRecord(tmp / "missing/");
    responder.AnswerButton(ui::kIdOk);
    Command(kIdUtteranceSegmentation);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "Can't save utterance segmentation file!!");
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(view->showUtteranceStates, 0);
}

TEST_F(AnalysisCommandsTest, SyllableSegmentationReadsItsFileIntoTheNextTier) {
    // This folder is not created, so the command would fail if it tried to write beside the
    // recording.
    ExtractedToneRecord(tmp / "rec/");
    nLabelTiers = 1;
    // An occupied tier 0 forces the result into tier 1, which must also become the current one.
    labelTiers[0].CreateNew("other", tmp.Path(), 0.0, 10);
    InFolder(tmp.Path(), [&] { Command(kIdSyllableSegmentation); });
    // The file lands in the current folder, not the recording's.
    EXPECT_TRUE(fs::exists(tmp / "st-syllseg.ctr"));
    ASSERT_EQ(nLabelTiers, 2);
    EXPECT_EQ(curLabelTier, 1);
    EXPECT_EQ(view->selectedSegment, 0);
    EXPECT_EQ(view->showEditPanels, 1);
    const LabelTier& tier = labelTiers[1];
    ASSERT_GE(tier.nLabels, 2);
    EXPECT_EQ(tier.ti[0], 0.0f);
    // 48000 samples / 16000 = 3 s: the rows cover the recording without a gap at either end.
    EXPECT_NEAR(tier.tf[tier.nLabels - 1], 3.0f, 0.001f);
}

TEST_F(AnalysisCommandsTest, LastSyllableToneFillsATierAsLongAsTheCurrentOne) {
    // The 5000 segments of 0.01 s end at 50 s, so all of them lie inside this 60 s signal.
    FeatExtr& rec = myFeatExtr[0];
    FillTone(rec, 60 * 16000, 200.0f, 0, 60 * 16000);
    rec.wavBase = "long";
    ResizeFrameArrays(rec, rec.nframes);
    LabelTier& current = labelTiers[0];
    current.Allocate(kReadTierCapacity);
    constexpr int kSegments = 5000;
    for (int i = 0; i < kSegments; ++i) {
        const float t = 0.01f * static_cast<float>(i);
        current.InsertLabel(t, t + 0.01f, i, "long");
        current.text1[static_cast<size_t>(i)] = "a";
    }
    nLabelTiers = 1;
    curLabelTier = 0;
    Command(kIdProcessLastSyllableTone);
    ASSERT_EQ(nLabelTiers, 2);
    const LabelTier& target = labelTiers[1];
    EXPECT_EQ(target.baseName, "long-ls-new");
    // The new tier must be sized by the tier it copies. The checks on the last index, 4999, then
    // show that the copy reached the end and kept text and file name together.
    EXPECT_GE(target.capacity, kSegments);
    ASSERT_EQ(target.nLabels, kSegments);
    EXPECT_EQ(target.text1[kSegments - 1], "a");
    EXPECT_EQ(target.filebase[kSegments - 1], "long");
}

TEST_F(AnalysisCommandsTest, CommandsThatAddATierRefuseAThirtyThirdOne) {
    ExtractedToneRecord(tmp.Path());
    // Only the count is raised; the commands have to refuse by the count alone, before they touch
    // a tier.
    nLabelTiers = kLabelTierCount;
    curLabelTier = 0;
    for (int id : {kIdSyllableSegmentation, kIdProcessLastSyllableTone}) {
        InFolder(tmp.Path(), [&] { Command(id); });
        EXPECT_EQ(nLabelTiers, kLabelTierCount) << id;
        EXPECT_EQ(Status(), "No more label tiers can be opened.") << id;
    }
    // The refusal must come before the segmentation file is written. InFolder makes tmp the
    // current folder, so a file written too early would be found here.
    EXPECT_FALSE(fs::exists(tmp / "st-syllseg.ctr"));
}

TEST(ReadWaveList, FolderLineAndEntries) {
    TempFolder tmp;
    const struct {
        const char* text;
        WaveListFolder rule;
        std::vector<std::string> waves;  // "@" stands for the list's folder
    } cases[] = {
        {"D\nst\n\nx.WAV\ny.wav\n",
         WaveListFolder::kFirstLine,
         {"D/st.wav", "D/x.WAV.wav", "D/y.wav"}},
        {"D\\\r\nst\r\n", WaveListFolder::kFirstLine, {"D\\st.wav"}},
        {"a.raw\nst\n", WaveListFolder::kFirstLine, {"a.raw/st.wav"}},
        {"a.raw\nst\n", WaveListFolder::kFirstLineOrList, {"@a.raw.wav", "@st.wav"}},
        {"b.wav\n", WaveListFolder::kFirstLineOrList, {"@b.wav"}},
        {"D/\nb.wav\n", WaveListFolder::kFirstLineOrList, {"D/b.wav"}},
    };
    // The expected paths show the rules: blank lines and a trailing carriage return are dropped, a
    // separator is added to a folder that has none, and ".wav" is appended unless the entry
    // already ends so in lower case, hence "x.WAV.wav". With kFirstLineOrList a first line such as
    // "a.raw" is an entry beside the list, while "D/" still names a folder.
    for (const auto& c : cases) {
        const std::string path = tmp.Write("list.txt", c.text);
        WaveList list;
        ASSERT_TRUE(ReadWaveList(path, c.rule, list)) << c.text;
        std::vector<std::string> expected;
        for (std::string w : c.waves) {
            // Path() ends with "/", so "@b.wav" becomes the temporary folder followed by b.wav.
            if (w[0] == '@') w = tmp.Path() + w.substr(1);
            expected.push_back(w);
        }
        EXPECT_EQ(list.waves, expected) << c.text;
    }
    WaveList list;
    EXPECT_FALSE(ReadWaveList(tmp / "none.txt", WaveListFolder::kFirstLine, list));
}

class AnalysisListTest : public AnalysisCommandsTest {
  protected:
    void SetUp() override {
        AnalysisCommandsTest::SetUp();
        fs::create_directories(tmp / "D");
        fs::create_directories(tmp / "param");
        // The base SetUp has saved the former paramDir by now, so the base TearDown undoes this
        // change too.
        paramDir = tmp / "param/";
        // The command goes through the shell; the quotes keep a temporary path with spaces in one
        // piece.
        const std::string sox =
            "sox -n -r 16000 -b 16 '" + tmp.Path() + "D/st.wav' synth 1 sine 300";
        ASSERT_EQ(std::system(sox.c_str()), 0);
    }
    // Runs a list command on a list file with the given text.
    void RunList(int id, const std::string& text) {
        // Answers are queued in the order of the questions: first the list file, then the message
        // at the end.
        responder.AnswerFile(tmp.Write("list.txt", text));
        responder.AnswerButton(ui::kIdOk);
        Command(id);
    }
    std::string LastQuestion() const {
        const auto asked = responder.Questions();
        // With no question asked this gives an empty text, so a comparison fails cleanly instead
        // of calling back() on an empty list.
        return asked.empty() ? std::string() : asked.back().text;
    }
};

TEST_F(AnalysisListTest, ListExtractionRecordsUnreadableWavesAndGoesOn) {
    // The unreadable entry stands before the good one, so st-config.txt can exist only if the
    // command went on after the failure.
    RunList(kIdBatchFrameParameters, tmp.Path() + "D\ngone\nst\n");
    EXPECT_EQ(LastQuestion(), "List's parameter calculation finished!");
    EXPECT_EQ(TempFolder::Read(tmp / "param/errorlist.txt"), tmp.Path() + "D/gone.wav\n");
    EXPECT_TRUE(fs::exists(tmp / "param/st-config.txt"));
    EXPECT_EQ(myFeatExtr[0].analysis.mode, 0);
    EXPECT_EQ(myFeatExtr[0].options.f0candState, 1);
}

TEST_F(AnalysisListTest, BestPathAppendsToTheErrorListAndTakesAWaveOnTheFirstLine) {
    // Stands for the log of an earlier run. It must survive with the new entry below it, whereas
    // the list extraction above is expected to leave nothing but its own entry.
    tmp.Write("param/errorlist.txt", "earlier\n");
    tmp.Write("D/list.txt", "");
    // The list lies in D: its first line is an entry there.
    responder.AnswerFile(tmp.Write("D/list.txt", "st.wav\ngone\n"));
    responder.AnswerButton(ui::kIdOk);
    Command(kIdBatchBestPath);
    EXPECT_EQ(LastQuestion(), "List's best path processing finished!");
    EXPECT_EQ(TempFolder::Read(tmp / "param/errorlist.txt"),
              "earlier\n" + tmp.Path() + "D/gone.wav\n");
    // Saved whether or not stored parameters were found.
    EXPECT_TRUE(fs::exists(tmp / "param/st-config.txt"));
}

TEST_F(AnalysisCommandsTest, EyeBlinksWithoutFaceDataOnlySaySo) {
    Command(kIdSegmentEyeBlink);
    EXPECT_EQ(Status(), "No face data available for automatic eye blink segmentation!");
    EXPECT_EQ(nLabelTiers, 0);
}

TEST_F(AnalysisCommandsTest, SegmentFeatureExtractionWorksPerSegmentOnlyWhileItRuns) {
    FeatExtr& rec = ExtractedToneRecord(tmp.Path());
    LabelTier& tier = labelTiers[0];
    tier.CreateNew("st", tmp.Path(), 0.0, 10);
    // The segment covers exactly the second in which the tone sounds, so there is a signal to
    // measure.
    tier.InsertLabel(1.0f, 2.0f, 0, "st");
    tier.text1[0] = "a";
    nLabelTiers = 1;
    curLabelTier = 0;
    view->noFileDialog = 1;  // the tier goes to "output-param.ctr" in the current folder
    // Set to a known value so that the check at the end can tell that the command puts the paint
    // reason back.
    view->paintReason = kPaintDrawingEntry;
    // Drops the calls recorded so far, so the last one found below was made by this command.
    links->calls.clear();
    InFolder(tmp.Path(), [&] { Command(kIdSegmentFeatureExtraction); });
    view->noFileDialog = 0;
    // Per-segment mode must be off again, or a later extraction of the whole record would still
    // run in it.
    EXPECT_EQ(rec.options.perSegmentMode, 0);
    const auto& vq = tier.vqFeatures[0];
    EXPECT_TRUE(std::any_of(vq.begin(), vq.end(), [](int16_t v) { return v != -10000; }));
    EXPECT_TRUE(fs::exists(tmp / "output-param.ctr"));
    EXPECT_EQ(view->paintReason, kPaintDrawingEntry);
    ASSERT_FALSE(links->calls.empty());
    EXPECT_EQ(links->calls.back(), "panels 442");
}

TEST_F(AnalysisCommandsTest, SaveCurrentFrameNamesItsFileByTheCursorOverAHundred) {
    Command(kIdSaveCurrentFrame);
    EXPECT_EQ(Status(), "No waveform opened for saving frame feature!");

    FeatExtr& rec = myFeatExtr[0];
    // An empty range writes no tone; the file is then checked for a silent frame.
    FillTone(rec, 16000, 300.0f, 0, 0);
    rec.wavBase = "st";
    std::fill(std::begin(rec.analysis.f0Frame), std::end(rec.analysis.f0Frame), 0.0);
    // 12345 / 100 = 123.45, written with three decimals in the file name and with two in the first
    // line of the file.
    view->cursorSample = 12345;
    Command(kIdSaveCurrentFrame);
    const std::string text = TempFolder::Read(tmp / "st-123.450-frm.txt");
    // Without energy in the frame the ratio is written as -90 dB.
    EXPECT_EQ(text.substr(0, 10), "st\t123.45\n");
    EXPECT_NE(text.find("\t-90.00\n"), std::string::npos);
    // Two blocks of framelength rows, each closed by an empty line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 2 * (rec.framelength + 1));
}

}  // namespace
}  // namespace kelvora
