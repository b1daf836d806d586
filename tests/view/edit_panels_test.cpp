/*
 * Checks how a label filter matches a field, how BuildSegmentList fills the list of labels to
 * show, and how PaintEditPanels lays that list out in the grid. The list lives in the parallel
 * arrays segListTier and segListSeg, whose first segListCount entries are in use. With
 * multiLabelMode set it merges the first nLabelTiers tiers, otherwise it holds the labels of one
 * tier. Tiers, counts and list are globals, so a test sets them before it builds the list.
 */
#include "view/labels/edit_panels.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

using testing::ViewTest;

// With a final '*' the text before it may stand anywhere in the field, so "abc*" matches "xxabcyy"
// but not "xabd". A final '#' accepts an empty field, whatever precedes it, and '~' a field with
// text. An empty pattern matches everything, and a plain one must equal the whole field, case
// included.
TEST(MatchLabelFilter, OnlyThePatternsLastCharacterIsSpecial) {
    struct Case {
        const char* field;
        const char* pattern;
        int match;
    } cases[] = {
        {"xxabcyy", "abc*", 1}, {"abc", "abc*", 1}, {"ab", "abc*", 0},
        {"xabd", "abc*", 0},    {"", "*", 1},       {"abc", "*", 1},
        {"", "#", 1},           {"a", "#", 0},      {"", "x#", 1},
        {"x", "x#", 0},         {"a", "~", 1},      {"", "~", 0},
        {"abc", "abc", 1},      {"abcd", "abc", 0}, {"ABC", "abc", 0},
        {"anything", "", 1},    {"", "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchLabelFilter(c.field, c.pattern), c.match) << c.field << " / " << c.pattern;
    }
}

class EditPanelsTest : public ViewTest {
  protected:
    // The tiers are globals that outlive the test. Their change marks are cleared and their labels
    // freed before the base class takes the view down.
    void TearDown() override {
        for (LabelTier& tier : labelTiers) {
            tier.modified = 0;
            tier.Free();
        }
        ViewTest::TearDown();
    }

    // Tier t with labels starting at the given times, each 0.1 s long.
    static void MakeTier(int t, const std::vector<float>& starts) {
        LabelTier& tier = labelTiers[t];
        tier.Allocate(static_cast<int>(starts.size()) + 10);
        // Inserting at nLabels appends, so the labels keep the given order even when their times
        // are not ascending; the first merge test depends on that.
        for (float s : starts) tier.InsertLabel(s, s + 0.1f, tier.nLabels, "rec");
        tier.modified = 0;
    }
    // Tier t with n labels 0.01 s apart.
    static void MakeLongTier(int t, int n) {
        LabelTier& tier = labelTiers[t];
        tier.Allocate(n + 2);
        for (int j = 0; j < n; ++j) {
            tier.ti[j] = 0.01f * static_cast<float>(j);
            tier.tf[j] = tier.ti[j] + 0.01f;
        }
        // The times are written straight into the arrays, so the count has to be set by hand.
        tier.nLabels = n;
    }

    // Gives the list as pairs of tier and label index, in the order of the rows.
    static std::vector<std::pair<int, int>> List() {
        std::vector<std::pair<int, int>> list;
        for (int i = 0; i < segListCount; ++i) list.emplace_back(segListTier[i], segListSeg[i]);
        return list;
    }
};

TEST_F(EditPanelsTest, MergedListComparesOnlyTheLabelsAtEachTiersReadPosition) {
    MakeTier(0, {0.5f, 0.2f});
    MakeTier(1, {0.2f});
    nLabelTiers = 2;
    view->multiLabelMode = 1;
    // The first step compares 0.5 of tier 0 with 0.2 of tier 1 and takes tier 1. Tier 0 then
    // follows in its stored order, 0.5 before 0.2: the merge does not sort within a tier.
    BuildSegmentList(*view);
    EXPECT_EQ(List(), (std::vector<std::pair<int, int>>{{1, 0}, {0, 0}, {0, 1}}));
}

TEST_F(EditPanelsTest, EqualStartTimesListTheLowerTierFirst) {
    MakeTier(0, {0.3f});
    MakeTier(1, {0.3f});
    MakeTier(2, {0.3f});
    nLabelTiers = 3;
    view->multiLabelMode = 1;
    BuildSegmentList(*view);
    EXPECT_EQ(List(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}}));
}

