// The front ends of the batch tools: what each asks, what Cancel leaves, the
// scratch tier, the paths handed to and taken back from the worker, and the
// reports.
#include "view/commands/batch_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "paint/state/view_globals.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "view/commands/analysis_commands.h"
#include "view/list_job_wait.h"
#include "view/view_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using Kind = ui::Question::Kind;

// Every batch command, with the filters it offers (nullptr: a folder picker
// first, or no second dialog).
struct CommandCase {
    // The command that is sent to the view.
    int id;
    // The filter of the first file dialog; a null one means that the command first asks for a
    // folder.
    const char* filter;
    // The filter of a second file dialog, or null when the command asks only once.
    const char* second;
};
// Filters shared by several commands are named once. The tests compare them character by
// character, so the exact spelling, spaces and semicolons count.
constexpr char kTranscriptionDatabase[] =
    "Transcription Database (*.tab)|*.tab|All files(*,*)|*.*||";
constexpr char kTranscriptionFileList[] =
    "Transcription File List(*.txt)|*.txt|All files(*,*)|*.*||";
constexpr char kFileList[] = "File List(*.txt)|*.txt|All files(*,*)|*.*||";
constexpr char kLabelFileList[] = "list file (*.txt)|*.txt;*.TXT|All files(*,*)|*.*||";
constexpr char kWavFileList[] = "wav file list (*.txt)|*.TXT;|All files(*,*)|*.*||";
// Drives the two tests that go through the commands one by one. kIdReflectSegmentLabels and
// kIdCreateMiniCtr are left out because they depend on the current label tier and have tests of
// their own; the first of them opens no dialog at all.
const CommandCase kCommands[] = {
    {kIdCreateTextDatabase, kTranscriptionFileList, nullptr},
    {kIdCompareTextDatabase, kTranscriptionFileList, kTranscriptionDatabase},
    {kIdUpdateTextDatabase, "Database Differece List(*-diff.tab)|*.tab|All files(*,*)|*.*||",
     kTranscriptionDatabase},
    {kIdCreateLabelDatabase,
     "create label database (createlabeldatabase*.txt)|createlabeldatabase*.txt|All "
     "files(*,*)|*.*||",
     nullptr},
    {kIdCreateEmptyLabelFiles, nullptr, kTranscriptionDatabase},
    {kIdSplitLabelFiles, nullptr, kTranscriptionDatabase},
    {kIdAddLabelToDatabase, "Label Database(*.tab)|*.tab|All files(*,*)|*.*||",
     "Transcription+Label Database (*.tab)|*.tab|All files(*,*)|*.*||"},
    {kIdMergeDatabases,
     "merge database (mergedatabase*.txt)|mergedatabase*.txt|All files(*,*)|*.*||", nullptr},
    {kIdSortDatabaseByDialoguePairs,
     "Dialogue Pair List(*pairlist.txt)|*pairlist.txt|All files(*,*)|*.*||",
     kTranscriptionDatabase},
    {kIdCreateBigTranscription, kTranscriptionFileList, nullptr},
    {kIdConcatenateTextFileList, "Text File List(*.txt)|*.txt|All files(*,*)|*.*||", nullptr},
    {kIdSplitTranscriptionList, "Transcription List(*.ctr)|*.ctr|All files(*,*)|*.*||", nullptr},
    {kIdProcessAvVadAsrList, kFileList, nullptr},
    {kIdProcessAVadAsrList, kFileList, nullptr},
    {kIdProcessVVadAsrList, kFileList, nullptr},
    {kIdMergeSegmentsFileList, kLabelFileList, nullptr},
    {kIdMergeLaughSegmentsFileList, kLabelFileList, nullptr},
    {kIdSaveCleanTextFileList, kLabelFileList, nullptr},
    {kIdReflectSegmentLabelsBatch, kTranscriptionFileList, nullptr},
    {kIdBatchLastSyllable, kFileList, nullptr},
    {kIdUtteranceParamsOfList,
     "Transcription File List(*.txt,*.labs)|*.txt;*.labs|All files(*,*)|*.*||", nullptr},
    {kIdUtteranceParamsOfListLoadParam, kTranscriptionFileList, nullptr},
    {kIdUtteranceParamsOfLists,
     "Transcription File List(*.txt,*.labs)|*.txt;*.labs|All files(*,*)|*.*||", nullptr},
    {kIdSortParamFiles, "Parameter File List(*.txt)|*.txt|All files(*,*)|*.*||", nullptr},
    {kIdBatchUtteranceSegmentation, kFileList, nullptr},
    {kIdJoinWavFiles, "wav file list (*.txt)|*.TXT;|All files(*,*)|*.*||", nullptr},
    {kIdReadConvertTranscription,
     "transcription file list (*-exported-data.txt)|*-exported-data.TXT;|All files(*,*)|*.*||",
     nullptr},
    {kIdConvertTrsToCtr,
     "transcription file list (*trsfilelist.txt)|*trsfilelist.TXT;|All files(*,*)|*.*||", nullptr},
    {kIdBatchLongTermPower, kTranscriptionFileList, nullptr},
    {kIdNormalizeAmplitudeOfWavFiles, "Wave File List(*.txt)|*.txt|All files(*,*)|*.*||", nullptr},
    {kIdCreateHistogram, "Transcription File List(*.txt)|*.txt;*.labs|All files(*,*)|*.*||",
     nullptr},
    // Crop, mini and big waves.
    {kIdCropFilesFromList, "Crop File List(*croplist.txt)|*croplist.txt|All files(*,*)|*.*||",
     nullptr},
    {kIdCreateMiniWav,
     "utt. list file (*.esp,*.txt,*.ctr)|*.ESP;*.txt;*.TXT;*.ctr|All files(*,*)|*.*||", nullptr},
    {kIdBigWavFromList1, kWavFileList, nullptr},
    {kIdBigWavFromList2, kWavFileList, nullptr},
    {kIdBigWavFromListContext, kWavFileList, nullptr},
    {kIdBigWavFilesFromLists, "list file list (*-list.txt)|*.TXT;|All files(*,*)|*.*||", nullptr},
    {kIdCopyAndRenameFiles, "list file list (*-list.txt)|*.TXT;|All files(*,*)|*.*||", nullptr},
    {kIdRenameFilesFromList, "list file(*.txt)|*.TXT;|All files(*,*)|*.*||", nullptr},
    {kIdGenerateLinuxCode, "List for linux code(*.txt)|*.txt|All files(*,*)|*.*||", nullptr},
    {kIdGenerateRealTimeCode, "List for real time code(*.txt)|*.txt|All files(*,*)|*.*||", nullptr},
    {kIdBatchConvertCudaTxtToBin, "openpose file list (*list.txt)|*list.TXT;|All files(*,*)|*.*||",
     nullptr},
    {kIdBatchProcessCuda, "avi file list (*-list.txt)|*.TXT;|All files(*,*)|*.*||", nullptr},
    {kIdBigBeamformerWav, "wav file list (*.txt)|*.TXT;|All files(*,*)|*.*||", nullptr},
    {kIdCountMora, "transcription list (*.ctr)|*.CTR;|All files(*,*)|*.*||", nullptr},
};

