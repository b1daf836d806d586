/*
 * Paints a real panel window and checks where the label-list buttons land, which fonts they get
 * and how much height their block takes from the panels below. A test fills the view's parallel
 * button arrays with Entries, changes switches or row breaks, runs one full paint, then reads back
 * window rectangles. That order matters, because Entries clears the row breaks and placement
 * happens only during the paint.
 */
#include "paint/panels/label_list_buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"

namespace kelvora {
namespace {

using testing::PanelTest;
using testing::TestPanelView;

// The cases sit on both sides of each step: 4 bytes still give 20, 5 and 6 give 18, and 7 gives
// 16. Double-byte text counts by bytes, so two such characters weigh as much as "abcd".
TEST(LabelButtonFont, HeightFollowsTheTextsByteLength) {
    const struct {
        const char* text;
        int height;
    } cases[] = {
        {"", 20},
        {"abcd", 20},
        {"\x82\xA0\x82\xA2", 20},  // two double-byte characters, 4 bytes
        {"abcde", 18},
        {"\x82\xA0\x82\xA2\x82\xA4", 18},  // three double-byte characters, 6 bytes
        {"abcdefg", 16},
    };
    for (const auto& c : cases) EXPECT_EQ(LabelButtonFontHeight(c.text), c.height) << c.text;
}

// A view 400 pixels wide with a recording open and the label list shown.
class LabelListButtonsTest : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        view->MoveWindow(0, 0, 400, 760);
        ui::PumpMessages(10);
        LoadSignal(0, 16000, [](int) { return 0; });
        ShowWindowOf(0, 15999);
        view->showLabelList = 1;
    }
    // Call this once per test: buttons are appended, but texts and gaps are written from index 0,
    // so a second call would put the arrays out of step.
    void Entries(const std::vector<std::string>& texts) {
        for (size_t i = 0; i < texts.size(); ++i) {
            auto button = std::make_unique<ui::Button>();
            ASSERT_TRUE(button->Create(view.get(), 6000 + static_cast<int>(i), texts[i],
                                       ui::ButtonKind::kOwnerDraw));
            view->labelButtons.push_back(std::move(button));
            view->labelButtonText[i] = texts[i];
            view->labelButtonGapAfter[i] = 0;
        }
        view->labelButtonCount = static_cast<int>(texts.size());
    }
    void Paint() {
        view->redrawAll = 1;
        PaintPanels(*view);
    }
    gdi::Rect Place(int i) const { return TestPanelView::Place(*view->labelButtons[i]); }
    // Where the label-list block ends: the time scroll bar's row follows it.
    int BlockEnd() const { return TestPanelView::Place(view->timeBar).top; }
};

TEST_F(LabelListButtonsTest, ThreeButtonsFillARowOf400Pixels) {
    ASSERT_EQ(view->GetClientRect().right, 400);
    Entries({"a", "b", "c", "d", "e", "f", "g"});
    Paint();
    // Buttons are 110 wide and follow each other without a gap; a fourth would run from 344 to
    // 454, beyond the 400-pixel window.
    const int xs[] = {14, 124, 234};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Place(i), gdi::RectAt(xs[i % 3], 10 + 42 * (i / 3), 110, 38)) << i;
    }
    // Seven buttons need three rows: the first adds 46 to the block and each further one 36,
    // giving 128.
    EXPECT_EQ(BlockEnd(), 10 + 46 + 2 * 36);
}

TEST_F(LabelListButtonsTest, ARowBreakEndsTheRowEarly) {
    Entries({"a", "b", "c"});
    view->labelButtonGapAfter[0] = 1;
    Paint();
    EXPECT_EQ(Place(0), gdi::RectAt(14, 10, 110, 38));
    EXPECT_EQ(Place(1), gdi::RectAt(14, 52, 110, 38));
    EXPECT_EQ(Place(2), gdi::RectAt(124, 52, 110, 38));
    EXPECT_EQ(BlockEnd(), 10 + 46 + 36);
}

TEST_F(LabelListButtonsTest, RightAlignmentFillsRowsFromTheRightEdge) {
    view->alignRight = 1;
    Entries({"a", "b", "c", "d"});
    Paint();
    // Here the step is 114, not 110, so the lefts are 276, 162 and 48.
    EXPECT_EQ(Place(0).left, 400 - 124);
    EXPECT_EQ(Place(1).left, 400 - 124 - 114);
    EXPECT_EQ(Place(2).left, 400 - 124 - 228);
    EXPECT_EQ(Place(3), gdi::RectAt(276, 52, 110, 38));
}

TEST_F(LabelListButtonsTest, KeepButtonsLeavesEveryPlaceButRemakesTheFonts) {
    Entries({"abcd", "abcde", "abcdefg", "\x82\xA0\x82\xA2\x82\xA4"});
    // These places differ from anything the layout would choose, so a button that was moved would
    // show up.
    for (int i = 0; i < 4; ++i) view->labelButtons[i]->MoveWindow(300, 5 * i, 50, 20);
    // The reason holds for one paint only; the last check expects it to be back at kPaintNone.
    view->paintReason = kPaintKeepButtons;
    Paint();
    const int heights[] = {20, 18, 16, 18};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Place(i), gdi::RectAt(300, 5 * i, 50, 20)) << i;
        const gdi::Font& font = view->labelButtonFonts[i];
        EXPECT_EQ(font.height, heights[i]) << i;
        EXPECT_EQ(font.width, 0);
        EXPECT_EQ(font.weight, 800);
        EXPECT_EQ(font.face, view->baseLogFont.face);
    }
    EXPECT_EQ(BlockEnd(), 10 + 46 + 36);  // the block still takes its two rows
    EXPECT_EQ(view->paintReason, kPaintNone);
}

// Only the direct predecessor is compared. Four entries remain, so "d" is the fourth placed and
// opens the second row.
TEST_F(LabelListButtonsTest, ATextEqualToTheOneBeforeIsNeitherPlacedNorCounted) {
    Entries({"a", "a", "b", "c", "c", "d"});
    Paint();
    EXPECT_EQ(Place(0).left, 14);
    EXPECT_TRUE(Place(1).IsEmpty());
    EXPECT_EQ(view->labelButtonFonts[1].height, 0);
    EXPECT_EQ(Place(2).left, 124);
    EXPECT_EQ(Place(3).left, 234);
    EXPECT_TRUE(Place(4).IsEmpty());
    EXPECT_EQ(Place(5), gdi::RectAt(14, 52, 110, 38));
}

TEST_F(LabelListButtonsTest, AHiddenListTakesNoRoom) {
    Entries({"a", "b"});
    view->showLabelList = 0;
    Paint();
    EXPECT_TRUE(Place(0).IsEmpty());
    // The block ends at 10, the same y at which its first row would have started.
    EXPECT_EQ(BlockEnd(), 10);
}

}  // namespace
}  // namespace kelvora
