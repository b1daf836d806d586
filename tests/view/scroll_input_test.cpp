// The time scroll bar, the zoom spin and commands, and the spins and bars
// beside the panels, driven through the view's scroll notifications and
// commands with record 0 filled in code.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "dsp/noise_suppressor.h"
#include "platform/gdi/bitmap.h"
#include "view/view_fixture.h"

namespace kelvora::testing {
namespace {

// Calls the view's handlers directly and reads the outcome from the view's range and from
// links->calls, a log in which a repaint appears as "panels " or "edit " and its reason number.
// Several tests compare the whole log, so a surplus repaint fails them too.
class ScrollInputTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ResetOpenedRecords();
        FeatExtr& rec = myFeatExtr[0];
        rec.nChannels = 1;
        rec.nstotal = 1000000;
        nSignal = 1;
        // Drops whatever the setup itself logged, so that a test sees the calls it caused.
        links->calls.clear();
    }
    void TearDown() override {
        ResetOpenedRecords();
        view->selection.markStart = 0;
        view->selection.markEnd = 0;
        segListCount = 0;
        ViewTest::TearDown();
    }
    // Sets start, end and length together because they must agree. lastPaint stays untouched,
    // which matters to the zoom spin, as that works from lastPaint.
    void ShowRange(int start, int end) {
        view->viewStart = start;
        view->viewEnd = end;
        view->viewLength = end - start;
    }
    // The position counts for the thumb codes alone, hence the default of 0 for the others.
    void TimeBar(int code, int pos = 0) { view->OnHScroll(code, pos, 1003, &view->timeScrollBar); }
    std::pair<int, int> Range() const { return {view->viewStart, view->viewEnd}; }
    int F() const { return myFeatExtr[0].frameshift; }
    // Looks for the reason anywhere in the log, so it proves that the repaint happened but not
    // that it was the only one.
    bool Painted(int reason) const {
        for (const std::string& c : links->calls)
            if (c == "panels " + std::to_string(reason)) return true;
        return false;
    }
};

