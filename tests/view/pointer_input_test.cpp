// The mouse on the stacked panels, in a view on the offscreen platform: tiers
// filled in code, a view of samples 0..16000 on a panel 1000 pixels wide (16
// samples per pixel), presses, releases, double clicks, moves and wheel turns
// sent to the handlers as the window would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "base/ui_codes.h"
#include "paint/state/display_analysis.h"
#include "paint/state/view_globals.h"
#include "platform/audio/recording_device.h"
#include "platform/recording_fixture.h"
#include "speechfiles/label_tier.h"
#include "view/commands/audio_player.h"
#include "view/commands/play_commands.h"
#include "view/labels/label_file_commands.h"
#include "view/view_fixture.h"
#include "view/window/view_coordinates.h"

namespace kelvora {
namespace {

// Drives the view's mouse handlers directly and compares what they leave behind: selection, mark,
// drag state, label tiers, view range and list position. The first fixture lays out one record and
// fixed panel rectangles, so that a pixel column stands for a known sample, and links->calls
// collects the repaints asked for. A test builds its tiers with a helper, sends presses, moves,
// releases or wheel turns, and reads the results. A derived fixture adds the recording sound
// backend and a hand-stepped clock to compare what was played. Tiers, their count, the segment
// list and the playing flag are globals, so teardown resets them.
constexpr int kPointerRate = 16000;
constexpr int kTotal = 64000;  // samples of record 0
constexpr int kLeft = 30;      // the panel column: 30 .. 1030, 16 samples per pixel
constexpr int kWaveY = 100;    // the waveform's zero line; it spans 60 .. 140
constexpr int kTier0Y = 180;   // bottom rows of the tier rows (20 high)
constexpr int kTier1Y = 200;

// The column of sample s.
constexpr int X(int s) {
    // The division drops the remainder, so a sample that is no multiple of 16 comes back slightly
    // smaller: X(5000) is 342, and column 342 stands for sample 4992. Expected values that must
    // match exactly therefore use multiples of 16.
    return kLeft + s / 16;
}

// Start and end in seconds; at 16000 samples per second 0.125 is sample 2000 and 0.5 is sample
// 8000. A time of -1 stands for one that is not set.
struct Segment {
    float ti, tf;
};

// Tests here rely on the geometry set below; moving a rectangle or changing the view length shifts
// the expected samples.
class PointerInputTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        FeatExtr& rec = myFeatExtr[0];
        SetAnalysisGeometry(rec, static_cast<float>(kPointerRate));
        rec.nChannels = 1;
        rec.nstotal = kTotal;
        rec.samples.assign(kTotal + 100, 0);
        // A ramp gives neighbouring samples different values, so played audio that is shifted by
        // even one sample fails a comparison. The modulus keeps the values below 20000, within
        // int16_t.
        for (int i = 0; i < kTotal; ++i) rec.samples[i] = static_cast<int16_t>(i % 20000);
        PanelView& v = *view;
        v.viewStart = 0;
        v.viewEnd = v.viewLength = 16000;
        v.showWaveform = 1;
        // The height of a waveform rectangle counts both ways from its zero line, 60 to 140 here,
        // while a tier rectangle reaches upwards from its bottom row, 160 to 180 for tier 0.
        v.panelRects[kSlotWaveform] = PanelRect{kLeft, kWaveY, 1000, 40};
        v.tierRects[0] = PanelRect{kLeft, kTier0Y, 1000, 20};
        v.tierRects[1] = PanelRect{kLeft, kTier1Y, 1000, 20};
        v.tierPanelCount = 2;
        v.panelRects[kSlotLabelTierRow] = PanelRect{kLeft, 55, 1000, 25};  // the ruler
        // Tests that need a pointer below the panels use y 500, which lies under this limit.
        v.panelsBottom = 400;
        v.editHeight = 0;
        v.showEditPanels = 0;
        v.showLabelList = 0;
        v.selectedSegment = kNoSegment;
        v.lastPaint.selectedTier = 0;
        segListCount = 0;
        // Several tests compare the complete call list, so calls made while the base fixture set
        // up must not remain in it.
        links->calls.clear();
    }
    void TearDown() override {
        // The tiers outlive the fixture object, so they are emptied here; otherwise segments of
        // one test would be there for the next. The modified mark is cleared first, so no tier
        // still counts as changed when the view is torn down.
        for (LabelTier& tier : labelTiers) {
            tier.modified = 0;
            tier.Free();
        }
        nLabelTiers = 0;
        curLabelTier = 0;
        segListCount = 0;
        playing = 0;
        ViewTest::TearDown();
        testing::ResetOpenedRecords();
    }

