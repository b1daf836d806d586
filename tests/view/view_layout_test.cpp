/*
 * Checks how the view's layout turns its display switches and the state of the linked subsystems
 * into a window height, control positions and a title. A test sets switches on the view and
 * answers on the fake links, calls `UpdateLayout`, then reads window rectangles, layout fields and
 * the calls the fakes logged. The result tells the paths apart: 1 for the normal stack, 0 for the
 * teleoperation form and -1 for a call made inside a running layout. Edges are read again after a
 * layout, since it may resize the window.
 */
#include "view/window/view_layout.h"

#include <gtest/gtest.h>

#include "array/core/mic_array.h"
#include "online/engine/rec_sound.h"
#include "paint/displays/pose_skeletons.h"
#include "paint/panels/panel_layout.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

using testing::ViewTest;

class ViewLayoutTest : public ViewTest {
  protected:
    // Every switch that adds to the stack off.
    void AllOff() {
        view->showWaveform = view->showSpectrogram = view->showLabelTiers = 0;
        view->showEditPanels = view->showLabelList = view->showRoom = view->hideAllPanels = 0;
    }
};

// With no channels in record 0 the title is the bare program name. Once a channel is set it is
// folder, name, a dot and the extension: "/d/", "x" and "wav" give "/d/x.wav".
TEST_F(ViewLayoutTest, TitleNamesTheRecordingInRecordZero) {
    EXPECT_EQ(view->UpdateLayout(), 1);
    EXPECT_EQ(frame->GetWindowText(), "Kelvora");
    FeatExtr& rec = myFeatExtr[0];
    rec.wavDir = "/d/";
    rec.wavBase = "x";
    rec.wavExt = "wav";
    rec.nChannels = 1;
    EXPECT_EQ(view->UpdateLayout(), 1);
    EXPECT_EQ(frame->GetWindowText(), "/d/x.wav");
    EXPECT_EQ(dlgFilePath, "/d/x.wav");  // the title is built there
}

// One row of the height table: `set` turns on the switches under test after the others were
// cleared. It is a plain function pointer, so its lambdas cannot capture anything and get the view
// as an argument.
struct StackCase {
    const char* name;
    void (*set)(CKelvoraView&);
    int clientHeight;
};

// A stack with something in it starts with 10 rows, so F0 and power of 90 each give 190. The two
// empty cases differ: nothing switched on leaves a client height of 1, while hiding the panels
// gives 0 even with displays switched on.
TEST_F(ViewLayoutTest, ClientHeightIsTheStackHeight) {
    const StackCase cases[] = {
        {"waveform and spectrogram",
         [](CKelvoraView& v) { v.showWaveform = v.showSpectrogram = 1; }, 310},
        {"with the label-tier row",
         [](CKelvoraView& v) { v.showWaveform = v.showSpectrogram = v.showLabelTiers = 1; }, 370},
        {"everything off", [](CKelvoraView&) {}, 1},
        {"hide all panels",
         [](CKelvoraView& v) {
             v.showWaveform = v.showSpectrogram = 1;
             v.hideAllPanels = 1;
         },
         0},
        {"F0 and power", [](CKelvoraView& v) { v.showF0 = v.showPower = 1; }, 10 + 90 + 90},
        {"tier panels", [](CKelvoraView& v) { v.tierPanelCount = 2; }, 10 + 40 + 20},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        AllOff();
        // `AllOff` does not touch these three, and an earlier row of the table may have set them.
        view->showF0 = view->showPower = view->tierPanelCount = 0;
        c.set(*view);
        gdi::Rect before = frame->GetWindowRect();
        ASSERT_EQ(view->UpdateLayout(), 1);
        EXPECT_EQ(ClientHeight(), c.clientHeight);
        EXPECT_EQ(view->layoutY, c.clientHeight);
        EXPECT_EQ(view->clientRect.Height(), c.clientHeight);
        // Only the height may follow the stack; the window keeps its corner and its width.
        gdi::Rect after = frame->GetWindowRect();
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.Width(), before.Width());
    }
}