// Building the merged list again after each change gives the list of the
// changed tiers, also when the change leaves the tiers' sizes as they were
// or when other code has overwritten the list in between.
TEST_F(EditPanelsTest, MergedListBuiltAgainFollowsEveryChange) {
    using List2 = std::vector<std::pair<int, int>>;
    struct Case {
        const char* change;
        void (*apply)();
        List2 listed;
    } cases[] = {
        {"nothing", [] {}, {{1, 0}, {0, 0}, {2, 0}, {0, 1}}},
        {"a start time", [] { labelTiers[2].ti[0] = 0.1f; }, {{2, 0}, {1, 0}, {0, 0}, {0, 1}}},
        {"a label more",
         [] { labelTiers[1].InsertLabel(0.9f, 1.0f, 1, "rec"); },
         {{1, 0}, {0, 0}, {2, 0}, {0, 1}, {1, 1}}},
        {"a tier fewer", [] { nLabelTiers = 2; }, {{1, 0}, {0, 0}, {0, 1}}},
        {"the list cleared", [] { segListCount = 0; }, {{1, 0}, {0, 0}, {2, 0}, {0, 1}}},
        {"an entry overwritten", [] { segListTier[1] = 2; }, {{1, 0}, {0, 0}, {2, 0}, {0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Every case starts from fresh tiers, whose start times 0.2, 0.3, 0.4 and 0.6 belong to
        // tiers 1, 0, 2 and 0.
        for (int t = 0; t < 3; ++t) labelTiers[t].Free();
        MakeTier(0, {0.3f, 0.6f});
        MakeTier(1, {0.2f});
        MakeTier(2, {0.4f});
        nLabelTiers = 3;
        view->multiLabelMode = 1;
        BuildSegmentList(*view);
        ASSERT_EQ(List(), (List2{{1, 0}, {0, 0}, {2, 0}, {0, 1}}));
        c.apply();
        BuildSegmentList(*view);
        EXPECT_EQ(List(), c.listed);
    }
}

TEST_F(EditPanelsTest, FiltersAndEmptyCellsDecideWhatIsListed) {
    MakeTier(0, {0.1f, 0.2f, 0.3f});
    MakeTier(1, {0.15f});
    labelTiers[0].text1[0] = "ab";
    labelTiers[0].text1[2] = "xab";
    // Column 2 is the one that labelFilterCells[1] filters: the cells count from 0, the columns
    // here from 1.
    labelTiers[0].labelColumns[2][2] = "c";
    nLabelTiers = 2;
    curLabelTier = 0;
    BuildSegmentList(*view);  // one tier's list: every label
    EXPECT_EQ(List(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}}));
    view->textFilterCells[0].SetWindowText("ab*");
    BuildSegmentList(*view);
    EXPECT_EQ(List(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}}));
    view->labelFilterCells[1].SetWindowText("c");
    BuildSegmentList(*view);
    // Both filters must match: label 0 has the text "ab" but no "c", so only label 2 stays.
    EXPECT_EQ(List(), (std::vector<std::pair<int, int>>{{0, 2}}));
    view->labelFilterCells[1].SetWindowText("");
    view->textFilterCells[0].SetWindowText("");
    view->multiLabelMode = 1;
    view->hideEmptyCells = 1;  // the merged list leaves out empty text1
    BuildSegmentList(*view);
    EXPECT_EQ(List(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}}));
}