TEST_F(ScrollInputTest, TheTimeBarMovesAQuarterPerLineAndThreeQuartersPerPage) {
    // The view is 10000 samples wide, so a line is 2500 and a page 7500: 20000 + 7500 = 27500. The
    // thumb runs in thousandths of the record, so 500 starts the view at 500000 of 1000000
    // samples.
    const struct {
        int code, pos, start, end;
    } cases[] = {
        {ui::kSbPageDown, 0, 27500, 37500},
        {ui::kSbLineDown, 0, 22500, 32500},
        {ui::kSbPageUp, 0, 12500, 22500},
        {ui::kSbLineUp, 0, 17500, 27500},
        {ui::kSbThumbPosition, 500, 500000, 510000},
        {ui::kSbThumbTrack, 250, 250000, 260000},
        {ui::kSbTop, 0, 0, 10000},
        {ui::kSbBottom, 0, 990000, 1000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Starts every case from the same range, since the previous one has moved the view.
        ShowRange(20000, 30000);
        links->calls.clear();
        TimeBar(c.code, c.pos);
        EXPECT_EQ(Range(), std::make_pair(c.start, c.end));
        EXPECT_EQ(links->calls, std::vector<std::string>{"panels 31"});
    }
}

TEST_F(ScrollInputTest, TheTimeBarKeepsTheViewInsideTheSignal) {
    ShowRange(1000, 11000);
    TimeBar(ui::kSbPageUp);  // would start at -6500
    EXPECT_EQ(Range(), std::make_pair(0, 10000));
    ShowRange(985000, 995000);
    // 985000 + 7500 would end the view at 1002500, beyond the signal. The view is pushed back as a
    // whole to 990000 and keeps its width.
    TimeBar(ui::kSbPageDown);
    EXPECT_EQ(Range(), std::make_pair(990000, 1000000));
    // Thumb position 1000 asks for a start at the very end of the signal and is pulled back in the
    // same way.
    TimeBar(ui::kSbThumbPosition, 1000);
    EXPECT_EQ(Range(), std::make_pair(990000, 1000000));
}

TEST_F(ScrollInputTest, TheTimeBarIgnoresItsEndAndAnEmptyRecord) {
    ShowRange(20000, 30000);
    TimeBar(ui::kSbEndScroll);
    EXPECT_EQ(Range(), std::make_pair(20000, 30000));
    myFeatExtr[0].nstotal = 0;
    // Set after the end-scroll call, so it is the page down on the empty record that must clear
    // it, even though that call returns without moving or painting.
    view->buttonDownSeen = 1;
    TimeBar(ui::kSbPageDown);
    EXPECT_EQ(Range(), std::make_pair(20000, 30000));
    EXPECT_TRUE(links->calls.empty());
    EXPECT_EQ(view->buttonDownSeen, 0);
}

TEST_F(ScrollInputTest, TheZoomSpinHalvesAboutTheLastPaintsCentreAndGoesBackToZero) {
    // The last paint has its centre at 20000 and is 20000 wide, so zooming in gives 15000 to 25000
    // and zooming out 0 to 40000. The current range is set far away to show that the spin does not
    // use it.
    view->lastPaint.viewStart = 10000;
    view->lastPaint.viewEnd = 30000;
    ShowRange(500000, 600000);
    view->zoomSpin.Step(+1);
    EXPECT_EQ(Range(), std::make_pair(15000, 25000));
    EXPECT_EQ(view->viewLength, 10000);
    EXPECT_EQ(view->zoomSpin.GetPos(), 0);
    EXPECT_TRUE(Painted(12));

    // Restored so that the second step starts from the same range, whatever the first one left
    // here.
    view->lastPaint.viewStart = 10000;
    view->lastPaint.viewEnd = 30000;
    view->zoomSpin.Step(-1);
    EXPECT_EQ(Range(), std::make_pair(0, 40000));
    EXPECT_EQ(view->zoomSpin.GetPos(), 0);
}

TEST_F(ScrollInputTest, ZoomInOnThreeFramesRestoresTheView) {
    // A view of three frames is too short to halve: the range stays, but the panels are still
    // painted.
    ShowRange(1000, 1000 + 3 * F());
    view->OnCommand(kIdZoomIn, ui::kBnClicked);
    EXPECT_EQ(Range(), std::make_pair(1000, 1000 + 3 * F()));
    EXPECT_TRUE(Painted(54));
    // Eight frames become the middle four, with two cut from either side. Unlike the spin, the
    // command works on the current range and saves it in lastPaint.
    ShowRange(1000, 1000 + 8 * F());
    view->OnCommand(kIdZoomIn, ui::kBnClicked);
    EXPECT_EQ(Range(), std::make_pair(1000 + 2 * F(), 1000 + 6 * F()));
    EXPECT_EQ(view->lastPaint.viewStart, 1000);
    EXPECT_EQ(view->lastPaint.viewEnd, 1000 + 8 * F());
}

TEST_F(ScrollInputTest, ZoomOutAtEitherEndKeepsThatEnd) {
    // Doubling 10000 samples about 995000 gives 985000 to 1005000. The end is cut off at the
    // signal's end and not shifted, so the view grows to 15000 instead of 20000.
    ShowRange(990000, 1000000);
    view->OnCommand(kIdZoomOut, ui::kBnClicked);
    EXPECT_EQ(Range(), std::make_pair(985000, 1000000));
    ShowRange(0, 10000);
    view->OnCommand(kIdZoomOut, ui::kBnClicked);
    EXPECT_EQ(Range(), std::make_pair(0, 15000));
    EXPECT_EQ(view->viewLength, 15000);
    EXPECT_TRUE(Painted(55));
}

TEST_F(ScrollInputTest, ZoomToSelectionNeedsMoreThanTwoFrames) {
    ShowRange(0, 100000);
    view->selection.markStart = 5000;
    // Exactly two frames are refused; the single sample more that is added below is enough.
    view->selection.markEnd = 5000 + 2 * F();
    view->OnCommand(kIdZoomToSelection, ui::kBnClicked);
    EXPECT_EQ(Range(), std::make_pair(0, 100000));
    EXPECT_TRUE(links->calls.empty());
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "Can't zoom: too small selection!");

    view->selection.markEnd = 5001 + 2 * F();
    // Puts the spin off zero to show that the command resets it.
    view->zoomSpin.SetPos(1);
    view->OnCommand(kIdZoomToSelection, ui::kBnClicked);
    EXPECT_EQ(Range(), std::make_pair(5000, 5001 + 2 * F()));
    // The zoom takes its range from the marks and copies it into the selection.
    EXPECT_EQ(view->selection.start, 5000);
    EXPECT_EQ(view->selection.end, 5001 + 2 * F());
    EXPECT_EQ(view->lastPaint.viewEnd, 100000);
    EXPECT_EQ(view->zoomSpin.GetPos(), 0);
    EXPECT_TRUE(Painted(53));
}

