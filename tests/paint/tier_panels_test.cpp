#include "paint/panels/tier_panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"

namespace kelvora {
namespace {

using testing::kBlack;

using testing::kWhite;
constexpr gdi::Colour kCellGrey = gdi::Rgb(220, 220, 220);
constexpr gdi::Colour kSelectedGrey = gdi::Rgb(150, 150, 150);
using testing::kRed;

struct Seg {
    float ti, tf;
    std::string text1;
};

// One tier under the waveform; the panels 1000 px wide from x 30, a signal of
// 80000 samples at 16 kHz.
class TierPanelsTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        SizePanelsTo(1000);
        LoadSignal(0, 80000, [](int) { return 0; });
        myFeatExtr[0].sampfreq = 16000.0f;
        ShowWindowOf(0, 64000);
        nLabelTiers = 1;
        curLabelTier = 0;
        view->tierPanelCount = 1;
    }
    void TearDown() override {
        labelTiers[0].Free();
        nLabelTiers = 0;
        PanelTest::TearDown();
    }
    void Segments(const std::vector<Seg>& segs) {
        LabelTier& t = labelTiers[0];
        t.CreateNew("t", "", 0.0, 100);
        for (const Seg& s : segs) {
            t.InsertLabel(s.ti, s.tf, t.nLabels, "");
            t.text1[t.nLabels - 1] = s.text1;
        }
    }
    void Paint() {
        view->redrawAll = 1;
        PaintPanels(*view);
        const PanelRect& r = view->tierRects[0];
        ASSERT_EQ(r.left, 30);
        ASSERT_EQ(r.width, 1000);
        top = r.baseY - r.height;
        bottom = r.baseY;
    }
    gdi::Colour Mid(int x) { return view->Pixel(x, bottom - 10); }
    int top = 0, bottom = 0;
};

TEST_F(TierPanelsTest, CellsSpanTheirSegmentsWithinTheWindow) {
    const struct {
        float ti, tf;
        int start, end;   // view window
        int left, right;  // expected cell edges (frame columns)
    } cases[] = {
        {1.0f, 2.0f, 0, 64000, 280, 530},
        {0.5f, 2.0f, 16000, 64000, 30, 30 + 333},  // starts before the window
        {0.5f, 4.5f, 16000, 64000, 30, 1030},      // covers the window
        {4.5f, 0.0f, 0, 79999, 30 + 900, 1030},    // no end: the signal's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        Segments({{c.ti, c.tf, ""}});
        ShowWindowOf(c.start, c.end);
        Paint();
        EXPECT_EQ(Mid(c.left), kBlack);
        EXPECT_EQ(Mid(c.left + 1), kCellGrey);
        EXPECT_EQ(Mid(c.right - 1), kCellGrey);
        EXPECT_EQ(Mid(c.right), kBlack);
        if (c.right < 1030) {
            EXPECT_EQ(Mid(c.right + 1), kWhite);
        }
        if (c.left > 30) {
            EXPECT_EQ(Mid(c.left - 1), kWhite);
        }
    }
}

TEST_F(TierPanelsTest, TheSelectedCellIsGreyWithAHeavyFrame) {
    Segments({{1.0f, 2.0f, ""}, {2.0f, 3.0f, ""}});
    segListTier[7] = 0;
    segListSeg[7] = 1;
    view->selectedSegment = 7;
    Paint();
    EXPECT_EQ(Mid(400), kCellGrey);
    EXPECT_EQ(Mid(650), kSelectedGrey);
    EXPECT_EQ(Mid(531), kBlack);  // the 3-pixel frame reaches inside the cell
    EXPECT_EQ(Mid(529), kBlack);

    view->selectedSegment = kNoSegment;
    Paint();
    for (int x = 30; x <= 1030; ++x) ASSERT_NE(Mid(x), kSelectedGrey) << x;
    EXPECT_EQ(Mid(529), kCellGrey);
}

TEST_F(TierPanelsTest, TagsColourTheirCells) {
    const struct {
        const char* text1;
        gdi::Colour colour;
    } cases[] = {
        {"\x81\x83\x8F\xCE\x81\x84", kRed},             // full-width laugh tag
        {"<\x8F\xCE>", kRed},                           // <laugh>
        {"(\x82\xCD\x82\xCD <\x8F\xCE>", kRed},         // laughing syllables, tag
        {"ab<\x8F\xCE>cd", gdi::Rgb(255, 100, 100)},    // tag inside text
        {"<\x88\xF8\x8F\xCE>", gdi::Rgb(255, 0, 255)},  // drawn-out laugh
        {"<\x9A\x54\x95\x40>", gdi::Rgb(180, 0, 0)},    // sniff
        {"<\x8B\x7A>", gdi::Rgb(255, 255, 0)},          // breath in
        {"\x81\x83\x8F\xCE\x81\x84x", kCellGrey},       // tag plus a letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text1);
        Segments({{1.0f, 2.0f, c.text1}});
        Paint();
        EXPECT_EQ(Mid(285), c.colour);
    }
}