// The spectrogram set to 400 takes 410, so the client is 420 high. Switching to the room alone
// would need just 10 + 160, and the window stays at 420.
TEST_F(ViewLayoutTest, RoomPanelNeverMakesTheWindowLower) {
    AllOff();
    view->showSpectrogram = 1;
    view->specHeightSetting = 400;
    ASSERT_EQ(view->UpdateLayout(), 1);
    ASSERT_EQ(ClientHeight(), 10 + 410);
    view->showSpectrogram = 0;
    view->showRoom = 1;  // its own term (160) is smaller than the client
    ASSERT_EQ(view->UpdateLayout(), 1);
    EXPECT_EQ(ClientHeight(), 420);
    // Switching the room off lets the window shrink to 1. Without this step the old 420 rows would
    // hide the minimum that the room needs by itself.
    view->showRoom = 0;
    ASSERT_EQ(view->UpdateLayout(), 1);
    EXPECT_EQ(ClientHeight(), 1);
    // Alone the room's term (10 + 160) would leave the room map 140 rows: the
    // window grows to give it its 150 rows and margins below the displays' top.
    view->showRoom = 1;
    ASSERT_EQ(view->UpdateLayout(), 1);
    EXPECT_EQ(ClientHeight(), view->displaysTop + 150 + 40);
    EXPECT_GT(ClientHeight(), 10 + 160);
}

TEST_F(ViewLayoutTest, LabelListRowsAddToTheStack) {
    AllOff();
    view->showLabelList = 1;
    view->labelButtonCount = 3;
    ASSERT_EQ(view->UpdateLayout(), 1);
    EXPECT_EQ(ClientHeight(), 10 + 50);
    // A gap after the second of three buttons breaks the list into another row, which adds 40:
    // from 60 to 100.
    view->labelButtonGapAfter[1] = 1;
    ASSERT_EQ(view->UpdateLayout(), 1);
    EXPECT_EQ(ClientHeight(), 10 + 90);
}

TEST_F(ViewLayoutTest, LayoutInsideALayoutReturnsMinusOne) {
    int nested = 0;
    // The callback runs while the outer layout is painting, so this call is nested. It must return
    // at once with -1, and the outer layout must still finish and release `layoutBusy`.
    links->onPanels = [&] { nested = view->UpdateLayout(); };
    EXPECT_EQ(view->UpdateLayout(), 1);
    EXPECT_EQ(nested, -1);
    EXPECT_EQ(layoutBusy, 0);
    EXPECT_EQ(view->paintReason, kPaintAfterLayout);
}

TEST_F(ViewLayoutTest, LayoutPaintsOnceAndLeavesPaintCode98) {
    // A negative cursor is not kept: the layout moves it to the start of the selection, here 123.
    view->cursorSample = -5;
    view->selection.start = 123;
    // Drops the calls logged while the fixture opened the window, so the exact list below covers
    // one layout.
    links->calls.clear();
    ASSERT_EQ(view->UpdateLayout(), 1);
    // The edit panels are painted before the other panels, both under code 100. The code changes
    // to `kPaintAfterLayout` only after that.
    EXPECT_EQ(links->calls, (std::vector<std::string>{"edit 100", "panels 100"}));
    EXPECT_EQ(view->redrawAll, 1);
    EXPECT_EQ(view->cursorPaintReason, kPaintLayout);
    EXPECT_EQ(view->paintReason, kPaintAfterLayout);
    EXPECT_EQ(view->cursorSample, 123);
    EXPECT_EQ(view->editHeight, view->editHeightSetting);
    EXPECT_EQ(view->fieldWidth, 50);
    EXPECT_EQ(view->fieldHeight, 11);
    EXPECT_EQ(view->spinWidth, 20);
    EXPECT_EQ(view->spinHalfHeight, 20);
}

