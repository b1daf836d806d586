/*
 * Drives the view's Shutdown and OnSaveLabel against modified label tiers, this run's temporary
 * copies and a running extraction thread, with a scripted responder in place of the user. The
 * dialog tests fill the global tier table, set nLabelTiers, queue the answers in the order the
 * questions will come, install the responder and then check the questions it recorded. Tiers and
 * the current directory are process-wide, so the fixture resets both after each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/workers/extraction_threads.h"
#include "base/worker_registry.h"
#include "platform/sys/files.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "view/view_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using testing::TempFolder;
using testing::ViewTest;

class ShutdownTest : public ViewTest {
  protected:
    // A file chosen in a dialog makes its folder the current one.
    void SetUp() override {
        ViewTest::SetUp();
        cwd_ = std::filesystem::current_path();
    }
    void TearDown() override {
        // Done while data_ still exists, since members are destroyed after TearDown.
        std::filesystem::current_path(cwd_);
        // The responder is a member of this fixture, so the installed pointer must not outlive it.
        ui::InstallResponder(nullptr);
        ViewTest::TearDown();
        for (LabelTier& tier : labelTiers) tier.Free();
        nLabelTiers = 0;
    }

    static void MakeTier(int t, const std::string& name, const std::string& folder) {
        testing::MakeModifiedTier(t, name, folder);
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const ui::Question& q : responder.Questions()) texts.push_back(q.text);
        return texts;
    }

    ui::ScriptedResponder responder;
    TempFolder data_;
    std::filesystem::path cwd_;
};

TEST_F(ShutdownTest, EveryModifiedTierIsAskedAboutTheLastFirst) {
    MakeTier(0, "first", data_.Path());
    MakeTier(1, "second", data_.Path());
    // An unmodified tier between two modified ones: three tiers, but two questions and two queued
    // answers.
    labelTiers[1].modified = 0;
    MakeTier(2, "third", data_.Path());
    nLabelTiers = 3;
    responder.AnswerButton(ui::kIdNo);
    responder.AnswerButton(ui::kIdNo);
    ui::InstallResponder(&responder);
    view->Shutdown();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Do you want to save the label file? third",
                                                 "Do you want to save the label file? first"}));
    EXPECT_EQ(view->closing, 1);
    EXPECT_EQ(labelTiers[0].nLabels, 0);  // freed
    view->Shutdown();                     // runs once
    EXPECT_EQ(responder.Questions().size(), 2u);
}

TEST_F(ShutdownTest, CancelStillEndsAndSavesNothingWhileYesSaves) {
    MakeTier(0, "kept", data_.Path());
    MakeTier(1, "dropped", data_.Path());
    nLabelTiers = 2;
    // Tiers are visited from the highest index down, so the first answer meets "dropped" at index
    // 1.
    responder.AnswerCancel();                   // "dropped"
    responder.AnswerButton(ui::kIdYes);         // "kept"
    responder.AnswerFile(data_ / "saved.ctr");  // its save dialog
    ui::InstallResponder(&responder);
    view->Shutdown();
    // Two save questions plus the file dialog that Yes opens.
    ASSERT_EQ(responder.Questions().size(), 3u);
    EXPECT_EQ(responder.Questions()[2].kind, ui::Question::Kind::kFileSave);
    EXPECT_EQ(responder.Questions()[2].initialName, "kept.ctr");
    EXPECT_FALSE(sys::FileExists(data_ / "dropped.ctr"));
    const std::string saved = TempFolder::Read(data_ / "saved.ctr");
    EXPECT_NE(saved.find("hello"), std::string::npos) << saved;
}

TEST_F(ShutdownTest, CopiesOfThisRunGoBeforeTheQuestionAndTheBackupStays) {
    MakeTier(0, "rec", data_.Path());
    nLabelTiers = 1;
    const std::string run = tempDir + "rec-0-" + runStamp;
    const std::string older = tempDir + "rec-0-20000101-000000.ctrm";
    // The first two names must go. The plain .ctr stays, and so does the .ctrm with a different
    // stamp.
    for (const std::string& f : {run + ".ctrm", run + "-backup.ctr", run + ".ctr", older}) {
        std::filesystem::create_directories(tempDir);
        std::ofstream(f) << "x";
    }
    // Set inside the hook, because a check after Shutdown could not tell whether the copies went
    // before or after the question.
    bool goneAtQuestion = false;
    responder.SetRecordHook([&](const ui::Question&) {
        goneAtQuestion = !sys::FileExists(run + ".ctrm") && !sys::FileExists(run + "-backup.ctr");
    });
    responder.AnswerButton(ui::kIdNo);
    ui::InstallResponder(&responder);
    view->Shutdown();
    EXPECT_TRUE(goneAtQuestion);
    EXPECT_TRUE(sys::FileExists(run + ".ctr"));
    EXPECT_TRUE(sys::FileExists(older));
}

TEST_F(ShutdownTest, FailedSaveKeepsTheTierModified) {
    MakeTier(0, "rec", data_.Path());
    nLabelTiers = 1;
    curLabelTier = 0;
    // The folder does not exist, so the write fails; the OK queued next closes the error message.
    responder.AnswerFile(data_ / "missing-folder/rec.ctr");
    responder.AnswerButton(ui::kIdOk);
    ui::InstallResponder(&responder);
    view->OnSaveLabel();
    EXPECT_EQ(Texts().back(), "Can't save file!");
    EXPECT_EQ(labelTiers[0].modified, 1);
    responder.AnswerFile(data_ / "renamed.ctr");
    view->OnSaveLabel();
    EXPECT_EQ(labelTiers[0].modified, 0);
    EXPECT_EQ(labelTiers[0].baseName, "renamed");
    EXPECT_TRUE(sys::FileExists(data_ / "renamed.ctr"));
}

TEST_F(ShutdownTest, RunningExtractionIsStoppedAndJoined) {
    FeatExtr& rec = myFeatExtr[0];
    constexpr int kSeconds = 60;
    // 60 x 16000 = 960000 samples, meant to keep the worker busy until Shutdown is called.
    ResizeSignalBuffers(rec, kSeconds * 16000);
    rec.nstotal = kSeconds * 16000;
    for (int i = 0; i < rec.nstotal; ++i)
        rec.samples[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
    rec.wavBase = "long";
    rec.paramOutDir = data_.Path();
    ResizeFrameArrays(rec, rec.nstotal / rec.frameshift);
    const WorkerId id = StartFrameFeatureExtractionThread(0);
    ASSERT_NE(id, 0u);
    // Waits at most 500 x 2 ms = 1 s for the worker to report busy, so that Shutdown meets a
    // running extraction and not one still starting.
    for (int i = 0; i < 500 && rec.busy == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    view->Shutdown();
    EXPECT_FALSE(WorkerRunning(id));
    EXPECT_EQ(rec.busy, 0);
    EXPECT_EQ(RegisteredWorkerCount(), 0);
    // The record is global; emptying it keeps the long signal out of later tests.
    rec.nstotal = 0;
    rec.nChannels = 0;
}

}  // namespace
}  // namespace kelvora
