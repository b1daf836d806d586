// The online displays of view timers 4, 6 and 7 with the modules' records
// filled in code: how the engine's stop tick reports and reopens the saved
// recording, the teleoperation layout's connection lines, the array engine's
// live copy and end, and the audio tracker's removal of people not seen for
// more than 2 s.
#include "view/online/online_displays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/beamformer.h"
#include "base/worker_registry.h"
#include "online/arraysocket/array_socket.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/robot/head_socket.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

// Each test fills the engine, socket or tracker records in code and then calls view->OnTimer
// itself, so one call is exactly one tick and nothing depends on real timers. The records are
// globals shared with the view; what a tick did is read back from them, from the view's switches
// and from the status pane.
class OnlineDisplaysTest : public testing::OpenWaveTest {
  protected:
    void SetUp() override {
        OpenWaveTest::SetUp();
        recsound.Construct();
        recsounds.Construct();
        mySoundSepSocket.Construct();
        myHeadSocket.Construct();
        myArraySocket.Construct();
        myBeamformer.Construct();
        myMicArray.Construct();
        RecSound& engine = *recsound;
        // Format 0 and an empty first path mean that nothing was saved, so a stop tick has no
        // recording to reopen. The tests of reopening set both again.
        engine.saveAudioFormat = 0;
        engine.firstFilePath.clear();
        engine.inputChannels = 1;
        engine.playSelectionMode = 1;  // no wait for a saver
        links->calls.clear();
    }
    // The flags go back to idle before the base's teardown runs. The engine and socket records are
    // not destroyed here, so what a test leaves in them must be undone by hand.
    void TearDown() override {
        recsound->runFlag = 0;
        recsound->playSelectionMode = 0;
        myArraySocket->engineRunning = 0;
        myArraySocket->audioConnected = 0;
        myArraySocket->rings.clear();
        OpenWaveTest::TearDown();
    }
    std::string Status() const { return frame->StatusText(ui::kPaneMessage); }
};

// With nothing saved, each way of ending must give its own message and then the same blank record:
// 160000 zero samples, ten seconds at 16000 Hz. The run flag returns to 0 even after an error
// code, so a later tick does not find the old error again.
TEST_F(OnlineDisplaysTest, TheStopTickReportsHowTheEngineEndedAndLeavesTenEmptySeconds) {
    const struct {
        int runFlag;
        const char* status;
    } cases[] = {{0, "Stopped."},
                 {-1, "Can't open audio device!"},
                 {-3, "Sampling rate or Channel number incompatible!"}};
    for (const auto& c : cases) {
        testing::MakeModifiedTier(0, "live", data_.Path());
        // The fixture makes the tier as modified. Clearing the mark lets the tick close it without
        // a save question, for which no answer is scripted.
        labelTiers[0].modified = 0;
        nLabelTiers = 1;
        myHeadSocket[1].running = 1;
        // Filled with 7 so that the zeros checked below prove that the old samples were cleared
        // and not merely that the record was made longer.
        myFeatExtr[0].samples.assign(100, 7);
        recsound->runFlag = c.runFlag;
        view->OnTimer(kOnlineStatusTimer);
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(recsound->runFlag, 0);
        EXPECT_EQ(nLabelTiers, 0);
        EXPECT_EQ(view->selectedSegment, kNoSegment);
        EXPECT_EQ(myHeadSocket[1].running, 0);
        // The head socket is not only marked as not running: its stop request must be raised as
        // well.
        EXPECT_EQ(myHeadSocket[1].stopRequest, 1);
        const FeatExtr& rec = myFeatExtr[0];
        EXPECT_EQ(rec.nstotal, 160000);
        ASSERT_GE(rec.samples.size(), 160000u);
        EXPECT_TRUE(
            std::all_of(rec.samples.begin(), rec.samples.end(), [](int16_t s) { return s == 0; }));
        EXPECT_EQ(view->selection.end, 160000);
        EXPECT_EQ(view->startButton.GetWindowText(), "START");
    }
}

// Saving format 4 with two input channels makes the tick look for a second file beside the first:
// "...-c01" leads to "...-c02". The label file with the first wave's base name is opened too,
// which gives the one tier, and noFileDialog must be back at 0 so that later commands ask again.
TEST_F(OnlineDisplaysTest, TheStopTickReopensASavedStereoRecordingWithItsCompanion) {
    const std::string c01 = Sox("R/20240102-101500-000-c01.wav", "synth 1 sine 300");
    Sox("R/20240102-101500-000-c02.wav", "synth 1 sine 500");
    LabelTier labels;
    labels.Allocate(4);
    labels.InsertLabel(0.1f, 0.5f, 0, "x");
    std::string ctr = data_ / "R/20240102-101500-000-c01.ctr";
    ASSERT_EQ(labels.WriteCtrFile(ctr, 0, 0), 0);
    RecSound& engine = *recsound;
    engine.saveAudioFormat = 4;
    engine.inputChannels = 2;
    engine.firstFilePath = c01;
    engine.runFlag = 0;
    view->OnTimer(kOnlineStatusTimer);
    const FeatExtr& rec = myFeatExtr[0];
    EXPECT_EQ(rec.wavBase, "20240102-101500-000-c01");
    EXPECT_EQ(rec.wavBase2, "20240102-101500-000-c02");
    EXPECT_EQ(rec.wavExt2, "wav");
    EXPECT_EQ(nLabelTiers, 1);
    EXPECT_EQ(view->showMaskedSpectrogram, 1);
    EXPECT_EQ(view->noFileDialog, 0);
}

