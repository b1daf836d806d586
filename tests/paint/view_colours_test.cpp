/*
 * Fills a ViewState with MakeViewColours and spot-checks the table, pens, brushes and ramps,
 * including entries that have to keep their default value.
 */
#include <gtest/gtest.h>

#include <memory>

#include "paint/state/view_state.h"

namespace kelvora {
namespace {

TEST(ViewColours, TableSeriesAndRampsHaveTheirColours) {
    auto v = std::make_unique<ViewState>();
    MakeViewColours(*v);
    EXPECT_EQ(v->colourTable[0], gdi::Rgb(255, 0, 0));
    EXPECT_EQ(v->colourTable[5], gdi::Rgb(255, 128, 0));
    EXPECT_EQ(v->colourTable[10], gdi::Rgb(128, 0, 255));
    // Places 11 and 31 are the two ends of the gap between the plain colours at 0..10 and their
    // paler partners at 32..42.
    EXPECT_EQ(v->colourTable[11], 0u);
    EXPECT_EQ(v->colourTable[31], 0u);
    EXPECT_EQ(v->colourTable[32], gdi::Rgb(255, 128, 128));
    EXPECT_EQ(v->colourTable[42], gdi::Rgb(190, 128, 255));
    EXPECT_EQ(v->colourPens[7], (gdi::Pen{gdi::PenStyle::kSolid, 1, gdi::Rgb(0, 128, 255)}));
    EXPECT_EQ(v->colourPensThick[7].width, 3);
    EXPECT_EQ(v->colourBrushes[9], gdi::SolidBrush(gdi::Rgb(0, 255, 128)));
    // Ramp r, step k at level min(10 k, 255).
    EXPECT_EQ(v->rampPens[0].colour, gdi::Rgb(255, 0, 0));
    EXPECT_EQ(v->rampPens[27 * 1 + 3].colour, gdi::Rgb(255, 30, 255));
    EXPECT_EQ(v->rampBrushes[27 * 2 + 10].colour, gdi::Rgb(100, 100, 255));
    // Each ramp takes 27 places, so step k of ramp r is at 27 * r + k. Step 26 would reach 260 and
    // is cut to 255.
    EXPECT_EQ(v->rampPens[27 * 3 + 26].colour, gdi::Rgb(255, 255, 255));
    EXPECT_EQ(v->rampBrushes[27 * 4 + 25].colour, gdi::Rgb(250, 255, 250));
    EXPECT_EQ(v->rampPens[27 * 5], gdi::Pen{});  // the sixth ramp is never made
}

}  // namespace
}  // namespace kelvora
