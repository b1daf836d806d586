/*
 * Checks which records and engines the reread command touches by planting values that no
 * configuration file gives, routing the command through the frame and looking at what changed.
 * Record 0 belongs to the main engine recsound, and record n to recsounds[n]. Values flow both
 * ways between them: an engine's settings go into records, while an engine's motion delay is
 * computed from its record's minimum utterance duration. The engines must be constructed and reset
 * before the command runs, and the global records are put back after each test.
 */
#include "app/read_config_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/record/feat_extr.h"
#include "app/startup_loader.h"
#include "base/ui_codes.h"
#include "online/engine/rec_sound.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

class ReadConfigCommandTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ui::InstallResponder(&responder);
        RegisterReadConfigCommand(app, [this] { return view; });
        frame->SetApplicationCommands(&app);
        // Values no configuration file gives.
        for (int r = 0; r <= kRereadRecordsChecked; ++r) {
            myFeatExtr[r].options.pauseDur = 55;
            myFeatExtr[r].options.minUtteranceDur = 400;
            myFeatExtr[r].options.echoGainBalance = 9;
        }
        recsound.Construct();
        recsounds.Construct();
        // Needs both Construct calls before it. It leaves motionDelay at 6, which the tests take
        // as the mark of an engine that was not read again.
        ResetEngines();
        program_.Write("config/config-recsound.txt",
                       "[echo gain balance]\n12\n[robot format]\nandroid\n");
    }
    // Every engine with the defaults of a missing configuration file.
    void ResetEngines() {
        const std::string none = program_.Path() + "config/none.txt";
        recsound->ReadConfig(none);
        for (RecSound& e : recsounds) e.ReadConfig(none);
    }
    void TearDown() override {
        // The frame and the dialogs hold plain pointers to members of this fixture, so both are
        // detached before those members go away.
        frame->SetApplicationCommands(nullptr);
        ui::InstallResponder(nullptr);
        for (int r = 0; r <= kRereadRecordsChecked; ++r) {
            InitFeatExtr(myFeatExtr[r]);
            myFeatExtr[r].options.lipsync = LipsyncSettings{};
        }
        recsounds.Destroy();
        recsound.Destroy();
        ViewTest::TearDown();
    }

    // Index of the first record beyond the reread ones. Loops with <= include record 16 as a
    // witness that must stay unchanged, while loops with < cover just the reread records 0 to 15.
    static constexpr int kRereadRecordsChecked = 16;
    ui::ScriptedResponder responder;
    ui::CommandMap app;
};

TEST_F(ReadConfigCommandTest, MissingMainConfigurationIsReportedAndNothingElseIsRead) {
    // This file is readable, so a 77 in the record would show that reading went on after the main
    // configuration had failed.
    program_.Write("config/config-sigproc.txt", "[pause dur]\n77\n");
    std::filesystem::remove(program_.Path() + "config/config-kelvora.txt");
    // Queued beforehand, because the message box is answered while RouteCommand is still running.
    responder.AnswerButton(ui::kIdOk);
    ASSERT_TRUE(frame->RouteCommand(kIdReadConfigFile));
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "Can't open config file.");
    EXPECT_EQ(myFeatExtr[0].options.pauseDur, 55);
    EXPECT_EQ(myFeatExtr[0].options.echoGainBalance, 9);
    // A reread engine 1 would have 40 here, from the 400 ms in its record.
    EXPECT_EQ(recsounds[1].motionDelay, 6);
}

TEST_F(ReadConfigCommandTest, ReadsRecordsZeroAndOneAndTheFirstFifteenEngines) {
    program_.Write("config/config-kelvora.txt", "[label width]\n66\n");
    program_.Write("config/config-sigproc.txt", "[pause dur]\n77\n[min utterance dur]\n300\n");
    // Differs from the 400 ms of its neighbours, so that engine 5 shows whether it uses its own
    // record.
    myFeatExtr[5].options.minUtteranceDur = 700;
    view->paintReason = 5;
    EXPECT_TRUE(frame->QueryCommand(kIdReadConfigFile).enabled);
    ASSERT_TRUE(frame->RouteCommand(kIdReadConfigFile));
    EXPECT_TRUE(responder.Questions().empty());

    EXPECT_EQ(view->labelWidth, 66);
    EXPECT_EQ(dlgFilePath, program_.Path() + "config/config-kelvora.txt");
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(myFeatExtr[r].options.pauseDur, 77) << r;
        // The main engine's balance of 12 arrives in the records multiplied by 100.
        EXPECT_EQ(myFeatExtr[r].options.echoGainBalance, 1200) << r;
    }
    EXPECT_EQ(myFeatExtr[2].options.pauseDur, 55);
    EXPECT_EQ(myFeatExtr[2].options.echoGainBalance, 9);
    // The robot type goes into record 0 alone, although the balance goes into record 1 too.
    EXPECT_EQ(myFeatExtr[0].robotType, 3);
    EXPECT_EQ(myFeatExtr[1].robotType, 0);

    // Each engine's delay is measured by its own record: 300 ms read into
    // records 0 and 1, 400 ms and 700 ms set in the others.
    const int expected[17] = {30, 30, 40, 40, 40, 70, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 6};
    EXPECT_EQ(recsound->motionDelay, expected[0]);
    for (int n = 1; n <= 16; ++n) EXPECT_EQ(recsounds[n].motionDelay, expected[n]) << n;
    EXPECT_EQ(view->paintReason, kPaintAfterLayout);  // laid out again
}

