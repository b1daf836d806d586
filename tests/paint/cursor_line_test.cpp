/*
 * Draws the vertical cursor line over a painted view and checks it by collecting the rows of a
 * pixel column that have the pen's colour. The line takes its extent from the panel layout, so a
 * test that switches panels sets redrawAll and calls PaintPanels before it draws. Filling the
 * window with background afterwards removes the painted content but keeps the layout, which leaves
 * the line as the only blue. The last test covers ClearPanelView, which wipes the window and hides
 * the controls.
 */
#include "paint/panels/cursor_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"
#include "paint/state/palette.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlue;
using testing::TestPanelView;

class CursorLineTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        LoadSignal(0, 16000, [](int i) { return i % 50 < 25 ? 9000 : -9000; });
        ShowWindowOf(0, 15999);
        view->showF0 = 1;
        view->redrawAll = 1;
        PaintPanels(*view);
    }
    // Rows of column x in colour c.
    std::vector<int> RowsIn(int x, gdi::Colour c) {
        std::vector<int> rows;
        for (int y = 0; y < 760; ++y) {
            if (view->Pixel(x, y) == c) rows.push_back(y);
        }
        return rows;
    }
    // Both ends are included, so Span(70, 149) has 80 rows.
    static std::vector<int> Span(int first, int last) {
        std::vector<int> rows;
        for (int y = first; y <= last; ++y) rows.push_back(y);
        return rows;
    }
};

TEST_F(CursorLineTest, CrossesEveryShownPanelAndNothingElse) {
    view->Fill(gdi::Rect{0, 0, 1250, 760}, kBackground);
    // The waveform (middle row 110) from its top row down; the F0 panel
    // (bottom row 240) from its bottom row up; the hidden MCep panel, laid out
    // one gap above the next panel's top, gets a line of no length.
    ASSERT_EQ(view->panelRects[kSlotMcepSpectrogram].height, 0);
    // Rows 150 to 160 lie between the two panels and must stay untouched.
    std::vector<int> expected = Span(70, 149);
    for (int y : Span(161, 240)) expected.push_back(y);
    for (int x : {700, 5, 1240}) {  // the line is not clipped to the panels
        DrawCursorLine(*view, x, penBlue1, view->ClientDc(), 0);
        EXPECT_EQ(RowsIn(x, kBlue), expected) << x;
    }
}

TEST_F(CursorLineTest, MultiArraySpectrogramsWithoutArraysGetNoLine) {
    // Mode 3 shows one spectrogram per array, so without arrays there is no panel to cross; mode 1
    // shows a panel without them.
    view->showWaveform = 0;
    view->showF0 = 0;
    view->showSpectrogram = 3;
    view->redrawAll = 1;
    PaintPanels(*view);
    view->Fill(gdi::Rect{0, 0, 1250, 760}, kBackground);
    DrawCursorLine(*view, 700, penBlue1, view->ClientDc(), 0);
    EXPECT_TRUE(RowsIn(700, kBlue).empty());

    view->showSpectrogram = 1;
    view->redrawAll = 1;
    PaintPanels(*view);
    DrawCursorLine(*view, 700, penBlue1, view->ClientDc(), 0);
    const PanelRect& spec = view->panelRects[kSlotSpectrogram];
    EXPECT_EQ(RowsIn(700, kBlue), Span(spec.baseY - spec.height + 1, spec.baseY));
}

TEST_F(CursorLineTest, AnXorLineDrawnTwiceRestoresTheWindow) {
    const int x = 400;
    std::vector<gdi::Colour> before;
    for (int y = 0; y < 760; ++y) before.push_back(view->Pixel(x, y));
    gdi::Dc& dc = view->ClientDc();
    // With XOR the second line undoes the first, so the cursor can move without repainting the
    // panels. The window keeps its painted content here, as the test needs varied pixels under the
    // line.
    dc.SetRop2(gdi::Rop2::kXorPen);
    DrawCursorLine(*view, x, penYellow1, dc, 0);
    EXPECT_NE(view->Pixel(x, 100), before[100]);
    DrawCursorLine(*view, x, penYellow1, dc, 0);
    // The mode belongs to the view's device context, so it is set back for later drawing.
    dc.SetRop2(gdi::Rop2::kCopyPen);
    for (int y = 0; y < 760; ++y) EXPECT_EQ(view->Pixel(x, y), before[y]) << y;
}

TEST_F(CursorLineTest, ADraggedBoundaryMarksItsTierRow) {
    view->tierPanelCount = 1;
    view->redrawAll = 1;
    PaintPanels(*view);
    const PanelRect tier = view->tierRects[0];
    ASSERT_EQ(tier.height, 20);
    const gdi::Colour yellow = gdi::Rgb(255, 255, 0);
    auto yellowAt = [&] { return view->Pixel(600, tier.baseY - 10) == yellow; };

    // The last argument counts tiers from 1, with 0 for none: 1 means tierRects[0]. The mark needs
    // both a tier and a drag in progress.
    DrawCursorLine(*view, 600, penBlue1, view->ClientDc(), 1);
    EXPECT_FALSE(yellowAt());  // nothing dragged
    view->dragKind = 2;
    DrawCursorLine(*view, 600, penBlue1, view->ClientDc(), 0);
    EXPECT_FALSE(yellowAt());  // no tier given
    DrawCursorLine(*view, 600, penBlue1, view->ClientDc(), 1);
    EXPECT_TRUE(yellowAt());
    // Two columns left of the line, the edge of a mark that spans 598 to 602.
    EXPECT_EQ(view->Pixel(598, tier.baseY - 10), yellow);  // five pixels wide
    view->dragKind = 0;
}

TEST_F(CursorLineTest, ClearingTheViewWipesItAndHidesItsControls) {
    // The controls must be visible first, or finding them hidden later would prove nothing.
    ASSERT_FALSE(TestPanelView::Place(view->InfoField(1603)).IsEmpty());
    ASSERT_FALSE(TestPanelView::Place(view->PanelSpin(1402)).IsEmpty());
    ClearPanelView(*view);
    for (int y = 0; y < 760; y += 7) {
        for (int x = 0; x < 1250; x += 5)
            ASSERT_EQ(view->Pixel(x, y), kBackground) << x << "," << y;
    }
    for (int id = 1603; id <= 1621; ++id)
        EXPECT_TRUE(TestPanelView::Place(view->InfoField(id)).IsEmpty());
    for (int id = 1401; id <= 1415; ++id)
        EXPECT_TRUE(TestPanelView::Place(view->PanelSpin(id)).IsEmpty());
    EXPECT_EQ(view->videoHides, 0);  // no video shown
    view->showVideo = 1;
    ClearPanelView(*view);
    EXPECT_EQ(view->videoHides, 1);
}

}  // namespace
}  // namespace kelvora
