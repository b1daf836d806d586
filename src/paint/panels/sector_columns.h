// The block columns of the MUSIC panel: each column shows the 72 azimuth
// sectors (5 degrees each) stacked from the panel's middle, sector 0 there,
// 1..35 rising to the top, 36..71 rising from the bottom back to the middle.
// Sector s is a rectangle over the column's pixels from row h - SectorRow(s)
// - 1 down to the previous sector's row, drawn over the sectors before it,
// in one colour: the pixels such rectangles give, written along the scan
// lines.
//
//   SectorColumnWriter writer(dc, h);
//   for (each block column) {
//       std::array<gdi::Pixel, kSectors> colours;   // those writer.Shown(s) at least
//       writer.Add(left, right, colours);           // columns left .. right - 1
//   }
//   writer.Flush();
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/gdi/dc.h"

namespace kelvora {

constexpr int kSectors = 72;  // 5 degrees each

// Row (counted upwards) of the top of sector s in a panel h rows high.
int SectorRow(int s, int h);

// Writes the block columns of a panel h rows high (rows 0..h) into `dc`.
// Which sector shows in a row depends on h alone, so the rows are worked out
// once; a column stores a colour per sector. Columns are written in blocks
// as they come and by Flush() (the destructor does not write them). The
// buffer's scan lines are taken at the first write and kept: nothing else
// draws into the buffer while the writer lives.
class SectorColumnWriter {
  public:
    using Colours = std::array<gdi::Pixel, kSectors>;

    SectorColumnWriter(gdi::Dc& dc, int h);

    // Whether sector s shows in some row; other sectors' colours are not read.
    bool Shown(int s) const { return shown_[s] != 0; }

    // A column from `left` to `right` (either order, exclusive of the larger),
    // clipped to the buffer; an empty one is left out.
    void Add(int left, int right, const Colours& colours);

    // Writes the columns added since the last Flush(), in the order they came.
    void Flush();

  private:
    void WriteRow(gdi::Pixel* line, int sector) const;
    void TakeLines();

    static constexpr size_t kFlushColumns = 64;

    gdi::Dc& dc_;
    int h_;
    std::vector<int> rowSector_;      // per row 0..h (from the top): the sector shown, or -1
    std::vector<gdi::Pixel*> lines_;  // per row 0..h once taken, nullptr outside the buffer
    std::array<char, kSectors> shown_{};
    std::vector<std::pair<int, int>> spans_;  // pixels first .. second - 1 of each column
    std::vector<gdi::Pixel> colours_;         // kSectors per column
};

}  // namespace kelvora
