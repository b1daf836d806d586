/*
 * Checks opening a recording through the view's commands: by dialog, without one, as next or
 * previous in time, as a second wave and from a list. The waves are real files made by sox, and
 * dialogs take their answers from the scripted responder in the order they were given. An opening
 * first writes the workspace of the recording left, then asks for a path, closes the label tiers,
 * reads record 0 and sets up view, selection and panels; with loading switched on, a worker then
 * goes on with the parameters. Tests that start such a worker have to join it before they look at
 * what it may still use.
 */
#include "view/window/open_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "base/ui_codes.h"
#include "base/worker_registry.h"
#include "platform/sys/files.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "support/time_zone.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

using testing::OpenWaveTest;
using testing::TempFolder;
using testing::TimeZone;

// Also expected where the name does hold a stamp but the previous recording would lie before 1970.
constexpr char kNoStamp[] =
    "Can't open next or previous: the recording's name holds no time stamp.";

// The samples of a wave as a fresh record reads them.
std::vector<int16_t> SamplesOfFile(const std::string& path) {
    auto rec = std::make_unique<FeatExtr>();
    EXPECT_EQ(rec->ReadWaveFile(path, false, 0), 0) << path;
    // The buffer may be longer than the recording, so it is cut to nstotal.
    return std::vector<int16_t>(rec->samples.begin(), rec->samples.begin() + rec->nstotal);
}

// Only the first dialog has an answer. Opening a wave leads on to the label files with its base
// name, and cancelling that second dialog must not undo the wave.
TEST_F(OpenWaveTest, ChosenWaveOpensWithTheDialogOfWaveFilesAndItsPathAsTitle) {
    const std::string a = Sox("a.wav", "synth 1 sine 300");
    myFeatExtr[0].wavDir = data_.Path();
    responder.AnswerFile(a);
    ASSERT_TRUE(frame->RouteCommand(kIdOpenWave));
    // The wave's dialog, then the one of its label files (cancelled).
    ASSERT_EQ(responder.Questions().size(), 2u);
    EXPECT_EQ(responder.Questions()[1].initialName, "a*.ctr");
    const ui::Question q = responder.Questions()[0];
    EXPECT_EQ(q.kind, ui::Question::Kind::kFileOpen);
    EXPECT_EQ(q.filter, "wave file (*.wav,*.raw)|*.WAV;*.RAW|All files(*,*)|*.*||");
    EXPECT_EQ(q.initialFolder, data_.Path());  // no "[initwavdir]": the recording's folder
    const FeatExtr& rec = myFeatExtr[0];
    EXPECT_EQ(rec.nChannels, 1);
    EXPECT_EQ(rec.nstotal, 16000);
    EXPECT_EQ(rec.wavBase, "a");
    EXPECT_EQ(frame->GetWindowText(), a);
    EXPECT_EQ(view->showWaveform, 1);
    EXPECT_EQ(view->showLabelTiers, 1);
    EXPECT_EQ(view->paintReason, kPaintAfterLayout);
    EXPECT_EQ(view->TimerPeriod(3), -1);  // nothing is loading
    EXPECT_EQ(nSignal, 1);
}

// A configured folder that does not exist is passed over for the folder of the recording. The
// working folder must be the same after the cancelled dialog.
TEST_F(OpenWaveTest, InitialFolderIsTheConfiguredOneOnlyWhenItExists) {
    TempFolder waves;
    const std::filesystem::path before = std::filesystem::current_path();
    struct Case {
        std::string setting, folder;
    } cases[] = {{waves.Path(), waves.Path()}, {waves.Path() + "missing/", data_.Path()}};
    for (const Case& c : cases) {
        Configure("[load parameters]\n0\n[initwavdir]\n" + c.setting + "\n");
        myFeatExtr[0].wavDir = data_.Path();
        responder.AnswerCancel();
        ASSERT_TRUE(frame->RouteCommand(kIdOpenWave));
        EXPECT_EQ(responder.Questions().back().initialFolder, c.folder) << c.setting;
        EXPECT_EQ(std::filesystem::current_path(), before);
    }
}

