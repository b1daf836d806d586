#include "paint/panels/sector_columns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace kelvora {
namespace {

constexpr gdi::Colour kSectorBackground = gdi::Rgb(1, 2, 3);

// A column as the panel adds it: from the last column's right edge (or
// wherever the panel starts it) to its own right edge.
using Column = std::pair<int, int>;

// Columns 1 to 3 pixels wide, each starting where the one before ended.
std::vector<Column> Abutting(int count, int start, std::mt19937& gen) {
    std::uniform_int_distribution<int> width(1, 3);
    std::vector<Column> columns;
    for (int i = 0; i < count; ++i) {
        const int right = start + width(gen);
        columns.push_back({start, right});
        start = right;
    }
    return columns;
}

struct Case {
    std::string name;
    int h;       // the panel's rows 0..h
    int width;   // of the buffer, pixels
    int height;  // of the buffer, rows
    std::vector<Column> columns;
};

std::vector<Case> Cases() {
    std::mt19937 gen(20261217);
    std::vector<Case> cases = {
        {"a tall panel, blocks of columns", 500, 400, 501, Abutting(150, 0, gen)},
        {"one row", 0, 60, 1, Abutting(20, 0, gen)},
        {"two rows", 1, 60, 2, Abutting(20, 0, gen)},
        {"seven rows", 7, 60, 8, Abutting(20, 3, gen)},
        {"buffer lower than the panel", 200, 100, 150, Abutting(40, 0, gen)},
        {"gaps between columns", 120, 60, 121, {{0, 5}, {8, 12}, {12, 20}, {25, 26}}},
        {"a column starting again further left", 90, 60, 91, {{0, 10}, {10, 20}, {5, 15}}},
        {"reversed, clipped and empty columns",
         60,
         100,
         61,
         {{30, 20}, {-5, 4}, {95, 120}, {7, 7}, {130, 140}, {-9, -2}}},
    };
    // A gap after the first block of columns, and columns beyond it.
    std::vector<Column> split = Abutting(70, 0, gen);
    for (const Column& c : Abutting(30, split.back().second + 4, gen)) split.push_back(c);
    cases.push_back({"a gap after a block of columns", 300, 400, 301, split});
    return cases;
}

// Colours distinct for every column and sector.
std::vector<SectorColumnWriter::Colours> ColoursOf(size_t columns, std::mt19937& gen) {
    std::uniform_int_distribution<int> channel(0, 255);
    std::vector<SectorColumnWriter::Colours> colours(columns);
    for (SectorColumnWriter::Colours& c : colours) {
        for (gdi::Pixel& p : c)
            p = gdi::PixelOf(gdi::Rgb(channel(gen), channel(gen), channel(gen)));
    }
    return colours;
}

// "" when the bitmaps hold the same pixels, else the first that differs.
std::string FirstDifference(const gdi::Bitmap& a, const gdi::Bitmap& b) {
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.GetPixel(x, y) != b.GetPixel(x, y))
                return std::to_string(x) + "," + std::to_string(y);
        }
    }
    return "";
}

// Each column's sectors as filled rectangles with an outline of their colour,
// in the order of the sectors: sector s from the row above its top down to
// the top of the sector before it, from the bottom edge for sector 0 and
// where the rows jump across the middle.
void DrawAsRectangles(gdi::Dc& dc, const Case& c,
                      const std::vector<SectorColumnWriter::Colours>& colours) {
    for (size_t i = 0; i < c.columns.size(); ++i) {
        int previous = 0;
        for (int s = 0; s < kSectors; ++s) {
            const int y = SectorRow(s, c.h);
            const int below = s == 0 || std::abs(previous - y) > c.h / 2 ? 0 : previous;
            const gdi::Colour colour = gdi::ColourOf(colours[i][s]);
            const gdi::Pen pen{gdi::PenStyle::kSolid, 1, colour};
            const gdi::Brush brush = gdi::SolidBrush(colour);
            dc.SelectPen(&pen);
            dc.SelectBrush(&brush);
            dc.Rectangle(c.columns[i].first, c.h - y - 1, c.columns[i].second, c.h - below);
            previous = y;
        }
    }
}

TEST(SectorColumnWriter, WritesThePixelsOfTheSectorsRectangles) {
    std::mt19937 gen(7);
    for (const Case& c : Cases()) {
        const std::vector<SectorColumnWriter::Colours> colours = ColoursOf(c.columns.size(), gen);
        gdi::Bitmap expected(c.width, c.height), written(c.width, c.height);
        gdi::Dc dc;
        dc.SelectBitmap(&expected);
        dc.FillSolidRect(gdi::RectAt(0, 0, c.width, c.height), kSectorBackground);
        DrawAsRectangles(dc, c, colours);

        dc.SelectBitmap(&written);
        dc.FillSolidRect(gdi::RectAt(0, 0, c.width, c.height), kSectorBackground);
        SectorColumnWriter writer(dc, c.h);
        for (size_t i = 0; i < c.columns.size(); ++i)
            writer.Add(c.columns[i].first, c.columns[i].second, colours[i]);
        writer.Flush();
        dc.SelectBitmap(nullptr);
        EXPECT_EQ(FirstDifference(written, expected), "") << c.name;
    }
}

TEST(SectorColumnWriter, ShownSectorsAreThoseOwningARow) {
    // 500 rows: every sector has rows of its own but sector 36, whose one row
    // at the bottom sector 37 covers. Two rows (h = 1): the sectors all lie
    // on the top row, drawn over each other, the last shown.
    SectorColumnWriter::Colours colours{};
    gdi::Bitmap b(4, 501);
    gdi::Dc dc;
    dc.SelectBitmap(&b);
    const SectorColumnWriter tall(dc, 500);
    for (int s = 0; s < kSectors; ++s) EXPECT_EQ(tall.Shown(s), s != kSectors / 2) << s;

    SectorColumnWriter flat(dc, 1);
    int shown = 0;
    for (int s = 0; s < kSectors; ++s) {
        if (flat.Shown(s)) {
            ++shown;
            colours[s] = gdi::PixelOf(gdi::Rgb(9, 8, 7));
        }
    }
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(flat.Shown(kSectors - 1));
    flat.Add(0, 4, colours);
    flat.Flush();
    EXPECT_EQ(b.GetPixel(2, 0), gdi::Rgb(9, 8, 7));
    dc.SelectBitmap(nullptr);
}

}  // namespace
}  // namespace kelvora
