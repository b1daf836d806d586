// What the array panels share about localisation blocks: the blocks a view
// window shows and their columns, the row of a source's azimuth, the pen
// family of an elevation and the drawing of the detected sources.
//
//   const ViewBlocks blocks = ViewBlocksOf(v, array.BLOCK_LENGTH);
//   for (int b = blocks.first; b < blocks.last; b += blocks.step) ... blocks.X(b, w) ...
//   DrawDetectedSources(dc, array, blocks, w, h, [&](int, int elevation) { ... pen ... });
#pragma once

#include <functional>

#include "paint/state/view_state.h"
#include "platform/gdi/dc.h"

namespace kelvora {

struct MicArray;

// The blocks of a view window: first (the view start's block, rounded to the
// nearest, halves down), last (the view end's block, not drawn) and the step
// that keeps them to about 1000 columns (the time scroll bar's range).
struct ViewBlocks {
    int first = 0;
    int last = 0;
    int step = 1;
    // No block column fits: the window holds no whole step.
    bool Empty() const { return last <= first; }
    // The column of block b in a panel w pixels wide.
    int X(int b, int w) const;
};
// blockLength in samples, > 0.
ViewBlocks ViewBlocksOf(const ViewState& v, int blockLength);

// Blocks of the array that have source results.
int SourceBlocks(const MicArray& a);

// The row of an azimuth (0.1 degree, 0..3600, above 1800 negative) counted
// upwards in a panel h rows high: -180 degrees at row 0, 0 at h / 2, +180 at h.
int AzimuthRow(int azimuth, int h);

// The colour family of an elevation in degrees, on 5-degree steps rounded
// down: 0 red from 67, 1 magenta from 45, 2 blue from 22, 3 cyan from 0,
// 4 green below.
int ElevationFamily(double degrees);

// Circles of radius 2 around the detected sources of the view's blocks (rows
// of the array's results only), each in the pen penOf(azimuth, elevation)
// gives, hollow. Rows are counted upwards, as AzimuthRow.
void DrawDetectedSources(gdi::Dc& dc, const MicArray& a, const ViewBlocks& blocks, int w, int h,
                         const std::function<const gdi::Pen*(int, int)>& penOf,
                         const gdi::Brush& hollow);

}  // namespace kelvora