// What the workers saw.
struct Call {
    // The id given to Recorder when the worker was made, not something the job carries.
    int id;
    // A copy taken as the worker is entered, so it shows what the command handed over even when
    // the worker changes the job afterwards.
    BatchJob job;
};

// Gives each test a scripted responder, a temporary folder and known starting globals. A test
// installs recording workers, queues the answers to the dialogs, sends a command and then reads
// the recorded jobs, the questions asked and the globals the command changed.
class BatchCommandsTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        // Dialogs and boxes are answered from this script and noted in it, so nothing waits for a
        // user. Answers are used in the order they were queued.
        ui::InstallResponder(&responder);
        savedFolder = fs::current_path();
        // A path that the tests recognise. Finding it unchanged after a command shows that neither
        // a dialog nor a worker replaced it.
        dlgFilePath = "/before/list.txt";
        globalStartTime = 0.0;
        // Tiers 0 and 1 are in use and 1 is current, so the first free tier is 2. A command that
        // works in a scratch tier shows itself by moving curLabelTier from 1 to 2.
        nLabelTiers = 2;
        curLabelTier = 1;
    }
    void TearDown() override {
        // The responder is a member of the fixture, so the global pointer to it is cleared before
        // the fixture goes.
        ui::InstallResponder(nullptr);
        // The installed workers outlive a test, and those made by Recorder point to this fixture.
        // Left in place, they would write into a calls list that no longer exists.
        SetBatchCommandWorkers({});
        SetAnalysisCommandWorkers({});
        nLabelTiers = 0;
        curLabelTier = 0;
        dlgFilePath.clear();
        globalStartTime = 0.0;
        // A file dialog makes the chosen file's folder the current one.
        fs::current_path(savedFolder);
        ViewTest::TearDown();
    }

    // A worker that records the job it was given, runs `body` and returns `result`.
    BatchWorker Recorder(int id, int result = 0, std::function<void(BatchJob&)> body = {}) {
        // Result and body are copied into the worker, since it runs long after Recorder has
        // returned.
        return [this, id, result, body](BatchJob& job) {
            // Recorded before the body runs, so changes made by the body do not show in the list.
            calls.push_back({id, job});
            // With the default argument the body is empty, and calling an empty std::function
            // would throw.
            if (body) body(job);
            return result;
        };
    }
    // Installs a recording worker for every batch command.
    void InstallAll() {
        // The members are listed by address so that one loop can fill them. A worker missing from
        // this list stays empty, its command stays disabled, and the enabling test fails for it if
        // the command is in kCommands.
        BatchCommandWorkers b;
        for (BatchWorker* w : {&b.createTextDatabase,
                               &b.compareTextDatabase,
                               &b.updateTextDatabase,
                               &b.createLabelDatabase,
                               &b.createEmptyLabelFiles,
                               &b.splitLabelFiles,
                               &b.addLabelToDatabase,
                               &b.mergeDatabases,
                               &b.sortDatabaseByDialoguePairs,
                               &b.createBigTranscription,
                               &b.concatenateTextFileList,
                               &b.splitTranscriptionList,
                               &b.processAvVadAsrList,
                               &b.processAVadAsrList,
                               &b.processVVadAsrList,
                               &b.reflectSegmentLabels,
                               &b.reflectSegmentLabelsBatch,
                               &b.utteranceParamsOfList,
                               &b.utteranceParamsOfListLoadParam,
                               &b.utteranceParamsOfLists,
                               &b.sortParamFiles,
                               &b.joinWavFiles,
                               &b.readConvertTranscription,
                               &b.convertTrsToCtr,
                               &b.batchLongTermPower,
                               &b.normalizeWavFiles,
                               &b.createHistogram,
                               &b.cropFilesFromList,
                               &b.createMiniWav,
                               &b.createMiniCtr,
                               &b.bigWavFromList1,
                               &b.bigWavFromList2,
                               &b.bigWavFromListContext,
                               &b.bigWavFilesFromLists,
                               &b.copyRenameFromList,
                               &b.renameFromList,
                               &b.copySourcesForLinux,
                               &b.copySourcesForRealTime,
                               &b.convertPoseTxtToBinBatch,
                               &b.runOpenPoseBatch,
                               &b.createBeamformerContextWav,
                               &b.countMoraInList}) {
            *w = Recorder(0);
        }
        SetBatchCommandWorkers(std::move(b));
        // Five of the batch commands take their worker from the analysis commands' set: segment
        // merging, laugh segments, clean text, last syllables and utterance segmentation. Both
        // sets must be filled before the whole table is enabled.
        AnalysisCommandWorkers a;
        for (BatchWorker* w : {&a.mergeSegmentsToIpus, &a.mergeLaughSegments, &a.saveCleanTextList,
                               &a.batchLastSyllableDetection, &a.batchUtteranceSegmentation}) {
            *w = Recorder(0);
        }
        SetAnalysisCommandWorkers(std::move(a));
    }
    // Asks the command table in the way a menu does before it is drawn, without running the
    // command.
    bool Enabled(int id) {
        ui::CommandUi ui;
        ui.id = id;
        view->Commands().Update(ui);
        return ui.enabled;
    }
    void Command(int id) {
        // The assertion demands that some handler took the command; whether a worker ran is for
        // the caller to check. The wait that follows lets the test read calls, globals and the
        // status text as soon as this returns.
        ASSERT_TRUE(view->Commands().Dispatch(id)) << id;
        testing::WaitForListJob();  // a list job runs on a thread of its own
    }
    std::string Status() const { return frame->StatusText(ui::kPaneMessage); }

    TempFolder tmp;
    ui::ScriptedResponder responder;
    fs::path savedFolder;
    // One entry for each worker run, in the order of the runs.
    std::vector<Call> calls;
};

