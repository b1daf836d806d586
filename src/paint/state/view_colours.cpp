/*
 * Fills the view's colour table and derives pens and brushes from the same constants, so that a
 * table entry and the pen of the same index agree. The ramps are computed from a level instead of
 * being listed. Everything is written into the ViewState passed in, and a repeated call gives the
 * same result.
 */
#include <algorithm>

#include "paint/state/view_state.h"

namespace kelvora {

namespace {

// The saturated series (entries 0..10) and the light series (entries 32..42).
constexpr gdi::Colour kSaturated[11] = {
    gdi::Rgb(255, 0, 0),   gdi::Rgb(0, 255, 0),   gdi::Rgb(0, 0, 255),   gdi::Rgb(255, 0, 255),
    gdi::Rgb(0, 255, 255), gdi::Rgb(255, 128, 0), gdi::Rgb(128, 255, 0), gdi::Rgb(0, 128, 255),
    gdi::Rgb(255, 0, 128), gdi::Rgb(0, 255, 128), gdi::Rgb(128, 0, 255)};
constexpr gdi::Colour kLight[11] = {
    gdi::Rgb(255, 128, 128), gdi::Rgb(128, 255, 128), gdi::Rgb(128, 128, 255),
    gdi::Rgb(255, 128, 255), gdi::Rgb(128, 255, 255), gdi::Rgb(255, 190, 128),
    gdi::Rgb(190, 255, 128), gdi::Rgb(128, 190, 255), gdi::Rgb(255, 128, 190),
    gdi::Rgb(128, 255, 190), gdi::Rgb(190, 128, 255)};

// Ramp r at level l: red, magenta, blue, cyan and green towards white.
gdi::Colour RampColour(int r, int l) {
    // The components fixed at 255 keep the hue while l lifts the others: ramp 0 runs from (255, 0,
    // 0) to (255, 255, 255).
    switch (r) {
        case 0:
            return gdi::Rgb(255, l, l);
        case 1:
            return gdi::Rgb(255, l, 255);
        case 2:
            return gdi::Rgb(l, l, 255);
        case 3:
            return gdi::Rgb(l, 255, 255);
        default:
            return gdi::Rgb(l, 255, l);
    }
}

}  // namespace

void MakeViewColours(ViewState& v) {
    // Entries 11..31 belong to neither series and stay 0 after this.
    v.colourTable.fill(0);
    for (int i = 0; i < 11; ++i) {
        v.colourTable[i] = kSaturated[i];
        v.colourTable[32 + i] = kLight[i];
        v.colourPens[i] = gdi::Pen{gdi::PenStyle::kSolid, 1, kSaturated[i]};
        v.colourPensThick[i] = gdi::Pen{gdi::PenStyle::kSolid, 3, kSaturated[i]};
        v.colourBrushes[i] = gdi::SolidBrush(kSaturated[i]);
    }
    // Ramp 5 is never made.
    for (int k = 0; k < kRampSteps; ++k) {
        // Step 25 gives 250; step 26 would give 260, beyond a colour component's range, so it is
        // capped at 255 and ends each ramp in white.
        int level = std::min(10 * k, 255);
        for (int r = 0; r < 5; ++r) {
            gdi::Colour c = RampColour(r, level);
            // Ramps lie one after another: ramp 4, step 26 is entry 27 x 4 + 26 = 134, the last
            // one written here.
            v.rampPens[kRampSteps * r + k] = gdi::Pen{gdi::PenStyle::kSolid, 1, c};
            v.rampBrushes[kRampSteps * r + k] = gdi::SolidBrush(c);
        }
    }
}

gdi::Colour LabelButtonColourOf(const ViewState& v, int i) {
    // The index is not checked, so i must lie in 0..kLabelButtonsMax - 1.
    const std::array<int, 3>& c = v.labelButtonColour[i];
    return gdi::Rgb(c[0], c[1], c[2]);
}

}  // namespace kelvora
