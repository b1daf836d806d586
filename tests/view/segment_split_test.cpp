/*
 * Cuts and merges label segments by Shift+click on a tier's row, and checks the text helpers
 * behind both operations. The click's pixel becomes a time: near a boundary the view asks whether
 * to merge the two neighbours, elsewhere it cuts the segment there. On a cut, the caret in the
 * edited row decides how texts and labels are shared between the halves, so a test that needs a
 * caret must place it before clicking. The fixture's four one-second segments start at pixels 0,
 * 100, 200 and 300 of the panel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "paint/state/view_globals.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_tags.h"
#include "view/labels/edit_panels.h"
#include "view/labels/segment_edit.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

using testing::OpenWaveTest;

// The panel column: 1000 pixels from x = 100 showing 0..10 s at 16 kHz, so
// one pixel is 10 ms; the current tier's row spans y 280..300.
constexpr int kSplitLeft = 100;
constexpr int kRowY = 290;

// When both texts meet in the same tag, the first one's closing part and the second one's opening
// bracket are dropped. With different tags, or a tag on one side only, the texts are simply put
// together.
TEST(SegmentTextsTest, JoinUndoesTheTagRepairOfASplit) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"(ab)<x>", "(cd)<x>", "(abcd)<x>"},
        {"ab", "(cd)<x>", "ab(cd)<x>"},
        {"(ab)<x>", "(cd)<y>", "(ab)<x>(cd)<y>"},
        {"(ab)", "(cd)", "(abcd)"},  // no ">": the closing part runs to the end
        {"a", "b", "ab"},
    };
    for (const Case& c : cases) {
        std::string a = c.a;
        JoinSegmentTexts(a, c.b);
        EXPECT_EQ(a, c.joined) << c.a << " + " << c.b;
    }
}

// A cut inside a tagged span leaves a bracket open in the first half. The missing closing parts
// are copied from the second half, the inner one first, and the second half gets as many opening
// brackets in front. In the nested case that is ")<y>)<x>" for the first half and "((" for the
// second.
TEST(SegmentTextsTest, SplitTagRepairClosesBothHalves) {
    struct Case {
        const char* first;
        const char* second;
        const char* first2;
        const char* second2;
    } cases[] = {
        {"(ab", "cd)<x>", "(ab)<x>", "(cd)<x>"},
        {"ab", "cd", "ab", "cd"},
        {"(a (b", "c)<y> d)<x>", "(a (b)<y>)<x>", "((c)<y> d)<x>"},
        {"(ab", "cd)", "(ab", "(cd)"},  // no ">": only the second half is opened
    };
    for (const Case& c : cases) {
        std::string first = c.first;
        std::string second = c.second;
        RepairSplitTags(first, second);
        EXPECT_EQ(first, c.first2) << c.first << " | " << c.second;
        EXPECT_EQ(second, c.second2) << c.first << " | " << c.second;
    }
}

TEST(SegmentTextsTest, CharPositionsStepOverTwoByteCharacters) {
    // One byte for "a", two for each kana and one for "b" make six bytes, so character 2 starts at
    // byte 3. Position 9 is past the end and is held at 6.
    const std::string text = "a" + text::Utf8ToCp932("あい") + "b";
    EXPECT_EQ(CharPosToBytePos(text, 0), 0u);
    EXPECT_EQ(CharPosToBytePos(text, 2), 3u);
    EXPECT_EQ(CharPosToBytePos(text, 4), 6u);
    EXPECT_EQ(CharPosToBytePos(text, 9), 6u);
}

class SegmentSplitTest : public OpenWaveTest {
  protected:
    void SetUp() override {
        OpenWaveTest::SetUp();
        FeatExtr& rec = myFeatExtr[0];
        rec.nChannels = 1;
        rec.nstotal = 160000;
        rec.wavBase = "sig";
        nSignal = 1;
        MakeFourSegments();
    }
    // Segments 0..3 of one second each, texts "s0".."s3", none selected.
    void MakeFourSegments() {
        // Also called in the middle of a test to start over, hence the reset of count, selection
        // and scroll position.
        LabelTier& tier = labelTiers[0];
        tier.Allocate(100);
        tier.nLabels = 0;
        for (int i = 0; i < 4; ++i) {
            tier.InsertLabel(static_cast<float>(i), static_cast<float>(i + 1), i, "sig");
            tier.text1[i] = "s" + std::to_string(i);
        }
        tier.baseName = "t";
        tier.labelFolder = data_.Path();
        nLabelTiers = 1;
        curLabelTier = 0;
        view->tierPanelCount = 1;
        view->tierPanelsEnabled = 1;
        view->panelRects[kSlotWaveform] = {kSplitLeft, 150, 1000, 50};
        // The rectangle's y is its lower edge: 300 with a height of 20 covers rows 280 to 300.
        view->tierRects[0] = {kSplitLeft, 300, 1000, 20};
        view->viewStart = 0;
        view->viewEnd = 160000;
        view->selectedSegment = kNoSegment;
        view->firstListRow = 0;
        view->lastListRow = 10;
    }
    // Press and release come at the same point, so the view sees a click and not a drag.
    void ShiftClick(int x) {
        view->OnLButtonDown(ui::kMkShift | ui::kMkLButton, x, kRowY);
        view->OnLButtonUp(ui::kMkShift, x, kRowY);
    }
    // Segment 1 is edited: its row shows the texts, the caret at `caret` in `column`.
    void EditSegmentOne(const std::string& text1, const std::string& text2, int column, int caret) {
        // The list has to exist before entry 1 can be selected. The texts go into the edit cells
        // and not into the tier, so a split has to take them from the cells.
        BuildSegmentList(*view);
        view->selectedSegment = 1;
        view->editColumn = column;
        view->textCells[0][1].SetWindowText(text1);
        view->textCells[1][1].SetWindowText(text2);
        // An empty selection at one position is how the caret is placed.
        view->textCells[column][1].SetSel(caret, caret);
    }
    bool Called(const std::string& call) const {
        return std::find(links->calls.begin(), links->calls.end(), call) != links->calls.end();
    }
    static std::vector<float> Starts() {
        const LabelTier& tier = labelTiers[0];
        return std::vector<float>(tier.ti.begin(), tier.ti.begin() + tier.nLabels);
    }
};

TEST_F(SegmentSplitTest, FourPixelsFromAStartMergesAfterYesAndFivePixelsSplits) {
    labelTiers[0].text1[2] = "(ab)<x>";
    labelTiers[0].text1[3] = "(cd)<x>";
    responder.AnswerButton(ui::kIdYes);
    ShiftClick(kSplitLeft + 300 + 4);  // segment 3 starts at 3 s, pixel 300
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text,
              text::Utf8ToCp932("この切り出し位置を削除していいですか？"));
    EXPECT_EQ(Starts(), (std::vector<float>{0.0f, 1.0f, 2.0f}));
    // The merged segment takes over the end of the one removed and runs from 2 to 4 s.
    EXPECT_FLOAT_EQ(labelTiers[0].tf[2], 4.0f);
    EXPECT_EQ(labelTiers[0].text1[2], "(abcd)<x>");
    EXPECT_EQ(labelTiers[0].modified, 1);
    EXPECT_EQ(segListSeg[view->selectedSegment], 2);
    EXPECT_TRUE(Called("edit 31") && Called("panels 31"));

    ShiftClick(kSplitLeft + 200 + 5);  // 5 pixels right of segment 2's start: a cut at 2.05 s
    // Still one question: a cut is made without asking.
    EXPECT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(Starts(), (std::vector<float>{0.0f, 1.0f, 2.0f, 2.05f}));
    EXPECT_TRUE(Called("edit 20") && Called("panels 20"));
}

TEST_F(SegmentSplitTest, NoKeepsBothSegments) {
    responder.AnswerButton(ui::kIdNo);
    // Pixel 97 is 0.97 s, so a click shortly before a boundary counts as one on it, just as a
    // click shortly after does.
    ShiftClick(kSplitLeft + 100 - 3);  // 3 pixels before segment 0's end
    EXPECT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(labelTiers[0].nLabels, 4);
    EXPECT_EQ(labelTiers[0].modified, 0);
}

TEST_F(SegmentSplitTest, MergeWithAnUntaggedFirstTextKeepsTheTag) {
    labelTiers[0].text1[0] = "ab";
    labelTiers[0].text1[1] = "(cd)<x>";
    responder.AnswerButton(ui::kIdYes);
    ShiftClick(kSplitLeft + 100 + 2);
    EXPECT_EQ(labelTiers[0].text1[0], "ab(cd)<x>");
}

TEST_F(SegmentSplitTest, CaretAtASlashDividesTextsAndLabelsAtTheSameSlash) {
    labelTiers[0].labelColumns[1][1] = "x/y/z";
    labelTiers[0].labelColumns[1][2] = "q/r";  // one "/" too few for the second
    // Caret 3 stands right before the second "/" of text1. That slash vanishes, and text2 and the
    // labels are divided at their own second slash; "q/r" has only one, so it goes to the second
    // half undivided.
    EditSegmentOne("a/b/c", "A/B/C", 0, 3);
    ShiftClick(kSplitLeft + 150);
    const LabelTier& tier = labelTiers[0];
    ASSERT_EQ(tier.nLabels, 5);
    EXPECT_FLOAT_EQ(tier.tf[1], 1.5f);
    EXPECT_FLOAT_EQ(tier.ti[2], 1.5f);
    EXPECT_EQ(tier.text1[1], "a/b");
    EXPECT_EQ(tier.text1[2], "c");
    EXPECT_EQ(tier.text2[1], "A/B");
    EXPECT_EQ(tier.text2[2], "C");
    EXPECT_EQ(tier.labelColumns[1][1], "x/y");
    EXPECT_EQ(tier.labelColumns[2][1], "z");
    EXPECT_EQ(tier.labelColumns[1][2], "");
    EXPECT_EQ(tier.labelColumns[2][2], "q/r");
    // The first half stays selected after the cut.
    EXPECT_EQ(segListSeg[view->selectedSegment], 1);
}

TEST_F(SegmentSplitTest, CaretPositionDecidesWhereTheSecondTextGoes) {
    struct Case {
        int column;
        int caret;
        const char* text1First;
        const char* text1Second;
        const char* text2First;
        const char* text2Second;
    } cases[] = {
        {0, 0, "", "abcd", "", "EFG"},  // at text1's start: all of text2 moves
        {0, 2, "ab", "cd", "EFG", ""},  // inside a word: text2 stays with the first
        {1, 1, "abcd", "", "E", "FG"},  // focus in text2: text1 stays whole
        {1, 0, "", "abcd", "", "EFG"},  // text2's start: text1 moves too
    };
    for (const Case& c : cases) {
        // Each pass adds a fifth segment, so the tier is rebuilt for the next caret position.
        MakeFourSegments();
        EditSegmentOne("abcd", "EFG", c.column, c.caret);
        ShiftClick(kSplitLeft + 150);
        const LabelTier& tier = labelTiers[0];
        ASSERT_EQ(tier.nLabels, 5);
        EXPECT_EQ(tier.text1[1], c.text1First) << c.column << " " << c.caret;
        EXPECT_EQ(tier.text1[2], c.text1Second) << c.column << " " << c.caret;
        EXPECT_EQ(tier.text2[1], c.text2First) << c.column << " " << c.caret;
        EXPECT_EQ(tier.text2[2], c.text2Second) << c.column << " " << c.caret;
    }
}

// Without a selected segment there is no caret to divide by, so text and label go to the second
// half together. The first half still keeps its file base.
TEST_F(SegmentSplitTest, UnselectedSegmentLeavesTheFirstHalfEmpty) {
    labelTiers[0].labelColumns[1][1] = "lab";
    ShiftClick(kSplitLeft + 150);
    const LabelTier& tier = labelTiers[0];
    ASSERT_EQ(tier.nLabels, 5);
    EXPECT_EQ(tier.text1[1], "");
    EXPECT_EQ(tier.labelColumns[1][1], "");
    EXPECT_EQ(tier.text1[2], "s1");
    EXPECT_EQ(tier.labelColumns[2][1], "lab");
    EXPECT_EQ(tier.filebase[1], "sig");
}

// A cut 0.5 s into a segment that begins at 101 s in its source gives 101.5 s as the end of one
// half and the start of the other. -1 stands for no such time and must stay -1 instead of being
// shifted.
TEST_F(SegmentSplitTest, OriginalTimesCarryOverOnlyWhenSet) {
    LabelTier& tier = labelTiers[0];
    tier.orig_ti[1] = 101.0;
    tier.orig_tf[1] = 102.0;
    tier.orig_filebase[1] = "src";
    ShiftClick(kSplitLeft + 150);
    EXPECT_DOUBLE_EQ(tier.orig_ti[1], 101.0);
    EXPECT_NEAR(tier.orig_tf[1], 101.5, 1e-6);
    EXPECT_NEAR(tier.orig_ti[2], 101.5, 1e-6);
    EXPECT_DOUBLE_EQ(tier.orig_tf[2], 102.0);
    EXPECT_EQ(tier.orig_filebase[1], "src");

    ShiftClick(kSplitLeft + 350);  // segment 3 (was 2) has no original times
    EXPECT_DOUBLE_EQ(tier.orig_ti[3], -1.0);
    EXPECT_DOUBLE_EQ(tier.orig_ti[4], -1.0);
    EXPECT_DOUBLE_EQ(tier.orig_tf[3], -1.0);
}

TEST_F(SegmentSplitTest, LongTwoByteTextSplitsOnCharacterBoundaries) {
    std::string kana;
    for (int i = 0; i < 700; ++i) kana += "あ";
    const std::string text = "a" + text::Utf8ToCp932(kana);  // 1,401 bytes
    // One single-byte character and 350 two-byte ones precede the caret, so the cut belongs at
    // byte 1 + 2 * 350 = 701.
    EditSegmentOne(text, "", 0, 351);
    ShiftClick(kSplitLeft + 150);
    const LabelTier& tier = labelTiers[0];
    ASSERT_EQ(tier.nLabels, 5);
    EXPECT_EQ(tier.text1[1], text.substr(0, 701));
    EXPECT_EQ(tier.text1[2], text.substr(701));
}

TEST_F(SegmentSplitTest, FullTierRefusesTheSplit) {
    LabelTier& tier = labelTiers[0];
    // Lowered to the number of segments in use, so there is no room for a second half.
    tier.capacity = 4;
    ShiftClick(kSplitLeft + 150);
    EXPECT_EQ(tier.nLabels, 4);
    // The refusal must come before segment 1 is shortened, or the time from 1.5 to 2 s would
    // belong to no segment.
    EXPECT_FLOAT_EQ(tier.tf[1], 2.0f);
    EXPECT_EQ(tier.modified, 0);
}

}  // namespace
}  // namespace kelvora
