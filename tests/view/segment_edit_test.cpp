/*
 * Inserts and deletes label segments the way the user's commands do and checks what becomes of the
 * tier, the segment list and the selection. A test fills a global tier, sets the selection in
 * samples and calls the handler, which works on the current tier. Afterwards selectedSegment is an
 * entry of the flat segment list, and segListSeg turns it into an index in the tier. Deletion
 * tests that select an entry must build that list first. A scripted responder answers and records
 * the questions, and a .ctr file in the tmp folder shows that a backup was written.
 */
#include "view/labels/segment_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/ui_codes.h"
#include "paint/state/view_globals.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "view/labels/edit_panels.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

using testing::OpenWaveTest;

constexpr float kFs = 16000.0f;

class SegmentEditTest : public OpenWaveTest {
  protected:
    void SetUp() override {
        OpenWaveTest::SetUp();
        myFeatExtr[0].nChannels = 1;
        // Ten seconds at 16 kHz. The record has a length but no samples are filled in here.
        myFeatExtr[0].nstotal = 10 * 16000;
        myFeatExtr[0].wavBase = "sig";
        nSignal = 1;
    }
    // Tier t named `name` holding the given spans (s), the current tier.
    void MakeSpans(int t, const std::string& name,
                   const std::vector<std::pair<float, float>>& spans, int capacity = 100) {
        LabelTier& tier = labelTiers[t];
        tier.Allocate(capacity);
        // Tiers are globals and tests fill the same one repeatedly, so the count goes back to zero
        // before the spans are added.
        tier.nLabels = 0;
        // Inserting at nLabels appends, so the spans must be given in order of time.
        for (const auto& [ti, tf] : spans) tier.InsertLabel(ti, tf, tier.nLabels, name);
        for (int i = 0; i < tier.nLabels; ++i) tier.text1[i] = "s" + std::to_string(i);
        tier.baseName = name;
        tier.labelFolder = data_.Path();
        // Making tier 1 after tier 0 keeps both, but the tier made last becomes the current one.
        nLabelTiers = std::max(nLabelTiers, t + 1);
        curLabelTier = t;
        view->tierPanelCount = nLabelTiers;
    }
    void Select(float from, float to) {
        // Adding one half rounds to the nearest sample; a float product just below a whole number
        // would otherwise lose one.
        view->selection.start = static_cast<int>(from * kFs + 0.5f);
        view->selection.end = static_cast<int>(to * kFs + 0.5f);
    }
    // Copies the first nLabels starts, since the arrays can be longer than the part in use.
    static std::vector<float> Starts(int t) {
        const LabelTier& tier = labelTiers[t];
        return std::vector<float>(tier.ti.begin(), tier.ti.begin() + tier.nLabels);
    }
    // Puts times, texts, file bases and the modified flag into one string, so that a single
    // comparison shows that nothing changed.
    static std::string CtrText(int t) {
        LabelTier copy = labelTiers[t];
        std::ostringstream out;
        for (int i = 0; i < copy.nLabels; ++i) {
            out << copy.ti[i] << ' ' << copy.tf[i] << ' ' << copy.text1[i] << ' '
                << copy.filebase[i] << '\n';
        }
        return out.str() + std::to_string(copy.modified);
    }
    bool TempHasFiles() const {
        for (const auto& e : std::filesystem::directory_iterator(program_.Path() + "tmp/")) {
            if (e.path().extension() == ".ctr") return true;
        }
        return false;
    }
};