TEST_F(TierPanelsTest, LabelListColoursFollowShownColumns) {
    Segments({{1.0f, 2.0f, "a"}});
    labelTiers[0].labelColumns[0][3] = "F";
    ViewState& v = *view;
    auto entry = [&](int k, const char* value, const char* column, int r, int g, int b) {
        v.labelButtonCode[k] = value;
        v.labelButtonTarget[k] = column;
        v.labelButtonColour[k] = {r, g, b};
    };
    entry(0, "F", "3", 0, 0, 255);
    v.labelButtonCount = 1;
    Paint();
    EXPECT_EQ(Mid(285), gdi::Rgb(0, 0, 255));
    v.tierColumnShown[4] = 0;  // label3 hidden
    Paint();
    EXPECT_EQ(Mid(285), kCellGrey);
    v.tierColumnShown[4] = 1;

    entry(1, "F", "l3", 0, 200, 0);  // a later label match wins
    v.labelButtonCount = 2;
    Paint();
    EXPECT_EQ(Mid(285), gdi::Rgb(0, 200, 0));

    entry(0, "a", "t1", 255, 0, 0);  // a text match ends the search
    entry(1, "F", "3", 0, 0, 255);
    Paint();
    EXPECT_EQ(Mid(285), kRed);

    entry(0, "F", "9", 255, 0, 0);  // no such column
    v.labelButtonCount = 1;
    Paint();
    EXPECT_EQ(Mid(285), kCellGrey);
}

TEST_F(TierPanelsTest, CellTextJoinsShownColumnsWithSpaces) {
    Segments({{1.0f, 2.0f, "a"}});
    LabelTier& t = labelTiers[0];
    t.labelColumns[0][1] = "b";
    t.labelColumns[0][2] = "c";
    ViewState& v = *view;
    v.tierColumnShown = {1, 1, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(TierCellText(v, t, 0), "a  b");
    t.filebase[0] = "dir/f";
    v.tierColumnShown = {0, 0, 1, 1, 0, 0, 0, 1};
    EXPECT_EQ(TierCellText(v, t, 0), "dir b c");
}

// Shown columns that are empty leave blanks at the end of the cell text; the
// text still ends at the cell's right edge, in a wide cell and in one
// narrower than the text.
TEST_F(TierPanelsTest, CellTextEndsAtTheCellsRightEdge) {
    ViewState& v = *view;
    v.tierColumnShown = {1, 1, 1, 1, 1, 0, 0, 0};  // text1, text2 and label1 to label3
    for (float tf : {1.5f, 1.12f}) {               // 125 px and 30 px wide
        SCOPED_TRACE(tf);
        Segments({{1.0f, tf, "word0"}});
        labelTiers[0].labelColumns[0][1] = "L0";
        Paint();
        const int right = 30 + static_cast<int>(tf * 16000.0f / 64000.0f * 1000.0f + 0.5f);
        int last = -1;
        for (int y = top + 3; y < bottom - 3; ++y)
            for (int x = 281; x < right - 1; ++x)
                if (gdi::RedOf(view->Pixel(x, y)) < 100) last = std::max(last, x);
        EXPECT_GE(last, right - 5) << right;
    }
}

TEST(FolderPartTest, CutsAtASeparatorCharacterOnly) {
    EXPECT_EQ(FolderPart("\x95\x5C\x5Cx"), "\x95\x5C");  // the trail byte of a kanji
    EXPECT_EQ(FolderPart("\x83\x5C/y"), "\x83\x5C");
    EXPECT_EQ(FolderPart("ab/cd/e"), "ab");
    EXPECT_EQ(FolderPart("/abs/x"), "/abs");
    EXPECT_EQ(FolderPart("plain"), "plain");
    EXPECT_EQ(FolderPart(""), "");
}

TEST_F(TierPanelsTest, TextShowsItsEndAndANarrowCellNone) {
    Segments({{1.0f, 2.0f, std::string(300, 'W')}, {3.0f, 3.016f, "WWWW"}});
    Paint();
    // The long text is cut on the left: ink reaches the cell's left edge.
    int ink = 0;
    for (int x = 283; x < 300; ++x) {
        for (int y = top + 2; y < bottom - 2; ++y) ink += view->Pixel(x, y) != kCellGrey;
    }
    EXPECT_GT(ink, 20);
    // The narrow cell: frame at 780 and 784, nothing black inside.
    EXPECT_EQ(Mid(780), kBlack);
    EXPECT_EQ(Mid(784), kBlack);
    for (int x = 781; x <= 783; ++x) {
        for (int y = top + 1; y < bottom - 1; ++y)
            ASSERT_NE(view->Pixel(x, y), kBlack) << x << "," << y;
    }
}

TEST_F(TierPanelsTest, TheCurrentTierIsMarkedAndTheDraggedBoundaryThick) {
    Segments({{1.0f, 2.0f, ""}});
    view->dragKind = 2;
    view->dragSegment = 0;
    Paint();
    EXPECT_EQ(view->Pixel(20, bottom - 10 - 5), kBlack);  // the circle's top
    // Only the outer lines stick out of the cell: x + 2 beyond the frame.
    EXPECT_EQ(Mid(531), kBlack);
    EXPECT_EQ(Mid(532), kBlack);
    EXPECT_EQ(Mid(533), kWhite);
    view->dragKind = 0;
    Paint();
    EXPECT_EQ(Mid(531), kWhite);
}

}  // namespace
}  // namespace kelvora
