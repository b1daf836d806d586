// The evaluation list commands: the analysis window taken from the spin, the
// breathiness settings and the two ways of "Evaluate breathy detection", and
// the sequence of view commands the paralinguistic list runs per recording.
#include "view/commands/evaluation_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/control_ids.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using Kind = ui::Question::Kind;

// Runs the commands through the view's command table. Answers to the dialogs are queued before the
// command starts, in the order in which it opens them.
class EvaluationCommandsTest : public testing::OpenWaveTest {
  protected:
    // An ASSERT leaves only this helper: an unhandled id marks the test as failed, but the test
    // itself goes on.
    void Command(int id) { ASSERT_TRUE(view->Commands().Dispatch(id)) << id; }

    // A recording u1 with reference labels in "wav/", its processing list and
    // a condition list, all in the data folder.
    void WriteVocalFryLists() {
        Sox("wav/u1.wav", "synth 0.5 sine 120");
        data_.Write("wav/u1-vq.ctr", "u1\t0.1\t0.3\tC\nu1\t0.3\t0.45\tM\n");
        // The folder is joined to the whole text, so the first line of the list becomes the path
        // of "wav" and the second the base name of the recording, without an extension.
        processingList = data_.Write("p-list.txt", data_ / "wav\nu1\n");
        conditions = data_.Write("analcond-a.txt",
                                 "header\nreport-a.txt 600 600 600 2500 600 600 500 120 240\n");
    }

    std::string processingList;
    std::string conditions;
};

TEST_F(EvaluationCommandsTest, VocalFryListTakesItsWindowFromTheSpinInSamples) {
    WriteVocalFryLists();
    // A recording that is not there: the evaluation reads no wave, which would
    // set the window anew, and leaves what it was called with.
    const std::string missingList = data_.Write("m-list.txt", data_ / "wav\nnone\n");
    // No wave is read in the loop, so the sampling rate that turns the spin's value into samples
    // is set by hand.
    myFeatExtr[0].sampfreq = 16000.0f;
    ui::SpinButton& spin = view->PanelSpin(kSpinAnalysisWindow);
    // Widened so that the negative positions below lie inside the range.
    spin.SetRange(-100, 100);
    for (const auto& c : {std::pair{25, 400}, std::pair{-25, -400}, std::pair{32, 512}}) {
        SCOPED_TRACE(c.first);
        spin.SetPos(c.first);
        responder.AnswerFile(missingList);
        responder.AnswerFile(conditions);
        Command(kIdEvaluateVfList);
        // The spin counts milliseconds: 25 at 16000 Hz is 25 * 16 = 400 samples and 32 is 512. The
        // sign is carried over, so -25 gives -400.
        EXPECT_EQ(myFeatExtr[0].options.f0WindowSetting, c.second);
        // The path of the first dialog stays behind, not that of the condition file.
        EXPECT_EQ(dlgFilePath, missingList);
    }
    // The evaluation over a recording with a window of -400 runs to its end:
    // its summary lies in the list's folder.
    spin.SetPos(-25);
    // The runs above may have left a summary. With it removed, the text read below must come from
    // this run.
    fs::remove(data_ / "detsummary.txt");
    responder.AnswerFile(processingList);
    responder.AnswerFile(conditions);
    Command(kIdEvaluateVfList);
    EXPECT_NE(TempFolder::Read(data_ / "detsummary.txt"), "");
    EXPECT_EQ(myFeatExtr[0].wavBase, "u1");
    const std::vector<ui::Question> asked = responder.Questions();
    // Four runs with two dialogs each, the list first and the conditions second.
    ASSERT_EQ(asked.size(), 8u);
    EXPECT_EQ(asked[0].filter, "Processing File List(*-list.txt)|*-list.txt|All files(*,*)|*.*||");
    EXPECT_EQ(asked[1].filter,
              "Analysis Condition File List(analcond-*.txt)|analcond-*.txt|All files(*,*)|*.*||");
    EXPECT_EQ(asked[0].initialName, "");
}

TEST_F(EvaluationCommandsTest, CancelInEitherDialogEndsTheCommand) {
    WriteVocalFryLists();
    for (int id : {kIdEvaluateVfList, kIdEvaluateBreathyDetection}) {
        SCOPED_TRACE(id);
        // A value that neither command would set here, so a change to it would show that a
        // cancelled command had gone on.
        myFeatExtr[0].options.f0WindowSetting = 77;
        dlgFilePath = "/before";
        responder.AnswerCancel();
        Command(id);
        EXPECT_EQ(dlgFilePath, "/before");
        responder.AnswerFile(processingList);
        responder.AnswerCancel();
        Command(id);
        EXPECT_EQ(dlgFilePath, processingList);
        // The list was already chosen when the second dialog was cancelled. Its path is kept, but
        // the window is still untouched, so the settings are taken over only after both answers.
        EXPECT_EQ(myFeatExtr[0].options.f0WindowSetting, 77);
    }
    EXPECT_FALSE(fs::exists(data_ / "detsummary.txt"));
    EXPECT_FALSE(fs::exists(data_ / "breathy_detsummary.txt"));
}

