/*
 * Checks how a marked range of samples becomes a span of pixel columns, and when a change of that
 * span or of the selected tier forces a full redraw. The tests work on a bare ViewState without a
 * window: they set the marks, call ComputeMarkedSpan and read the columns and redrawAll from the
 * same state.
 */
#include "paint/state/marked_span.h"

#include <gtest/gtest.h>

#include <memory>

#include "paint/state/view_globals.h"

namespace kelvora {
namespace {

class MarkedSpanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        v = std::make_unique<ViewState>();
        v->viewStart = 0;
        // With 64000 samples on 1000 pixels, one pixel is 64 samples, so sample 16000 falls on
        // column 250.
        v->viewEnd = 64000;
        v->panelRects[kSlotWaveform].width = 1000;
        v->selectedSegment = kNoSegment;
        // The last two entries supply the tiers expected for no selection: -1 for kNoSegment and
        // -2 for kNoSegmentKeepFocus.
        segListTier[kSegmentListSize - 1] = -1;
        segListTier[kSegmentListSize - 2] = -2;
    }
    std::unique_ptr<ViewState> v;
};

TEST_F(MarkedSpanTest, MarksBecomePixelsAcrossThePanels) {
    const struct {
        int start, end;
        int x0, x1;
    } cases[] = {
        {16000, 32000, 250, 500},   // inside
        {16000, 90000, 250, 1000},  // beyond the window's end
        {-500, 32000, 0, 500},      // from before the window
        {-1, 64001, 0, 1000},       // covering the window
        {64001, 70000, -1, -1},     // after the window
        {-900, -1, -1, -1},         // before it
        {0, 64000, 0, 1000},        // exactly the window
    };
    // Marks are clipped to the window, and a range wholly outside it gives -1 for both columns.
    for (const auto& c : cases) {
        v->selection.markStart = c.start;
        v->selection.markEnd = c.end;
        ComputeMarkedSpan(*v);
        EXPECT_EQ(v->markStartX, c.x0) << c.start << ".." << c.end;
        EXPECT_EQ(v->markEndX, c.x1) << c.start << ".." << c.end;
    }
}

TEST(SamplePixel, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(SamplePixel(1, 0, 4, 2), 1);    // 0.5
    EXPECT_EQ(SamplePixel(3, 0, 4, 2), 2);    // 1.5
    EXPECT_EQ(SamplePixel(-1, 0, 4, 2), -1);  // -0.5
    EXPECT_EQ(SamplePixel(10, 10, 4, 2), 0);
    EXPECT_EQ(SamplePixel(24000, 0, 47999, 1180), 590);
}

TEST_F(MarkedSpanTest, AnEmptyWindowHasNoSpan) {
    v->selection.markStart = 0;
    v->selection.markEnd = 10;
    // An end equal to or below the start leaves no width to scale by, so even valid marks give -1.
    for (int end : {0, -1}) {
        v->viewEnd = end;
        ComputeMarkedSpan(*v);
        EXPECT_EQ(v->markStartX, -1);
        EXPECT_EQ(v->markEndX, -1);
    }
}

TEST_F(MarkedSpanTest, AMovedSpanOrAnotherTiersSegmentRedrawsEverything) {
    v->selection.markStart = 16000;
    v->selection.markEnd = 32000;
    v->lastPaint.markStartX = 250;
    v->lastPaint.markEndX = 500;
    v->lastPaint.selectedTier = -1;  // nothing selected
    ComputeMarkedSpan(*v);
    EXPECT_EQ(v->redrawAll, 0);

    v->selection.markEnd = 32064;  // one pixel further
    ComputeMarkedSpan(*v);
    EXPECT_EQ(v->redrawAll, 1);

    // Cleared by hand so that the next check sees only what its own call sets. The marks go back
    // to 250..500, which lastPaint still holds, leaving the tier as the only possible difference.
    v->redrawAll = 0;
    v->selection.markEnd = 32000;
    segListTier[7] = 0;
    segListTier[8] = 2;
    v->selectedSegment = 7;
    v->lastPaint.selectedTier = 0;
    ComputeMarkedSpan(*v);
    EXPECT_EQ(v->redrawAll, 0);  // a segment of the same tier
    v->selectedSegment = 8;
    ComputeMarkedSpan(*v);
    EXPECT_EQ(v->redrawAll, 1);
    EXPECT_EQ(SelectedSegmentTier(*v), 2);
    v->selectedSegment = kNoSegmentKeepFocus;
    EXPECT_EQ(SelectedSegmentTier(*v), -2);
}

}  // namespace
}  // namespace kelvora