TEST_F(BatchCommandsTest, EachCommandIsEnabledOnlyWithItsWorker) {
    // No workers are installed yet, so each command in the table has to be disabled.
    for (const CommandCase& c : kCommands) EXPECT_FALSE(Enabled(c.id)) << c.id;
    EXPECT_FALSE(Enabled(kIdReflectSegmentLabels));
    InstallAll();
    // "Add label to database" stays greyed out in the menu; a script still sends it.
    for (const CommandCase& c : kCommands)
        EXPECT_EQ(Enabled(c.id), c.id != kIdAddLabelToDatabase) << c.id;
    EXPECT_TRUE(Enabled(kIdReflectSegmentLabels));
    // The command asks for the label database first and the transcription database second, so the
    // answers are queued in that order.
    responder.AnswerFile(tmp.Write("l.tab", "filebase\n"));
    responder.AnswerFile(tmp.Write("t.tab", "filebase\n"));
    Command(kIdAddLabelToDatabase);
    // Sending the command runs its worker even though Enabled said no. The assertion protects the
    // access to calls[0] below.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].job.second, tmp / "t.tab");
}

TEST_F(BatchCommandsTest, EachCommandAsksWithItsFiltersAndCancelChangesNothing) {
    InstallAll();
    // A file that really exists, to be chosen in the first dialog of the commands that have a
    // second one.
    const std::string list = tmp.Write("list.txt", "a.ctr\n");
    fs::create_directories(tmp / "corpus");
    for (const CommandCase& c : kCommands) {
        SCOPED_TRACE(c.id);
        // Cancel in the first dialog.
        ui::ScriptedResponder first;
        // A fresh responder for each round, so that its questions are those of this one command.
        ui::InstallResponder(&first);
        first.AnswerCancel();
        Command(c.id);
        // Exactly one question: after Cancel the command must not go on to its second dialog.
        ASSERT_EQ(first.Questions().size(), 1u);
        const ui::Question q = first.Questions()[0];
        // A row without a first filter is one of the two commands that pick a folder, empty label
        // files and split label files.
        EXPECT_EQ(q.kind, c.filter != nullptr ? Kind::kFileOpen : Kind::kFolder);
        if (c.filter != nullptr) {
            EXPECT_EQ(q.filter, c.filter);
        }
        EXPECT_EQ(dlgFilePath, "/before/list.txt");
        // Still 1 for the scratch tier commands as well, so they move to the free tier only after
        // the dialogs are done.
        EXPECT_EQ(curLabelTier, 1);
        if (c.second == nullptr) continue;
        // Cancel in the second: the first path stays chosen, no job runs.
        ui::ScriptedResponder second;
        ui::InstallResponder(&second);
        if (c.filter != nullptr) {
            second.AnswerFile(list);
        } else {
            second.AnswerFolder(tmp / "corpus");
        }
        // Queued after the file or folder, so it answers the second dialog.
        second.AnswerCancel();
        Command(c.id);
        ASSERT_EQ(second.Questions().size(), 2u);
        EXPECT_EQ(second.Questions()[1].filter, c.second);
        // The first choice is stored at once and is not taken back when the second dialog is
        // cancelled.
        EXPECT_EQ(dlgFilePath, c.filter != nullptr ? list : tmp / "corpus");
        EXPECT_EQ(curLabelTier, 1);
        // The first choice has just replaced the path, and the next command in the table expects
        // the old one.
        dlgFilePath = "/before/list.txt";
    }
    // Every worker was installed, so an empty list means that Cancel stopped the commands and not
    // a missing worker.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(nLabelTiers, 2);
}

