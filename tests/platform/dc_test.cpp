/*
 * Draws into small memory bitmaps through a device context and reads the pixels back to pin down
 * exact coverage: which edges a shape includes, how raster operations and background modes act,
 * and where text lands. Many tests use Canvas, which ties a context to a white bitmap so that ink
 * is whatever is no longer white. Shapes are checked against exact pixels, and ellipses against
 * Qt's own painter, while text is checked within a few pixels or by its extent. The font tests
 * depend on the font families installed on the machine.
 */
#include "platform/gdi/dc.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <random>

#include "platform/text/japanese_text.h"

namespace kelvora::gdi {
namespace {

constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kBlack = Rgb(0, 0, 0);
constexpr Colour kRed = Rgb(255, 0, 0);

// SelectPen keeps the pointer it is given and later returns that same pointer, so a pen has to
// outlive its selection. Keeping these at namespace scope meets that for every test that uses
// them.
const Pen kBlack1{PenStyle::kSolid, 1, kBlack};
const Pen kRed1{PenStyle::kSolid, 1, kRed};
const Brush kRedBrush = SolidBrush(kRed);
const Brush kHollow = HollowBrush();

// A memory context on a white bitmap of the given size.
struct Canvas {
    // The context holds this member's address. Declared first, the bitmap is built before the
    // context and destroyed after it.
    Bitmap bitmap;
    Dc dc;
    Canvas(int w, int h) : bitmap(w, h) {
        dc.SelectBitmap(&bitmap);
        // A new bitmap reads as black, so it is painted white before any test counts ink. The fill
        // also leaves white as the context's background colour, which opaque text and dotted lines
        // use until a test sets another.
        dc.FillSolidRect(Rect{0, 0, w, h}, kWhite);
    }
    // Counts the pixels that differ from the colour; given white, that is the amount of ink on a
    // fresh canvas.
    int CountNot(Colour c) const {
        int n = 0;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x) n += bitmap.GetPixel(x, y) != c;
        return n;
    }
};

TEST(Dc, RectangleCoversLeftToRightMinusOneWithPenOutlineAndBrushInside) {
    Canvas c(40, 40);
    c.dc.SelectPen(&kBlack1);
    c.dc.SelectBrush(&kRedBrush);
    c.dc.Rectangle(10, 10, 20, 20);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            Colour want = kWhite;
            // Right and bottom are exclusive: a rectangle from 10 to 20 covers columns and rows 10
            // to 19, and its one-pixel outline lies inside that area, at 10 and 19.
            if (x >= 10 && x <= 19 && y >= 10 && y <= 19) {
                bool edge = x == 10 || x == 19 || y == 10 || y == 19;
                want = edge ? kBlack : kRed;
            }
            ASSERT_EQ(c.bitmap.GetPixel(x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(c.bitmap.GetPixel(20, 20), kWhite);
}

TEST(Dc, HollowBrushDrawsTheOutlineOnly) {
    Canvas c(30, 30);
    c.dc.SelectPen(&kBlack1);
    c.dc.SelectBrush(&kHollow);
    c.dc.Rectangle(5, 5, 15, 15);
    EXPECT_EQ(c.bitmap.GetPixel(5, 5), kBlack);
    EXPECT_EQ(c.bitmap.GetPixel(10, 10), kWhite);
    // A 10 x 10 frame has 4 * 10 - 4 = 36 pixels, since each corner belongs to two sides. A larger
    // count would mean that the hollow brush had painted inside.
    EXPECT_EQ(c.CountNot(kWhite), 36);  // the 10 x 10 frame
}

TEST(Dc, LineToLeavesOutItsEndPoint) {
    struct Case {
        int x0, y0, x1, y1;
        // The count is the longer of the two distances, as the end point is left out: from (12, 9)
        // to (3, 1) the line spans 9 columns and 8 rows, so 9 pixels.
        int pixels;
    } cases[] = {{2, 5, 12, 5, 10}, {5, 2, 5, 12, 10}, {2, 2, 12, 12, 10}, {12, 9, 3, 1, 9}};
    for (const Case& k : cases) {
        Canvas c(20, 20);
        c.dc.SelectPen(&kBlack1);
        c.dc.MoveTo(k.x0, k.y0);
        c.dc.LineTo(k.x1, k.y1);
        EXPECT_EQ(c.bitmap.GetPixel(k.x0, k.y0), kBlack);
        EXPECT_EQ(c.bitmap.GetPixel(k.x1, k.y1), kWhite);
        EXPECT_EQ(c.CountNot(kWhite), k.pixels);
        // The position still moves to the undrawn end point, so a following LineTo starts there
        // and draws the pixel this one left out.
        EXPECT_EQ(c.dc.CurrentPosition(), (Point{k.x1, k.y1}));
    }
}

TEST(Dc, XorLineDrawnTwiceRestoresEveryPixel) {
    Canvas c(64, 48);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) c.dc.SetPixel(x, y, rng() & 0xFFFFFF);
    std::vector<Colour> before;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) before.push_back(c.bitmap.GetPixel(x, y));
    // Both widths share the saved picture. That works because the first pass has to restore every
    // pixel, and the ASSERT below ends the test if it does not.
    for (int width : {1, 3}) {
        Pen yellow{PenStyle::kSolid, width, Rgb(255, 255, 0)};
        c.dc.SelectPen(&yellow);
        c.dc.SetRop2(Rop2::kXorPen);
        c.dc.MoveTo(3, 2);
        c.dc.LineTo(60, 40);
        int changed = 0;
        for (int y = 0, i = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x, ++i) changed += c.bitmap.GetPixel(x, y) != before[i];
        // Guards against a pass in which nothing was drawn. The line spans 57 columns, and XOR
        // with yellow flips red and green, so each covered pixel changes whatever colour it had.
        EXPECT_GT(changed, 50);
        c.dc.MoveTo(3, 2);
        c.dc.LineTo(60, 40);
        for (int y = 0, i = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x, ++i) ASSERT_EQ(c.bitmap.GetPixel(x, y), before[i]);
    }
}

TEST(Dc, PenStaysSelectedPerContext) {
    Bitmap bitmap(30, 30);
    Dc a;
    Dc b;
    a.SelectBitmap(&bitmap);
    b.SelectBitmap(&bitmap);
    a.FillSolidRect(Rect{0, 0, 30, 30}, kWhite);
    const Pen* first = a.SelectPen(&kRed1);
    // Compared by value: a new context starts with a pen equal to the stock black one. The pointer
    // is kept so that it can be selected again at the end.
    EXPECT_EQ(*first, kStockBlackPen);
    b.SelectPen(&kBlack1);
    b.MoveTo(0, 5);
    b.LineTo(30, 5);
    a.MoveTo(0, 10);
    a.LineTo(30, 10);  // a still draws with the red pen selected into it earlier
    EXPECT_EQ(bitmap.GetPixel(4, 5), kBlack);
    EXPECT_EQ(bitmap.GetPixel(4, 10), kRed);
    EXPECT_EQ(a.SelectPen(first), &kRed1);  // selecting returns the previous pen
}

TEST(Dc, DottedPenLeavesGapsAndFillsThemInOpaqueMode) {
    Canvas c(20, 4);
    Pen dot{PenStyle::kDot, 1, kBlack};
    c.dc.SelectPen(&dot);
    // The gaps show the white bitmap only in transparent mode; in opaque mode they would take the
    // background colour.
    c.dc.SetBkMode(BkMode::kTransparent);
    c.dc.MoveTo(0, 1);
    c.dc.LineTo(12, 1);
    std::string seen;
    for (int x = 0; x < 12; ++x) seen += c.bitmap.GetPixel(x, 1) == kBlack ? '#' : '.';
    // The pattern is three pixels on and three off, so the twelve pixels from 0 to 11 hold it
    // twice.
    EXPECT_EQ(seen, "###...###...");
    c.dc.SetBkMode(BkMode::kOpaque);
    c.dc.SetBkColour(Rgb(0, 0, 255));
    c.dc.MoveTo(0, 2);
    c.dc.LineTo(6, 2);
    // Column 4 lies in the first gap, columns 3 to 5, which opaque mode fills with the background
    // colour.
    EXPECT_EQ(c.bitmap.GetPixel(4, 2), Rgb(0, 0, 255));
}

TEST(Dc, EllipseStaysWithinLeftToRightMinusOne) {
    Canvas c(40, 40);
    c.dc.SelectPen(&kBlack1);
    c.dc.SelectBrush(&kRedBrush);
    c.dc.Ellipse(10, 10, 21, 21);
    // The starting values lie outside the canvas on the wrong side, so the first inked pixel
    // replaces them and an empty canvas fails the checks below.
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (c.bitmap.GetPixel(x, y) == kWhite) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    EXPECT_EQ(minX, 10);
    // The right edge 21 is exclusive, so the last inked column is 20, as with Rectangle.
    EXPECT_EQ(maxX, 20);
    EXPECT_EQ(minY, 10);
    EXPECT_EQ(maxY, 20);
    EXPECT_EQ(c.bitmap.GetPixel(15, 15), kRed);
}

// An ellipse drawn by a painter straight into an image: the outline and
// inside the context must leave, compared byte for byte. In XOR mode the
// outline and inside are painted into a black mask of the image's size and
// each covered pixel is flipped once; the mask is black again afterwards.
void PaintEllipseInPlace(QImage& image, QImage& mask, const Pen& pen, const Brush& brush,
                         bool xorMode, const Rect& r) {
    // A pen of width 0 draws one pixel wide, as a pen of width 1 does.
    const int w = pen.width < 1 ? 1 : pen.width;
    // Takes its colours as arguments so that the same shape can go straight into the image in the
    // real colours or into the mask in marker colours.
    auto paint = [&](QImage& target, QColor outline, QColor inside) {
        QPainter painter(&target);
        if (pen.style == PenStyle::kNull) {
            painter.setPen(Qt::NoPen);
        } else {
            QPen qpen(outline, w);
            if (w == 1) qpen.setCosmetic(true);
            if (pen.style == PenStyle::kDot) qpen.setStyle(Qt::DotLine);
            painter.setPen(qpen);
        }
        painter.setBrush(brush.style == BrushStyle::kSolid ? QBrush(inside) : QBrush(Qt::NoBrush));
        // With a one-pixel outline the painter reaches one pixel beyond the size it is given, so
        // the size is reduced by one: a rectangle from 10 to 21 is passed as width 10 and covers
        // columns 10 to 20.
        painter.drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
    };
    auto colourOf = [](Colour c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); };
    if (!xorMode) {
        paint(image, colourOf(pen.colour), colourOf(brush.colour));
        return;
    }
    // Red marks the outline and green the inside. The outline is painted over the fill, so each
    // pixel ends up with a single mark and is flipped once, with the pen's colour or the brush's.
    paint(mask, QColor(255, 0, 0), QColor(0, 255, 0));
    // The painter reaches no further than the pen's width around the rectangle.
    const int top = std::max(r.top - w, 0), bottom = std::min(r.bottom + w, image.height());
    // The window must hold everything the painter may have touched. A mark left outside it would
    // stay in the mask and be flipped again by a later ellipse.
    const int left = std::max(r.left - w, 0), right = std::min(r.right + w, image.width());
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        auto* m = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = left; x < right; ++x) {
            if (qRed(m[x]) >= 128) {
                // Only the low 24 bits are flipped, so the pixel's top byte stays as it was and
                // the later comparison of whole pixels still holds.
                row[x] ^= pen.colour & 0xFFFFFF;
            } else if (qGreen(m[x]) >= 128) {
                row[x] ^= brush.colour & 0xFFFFFF;
            }
            // Clears the mark as soon as it is used, so that the mask is black again for the next
            // call without refilling the whole image.
            m[x] = qRgb(0, 0, 0);
        }
    }
}