// Here no "-c02.wav" exists, only "-c02.raw". The companion keeps the same base name and just its
// extension tells which file was found.
TEST_F(OnlineDisplaysTest, TheCompanionFallsBackToItsRawFile) {
    const std::string c01 = Sox("R/20240102-101500-000-c01.wav", "synth 1 sine 300");
    Sox("R/20240102-101500-000-c02.raw", "synth 1 sine 500", "-e signed -t raw");
    RecSound& engine = *recsound;
    engine.saveAudioFormat = 4;
    engine.inputChannels = 2;
    engine.firstFilePath = c01;
    view->OnTimer(kOnlineStatusTimer);
    EXPECT_EQ(myFeatExtr[0].wavBase2, "20240102-101500-000-c02");
    EXPECT_EQ(myFeatExtr[0].wavExt2, "raw");
}

// Neither path ends in a channel number such as "-c01" that could be turned into "-c02". The tick
// must cope with names of five and two characters and leave the companion's name empty.
TEST_F(OnlineDisplaysTest, AShortRecordingPathHasNoCompanionToFind) {
    RecSound& engine = *recsound;
    engine.saveAudioFormat = 4;
    engine.inputChannels = 2;
    for (const char* path : {"a.wav", "ab"}) {
        engine.firstFilePath = path;
        view->OnTimer(kOnlineStatusTimer);
        EXPECT_EQ(myFeatExtr[0].wavBase2, "");
    }
    EXPECT_EQ(view->showWaveform, 0);  // the shortest path switched the panels off
}

// The five lines have fixed places, and an unused peer keeps its place with configured false. An
// empty host is shown as waiting for a client and a filled one as trying a server. The padding is
// a fixed number of blanks by kind, 27 after a connected line and 13 after the others, not a fill
// to one width.
TEST_F(OnlineDisplaysTest, ConnectionLinesArePaddedToCoverLongerOnes) {
    RecSound& engine = *recsound;
    engine.input.format = 4;
    engine.input.host = "10.0.0.5";
    engine.input.port = 5530;
    engine.input.connected = 1;
    engine.inputNetworkDelayMs = 12;
    engine.output.format = 4;
    engine.output.host = "";
    engine.output.port = 5531;
    engine.robot.format = 0;
    engine.motionInput.format = 0;
    engine.controller.format = 3;
    engine.controller.host = "ctl";
    engine.controller.port = 7000;
    const std::vector<ConnectionLine> lines = ConnectionLines(engine, false);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text,
              "[Audio input] Connected with 10.0.0.5:5530(4)<12ms>" + std::string(27, ' '));
    EXPECT_EQ(lines[1].text,
              "[Audio output] Waiting connection from client: 5531(4)..." + std::string(13, ' '));
    EXPECT_FALSE(lines[2].configured);
    EXPECT_FALSE(lines[3].configured);
    EXPECT_EQ(lines[4].text,
              "[Controller] Trying connection to server: ctl:7000(3)..." + std::string(13, ' '));
    engine.robot.format = 2;
    engine.robot.port = 9000;
    // The motion delay is counted in steps of 10 ms: 7 is shown as <70ms>.
    engine.motionDelay = 7;
    engine.input.format = 6;  // the microphone is no peer
    const std::vector<ConnectionLine> again = ConnectionLines(engine, true);
    EXPECT_FALSE(again[0].configured);
    EXPECT_EQ(again[1].text.size(),
              std::string("[Audio output] Waiting connection from client: 5531(4)...").size() + 13);
    EXPECT_EQ(again[3].text, "[Motion output] Waiting connection from client: 9000(2)<70ms>..." +
                                 std::string(13, ' '));
    // Switched off by hand, since TearDown resets just the run flag and the selection mode of the
    // engine.
    engine.input.connected = 0;
    engine.input.format = 0;
    engine.output.format = engine.robot.format = engine.controller.format = 0;
}

