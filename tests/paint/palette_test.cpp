/*
 * Checks the palette's shared pens and brushes in two ways. First their style, width and colour
 * are compared as plain data with tables written out here; then a few of them are selected into a
 * memory context and the pixels they leave are read back. The drawing tests each build their own
 * white bitmap, so no ink passes from one to the next.
 */
#include "paint/state/palette.h"

#include <gtest/gtest.h>

#include "paint/pure_colours.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"

namespace kelvora {
namespace {

using gdi::PenStyle;
using gdi::Rgb;

using testing::kWhite;

// Holds the address of the palette's own pen, not a copy, so the checks read the shared object
// itself.
struct PenCase {
    const gdi::Pen* pen;
    PenStyle style;
    int width;
    gdi::Colour colour;
};

struct BrushCase {
    const gdi::Brush* brush;
    gdi::Colour colour;
};

TEST(Palette, HoldsThirtyTwoPensAndThirteenBrushesOfTheirColours) {
    const PenCase pens[] = {
        {&penBlack1, PenStyle::kSolid, 1, Rgb(0, 0, 0)},
        {&penBlack2, PenStyle::kSolid, 2, Rgb(0, 0, 0)},
        {&penBlack3, PenStyle::kSolid, 3, Rgb(0, 0, 0)},
        {&penWhite1, PenStyle::kSolid, 1, Rgb(255, 255, 255)},
        {&penRed1, PenStyle::kSolid, 1, Rgb(255, 0, 0)},
        {&penRed2, PenStyle::kSolid, 2, Rgb(255, 0, 0)},
        {&penRed3, PenStyle::kSolid, 3, Rgb(255, 0, 0)},
        {&penDarkRed1, PenStyle::kSolid, 1, Rgb(180, 0, 0)},
        {&penGrey1, PenStyle::kSolid, 1, Rgb(100, 100, 100)},
        {&penCyan1, PenStyle::kSolid, 1, Rgb(0, 255, 255)},
        {&penCyan2, PenStyle::kSolid, 2, Rgb(0, 255, 255)},
        {&penBlue1, PenStyle::kSolid, 1, Rgb(0, 0, 255)},
        {&penBlue2, PenStyle::kSolid, 2, Rgb(0, 0, 255)},
        {&penBlue3, PenStyle::kSolid, 3, Rgb(0, 0, 255)},
        {&penSkyBlue1, PenStyle::kSolid, 1, Rgb(0, 127, 255)},
        {&penGreen1, PenStyle::kSolid, 1, Rgb(0, 255, 0)},
        {&penGreen2, PenStyle::kSolid, 2, Rgb(0, 255, 0)},
        {&penGreen3, PenStyle::kSolid, 3, Rgb(0, 255, 0)},
        {&penMidGreen1, PenStyle::kSolid, 1, Rgb(0, 220, 0)},
        {&penYellow1, PenStyle::kSolid, 1, Rgb(255, 255, 0)},
        {&penYellow3, PenStyle::kSolid, 3, Rgb(255, 255, 0)},
        {&penYellow5, PenStyle::kSolid, 5, Rgb(255, 255, 0)},
        {&penOrange1, PenStyle::kSolid, 1, Rgb(255, 165, 0)},
        {&penOrange2, PenStyle::kSolid, 2, Rgb(255, 165, 0)},
        {&penMagenta1, PenStyle::kSolid, 1, Rgb(255, 0, 255)},
        {&penMagenta2, PenStyle::kSolid, 2, Rgb(255, 0, 255)},
        {&penBrown1, PenStyle::kSolid, 1, Rgb(60, 50, 40)},
        {&penDotBlack, PenStyle::kDot, 1, Rgb(0, 0, 0)},
        {&penDotRed, PenStyle::kDot, 1, Rgb(255, 0, 0)},
        {&penDotCyan, PenStyle::kDot, 1, Rgb(0, 255, 255)},
        {&penDotBlue, PenStyle::kDot, 1, Rgb(0, 0, 255)},
        {&penDotBlack2, PenStyle::kDot, 1, Rgb(0, 0, 0)},
    };
    const BrushCase brushes[] = {
        {&brushYellow, Rgb(255, 255, 0)},  {&brushRed, Rgb(255, 0, 0)},
        {&brushDarkRed, Rgb(180, 0, 0)},   {&brushSalmon, Rgb(255, 100, 100)},
        {&brushBlue, Rgb(0, 0, 255)},      {&brushSkyBlue, Rgb(0, 127, 255)},
        {&brushWhite, Rgb(255, 255, 255)}, {&brushGreen, Rgb(0, 255, 0)},
        {&brushDarkGreen, Rgb(0, 180, 0)}, {&brushMagenta, Rgb(255, 0, 255)},
        {&brushCyan, Rgb(0, 255, 255)},    {&brushGrey, Rgb(100, 100, 100)},
        {&brushBlack, Rgb(0, 0, 0)},
    };
    // These sizes count the rows of the tables above, so a row added or dropped there needs its
    // number changed here too.
    EXPECT_EQ(std::size(pens), 32u);
    EXPECT_EQ(std::size(brushes), 13u);
    for (const PenCase& c : pens) {
        EXPECT_EQ(c.pen->style, c.style);
        EXPECT_EQ(c.pen->width, c.width);
        EXPECT_EQ(c.pen->colour, c.colour);
    }
    for (const BrushCase& c : brushes) {
        EXPECT_EQ(c.brush->style, gdi::BrushStyle::kSolid);
        EXPECT_EQ(c.brush->colour, c.colour);
    }
    // The two pens agree in style, width and colour, so only their addresses can show that they
    // are separate objects.
    EXPECT_NE(&penDotBlack, &penDotBlack2);
}

// A memory context on a white bitmap.
struct Canvas {
    // Members are destroyed in reverse order, so the context goes before the bitmap selected into
    // it; keep the bitmap declared first.
    gdi::Bitmap bitmap;
    gdi::Dc dc;
    Canvas(int w, int h) : bitmap(w, h) {
        dc.SelectBitmap(&bitmap);
        dc.FillSolidRect(gdi::Rect{0, 0, w, h}, kWhite);
    }
};

// Draws one level and one slanted line with each pen, then compares the two bitmaps pixel by pixel
// and stops at the first difference, naming its place.
TEST(Palette, BothDottedBlackPensDrawTheSamePixels) {
    Canvas a(80, 40), b(80, 40);
    a.dc.SelectPen(&penDotBlack);
    b.dc.SelectPen(&penDotBlack2);
    for (Canvas* c : {&a, &b}) {
        c->dc.MoveTo(2, 5);
        c->dc.LineTo(75, 5);
        c->dc.MoveTo(10, 2);
        c->dc.LineTo(60, 35);
    }
    int black = 0, white = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x) {
            ASSERT_EQ(a.bitmap.GetPixel(x, y), b.bitmap.GetPixel(x, y)) << x << "," << y;
        }
    }
    // Counts the 73 columns from 2 to 74, leaving out the line's end point at 75. A pixel that is
    // not pure black counts as white.
    for (int x = 2; x < 75; ++x) (a.bitmap.GetPixel(x, 5) == Rgb(0, 0, 0) ? black : white)++;
    EXPECT_GT(black, 20);  // dotted: both ink and gaps along the line
    EXPECT_GT(white, 20);
}