TEST_F(SegmentEditTest, InsertPlacesTheSegmentByItsStart) {
    // The new segment goes behind every segment whose start is not later than its own. With starts
    // at 1 and 2 s, 1.5 s passes one of them and lands at position 1, while 0.2 s passes none and
    // lands at 0.
    struct Case {
        float from, to;
        int position;
    } cases[] = {
        {4.0f, 5.0f, 2},  // after the last end: appended
        {1.5f, 1.8f, 1},  // inside segment 0: right after it
        {1.0f, 1.5f, 1},  // a start equal to the first start counts as after it
        {0.2f, 0.4f, 0},  // before the first start
        {2.2f, 2.6f, 2},  // inside the last segment
    };
    for (const Case& c : cases) {
        MakeSpans(0, "t", {{1.0f, 2.0f}, {2.0f, 3.0f}});
        Select(c.from, c.to);
        ASSERT_TRUE(frame->RouteCommand(kIdInsertSegment));
        ASSERT_EQ(labelTiers[0].nLabels, 3) << c.from;
        EXPECT_FLOAT_EQ(labelTiers[0].ti[c.position], c.from) << c.from;
        EXPECT_FLOAT_EQ(labelTiers[0].tf[c.position], c.to) << c.from;
        // selectedSegment counts list entries, so it is translated before being compared with a
        // position in the tier.
        EXPECT_EQ(segListSeg[view->selectedSegment], c.position) << c.from;
        // The grid scrolls so that one entry stays visible above the selected one, except at the
        // top.
        EXPECT_EQ(view->firstListRow, std::max(view->selectedSegment - 1, 0));
        EXPECT_EQ(labelTiers[0].modified, 1);
    }
}

TEST_F(SegmentEditTest, InsertIntoAnEmptyTierMakesSegmentZeroAndBacksItUp) {
    MakeSpans(0, "t", {});
    // A leftover scroll position beyond the new one-entry list, which the insertion has to reset.
    view->firstListRow = 5;
    Select(1.0f, 2.0f);
    view->OnInsertSegment();
    ASSERT_EQ(labelTiers[0].nLabels, 1);
    EXPECT_EQ(view->selectedSegment, 0);
    EXPECT_EQ(view->firstListRow, 0);
    // The tier's name "t" yields no file base, so the record's wavBase is used.
    EXPECT_EQ(labelTiers[0].filebase[0], "sig");
    EXPECT_TRUE(TempHasFiles());
    EXPECT_EQ(links->calls.back(), "panels 403");
}

TEST_F(SegmentEditTest, InsertDuringContinuousPlayMarksTheSecondBeforeTheCursor) {
    MakeSpans(0, "t", {});
    view->playContinuous = 1;
    playing = 1;
    // 40000 samples are 2.5 s, so the segment runs from 1.5 to 2.5 s and the selection of 0 to 9 s
    // is ignored.
    view->cursorSample = 40000;
    Select(0.0f, 9.0f);
    view->OnInsertSegment();
    // Cleared before the ASSERT, which would leave the test early with the global still set.
    playing = 0;
    ASSERT_EQ(labelTiers[0].nLabels, 1);
    EXPECT_FLOAT_EQ(labelTiers[0].ti[0], 1.5f);
    EXPECT_FLOAT_EQ(labelTiers[0].tf[0], 2.5f);
    EXPECT_EQ(view->selectedSegment, 0);
}

TEST_F(SegmentEditTest, TierAtCapacityStaysAsItWasWithoutBackup) {
    // Capacity 2 with two segments: the insertion must be refused before anything is changed or
    // backed up.
    MakeSpans(0, "t", {{1.0f, 2.0f}, {2.0f, 3.0f}}, 2);
    labelTiers[0].modified = 0;
    const std::string before = CtrText(0);
    Select(4.0f, 5.0f);
    view->OnInsertSegment();
    EXPECT_EQ(CtrText(0), before);
    EXPECT_FALSE(TempHasFiles());
}

TEST_F(SegmentEditTest, InsertWithoutTierAsksToOpenOne) {
    view->OnInsertSegment();
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "Open a label file of create a new label file first.");
}

TEST_F(SegmentEditTest, TimeStampedChannelTierNamesTheFileBase) {
    // The channel name in the tier wins over the record's "sig", and the "x" after the channel
    // number is cut off.
    MakeSpans(0, "20240102-101500-000-c02x", {});
    Select(1.0f, 2.0f);
    view->OnInsertSegment();
    EXPECT_EQ(labelTiers[0].filebase[0], "20240102-101500-000-c02");
}