// The workspace is written before the dialog is shown, so even a cancelled command leaves it. It
// holds the base name, then the view's start and end and the selection's start and end. Tiers are
// closed only after a path is chosen, hence no save question for the modified tier.
TEST_F(OpenWaveTest, CancelWritesTheOldWorkspaceAndChangesNothingElse) {
    OpenWithoutDialog(Sox("a.wav", "synth 1 sine 300"));
    MakeTier(0, "a-text", data_.Path());
    nLabelTiers = 1;
    view->viewStart = 100;
    view->viewEnd = 900;
    view->selection.start = 200;
    view->selection.end = 300;
    responder.AnswerCancel();
    ASSERT_TRUE(frame->RouteCommand(kIdOpenWave));
    EXPECT_EQ(TempFolder::Read(Workspace("a")), "a\n100\t900\t200\t300\n");
    EXPECT_EQ(nLabelTiers, 1);
    EXPECT_EQ(myFeatExtr[0].nChannels, 1);
    EXPECT_EQ(responder.Questions().size(), 1u);  // no save question
}

// At 16000 Hz interval 0 gives 20 s (320000 samples), 5 gives 5 s (80000) and -1 the whole 60 s
// (960000).
TEST_F(OpenWaveTest, FirstViewFollowsThePanelTimeIntervalUnlessAWorkspaceWins) {
    const std::string path = Sox("long.wav", "synth 60 sine 300");
    struct Case {
        const char* interval;
        int viewEnd;
    } cases[] = {{"0", 320000}, {"5", 80000}, {"-1", 960000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        Configure(std::string("[load parameters]\n0\n[panel time interval]\n") + c.interval + "\n");
        myFeatExtr[0].nChannels = 0;  // nothing open: no workspace is written
        // A workspace left by the case before would win over the interval under test.
        std::filesystem::remove(Workspace("long"));
        // Set to other values than 0 so that the sum below shows all four were reset.
        view->selection.start = 5;
        view->selection.end = 9;
        view->selection.markStart = view->selection.markEnd = 7;
        OpenWithoutDialog(path);
        EXPECT_EQ(view->viewStart, 0);
        EXPECT_EQ(view->viewEnd, c.viewEnd);
        EXPECT_EQ(view->viewLength, c.viewEnd);
        EXPECT_EQ(view->selection.start + view->selection.end + view->selection.markStart +
                      view->selection.markEnd,
                  0);
    }
    myFeatExtr[0].nChannels = 0;
    // The interval is still -1 from the last case, so the limits 1000 and 50000 can come only from
    // this file. The length follows from them: 49000.
    program_.Write("tmp/long-workspace.txt", "long\n1000\t50000\t2000\t3000\n");
    OpenWithoutDialog(path);
    EXPECT_EQ(view->viewStart, 1000);
    EXPECT_EQ(view->viewEnd, 50000);
    EXPECT_EQ(view->viewLength, 49000);
    EXPECT_EQ(view->selection.start, 2000);
    EXPECT_EQ(view->selection.end, 3000);
}

// The refusal has to come before anything is written or closed: the one question is the message
// itself, with no file dialog and no save question.
TEST_F(OpenWaveTest, BusyRecordZeroRefusesAndLeavesTiersAndWorkspaceAlone) {
    OpenWithoutDialog(Sox("a.wav", "synth 1 sine 300"));
    // Removed beforehand, so that its absence at the end proves that the refused command wrote
    // none.
    std::filesystem::remove(Workspace("a"));
    MakeTier(0, "a-text", data_.Path());
    nLabelTiers = 1;
    myFeatExtr[0].busy = 1;
    ASSERT_TRUE(frame->RouteCommand(kIdOpenWave));
    // Cleared before the first ASSERT, which could end the test and leave the record busy for the
    // teardown.
    myFeatExtr[0].busy = 0;
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text,
              "Wait loading parameter or finishing feature extraction");
    EXPECT_EQ(nLabelTiers, 1);
    EXPECT_EQ(labelTiers[0].nLabels, 1);
    EXPECT_FALSE(sys::FileExists(Workspace("a")));
    EXPECT_EQ(myFeatExtr[0].wavBase, "a");
}