TEST_F(ViewLayoutTest, TeleoperationFormHasLargeButtonsAndNoMenuBar) {
    // Both bars must be visible at first, or finding them hidden after the layout would prove
    // nothing.
    ASSERT_TRUE(frame->IsMenuBarVisible());
    ASSERT_TRUE(frame->IsToolBarVisible());
    view->teleopMode = 1;
    // This range of 48 notes fixes the scale tested below: 12 notes take 50 rows, so going from
    // note 45 to 57 moves the mark from row 250 up to 200.
    view->f0RangeLow = 33;
    view->f0RangeHigh = 81;
    EXPECT_EQ(view->UpdateLayout(), 0);
    EXPECT_FALSE(frame->IsMenuBarVisible());
    EXPECT_FALSE(frame->IsToolBarVisible());
    EXPECT_EQ(frame->GetWindowRect().Width(), 1000);
    EXPECT_EQ(frame->GetWindowRect().Height(), 600);
    const int ids[5] = {1102, 1107, 1103, 1104, 1106};
    const char* captions[5] = {"START", "MUTE", "HIDE VOWEL MAP", "ANALYSIS VIEW", "CONFIG"};
    for (int k = 0; k < 5; ++k) {
        ui::Window* button = view->GetDlgItem(ids[k]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(Place(*button), gdi::RectAt(10 + 100 * k, 10, 90, 70));
        EXPECT_EQ(button->GetWindowText(), captions[k]);
    }
    // No robot is set yet, so the motion boxes have no area.
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(Place(view->motionCheckBoxes[k]).IsEmpty());
    EXPECT_EQ(Place(view->PanelSpin(1411)), gdi::RectAt(10, 150, 50, 100));
    EXPECT_EQ(Place(view->InfoField(1617)), gdi::RectAt(190, 260, 50, 20));
    EXPECT_EQ(view->InfoField(1617).GetWindowText(), "480 Hz");
    EXPECT_EQ(view->InfoField(1618).GetCharFormat().heightTwips, 250);
    // The F0 scale marks the A of each octave: note 45 at row 250, 57 at 200, 69 at 150.
    gdi::Dc& dc = view->ClientDc();
    for (int y : {250, 200, 150}) EXPECT_EQ(dc.GetPixel(135, y), gdi::Rgb(0, 0, 0)) << y;
    // The row below a mark must not be black, or a solid bar would pass the three checks above.
    EXPECT_NE(dc.GetPixel(135, 251), gdi::Rgb(0, 0, 0));

    links->robotType = 1;
    // An alternating pattern, so a box that took its neighbour's switch would be noticed. The
    // boxes with an even index end up checked.
    links->motion = {1, 0, 1, 0, 1};
    EXPECT_EQ(view->UpdateLayout(), 0);
    const char* motion[5] = {"all motion", "idle blink", "gaze", "face", "lip sync"};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Place(view->motionCheckBoxes[k]), gdi::RectAt(510, 10 + 25 * k, 120, 20));
        EXPECT_EQ(view->motionCheckBoxes[k].GetWindowText(), motion[k]);
        EXPECT_EQ(view->motionCheckBoxes[k].GetCheck(), k % 2 == 0 ? 1 : 0);
    }
    EXPECT_TRUE(Place(view->motionCheckBoxes[5]).IsEmpty());

    view->hideAllPanels = 1;
    EXPECT_EQ(view->UpdateLayout(), 0);
    // Hiding the panels in this form lowers the window from 600 to 250 and takes the F0 spin and
    // field away.
    EXPECT_EQ(frame->GetWindowRect().Height(), 250);
    EXPECT_TRUE(Place(view->PanelSpin(1411)).IsEmpty());
    EXPECT_TRUE(Place(view->InfoField(1617)).IsEmpty());
}