TEST_F(BatchCommandsTest, TheWorkerGetsBothPathsAndLeavesItsPathAndStartTime) {
    BatchCommandWorkers w;
    // Plays a worker that ends on another file and start time. It writes them into the job only;
    // the command has to carry them over to dlgFilePath and globalStartTime.
    w.compareTextDatabase = Recorder(kIdCompareTextDatabase, 0, [](BatchJob& job) {
        job.leftPath = "/corpus/last.ctr";
        job.globalStartTime = 1584022503.25;
    });
    SetBatchCommandWorkers(std::move(w));
    // The job must receive this value, and the global must afterwards hold the worker's
    // 1584022503.25. Both are exact in binary, so plain equality works.
    globalStartTime = 12.5;
    const std::string list = tmp.Write("list.txt", "a.ctr\n");
    const std::string database = tmp.Write("db/corpus.tab", "header\n");
    responder.AnswerFile(list);
    responder.AnswerFile(database);
    Command(kIdCompareTextDatabase);
    ASSERT_EQ(calls.size(), 1u);
    // The first dialog's file arrives as list and the second one's as second. These are the values
    // at entry, before the body changed the job.
    EXPECT_EQ(calls[0].job.list, list);
    EXPECT_EQ(calls[0].job.second, database);
    EXPECT_EQ(calls[0].job.globalStartTime, 12.5);
    // The job worked in the free tier behind the two in use, which stay two.
    EXPECT_EQ(curLabelTier, 2);
    EXPECT_EQ(nLabelTiers, 2);
    EXPECT_EQ(dlgFilePath, "/corpus/last.ctr");
    EXPECT_EQ(globalStartTime, 1584022503.25);
}