// Tiers are closed from the last to the first, so "second" is asked about before "first".
// Answering No drops a tier without stopping the opening.
TEST_F(OpenWaveTest, OpeningClosesEveryTierWithTheSaveQuestion) {
    const std::string a = Sox("a.wav", "synth 1 sine 300");
    MakeTier(0, "first", data_.Path());
    MakeTier(1, "second", data_.Path());
    nLabelTiers = 2;
    view->tierPanelCount = 2;
    responder.AnswerButton(ui::kIdNo);
    responder.AnswerButton(ui::kIdNo);
    OpenWithoutDialog(a);
    ASSERT_EQ(responder.Questions().size(), 2u);
    EXPECT_EQ(responder.Questions()[0].text, "Do you want to save the label file? second");
    EXPECT_EQ(responder.Questions()[1].text, "Do you want to save the label file? first");
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(view->tierPanelCount, 0);
    EXPECT_EQ(view->selectedSegment, kNoSegment);
    EXPECT_EQ(myFeatExtr[0].wavBase, "a");
}

// The answers are used in order: the wave, Yes to saving, and the file to save to. As the save
// dialog overwrites dlgFilePath, the command must hold on to the wave's path before it closes the
// tiers; otherwise it would open "saved".
TEST_F(OpenWaveTest, SavingATierOnTheWayDoesNotChangeTheWaveOpened) {
    const std::string a = Sox("a.wav", "synth 1 sine 300");
    MakeTier(0, "first", data_.Path());
    nLabelTiers = 1;
    responder.AnswerFile(a);
    responder.AnswerButton(ui::kIdYes);
    responder.AnswerFile(data_ / "saved.ctr");  // the save dialog sets dlgFilePath
    ASSERT_TRUE(frame->RouteCommand(kIdOpenWave));
    EXPECT_NE(TempFolder::Read(data_ / "saved.ctr").find("hello"), std::string::npos);
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(myFeatExtr[0].wavBase, "a");
    EXPECT_EQ(myFeatExtr[0].nstotal, 16000);
}

// A good wave is opened first, so the zeros show that a failed opening also drops the recording
// before it. With loading switched on the timers are started all the same.
TEST_F(OpenWaveTest, UnreadableWaveLeavesNoRecordingAndSaysWhy) {
    OpenWithoutDialog(Sox("a.wav", "synth 1 sine 300"));
    Configure("[load parameters]\n1\n");
    JoinWorker(view->loadThread);
    const std::string missing = data_ / "missing.wav";
    OpenWithoutDialog(missing);
    EXPECT_EQ(myFeatExtr[0].nChannels, 0);
    EXPECT_EQ(myFeatExtr[0].nstotal, 0);
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage),
              "Can't read " + missing + ": No such file or directory");
    EXPECT_EQ(view->TimerPeriod(3), 5000);
    EXPECT_EQ(view->TimerPeriod(kWorkerEndTimer), 250);  // ends it once the loaders are done
    EXPECT_EQ(view->paintReason, kPaintAfterLayout);
}

// The name is read as local time. Tokyo is nine hours ahead of UTC, so 10:15 becomes 01:15 UTC.
// The tracker's window runs from there for the length of the wave, 1.5 s.
TEST_F(OpenWaveTest, DatedNameSetsTheStartTimeAndTheTrackersWindow) {
    TimeZone tz("Asia/Tokyo");
    const std::string dated = Sox("20240102-101500-000-c01.wav", "synth 1.5 sine 300");
    OpenWithoutDialog(dated);
    const double t = 1704158100.0;  // 2024-01-02 01:15:00 UTC
    EXPECT_EQ(globalStartTime, t);
    const AudioTracker& tracker = *myAudioTracker;
    EXPECT_EQ(tracker.recordingStartTime, 1704158100);
    EXPECT_EQ(tracker.recordingStartMs, 0);
    EXPECT_EQ(tracker.dataStartTime, t);
    EXPECT_EQ(tracker.dataEndTime, t + 1.5);

    // A name without a stamp must clear the start time of the recording before, and the window
    // then runs from 0 to 1 s.
    OpenWithoutDialog(Sox("plain.wav", "synth 1 sine 300"));
    EXPECT_EQ(globalStartTime, 0.0);
    EXPECT_EQ(tracker.recordingStartTime, 0);
    EXPECT_EQ(tracker.dataStartTime, 0.0);
    EXPECT_EQ(tracker.dataEndTime, 1.0);
}

