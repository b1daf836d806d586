// F4, F5, F6 and the array radio buttons over a stereo recording, two
// microphone arrays and the audio tracker's streams, filled in code.
#include "view/window/channel_switching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "view/view_fixture.h"

namespace kelvora::testing {
namespace {

class ChannelSwitchingTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ResetOpenedRecords();
        nSignal = 1;
        curArray = 0;
        numArrays = 0;
        // The log is emptied last, so a test that compares the whole of links->calls sees only
        // what was recorded after set-up.
        links->calls.clear();
    }
    void TearDown() override {
        ResetOpenedRecords();
        nSignal = 1;
        curArray = 0;
        numArrays = 0;
        // Only some tests construct the arrays or the tracker, so each is destroyed only if it
        // exists.
        if (myMicArray.Exists()) myMicArray.Destroy();
        if (myAudioTracker.Exists()) myAudioTracker.Destroy();
        ViewTest::TearDown();
    }
    static void Name(int k, const std::string& base) {
        FeatExtr& rec = myFeatExtr[k];
        rec.wavDir = "/data/";
        rec.wavBase = base;
        rec.wavExt = "wav";
    }
    // `count` arrays of 8 used channels each, named after their index.
    void MakeArrays(int count) {
        myMicArray.Construct();
        for (int a = 0; a < count; ++a) {
            MicArray& array = myMicArray[a];
            array.N_arraysignals = 8;
            for (int c = 0; c < 8; ++c) array.channelEnabled[c] = 1;
            array.folder = "/arrays/";
            array.baseName = "rec" + std::to_string(a);
            array.extension = "raw";
        }
        numArrays = count;
        // The array count lives in both numArrays and links, and the two are kept equal. The test
        // that takes the arrays away sets both to 0 as well.
        links->arrays = count;
        myFeatExtr[0].nChannels = 8;
    }
    std::pair<int, int> Shown() const { return {curArray, nSignal}; }
    std::string Title() const { return frame->GetWindowText(); }
};

TEST_F(ChannelSwitchingTest, AMonoRecordingKeepsChannelOneAndSetsTheTitle) {
    myFeatExtr[0].nChannels = 1;
    Name(0, "mono");
    view->OnCommand(kIdNextChannel, ui::kBnClicked);
    EXPECT_EQ(nSignal, 1);
    EXPECT_EQ(Title(), "/data/mono.wav");
    EXPECT_EQ(links->calls, (std::vector<std::string>{"panels 428", "cursor 0"}));
    EXPECT_EQ(view->cursorPaintReason, 10);
    // The title is emptied so that the second check can pass only if the previous-channel command
    // sets it too.
    frame->SetWindowText("");
    view->OnCommand(kIdPreviousChannel, ui::kBnClicked);
    EXPECT_EQ(nSignal, 1);
    EXPECT_EQ(Title(), "/data/mono.wav");
}

TEST_F(ChannelSwitchingTest, AStereoFileGoesFromOneToTwoAndBack) {
    myFeatExtr[0].nChannels = 2;
    myFeatExtr[1].nChannels = 1;
    Name(0, "left");
    Name(1, "right");
    OnNextChannel(*view);
    EXPECT_EQ(nSignal, 2);
    // With two channels both directions wrap: the step on from 2 gives 1, and the step back from 1
    // gives 2.
    OnNextChannel(*view);
    EXPECT_EQ(nSignal, 1);
    OnPreviousChannel(*view);
    EXPECT_EQ(nSignal, 2);
    EXPECT_EQ(view->redrawAll, 1);
}

TEST_F(ChannelSwitchingTest, F4AndF5CrossFromArrayToArray) {
    MakeArrays(2);
    nSignal = 8;
    StepChannel(*view, +1, false);
    EXPECT_EQ(Shown(), std::make_pair(1, 1));
    // Going back from the first channel of array 0 wraps to the last channel of the last array,
    // (1, 8). The step forward from there wraps to (0, 1).
    curArray = 0;
    nSignal = 1;
    StepChannel(*view, -1, false);
    EXPECT_EQ(Shown(), std::make_pair(1, 8));
    StepChannel(*view, +1, false);
    EXPECT_EQ(Shown(), std::make_pair(0, 1));
    // The view is laid out anew for the other array.
    EXPECT_NE(std::find(links->calls.begin(), links->calls.end(), "clear"), links->calls.end());
    EXPECT_EQ(links->calls.back(), "cursor 0");
}