// Every pen, inside and raster operation over a table of sizes (dots of the
// panels, circles, shapes too large to be drawn from a cover), at positions
// across a panel-wide surface and over each of its edges: the context's
// pixels equal the painter's, byte for byte.
TEST(Dc, EllipsesEqualThePaintersPixelsWhereverTheyLie) {
    constexpr int kW = 1601;
    constexpr int kH = 41;
    // The last shape, 60 x 44, is taller than the 41-row surface, so it is clipped at every
    // position.
    const Size sizes[] = {{1, 1},  {2, 2},   {2, 4},   {4, 4},   {3, 5},   {6, 6},
                          {11, 7}, {10, 10}, {20, 20}, {32, 32}, {33, 30}, {60, 44}};
    const Pen pens[] = {{PenStyle::kSolid, 1, Rgb(10, 200, 30)},
                        {PenStyle::kSolid, 0, Rgb(250, 20, 30)},
                        {PenStyle::kSolid, 3, Rgb(90, 90, 90)},
                        {PenStyle::kDot, 1, Rgb(0, 0, 0)},
                        {PenStyle::kNull, 1, Rgb(0, 0, 0)}};
    const Brush brushes[] = {kHollow, SolidBrush(Rgb(200, 40, 90))};
    std::mt19937 rng(11);
    Canvas c(kW, kH);
    QImage expected(kW, kH, QImage::Format_RGB32);
    QImage mask(kW, kH, QImage::Format_RGB32);
    // A new QImage has undefined contents, so the mask needs one fill here; after that each XOR
    // call leaves it black.
    mask.fill(Qt::black);
    for (const Size& size : sizes) {
        for (const Pen& pen : pens) {
            for (const Brush& brush : brushes) {
                for (bool xorMode : {false, true}) {
                    // Each combination of size, pen, brush and mode starts from fresh noise. The
                    // finished row is copied whole, so both surfaces begin byte for byte equal and
                    // any later difference comes from the drawing.
                    for (int y = 0; y < kH; ++y) {
                        Pixel* row = c.dc.ScanLine(y);
                        for (int x = 0; x < kW; ++x) row[x] = PixelOf(rng() & 0xFFFFFF);
                        std::memcpy(expected.scanLine(y), row, kW * sizeof(Pixel));
                    }
                    c.dc.SelectPen(&pen);
                    c.dc.SelectBrush(&brush);
                    c.dc.SetRop2(xorMode ? Rop2::kXorPen : Rop2::kCopyPen);
                    // Positions start beyond the top and left edges and run past the bottom and
                    // right ones. For a 20 x 20 ellipse, y begins at -23, wholly outside, and the
                    // next row, -14, is cut by the top edge.
                    for (int y = -size.cy - 3; y < kH + 3; y += 9) {
                        for (int x = -size.cx - 3; x < kW + 3; x += 97) {
                            // The remainder shifts each row of ellipses sideways, so that the
                            // columns do not line up. It is negative for negative y: at y = -23
                            // the shift is -3.
                            const Rect r{x + y % 5, y, x + y % 5 + size.cx, y + size.cy};
                            c.dc.Ellipse(r);
                            PaintEllipseInPlace(expected, mask, pen, brush, xorMode, r);
                        }
                    }
                    // The comparison comes after the whole grid is drawn, so a failure names the
                    // combination and the pixel but not which ellipse caused it.
                    for (int y = 0; y < kH; ++y) {
                        const Pixel* got = c.dc.ScanLine(y);
                        const auto* want =
                            reinterpret_cast<const Pixel*>(expected.constScanLine(y));
                        // The index of the first differing pixel in the row, or kW when the rows
                        // are equal, which is what the ASSERT below expects.
                        const int x =
                            static_cast<int>(std::mismatch(got, got + kW, want).first - got);
                        ASSERT_EQ(x, kW) << size.cx << "x" << size.cy << " pen " << pen.width
                                         << " style " << static_cast<int>(pen.style) << " brush "
                                         << static_cast<int>(brush.style) << " xor " << xorMode
                                         << ": first difference at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(Dc, FillSolidRectLeavesTheBackgroundColourSet) {
    Canvas c(10, 10);
    c.dc.FillSolidRect(Rect{2, 2, 5, 5}, Rgb(1, 2, 3));
    // The canvas had left white as the background colour, so this value can only come from the
    // fill just above.
    EXPECT_EQ(c.dc.BkColour(), Rgb(1, 2, 3));
    EXPECT_EQ(c.bitmap.GetPixel(4, 4), Rgb(1, 2, 3));
    EXPECT_EQ(c.bitmap.GetPixel(5, 5), kWhite);
}

TEST(Dc, BaselineAlignedTextPutsItsGlyphsAboveY) {
    Canvas c(200, 80);
    Font arial{20, 0, kWeightNormal, false, "Arial"};
    c.dc.SelectFont(&arial);
    c.dc.SetBkMode(BkMode::kTransparent);
    c.dc.SetTextAlign(kTaLeft | kTaBaseline);
    c.dc.TextOut(10, 50, "HELLO");
    // Starts with impossible values; if no ink is found, lowest stays -1 and the ASSERT below
    // stops the test.
    int lowest = -1, highest = 999;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            if (c.bitmap.GetPixel(x, y) != kWhite) {
                lowest = std::max(lowest, y);
                highest = std::min(highest, y);
            }
    ASSERT_GE(lowest, 0);
    EXPECT_LT(lowest, 50);  // capitals sit on the baseline
    // With the baseline at 50, the lowest ink must be in rows 47 to 49: capitals have no
    // descenders, and a few rows are left for how the font is rendered.
    EXPECT_GE(lowest, 47);
    EXPECT_LT(highest, 50 - 10);  // and rise well above it
}

TEST(Dc, TopAlignedOpaqueTextFillsItsCellWithTheBackground) {
    Canvas c(200, 60);
    Font courier{12, 5, kWeightNormal, false, "Courier"};
    c.dc.SelectFont(&courier);
    c.dc.SetBkColour(Rgb(0, 200, 0));
    // No background mode is set here, so the test relies on a new context starting in opaque mode.
    c.dc.TextOut(10, 10, "0:01.500");
    Size extent = c.dc.GetTextExtent("0:01.500");
    EXPECT_EQ(extent.cy, 12);
    EXPECT_NEAR(extent.cx, 8 * 5, 4);  // the 5-pixel average width is honoured
    EXPECT_EQ(c.bitmap.GetPixel(10, 10), Rgb(0, 200, 0));
    // The filled cell ends just before x + cx and y + cy, so the first column and row beyond it
    // are still white.
    EXPECT_EQ(c.bitmap.GetPixel(10 + extent.cx, 10), kWhite);
    EXPECT_EQ(c.bitmap.GetPixel(10, 10 + extent.cy), kWhite);
}

TEST(Dc, CentredAndRightAlignedTextEndWhereAsked) {
    Font arial{16, 0, kWeightNormal, false, "Arial"};
    struct Case {
        int align;
        int x;
    } cases[] = {{kTaLeft, 20}, {kTaCenter, 100}, {kTaRight, 180}};
    for (const Case& k : cases) {
        Canvas c(200, 30);
        c.dc.SelectFont(&arial);
        c.dc.SetBkMode(BkMode::kTransparent);
        c.dc.SetTextAlign(k.align);
        c.dc.TextOut(k.x, 5, "WWWW");
        int first = 999, last = -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                if (c.bitmap.GetPixel(x, y) != kWhite) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        int width = c.dc.GetTextExtent("WWWW").cx;
        // The x passed to TextOut is the text's left edge, middle or right edge, according to the
        // alignment. For a text 60 pixels wide, the left edges would be 20, 100 - 30 = 70 and 180
        // - 60 = 120.
        int wantFirst =
            k.align == kTaLeft ? k.x : (k.align == kTaCenter ? k.x - width / 2 : k.x - width);
        // The tolerances allow for the blank space that glyphs carry at their sides, as the extent
        // measures advance and not ink.
        EXPECT_NEAR(first, wantFirst, 2) << k.align;
        EXPECT_NEAR(last, wantFirst + width, 3) << k.align;
    }
}

TEST(Dc, DrawTextClipsToItsRectangleAndCentresVertically) {
    Canvas c(100, 40);
    Font arial{14, 0, kWeightNormal, false, "Arial"};
    c.dc.SelectFont(&arial);
    c.dc.SetBkMode(BkMode::kTransparent);
    Rect box{10, 10, 40, 30};
    c.dc.DrawText("A very long line of text", box, kDtSingleLine | kDtVCenter | kDtLeft);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (!box.Contains(x, y)) {
                ASSERT_EQ(c.bitmap.GetPixel(x, y), kWhite) << x << "," << y;
            }
        }
    }
    // Without this, a call that drew nothing would pass the clipping check above.
    EXPECT_GT(c.CountNot(kWhite), 20);
    Rect calc{0, 0, 500, 0};
    // With kDtCalcRect the rectangle is an output: its bottom goes from 0 to the line height 14,
    // and its right shrinks from 500 to the width of the text.
    int h = c.dc.DrawText("abc", calc, kDtSingleLine | kDtCalcRect);
    EXPECT_EQ(h, 14);
    EXPECT_EQ(calc.bottom, 14);
    EXPECT_EQ(calc.right, c.dc.GetTextExtent("abc").cx);
}

// Right-aligned text ends at its rectangle's right edge, in a rectangle wider
// or narrower than the text, in the fonts the label cells use: a narrow cell
// loses letters at its left, never shows an empty strip at its right.
TEST(Dc, RightAlignedTextEndsAtTheRightEdgeOfItsRectangle) {
    const Font fonts[] = {{14, 6, kWeightNormal, false, "Courier"},
                          {16, 0, kWeightNormal, false, "Arial"},
                          {12, 0, kWeightNormal, false, "MS Gothic"}};
    for (const Font& font : fonts) {
        for (int width : {20, 30, 45, 120}) {
            SCOPED_TRACE(font.face + " " + std::to_string(width));
            Canvas c(200, 30);
            c.dc.SelectFont(&font);
            c.dc.SetBkMode(BkMode::kTransparent);
            // The right edge stays at 150 and the left moves, so width 20 gives columns 130 to
            // 149.
            const Rect box{150 - width, 5, 150, 25};
            c.dc.DrawText("word0 L0", box, kDtSingleLine | kDtVCenter | kDtRight);
            int first = 999, last = -1;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 200; ++x)
                    if (c.bitmap.GetPixel(x, y) != kWhite) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            ASSERT_GE(last, 0);
            EXPECT_GE(last, box.right - 3);
            // Together with the check above, the last ink must lie in columns 147 to 149: close to
            // the edge, yet never on the exclusive column 150.
            EXPECT_LT(last, box.right);
            // A text wider than its rectangle is cut at the rectangle's left.
            const int extent = c.dc.GetTextExtent("word0 L0").cx;
            // Text that fits starts its own width before the right edge. Text that does not must
            // have ink within half a font height of the left edge: with width 20 and height 14, in
            // columns 130 to 136.
            if (extent <= width) {
                EXPECT_NEAR(first, box.right - extent, 2);
            } else {
                EXPECT_GE(first, box.left);
                EXPECT_LT(first, box.left + font.height / 2);
            }
        }
    }
}

TEST(Dc, JapaneseTextIsDrawn) {
    Canvas c(120, 40);
    // A negative height sets the size of the characters themselves, 20 pixels, rather than of the
    // line cell. Face name and label are both passed in code page 932.
    Font gothic{-20, 0, kWeightNormal, false, text::Utf8ToCp932("ＭＳ ゴシック")};
    c.dc.SelectFont(&gothic);
    c.dc.SetBkMode(BkMode::kTransparent);
    std::string label = text::Utf8ToCp932("笑い");
    c.dc.TextOut(5, 5, label);
    EXPECT_GT(c.CountNot(kWhite), 40);
    EXPECT_NEAR(c.dc.GetTextExtent(label).cx, 40, 2);  // two full-width characters of 20 px
}

TEST(Dc, BitBltCopiesAndClipsToBothSurfaces) {
    Canvas src(50, 50);
    src.dc.SelectPen(&kBlack1);
    src.dc.SelectBrush(&kRedBrush);
    src.dc.Rectangle(0, 0, 50, 50);
    Canvas dst(30, 30);
    // The request for 100 x 100 pixels is cut to the 20 x 20 that remain on the target, and a
    // clipped copy still returns true. Pixel (29, 29) comes from (19, 19) of the source, inside
    // its frame.
    EXPECT_TRUE(dst.dc.BitBlt(10, 10, 100, 100, src.dc, 0, 0));
    EXPECT_EQ(dst.bitmap.GetPixel(9, 9), kWhite);
    EXPECT_EQ(dst.bitmap.GetPixel(10, 10), kBlack);
    EXPECT_EQ(dst.bitmap.GetPixel(29, 29), kRed);
    // The five columns left of the target are dropped and the source moves along with them: target
    // (0, 0) takes source (45, 40), and target (4, 9) takes source (49, 49).
    EXPECT_TRUE(dst.dc.BitBlt(-5, 0, 10, 10, src.dc, 40, 40));  // negative destination
    EXPECT_EQ(dst.bitmap.GetPixel(0, 0), kRed);
    EXPECT_EQ(dst.bitmap.GetPixel(4, 9), kBlack);  // source column 49 is the frame
    // A context with no bitmap selected has nothing to copy from, so the call returns false.
    Dc empty;
    EXPECT_FALSE(dst.dc.BitBlt(0, 0, 5, 5, empty, 0, 0));
}

TEST(Dc, ScanLineWriterSetsWholeRows) {
    Canvas c(16, 4);
    Pixel* row = c.dc.ScanLine(2);
    ASSERT_NE(row, nullptr);
    for (int x = 0; x < 16; ++x) row[x] = PixelOf(Rgb(x * 16, 0, 0));
    EXPECT_EQ(c.bitmap.GetPixel(15, 2), Rgb(240, 0, 0));
    // Rows run from 0 to 3 here; a row outside the bitmap gives a null pointer, so callers with
    // unchecked rows must test for it.
    EXPECT_EQ(c.dc.ScanLine(4), nullptr);
}

TEST(Dc, DrawnHookReportsTheDrawnArea) {
    Canvas c(40, 40);
    Rect seen;
    // Set after the canvas has painted itself white, so that fill is not reported. The union
    // gathers the area even if one call reports in several pieces.
    c.dc.SetDrawnHook([&](const Rect& r) { seen = Union(seen, r); });
    c.dc.SelectPen(&kBlack1);
    c.dc.MoveTo(5, 7);
    c.dc.LineTo(15, 7);
    // The report includes the end point's column 15, which LineTo leaves undrawn, so it may be
    // slightly larger than what changed.
    EXPECT_EQ(seen, (Rect{5, 7, 16, 8}));
}

}  // namespace
}  // namespace kelvora::gdi