TEST_F(ViewLayoutTest, RoomAndGainControlsFollowTheOnlineState) {
    AllOff();
    view->showRoom = 1;
    links->sensorSelected = true;
    ASSERT_EQ(view->UpdateLayout(), 1);
    const int right = view->clientRect.right;
    const int bottom = view->clientRect.bottom;
    // The first and last of twelve buttons fix the grid, which hangs on the lower right corner:
    // two columns 50 apart and six rows 40 apart. The last row starts 240 - 5 * 40 = 40 above the
    // bottom.
    EXPECT_EQ(Place(view->jogButtons[0]), gdi::RectAt(right - 100, bottom - 240, 40, 30));
    EXPECT_EQ(Place(view->jogButtons[11]), gdi::RectAt(right - 50, bottom - 40, 40, 30));
    EXPECT_EQ(Place(view->allObjectsCheckBox), gdi::RectAt(right - 100, bottom - 280, 40, 30));
    EXPECT_TRUE(Place(view->noiseButton).IsEmpty());

    view->showRoom = 0;
    links->audioTracker = true;
    links->currentArray = 2;
    // Checks the wrong button on purpose. The layout has to clear it and check button 2 for the
    // current array, although that button has no area in this mode.
    view->arrayRadioButtons[0].SetCheck(1);
    ASSERT_EQ(view->UpdateLayout(), 1);
    const int r = view->clientRect.right;
    const int b = view->clientRect.bottom;
    EXPECT_TRUE(Place(view->jogButtons[0]).IsEmpty());
    EXPECT_TRUE(Place(view->arrayRadioButtons[2]).IsEmpty());
    EXPECT_EQ(view->arrayRadioButtons[2].GetCheck(), 1);
    EXPECT_EQ(view->arrayRadioButtons[0].GetCheck(), 0);
    EXPECT_EQ(Place(view->sepGainSpins[1]), gdi::RectAt(r - 120, b - 310, 50, 70));
    EXPECT_EQ(Place(view->InfoField(1621)), gdi::RectAt(r - 60, b - 260, 50, 20));
    EXPECT_EQ(Place(view->sepGainSpins[0]), gdi::RectAt(r - 120, b - 200, 50, 70));
    EXPECT_EQ(Place(view->InfoField(1620)), gdi::RectAt(r - 60, b - 150, 50, 20));
    EXPECT_EQ(Place(view->noiseButton), gdi::RectAt(r - 120, b - 90, 100, 70));
    EXPECT_EQ(view->layoutY, 10 + 200);  // the audio-tracker mode adds 200
}

// The groups' videos share the row below the displays' top (and the frame
// display's room), each cut to the aspect, side by side from the left.
TEST_F(ViewLayoutTest, VideoWindowsShareTheWidthBelowTheDisplays) {
    AllOff();
    view->showWaveform = 1;
    view->showVideo = 1;
    links->videos = 3;
    links->aspect = 4.0 / 3.0;
    // Two groups hold a video and -1 leaves the third empty, so two windows are placed although
    // three videos are open.
    view->videoGroup = {0, 1, -1};
    for (int frameDisplay : {0, 1}) {
        SCOPED_TRACE(frameDisplay);
        view->showFrame = frameDisplay;
        links->videoWindows.clear();
        ASSERT_EQ(view->UpdateLayout(), 1);
        const int top = view->displaysTop + FrameDisplayRoom(*view);
        EXPECT_EQ(view->videoTop, top);
        // The width is divided into three cells even with one group empty. With a right edge of
        // 1200 a cell is (1200 - 20 - 20) / 3 = 386 wide.
        const int cell = (view->clientRect.right - 20 - 2 * 10) / 3;
        ASSERT_EQ(links->videoWindows.size(), 2u);
        EXPECT_EQ(links->videoWindows[0].first, 0);
        EXPECT_EQ(links->videoWindows[1].first, 21);
        const gdi::Rect& second = links->videoWindows[1].second;
        EXPECT_EQ(second.left, 10 + view->videoWidths[1] + 10);
        EXPECT_EQ(second.top, top);
        EXPECT_EQ(VideoPlace(*view, 1), second);
        EXPECT_LE(view->videoWidths[0], cell);
        // Sizes are whole pixels, so the aspect can be met only to within one pixel.
        EXPECT_NEAR(view->videoWidths[0], view->videoHeights[0] * 4.0 / 3.0, 1.0);
        // The lower limit of 64 rows applies where the client ends too close below the videos'
        // top; a video may then reach past the bottom edge.
        EXPECT_LE(top + view->videoHeights[0], std::max(view->clientRect.bottom, top + 64));
        // The videos are moved to the cursor after they have been placed, so the seek is the last
        // call logged.
        EXPECT_EQ(links->calls.back(), "seek 0");
    }
    view->showFrame = 0;
}