    // Tier t with the given segments; nLabelTiers covers it.
    static LabelTier& Tier(int t, const std::vector<Segment>& segments) {
        // The result refers to the global tier itself, so a test sees the handlers' changes
        // through it.
        LabelTier& tier = labelTiers[t];
        // Room for four segments more than given, since a handler may add one, as the shift click
        // does when it cuts a segment in two.
        tier.Allocate(static_cast<int>(segments.size()) + 4);
        // Inserting at nLabels appends, so the segments keep the order in which the test lists
        // them.
        for (const Segment& s : segments) tier.InsertLabel(s.ti, s.tf, tier.nLabels, "rec");
        tier.baseName = "rec";
        // Cleared after the inserts, so that a set mark later on comes from the handler under
        // test.
        tier.modified = 0;
        // The count grows but does not shrink here: building tier 0 again leaves a tier 1 counted.
        nLabelTiers = std::max(nLabelTiers, t + 1);
        return tier;
    }
    // Press and release at one place, so a boundary grabbed by the press is not moved by the
    // release.
    void Click(int x, int y, unsigned flags = 0) {
        view->OnLButtonDown(flags, x, y);
        view->OnLButtonUp(flags, x, y);
    }
    // No move is sent between press and release; the handlers must take the new boundary from the
    // release column alone.
    void Drag(int x0, int x1, int y) {
        view->OnLButtonDown(0, x0, y);
        view->OnLButtonUp(0, x1, y);
    }
    // Puts the pointer at (x, y) for the wheel, from another column first.
    void PointAt(int x, int y) {
        // A move that keeps the column is ignored, so a first move one pixel to the right makes
        // sure that the second one is taken and its position recorded.
        view->OnMouseMove(0, x + 1, y);
        view->OnMouseMove(0, x, y);
    }
    // Counts the calls that start with the prefix: "panels" matches a panel repaint for whatever
    // reason, "panels 47" picks out one reason.
    int Calls(const std::string& prefix) const {
        return static_cast<int>(
            std::count_if(links->calls.begin(), links->calls.end(),
                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
};

// --- Conversions.

TEST_F(PointerInputTest, PixelsBecomeSamplesRoundedHalfAwayFromZero) {
    // The offset from the panel's left edge is scaled by view length over width and added to
    // viewStart: 500 * 16000 / 1000 gives 8000. Columns left of the panel are not clamped, so one
    // pixel to the left gives -16. A width of zero yields viewStart instead of a division by zero.
    const struct {
        int viewStart, viewEnd, width, x, sample;
    } cases[] = {
        {0, 16000, 1000, kLeft + 500, 8000},
        {0, 16000, 1000, kLeft - 1, -16},
        {0, 3, 2, kLeft + 1, 2},           // 1.5 rounds up
        {0, 1, 2, kLeft - 1, -1},          // -0.5 rounds down
        {1000, 1001, 2, kLeft + 1, 1001},  // 1000.5
        {500, 900, 0, kLeft + 7, 500},     // a panel without width
    };
    for (const auto& c : cases) {
        view->viewStart = c.viewStart;
        view->viewEnd = c.viewEnd;
        view->panelRects[kSlotWaveform].width = c.width;
        EXPECT_EQ(PixelToSample(*view, c.x), c.sample) << c.viewStart << ".." << c.viewEnd;
    }
}

TEST_F(PointerInputTest, SegmentBoundsTakeTheLastSyllableOnlyWhenSwitchedOnAndSet) {
    LabelTier& tier = Tier(0, {{0.5f, 1.25f}, {2.0f, 3.0f}});
    // Segment 0 has a last syllable from 1.0 to 1.2 s, samples 16000 to 19200. Segment 1 has none,
    // marked by -1, so with the switch on it still falls back to its own bounds, 32000 to 48000.
    tier.lsti[0] = 1.0f;
    tier.lstf[0] = 1.2f;
    tier.lsti[1] = -1.0f;
    tier.lstf[1] = -1.0f;
    EXPECT_EQ(SegmentStartSample(tier, 0, kPointerRate, false), 8000);
    EXPECT_EQ(SegmentEndSample(tier, 0, kPointerRate, false), 20000);
    EXPECT_EQ(SegmentStartSample(tier, 0, kPointerRate, true), 16000);
    EXPECT_EQ(SegmentEndSample(tier, 0, kPointerRate, true), 19200);
    EXPECT_EQ(SegmentStartSample(tier, 1, kPointerRate, true), 32000);
    EXPECT_EQ(SegmentEndSample(tier, 1, kPointerRate, true), 48000);
    // The plain conversion gives -1 no special meaning; telling unset times apart is left to the
    // segment functions above.
    EXPECT_EQ(TimeToSample(-1.0f, kPointerRate), -16000);
    EXPECT_EQ(TimeToSample(0.00003125f, kPointerRate), 1);  // 0.5 sample rounds up
}

// --- Picks in the tier rows.

TEST_F(PointerInputTest, BoundariesWithinFourPixelsAreGrabbedFiveAwaySelected) {
    // Segment 0 ends at 8000 (x 530), segment 1 starts at 10000 (x 655).
    Tier(0, {{0.125f, 0.5f}, {0.625f, 0.75f}});
    // One pixel decides between grab and selection. Column 526 is four from the end at 530 and
    // grabs it, leaving the selection at 500 to 600; column 525 is five away and selects segment
    // 0, 2000 to 8000. On the other side, column 535 falls into the gap and selects 8000 to 10000.
    // A dragKind of 1 means a start was grabbed, 2 an end.
    const struct {
        int x;
        int dragKind, dragSegment;  // dragKind 0: a selection
        int selStart, selEnd;
    } cases[] = {
        {X(8000) - 4, 2, 0, 500, 600},     {X(8000) + 4, 2, 0, 500, 600},
        {X(8000) - 5, 0, 0, 2000, 8000},   {X(8000) + 5, 0, 0, 8000, 10000},
        {X(10000) - 4, 1, 1, 500, 600},    {X(10000) + 4, 1, 1, 500, 600},
        {X(10000) - 5, 0, 0, 8000, 10000}, {X(10000) + 5, 0, 0, 10000, 12000},
    };
    for (const auto& c : cases) {
        // Start values that no click in the table produces, so an untouched selection can be told
        // from a newly set one.
        view->selection.start = 500;
        view->selection.end = 600;
        view->dragKind = 0;
        view->OnLButtonDown(0, c.x, kTier0Y - 5);
        EXPECT_EQ(view->dragKind, c.dragKind) << c.x;
        if (c.dragKind > 0) {
            EXPECT_EQ(view->dragSegment, c.dragSegment) << c.x;
        }
        EXPECT_EQ(view->selection.start, c.selStart) << c.x;
        EXPECT_EQ(view->selection.end, c.selEnd) << c.x;
        EXPECT_EQ(view->selection.markStart, c.selStart) << c.x;
        EXPECT_EQ(view->selection.markEnd, c.selEnd) << c.x;
        // The clicked tier is counted from 1, so tier 0 gives 1; a click on the waveform leaves 0.
        EXPECT_EQ(view->clickedTier, 1);
        EXPECT_EQ(view->cursorSample, c.selStart);
        // The release ends a grab before the next case presses again; being at the press position,
        // it moves no boundary.
        view->OnLButtonUp(0, c.x, kTier0Y - 5);
    }
}

TEST_F(PointerInputTest, TheEarlierSegmentsBoundWinsAndWithinOneTheStart) {
    // The press is at column 531. In the first case the end of segment 0 (530) and the start of
    // segment 1 (532) are equally near, and the earlier segment's end is taken. In the second,
    // start 530 and end 533 of one segment are both within four pixels, and the start is taken.
    const struct {
        std::vector<Segment> segments;
        int dragKind, dragSegment;
    } cases[] = {
        // An end at 8000 and a start at 8032, both within reach of x 531.
        {{{0.125f, 0.5f}, {0.502f, 0.75f}}, 2, 0},
        // Start 8000 and end 8048 of one short segment.
        {{{0.125f, 0.25f}, {0.5f, 0.503f}}, 1, 1},
    };
    for (const auto& c : cases) {
        // The tier is emptied and built again for this case, so the segment indices count from 0.
        labelTiers[0].Free();
        Tier(0, c.segments);
        view->dragKind = 0;
        view->OnLButtonDown(0, X(8016), kTier0Y - 1);
        EXPECT_EQ(view->dragKind, c.dragKind);
        EXPECT_EQ(view->dragSegment, c.dragSegment);
        view->OnLButtonUp(0, X(8016), kTier0Y - 1);
    }
}

TEST_F(PointerInputTest, ClicksOutsideSegmentsSelectTheStretchesAround) {
    // The selection runs from the previous segment's end, or 0, to the next segment's start, or
    // the end of the record. An unset next start counts as no next segment: in the last case the
    // stretch from 8000 therefore runs to 64000.
    const struct {
        std::vector<Segment> segments;
        int s;  // the sample clicked
        int selStart, selEnd;
    } cases[] = {
        {{}, 5000, 0, kTotal},                                     // a tier without segments
        {{{0.25f, 0.5f}, {0.625f, 0.75f}}, 2400, 0, 4000},         // before the first
        {{{0.25f, 0.5f}, {0.625f, 0.75f}}, 13600, 12000, kTotal},  // after the last
        {{{0.25f, 0.5f}, {0.625f, 0.75f}}, 9000, 8000, 10000},     // a gap
        {{{0.25f, 0.5f}, {-1.0f, -1.0f}}, 9000, 8000, kTotal},     // the next start unset
    };
    for (const auto& c : cases) {
        labelTiers[0].Free();
        Tier(0, c.segments);
        // Any value that differs from kNoSegment serves here; it shows that the click clears the
        // selected segment and keeps the old one in lastSelectedSegment.
        view->selectedSegment = 3;
        Click(X(c.s), kTier0Y - 10);
        EXPECT_EQ(view->selection.start, c.selStart) << c.s;
        EXPECT_EQ(view->selection.end, c.selEnd) << c.s;
        EXPECT_EQ(view->selectedSegment, kNoSegment) << c.s;
        EXPECT_EQ(lastSelectedSegment, 3) << c.s;
    }
}

TEST_F(PointerInputTest, ASegmentClickSelectsItsEntryInTheSegmentList) {
    Tier(0, {{0.25f, 0.5f}, {0.625f, 0.75f}, {0.8125f, 0.9375f}});
    // With autoHiragana on, selecting a segment copies its second text into the kana buffer;
    // segment 2 is the one clicked.
    labelTiers[0].text2[2] = "kana";
    view->autoHiragana = 1;
    Click(X(14000), kTier0Y - 10);
    EXPECT_EQ(view->selection.start, 13000);
    EXPECT_EQ(view->selection.end, 15000);
    EXPECT_EQ(segListCount, 3);
    EXPECT_EQ(view->selectedSegment, 2);
    EXPECT_EQ(view->firstListRow, 1);
    EXPECT_EQ(view->kanaBuffer, "kana");
    EXPECT_EQ(view->dragKind, 0);

    // A segment the filter leaves out is appended to the list.
    view->textFilterCells[0].SetWindowText("none");
    // The labels read "rec", so the filter admits none of the three. The click in segment 0 must
    // still have an entry to select, which is why the list ends up with exactly that segment.
    Click(X(5000), kTier0Y - 10);
    EXPECT_EQ(segListCount, 1);
    EXPECT_EQ(segListTier[0], 0);
    EXPECT_EQ(segListSeg[0], 0);
    EXPECT_EQ(view->selectedSegment, 0);
    view->textFilterCells[0].SetWindowText("");
}

TEST_F(PointerInputTest, ASecondTierRowBecomesTheCurrentTier) {
    Tier(0, {{0.25f, 0.5f}});
    Tier(1, {{0.625f, 0.75f}});
    // Neighbouring rows share row 180 as an edge. It counts as the bottom of tier 0, so tier 1
    // begins at 181 and ends with its own bottom row, 200.
    Click(X(11000), kTier1Y);  // the bottom row belongs to the row
    EXPECT_EQ(curLabelTier, 1);
    EXPECT_EQ(view->clickedTier, 2);
    EXPECT_EQ(view->selection.start, 10000);
    EXPECT_EQ(view->selection.end, 12000);
    Click(X(11000), kTier0Y);  // the top row of tier 1 belongs to tier 0
    EXPECT_EQ(curLabelTier, 0);
}

TEST_F(PointerInputTest, ClickingTheSelectedSegmentAgainRepaintsNothing) {
    Tier(0, {{0.25f, 0.5f}});
    Click(X(6000), kTier0Y - 10);
    EXPECT_EQ(links->calls.front(), "panels 47");
    links->calls.clear();
    view->lastPaint.selectedTier = 0;  // as the paint after the first click recorded it
    // A press without a release, on the segment that is already selected: the panels are left
    // alone, while the edit area is still asked to repaint once.
    view->OnLButtonDown(0, X(6000), kTier0Y - 10);
    EXPECT_EQ(view->paintReason, kPaintUnchanged);
    EXPECT_EQ(Calls("panels"), 0);
    EXPECT_EQ(Calls("edit"), 1);
}

TEST_F(PointerInputTest, ShiftClickInTheCurrentTierRowSplitsInsteadOfPicking) {
    Tier(0, {{0.25f, 0.5f}});
    // These bounds lie outside the segment, so the selection found afterwards must come from the
    // split.
    view->selection.start = 100;
    view->selection.end = 200;
    view->OnLButtonDown(ui::kMkShift, X(6000), kTier0Y - 10);
    // The segment is cut at the click; the selection is its first half.
    ASSERT_EQ(labelTiers[0].nLabels, 2);
    EXPECT_EQ(view->selection.start, 4000);
    EXPECT_EQ(view->selection.end, 6000);
    EXPECT_EQ(Calls("panels 47"), 0);
    EXPECT_EQ(view->mouseDown, 1);
    // The split path leaves early but must still do what an ordinary press does: note the button
    // as down and start timer 9 with a period of 1000.
    EXPECT_EQ(view->TimerPeriod(9), 1000);
    view->OnLButtonUp(ui::kMkShift, X(6000), kTier0Y - 10);
    // Shift in another panel picks as usual.
    view->OnLButtonDown(ui::kMkShift, X(6000), kWaveY);
    EXPECT_EQ(view->selection.start, 6000);
}

TEST_F(PointerInputTest, APointClickMovesTheStartAndTheMarkWhileBeforeItsEnd) {
    // The mark must stay a forward range. With its end at 9000 the start may move to 4000; with
    // its end at 3000 it may not and stays at 1000. The selection start follows the click in both
    // cases.
    const struct { int markEnd, s, markStart; } cases[] = {{9000, 4000, 4000}, {3000, 4000, 1000}};
    for (const auto& c : cases) {
        view->selection.markStart = 1000;
        view->selection.markEnd = c.markEnd;
        links->calls.clear();
        view->OnLButtonDown(0, X(c.s), kWaveY);
        EXPECT_EQ(view->selection.start, c.s);
        EXPECT_EQ(view->selection.markStart, c.markStart);
        EXPECT_EQ(view->clickedTier, 0);
        EXPECT_EQ(view->cursorSample, c.s);
        EXPECT_EQ(links->calls, std::vector<std::string>{"panels 17"});
        view->OnLButtonUp(0, X(c.s), kWaveY);
    }
}

TEST_F(PointerInputTest, ARightClickMovesTheEndAndTheMarkWhileAfterItsStart) {
    // The mirror image of the left click: 8800 lies after the mark start 5000 and becomes the mark
    // end, while 3200 lies before it, so the mark end stays at 7000. The selection end moves in
    // both cases.
    const struct { int s, markEnd; } cases[] = {{8800, 8800}, {3200, 7000}};
    for (const auto& c : cases) {
        view->selection.markStart = 5000;
        view->selection.markEnd = 7000;
        links->calls.clear();
        view->OnRButtonDown(0, X(c.s), kWaveY);
        EXPECT_EQ(view->selection.end, c.s);
        EXPECT_EQ(view->selection.markEnd, c.markEnd);
        EXPECT_EQ(links->calls, std::vector<std::string>{"panels 19"});
    }
    // Outside the panel rows nothing happens.
    links->calls.clear();
    // y 500 is below panelsBottom, so the click belongs to no panel and must not ask for a
    // repaint.
    view->OnRButtonDown(0, X(3000), 500);
    EXPECT_TRUE(links->calls.empty());
}

TEST_F(PointerInputTest, ARightClickOnASpectrogramRowSelectsItsArray) {
    links->arrays = 3;
    view->showSpectrogram = 3;
    // The rows have their bottoms at 250, 300 and 350 and are 40 high, so y 290 lies in the second
    // one, 260 to 300, and selects array 1.
    for (int i = 0; i < 3; ++i)
        view->panelRects[kSlotSpectrogram + i] = PanelRect{kLeft, 250 + 50 * i, 1000, 40};
    curArray = 0;
    view->OnRButtonDown(0, X(3000), 290);
    EXPECT_EQ(curArray, 1);
    curArray = 0;
}

// --- Boundary drags.

TEST_F(PointerInputTest, AReleaseWhereThePressWasMovesNoBoundary) {
    LabelTier& tier = Tier(0, {{0.125f, 0.5f}, {0.5f, 0.75f}});
    // The press is two pixels beside the boundary on purpose. Taking the release column literally
    // would give sample 7968 and move the end to 0.498 s, so a plain click near a boundary would
    // alter the label.
    view->OnLButtonDown(0, X(8000) - 2, kTier0Y - 5);
    ASSERT_EQ(view->dragKind, 2);
    links->calls.clear();
    view->OnLButtonUp(0, X(8000) - 2, kTier0Y - 5);
    EXPECT_EQ(view->dragKind, 0);
    EXPECT_EQ(tier.tf[0], 0.5f);
    EXPECT_EQ(tier.ti[1], 0.5f);
    EXPECT_EQ(tier.modified, 0);
    // The release asks for one panel repaint although no boundary moved.
    EXPECT_EQ(links->calls, std::vector<std::string>{"panels 38"});
    EXPECT_EQ(view->mouseDown, 0);
}

TEST_F(PointerInputTest, DraggingAnAbuttingBoundaryMovesBothWithTheirOriginalTimes) {
    LabelTier& tier = Tier(0, {{0.125f, 0.5f}, {0.5f, 0.75f}, {0.75f, 0.875f}});
    // Original times run on their own scale, here 10 s ahead of the label times, and -1 means
    // there is none. Some are left unset to check that a drag shifts the set ones and invents no
    // others.
    tier.orig_ti[0] = 10.125;
    tier.orig_ti[1] = 10.5;
    tier.orig_ti[2] = -1.0;
    tier.orig_tf[0] = 10.5;
    tier.orig_tf[1] = -1.0;
    tier.orig_tf[2] = 10.875;
    // The end of segment 0 to 8800 samples: segment 1's start follows.
    Drag(X(8000), X(8800), kTier0Y - 5);
    EXPECT_FLOAT_EQ(tier.tf[0], 0.55f);
    EXPECT_FLOAT_EQ(tier.ti[1], 0.55f);
    // The original time moves by the same amount as the boundary: 8000 to 8800 samples is 0.05 s,
    // so 10.5 becomes 10.55 on both sides of the shared boundary.
    EXPECT_NEAR(tier.orig_tf[0], 10.55, 1e-6);
    EXPECT_NEAR(tier.orig_ti[1], 10.55, 1e-6);
    EXPECT_EQ(view->selection.start, 2000);
    EXPECT_EQ(view->selection.end, 8800);
    EXPECT_EQ(tier.modified, 1);
    EXPECT_EQ(links->calls.back(), "panels 38");

    // The start of segment 2 (which abuts segment 1) to 11200 samples.
    view->OnLButtonDown(0, kLeft - 20, kTier0Y - 5);
    // A press on the shared boundary would grab the end of segment 1, as the earlier segment wins.
    // To drag the start of segment 2, the test presses left of the panels and sets the drag state
    // by hand.
    view->dragKind = 1;
    view->dragSegment = 2;
    view->OnLButtonUp(0, X(11200), kTier0Y - 5);
    EXPECT_FLOAT_EQ(tier.tf[1], 0.7f);
    EXPECT_FLOAT_EQ(tier.ti[2], 0.7f);
    EXPECT_EQ(tier.orig_tf[1], -1.0);  // no original time stays none
    EXPECT_EQ(tier.orig_ti[2], -1.0);
    EXPECT_EQ(view->selection.start, 11200);
    EXPECT_EQ(view->selection.end, 14000);

    // Segments that do not abut: only the dragged bound moves.
    labelTiers[0].Free();
    LabelTier& apart = Tier(0, {{0.125f, 0.25f}, {0.5f, 0.75f}});
    // The end of segment 0 is at 4000, well away from the dragged start at 8000, so there is no
    // shared boundary to keep together and it stays at 0.25 s.
    Drag(X(8000), X(7200), kTier0Y - 5);  // the start of segment 1
    EXPECT_FLOAT_EQ(apart.ti[1], 0.45f);
    EXPECT_FLOAT_EQ(apart.tf[0], 0.25f);
}

TEST_F(PointerInputTest, RejectedDragsChangeNothing) {
    // Segment 0 covers 2000 to 8000 and segment 1 covers 10000 to 12000. An end may not pass the
    // next segment's end (12800 is beyond 12000), a bound may not cross its partner, and a start
    // may not become negative: ten pixels left of the panel is sample -160.
    const struct {
        const char* what;
        int pressS, releaseX;
    } cases[] = {
        {"an end across the next end", 8000, X(12800)},
        {"an end before its own start", 8000, X(1600)},
        {"an end released within 4 pixels of its old place", 8000 - 64, X(8000) + 3},
        {"a start across its own end", 10000 + 64, X(12800)},
        {"a start before the signal", 2000, kLeft - 10},
    };
    for (const auto& c : cases) {
        labelTiers[0].Free();
        LabelTier& tier = Tier(0, {{0.125f, 0.5f}, {0.625f, 0.75f}});
        view->OnLButtonDown(0, X(c.pressS), kTier0Y - 5);
        // Makes sure the press did grab a boundary; otherwise the unchanged times below would
        // prove nothing about the release.
        ASSERT_GT(view->dragKind, 0) << c.what;
        view->OnLButtonUp(0, c.releaseX, kTier0Y - 5);
        EXPECT_EQ(tier.ti[0], 0.125f) << c.what;
        EXPECT_EQ(tier.ti[1], 0.625f) << c.what;
        EXPECT_EQ(tier.tf[0], 0.5f) << c.what;
        EXPECT_EQ(tier.tf[1], 0.75f) << c.what;
        EXPECT_EQ(tier.modified, 0) << c.what;
        EXPECT_EQ(view->dragKind, 0) << c.what;
    }
}

TEST_F(PointerInputTest, TheFirstSegmentsStartDragsDownToTheSignalStart) {
    LabelTier& tier = Tier(0, {{0.125f, 0.5f}});
    // The second drag starts at column 80, where the first one left the boundary, and ends on the
    // panel's left edge, which is sample 0 and still allowed.
    Drag(X(2000), X(800), kTier0Y - 5);
    EXPECT_FLOAT_EQ(tier.ti[0], 0.05f);
    Drag(X(800), kLeft, kTier0Y - 5);
    EXPECT_FLOAT_EQ(tier.ti[0], 0.0f);
}

// --- Pointer moves.

TEST_F(PointerInputTest, PointerMovesRepaintNoPanels) {
    view->showFrame = 1;  // a cursor display is shown
    for (int x = 100; x < 200; ++x) view->OnMouseMove(0, x, kWaveY);
    EXPECT_EQ(Calls("panels"), 0);
    EXPECT_EQ(Calls("cursor"), 100);
    // Column 199 is 169 pixels into the panel, so the last call names sample 169 * 16 = 2704.
    EXPECT_EQ(links->calls.back(), "cursor " + std::to_string(PixelToSample(*view, 199)));
    EXPECT_EQ(view->cursorPaintReason, kPaintCursorMove);
    EXPECT_EQ(view->lastCursorX, 199);
    EXPECT_EQ(view->mouseMoved, 1);

    // A move along y only, and any move while the engine runs, changes nothing.
    links->calls.clear();
    view->OnMouseMove(0, 199, kWaveY + 5);
    // The vertical move is dropped before its position is stored, so lastMoveY keeps the earlier
    // row. While the engine runs the position is stored, as lastMoveX shows, but the cursor stays
    // where it was.
    EXPECT_EQ(view->lastMoveY, kWaveY);
    links->engineRunning = true;
    view->OnMouseMove(0, 150, kWaveY);
    EXPECT_EQ(view->lastCursorX, 199);
    EXPECT_EQ(view->lastMoveX, 150);
    EXPECT_TRUE(links->calls.empty());
}

TEST_F(PointerInputTest, DuringPlaybackTheMoveKeepsTheCursorSample) {
    view->cursorSample = 1234;
    // During playback lastCursorX belongs to the play cursor; if the pointer overwrote it, the
    // play cursor's place would be lost. The pointer's column goes to sequenceCursorX instead.
    view->lastCursorX = 400;  // the play cursor
    sequenceCursorX = 0;
    playing = 1;
    view->OnMouseMove(0, 300, kWaveY);
    EXPECT_EQ(view->cursorSample, 1234);
    EXPECT_EQ(view->lastCursorX, 400);
    EXPECT_EQ(sequenceCursorX, 300);
    playing = 0;
    // The fixture's teardown does not reset this global, so the test does it itself.
    sequenceCursorX = 0;
}

TEST_F(PointerInputTest, TheTimeLineTopCountsListEditAreaAndTimeBar) {
    view->showLabelTiers = 1;
    view->timeBarHeight = 20;
    view->editHeight = 200;
    view->showEditPanels = 1;
    view->OnMouseMove(0, 300, kWaveY);
    EXPECT_EQ(view->layoutY, 10 + 200 + 20);

    // Three buttons, the first ending its row: one break, two buttons after it.
    view->showLabelList = 1;
    view->labelButtonCount = 3;
    view->labelButtonGapAfter = {};
    view->labelButtonGapAfter[0] = 1;
    // One column further than the move before, because a move to the same column would be ignored
    // and layoutY would keep its old value of 230. The new value is 320.
    view->OnMouseMove(0, 301, kWaveY);
    EXPECT_EQ(view->layoutY, 40 * 1 + 60 + 200 + 20);
    view->labelButtonCount = 0;
}

// The front image of the window, pixel by pixel.
std::vector<gdi::Colour> FrontImage(CKelvoraView& v) {
    // Pixels are stored row by row, so index i is column i % width of row i / width; the cursor
    // line test relies on this order.
    const gdi::Rect r = v.GetClientRect();
    std::vector<gdi::Colour> image;
    image.reserve(static_cast<size_t>(r.Width()) * r.Height());
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) image.push_back(v.ClientDc().GetPixel(x, y));
    return image;
}

TEST_F(PointerInputTest, TheCursorLineLeavesOnlyItsColumnOnThePaintedPanels) {
    // The pixels are compared here, so the view needs its real drawing links in place of the ones
    // that record calls.
    UseDefaultLinks();
    // A half window of 256 samples for the lower bar against 128 for the upper one, so the checks
    // can tell which setting each bar follows.
    myFeatExtr[0].options.f0WindowSetting = 512;
    const short displayWindow = displayAnalysis.specWindow;
    displayAnalysis.specWindow = 256;  // the two bars differ
    view->showF0 = 1;
    view->showLabelTiers = 1;
    view->tierPanelCount = 0;
    view->UpdateLayout();  // the window's height for the panels
    ui::PumpMessages(10);
    view->redrawAll = 1;
    view->DrawPanels();
    ASSERT_GT(view->GetClientRect().Height(), view->panelRects[kSlotF0].baseY);
    const PanelRect wave = view->panelRects[kSlotWaveform];
    const int width = view->GetClientRect().Width();
    // The reference image is taken after the panels are painted and before the pointer moves, so
    // it holds no cursor line from this test.
    const std::vector<gdi::Colour> painted = FrontImage(*view);
    const int x1 = wave.left + 300;
    const int x2 = wave.left + 500;
    // Two moves are needed: the second must put back the column that the first one drew over, or
    // x1 would show up among the changed pixels.
    view->OnMouseMove(0, x1, wave.baseY);
    view->OnMouseMove(0, x2, wave.baseY);
    const std::vector<gdi::Colour> now = FrontImage(*view);
    ASSERT_EQ(now.size(), painted.size());

    // The rows of the analysis-window bars under the waveform are redrawn.
    const int barLow = wave.baseY + wave.height + 5;
    const int barHigh = wave.baseY + wave.height + 3;
    // So is the time information line, on its baseline 30 rows below the
    // time line's top, in a font 12 rows high.
    const int baseline = view->layoutY + 30;
    auto inTimeLine = [&](int y) { return baseline - 12 <= y && y <= baseline + 3; };
    int changedInX2 = 0;
    int changedInTimeLine = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        const int x = static_cast<int>(i) % width;
        const int y = static_cast<int>(i) / width;
        // The bar rows follow the cursor and may change along their whole length, so they are left
        // out here and checked separately below.
        if (y == barLow || y == barHigh || now[i] == painted[i]) continue;
        if (inTimeLine(y)) {
            ++changedInTimeLine;
            continue;
        }
        EXPECT_EQ(x, x2) << "changed at " << x << "," << y;
        ++changedInX2;
    }
    // The waveform spans its height above and below the zero line, twice the height in total. More
    // changed pixels than that in one column means the line also crosses the F0 panel.
    EXPECT_GT(changedInX2, 2 * wave.height);  // the waveform and the F0 panel
    EXPECT_GT(changedInTimeLine, 0);          // the cursor's time was rewritten

    // The lower bar marks the record's analysis window around the cursor.
    const int half = myFeatExtr[0].options.f0WindowSetting / 2;
    const int cursor = view->cursorSample;
    // The layout has replaced the fixture's rectangles, so X() does not apply here; this maps
    // samples to columns with the current width and view range.
    auto column = [&](int s) {
        return wave.left + static_cast<int>(static_cast<float>(s - view->viewStart) *
                                            static_cast<float>(wave.width) /
                                            static_cast<float>(view->viewEnd - view->viewStart));
    };
    const gdi::Colour background = view->ClientDc().GetPixel(5, barLow);
    // The bar must be lit just inside both ends and dark just outside. The pixel exactly at the
    // right end is not checked, as rounding may put it on either side.
    EXPECT_NE(view->ClientDc().GetPixel(column(cursor - half), barLow), background);
    EXPECT_NE(view->ClientDc().GetPixel(column(cursor + half) - 1, barLow), background);
    EXPECT_EQ(view->ClientDc().GetPixel(column(cursor + half) + 1, barLow), background);
    EXPECT_EQ(view->ClientDc().GetPixel(column(cursor - half) - 1, barLow), background);
    // The upper one the display analysis's window.
    const int displayHalf = displayAnalysis.specWindow / 2;
    EXPECT_NE(view->ClientDc().GetPixel(column(cursor - displayHalf), barHigh), background);
    EXPECT_EQ(view->ClientDc().GetPixel(column(cursor + displayHalf) + 1, barHigh), background);
    // displayAnalysis is shared with other tests, so the setting saved at the start is put back.
    displayAnalysis.specWindow = displayWindow;
}

// --- The wheel.

TEST_F(PointerInputTest, TheWheelStepsTheSpinsBesideThePanelsWithinTheirLimits) {
    view->showF0 = 1;
    view->showPower = 1;
    view->panelRects[kSlotF0] = PanelRect{kLeft, 300, 1000, 80};     // halves 220..260, 261..300
    view->panelRects[kSlotPower] = PanelRect{kLeft, 400, 1000, 80};  // 320..360, 361..400
    // Ten pixels right of the panels, where the pointer's height picks the spin: the upper half of
    // the F0 or power panel the upper limit, the lower half the lower one.
    const int right = kLeft + 1000 + 10;
    // A limit may reach its partner but not pass it: the upper F0 limit stops at 40 when the lower
    // one is 40. The waveform zoom has no partner, written as 0, and stays within 1 to 13.
    const struct {
        const char* what;
        int y, delta, notches;
        int spin, start;
        int partner, partnerPos;
        int end;
    } cases[] = {
        {"zoom up to 13", kWaveY, 120, 3, 1401, 12, 0, 0, 13},
        {"zoom down to 1", kWaveY + 39, -120, 3, 1401, 2, 0, 0, 1},
        {"F0 upper down to the lower", 230, -120, 4, 1402, 44, 1403, 40, 40},
        {"F0 upper up to 84", 230, 120, 4, 1402, 80, 1403, 40, 84},
        {"F0 lower up to the upper", 290, 120, 4, 1403, 38, 1402, 42, 42},
        {"F0 lower down to 12", 290, -120, 4, 1403, 16, 1402, 42, 12},  // the spin's own range
        {"power upper down to the lower", 330, -120, 3, 1406, 60, 1407, 50, 50},
        {"power lower down to -100", 390, -120, 3, 1407, -90, 1406, 50, -100},
    };
    for (const auto& c : cases) {
        view->PanelSpin(c.spin).SetPos(c.start);
        if (c.partner != 0) view->PanelSpin(c.partner).SetPos(c.partnerPos);
        PointAt(right, c.y);
        links->calls.clear();
        for (int i = 0; i < c.notches; ++i) EXPECT_FALSE(view->OnMouseWheel(0, c.delta, 0, 0));
        EXPECT_EQ(view->PanelSpin(c.spin).GetPos(), c.end) << c.what;
        // The repaint follows the notch and not a change of value: going from 12 to 13 uses up one
        // notch, yet three notches ask for three repaints.
        EXPECT_EQ(Calls("panels"), c.notches) << c.what;
    }
}

TEST_F(PointerInputTest, TheWheelZoomsAboutThePointerWithinTheLimits) {
    // A notch halves or doubles the length and keeps the sample under the pointer in its column.
    // Out past the end: column 900 of 1000 is sample 62400, the new length is 32000, so the view
    // starts at 62400 - 28800 = 33600. Its end, 65600, is cut to 64000 without shifting the start.
    const struct {
        const char* what;
        int viewStart, viewEnd, x, delta, notches;
        int start, end;
    } cases[] = {
        {"in about the middle", 0, 16000, X(8000), 120, 1, 4000, 12000},
        {"out about the middle", 4000, 12000, X(8000), -120, 1, 0, 16000},
        {"in at the left edge", 0, 16000, kLeft, 120, 1, 0, 8000},
        {"in until 2F would be passed", 0, 16000, kLeft, 120, 9, 0, 500},
        {"in down to 2F", 0, 10240, kLeft, 120, 9, 0, 320},
        {"out at the start", 0, 16000, kLeft + 100, -120, 1, 0, 30400},
        {"out past the end", 48000, 64000, kLeft + 900, -120, 1, 33600, kTotal},
    };
    for (const auto& c : cases) {
        view->viewStart = c.viewStart;
        view->viewEnd = c.viewEnd;
        // The wheel takes the pointer's place from the last move, not the message's.
        PointAt(c.x, kWaveY);
        for (int i = 0; i < c.notches; ++i) view->OnMouseWheel(0, c.delta, 5, 5);
        EXPECT_EQ(view->viewStart, c.start) << c.what;
        EXPECT_EQ(view->viewEnd, c.end) << c.what;
        EXPECT_EQ(view->viewLength, c.end - c.start) << c.what;
    }
    // The last case began at 48000, and that start is kept in lastPaint although the view now
    // begins at 33600.
    EXPECT_EQ(view->lastPaint.viewStart, 48000);
    EXPECT_EQ(view->redrawAll, 1);
}

TEST_F(PointerInputTest, TheWheelScrollsTheEditRowsWithinTheList) {
    // A notch moves three rows, limited to the rows 0 to count - 1: 2 becomes 5, 8 + 3 is cut to
    // 9, and 2 - 3 is cut to 0. An empty list has no last row, so it must stay at 0 and not go to
    // -1.
    const struct {
        int count, first, delta, after;
    } cases[] = {
        {10, 8, -120, 9},  // towards the user, one before the end: to the last
        {10, 2, -120, 5}, {10, 9, -120, 9}, {10, 5, 120, 2},
        {10, 2, 120, 0},  {0, 0, -120, 0},  // an empty list stays at its top
    };
    for (const auto& c : cases) {
        segListCount = c.count;
        view->firstListRow = c.first;
        view->rowsScrolled = 0;
        PointAt(X(4000), 500);
        links->calls.clear();
        EXPECT_FALSE(view->OnMouseWheel(ui::kMkControl | ui::kMkShift, c.delta, 0, 0));
        EXPECT_EQ(view->firstListRow, c.after) << c.count << " " << c.first;
        // Set even when the row stays put, as in the case that starts at 9 and ends at 9.
        EXPECT_EQ(view->rowsScrolled, 1);
        EXPECT_EQ(links->calls, std::vector<std::string>{"edit 115"});
    }
}

// --- Window notifications.

TEST_F(PointerInputTest, ASizeAsksTheNextPaintForAFullLayout) {
    // A size change paints nothing itself; it leaves its reasons for the next paint to pick up.
    // Activating the frame, in contrast, asks for a panel repaint at once.
    view->OnSize(800, 300);
    EXPECT_EQ(view->paintReason, kPaintAfterLayout);
    EXPECT_EQ(view->editPaintReason, kPaintKeepButtons);
    EXPECT_EQ(view->redrawAll, 1);
    EXPECT_TRUE(links->calls.empty());
    view->OnNcActivate(true);
    EXPECT_EQ(links->calls, std::vector<std::string>{"panels 98"});
}

// --- Playing from the pointer, through the recording sound backend.

class PointerPlayTest : public PointerInputTest {
  protected:
    void SetUp() override {
        audio::recording::Clear();
        // The player exists before the view is set up and is destroyed after the view is gone, so
        // the view has one for its whole life. The backend variable is already set, since members
        // are initialised before SetUp runs.
        audioPlayer.Construct();
        PointerInputTest::SetUp();
        // The painter copies a selection into the mark.
        links->onPanels = [this] {
            // The call-recording links do not paint, so this stands in for the part of painting
            // that playback needs. An empty or reversed selection leaves the mark as it is.
            if (view->selection.start < view->selection.end) {
                view->selection.markStart = view->selection.start;
                view->selection.markEnd = view->selection.end;
            }
        };
    }
    void TearDown() override {
        // Playback stops before the view goes away, so nothing is still playing while the fixture
        // below takes the view down.
        audioPlayer->StopPlayback();
        PointerInputTest::TearDown();
        audioPlayer.Destroy();
        audio::recording::Clear();
    }
    // The blocks queued so far, after they had time to play.
    std::vector<std::vector<int16_t>> Played() {
        // Five seconds of clock time are far more than the ranges played here need: 6800 samples
        // last 0.425 s. The wait that follows lets the streams finish before their bytes are read.
        clock.Advance(5000);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and would not
        // compile in a function that returns one.
        EXPECT_TRUE(audio::recording::WaitIdle());
        std::vector<std::vector<int16_t>> played;
        for (const auto& out : audio::recording::KeptOutputs()) {
            if (out.bytes.empty()) continue;  // the stereo stream of a mono request
            std::vector<int16_t> v(out.bytes.size() / 2);
            if (!v.empty()) std::memcpy(v.data(), out.bytes.data(), v.size() * 2);
            played.push_back(v);
        }
        return played;
    }
    // The range is half open, so Slice(2000, 8800) holds 6800 samples and ends with sample 8799.
    static std::vector<int16_t> Slice(int from, int to) {
        const FrameTrack& s = myFeatExtr[0].samples;
        return {s.begin() + from, s.begin() + to};
    }

