// Plain value types of the drawing layer: colours, points, rectangles and the
// descriptions of pens, brushes and fonts. Nothing here touches the window
// system, so these objects may be globals built by static construction (the
// program's palette of pens and brushes is).
//
//   const gdi::Pen penRed2{gdi::PenStyle::kSolid, 2, gdi::Rgb(255, 0, 0)};
//   const gdi::Brush brushWhite = gdi::SolidBrush(gdi::Rgb(255, 255, 255));
//   gdi::Font courier{12, 5, gdi::kWeightNormal, false, "Courier"};
//   dc.SelectPen(&penRed2); dc.SelectFont(&courier);
//
// Rectangles follow Windows: right and bottom are one past the last pixel.
#pragma once

#include <cstdint>
#include <string>

namespace kelvora::gdi {

// A colour as 0x00RRGGBB. Build it with Rgb(); read it with RedOf/GreenOf/BlueOf.
using Colour = std::uint32_t;

constexpr Colour Rgb(int r, int g, int b) {
    return (static_cast<Colour>(r & 0xFF) << 16) | (static_cast<Colour>(g & 0xFF) << 8) |
           static_cast<Colour>(b & 0xFF);
}
constexpr int RedOf(Colour c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
constexpr int GreenOf(Colour c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(Colour c) {
    return static_cast<int>(c & 0xFF);
}

// Returned by pixel reads outside a surface.
constexpr Colour kInvalidColour = 0xFFFFFFFFu;

// A pixel as stored in a bitmap's scan line (0xFFRRGGBB: the top byte is always 0xFF).
using Pixel = std::uint32_t;
constexpr Pixel PixelOf(Colour c) {
    return 0xFF000000u | (c & 0x00FFFFFFu);
}
constexpr Colour ColourOf(Pixel p) {
    return p & 0x00FFFFFFu;
}

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;   // one past the last column
    int bottom = 0;  // one past the last row

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle of `width` x `height` pixels at (x, y).
constexpr Rect RectAt(int x, int y, int width, int height) {
    return Rect{x, y, x + width, y + height};
}

// Intersection; empty (all zero) when the two do not overlap.
Rect Intersect(const Rect& a, const Rect& b);

// Smallest rectangle holding both; an empty rectangle adds nothing.
Rect Union(const Rect& a, const Rect& b);

enum class PenStyle {
    kSolid,  // continuous line
    kDot,    // 1 px wide dotted line: 3 pixels on, 3 off; the gaps take the background colour
             // when the background mode is opaque
    kNull,   // draws nothing (shapes lose their outline)
};

struct Pen {
    PenStyle style = PenStyle::kSolid;
    int width = 1;  // pixels, 1 to 5 in practice; 0 means 1
    Colour colour = 0;
    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle {
    kSolid,
    kHollow,  // fills nothing: shapes drawn with it are outlines only
};

struct Brush {
    BrushStyle style = BrushStyle::kSolid;
    Colour colour = 0;
    friend bool operator==(const Brush&, const Brush&) = default;
};

constexpr Brush SolidBrush(Colour c) {
    return Brush{BrushStyle::kSolid, c};
}
constexpr Brush HollowBrush() {
    return Brush{BrushStyle::kHollow, 0};
}

constexpr int kWeightNormal = 400;
constexpr int kWeightBold = 700;

// A font described as Windows describes one. `height` > 0 is the cell height
// (ascent + descent) in pixels, < 0 the character height without internal
// leading, 0 a default of 16; `width` is the average character width in pixels,
// 0 for the face's own proportions. `face` is a Windows face name in Shift_JIS;
// Courier maps to Liberation Mono, Arial to Liberation Sans, Times New Roman to
// Liberation Serif, "MS Shell Dlg" and unknown faces to the default sans, and
// Japanese faces to Noto Sans CJK JP, which also serves every Japanese glyph.
struct Font {
    int height = 0;
    int width = 0;
    int weight = kWeightNormal;  // 100 to 900: 400 normal, 700 bold
    bool italic = false;
    std::string face;
    friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace kelvora::gdi