// The skeleton strip takes a cell of its own right of the videos (at the left
// without one), its boxes square for the default 1080 x 1080 frames, and
// nothing once it is switched off.
TEST_F(ViewLayoutTest, TheSkeletonStripStandsRightOfTheVideos) {
    AllOff();
    view->showBodyMotionKinect = 1;
    links->videos = 1;
    view->videoGroup = {0, -1, -1};
    for (int video : {1, 0}) {
        SCOPED_TRACE(video);
        view->showVideo = video;
        // With an aspect of 0 the layout falls back to its default, and the boxes must come out
        // square.
        links->aspect = 0.0;  // no frame size known yet
        ASSERT_EQ(view->UpdateLayout(), 1);
        // The strip's rectangle is checked after a draw as well as a layout, because the painting
        // fills in `panelRects`.
        view->OnDraw(view->ClientDc());
        const PanelRect& figure = view->panelRects[kSlotBodyMotion];
        EXPECT_EQ(figure.left, video == 1 ? 10 + view->videoWidths[0] + 10 : 10);
        EXPECT_EQ(figure.baseY - figure.height, view->videoTop);
        EXPECT_GT(figure.height, 0);
        EXPECT_EQ(figure.height, figure.width);
        EXPECT_LE(figure.left + SkeletonStripWidth(figure.width), view->clientRect.right);
        EXPECT_EQ(view->picturesRight, figure.left + SkeletonStripWidth(figure.width) + 10);
    }
    view->showBodyMotionKinect = 0;
    // Only a redraw follows, without another layout, so the draw itself has to clear the strip's
    // rectangle and `picturesRight`.
    view->paintReason = kPaintAfterLayout;
    view->OnDraw(view->ClientDc());
    EXPECT_EQ(view->panelRects[kSlotBodyMotion].height, 0);
    EXPECT_EQ(view->picturesRight, 0);
}

TEST_F(ViewLayoutTest, DefaultLinksReadTheEngineAndArrayRecords) {
    // With the fakes gone, the view's default links read the global array and engine records that
    // are set below.
    UseDefaultLinks();
    numArrays = 2;
    curArray = 1;
    nSignal = 3;
    myFeatExtr[0].wavExt = "wav";
    ASSERT_EQ(view->UpdateLayout(), 1);
    EXPECT_EQ(view->arrayRadioButtons[1].GetCheck(), 1);
    EXPECT_EQ(view->arrayRadioButtons[0].GetCheck(), 0);
    // Signal 3 appears as two digits and the current array in brackets. The title takes this form
    // although record 0 has no channels.
    EXPECT_EQ(frame->GetWindowText(), "-c03.wav(1)");  // no array folder or name yet

    recsound.Construct();
    // A running engine takes precedence for the title: the array globals are still set, yet the
    // program's file name is shown.
    recsound->runFlag = 1;
    ASSERT_EQ(view->UpdateLayout(), 1);
    EXPECT_EQ(frame->GetWindowText(), "view_tests");  // the program's file name
    EXPECT_EQ(ClientHeight(), 10 + 120);              // a running engine adds 120
    // These globals outlive the view, so the engine record and the array counts are put back for
    // the tests that follow.
    recsound.Destroy();
    numArrays = curArray = 0;
    nSignal = 1;
}

}  // namespace
}  // namespace kelvora