TEST_F(BatchCommandsTest, LabelDatabaseShowsItsTextsAndEachEntry) {
    std::vector<std::string> shown;
    BatchCommandWorkers w;
    w.createLabelDatabase = Recorder(kIdCreateLabelDatabase, 0, [&](BatchJob& job) {
        // Read inside the worker, so the opening text has to be in the status bar before the job
        // begins.
        shown.push_back(Status());
        for (size_t n = 1; n <= 3; ++n) ReportEntry(job, n, 3);
    });
    SetBatchCommandWorkers(std::move(w));
    responder.AnswerFile(tmp.Write("createlabeldatabase1.txt", "[output]\nx.tab\n"));
    Command(kIdCreateLabelDatabase);
    ASSERT_EQ(calls.size(), 1u);
    // Taken after Command has waited for the job, so this is the closing text.
    shown.push_back(Status());
    // The job runs off the window's thread: its "n/N" reach the status bar
    // through the window's thread (the run test of a list job shows them).
    EXPECT_EQ(shown, (std::vector<std::string>{"Creating label database ...",
                                               "Finished creating label database."}));
    EXPECT_EQ(curLabelTier, 1);  // this job works in the current tier
}

TEST_F(BatchCommandsTest, AStatusTheWorkerLeavesReplacesTheClosingText) {
    BatchCommandWorkers w;
    // Decides only whether the body leaves a status. The worker itself returns 0 in both runs, so
    // the text shown depends on job.status and not on the returned number.
    int result = -4;
    w.mergeDatabases = Recorder(kIdMergeDatabases, 0, [&result](BatchJob& job) {
        if (result != 0) job.status = "Merging database stopped: /c/out.tab exists";
    });
    SetBatchCommandWorkers(std::move(w));
    const std::string job = tmp.Write("mergedatabase1.txt", "[output database]\nx.tab\n");
    responder.AnswerFile(job);
    Command(kIdMergeDatabases);
    EXPECT_EQ(Status(), "Merging database stopped: /c/out.tab exists");
    // The second run leaves no status. The usual closing text must appear, which shows that the
    // message of the first run does not linger.
    result = 0;
    responder.AnswerFile(job);
    Command(kIdMergeDatabases);
    EXPECT_EQ(Status(), "Finished merging database.");
}

TEST_F(BatchCommandsTest, FolderPickerChoiceBecomesTheDialogPath) {
    BatchCommandWorkers w;
    // This worker leaves the job as it is, so the dialog path checked below comes from the folder
    // picker and not from a worker.
    w.createEmptyLabelFiles = Recorder(kIdCreateEmptyLabelFiles);
    SetBatchCommandWorkers(std::move(w));
    fs::create_directories(tmp / "corpus");
    const std::string database = tmp.Write("corpus.tab", "header\n");
    // The folder is asked for first and the database second; the folder then reaches the worker in
    // the field that holds a list file for other commands.
    responder.AnswerFolder(tmp / "corpus");
    responder.AnswerFile(database);
    Command(kIdCreateEmptyLabelFiles);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(dlgFilePath, tmp / "corpus");
    EXPECT_EQ(calls[0].job.list, tmp / "corpus");
    EXPECT_EQ(calls[0].job.second, database);
}