TEST_F(EvaluationCommandsTest, BreathyEvaluationOfAListAsksTwiceAndUsesTheSecondPath) {
    WriteVocalFryLists();
    program_.Write("config/config-breathy.txt", "[F1F3syn threshold]\n0.25\n");
    // The values 0.5, 4 and -20 of this line come back in the summary as 0.500, 4.00 and -20,
    // which shows that the second file was the one evaluated.
    const std::string breathyConditions =
        data_.Write("breathy-analcond-a.txt", "header\nc1 0.5 4 -20 0 0 0 0 0 0\n");
    responder.AnswerFile(processingList);
    responder.AnswerFile(breathyConditions);
    Command(kIdEvaluateBreathyDetection);
    const std::vector<ui::Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].filter, "Processing File List(*-list.txt)|*-list.txt|All files(*,*)|*.*||");
    EXPECT_EQ(asked[1].filter,
              "Analysis Condition File List(breathy-analcond-*.txt)|breathy-analcond-*.txt|All "
              "files(*,*)|*.*||");
    // The second dialog leaves dlgFilePath alone: it still names the list and not the conditions.
    EXPECT_EQ(dlgFilePath, processingList);
    // The condition line of the second file was evaluated over the list.
    EXPECT_NE(TempFolder::Read(data_ / "breathy_detsummary.txt").find("\t0.500\t4.00\t-20\n"),
              std::string::npos);
    EXPECT_EQ(myFeatExtr[0].wavBase, "u1");
}

TEST_F(EvaluationCommandsTest, BreathyEvaluationOfTheOpenRecordingAsksNothing) {
    OpenWithoutDialog(Sox("u2.wav", "synth 0.5 sine 200"));
    // An open recording is what makes the command skip its dialogs, so the test stops here if the
    // wave did not load.
    ASSERT_GT(myFeatExtr[0].nChannels, 0);
    MakeTier(0, "u2", data_.Path());
    MakeTier(1, "u2-vq", data_.Path());
    nLabelTiers = 2;
    curLabelTier = 1;
    program_.Write("config/config-breathy.txt", "[F1F3syn threshold]\n0.25\n");
    // Without a list there is no list folder to write to; the summary is expected in the working
    // folder, which is therefore set to the data folder.
    fs::current_path(data_.Path());
    Command(kIdEvaluateBreathyDetection);
    EXPECT_TRUE(responder.Questions().empty());
    // The setting is kept as a whole number of thousandths: 0.25 becomes 250.
    EXPECT_EQ(myFeatExtr[0].breathyConfig.f1f3synThreshold, 250);
    EXPECT_NE(TempFolder::Read(data_ / "breathy_detsummary.txt"), "");
}

// Steps that write down what they were asked to do, and open "recordings" by
// name only.
struct RecordedSteps {
    std::vector<std::string> calls;
    std::vector<int> noDialogFlags;

    // The steps hold references to this record and to the view, so both must outlive the returned
    // object.
    ParalinguisticSteps Steps(CKelvoraView& view) {
        ParalinguisticSteps s;
        s.openWave = [this, &view] {
            calls.push_back("wave " + dlgFilePath);
            noDialogFlags.push_back(view.noFileDialog);
            const bool missing = dlgFilePath.find("missing") != std::string::npos;
            // Zero channels is how a wave that did not open is recognised; the list then goes on
            // to its next line.
            myFeatExtr[0].nChannels = missing ? 0 : 1;
            // The base name has to be set here, because the path of the label file is built from
            // it.
            myFeatExtr[0].wavBase = fs::path(dlgFilePath).stem().string();
        };
        s.openLabel = [this, &view] {
            calls.push_back("label " + dlgFilePath + " from path " +
                            std::to_string(view.openLabelFromPath));
            // The flag holds for one opening only. Since it is cleared here, the 1 recorded for
            // the second label shows that it is set anew for each recording.
            view.openLabelFromPath = 0;
        };
        s.nextChannel = [this] { calls.push_back("next channel"); };
        s.cutDcAndLowFreq = [this] { calls.push_back("cut dc"); };
        s.frameExtraction = [this] { calls.push_back("frame extraction"); };
        s.segmentExtraction = [this] { calls.push_back("segment extraction"); };
        return s;
    }
};

