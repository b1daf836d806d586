#include "paint/panels/sector_columns.h"

#include <algorithm>
#include <cstdlib>

#include "paint/state/marked_span.h"

namespace kelvora {

int SectorRow(int s, int h) {
    const float hf = static_cast<float>(h);
    if (s < kSectors / 2) return h / 2 + RoundHalfAway(static_cast<float>(s) / 36.0f * hf * 0.5f);
    return h / 2 - RoundHalfAway(static_cast<float>(kSectors - s) / 36.0f * hf * 0.5f);
}

// Sector s covers rows h - SectorRow(s) - 1 down to the row of the sector
// before it (from the bottom edge for sector 0 and where the rows jump across
// the middle), later sectors over earlier ones.
SectorColumnWriter::SectorColumnWriter(gdi::Dc& dc, int h)
    : dc_(dc), h_(h), rowSector_(static_cast<size_t>(std::max(h, -1) + 1), -1) {
    int previous = 0;
    for (int s = 0; s < kSectors; ++s) {
        const int y = SectorRow(s, h_);
        const int below = s == 0 || std::abs(previous - y) > h_ / 2 ? 0 : previous;
        int top = h_ - y - 1, bottom = h_ - below;
        if (top > bottom) std::swap(top, bottom);
        for (int row = std::max(top, 0); row < std::min(bottom, h_ + 1); ++row) rowSector_[row] = s;
        previous = y;
    }
    for (int s : rowSector_) {
        if (s >= 0) shown_[s] = 1;
    }
}

void SectorColumnWriter::Add(int left, int right, const Colours& colours) {
    const int x0 = std::max(std::min(left, right), 0);
    const int x1 = std::min(std::max(left, right), dc_.Width());
    if (x1 <= x0) return;
    spans_.push_back({x0, x1});
    colours_.insert(colours_.end(), colours.begin(), colours.end());
    // Written in blocks of columns, whose colours stay in the cache.
    if (spans_.size() == kFlushColumns) Flush();
}

void SectorColumnWriter::WriteRow(gdi::Pixel* line, int sector) const {
    for (size_t i = 0; i < spans_.size(); ++i) {
        std::fill(line + spans_[i].first, line + spans_[i].second,
                  colours_[i * kSectors + static_cast<size_t>(sector)]);
    }
}

// The lowest row first: the buffer's image grows to it at once, and the rows
// above stay where they are.
void SectorColumnWriter::TakeLines() {
    lines_.assign(rowSector_.size(), nullptr);
    for (int y = h_; y >= 0; --y) lines_[y] = dc_.ScanLine(y);
}

// Rows of one sector are alike. Where the columns follow each other without
// a gap, the row below a row of the same sector is a copy of it; otherwise
// each row is written column by column, leaving the gaps' pixels alone.
void SectorColumnWriter::Flush() {
    if (spans_.empty()) return;
    if (lines_.empty()) TakeLines();
    bool abutting = true;
    for (size_t i = 1; i < spans_.size(); ++i)
        abutting = abutting && spans_[i].first == spans_[i - 1].second;
    const int from = spans_.front().first;
    const int to = spans_.back().second;
    const gdi::Pixel* previousLine = nullptr;
    int previousSector = -1;
    for (int y = 0; y <= h_; ++y) {
        gdi::Pixel* line = lines_[y];
        const int sector = rowSector_[y];
        if (line == nullptr || sector < 0) {
            previousLine = nullptr;
            continue;
        }
        if (abutting && previousLine != nullptr && sector == previousSector) {
            std::copy(previousLine + from, previousLine + to, line + from);
        } else {
            WriteRow(line, sector);
        }
        previousLine = line;
        previousSector = sector;
    }
    spans_.clear();
    colours_.clear();
}

}  // namespace kelvora