TEST_F(BatchCommandsTest, WithEveryTierInUseTheFreeTierJobsRefuse) {
    InstallAll();
    // With the count at its limit no tier is left behind those in use. Only the number is raised;
    // no labels are made.
    nLabelTiers = kLabelTierCount;
    // The five commands tested here work in a free tier. They have to refuse before any file
    // dialog, so the one question each of them leaves is the message box.
    for (int id : {kIdCreateTextDatabase, kIdCompareTextDatabase, kIdCreateBigTranscription,
                   kIdConcatenateTextFileList, kIdSplitTranscriptionList}) {
        ui::ScriptedResponder asked;
        ui::InstallResponder(&asked);
        Command(id);
        ASSERT_EQ(asked.Questions().size(), 1u) << id;
        EXPECT_EQ(asked.Questions()[0].kind, Kind::kMessageBox);
        EXPECT_EQ(asked.Questions()[0].text, "No free label tier for this command.");
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(curLabelTier, 1);
    // A job that works in the current tier still asks.
    responder.AnswerCancel();
    // The loop installed responders of its own, which are gone by now, so the fixture's one is put
    // back before the next command asks.
    ui::InstallResponder(&responder);
    Command(kIdUpdateTextDatabase);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].kind, Kind::kFileOpen);
}

TEST_F(BatchCommandsTest, ReflectionOnTheTiersInUseNeedsAnotherThanTheFirst) {
    BatchCommandWorkers w;
    w.reflectSegmentLabels = Recorder(kIdReflectSegmentLabels);
    SetBatchCommandWorkers(std::move(w));
    // Tier 0 is refused: the command shows a box and its worker does not run.
    curLabelTier = 0;
    Command(kIdReflectSegmentLabels);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "Select another label tier!");
    EXPECT_TRUE(calls.empty());
    curLabelTier = 1;
    Command(kIdReflectSegmentLabels);
    // The count is still the one box from before, so the second run asked nothing and went
    // straight to its worker.
    EXPECT_EQ(responder.Questions().size(), 1u);  // no dialog
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(dlgFilePath, "/before/list.txt");
}

TEST_F(BatchCommandsTest, MiniLabelFilesNeedALabelledCurrentTier) {
    InstallAll();
    // Without labels in the current tier the command shows its box and opens no dialog.
    labelTiers[curLabelTier].nLabels = 0;
    Command(kIdCreateMiniCtr);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].kind, Kind::kMessageBox);
    EXPECT_EQ(responder.Questions()[0].text, "Select a non empty label tier first!");
    EXPECT_TRUE(calls.empty());

    // Room for four labels with one counted as used is enough for the tier to pass as not empty.
    // The label's content does not matter, because the dialog is cancelled.
    labelTiers[curLabelTier].Allocate(4);
    labelTiers[curLabelTier].nLabels = 1;
    responder.AnswerCancel();
    Command(kIdCreateMiniCtr);
    // The tier is global, so it is given back before the assertion below, which would leave the
    // test at once if it failed.
    labelTiers[curLabelTier].Allocate(0);
    // One box from the first run and one file dialog from the second.
    ASSERT_EQ(responder.Questions().size(), 2u);
    EXPECT_EQ(responder.Questions()[1].filter,
              "utt. list file (*.esp,*.txt)|*.ESP;*.txt;*.TXT|All files(*,*)|*.*||");
    EXPECT_EQ(curLabelTier, 1);
}

