#include "paint/panels/soundloc_panels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "array/core/mic_array.h"
#include "paint/panels/sector_columns.h"
#include "paint/state/array_blocks.h"
#include "paint/state/palette.h"
#include "platform/ui/dialogs.h"

namespace kelvora {

int musicLastDrawnBlock = 0;

namespace {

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

// Sector of a grid azimuth (radians): round((degrees + 0.1) / 5), 72 folded
// to 0; -1 outside the sectors (NaN, negative, above 72), the last two noted
// in `faults`.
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

// The grid's directions by sector, worked out once per paint, laid out so
// that the 72 sectors are searched side by side: row k of `lanes` holds the
// k-th direction (in ascending order) of every sector, or `directions` where
// a sector has fewer, which names a value no maximum takes. The elevation of
// every direction is in whole degrees (-90..90). A direction outside the
// sectors is left out and noted in `faults`.
struct GridSectors {
    int directions = 0;
    int depth = 0;           // rows of `lanes`: the most directions in one sector
    std::vector<int> lanes;  // depth x kSectors
    // Per row of `lanes`: its directions follow each other (a ring of 72
    // azimuths 5 degrees apart), so the row's values are read in place.
    std::vector<char> consecutive;
    std::vector<int> elevation;  // per direction
    GridFaults faults;
};

GridSectors SectorsOfGrid(const ArraySetup& grid) {
    GridSectors g;
    const size_t directions = std::min({static_cast<size_t>(std::max(grid.Ndir, 0)),
                                        grid.angles[0].size(), grid.angles[1].size()});
    g.directions = static_cast<int>(directions);
    std::vector<int8_t> sector(directions);
    g.elevation.resize(directions);
    std::array<int, kSectors> count{};
    for (size_t d = 0; d < directions; ++d) {
        sector[d] = static_cast<int8_t>(SectorOf(grid.angles[0][d], g.faults));
        if (sector[d] >= 0) g.depth = std::max(g.depth, ++count[sector[d]]);
        const double degrees = std::round(grid.angles[1][d] * 180.0 / kPi);
        g.elevation[d] =
            std::isnan(degrees) ? 0 : static_cast<int>(std::clamp(degrees, -90.0, 90.0));
    }
    g.lanes.assign(static_cast<size_t>(g.depth) * kSectors, g.directions);
    std::array<int, kSectors> filled{};
    for (size_t d = 0; d < directions; ++d) {
        const int s = sector[d];
        if (s >= 0) g.lanes[static_cast<size_t>(filled[s]++) * kSectors + s] = static_cast<int>(d);
    }
    g.consecutive.resize(g.depth);
    for (int k = 0; k < g.depth; ++k) {
        const int* lane = &g.lanes[static_cast<size_t>(k) * kSectors];
        bool follow = true;
        for (int s = 1; s < kSectors; ++s) follow = follow && lane[s] == lane[0] + s;
        g.consecutive[k] = follow ? 1 : 0;
    }
    return g;
}

// The lowest value: padding and directions beyond a row take it, and no
// sector's maximum (which starts at 0) does.
constexpr int16_t kNoValue = INT16_MIN;

// Block b's sectors. The online localisation thread may be writing the row,
// so it is read once, into `values` (grid.directions + 1 entries, the last
// kNoValue). A block without a row (beyond the array's results) leaves every
// sector at 0; so does the delta display, which gathers nothing. Equal maxima
// keep the first direction's elevation.
SectorColumn SectorsOfBlock(const MicArray& a, int b, const GridSectors& grid, bool delta,
                            std::vector<int16_t>& values, GridFaults& faults) {
    SectorColumn c;
    if (b < 0 || b >= static_cast<int>(a.musicRows.size())) return c;
    faults.negative = faults.negative || grid.faults.negative;
    faults.beyond360 = faults.beyond360 || grid.faults.beyond360;
    if (delta) return c;
    const std::vector<int16_t>& row = a.musicRows[b];
    const size_t size = std::min(row.size(), static_cast<size_t>(grid.directions));
    std::copy_n(row.begin(), size, values.begin());
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(size), values.end(), kNoValue);
    // Row k of the lanes holds directions later than row k - 1's in every
    // sector, so a strictly greater value keeps the first direction's maximum.
    std::array<int16_t, kSectors> gathered;
    std::array<int16_t, kSectors> bestRow;
    bestRow.fill(-1);
    for (int k = 0; k < grid.depth; ++k) {
        const int* lane = &grid.lanes[static_cast<size_t>(k) * kSectors];
        const int16_t* from = &values[lane[0]];
        if (grid.consecutive[k] == 0) {
            for (int s = 0; s < kSectors; ++s) gathered[s] = values[lane[s]];
            from = gathered.data();
        }
        for (int s = 0; s < kSectors; ++s) {
            const bool above = c.power[s] < from[s];
            c.power[s] = above ? from[s] : c.power[s];
            bestRow[s] = above ? static_cast<int16_t>(k) : bestRow[s];
        }
    }
    for (int s = 0; s < kSectors; ++s) {
        if (bestRow[s] >= 0) c.elevation[s] = grid.elevation[grid.lanes[bestRow[s] * kSectors + s]];
    }
    return c;
}

// ElevationFamily of a whole number of degrees (-90 .. 90), from a table.
int FamilyOfDegrees(int degrees) {
    static const std::array<int8_t, 181> table = [] {
        std::array<int8_t, 181> t{};
        for (int e = -90; e <= 90; ++e) t[e + 90] = static_cast<int8_t>(ElevationFamily(e));
        return t;
    }();
    return table[std::clamp(degrees, -90, 90) + 90];
}

// Level (0 pure .. 25) of the delta display, against 5 dB.
int DeltaLevel(int power) {
    const int g = static_cast<int>((power > 100 ? power : -power) / 500.0 * 255.0);
    return std::clamp(255 - g, 0, 255) / 10;
}

// The colours of a block's sectors, those the writer shows: the ramp colour of
// its level in its colour family.
SectorColumnWriter::Colours SectorColours(const PanelView& v, const SectorColumnWriter& writer,
                                          const SectorColumn& c, double thResponse, bool delta) {
    SectorColumnWriter::Colours colours{};
    for (int s = 0; s < kSectors; ++s) {
        if (!writer.Shown(s)) continue;
        const int p = c.power[s];
        const int family = delta ? (p < 0 ? kBlue : kRed) : FamilyOfDegrees(c.elevation[s]);
        const int level = delta ? DeltaLevel(p) : MusicLevel(p, thResponse);
        colours[s] = gdi::PixelOf(v.rampBrushes[kRampSteps * family + level].colour);
    }
    return colours;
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
    const GridSectors grid = SectorsOfGrid(a.arraysetup);
    std::vector<int16_t> values(static_cast<size_t>(grid.directions) + 1, kNoValue);
    SectorColumnWriter writer(dc, h);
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
        const SectorColumn c = SectorsOfBlock(a, block, grid, delta, values, faults);
        if (v.showMusicSpectrogram == 1)
            writer.Add(v.musicColumnX, x + half, SectorColours(v, writer, c, a.th_response, delta));
        v.musicColumnX = x + half;
        if (runState == 1) {
            musicLastDrawnBlock = block;
            break;
        }
    }
    writer.Flush();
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
        dc.SelectPen(&v.penBackground);
        dc.SelectBrush(&v.brushBackground);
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
