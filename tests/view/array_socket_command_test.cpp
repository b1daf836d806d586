// "Array Socket" in process: the live view of the array engine, a second
// start that changes nothing, the release of the loaded arrays, and the
// view's Stop, which ends the engine and joins its threads.
#include "view/online/array_socket_command.h"

#include <gtest/gtest.h>

#include <string>

#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "base/worker_registry.h"
#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_socket.h"
#include "view/online/online_commands.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

class ArraySocketCommandTest : public testing::OpenWaveTest {
  protected:
    void SetUp() override {
        OpenWaveTest::SetUp();
        myArraySocket.Construct();
        myBeamformer.Construct();
        myMicArray.Construct();
        arrayNoiseSuppressor.Construct();
        view->SetArrayLinks(nullptr);  // the view's own answer from the engine
        before_ = RegisteredWorkerCount();
    }
    void TearDown() override {
        Command(kIdStop);
        EXPECT_EQ(RegisteredWorkerCount(), before_);
        myArraySocket.Destroy();
        OpenWaveTest::TearDown();
    }
    void Command(int id) { ASSERT_TRUE(view->Commands().Dispatch(id)); }

    int before_ = 0;
};

TEST_F(ArraySocketCommandTest, StartShowsTheLiveLayoutAndStopEndsTheEngine) {
    program_.Write("config/config-arraysocket.txt",
                   "[audio channels]\n4\n[soundloc format]\ndata\n");
    myMicArray[0].numBands = 6;
    Command(kIdArraySocket);
    const ArraySocket& s = *myArraySocket;
    EXPECT_EQ(s.engineRunning, 1);
    EXPECT_EQ(arrayEngineRunning, 1);
    EXPECT_TRUE(view->ArrayStatus().ArrayServiceRunning());
    EXPECT_EQ(numArrays, 1);
    EXPECT_EQ(frame->GetWindowText(), "Online sound localization...");
    EXPECT_EQ(myFeatExtr[0].nstotal, ArraySocket::kRingLength);
    EXPECT_EQ(myFeatExtr[1].nstotal, ArraySocket::kRingLength);
    EXPECT_EQ(myFeatExtr[0].nChannels, 4);
    EXPECT_EQ(myFeatExtr[0].wavExt, "raw");
    EXPECT_EQ(view->viewEnd, ArraySocket::kRingLength);
    for (const SpinPosition& spin : kOnlineSpinPositions) {
        const ui::SpinButton& control =
            spin.id == 1004 ? view->TimeSpin() : view->PanelSpin(spin.id);
        EXPECT_EQ(control.GetPos(), spin.position) << spin.id;
    }
    EXPECT_EQ(view->showWaveform, 1);
    EXPECT_EQ(view->showSoundLocPanel, 1);
    EXPECT_EQ(view->showRoom, 1);
    EXPECT_EQ(view->showF0, 0);
    EXPECT_EQ(view->showSpectrogram, 0);
    // Six band pens (two each red, blue, green), then four of 2 pixels.
    ASSERT_EQ(view->bandPens.size(), 10u);
    EXPECT_EQ(view->bandPens[1].colour, gdi::Rgb(255, 0, 0));
    EXPECT_EQ(view->bandPens[2].colour, gdi::Rgb(0, 0, 255));
    EXPECT_EQ(view->bandPens[5].colour, gdi::Rgb(0, 150, 0));
    EXPECT_EQ(view->bandPens[9].width, 2);
    EXPECT_EQ(view->TimerPeriod(kArraySocketTimer), 100);

    // A second start while the engine runs adds no worker.
    const int running = RegisteredWorkerCount();
    Command(kIdArraySocket);
    EXPECT_EQ(RegisteredWorkerCount(), running);

    Command(kIdStop);
    EXPECT_EQ(RegisteredWorkerCount(), before_);
    EXPECT_EQ(s.engineRunning, 0);
    EXPECT_EQ(s.startState, -1);
    EXPECT_EQ(arrayEngineRunning, 0);
    EXPECT_EQ(numArrays, 0);
    EXPECT_FALSE(view->ArrayStatus().ArrayServiceRunning());
}

TEST_F(ArraySocketCommandTest, StartReleasesEveryLoadedArray) {
    program_.Write("config/config-arraysocket.txt", "");
    for (int a : {0, 1}) {
        MicArray& array = myMicArray[a];
        array.nstotal = 16000;
        array.N_arraysignals = 2;
        ASSERT_EQ(array.AllocSoundLocResults(), 0);
        ASSERT_FALSE(array.signals.empty());
    }
    numArrays = 2;
    Command(kIdArraySocket);
    EXPECT_TRUE(myMicArray[1].signals.empty());
    EXPECT_TRUE(myMicArray[1].azimuth.empty());
    // The first array is the engine's now: its results cover the ring, no
    // longer the loaded recording (it receives no channel here).
    EXPECT_TRUE(myMicArray[0].signals.empty());
    EXPECT_EQ(myMicArray[0].nstotal, 320000);
    EXPECT_EQ(myMicArray[0].azimuth.size(), 320000u / 1600 + 1);
}

TEST_F(ArraySocketCommandTest, MissingConfigurationStillShowsTheLiveViewUntilStop) {
    Command(kIdArraySocket);
    EXPECT_EQ(myArraySocket->engineRunning, 1);
    EXPECT_EQ(frame->GetWindowText(), "Online sound localization...");
    Command(kIdStop);
    EXPECT_EQ(myArraySocket->engineRunning, 0);
}

}  // namespace
}  // namespace kelvora