TEST_F(SegmentEditTest, OriginalSegmentModeKeepsTheOffsetInsideTierZero) {
    // Segment 1 starts at 10 s here and at 100 s in its source. A selection from 12.5 s lies 2.5 s
    // into it, so the new segment gets 102.5 s, and its end at 13 s becomes 103 s.
    MakeSpans(0, "orig", {{0.0f, 5.0f}, {10.0f, 20.0f}});
    labelTiers[0].orig_ti[1] = 100.0;
    labelTiers[0].orig_filebase[1] = "source";
    MakeSpans(1, "derived", {});
    view->labelOriginalSegmentMode = 1;
    Select(12.5f, 13.0f);
    view->OnInsertSegment();
    ASSERT_EQ(labelTiers[1].nLabels, 1);
    EXPECT_NEAR(labelTiers[1].orig_ti[0], 102.5, 1e-4);
    EXPECT_NEAR(labelTiers[1].orig_tf[0], 103.0, 1e-4);
    EXPECT_EQ(labelTiers[1].orig_filebase[0], "source");
}

TEST_F(SegmentEditTest, DeletingTheSelectedSegmentAsksOnceAndRemembersItsEntry) {
    MakeSpans(0, "t", {{1.0f, 2.0f}, {2.0f, 3.0f}, {3.0f, 4.0f}});
    BuildSegmentList(*view);
    view->selectedSegment = 1;
    // The selection matches the selected segment exactly, so the question is about that single
    // segment.
    Select(2.0f, 3.0f);
    ASSERT_TRUE(frame->RouteCommand(kIdDeleteSegment));
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, text::Utf8ToCp932("この区間を削除していいですか？"));
    EXPECT_EQ(Starts(0), (std::vector<float>{1.0f, 3.0f}));
    // The arrows return to entry 1 (now the segment after) or the one before it.
    EXPECT_EQ(lastSelectedSegment, 1);
    EXPECT_EQ(view->selectedSegment, kNoSegment);
    EXPECT_EQ(view->cellFocused, 1);
    EXPECT_EQ(links->calls.back(), "panels 401");
}

TEST_F(SegmentEditTest, WiderSelectionDeletesEverySegmentInsideItAfterOneQuestion) {
    MakeSpans(0, "tier", {{1.0f, 2.0f}, {2.0f, 3.0f}, {3.0f, 4.5f}});
    BuildSegmentList(*view);
    // The selected segment ends at 4.5 s, outside the selection that ends at 4 s. It survives, and
    // the question counts the two segments that do lie inside.
    view->selectedSegment = 2;
    view->selection.start = 15990;  // 0.999375 s: inside the tolerance of 1 ms
    view->selection.end = 64000;
    OnDeleteSegment(*view);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text,
              "tier\n" + text::Utf8ToCp932("選択内の 2個のセグメントをすべて削除しますか？"));
    EXPECT_EQ(Starts(0), (std::vector<float>{3.0f}));
    // The survivor was entry 2 and becomes entry 0 once the two before it are gone.
    EXPECT_EQ(lastSelectedSegment, 0);
}

TEST_F(SegmentEditTest, DeletionAnsweredNoChangesNothing) {
    MakeSpans(0, "t", {{1.0f, 2.0f}, {2.0f, 3.0f}});
    labelTiers[0].modified = 0;
    Select(0.5f, 3.5f);
    // The answer has to be queued first, because the question comes up inside the call.
    responder.AnswerButton(ui::kIdNo);
    OnDeleteSegment(*view);
    EXPECT_EQ(Starts(0), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(labelTiers[0].modified, 0);
    EXPECT_FALSE(TempHasFiles());
}

TEST_F(SegmentEditTest, DeletingInsideASelectionWithoutSelectedSegmentLeavesNoEntryToReturnTo) {
    MakeSpans(0, "t", {{1.0f, 2.0f}, {2.0f, 3.0f}});
    view->selectedSegment = kNoSegment;
    // Segment 1 ends at 3 s, past the selection, so just segment 0 goes. With nothing selected
    // beforehand, -1 says there is no entry to go back to.
    Select(0.5f, 2.5f);
    OnDeleteSegment(*view);
    EXPECT_EQ(Starts(0), (std::vector<float>{2.0f}));
    EXPECT_EQ(lastSelectedSegment, -1);
}

}  // namespace
}  // namespace kelvora
