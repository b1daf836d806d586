/*
 * Builds the window, controls and global state that a paint test starts from, and takes them down
 * again. The window is created first because the controls are made as its children; drawing
 * objects, display switches and the program's globals follow. Those globals outlive a single test,
 * so the setup gives them known values and the teardown resets the ones that describe signals and
 * records.
 */
#include "paint/panel_fixture.h"

#include "analysis/record/feat_extr.h"

namespace kelvora::testing {

void PanelTest::SetUp() {
    view = std::make_unique<TestPanelView>();
    ASSERT_TRUE(view->Create(nullptr, gdi::RectAt(0, 0, 1250, 760)));
    view->ShowWindow(true);
    ui::PumpMessages(10);
    // Range and start position of spins 1401..1415, as the view makes them.
    constexpr int kSpins[15][3] = {
        {1, 13, 2},      {84, 12, 81},   {84, 12, 33}, {200, -100, 50}, {100, -200, -50},
        {200, -100, 80}, {200, -100, 0}, {960, 0, 80}, {960, 0, 0},     {80, 4, 32},
        {-1, 1, 0},      {1, 3, 1},      {1, 80, 20},  {10, 400, 30},   {40, 80, 48}};
    // Row i belongs to id 1401 + i, the same offset PanelSpin subtracts. Row 1, for example, gives
    // spin 1402 the range 84 to 12 and the position 81.
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(view->spins[i].Create(view.get(), 1401 + i, false));
        view->spins[i].SetRange(kSpins[i][0], kSpins[i][1]);
        view->spins[i].SetPos(kSpins[i][2]);
    }
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(view->fields[i].Create(view.get(), 1603 + i));
    ASSERT_TRUE(view->maskBar.Create(view.get(), 1491, false));
    view->maskBar.SetScrollInfo(ui::ScrollInfo{-6000, 6000, 300, 0});
    ASSERT_TRUE(view->timeBar.Create(view.get(), 1003, true));
    view->timeBar.SetScrollInfo(ui::ScrollInfo{0, 1000, 1000, 0});
    ASSERT_TRUE(view->zoomSpin.Create(view.get(), 1004, true));
    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(view->arrayButtons[k].Create(view.get(), 7100 + k, "", ui::ButtonKind::kRadio));
    }

    ViewState& v = *view;
    // Only buffer 0 gets a bitmap here; a test that draws to another one calls UseBackBuffer
    // first.
    v.memBitmaps[0].Create(2048, 1024);
    v.memDC[0].SelectBitmap(&v.memBitmaps[0]);
    v.backgroundColour = kBackground;
    v.penBackground = gdi::Pen{gdi::PenStyle::kSolid, 1, kBackground};
    v.brushBackground = gdi::SolidBrush(kBackground);
    v.penGrey150 = gdi::Pen{gdi::PenStyle::kSolid, 1, kGrey};
    v.brushGrey150 = gdi::SolidBrush(kGrey);
    v.penGrey100 = gdi::Pen{gdi::PenStyle::kSolid, 1, gdi::Rgb(100, 100, 100)};
    v.brushGrey100 = gdi::SolidBrush(gdi::Rgb(100, 100, 100));
    v.brushGrey220 = gdi::SolidBrush(gdi::Rgb(220, 220, 220));
    MakeViewColours(v);
    v.courierFont = gdi::Font{12, 5, gdi::kWeightNormal, false, "Courier"};
    v.baseLogFont = gdi::Font{16, 0, gdi::kWeightNormal, false, "MS Shell Dlg"};
    v.fieldWidth = 50;
    v.fieldHeight = 11;
    v.spinWidth = 20;
    v.spinHalfHeight = 20;
    v.specHeightSetting = 200;
    v.panelRects[kSlotLabelTierRow].height = 30;  // the layout's ruler row
    v.showWaveform = 1;
    v.showLabelTiers = 1;
    v.tierPanelsEnabled = 1;
    v.selectedSegment = kNoSegment;
    segListTier[kSegmentListSize - 1] = -1;
    segListTier[kSegmentListSize - 2] = -2;

    nSignal = 1;
    numArrays = 0;
    nLabelTiers = 0;
    curLabelTier = 0;
    view->selection.markStart = view->selection.markEnd = 0;
    panelsBusy = 0;
    audioTrackerMode = 0;
    icsChannelCount = 0;
    monitorOutput = 1;
    for (FeatExtr& rec : myFeatExtr) {
        rec.nChannels = 0;
        rec.nstotal = 0;
    }
}

// Changes the window by the difference between the wanted and the present column width: from a
// column of 1100, asking for 1000 makes the window 100 pixels narrower.
void PanelTest::SizePanelsTo(int width) {
    // Beyond the room the boxes need, the column grows with the window.
    const int grow = width - Column().width;
    const gdi::Rect r = view->GetClientRect();
    view->MoveWindow(0, 0, r.right + grow, r.bottom);
    ui::PumpMessages(10);
    // Column reads the client size afresh, so this checks the layout after the move. A failure
    // leaves only this function, and the calling test runs on.
    ASSERT_EQ(Column().width, width);
}

// Destroys the view before emptying the records, so no window is left that could paint from
// cleared samples.
void PanelTest::TearDown() {
    view.reset();
    for (FeatExtr& rec : myFeatExtr) {
        rec.nChannels = 0;
        rec.nstotal = 0;
        rec.samples.clear();
        rec.samples2.clear();
    }
    numArrays = 0;
    nSignal = 1;
    panelsBusy = 0;
    icsChannelCount = 0;
}

}  // namespace kelvora::testing