    testing::ScopedEnv backend{"KELVORA_AUDIO", "recording"};
    clock::ManualClock clock{1000};
};

TEST_F(PointerPlayTest, AnAcceptedDragWithAutoPlayPlaysTheNewRangeOnce) {
    LabelTier& tier = Tier(0, {{0.125f, 0.5f}, {0.625f, 0.75f}});
    view->autoPlay = 1;
    // The press grabs the end at 8000 and the release sets it to 8800. The repaint copies the new
    // selection into the mark, and the sound expected below runs from the segment's start, 2000,
    // to the new end.
    Drag(X(8000), X(8800), kTier0Y - 5);
    EXPECT_FLOAT_EQ(tier.tf[0], 0.55f);
    EXPECT_EQ(playing, 1);
    const auto played = Played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], Slice(2000, 8800));
    // The tier's current temporary copy holds the new time.
    LabelTier copy;
    copy.Allocate(10);
    ASSERT_EQ(copy.ReadLabelFile(LabelCopyPath("rec", 0, kLabelCurrentSuffix), 0, 0.0), 0);
    ASSERT_EQ(copy.nLabels, 2);
    // The times went through a label file, so they are compared with a wider tolerance than values
    // held in memory.
    EXPECT_NEAR(copy.tf[0], 0.55, 1e-4);
    EXPECT_NEAR(copy.ti[1], 0.625, 1e-4);
    EXPECT_EQ(view->backupPending, 0);

    // A rejected drag plays nothing.
    OnStop(*view);
    // Column X(8800) is where the accepted drag left the boundary; 12800 lies beyond the next
    // segment's end at 12000, so the drag is refused. Streams are kept for the whole test, so a
    // count that is still 1 means nothing new was played.
    Drag(X(8800), X(12800), kTier0Y - 5);
    EXPECT_EQ(Played().size(), 1u);
}