// Record 0 keeps both channels, with the right one in samples2. Record 1 becomes a mono recording
// of its own from that channel, named with "-R".
TEST_F(OpenWaveTest, StereoFileGivesRecordOneItsRightChannel) {
    Configure("[load parameters]\n0\n[panel masked spec]\n1\n");
    OpenWithoutDialog(Sox("st.wav", "synth 1 sine 300 sine 500", "-c 2"));
    const FeatExtr& r0 = myFeatExtr[0];
    const FeatExtr& r1 = myFeatExtr[1];
    ASSERT_EQ(r0.nChannels, 2);
    EXPECT_EQ(r1.nChannels, 1);
    EXPECT_EQ(r1.wavBase, "st-R");
    EXPECT_EQ(r1.wavDir, data_.Path());
    EXPECT_EQ(r1.wavExt, "wav");
    ASSERT_EQ(r1.nstotal, 16000);
    EXPECT_EQ(r1.sampfreq, 16000.0f);
    // The channels hold 300 and 500 Hz, so record 1 must differ from the left channel somewhere;
    // equality everywhere would mean the wrong one was copied.
    bool differ = false;
    for (int i = 0; i < 16000; ++i) {
        ASSERT_EQ(r1.samples[i], r0.samples2[i]) << i;
        differ = differ || r1.samples[i] != r0.samples[i];
    }
    EXPECT_TRUE(differ);
    // One frame for every 160 samples: 16000 / 160 = 100.
    EXPECT_EQ(r1.nframes, 100);
    EXPECT_EQ(view->showMaskedSpectrogram, 1);

    // A mono wave must not leave the right channel of the stereo one behind, and the masked panel
    // goes although the configuration still asks for it.
    OpenWithoutDialog(Sox("mono.wav", "synth 1 sine 300"));
    EXPECT_EQ(myFeatExtr[1].nChannels, 0);
    EXPECT_EQ(view->showMaskedSpectrogram, 0);
}

// Spin 1408 follows the sampling rate in steps of 100 Hz up to half of it: 16000 Hz gives 80, and
// 44100 Hz gives 22050 / 100 = 220 with the fraction dropped. The other four return to fixed
// positions.
TEST_F(OpenWaveTest, SpinsReturnToTheirStartPositionsAndTheSpectrogramToHalfTheRate) {
    // Each position differs from the one expected later, so a spin that was not reset would show.
    const std::pair<int, int> moved[] = {{1401, 5}, {1402, 50}, {1403, 20}, {1410, 60}, {1408, 10}};
    for (auto [id, pos] : moved) view->PanelSpin(id).SetPos(pos);
    OpenWithoutDialog(Sox("a.wav", "synth 0.5 sine 300"));
    EXPECT_EQ(view->PanelSpin(1401).GetPos(), 2);
    EXPECT_EQ(view->PanelSpin(1402).GetPos(), 81);
    EXPECT_EQ(view->PanelSpin(1403).GetPos(), 33);
    EXPECT_EQ(view->PanelSpin(1410).GetPos(), 32);
    EXPECT_EQ(view->PanelSpin(1408).GetPos(), 80);
    OpenWithoutDialog(Sox("cd.wav", "synth 0.5 sine 300", "", 44100));
    EXPECT_EQ(myFeatExtr[0].sampfreq, 44100.0f);
    EXPECT_EQ(view->PanelSpin(1408).GetPos(), 220);
}

TEST_F(OpenWaveTest, StoredShiftDelaysTheSignal) {
    const std::string path = Sox("x.wav", "synth 1 sine 300");
    // Read before the shift file is written, so these are the undelayed samples.
    const std::vector<int16_t> original = SamplesOfFile(path);
    data_.Write("x-shift.txt", "0.5\n");
    OpenWithoutDialog(path);
    const FeatExtr& rec = myFeatExtr[0];
    ASSERT_EQ(rec.nstotal, 16000);
    // 0.5 s at 16000 Hz is 8000 samples. The length stays 16000: silence fills the front and the
    // last 8000 samples of the wave fall off the end.
    EXPECT_EQ(rec.timeShift, 8000);
    for (int i = 0; i < 8000; ++i) ASSERT_EQ(rec.samples[i], 0) << i;
    for (int i = 8000; i < 16000; ++i) ASSERT_EQ(rec.samples[i], original[i - 8000]) << i;
}

