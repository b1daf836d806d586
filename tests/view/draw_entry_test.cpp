/*
 * Checks what OnDraw does depending on the state the view is in: the first paint makes the
 * background pens, brushes and font, a paint after a layout places controls and panels, and a
 * later drawing entry leaves them where they are. The layout tests run UpdateLayout and clear
 * links->calls before they draw, so the recorded calls come from the drawing alone. In the normal
 * view UpdateLayout leaves kPaintAfterLayout in paintReason, and the drawing that completes it
 * sets the value back to kPaintDrawingEntry.
 */
#include <gtest/gtest.h>

#include "view/view_fixture.h"

namespace kelvora {
namespace {

using testing::ViewTest;

class DrawEntryTest : public ViewTest {};

using Calls = std::vector<std::string>;

TEST_F(DrawEntryTest, FirstPaintMakesTheBackgroundObjectsInTheWindowsColour) {
    const gdi::Colour colour = gdi::Rgb(12, 34, 56);
    view->SetBackgroundColour(colour);
    view->firstPaint = 1;
    view->vowelMapDirty = 0;
    view->paintReason = kPaintDrawingEntry;
    view->OnDraw(view->ClientDc());
    EXPECT_EQ(view->firstPaint, 0);
    // The flag was cleared before the paint, so the 1 can only have been set by making the
    // background objects.
    EXPECT_EQ(view->vowelMapDirty, 1);
    EXPECT_EQ(view->backgroundColour, colour);
    EXPECT_EQ(view->penBackground, (gdi::Pen{gdi::PenStyle::kSolid, 1, colour}));
    EXPECT_EQ(view->brushBackground, gdi::SolidBrush(colour));
    EXPECT_EQ(view->brushBoxBackground, gdi::SolidBrush(colour));
    EXPECT_EQ(view->penGrey150.colour, gdi::Rgb(150, 150, 150));
    EXPECT_EQ(view->brushGrey150.colour, gdi::Rgb(150, 150, 150));
    EXPECT_EQ(view->penGrey220.colour, gdi::Rgb(220, 220, 220));
    EXPECT_EQ(view->brushGrey220.colour, gdi::Rgb(220, 220, 220));
    EXPECT_EQ(view->courierFont.face, "Courier");
    EXPECT_EQ(view->courierFont.height, 12);
    EXPECT_EQ(view->courierFont.width, 5);
    // A later paint keeps them.
    view->SetBackgroundColour(gdi::Rgb(1, 2, 3));
    view->OnDraw(view->ClientDc());
    EXPECT_EQ(view->backgroundColour, colour);
}

TEST_F(DrawEntryTest, DrawingEntryCompletesALayoutOnce) {
    links->audioTracker = true;  // the gain controls are placed by the drawing entry
    myFeatExtr[0].nstotal = 1000;
    view->selection.start = 40;
    ASSERT_EQ(view->UpdateLayout(), 1);
    ASSERT_EQ(view->paintReason, kPaintAfterLayout);
    view->cursorSample = 5000;  // beyond the signal: the selection start instead
    // Hidden beforehand, so the place checked below must have been given by this paint.
    CKelvoraView::HideControl(view->noiseButton);
    links->calls.clear();
    view->OnDraw(view->ClientDc());
    EXPECT_EQ(links->calls, (Calls{"edit 1", "panels 1", "cursor 40"}));
    EXPECT_EQ(view->paintReason, kPaintDrawingEntry);
    EXPECT_EQ(view->redrawAll, 1);
    EXPECT_EQ(view->spectrogramDirty, 1);
    EXPECT_EQ(view->cursorPaintReason, kPaintDrawingEntry);
    const int r = view->clientRect.right;
    const int b = view->clientRect.bottom;
    // Measured from the lower right corner: 120 to the left with a width of 100 leaves a margin of
    // 20, as does 90 up with a height of 70.
    EXPECT_EQ(Place(view->noiseButton), gdi::RectAt(r - 120, b - 90, 100, 70));
    EXPECT_EQ(Place(view->InfoField(1621)), gdi::RectAt(r - 60, b - 280, 50, 20));
    EXPECT_EQ(Place(view->InfoField(1620)), gdi::RectAt(r - 60, b - 170, 50, 20));

    // Code 1: the next drawing entry moves and paints nothing.
    view->noiseButton.MoveWindow(0, 0, 0, 0);
    links->calls.clear();
    view->OnDraw(view->ClientDc());
    EXPECT_TRUE(links->calls.empty());
    EXPECT_TRUE(Place(view->noiseButton).IsEmpty());

    // The label edit panels' code -1 asks for the full work too.
    view->editPaintReason = kPaintKeepButtons;
    view->OnDraw(view->ClientDc());
    EXPECT_EQ(links->calls, (Calls{"edit 1", "panels 1", "cursor 40"}));
}

TEST_F(DrawEntryTest, WindowPaintAfterALayoutRunsTheDrawingEntry) {
    ASSERT_EQ(view->UpdateLayout(), 1);
    links->calls.clear();
    view->Invalidate();
    ui::PumpMessages(50);
    EXPECT_EQ(view->paintReason, kPaintDrawingEntry);
    EXPECT_EQ(links->calls, (Calls{"edit 1", "panels 1", "cursor 0"}));
}

TEST_F(DrawEntryTest, TeleoperationDrawingShowsThePowerThreshold) {
    view->teleopMode = 1;
    // Here the layout returns 0, not 1 as in the normal view, and the test sets the paint reason
    // itself.
    ASSERT_EQ(view->UpdateLayout(), 0);
    // The threshold is kept in hundredths of a dB: 4000 is shown as "40 dB".
    myFeatExtr[0].options.powerAfThreshold = 4000;
    view->paintReason = kPaintAfterLayout;
    links->calls.clear();
    view->OnDraw(view->ClientDc());
    EXPECT_TRUE(links->calls.empty());  // no panels in the teleoperation view
    EXPECT_EQ(view->InfoField(1618).GetWindowText(), "40 dB");
    EXPECT_EQ(Place(view->InfoField(1617)), gdi::RectAt(180, 260, 50, 20));
    EXPECT_EQ(Place(view->PanelSpin(1415)), gdi::RectAt(180, 150, 50, 100));
    // 40 dB of the 80 dB scale: the threshold line at row 200.
    gdi::Dc& dc = view->ClientDc();
    EXPECT_EQ(dc.GetPixel(82, 200), gdi::Rgb(0, 0, 0));
    // The row above is not black, so row 200 is the upper edge of a line and not part of a black
    // area.
    EXPECT_NE(dc.GetPixel(82, 199), gdi::Rgb(0, 0, 0));
}

}  // namespace
}  // namespace kelvora