TEST(Palette, Red3DrawsAThreePixelRedLine) {
    Canvas c(60, 30);
    c.dc.SelectPen(&penRed3);
    c.dc.MoveTo(5, 15);
    c.dc.LineTo(55, 15);
    int red = 0, firstRed = -1;
    for (int y = 0; y < 30; ++y) {
        // Column 30 is halfway between the ends at 5 and 55, so the shape of the line's ends does
        // not matter.
        gdi::Colour p = c.bitmap.GetPixel(30, y);
        if (p == Rgb(255, 0, 0)) {
            if (firstRed < 0) firstRed = y;
            ++red;
        } else {
            // Fails on blended edge colours as well, since each pixel of the column must be pure
            // red or pure white.
            EXPECT_EQ(p, kWhite) << "row " << y;
        }
    }
    EXPECT_EQ(red, 3);
    // A band of three rows that covers row 15 can start at 13, 14 or 15, so the test leaves open
    // how the width is spread around the line.
    EXPECT_GE(firstRed, 13);
    EXPECT_LE(firstRed, 15);
}

TEST(Palette, SalmonBrushFillsWithItsColour) {
    Canvas c(40, 40);
    c.dc.SelectPen(&penBlack1);
    c.dc.SelectBrush(&brushSalmon);
    c.dc.Rectangle(5, 5, 35, 30);
    EXPECT_EQ(c.bitmap.GetPixel(20, 17), Rgb(255, 100, 100));
    // The one pixel outline takes (5, 5), so (6, 6) is the first pixel of the fill.
    EXPECT_EQ(c.bitmap.GetPixel(6, 6), Rgb(255, 100, 100));
    EXPECT_EQ(c.bitmap.GetPixel(5, 5), Rgb(0, 0, 0));
    EXPECT_EQ(c.bitmap.GetPixel(36, 17), kWhite);
}

}  // namespace
}  // namespace kelvora