TEST_F(EvaluationCommandsTest, ParalinguisticListRunsTheSequencePerRecording) {
    // The folder is used as written: no separator is added.
    const std::string list =
        data_.Write("para-list.txt", "/d/data extra\na.wav x\n\nmissing.wav\nb.wav\n");
    view->loadParameters = 1;
    RecordedSteps recorded;
    ASSERT_EQ(RunParalinguisticList(*view, list, recorded.Steps(*view)), 0);
    // Only the first word of a line counts and the blank line is skipped. "/d/data" and "a.wav"
    // join to "/d/dataa.wav", whose base name is "dataa"; the folder and that name then give
    // "/d/datadataa.ctr".
    const std::vector<std::string> expected = {
        "wave /d/dataa.wav",
        "label /d/datadataa.ctr from path 1",  // folder + the opened base name
        "next channel",
        "cut dc",
        "frame extraction",
        "segment extraction",
        "wave /d/datamissing.wav",  // does not open: its other steps are skipped
        "wave /d/datab.wav",
        "label /d/datadatab.ctr from path 1",
        "next channel",
        "cut dc",
        "frame extraction",
        "segment extraction",
    };
    EXPECT_EQ(recorded.calls, expected);
    // One flag per wave, the missing one included: the dialog is off during each opening and on
    // again at the end.
    EXPECT_EQ(recorded.noDialogFlags, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(view->noFileDialog, 0);
    EXPECT_EQ(view->loadParameters, 0);  // stays off after the command
    // The missing wave is counted as a recording, the blank line is not.
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "3/3");
}

TEST_F(EvaluationCommandsTest, ParalinguisticListShowsAMissingListInABox) {
    const std::string missing = data_ / "none-list.txt";
    responder.AnswerButton(ui::kIdOk);
    view->loadParameters = 1;
    RecordedSteps recorded;
    // The list is opened before any state of the view changes, so a failure returns -1 with
    // loadParameters as it was.
    EXPECT_EQ(RunParalinguisticList(*view, missing, recorded.Steps(*view)), -1);
    const std::vector<ui::Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, Kind::kMessageBox);
    EXPECT_EQ(asked[0].text, missing);
    EXPECT_TRUE(recorded.calls.empty());
    EXPECT_EQ(view->loadParameters, 1);  // nothing ran
    EXPECT_EQ(view->noFileDialog, 0);
}

TEST_F(EvaluationCommandsTest, ParalinguisticCommandReadsTheBreathySettingsAndAsksForItsList) {
    program_.Write("config/config-breathy.txt", "[F1F3syn threshold]\n0.3\n");
    responder.AnswerCancel();
    view->loadParameters = 1;
    Command(kIdEvaluateParalingDetection);
    const std::vector<ui::Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filter, "Processing File List(*-list.txt)|*-list.txt|All files(*,*)|*.*||");
    // The settings are read before the list is asked for, so 0.3 has arrived as 300 although the
    // dialog was cancelled.
    EXPECT_EQ(myFeatExtr[0].breathyConfig.f1f3synThreshold, 300);
    EXPECT_EQ(view->loadParameters, 1);  // cancelled: nothing ran
}

TEST_F(EvaluationCommandsTest, ParalinguisticListOpensAndAnalysesEachRecording) {
    for (const char* name : {"t1", "t2"}) {
        Sox(std::string("para/") + name + ".wav", "synth 0.4 sine 150");
        data_.Write(std::string("para/") + name + ".ctr", std::string(name) + "\t0.05\t0.3\tutt\n");
    }
    // This folder ends with a separator because the paralinguistic list joins folder and name as
    // they are.
    const std::string list = data_.Write("para-list.txt", data_ / "para/\nt1.wav\nt2.wav\n");
    responder.AnswerFile(list);
    Command(kIdEvaluateParalingDetection);
    EXPECT_EQ(myFeatExtr[0].wavBase, "t2");
    EXPECT_GT(myFeatExtr[0].nframes, 0);
    // Guards the index nLabelTiers - 1 in the next check.
    ASSERT_GE(nLabelTiers, 1);
    EXPECT_EQ(labelTiers[nLabelTiers - 1].baseName, "t2");
    EXPECT_EQ(view->noFileDialog, 0);
    EXPECT_EQ(view->loadParameters, 0);
    // Only the list was asked for: the waves and labels opened without dialogs.
    const std::vector<ui::Question> asked = responder.Questions();
    // Question 0 is the dialog for the list itself. Message boxes may follow, but no further
    // dialog for opening a file.
    for (size_t i = 1; i < asked.size(); ++i) EXPECT_NE(asked[i].kind, Kind::kFileOpen) << i;
}

}  // namespace
}  // namespace kelvora