TEST_F(PointerPlayTest, TheReleaseAfterADoubleClickCommitsAndPlaysNothing) {
    LabelTier& tier = Tier(0, {{0.125f, 0.5f}, {0.625f, 0.75f}});
    // With autoPlay on, a release that wrongly committed the drag would show up as a second played
    // stream as well as a moved boundary.
    view->autoPlay = 1;
    Click(X(5000), kTier0Y - 5);  // selects segment 0
    view->OnLButtonDblClk(0, X(5000), kTier0Y - 5);
    EXPECT_EQ(playing, 1);
    // As if a boundary had been grabbed: the release is swallowed all the same.
    view->dragKind = 2;
    view->dragSegment = 0;
    // Without the swallowing, this release would move the end of segment 0 to 8800 samples, 0.55
    // s. The flag covers one release and is cleared by it, so the next click works as usual.
    view->OnLButtonUp(0, X(8800), kTier0Y - 5);
    EXPECT_FLOAT_EQ(tier.tf[0], 0.5f);
    EXPECT_EQ(view->ignoreNextButtonUp, 0);
    const auto played = Played();
    ASSERT_EQ(played.size(), 1u);
    // The one stream is the double click's own: segment 0 with its unchanged bounds.
    EXPECT_EQ(played[0], Slice(2000, 8000));
}

}  // namespace
}  // namespace kelvora
