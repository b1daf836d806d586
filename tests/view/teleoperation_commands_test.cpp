// The layout switch, the operator screen's buttons and the paralinguistic
// recording command in a view on the offscreen platform.
#include "view/online/teleoperation_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "analysis/record/feat_extr.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "online/arraysocket/array_socket.h"
#include "online/engine/rec_sound.h"
#include "online/tracker/audio_tracker_engine.h"
#include "online/tracker_client_pair.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "view/online/config_recsound_dialog.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

// Each test gets a view, its frame and the sound engine object in a known state. The engine, the
// label tiers and flags such as bgNoiseState live outside the view, so what a test changes there
// has to be undone in TearDown, or the next test would start from it.
class TeleoperationCommandsTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        // Remembers whether this fixture made the engine object. TearDown destroys it only in that
        // case and leaves one that was already there.
        built_ = !recsound.Exists();
        if (built_) recsound.Construct();
        recsound->ReadConfig(program_.Path() + "none.txt");
        bgNoiseState = 0;
    }
    void TearDown() override {
        // The join comes before Destroy below, because the engine thread works on the recsound
        // object and must have ended by the time that goes.
        JoinRecSoundThread(0);
        recsound->runFlag = 0;
        recsound->playSelectionMode = 0;
        recsound->outputMute = 0;
        view->KillTimer(kOnlineStatusTimer);
        // The tiers are shared between tests. Without this clean-up the tiers added by the
        // paralinguistic test would still be counted when a later test expects nLabelTiers to be
        // 0.
        for (LabelTier& tier : labelTiers) {
            tier.modified = 0;
            tier.Free();
        }
        nLabelTiers = 0;
        bgNoiseState = 0;
        if (built_) recsound.Destroy();
        ViewTest::TearDown();
    }
    // A failed ASSERT leaves only this helper, and the calling test carries on with its next line.
    // The id is printed to tell which command failed.
    void Command(int id) { ASSERT_TRUE(view->Commands().Dispatch(id)) << id; }
    // Gives -1 while the timer is not set, which lets the tests tell a timer left alone from one
    // that was started.
    int Timer4() const { return view->TimerPeriod(kOnlineStatusTimer); }

    bool built_ = false;
};

TEST_F(TeleoperationCommandsTest, TheLayoutSwitchGoesBothWaysAndBack) {
    Command(kIdTeleoperationMode);
    EXPECT_EQ(view->teleopMode, 1);
    EXPECT_EQ(view->viewModeButton.GetWindowText(), "ANALYSIS VIEW");
    EXPECT_EQ(Place(view->muteButton), gdi::RectAt(110, 10, 90, 70));
    EXPECT_FALSE(frame->IsMenuBarVisible());

    Command(kIdTeleoperationMode);
    EXPECT_EQ(view->teleopMode, 0);
    EXPECT_EQ(vowelMapFlag, 0);
    EXPECT_EQ(view->viewModeButton.GetWindowText(), "Teleoperation view");
    EXPECT_TRUE(frame->IsMenuBarVisible());
    EXPECT_TRUE(frame->IsToolBarVisible());
    EXPECT_EQ(frame->GetWindowRect().Width(), 1024);
    // The operator screen's controls are out of sight.
    for (ui::Window* control : {static_cast<ui::Window*>(&view->muteButton),
                                static_cast<ui::Window*>(&view->viewModeButton),
                                static_cast<ui::Window*>(&view->configButton),
                                static_cast<ui::Window*>(&view->PanelSpin(kSpinCenterF1)),
                                static_cast<ui::Window*>(&view->motionCheckBoxes[0])})
        EXPECT_TRUE(Place(*control).IsEmpty());
    // Heights are in twips, twentieths of a point, so 180 is 9 point and 220 is 11 point.
    EXPECT_EQ(view->InfoField(kBoxPowerThreshold).GetCharFormat().heightTwips, 180);
    EXPECT_EQ(view->InfoField(kBoxSeparationGain1).GetCharFormat().heightTwips, 220);
}