TEST_F(ReadConfigCommandTest, ReadsTheEngineFilesAgainAndKeepsTheNumberedRecordsCopies) {
    program_.Write("config/config-kelvora.txt", "[label width]\n66\n");
    program_.Write("config/config-recsound3.txt", "[input sampfreq]\n32000\n");
    // As start-up read it.
    recsounds[16].ReadConfig(
        program_.Write("config/config-recsound16.txt", "[input sampfreq]\n32000\n"));
    ASSERT_TRUE(frame->RouteCommand(kIdReadConfigFile));
    EXPECT_EQ(recsounds[3].sampleRate, 32000.0f);
    EXPECT_EQ(recsounds[16].sampleRate, 32000.0f);

    // The files change while the program runs.
    program_.Write("config/config-recsound.txt",
                   "[echo gain balance]\n-20\n[robot format]\nlurva\n[output port]\n9000\n");
    program_.Write("config/config-recsound3.txt",
                   "[input sampfreq]\n8000\n[robot format]\nbimmo\n[echo gain balance]\n40\n");
    program_.Write("config/config-recsound16.txt", "[input sampfreq]\n8000\n");
    // Neither value can come from the files: engine 3's balance of 40 would arrive as 4000 and its
    // robot format as 13, so any copy into a numbered record would show.
    for (int r = 1; r <= 15; ++r) {
        myFeatExtr[r].robotType = 5;
        myFeatExtr[r].options.echoGainBalance = 300;
    }
    ASSERT_TRUE(frame->RouteCommand(kIdReadConfigFile));
    EXPECT_EQ(recsound->output.port, 9000);
    EXPECT_EQ(recsound->echoGainBalance, -20);
    EXPECT_EQ(myFeatExtr[0].robotType, 15);
    EXPECT_EQ(myFeatExtr[0].options.echoGainBalance, -2000);
    EXPECT_EQ(recsounds[3].sampleRate, 8000.0f);
    EXPECT_EQ(recsounds[3].robot.format, 13);
    EXPECT_EQ(recsounds[3].echoGainBalance, 40);
    EXPECT_EQ(recsounds[16].sampleRate, 32000.0f);  // engines above 15 are not read again
    // Records 1 to 15 keep the robot type and echo gain balance they had
    // (record 1 takes the main engine's balance like record 0).
    EXPECT_EQ(myFeatExtr[1].options.echoGainBalance, -2000);
    for (int r = 1; r <= 15; ++r) EXPECT_EQ(myFeatExtr[r].robotType, 5) << r;
    for (int r = 2; r <= 15; ++r) EXPECT_EQ(myFeatExtr[r].options.echoGainBalance, 300) << r;
}

TEST_F(ReadConfigCommandTest, ReadsTheUnnumberedLipsyncFileIntoTheFirstSixteenRecords) {
    program_.Write("config/config-lipsync.txt", "[center F1]\n550\n[jaw actuator]\n4\n");
    program_.Write("config/config-lipsync2.txt",
                   "[center F1]\n600\n");  // numbered files are for start-up
    // Record 16 gets the 700 as well and must still have it afterwards. The 600 in the numbered
    // file would turn up in record 2 if that file were read.
    for (int r = 0; r <= kRereadRecordsChecked; ++r)
        myFeatExtr[r].options.lipsync.centerF1 = 700.0f;
    // Surviving the command shows that the settings are updated in place and not replaced by a
    // fresh LipsyncSettings.
    myFeatExtr[3].options.lipsync.laughIntensity = 2;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(frame->RouteCommand(kIdReadConfigFile));
    ::testing::internal::GetCapturedStderr();
    for (int r = 0; r < kRereadRecordsChecked; ++r) {
        EXPECT_FLOAT_EQ(myFeatExtr[r].options.lipsync.centerF1, 550.0f) << r;
        EXPECT_EQ(myFeatExtr[r].options.lipsync.jawActuator, 4) << r;
    }
    EXPECT_EQ(myFeatExtr[3].options.lipsync.laughIntensity, 2);  // live state stays
    EXPECT_FLOAT_EQ(myFeatExtr[16].options.lipsync.centerF1, 700.0f);
    EXPECT_EQ(myFeatExtr[16].options.lipsync.jawActuator, -1);
}

TEST_F(ReadConfigCommandTest, IsDisabledWithoutAView) {
    // A separate map, since the fixture's own is registered with a provider that returns the view.
    ui::CommandMap bare;
    RegisterReadConfigCommand(bare, [] { return nullptr; });
    ui::CommandUi ui;
    ui.id = kIdReadConfigFile;
    // True means that the map knows the command, which holds even when the command is disabled.
    ASSERT_TRUE(bare.Update(ui));
    EXPECT_FALSE(ui.enabled);
    EXPECT_TRUE(bare.Dispatch(kIdReadConfigFile));  // and does nothing
}

}  // namespace
}  // namespace kelvora