TEST_F(BatchCommandsTest, WaveJobsGetTheViewsNamingMarginsAndPause) {
    InstallAll();
    // Naming, margins and pause are set to values that are easy to tell apart. The fractions are
    // exact in a float, so they can be compared with plain equality later.
    view->wavOutFormat = 3;
    view->marginLeft = 0.25f;
    view->marginRight = 0.5f;
    // wavOutDir and pauseDuration are globals that this fixture does not restore, so the old
    // values are kept here.
    const std::string savedDir = wavOutDir;
    const float savedPause = pauseDuration;
    wavOutDir = "/waves/out/";
    pauseDuration = 0.75f;
    const std::string list = tmp.Write("utt.txt", "R\n");
    responder.AnswerFile(list);
    Command(kIdCreateMiniWav);
    responder.AnswerFile(list);
    Command(kIdBigWavFromList1);
    // Put back before the first assertion, which could end the test early. The checks below still
    // work because the recorded jobs are copies with the values of their time.
    wavOutDir = savedDir;
    pauseDuration = savedPause;
    ASSERT_EQ(calls.size(), 2u);
    // The mini wave job is checked for the output naming and folder, the big wave job after it for
    // its list, margins and pause.
    EXPECT_EQ(calls[0].job.wavOutFormat, 3);
    EXPECT_EQ(calls[0].job.wavOutDir, "/waves/out/");
    EXPECT_EQ(calls[1].job.list, list);
    EXPECT_EQ(calls[1].job.marginLeft, 0.25f);
    EXPECT_EQ(calls[1].job.marginRight, 0.5f);
    EXPECT_EQ(calls[1].job.pauseDuration, 0.75f);
}