TEST_F(OnlineDisplaysTest, TheArrayDisplayCopiesTheShownChannelAndWrapsAtTheRecord) {
    ArraySocket& socket = *myArraySocket;
    socket.engineRunning = 1;
    socket.audioConnected = 1;
    socket.rings.assign(2, std::vector<int16_t>(ArraySocket::kRingLength, 0));
    // Position i holds i + 1 for the first 30000 samples. The values stay between 1 and 30000, so
    // they fit 16 bits and a 0 in the record means "not copied".
    for (int i = 0; i < ArraySocket::kRingLength; ++i)
        socket.rings[1][static_cast<size_t>(i)] = static_cast<int16_t>(i % 30000 + 1);
    // Signal 2 selects ring 1. Ring 0 is all zeros, so copying the wrong channel would show.
    nSignal = 2;
    FeatExtr& rec = myFeatExtr[0];
    rec.nstotal = 16000;
    rec.samples.assign(16100, 0);
    // The copy goes on at 15900 and the writer stands at 100, so the tick must copy 15900 to
    // 15999, wrap at nstotal (16000, not the 16100 samples allocated) and copy 0 to 99. Samples
    // 15899 and 100 lie just outside and must stay 0.
    view->arraySocketCopied = 15900;
    socket.ringWriteCounter = 100;
    view->OnTimer(kArraySocketTimer);
    EXPECT_EQ(rec.samples[15950], 15951);
    EXPECT_EQ(rec.samples[50], 51);
    EXPECT_EQ(rec.samples[100], 0);
    EXPECT_EQ(rec.samples[15899], 0);
    EXPECT_EQ(view->arraySocketCopied, 100);
    EXPECT_EQ(frame->GetWindowText(), "Online sound localization");
    nSignal = 1;
}

// The worker stands in for an engine thread that ends soon after the stop request. The tick must
// wait for it before it clears the display, and must then zero its handle.
TEST_F(OnlineDisplaysTest, TheArrayDisplayEndsAfterTheEnginesThreadsHaveEnded) {
    ArraySocket& socket = *myArraySocket;
    socket.engineRunning = 0;
    socket.stopRequest = 0;
    // The worker writes this local variable, so it has to end before the test returns; the tick's
    // wait sees to that.
    std::atomic<int> finished{0};
    socket.waitedThreads[0] = StartWorker(
        "array audio client", [&socket] { socket.stopRequest = 1; },
        [&] {
            while (socket.stopRequest == 0) sys::SleepMs(1);
            finished = 1;
        });
    socket.stopRequest = 1;
    nLabelTiers = 1;
    // Switched on first, so that the zeros below can come only from the tick.
    view->showRoom = view->showWaveform = view->showSoundLocFrame = 1;
    view->OnTimer(kArraySocketTimer);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(socket.waitedThreads[0], 0u);
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(view->showRoom, 0);
    EXPECT_EQ(view->showWaveform, 0);
    EXPECT_EQ(view->showSoundLocFrame, 0);
    EXPECT_EQ(Status(), "Playing sound finished.");
    socket.stopRequest = 0;
}

// The clock stands at 1000 s. Persons 5 and 6 were seen 3 s ago and are due to leave, 7 was seen 1
// s ago and stays, and -1 stays although its time is 100 s old. Removing a person moves the later
// ones down while the pass goes on to the next place, so the one moved in is skipped until the
// next tick.
TEST_F(OnlineDisplaysTest, PeopleNotSeenForMoreThanTwoSecondsLeaveOnePlaceATime) {
    AudioTracker& t = *myAudioTracker;
    t.AllocBuffers();
    clock::ManualWallClock wall(1000, 0);
    const int ids[] = {5, 6, 7, -1};
    const int seen[] = {997, 997, 999, 900};  // -1 was placed by hand and never ages
    for (int i = 0; i < 4; ++i) {
        t.humans[i].id = ids[i];
        t.humans[i].lastSeconds = seen[i];
    }
    t.numHumans = 4;
    view->OnTimer(kAudioTrackerTimer);
    ASSERT_EQ(t.numHumans, 3);
    EXPECT_EQ(t.humans[0].id, 6);  // moved into the freed place: looked at next time
    EXPECT_EQ(t.humans[1].id, 7);
    view->OnTimer(kAudioTrackerTimer);
    ASSERT_EQ(t.numHumans, 2);
    EXPECT_EQ(t.humans[0].id, 7);
    EXPECT_EQ(t.humans[1].id, -1);
    EXPECT_EQ(frame->GetWindowText(), "Audio tracker (" + std::to_string(nSignal) + ")");
    t.FreeBuffers();
}

// The tracker's end uses the engine's run flag for its message, as the stop tick does, but it
// leaves an empty record with nstotal 0 instead of ten silent seconds.
TEST_F(OnlineDisplaysTest, TheTrackersStopTickEndsItsDisplay) {
    myAudioTracker->quit = 1;
    recsound->runFlag = -1;
    myFeatExtr[0].nstotal = 500;
    view->showRoom = 1;
    view->OnTimer(kAudioTrackerTimer);
    EXPECT_EQ(Status(), "Can't open audio device!");
    EXPECT_EQ(recsound->runFlag, 0);
    EXPECT_EQ(myFeatExtr[0].nstotal, 0);
    EXPECT_EQ(view->showRoom, 0);
    EXPECT_EQ(view->selectedSegment, kNoSegment);
    myAudioTracker->quit = 0;
}

}  // namespace
}  // namespace kelvora
