/*
 * Drives real windows and controls through the window layer and checks geometry, focus, commands,
 * timers and the pixels on screen. Tests that wait for a timer or a repaint first let messages run
 * with PumpMessages or PumpUntil, then look at what the view logged or at a picture taken with
 * Grab. Most tests work on the view of the UiTest fixture; the last two create a FrameWindow of
 * their own.
 */
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/gdi/bitmap.h"
#include "platform/ui/commands.h"
#include "platform/ui/controls.h"
#include "ui_fixture.h"

namespace kelvora::ui {
namespace {

using testing::UiTest;

// Handles messages in 5 ms portions until done() holds or maxMs has passed. The condition is asked
// once more at the end, so one that came true in the last portion still counts. It runs many times
// and must have no side effects.
bool PumpUntil(const std::function<bool()>& done, int maxMs = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!done() && std::chrono::steady_clock::now() < end) PumpMessages(5);
    return done();
}

TEST_F(UiTest, ButtonMovedToTheEmptyRectangleAndBackKeepsItsGeometry) {
    Button button;
    ASSERT_TRUE(button.Create(view, 1102, "START", ButtonKind::kDefaultPush));
    EXPECT_EQ(button.Id(), 1102);
    EXPECT_EQ(view->GetDlgItem(1102), &button);
    button.MoveWindow(10, 10, 90, 70);
    EXPECT_EQ(button.GetWindowRect(), gdi::RectAt(10, 10, 90, 70));
    button.MoveWindow(0, 0, 0, 0);
    // The empty rectangle must be kept as given, not raised to some minimum size, and the move
    // back must restore the full size and leave the text alone.
    EXPECT_EQ(button.GetWindowRect(), (gdi::Rect{0, 0, 0, 0}));
    button.MoveWindow(10, 10, 90, 70);
    EXPECT_EQ(button.GetWindowRect(), gdi::RectAt(10, 10, 90, 70));
    EXPECT_EQ(button.GetWindowText(), "START");
}

TEST_F(UiTest, ClickingAButtonReachesTheHandlerOfItsId) {
    Button button;
    button.Create(view, 1102, "START", ButtonKind::kPush, 0, gdi::RectAt(10, 10, 90, 70));
    int clicks = 0;
    view->Commands().On(1102, [&] { ++clicks; });
    button.Click();
    EXPECT_EQ(clicks, 1);
    ASSERT_FALSE(view->commands.empty());
    EXPECT_EQ(view->commands.back(), std::make_pair(1102, kBnClicked));
}

TEST_F(UiTest, ZeroSizeControlStillTakesTheFocus) {
    RichEdit cell;
    cell.Create(view, 2000, kRichMultiLine);
    cell.MoveWindow(0, 0, 0, 0);
    cell.SetFocus();
    PumpMessages(10);
    EXPECT_TRUE(cell.HasFocus());
    EXPECT_EQ(FocusedControlId(), 2000);
}

TEST_F(UiTest, TimerFiresOnTheWindowThreadAndResettingReplacesIt) {
    EXPECT_EQ(view->TimerPeriod(5), -1);
    view->SetTimer(5, 20);
    view->SetTimer(5, 60000);  // replaces the 20 ms timer
    EXPECT_EQ(view->TimerPeriod(5), 60000);
    // 150 ms would hold seven periods of the replaced 20 ms timer but none of the 60000 ms one, so
    // an event here could only come from the old timer.
    PumpMessages(150);
    EXPECT_TRUE(view->events.empty());
    view->SetTimer(5, 10);
    ASSERT_TRUE(PumpUntil([&] { return view->events.size() >= 2; }));
    EXPECT_EQ(view->events[0], "timer 5");
    view->KillTimer(5);
    EXPECT_EQ(view->TimerPeriod(5), -1);
    // No message runs between KillTimer and this count, and the 60 ms pumped next would hold six
    // periods of a timer still alive.
    size_t seen = view->events.size();
    PumpMessages(60);
    EXPECT_EQ(view->events.size(), seen);
    for (std::thread::id t : view->timerThreads) EXPECT_EQ(t, std::this_thread::get_id());
}

TEST_F(UiTest, DrawingOnTheWindowShowsAfterTheRepaint) {
    gdi::Bitmap back(gdi::Bitmap::kMaxSide, gdi::Bitmap::kMaxSide);
    gdi::Dc mem;
    mem.SelectBitmap(&back);
    for (int y = 0; y < 200; ++y) {
        gdi::Pixel* row = mem.ScanLine(y);
        // Red follows x, green y and blue both, so a shifted or transposed copy shows: the pixel
        // at x 10, y 3 is (10, 3, 9).
        for (int x = 0; x < 300; ++x)
            row[x] = gdi::PixelOf(gdi::Rgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    }
    gdi::Dc& dc = view->ClientDc();
    EXPECT_TRUE(dc.BitBlt(0, 0, 4096, 4096, mem, 0, 0));  // clipped to the client area
    PumpMessages(30);
    gdi::Bitmap shot;
    ASSERT_TRUE(view->Grab(shot));
    gdi::Rect client = view->GetClientRect();
    ASSERT_EQ(shot.Width(), client.Width());
    for (int y = 0; y < 200; y += 7) {
        for (int x = 0; x < 300; x += 5) {
            ASSERT_EQ(shot.GetPixel(x, y), back.GetPixel(x, y)) << x << "," << y;
        }
    }
}

TEST_F(UiTest, XorLineOnTheWindowDrawnTwiceLeavesItAsItWas) {
    gdi::Dc& dc = view->ClientDc();
    dc.FillSolidRect(gdi::Rect{0, 0, 400, 300}, gdi::Rgb(30, 60, 90));
    PumpMessages(20);
    gdi::Bitmap before;
    ASSERT_TRUE(view->Grab(before));
    const gdi::Pen yellow{gdi::PenStyle::kSolid, 1, gdi::Rgb(255, 255, 0)};
    const gdi::Pen* old = dc.SelectPen(&yellow);
    dc.SetRop2(gdi::Rop2::kXorPen);
    dc.MoveTo(100, 10);
    dc.LineTo(100, 250);
    PumpMessages(20);
    gdi::Bitmap middle;
    view->Grab(middle);
    // XOR with yellow flips red and green and leaves blue: (30, 60, 90) becomes (225, 195, 90),
    // and the second line flips them back.
    EXPECT_EQ(middle.GetPixel(100, 50), gdi::Rgb(30 ^ 255, 60 ^ 255, 90));
    dc.MoveTo(100, 10);
    dc.LineTo(100, 250);
    // The client Dc keeps its state between calls, so the draw mode and the pen are put back for
    // whoever draws next.
    dc.SetRop2(gdi::Rop2::kCopyPen);
    dc.SelectPen(old);
    PumpMessages(20);
    gdi::Bitmap after;
    view->Grab(after);
    for (int y = 0; y < 300; ++y) ASSERT_EQ(after.GetPixel(100, y), before.GetPixel(100, y)) << y;
}

TEST_F(UiTest, ClientDcKeepsItsStateBetweenCalls) {
    const gdi::Pen red{gdi::PenStyle::kSolid, 2, gdi::Rgb(255, 0, 0)};
    view->ClientDc().SelectPen(&red);
    view->ClientDc().SetTextColour(gdi::Rgb(1, 2, 3));
    EXPECT_EQ(view->ClientDc().CurrentPen(), red);
    EXPECT_EQ(view->ClientDc().TextColour(), gdi::Rgb(1, 2, 3));
}

TEST_F(UiTest, FourHundredControlsCanLiveAtOnce) {
    std::vector<std::unique_ptr<RichEdit>> cells;
    for (int i = 0; i < 400; ++i) {
        cells.push_back(std::make_unique<RichEdit>());
        ASSERT_TRUE(cells.back()->Create(view, 2000 + i, kRichMultiLine | kRichBorder));
    }
    cells[399]->SetWindowText("last");
    EXPECT_EQ(static_cast<RichEdit*>(view->GetDlgItem(2399))->GetWindowText(), "last");
}

// Counts its paints and marks each with a red square in the corner, away from the blue one that
// the test draws directly.
class DrawCountingView : public FormView {
  public:
    int draws = 0;
    void OnDraw(gdi::Dc& dc) override {
        ++draws;
        dc.FillSolidRect(gdi::Rect{0, 0, 10, 10}, gdi::Rgb(255, 0, 0));
    }
};

TEST(FormViewPaint, OnDrawRunsForPaintMessagesOnlyNotForDrawingOnTheWindow) {
    FrameWindow frame;
    frame.Create("paint");
    frame.SetView(std::make_unique<DrawCountingView>());
    auto* view = static_cast<DrawCountingView*>(frame.View());
    frame.MoveWindow(0, 0, 400, 300);
    frame.ShowWindow(true);
    ASSERT_TRUE(PumpUntil([&] { return view->draws >= 1; }));
    // Showing the window may paint more than once; those paints must be over before the count is
    // taken as the base for the exact comparisons below.
    PumpMessages(30);
    int afterShow = view->draws;
    view->ClientDc().FillSolidRect(gdi::Rect{50, 50, 100, 100}, gdi::Rgb(0, 0, 255));
    PumpMessages(30);
    EXPECT_EQ(view->draws, afterShow);  // drawing on the window is no paint message
    view->Invalidate();
    // Waits for exactly one more paint. If one pump ran two, the count would jump past the value
    // and the wait would time out.
    ASSERT_TRUE(PumpUntil([&] { return view->draws == afterShow + 1; }));
    frame.MoveWindow(0, 0, 500, 350);
    ASSERT_TRUE(PumpUntil([&] { return view->draws == afterShow + 2; }));
    gdi::Bitmap shot;
    view->Grab(shot);
    EXPECT_EQ(shot.GetPixel(5, 5), gdi::Rgb(255, 0, 0));
    EXPECT_EQ(shot.GetPixel(60, 60), gdi::Rgb(0, 0, 255));  // kept across the resize
}

TEST(QtStart, NumbersStayInTheCLocaleAfterTheWindowLayerStarts) {
    FrameWindow frame;
    frame.Create("locale");
    // A null locale only asks for the current setting. Qt on Unix takes over the user's locale
    // when its application object starts, and one with a decimal comma would turn the text below
    // into "0,50".
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 0.5);
    EXPECT_STREQ(text, "0.50");
}

}  // namespace
}  // namespace kelvora::ui