TEST_F(BatchCommandsTest, BoxesReportByTheWorkersResult) {
    const std::string list = tmp.Write("list.txt", "a\n");
    struct Case {
        int id;
        int result;
        // The expected box texts in order; an empty list means the command ends without a box.
        std::vector<std::string> boxes;
    } cases[] = {
        {kIdUtteranceParamsOfLists, 0, {"Process file list file finished!"}},
        {kIdUtteranceParamsOfLists, -1, {"Can't open tgt utt file"}},
        {kIdSortParamFiles, 0, {}},
        {kIdSortParamFiles, -2, {"/corpus/broken-param.txt"}},  // the path the worker left
        {kIdCreateTextDatabase, -1, {}},
    };
    for (const Case& c : cases) {
        BatchCommandWorkers w;
        // Each run leaves the same path in the job. Only the sorting command with a failing result
        // shows it; with result 0 the same path brings up no box.
        const BatchWorker worker = Recorder(
            c.id, c.result, [](BatchJob& job) { job.leftPath = "/corpus/broken-param.txt"; });
        // One worker goes to all three members, since each case sends just one of the commands.
        w.utteranceParamsOfLists = worker;
        w.sortParamFiles = worker;
        w.createTextDatabase = worker;
        SetBatchCommandWorkers(std::move(w));
        ui::ScriptedResponder asked;
        ui::InstallResponder(&asked);
        asked.AnswerFile(list);
        Command(c.id);
        std::vector<std::string> boxes;
        for (const ui::Question& q : asked.Questions())
            if (q.kind == Kind::kMessageBox) boxes.push_back(q.text);
        EXPECT_EQ(boxes, c.boxes) << c.id << " " << c.result;
    }
    // Five cases, five runs: a negative result changes the report, not whether the worker ran.
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(BatchCommandsTest, InitialNamesAreTheDialogPathOrTheWaveFolder) {
    InstallAll();
    // Gives the commands a wave folder they could offer, so that an empty initial folder below is
    // a choice of the command and not a lack of data.
    myFeatExtr[0].wavDir = tmp.Path();
    // One Cancel for each of the three commands sent below.
    responder.AnswerCancel();
    responder.AnswerCancel();
    responder.AnswerCancel();
    Command(kIdCreateBigTranscription);
    Command(kIdProcessAvVadAsrList);
    Command(kIdCreateTextDatabase);
    const std::vector<ui::Question> q = responder.Questions();
    ASSERT_EQ(q.size(), 3u);
    // Three ways to open the first dialog: with the last dialog path as the name, with the wave
    // folder and no name, or with neither.
    EXPECT_EQ(q[0].initialName, "/before/list.txt");
    EXPECT_EQ(q[1].initialFolder, tmp.Path());
    EXPECT_EQ(q[1].initialName, "");
    EXPECT_EQ(q[2].initialName, "");
    EXPECT_EQ(q[2].initialFolder, "");
    EXPECT_EQ(dlgFilePath, "/before/list.txt");  // the wave folder is only offered
    myFeatExtr[0].wavDir.clear();
}

TEST_F(BatchCommandsTest, NormalizingWavFilesOffersTheWaveFolderAndTheOthersNothing) {
    InstallAll();
    myFeatExtr[0].wavDir = tmp.Path();
    // These commands must not offer the wave folder although it is set.
    const int others[] = {kIdJoinWavFiles, kIdReadConvertTranscription, kIdConvertTrsToCtr,
                          kIdBatchLongTermPower, kIdCreateHistogram};
    responder.AnswerCancel();
    Command(kIdNormalizeAmplitudeOfWavFiles);
    for (int id : others) {
        responder.AnswerCancel();
        Command(id);
    }
    const std::vector<ui::Question> q = responder.Questions();
    // One question from the normalizing command and one from each of the five others, six in all,
    // since each was cancelled in its first dialog.
    ASSERT_EQ(q.size(), 1 + std::size(others));
    EXPECT_EQ(q[0].initialFolder, tmp.Path());
    EXPECT_EQ(q[0].initialName, "");
    // Starts at 1 because entry 0 belongs to the normalizing command.
    for (size_t i = 1; i < q.size(); ++i) {
        EXPECT_EQ(q[i].initialFolder, "") << i;
        EXPECT_EQ(q[i].initialName, "") << i;
    }
    EXPECT_TRUE(calls.empty());
    myFeatExtr[0].wavDir.clear();
}

TEST_F(BatchCommandsTest, RenameFromListOffersTheDialogPath) {
    InstallAll();
    responder.AnswerCancel();
    responder.AnswerCancel();
    Command(kIdRenameFilesFromList);
    Command(kIdCopyAndRenameFiles);
    const std::vector<ui::Question> q = responder.Questions();
    ASSERT_EQ(q.size(), 2u);
    // Renaming starts from the last dialog path, while copying and renaming opens with an empty
    // name.
    EXPECT_EQ(q[0].initialName, "/before/list.txt");
    EXPECT_EQ(q[1].initialName, "");
}

TEST_F(BatchCommandsTest, SentWhileDisabledItAsksAndRunsNothing) {
    const std::string list = tmp.Write("list.txt", "a.ctr\n");
    // No worker is installed here, so the command is disabled. Sent all the same, it takes this
    // file and then has nothing to run.
    responder.AnswerFile(list);
    Command(kIdCreateTextDatabase);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(curLabelTier, 1);  // no job: no scratch tier
}

TEST_F(BatchCommandsTest, UtteranceListsTakeTheFrameLengthFromTheSpin) {
    InstallAll();
    const std::string list = tmp.Write("utts.txt", "/w/\n");
    // Sets the record to 16 kHz, which the conversion from milliseconds to samples below depends
    // on.
    SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
    view->PanelSpin(1410).SetRange(80, 4);
    // The frame length in milliseconds, between the two ends of the range given above.
    view->PanelSpin(1410).SetPos(25);
    std::vector<short> seen;
    // Starts from the installed set, so only the three workers changed below differ from the
    // recorders.
    BatchCommandWorkers w = GetBatchCommandWorkers();
    for (BatchWorker* worker :
         {&w.utteranceParamsOfList, &w.utteranceParamsOfListLoadParam, &w.utteranceParamsOfLists}) {
        *worker = [&seen](BatchJob&) {
            // Reads the setting while the job runs, so it shows what the command had prepared by
            // then.
            seen.push_back(myFeatExtr[0].options.f0WindowSetting);
            // Spoils the value for the next command. If the second one sees 400 again, it has set
            // the length afresh; if the third sees 123, it has left the record alone.
            myFeatExtr[0].options.f0WindowSetting = 123;
            return 0;
        };
    }
    SetBatchCommandWorkers(std::move(w));
    for (int id :
         {kIdUtteranceParamsOfList, kIdUtteranceParamsOfListLoadParam, kIdUtteranceParamsOfLists}) {
        responder.AnswerFile(list);
        Command(id);
    }
    // 25 ms at 16 kHz; the list of lists keeps what the record holds.
    EXPECT_EQ(seen, (std::vector<short>{400, 400, 123}));
}

}  // namespace
}  // namespace kelvora