// Each step starts from the recording the step before has opened: forward to 10:20, back to 10:15,
// back to 10:10. The waves have different lengths, so the sample count proves which file was
// really read and not only which name was set.
TEST_F(OpenWaveTest, NextAndPreviousOpenTheRecordingsStampedFiveMinutesApart) {
    TimeZone tz("Asia/Tokyo");
    Sox("20240102-101000-000-c01.wav", "synth 0.25 sine 300");
    const std::string middle = Sox("20240102-101500-000-c01.wav", "synth 1 sine 300");
    Sox("20240102-102000-000-c01.wav", "synth 0.5 sine 300");
    OpenWithoutDialog(middle);
    struct Step {
        int id;
        const char* base;
        int samples;
    } steps[] = {{kIdOpenNext, "20240102-102000-000-c01", 8000},
                 {kIdOpenPrevious, "20240102-101500-000-c01", 16000},
                 {kIdOpenPrevious, "20240102-101000-000-c01", 4000}};
    for (const Step& s : steps) {
        ASSERT_TRUE(frame->RouteCommand(s.id));
        EXPECT_EQ(myFeatExtr[0].wavBase, s.base);
        EXPECT_EQ(myFeatExtr[0].wavDir, data_.Path());
        EXPECT_EQ(myFeatExtr[0].nstotal, s.samples);
        EXPECT_EQ(frame->GetWindowText(), data_.Path() + s.base + ".wav");
    }
    EXPECT_EQ(globalStartTime, 1704157800.0);  // 10:10:00
    EXPECT_EQ(view->noFileDialog, 0);
    EXPECT_TRUE(responder.Questions().empty());  // no dialog
}

TEST_F(OpenWaveTest, NextOrPreviousOfAnUndatedRecordingChangesNothing) {
    OpenWithoutDialog(Sox("plain.wav", "synth 1 sine 300"));
    MakeTier(0, "plain-text", data_.Path());
    nLabelTiers = 1;
    for (int id : {kIdOpenNext, kIdOpenPrevious}) {
        // Emptied in each round, so the message of the first command cannot pass for that of the
        // second.
        frame->SetStatusText(ui::kPaneMessage, "");
        ASSERT_TRUE(frame->RouteCommand(id));
        EXPECT_EQ(frame->StatusText(ui::kPaneMessage), kNoStamp);
        EXPECT_EQ(myFeatExtr[0].wavBase, "plain");
        EXPECT_EQ(myFeatExtr[0].nstotal, 16000);
        EXPECT_EQ(nLabelTiers, 1);
    }
    EXPECT_TRUE(responder.Questions().empty());
}

// The stamp is 240 s after the start of 1970, and five minutes back would be 240 - 300 = -60 s.
// The UTC zone is needed for that figure; the local time of another zone would move it.
TEST_F(OpenWaveTest, PreviousOfA1970StampWouldLieBeforeItAndIsRefused) {
    TimeZone tz("UTC");
    OpenWithoutDialog(Sox("19700101-000400-000.wav", "synth 0.1 sine 300"));
    ASSERT_EQ(myAudioTracker->recordingStartTime, 240);
    ASSERT_TRUE(frame->RouteCommand(kIdOpenPrevious));
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), kNoStamp);
    EXPECT_EQ(myFeatExtr[0].wavBase, "19700101-000400-000");
}

// An ordinary opening closes the modified tier with a question. The continued one keeps it, and
// must set the mode back to not continued so that the next ordinary opening closes tiers again.
TEST_F(OpenWaveTest, ContinuedNextKeepsTheTiersOfTheRecordingLeft) {
    TimeZone tz("Asia/Tokyo");
    const std::string first = Sox("20240102-101500-000.wav", "synth 1 sine 300");
    Sox("20240102-102000-000.wav", "synth 1 sine 300");
    OpenWithoutDialog(first);
    MakeTier(0, "kept", data_.Path());
    nLabelTiers = 1;
    OnOpenNextContinued(*view);
    EXPECT_EQ(myFeatExtr[0].wavBase, "20240102-102000-000");
    EXPECT_EQ(nLabelTiers, 1);
    EXPECT_TRUE(responder.Questions().empty());  // nothing was closed
    EXPECT_EQ(view->continuationMode, CKelvoraView::kNotContinued);
    EXPECT_EQ(globalStartTime, 1704158400.0);
}