TEST_F(ChannelSwitchingTest, SkippedChannelsArePassedButShiftCanLandOnOne) {
    MakeArrays(2);
    // channelEnabled counts from 0 while nSignal counts from 1, so index 2 is channel 3. From
    // channel 2 a step on therefore lands on 4, and a step back from 4 lands on 2.
    myMicArray[0].channelEnabled[2] = 0;  // channel 3 of array 0
    myMicArray[1].channelEnabled[0] = 0;  // channel 1 of array 1
    nSignal = 2;
    StepChannel(*view, +1, false);
    EXPECT_EQ(Shown(), std::make_pair(0, 4));
    StepChannel(*view, -1, false);
    EXPECT_EQ(Shown(), std::make_pair(0, 2));
    // Crossing to another array skips unused channels as well. After channel 8 of array 0 comes
    // channel 2 of array 1, and going back from there passes channel 1 and returns to (0, 8).
    nSignal = 8;
    StepChannel(*view, +1, false);
    EXPECT_EQ(Shown(), std::make_pair(1, 2));
    StepChannel(*view, -1, false);
    EXPECT_EQ(Shown(), std::make_pair(0, 8));

    curArray = 1;
    nSignal = 3;
    // Shift does not look at channelEnabled: channel 3 of array 0 is switched off above and is
    // still selected. The array index wraps from 1 to 0.
    StepChannel(*view, +1, true);  // Shift: the next array, same channel
    EXPECT_EQ(Shown(), std::make_pair(0, 3));
    myMicArray[1].N_arraysignals = 2;
    // Array 1 now has 2 channels, so 3 is out of range and the step falls back to channel 1,
    // although that one is switched off.
    StepChannel(*view, -1, true);  // channel 3 does not exist there
    EXPECT_EQ(Shown(), std::make_pair(1, 1));
}

TEST_F(ChannelSwitchingTest, WithNoUsedChannelAnywhereF4StopsAtChannelOne) {
    MakeArrays(2);
    // With every channel off the search has nothing to land on, so it has to end by itself, in
    // both directions, at channel 1.
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < 8; ++c) myMicArray[a].channelEnabled[c] = 0;
    nSignal = 5;
    StepChannel(*view, +1, false);
    EXPECT_EQ(nSignal, 1);
    nSignal = 5;
    StepChannel(*view, -1, false);
    EXPECT_EQ(nSignal, 1);
    // The array branch without any array loaded stops too.
    numArrays = 0;
    links->arrays = 0;
    myFeatExtr[0].nChannels = 4;
    nSignal = 3;
    StepChannel(*view, +1, false);
    EXPECT_EQ(nSignal, 1);
}

TEST_F(ChannelSwitchingTest, F6WithOneArrayOnlyRedrawsTheCursorDisplays) {
    MakeArrays(1);
    nSignal = 5;
    view->OnCommand(kIdNextArray, ui::kBnClicked);
    EXPECT_EQ(Shown(), std::make_pair(0, 5));
    EXPECT_EQ(links->calls, std::vector<std::string>{"cursor 0"});
    EXPECT_EQ(view->cursorPaintReason, 10);

    MakeArrays(2);
    // Channel 5 is still selected from the first half, and the next array has only 4 channels, so
    // the selection falls back to 1.
    myMicArray[1].N_arraysignals = 4;
    view->OnCommand(kIdNextArray, ui::kBnClicked);
    EXPECT_EQ(Shown(), std::make_pair(1, 1));
}

TEST_F(ChannelSwitchingTest, TheAudioTrackerModeStepsItsStreamsAndRedrawsNothing) {
    myAudioTracker.Construct();
    myAudioTracker->numOutputStreams = 3;
    links->audioTracker = true;
    nSignal = 3;
    OnNextChannel(*view);
    EXPECT_EQ(nSignal, 1);
    OnPreviousChannel(*view);
    EXPECT_EQ(nSignal, 3);
    // Not even the cursor redraw is recorded here, unlike F6 with a single array.
    EXPECT_TRUE(links->calls.empty());
}

TEST_F(ChannelSwitchingTest, ARadioButtonChecksOnlyItselfAndShowsItsArray) {
    MakeArrays(3);
    nSignal = 4;
    view->OnCommand(7102, ui::kBnClicked);
    EXPECT_EQ(curArray, 2);
    // All ten buttons are checked, though only three arrays exist, so a stale mark on an unused
    // button would show up as well.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(view->arrayRadioButtons[k].GetCheck(), k == 2 ? 1 : 0) << k;
    EXPECT_EQ(Title(), "/arrays/rec2-c04.raw(2)");
}

TEST(ArrayTitle, NamesFolderRecordingChannelExtensionAndArray) {
    // The channel is padded to two digits, 3 giving c03 and 12 giving c12. The folder is put in
    // front as it stands, so it has to bring its own slash.
    EXPECT_EQ(ArrayTitle("/d/", "x", 3, "wav", 1), "/d/x-c03.wav(1)");
    EXPECT_EQ(ArrayTitle("", "y", 12, "raw", 0), "y-c12.raw(0)");
}

}  // namespace
}  // namespace kelvora::testing