namespace kelvora::gdi {
namespace {

TEST(Fonts, WindowsFacesMapToTheInstalledOnes) {
    struct Case {
        const char* face;
        const char* family;
    } cases[] = {{"Courier", "Liberation Mono"},
                 {"Courier New", "Liberation Mono"},
                 {"Arial", "Liberation Sans"},
                 {"Times New Roman", "Liberation Serif"},
                 {"MS Gothic", "Noto Sans CJK JP"},
                 {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e",
                  "Noto Sans CJK JP"}};  // ＭＳ ゴシック
    for (const Case& c : cases) {
        EXPECT_EQ(FaceInUse(Font{16, 0, kWeightNormal, false, c.face}), c.family) << c.face;
    }
    std::string dialog = FaceInUse(Font{16, 0, kWeightNormal, false, "MS Shell Dlg"});
    EXPECT_FALSE(dialog.empty());
    // A face that is not known falls back to a default family, and the dialog face name resolves
    // to that same family.
    EXPECT_EQ(dialog, FaceInUse(Font{16, 0, kWeightNormal, false, "No Such Face"}));
}

}  // namespace
}  // namespace kelvora::gdi

namespace kelvora::gdi {
namespace {

TEST(DcText, WordBreakWrapsInsideTheRectangle) {
    Bitmap b(120, 80);
    Dc dc;
    dc.SelectBitmap(&b);
    dc.FillSolidRect(Rect{0, 0, 120, 80}, Rgb(255, 255, 255));
    Font arial{14, 0, kWeightNormal, false, "Arial"};
    dc.SelectFont(&arial);
    dc.SetBkMode(BkMode::kTransparent);
    Rect box{10, 4, 70, 76};
    // The box is 60 pixels wide, too narrow for three words on one line. The return value is the
    // height of all lines, so at least 28 means that the text did wrap.
    int h = dc.DrawText("Laugh Laugh Laugh", box, kDtCenter | kDtWordBreak | kDtEditControl);
    EXPECT_GE(h, 2 * 14);  // more than one line
    int inkOutside = 0, inkInside = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x) {
            bool ink = b.GetPixel(x, y) != Rgb(255, 255, 255);
            (box.Contains(x, y) ? inkInside : inkOutside) += ink;
        }
    }
    EXPECT_GT(inkInside, 50);
    EXPECT_EQ(inkOutside, 0);
}