// The second wave goes to record 1, and each record gets the other's signal as its second channel.
// The proposed name comes from the first wave without its channel number: "a-c01" gives "a*".
TEST_F(OpenWaveTest, SecondWaveCrossLinksBothSignalsWithoutTheLoadingTimer) {
    OpenWithoutDialog(Sox("a-c01.wav", "synth 1 sine 300"));
    const std::string b = Sox("b.wav", "synth 0.5 sine 700");
    // Switched on only now, so that the first opening starts no loader and timer 3 could be
    // started only by the second wave.
    Configure("[load parameters]\n1\n");
    responder.AnswerFile(b);
    ASSERT_TRUE(frame->RouteCommand(kIdOpenSecondWave));
    const ui::Question q = responder.Questions().at(0);
    EXPECT_EQ(q.filter, "wave file (*.wav,*.raw)|*.wav;*.raw|All files(*,*)|*.*||");
    EXPECT_EQ(q.initialFolder, data_.Path());
    EXPECT_EQ(q.initialName, "a*");
    EXPECT_NE(view->loadThread2, 0u);
    // Joined before the records are compared, because the loader may still be working on them.
    JoinWorker(view->loadThread2);
    EXPECT_EQ(view->TimerPeriod(3), -1);

    const FeatExtr& r0 = myFeatExtr[0];
    const FeatExtr& r1 = myFeatExtr[1];
    EXPECT_EQ(r1.wavBase, "b");
    // Half a second is only 8000 samples. Record 1 is filled up with zeros to the length of record
    // 0, so the cross-linked channels can be read over the same range; sample 12000 lies in the
    // filled part.
    ASSERT_EQ(r1.nstotal, 16000);  // at least as long as record 0
    EXPECT_EQ(r1.nframes, 100);
    for (int i = 0; i < 16000; ++i) {
        ASSERT_EQ(r0.samples2[i], r1.samples[i]) << i;
        ASSERT_EQ(r1.samples2[i], r0.samples[i]) << i;
    }
    EXPECT_NE(r1.samples[100], 0);
    EXPECT_EQ(r1.samples[12000], 0);  // beyond b's half second
    EXPECT_EQ(view->showMaskedSpectrogram, 1);
}

TEST_F(OpenWaveTest, LoadingStartsTimerThreeAndASecondOpenAfterItEndsIsClean) {
    Configure("[load parameters]\n1\n");
    OpenWithoutDialog(Sox("a.wav", "synth 1 sine 300", "-c 2"));
    EXPECT_NE(view->loadThread, 0u);
    EXPECT_EQ(view->TimerPeriod(3), 5000);
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "Loading parameters...");
    // The second opening comes after the loader's end, as an opening is refused while record 0 is
    // busy.
    JoinWorker(view->loadThread);
    OpenWithoutDialog(Sox("b.wav", "synth 2 sine 300"));
    EXPECT_EQ(myFeatExtr[0].wavBase, "b");
    EXPECT_EQ(myFeatExtr[0].nframes, 200);
    // Ends the view while its second loader may still run. The view must not be used after this
    // line; TearDown looks at frame for this case.
    frame.reset();  // the view's end joins the second loading
    EXPECT_EQ(RegisteredWorkerCount(), 0);
}

// The list's first line is the folder, and each further line gives a name, a start and an end in
// seconds, and a text. Both parts are half a second long, so the joined wave has 8000 + 8000 =
// 16000 samples, in the record as well as in "utt.wav".
TEST_F(OpenWaveTest, WavesFromListAreJoinedAndWrittenBesideTheList) {
    Sox("u1.wav", "synth 1 sine 300");
    Sox("u2.wav", "synth 1 sine 500");
    const std::string list =
        data_.Write("utt.txt", data_.Path() + "\nu1 0.0 0.5 a\nu2 0.25 0.75 b\n");
    MakeTier(0, "old", data_.Path());
    nLabelTiers = 1;
    // Only the count is set, no array was read; the command must bring it back to 0.
    numArrays = 2;
    responder.AnswerFile(list);
    responder.AnswerButton(ui::kIdNo);
    ASSERT_TRUE(frame->RouteCommand(kIdOpenWavesFromList));
    EXPECT_EQ(responder.Questions().at(0).filter,
              "utt. list file (*.esp,*.txt)|*.ESP;*.txt;*.TXT|All files(*,*)|*.*||");
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(numArrays, 0);
    EXPECT_EQ(myFeatExtr[0].nstotal, 16000);
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "Creating list wave file.");
    EXPECT_EQ(SamplesOfFile(data_ / "utt.wav").size(), 16000u);
}

}  // namespace
}  // namespace kelvora
