// "Record audio data" in process: the start of the main engine and of the
// numbered engines whose configuration files exist, the window of the live
// run, the stop through the view's stop command and timer 4, and the answers
// the view's online links give from the main engine.
#include "view/online/online_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "analysis/record/feat_extr.h"
#include "base/worker_registry.h"
#include "motion/robot_type.h"
#include "online/engine/rec_sound.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

class OnlineCommandsTest : public testing::OpenWaveTest {
  protected:
    void SetUp() override {
        OpenWaveTest::SetUp();
        recsound.Construct();
        recsounds.Construct();
        // The main engine reads sound-card-less wav input without a port:
        // it runs without any device or peer.
        program_.Write("config/config-recsound.txt", "[input format]\nwav\n");
        recsound->ReadConfig(sys::ConfigDir() + "config-recsound.txt");
        before_ = RegisteredWorkerCount();
    }
    void TearDown() override {
        for (int n = 0; n <= kRecordedInstances; ++n) {
            EngineInstance(n).runFlag = 0;
            JoinRecSoundThread(n);
        }
        recsounds.Destroy();
        recsound.Destroy();
        for (int k = 0; k <= 3; ++k) myFeatExtr[k].options.minUtteranceDur = 0;
        OpenWaveTest::TearDown();
    }
    std::string Status() const { return frame->StatusText(ui::kPaneMessage); }
    std::string Button() const { return view->startButton.GetWindowText(); }
    // Waits a bounded time for instance n's run flag to become 1.
    static bool Runs(int n) {
        for (int i = 0; i < 300 && EngineInstance(n).runFlag != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return EngineInstance(n).runFlag == 1;
    }

    int before_ = 0;
};

TEST_F(OnlineCommandsTest, StartRunsTheMainEngineAndTheNumberedEnginesWhoseFilesExist) {
    program_.Write("config/config-recsound1.txt", "[input format]\nwav\n[robot format]\nlurva\n");
    program_.Write("config/config-recsound3.txt", "[input format]\nwav\n[robot format]\nquintar\n");
    myFeatExtr[1].options.minUtteranceDur = 200;
    // Record 0 holds a signal (as after an earlier run): the new tier can take its name.
    myFeatExtr[0].nstotal = 16000;

    ASSERT_TRUE(view->Commands().Dispatch(kIdRecord));
    EXPECT_EQ(Button(), "STOP");
    EXPECT_EQ(Status(), "Running ...");
    ASSERT_TRUE(Runs(0));
    EXPECT_EQ(recsound->channel, 0);
    EXPECT_EQ(recsound->labelTierIndex, curLabelTier);
    EXPECT_EQ(nLabelTiers, 1);
    for (int n : {1, 3}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(Runs(n));
        EXPECT_EQ(recsounds[n].channel, n);
        EXPECT_EQ(recsounds[n].instanceNo, n);
        EXPECT_EQ(myFeatExtr[n].nstotal, 320000);  // the engine's ring
    }
    EXPECT_EQ(myFeatExtr[1].robotType, kRobotLurva);
    EXPECT_EQ(myFeatExtr[3].robotType, kRobotQuintar);
    EXPECT_EQ(recsounds[1].motionDelay, 20);  // 200 ms of record 1 in frames
    for (int n = 1; n <= kRecordedInstances; ++n) {
        const int expected = n == 1 || n == 3 ? 1 : 0;
        EXPECT_EQ(recsounds[n].runFlag, expected) << n;
    }
    for (const SpinPosition& spin : kOnlineSpinPositions) {
        const ui::SpinButton& control = spin.id == 1004 ? view->zoomSpin : view->PanelSpin(spin.id);
        EXPECT_EQ(control.GetPos(), spin.position) << spin.id;
    }
    EXPECT_GT(RegisteredWorkerCount(), before_);

    // Stop: every engine's flag drops; the button waits for timer 4.
    view->OnCommand(kIdStartButton, ui::kBnClicked);
    EXPECT_EQ(Button(), "Stopping...");
    for (int n = 0; n <= kRecordedInstances; ++n) EXPECT_EQ(EngineInstance(n).runFlag, 0) << n;
    ASSERT_TRUE(
        view->Commands().Dispatch(kIdRecord));  // a second press while stopping does nothing
    EXPECT_EQ(Button(), "Stopping...");
    EXPECT_EQ(recsound->runFlag, 0);

    view->OnTimer(kOnlineStatusTimer);
    EXPECT_EQ(Status(), "Stopped.");
    EXPECT_EQ(Button(), "START");
    EXPECT_EQ(recsoundThreads[kMainEngineThread], 0u);
    EXPECT_EQ(recsoundThreads[1], 0u);
    EXPECT_EQ(recsoundThreads[3], 0u);
    EXPECT_EQ(RegisteredWorkerCount(), before_);
}

TEST_F(OnlineCommandsTest, WithoutNumberedFilesOnlyTheMainEngineRunsAndTheNextPressStops) {
    OnRecordAudioData(*view);
    ASSERT_TRUE(Runs(0));
    for (int n = 1; n <= kRecordedInstances; ++n) {
        EXPECT_EQ(recsounds[n].runFlag, 0) << n;
        EXPECT_EQ(recsoundThreads[n], 0u) << n;
    }
    EXPECT_NE(recsoundThreads[kMainEngineThread], 0u);
    OnRecordAudioData(*view);
    EXPECT_EQ(recsound->runFlag, 0);
    view->OnTimer(kOnlineStatusTimer);
    EXPECT_EQ(RegisteredWorkerCount(), before_);
    // A new start after the stop runs again.
    OnRecordAudioData(*view);
    ASSERT_TRUE(Runs(0));
    OnRecordAudioData(*view);
    view->OnTimer(kOnlineStatusTimer);
    EXPECT_EQ(Button(), "START");
    EXPECT_EQ(RegisteredWorkerCount(), before_);
}

TEST_F(OnlineCommandsTest, TheOnlineLinksAnswerFromTheMainEngine) {
    const OnlineLinks links;
    const struct {
        int robot;
        int channels;
    } cases[] = {{0, 1}, {kRobotLurva2, 2}, {kRobotBeaglebone, 16}};
    for (const auto& c : cases) {
        recsound->robot.format = c.robot;
        recsound->inputChannels = c.channels;
        EXPECT_EQ(links.RobotType(), c.robot);
        EXPECT_EQ(links.InputChannels(), c.channels);
    }
}

TEST_F(OnlineCommandsTest, OpeningAWaveWhileTheEngineRunsResetsItAtTheWavesRate) {
    const std::string wave = Sox("eight.wav", "synth 0.5 sine 300", "", 8000);
    RecSound& r = *recsound;
    r.runFlag = 1;  // no thread: the engine's state alone
    r.playSelectionMode = 1;
    r.output.connected = 1;
    OpenWithoutDialog(wave);
    EXPECT_EQ(r.sampleRate, 8000.0f);
    EXPECT_EQ(r.ringSamples, 160000);
    EXPECT_EQ(r.frameSamples, 80);
    EXPECT_EQ(r.output.connected, 1);        // the connections stay
    EXPECT_EQ(myFeatExtr[0].nstotal, 4000);  // the selection's recording stays
    r.runFlag = 0;
    r.sampleRate = 16000.0f;
    r.ResetSession(0);
    r.playSelectionMode = 0;
    r.output.connected = 0;
    // A stopped engine is left alone.
    OpenWithoutDialog(wave);
    EXPECT_EQ(r.sampleRate, 16000.0f);
}

}  // namespace
}  // namespace kelvora
