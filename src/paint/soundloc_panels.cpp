#include "paint/soundloc_panels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "array/mic_array.h"
#include "paint/array_blocks.h"
#include "paint/marked_span.h"
#include "paint/palette.h"
#include "platform/ui/dialogs.h"

namespace kelvora {

int musicLastDrawnBlock = 0;

namespace {

constexpr int kSectors = 72;  // 5 degrees each
constexpr int kWhite = kRampSteps - 1;
constexpr double kPi = 3.141592653589793;
constexpr int kRed = 0, kBlue = 2;

// The sector values of one block column: P, the largest power of each sector
// (0 when no direction of it is above 0), and Q, that direction's elevation
// in whole degrees.
struct SectorColumn {
    std::array<int16_t, kSectors> power{};
    std::array<int, kSectors> elevation{};
};

// What went wrong with the grid during one paint; each is reported once.
struct GridFaults {
    bool negative = false;
    bool beyond360 = false;
};

// Sector of a grid azimuth (radians): round((degrees + 0.1) / 5), 72 folded to
// 0; -1 for a NaN, below -1 or above 72 as they come.
int SectorOf(double azimuth, GridFaults& faults) {
    const double s = std::round((azimuth * 180.0 / kPi + 0.1) / 5.0);
    if (std::isnan(s)) return -1;
    if (s < 0.0) {
        faults.negative = true;
        return -1;
    }
    if (s > kSectors) {
        faults.beyond360 = true;
        return -1;
    }
    return s == kSectors ? 0 : static_cast<int>(s);
}

// Block b's sectors. The row is copied first: the online localisation thread
// may be writing it. A block without a row (beyond the array's results)
// leaves every sector at 0; so does the delta display, which gathers nothing.
SectorColumn SectorsOfBlock(const MicArray& a, int b, bool delta, GridFaults& faults) {
    SectorColumn c;
    if (b < 0 || b >= static_cast<int>(a.musicRows.size())) return c;
    const std::vector<int16_t> row = a.musicRows[b];
    const ArraySetup& grid = a.arraysetup;
    const int directions =
        static_cast<int>(std::min({static_cast<size_t>(std::max(grid.Ndir, 0)),
                                   grid.angles[0].size(), grid.angles[1].size(), row.size()}));
    for (int d = 0; d < directions; ++d) {
        const int s = SectorOf(grid.angles[0][d], faults);
        if (s < 0) continue;
        const double degrees = std::round(grid.angles[1][d] * 180.0 / kPi);
        const int e = std::isnan(degrees) ? 0 : static_cast<int>(std::clamp(degrees, -90.0, 90.0));
        if (!delta && c.power[s] < row[d]) {
            c.power[s] = row[d];
            c.elevation[s] = e;
        }
    }
    return c;
}

// Level (0 pure .. 25) of the delta display, against 5 dB.
int DeltaLevel(int power) {
    const int g = static_cast<int>((power > 100 ? power : -power) / 500.0 * 255.0);
    return std::clamp(255 - g, 0, 255) / 10;
}

// Row (counted upwards) of the top of sector s: sector 0 in the middle, 1..35
// rising to the top, 36..71 rising from the bottom back to the middle.
int SectorRow(int s, int h) {
    const float hf = static_cast<float>(h);
    if (s < kSectors / 2) return h / 2 + RoundHalfAway(static_cast<float>(s) / 36.0f * hf * 0.5f);
    return h / 2 - RoundHalfAway(static_cast<float>(kSectors - s) / 36.0f * hf * 0.5f);
}

// The 72 sectors of a block column as stacked rectangles from the view's
// musicColumnX to right (exclusive of the pen's right edge as drawn).
void DrawSectors(PanelView& v, gdi::Dc& dc, const SectorColumn& c, double thResponse, bool delta,
                 int right, int h) {
    int previous = 0;
    for (int s = 0; s < kSectors; ++s) {
        const int y = SectorRow(s, h);
        const int p = c.power[s];
        int family, level;
        if (delta) {
            family = p < 0 ? kBlue : kRed;
            level = DeltaLevel(p);
        } else {
            family = ElevationFamily(c.elevation[s]);
            level = MusicLevel(p, thResponse);
        }
        const int below = s == 0 || std::abs(previous - y) > h / 2 ? 0 : previous;
        dc.SelectPen(&v.rampPens[kRampSteps * family + level]);
        dc.SelectBrush(&v.rampBrushes[kRampSteps * family + level]);
        dc.Rectangle(v.musicColumnX, h - y - 1, right, h - below);
        previous = y;
    }
}

void DrawGrid(gdi::Dc& dc, int w, int h) {
    dc.SelectPen(&penDotBlack);
    for (int y : {h / 2, h - h / 4, h - 3 * h / 4}) {
        dc.MoveTo(0, y);
        dc.LineTo(w, y);
    }
}

// The block columns of the view, or online the newest block's column only.
void DrawColumns(PanelView& v, gdi::Dc& dc, const MicArray& a, const ViewBlocks& blocks,
                 int runState, GridFaults& faults, int w, int h) {
    const float perBlock = static_cast<float>(w) / static_cast<float>(blocks.last - blocks.first);
    const int half = std::max(static_cast<int>(perBlock * 0.5f), 1);
    const bool delta = v.showMusicDeltaSpec != 0;
    for (int b = blocks.first; b < blocks.last; b += blocks.step) {
        int block = b;
        if (runState == 1) {
            block = onlineSoundLocBlock.load();
            // The engine started its blocks again: the column starts at its
            // own block's left edge instead of joining the last one.
            if (block < musicLastDrawnBlock)
                v.musicColumnX = std::max(blocks.X(block, w) - half, 0);
        }
        const int x = blocks.X(block, w);
        const SectorColumn c = SectorsOfBlock(a, block, delta, faults);
        if (v.showMusicSpectrogram == 1) DrawSectors(v, dc, c, a.th_response, delta, x + half, h);
        v.musicColumnX = x + half;
        if (runState == 1) {
            musicLastDrawnBlock = block;
            break;
        }
    }
}

void PaintPanel(PanelView& v, int k, GridFaults& faults) {
    const PanelRect& r = v.panelRects[kSlotSoundLoc + k];
    const int w = r.width;
    const int h = r.height;
    if (w <= 0 || h <= 0) return;
    const MicArray& a = myMicArray[k];
    gdi::Dc& dc = v.memDC[6];
    const int runState = a.locRunState.load();
    if (runState == 0) {
        dc.SelectPen(&v.viewPens[0]);
        dc.SelectBrush(&v.viewBrushes[1]);
        dc.Rectangle(0, 0, w + 1, h + 1);
    }
    if (a.N_arraysignals >= 2 && a.BLOCK_LENGTH > 0) {
        const ViewBlocks blocks = ViewBlocksOf(v, a.BLOCK_LENGTH);
        if (runState == 0) v.musicColumnX = 0;
        if (!blocks.Empty()) DrawColumns(v, dc, a, blocks, runState, faults, w, h);
        if (v.showDetectedSources == 1) {
            DrawDetectedSources(
                dc, a, blocks, w, h, [](int, int) { return &penBlack1; }, v.hollowBrush);
        }
        DrawGrid(dc, w, h);
    }
    v.ClientDc().BitBlt(r.left, r.baseY - h, w + 1, h + 1, dc, 0, 0);
}

}  // namespace

int MusicLevel(int power, double thResponse) {
    const double t = std::abs(thResponse);
    if (t == 0.0) return power > 0 ? 0 : kWhite;
    const int g = std::max(static_cast<int>((power - 100.0 * t) / (200.0 * t) * 255.0), 0);
    int shade = std::clamp(255 - g, 0, 255);
    if (shade > 250) shade = 260;
    return shade / 10;
}

void PaintSoundLocPanels(PanelView& v) {
    if (v.showSoundLocPanel <= 0 || v.redrawAll == 0) return;
    if (v.showMusicSpectrogram != 1 && v.showMusicDeltaSpec != 1 && v.showDetectedSources != 1)
        return;
    if (!myMicArray.Exists()) return;
    GridFaults faults;
    const int arrays = std::clamp(numArrays, 0, kMaxArrays);
    for (int k = 0; k < arrays; ++k) PaintPanel(v, k, faults);
    // Directions outside the 72 sectors are left out of the columns.
    constexpr unsigned kInfoBox = ui::kMbOk | ui::kMbIconInformation;
    if (faults.negative) ui::MessageBox("Error: negative azimuth angle!", kInfoBox);
    if (faults.beyond360) ui::MessageBox("Error: azimuth larger than 360 degrees!", kInfoBox);
}

}  // namespace kelvora