TEST_F(ScrollInputTest, EachPowerThresholdClickMovesAllFourBy100AndLeavesTheSpinAtZero) {
    // The four thresholds move together and so keep their distances. Two clicks up and one down
    // leave each 100 higher, as with -10000 to -9900.
    FeatExtrOptions& o = myFeatExtr[0].options;
    o.powerAfThreshold = 1000;
    o.powerThreshold = 2000;
    o.powerMfThreshold = 3000;
    o.powerHfThreshold = -10000;
    ui::SpinButton& spin = view->PanelSpin(1411);
    spin.Step(+1);
    spin.Step(+1);
    // With the spin back at zero after every click, just the direction of a step counts and the
    // spin cannot run into an end of its range.
    EXPECT_EQ(spin.GetPos(), 0);
    spin.Step(-1);
    EXPECT_EQ(spin.GetPos(), 0);
    EXPECT_EQ(o.powerAfThreshold, 1100);
    EXPECT_EQ(o.powerThreshold, 2100);
    EXPECT_EQ(o.powerMfThreshold, 3100);
    EXPECT_EQ(o.powerHfThreshold, -9900);
    EXPECT_EQ(links->calls, (std::vector<std::string>{"panels 14", "panels 14", "panels 14"}));

    // While the engine runs the thresholds still move; the panels wait.
    links->engineRunning = true;
    links->calls.clear();
    spin.Step(+1);
    EXPECT_EQ(o.powerAfThreshold, 1200);
    EXPECT_TRUE(links->calls.empty());
}

TEST_F(ScrollInputTest, TheTeleoperationMeterShowsTheThresholdEvenWithEqualF0Bounds) {
    frame->MoveWindow(0, 30, 1200, 700);  // room for the meter's rows 100..300
    ui::PumpMessages(10);
    view->teleopMode = 1;
    // Equal bounds leave an F0 range of zero width, which must not keep the threshold from being
    // shown.
    view->f0RangeLow = 60.0f;
    view->f0RangeHigh = 60.0f;
    myFeatExtr[0].options.powerAfThreshold = 4000;
    // The step takes 4000 to 4100, and hundredths of a dB are shown as whole dB: 41.
    view->PanelSpin(1411).Step(+1);
    EXPECT_EQ(view->InfoField(1618).GetWindowText(), "41 dB");
    // The threshold line of 41 dB across the meter.
    gdi::Bitmap window;
    ASSERT_TRUE(view->Grab(window));
    gdi::Dc grabbed;
    grabbed.SelectBitmap(&window);
    ASSERT_GT(window.Height(), 300) << "the window is too low for the meter";
    // The meter's 200 rows stand for 8000, so 4100 lies 4100 * 200 / 8000 = 102 rows, in whole
    // numbers, above row 300: row 198.
    EXPECT_EQ(grabbed.GetPixel(85, 300 - 4100 * 200 / 8000), gdi::Rgb(0, 0, 0));
    view->teleopMode = 0;
}

