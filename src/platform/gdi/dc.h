// A device context with the state of a Windows one, kept per context between
// calls: the selected pen, brush, font and bitmap (selecting returns the one
// selected before), text colour, background colour and mode, text alignment and
// raster operation. It draws into the bitmap selected into it, or, for a
// window's own context (ui::Window::ClientDc), into the window's front image,
// marking what it drew for repaint.
//
//   gdi::Dc dc;                                  // a memory context
//   dc.SelectBitmap(&backBuffer);
//   const gdi::Pen* oldPen = dc.SelectPen(&penBlack1);
//   const gdi::Brush* oldBrush = dc.SelectBrush(&brushRed);
//   dc.Rectangle(10, 10, 20, 20);                // x 10..19, y 10..19
//   dc.MoveTo(0, 0); dc.LineTo(50, 0);           // x 0..49: the end point is not set
//   dc.SetTextAlign(gdi::kTaLeft | gdi::kTaBaseline);
//   dc.TextOut(5, 40, "F0 (Hz)");                // text is Shift_JIS bytes
//   windowDc.BitBlt(30, 100, 800, 80, dc, 0, 0); // copy to the window
//   dc.SelectPen(oldPen); dc.SelectBrush(oldBrush);
//
// Pixel rules are Windows': LineTo leaves out its end point; Rectangle and
// Ellipse cover left..right-1 and top..bottom-1 with the outline in the pen and
// the inside in the brush; FillRect covers left..right-1. Everything is clipped
// to the surface. Text strings are Shift_JIS (code page 932) bytes, as the
// program holds them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/types.h"

namespace kelvora::gdi {

enum class BkMode { kTransparent = 1, kOpaque = 2 };

// Raster operations of pens and brushes: plain drawing, or the pen's colour
// XOR-ed into the surface (drawing the same thing twice restores the pixels).
enum class Rop2 { kCopyPen, kXorPen };

// Text alignment flags (combine one horizontal and one vertical).
constexpr int kTaLeft = 0;
constexpr int kTaRight = 2;
constexpr int kTaCenter = 6;
constexpr int kTaTop = 0;
constexpr int kTaBottom = 8;
constexpr int kTaBaseline = 24;

// DrawText format flags.
constexpr unsigned kDtLeft = 0x0;
constexpr unsigned kDtCenter = 0x1;
constexpr unsigned kDtRight = 0x2;
constexpr unsigned kDtVCenter = 0x4;  // with kDtSingleLine
constexpr unsigned kDtBottom = 0x8;   // with kDtSingleLine
constexpr unsigned kDtWordBreak = 0x10;
constexpr unsigned kDtSingleLine = 0x20;
constexpr unsigned kDtNoClip = 0x100;
constexpr unsigned kDtCalcRect = 0x400;      // only measures: the rectangle's bottom (and right
                                             // for a single line) is set to fit the text
constexpr unsigned kDtEditControl = 0x2000;  // accepted, no effect

struct TextMetrics {
    int height = 0;  // ascent + descent, pixels
    int ascent = 0;
    int descent = 0;
    int aveCharWidth = 0;
    int externalLeading = 0;
};

// The installed family a font is drawn with (UTF-8), for diagnostics and tests.
std::string FaceInUse(const Font& font);

// The pen, brush and font a context holds before anything is selected into it.
extern const Pen kStockBlackPen;      // solid, 1 px, black
extern const Brush kStockWhiteBrush;  // solid white
extern const Font kStockSystemFont;   // default sans, 16 px cell

class Dc {
  public:
    Dc();
    ~Dc();
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;

    // Selection. Each returns the object selected before (never nullptr: the stock
    // object at first) so that the caller can select it back. The context copies
    // the object's description when it is selected; nullptr selects nothing and
    // returns nullptr.
    Bitmap* SelectBitmap(Bitmap* bitmap);
    const Pen* SelectPen(const Pen* pen);
    const Brush* SelectBrush(const Brush* brush);
    const Font* SelectFont(const Font* font);
    const Pen& CurrentPen() const { return pen_; }
    const Brush& CurrentBrush() const { return brush_; }
    const Font& CurrentFont() const { return font_; }
    Bitmap* CurrentBitmap() const { return bitmap_; }