TEST_F(TeleoperationCommandsTest, Timer4IsRestartedOnlyForALiveEngine) {
    struct Case {
        const char* what;
        int runFlag;
        int playSelection;
        int toOperator;  // timer 4's period after each switch; -1 untouched
        int toAnalysis;
    };
    // A period is expected only when the engine runs and is not playing a selection: 50 ms on
    // entering the operator screen and 150 ms on going back.
    const Case cases[] = {
        {"no engine runs", 0, 0, -1, -1},
        {"a live engine", 1, 0, 50, 150},
        {"an engine playing a selection", 1, 1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The timer is killed before each of the two switches, so a period read afterwards can
        // only have been set by that switch.
        view->KillTimer(kOnlineStatusTimer);
        recsound->runFlag = c.runFlag;
        recsound->playSelectionMode = c.playSelection;
        Command(kIdTeleoperationMode);
        EXPECT_EQ(Timer4(), c.toOperator);
        view->KillTimer(kOnlineStatusTimer);
        Command(kIdTeleoperationMode);
        EXPECT_EQ(Timer4(), c.toAnalysis);
    }
}

// The caption names what the next press will do, so it reads SEND while the output is muted and
// MUTE while it is being sent.
TEST_F(TeleoperationCommandsTest, MuteAlternatesBetweenSendAndMute) {
    Command(kIdTeleoperationMode);
    Command(kIdMuteButton);
    EXPECT_EQ(recsound->outputMute, 1);
    EXPECT_EQ(view->muteButton.GetWindowText(), "SEND");
    Command(kIdMuteButton);
    EXPECT_EQ(recsound->outputMute, 0);
    EXPECT_EQ(view->muteButton.GetWindowText(), "MUTE");
}

TEST_F(TeleoperationCommandsTest, VowelMapButtonTogglesItsFlag) {
    Command(kIdTeleoperationMode);
    Command(kIdVowelMapButton);
    EXPECT_EQ(vowelMapFlag, 1);
    EXPECT_EQ(view->vowelMapButton.GetWindowText(), "SHOW VOWEL MAP");
    Command(kIdVowelMapButton);
    EXPECT_EQ(vowelMapFlag, 0);
    EXPECT_EQ(view->vowelMapButton.GetWindowText(), "HIDE VOWEL MAP");
}

// The fixture starts in the analysis view and this test never switches. The commands must still be
// dispatched, since Command asserts that, but they leave the flags alone.
TEST_F(TeleoperationCommandsTest, TheButtonsDoNothingInTheAnalysisView) {
    ui::ScriptedResponder responder;
    ui::InstallResponder(&responder);
    for (int id : {kIdMuteButton, kIdVowelMapButton, kIdNoiseButton, kIdConfigButton}) Command(id);
    ui::InstallResponder(nullptr);
    EXPECT_EQ(recsound->outputMute, 0);
    EXPECT_EQ(vowelMapFlag, 0);
    EXPECT_EQ(bgNoiseState, 0);
    // The responder records every dialog it is asked to answer, so an empty list shows that the
    // configuration button opened none.
    EXPECT_TRUE(responder.Questions().empty());  // no dialog
}

TEST_F(TeleoperationCommandsTest, ConfigButtonShowsTheAudioDialog) {
    Command(kIdTeleoperationMode);
    ui::ScriptedResponder responder;
    // The 120 typed into the field is stored as 12, so the dialog divides the entry by ten on OK.
    responder.AnswerDialog(ui::kIdOk, {{kCfgMotionDelay, "120"}});
    ui::InstallResponder(&responder);
    Command(kIdConfigButton);
    ui::InstallResponder(nullptr);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].caption, "Recsound configuration");
    EXPECT_EQ(BoundRecSound().motionDelay, 12);
}

TEST_F(TeleoperationCommandsTest, BackgroundNoiseButtonCyclesItsCommands) {
    // Puts one connected client into the engine's list; what the button sends to that list can be
    // read at client.peer.
    testing::ClientPair client(audioTrackerEngine.soundLocClients);
    Command(kIdTeleoperationMode);
    struct Step {
        const char* line;
        int state;
        const char* caption;
    };
    // The state runs 0, 1, -1, 0 and then 1 again. The fourth step is there to show that the cycle
    // starts over after the reset.
    const Step steps[] = {{"BGMS ON\n", 1, "Finish Noise Estimation"},
                          {"BGMS OFF\n", -1, "Reset Background Noise"},
                          {"BGMS RESET\n", 0, "Estimate Background Noise"},
                          {"BGMS ON\n", 1, "Finish Noise Estimation"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        Command(kIdNoiseButton);
        // Every command travels as a block of 1460 bytes with the text at the front and zeros
        // behind it. For "BGMS ON\n", which is 8 characters, bytes 8 to 1459 must be zero.
        const std::string block = testing::ReadBytes(client.peer, 1460);
        ASSERT_EQ(block.size(), 1460u);
        EXPECT_EQ(block.substr(0, block.find('\0')), s.line);
        EXPECT_EQ(block.find_first_not_of('\0', std::string(s.line).size()), std::string::npos);
        EXPECT_EQ(bgNoiseState, s.state);
        EXPECT_EQ(view->noiseButton.GetWindowText(), s.caption);
    }
    // The client list belongs to the global engine and outlives this test, so it is emptied before
    // the local client pair goes.
    audioTrackerEngine.soundLocClients.Clear();
}

TEST_F(TeleoperationCommandsTest, ParalinguisticRecordingStartsTheEngineOnItsOwnSettings) {
    RecSound& main = *recsound;
    // A changed file beside the program is not read.
    program_.Write("config/config-recsound.txt",
                   "[input format]\nmic\n[save audio dir]\n/from/the/file/\n[input channels]\n2\n");
    main.input.format = kFormatWav;  // no port: no peer
    main.saveAudioDir = "/kept/";
    main.saveParam = 0;
    main.paralinguisticMode = 0;

    // Nothing while the engine runs.
    main.runFlag = 1;
    Command(kIdRecordParalinguistic);
    EXPECT_EQ(main.paralinguisticMode, 0);
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(Timer4(), -1);
    main.runFlag = 0;

    Command(kIdRecordParalinguistic);
    EXPECT_EQ(main.paralinguisticMode, 1);
    EXPECT_EQ(main.saveParam, 1);
    EXPECT_EQ(main.saveAudioDir, "/kept/");
    // The file written above asks for 2 channels and another folder. One channel and "/kept/" show
    // that the values in memory were used.
    EXPECT_EQ(main.inputChannels, 1);
    EXPECT_EQ(nLabelTiers, 2);  // the engine's tier and another
    EXPECT_EQ(main.labelTierIndex, 0);
    EXPECT_EQ(Timer4(), 100);
    EXPECT_EQ(frame->GetWindowText(), "Running ...");
    EXPECT_NE(recsoundThreads[kMainEngineThread], 0u);
    // The thread raises runFlag itself some time after the command returns, so the test polls for
    // it, for at most 500 x 10 ms, or 5 seconds.
    for (int i = 0; i < 500 && main.runFlag != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(main.runFlag, 1);
    EXPECT_EQ(view->PanelSpin(kSpinF0Upper).GetPos(), 81);
    // The flag is cleared before the join, so that the wait is for a thread that no longer finds
    // itself told to run.
    main.runFlag = 0;
    JoinRecSoundThread(0);
}

}  // namespace
}  // namespace kelvora
