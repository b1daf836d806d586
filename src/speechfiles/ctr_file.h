// The ".ctr" label file: a tab-separated table, one row per label of a LabelTier.
// The tier's own methods read and write it (LabelTier::ReadCtrFile, WriteCtrFile,
// WriteCtrRange in label_tier.h); this header gives the cell readers that split a
// row, which the other tab-separated label readers share.
//
//   size_t pos = ReadFilebaseField(line, filebase, line.size());
//   pos = ReadTabField(line, pos, start);       // cell 2
//
// A cell ends at a tab, a line feed or the end of the line. A Shift_JIS lead byte
// takes the byte after it along, which is never taken for a separator. Storing
// stops at the cell's limit (never splitting a double-byte character) while the
// scan goes on to the separator. Each returns the position after the separator.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvora {

constexpr size_t kTabFieldMax = 1535;
constexpr size_t kShortTabFieldMax = 255;

// The cell from `pos` up to the end of `line`, at most `limit` bytes kept. With
// `pos` at or past the end, `out` is empty and `pos` is returned unchanged.
size_t ReadTabField(std::string_view line, size_t pos, std::string& out,
                    size_t limit = kTabFieldMax);

// The same within the first `length` bytes of `line`, at most 255 bytes kept.
size_t ReadShortTabField(std::string_view line, size_t pos, std::string& out, size_t length);

// The first cell (at most 255 bytes) with a trailing recording-channel word
// removed: a cell longer than 4 bytes ending in "egg" loses its last 4 bytes, then
// one longer than 8 bytes ending in "headset" loses its last 8.
size_t ReadFilebaseField(std::string_view line, std::string& out, size_t length);

// The 17 cells of a label row: filebase (as ReadFilebaseField), ti, tf, text1,
// orig_filebase, orig_ti, orig_tf, lsti, lstf, text2, dur, ls_dur, then
// label1 .. label5 (at most 255 bytes each).
constexpr int kCtrRowCells = 17;
using CtrRowCells = std::array<std::string, kCtrRowCells>;
void SplitCtrRow(std::string_view line, CtrRowCells& cells);

}  // namespace kelvora