    // State setters return the previous value.
    Colour SetTextColour(Colour c);
    Colour SetBkColour(Colour c);
    BkMode SetBkMode(BkMode mode);
    int SetTextAlign(int flags);
    Rop2 SetRop2(Rop2 rop);
    Colour TextColour() const { return textColour_; }
    Colour BkColour() const { return bkColour_; }
    BkMode GetBkMode() const { return bkMode_; }
    int TextAlign() const { return textAlign_; }
    Rop2 GetRop2() const { return rop2_; }

    // Size of the surface (0 x 0 without one).
    int Width() const;
    int Height() const;

    // Lines with the current pen; the current position moves to the end point.
    Point MoveTo(int x, int y);  // returns the previous position
    void LineTo(int x, int y);
    Point CurrentPosition() const { return position_; }

    // Outline in the pen, inside in the brush. With a null pen the filled area is
    // one pixel smaller to the right and bottom, as on Windows.
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const Rect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    void Ellipse(int left, int top, int right, int bottom);
    void Ellipse(const Rect& r) { Ellipse(r.left, r.top, r.right, r.bottom); }

    // Fills without outline; neither uses the selected objects.
    void FillRect(const Rect& r, const Brush& brush);
    // Fills with a colour. Like Windows, this leaves the background colour set to c.
    void FillSolidRect(const Rect& r, Colour c);

    // Sets one pixel (ignoring the raster operation) and returns the colour set,
    // or kInvalidColour outside.
    Colour SetPixel(int x, int y, Colour c);
    Colour GetPixel(int x, int y) const;

    // Direct scan-line writer for panels that write every pixel: row y of the
    // surface (Width() pixels), nullptr outside. On a window, the row is marked
    // for repaint when it is handed out.
    Pixel* ScanLine(int y);

    // Text in the current font and text colour, placed by the text alignment; in
    // opaque mode the text's cell is first filled with the background colour.
    void TextOut(int x, int y, std::string_view text);
    // Text inside a rectangle by kDt* flags; returns the height of the text drawn.
    // With kDtCalcRect nothing is drawn and `rect` is adjusted.
    int DrawText(std::string_view text, Rect& rect, unsigned format);
    int DrawText(std::string_view text, const Rect& rect, unsigned format);
    // Width and height (ascent + descent) of a single line in the current font.
    Size GetTextExtent(std::string_view text) const;
    TextMetrics GetTextMetrics() const;

    // Copies a w x h block from (sx, sy) of `src` to (x, y) here, clipped to both
    // surfaces. False when either context has no surface.
    bool BitBlt(int x, int y, int w, int h, const Dc& src, int sx, int sy);

    // For the window layer: called with the rectangle of every drawing operation.
    void SetDrawnHook(std::function<void(const Rect&)> hook) { drawnHook_ = std::move(hook); }

  private:
    void Drawn(const Rect& r);
    void PenLine(int x0, int y0, int x1, int y1);
    void FillArea(const Rect& r, Colour c, bool xorMode);

    Bitmap* bitmap_ = nullptr;
    const Pen* penObject_ = &kStockBlackPen;
    const Brush* brushObject_ = &kStockWhiteBrush;
    const Font* fontObject_ = &kStockSystemFont;
    Pen pen_ = kStockBlackPen;
    Brush brush_ = kStockWhiteBrush;
    Font font_ = kStockSystemFont;
    Colour textColour_ = 0;
    Colour bkColour_ = Rgb(255, 255, 255);
    BkMode bkMode_ = BkMode::kOpaque;
    int textAlign_ = kTaLeft | kTaTop;
    Rop2 rop2_ = Rop2::kCopyPen;
    Point position_;
    int dotPhase_ = 0;  // position in the 3-on, 3-off pattern of a dotted pen
    std::function<void(const Rect&)> drawnHook_;
};

}  // namespace kelvora::gdi