TEST_F(ScrollInputTest, TheGainBarSetsTheSuppressionGainAndFactor) {
    arrayNoiseSuppressor.Construct();
    FeatExtrOptions& o = myFeatExtr[0].options;
    // The order matters, because each case starts from the value the one before left. A line is
    // 100 and a page 300, the range ends at -6000 and 6000, and thumb tracking changes nothing
    // until the thumb is released at a position.
    const struct {
        int code, pos, value;
    } cases[] = {{ui::kSbBottom, 0, 6000},       {ui::kSbLineDown, 0, 6000},
                 {ui::kSbPageUp, 0, 5700},       {ui::kSbLineUp, 0, 5600},
                 {ui::kSbThumbTrack, 100, 5600}, {ui::kSbThumbPosition, -2500, -2500},
                 {ui::kSbTop, 0, -6000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        view->OnVScroll(c.code, c.pos, 1491, &view->panelScrollBar);
        EXPECT_EQ(o.echoGainBalance, c.value);
        // The factor is ten to the power of value / 1000, so 6000 gives a million and -2500 about
        // 0.0032.
        EXPECT_DOUBLE_EQ(arrayNoiseSuppressor->bnsAlpha, std::pow(10.0, c.value / 1000.0));
    }
    view->OnVScroll(ui::kSbBottom, 0, 1491, &view->panelScrollBar);
    EXPECT_DOUBLE_EQ(arrayNoiseSuppressor->bnsAlpha, 1e6);
    EXPECT_TRUE(Painted(15));
    EXPECT_EQ(view->spectrogramDirty, 1);
    arrayNoiseSuppressor.Destroy();
    o.echoGainBalance = 0;
}

TEST_F(ScrollInputTest, TheEditRowBarScrollsTheGridWithinTheList) {
    segListCount = 5;
    segListTier[2] = 3;
    view->selectedSegment = 2;
    curLabelTier = 0;
    // Five entries make row 4 the last. Scrolling also makes the selected segment's tier current,
    // here tier 3, which is why curLabelTier starts at a different value.
    view->OnVScroll(ui::kSbBottom, 0, 1490, &view->editScrollBar);
    EXPECT_EQ(view->firstListRow, 4);
    EXPECT_EQ(curLabelTier, 3);
    EXPECT_EQ(links->calls, std::vector<std::string>{"edit 15"});
    view->OnVScroll(ui::kSbPageDown, 0, 1490, &view->editScrollBar);
    EXPECT_EQ(view->firstListRow, 4);
    // A page is three rows: 4 - 3 = 1.
    view->OnVScroll(ui::kSbPageUp, 0, 1490, &view->editScrollBar);
    EXPECT_EQ(view->firstListRow, 1);
    // A negative thumb position is held at row 0.
    view->OnVScroll(ui::kSbThumbTrack, -7, 1490, &view->editScrollBar);
    EXPECT_EQ(view->firstListRow, 0);
    segListCount = 0;
    links->calls.clear();
    view->OnVScroll(ui::kSbLineDown, 0, 1490, &view->editScrollBar);
    EXPECT_TRUE(links->calls.empty());
    curLabelTier = 0;
}

TEST_F(ScrollInputTest, TheTwoSpins1108SetTheirOwnGains) {
    // Both spins carry the id 1108, so the handler has to tell them apart by the control itself.
    // Different starting values would reveal a mix-up.
    view->sepGainSpins[1].SetPos(5);
    view->sepGainSpins[0].Step(+1);
    view->sepGainSpins[1].Step(+1);
    EXPECT_EQ(sepGainADb, 1);
    EXPECT_EQ(sepGainBDb, 6);
    EXPECT_DOUBLE_EQ(sepGainA, std::pow(10.0, 1 / 20.0));
    EXPECT_DOUBLE_EQ(sepGainB, std::pow(10.0, 6 / 20.0));
    EXPECT_EQ(view->InfoField(1620).GetWindowText(), "1dB");
    EXPECT_EQ(view->InfoField(1621).GetWindowText(), "6dB");
    // The gains are globals; 0 dB and its factor 1 go back for the tests that follow.
    sepGainADb = sepGainBDb = 0;
    sepGainA = sepGainB = 1.0;
}

TEST_F(ScrollInputTest, TheCentreF1SpinSetsTheDisplayedRecordsCentreF1) {
    view->PanelSpin(1415).SetPos(47);
    // 47 + 1 = 48, and one unit of the spin is 10 Hz, hence 480.
    view->PanelSpin(1415).Step(+1);
    EXPECT_FLOAT_EQ(myFeatExtr[0].options.lipsync.centerF1, 480.0f);
    EXPECT_EQ(view->InfoField(1617).GetWindowText(), "480 Hz");
    EXPECT_EQ(view->vowelMapDirty, 1);
    myFeatExtr[0].options.lipsync.centerF1 = 480.0f;
}

TEST_F(ScrollInputTest, SpinsBesideThePanelsRepaintByTheirReasons) {
    view->PanelSpin(1401).Step(+1);  // vertical zoom: painted anew
    EXPECT_TRUE(Painted(16));
    links->calls.clear();
    view->PanelSpin(1413).Step(+1);  // frame display
    // The reason kept for the cursor (311) differs from the one the panels are painted with (13);
    // for the spectrogram bound below both are 316.
    EXPECT_EQ(view->cursorPaintReason, 311);
    EXPECT_TRUE(Painted(13));
    links->calls.clear();
    view->PanelSpin(1409).Step(-1);  // spectrogram lower bound, away from 0
    EXPECT_EQ(view->cursorPaintReason, 316);
    EXPECT_TRUE(Painted(316));
    // While the engine runs, these spins must not cause a repaint.
    links->engineRunning = true;
    links->calls.clear();
    view->PanelSpin(1408).Step(-1);
    view->PanelSpin(1402).Step(+1);
    EXPECT_TRUE(links->calls.empty());
}

}  // namespace
}  // namespace kelvora::testing
