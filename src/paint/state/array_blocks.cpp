/*
 * Turns a window of samples into a range of blocks and draws the sources found in them.
 * ViewBlocksOf fixes the range and stride, X and AzimuthRow place a point, and DrawDetectedSources
 * joins them per source.
 */
#include "paint/state/array_blocks.h"

#include <algorithm>
#include <cmath>

#include "array/core/mic_array.h"

namespace kelvora {

// Needs last != first; the drawing loop calls it only while first < last. With first 10, last 20
// and w 500, block 15 lands at 250.
int ViewBlocks::X(int b, int w) const {
    const float q = static_cast<float>(b - first) / static_cast<float>(last - first);
    // A block far off the window (an online block index) stays far off it.
    return static_cast<int>(std::clamp(q * static_cast<float>(w), -1.0e8f, 1.0e8f));
}

ViewBlocks ViewBlocksOf(const ViewState& v, int blockLength) {
    ViewBlocks blocks;
    blocks.first = v.viewStart / blockLength;
    const float start = static_cast<float>(v.viewStart) / static_cast<float>(blockLength);
    // With blocks of 160 samples, a start at 240 (1.5) stays at block 1 and 241 moves to 2.
    if (start - static_cast<float>(blocks.first) > 0.5f) ++blocks.first;
    blocks.last = v.viewEnd / blockLength;
    blocks.step = std::max((v.viewEnd - v.viewStart) / 1000 / blockLength, 1);
    return blocks;
}

int SourceBlocks(const MicArray& a) {
    return static_cast<int>(std::min({a.sourceCount.size(), a.azimuth.size(), a.elevation.size()}));
}

int AzimuthRow(int azimuth, int h) {
    if (azimuth > 1800) azimuth -= 3600;
    const float turn = static_cast<float>(azimuth) / 1800.0f;
    return h / 2 - static_cast<int>(static_cast<double>(h) * turn * -0.5);
}

int ElevationFamily(double degrees) {
    // Flooring comes before the limits, so 69.9 becomes 65 and falls in family 1; family 0 in
    // effect begins at 70 and family 2 at 25.
    const double e5 = 5.0 * std::floor(degrees / 5.0);
    if (e5 >= 67) return 0;
    if (e5 >= 45) return 1;
    if (e5 >= 22) return 2;
    if (e5 >= 0) return 3;
    return 4;
}

void DrawDetectedSources(gdi::Dc& dc, const MicArray& a, const ViewBlocks& blocks, int w, int h,
                         const std::function<const gdi::Pen*(int, int)>& penOf,
                         const gdi::Brush& hollow) {
    const int rows = SourceBlocks(a);
    dc.SelectBrush(&hollow);
    for (int b = blocks.first; b < blocks.last && b < rows; b += blocks.step) {
        if (b < 0) continue;
        const auto& azimuths = a.azimuth[b];
        const auto& elevations = a.elevation[b];
        const int count = std::min({a.sourceCount[b], static_cast<int>(azimuths.size()),
                                    static_cast<int>(elevations.size())});
        const int x = blocks.X(b, w);
        for (int j = 0; j < count; ++j) {
            // AzimuthRow counts upwards but device rows grow downwards, hence the flip.
            const int y = h - AzimuthRow(azimuths[j], h);
            dc.SelectPen(penOf(azimuths[j], elevations[j]));
            dc.Ellipse(x - 2, y - 2, x + 2, y + 2);
        }
    }
}

}  // namespace kelvora