TEST(DcShapes, WidePenOutlinesAreCentredOnTheFrame) {
    struct Case {
        int width;
        Rect outer;  // what the outline covers
    } cases[] = {{1, {10, 10, 20, 20}}, {2, {10, 10, 21, 21}}, {3, {9, 9, 21, 21}}};
    // The frame runs along columns 10 and 19. Width 3 adds one pixel on both sides and covers 9 to
    // 20; width 2 puts its extra pixel to the right and below, so it reaches 20 but not 9.
    for (const Case& k : cases) {
        Bitmap b(40, 40);
        Dc dc;
        dc.SelectBitmap(&b);
        dc.FillSolidRect(Rect{0, 0, 40, 40}, Rgb(255, 255, 255));
        Pen pen{PenStyle::kSolid, k.width, 0};
        Brush fill = SolidBrush(Rgb(0, 255, 0));
        dc.SelectPen(&pen);
        dc.SelectBrush(&fill);
        dc.Rectangle(10, 10, 20, 20);
        // Starts inside out, so the first black pixel sets all four sides. Right and bottom are
        // stored as one past the pixel, to match the exclusive edges of the expected rectangle.
        Rect seen{99, 99, -1, -1};
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                // The pen's colour 0 is black, while the fill is green and the ground white, so
                // this measures the outline alone.
                if (b.GetPixel(x, y) != 0) continue;
                seen = Rect{std::min(seen.left, x), std::min(seen.top, y),
                            std::max(seen.right, x + 1), std::max(seen.bottom, y + 1)};
            }
        }
        EXPECT_EQ(seen, k.outer) << k.width;
        EXPECT_EQ(b.GetPixel(15, 15), Rgb(0, 255, 0)) << k.width;
    }
}

TEST(DcShapes, NullPenShrinksTheFilledRectangleAndHollowFillDoesNothing) {
    Bitmap b(30, 30);
    Dc dc;
    dc.SelectBitmap(&b);
    dc.FillSolidRect(Rect{0, 0, 30, 30}, Rgb(255, 255, 255));
    Pen none{PenStyle::kNull, 1, 0};
    Brush red = SolidBrush(Rgb(255, 0, 0));
    dc.SelectPen(&none);
    dc.SelectBrush(&red);
    dc.Rectangle(5, 5, 15, 15);
    // Without an outline the fill stops one pixel earlier: it ends at 13, where a one-pixel pen
    // would have drawn its edge at 14.
    EXPECT_EQ(b.GetPixel(13, 13), Rgb(255, 0, 0));
    EXPECT_EQ(b.GetPixel(14, 14), Rgb(255, 255, 255));
    dc.FillRect(Rect{0, 0, 30, 30}, HollowBrush());
    EXPECT_EQ(b.GetPixel(0, 0), Rgb(255, 255, 255));
}

}  // namespace
}  // namespace kelvora::gdi