// Two tiers of 6000 give 12000 labels, which pass the limit in the message yet are listed in full.
// Two tiers of 20000 would fill all 40000 entries, so the list stops at 39998 and the last two
// entries keep the end marks -2 and -1.
TEST_F(EditPanelsTest, LongMergedListIsReportedOnceAndStopsBeforeTheSentinels) {
    struct Case {
        int perTier;
        int listed;
    } cases[] = {{6000, 12000}, {20000, 39998}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perTier);
        MakeLongTier(0, c.perTier);
        MakeLongTier(1, c.perTier);
        nLabelTiers = 2;
        view->multiLabelMode = 1;
        ui::ScriptedResponder responder;
        ui::InstallResponder(&responder);
        BuildSegmentList(*view);
        EXPECT_EQ(segListCount, c.listed);
        ASSERT_EQ(responder.Questions().size(), 1u);
        EXPECT_EQ(responder.Questions()[0].text, "error: redraw edit panels: j>10000");
        BuildSegmentList(*view);  // the same list again, reported again
        // The responder is local to this round, so it is taken out before it goes out of scope.
        ui::InstallResponder(nullptr);
        EXPECT_EQ(segListCount, c.listed);
        EXPECT_EQ(responder.Questions().size(), 2u);
        EXPECT_EQ(segListTier[39998], -2);
        EXPECT_EQ(segListTier[39999], -1);
    }
}

TEST_F(EditPanelsTest, SingleTierOfFortyThousandLabelsStopsBeforeTheSentinels) {
    MakeLongTier(0, 40000);
    nLabelTiers = 1;
    BuildSegmentList(*view);
    // The list of a single tier keeps the same two entries free: label 39997 is the last one
    // listed, and the two after it are left out.
    EXPECT_EQ(segListCount, 39998);
    EXPECT_EQ(segListSeg[39997], 39997);
    EXPECT_EQ(segListTier[39998], -2);
    EXPECT_EQ(segListTier[39999], -1);
}

TEST_F(EditPanelsTest, RowHeightFollowsTheMultipleLinesSetting) {
    MakeTier(0, {0.1f, 0.5f});
    labelTiers[0].text1[0] = "one\ntwo\nthree";
    labelTiers[0].text2[1] = "b";
    nLabelTiers = 1;
    view->showEditPanels = 1;
    view->editHeightSetting = 400;
    const int h = view->textHeight;
    struct Case {
        int setting;
        int lines;
    } cases[] = {{2, 2}, {1, 3}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        view->editLines = c.setting;
        view->PaintEditPanels();
        const gdi::Rect first = Place(view->textCells[0][0]);
        // A cell is 2 pixels lower than its row, which leaves a gap to the next one.
        EXPECT_EQ(first.Height(), c.lines * h - 2);
        EXPECT_EQ(view->textCells[0][0].GetWindowText(), "one\ntwo\nthree");
        // The next row starts below the lines the first one takes.
        EXPECT_EQ(Place(view->textCells[1][1]).top, first.top + c.lines * h);
        EXPECT_EQ(view->textCells[1][1].GetWindowText(), "b");
        EXPECT_EQ(view->lastListRow, 1);
        // Cells are indexed by column, then row. Row 2 has no label, so its cell has no place.
        EXPECT_TRUE(Place(view->textCells[0][2]).IsEmpty());
    }
}

TEST_F(EditPanelsTest, GridIsHiddenWithoutTiersAndTheSinkTakesTheFocus) {
    MakeTier(0, {0.1f});
    nLabelTiers = 1;
    view->showEditPanels = 1;
    view->PaintEditPanels();
    EXPECT_FALSE(Place(view->textCells[0][0]).IsEmpty());
    EXPECT_FALSE(Place(view->textFilterCells[0]).IsEmpty());
    EXPECT_EQ(view->editScrollBar.GetScrollInfo().max, 1);
    nLabelTiers = 0;
    view->PaintEditPanels();
    EXPECT_TRUE(Place(view->textCells[0][0]).IsEmpty());
    EXPECT_TRUE(Place(view->textFilterCells[0]).IsEmpty());
    EXPECT_TRUE(Place(view->editScrollBar).IsEmpty());
    // With the grid gone the focus needs somewhere to go, and cell 49 of the first column is the
    // one that receives it.
    EXPECT_TRUE(view->textCells[0][49].HasFocus());
}

}  // namespace
}  // namespace kelvora
