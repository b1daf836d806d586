#include "platform/gdi/dc.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gdi/qt_bridge.h"

namespace kelvora::gdi {

const Pen kStockBlackPen{PenStyle::kSolid, 1, 0};
const Brush kStockWhiteBrush{BrushStyle::kSolid, Rgb(255, 255, 255)};
const Font kStockSystemFont{16, 0, kWeightNormal, false, "System"};

namespace {

QColor ToQColor(Colour c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// Direct pixel access to an allocated RGB32 image.
struct PixelView {
    uchar* bits = nullptr;
    qsizetype stride = 0;
    int width = 0;
    int height = 0;

    explicit PixelView(QImage& image)
        : bits(image.bits()),
          stride(image.bytesPerLine()),
          width(image.width()),
          height(image.height()) {}
    Pixel& At(int x, int y) { return reinterpret_cast<Pixel*>(bits + y * stride)[x]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

int PenWidth(const Pen& pen) {
    return pen.width < 1 ? 1 : pen.width;
}

// The pixels text drawn in `cell` may reach: glyphs overhang their advance
// box a little, so the covered image reaches some pixels further.
Rect TextReach(const Rect& cell) {
    constexpr int kOverhang = 64;
    return Rect{cell.left - kOverhang, cell.top - kOverhang, cell.right + kOverhang,
                cell.bottom + kOverhang};
}

// An ellipse as the painter draws it: its size (right - left, bottom - top),
// the pen's width, whether it has an outline (dotted or not) and an inside.
struct EllipseShape {
    int width = 0;
    int height = 0;
    int penWidth = 1;
    bool outline = true;
    bool inside = false;
    bool dotted = false;
    bool operator==(const EllipseShape&) const = default;
};

// What an ellipse does to each pixel of an area.
enum : uint8_t { kUncovered = 0, kOutline = 1, kInside = 2 };

// Draws the ellipse whose Windows rectangle starts at (left, top) with a
// painter, in the given outline and inside colours.
void PaintEllipse(QPainter& painter, const EllipseShape& shape, int left, int top,
                  const QColor& penColour, const QColor& brushColour) {
    if (shape.outline) {
        QPen qpen(penColour, shape.penWidth);
        if (shape.penWidth == 1) qpen.setCosmetic(true);
        if (shape.dotted) qpen.setStyle(Qt::DotLine);
        painter.setPen(qpen);
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(shape.inside ? QBrush(brushColour) : QBrush(Qt::NoBrush));
    // A one-pixel outline of QRect(x, y, w, h) covers x..x+w, so the shape's
    // last column right-1 is x + (right - 1 - left).
    painter.drawEllipse(QRect(left, top, shape.width - 1, shape.height - 1));
}

// The pixels of `area` the ellipse at (left, top) covers, row by row: the
// painter draws the outline in red and the inside in green into a mask.
std::vector<uint8_t> CoverOf(const EllipseShape& shape, int left, int top, const Rect& area) {
    QImage mask(area.Width(), area.Height(), QImage::Format_RGB32);
    mask.fill(Qt::black);
    {
        QPainter painter(&mask);
        painter.translate(-area.left, -area.top);
        PaintEllipse(painter, shape, left, top, QColor(255, 0, 0), QColor(0, 255, 0));
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(area.Width()) * area.Height(), kUncovered);
    for (int y = 0; y < mask.height(); ++y) {
        const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            uint8_t& kind = pixels[static_cast<size_t>(y) * area.Width() + x];
            if (qRed(m[x]) >= 128) {
                kind = kOutline;
            } else if (qGreen(m[x]) >= 128) {
                kind = kInside;
            }
        }
    }
    return pixels;
}

// The cover of an ellipse's whole bounds (the Windows rectangle grown by the
// pen's width on every side), made once per shape.
struct EllipseCover {
    EllipseShape shape;
    std::vector<uint8_t> pixels;
};

// The panels draw thousands of small dots and circles a paint, in a handful
// of shapes; opening a painter for each cost far more than its few pixels.
// With a one-pixel solid outline or none, the painter draws an ellipse on
// whole-pixel coordinates in integer steps, so its pixels do not depend on
// where it lies: each such shape is drawn once at the origin and its cover
// copied to every place it is drawn (tested against the painter drawing in
// place). Wider outlines are stroked in floating point, whose rounding
// differs from place to place, and dotted ones lay their pattern along the
// outline: those and large shapes are drawn in place. One set of covers per
// thread keeps drawing on several threads free of locks.
constexpr int kCoveredSide = 32;       // pixels, the largest side drawn from a cover
constexpr size_t kCoveredShapes = 64;  // covers kept per thread

const EllipseCover* SmallEllipseCover(const EllipseShape& shape) {
    const bool integerSteps = !shape.outline || (shape.penWidth == 1 && !shape.dotted);
    if (!integerSteps || shape.width > kCoveredSide || shape.height > kCoveredSide) {
        return nullptr;
    }
    thread_local std::vector<EllipseCover> covers;
    for (const EllipseCover& c : covers) {
        if (c.shape == shape) return &c;
    }
    if (covers.size() >= kCoveredShapes) covers.clear();
    const int w = shape.penWidth;
    const Rect bounds{0, 0, shape.width + 2 * w, shape.height + 2 * w};
    covers.push_back(EllipseCover{shape, CoverOf(shape, w, w, bounds)});
    return &covers.back();
}

// Writes a cover of `area` (row by row, area.Width() a row) into the bitmap,
// clipped to it: outline pixels in the outline colour, inside ones in the
// inside colour, or each XOR-ed with its colour.
void PutCover(Bitmap& bitmap, const uint8_t* pixels, const Rect& area, Colour outline,
              Colour inside, bool xorMode) {
    QImage& image = ImageOf(bitmap, area);
    const Rect clipped = Intersect(area, Rect{0, 0, bitmap.Width(), bitmap.Height()});
    if (clipped.IsEmpty()) return;
    PixelView view(image);
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        const uint8_t* m = pixels + static_cast<size_t>(y - area.top) * area.Width();
        for (int x = clipped.left; x < clipped.right; ++x) {
            const uint8_t kind = m[x - area.left];
            if (kind == kUncovered) continue;
            const Colour c = (kind == kOutline ? outline : inside) & 0xFFFFFF;
            Pixel& p = view.At(x, y);
            p = xorMode ? (p ^ c) : PixelOf(c);
        }
    }
}

}  // namespace

Dc::Dc() = default;
Dc::~Dc() = default;

Bitmap* Dc::SelectBitmap(Bitmap* bitmap) {
    Bitmap* old = bitmap_;
    bitmap_ = bitmap;
    return old;
}

const Pen* Dc::SelectPen(const Pen* pen) {
    if (pen == nullptr) return nullptr;
    const Pen* old = penObject_;
    penObject_ = pen;
    pen_ = *pen;
    return old;
}

const Brush* Dc::SelectBrush(const Brush* brush) {
    if (brush == nullptr) return nullptr;
    const Brush* old = brushObject_;
    brushObject_ = brush;
    brush_ = *brush;
    return old;
}

const Font* Dc::SelectFont(const Font* font) {
    if (font == nullptr) return nullptr;
    const Font* old = fontObject_;
    fontObject_ = font;
    font_ = *font;
    return old;
}

Colour Dc::SetTextColour(Colour c) {
    return std::exchange(textColour_, c & 0xFFFFFF);
}
Colour Dc::SetBkColour(Colour c) {
    return std::exchange(bkColour_, c & 0xFFFFFF);
}
BkMode Dc::SetBkMode(BkMode mode) {
    return std::exchange(bkMode_, mode);
}
int Dc::SetTextAlign(int flags) {
    return std::exchange(textAlign_, flags);
}
Rop2 Dc::SetRop2(Rop2 rop) {
    return std::exchange(rop2_, rop);
}

int Dc::Width() const {
    return bitmap_ != nullptr ? bitmap_->Width() : 0;
}
int Dc::Height() const {
    return bitmap_ != nullptr ? bitmap_->Height() : 0;
}

void Dc::Drawn(const Rect& r) {
    if (!drawnHook_) return;
    Rect clipped = Intersect(r, Rect{0, 0, Width(), Height()});
    if (!clipped.IsEmpty()) drawnHook_(clipped);
}

Point Dc::MoveTo(int x, int y) {
    Point old = position_;
    position_ = Point{x, y};
    dotPhase_ = 0;
    return old;
}

void Dc::LineTo(int x, int y) {
    int x0 = position_.x;
    int y0 = position_.y;
    position_ = Point{x, y};
    if (bitmap_ == nullptr || !bitmap_->IsCreated() || pen_.style == PenStyle::kNull) return;
    PenLine(x0, y0, x, y);
}

void Dc::PenLine(int x0, int y0, int x1, int y1) {
    int w = PenWidth(pen_);
    if (w == 1 || pen_.style == PenStyle::kDot) {
        // Bresenham from the start point up to, not including, the end point.
        QImage& image = ImageOf(*bitmap_, Rect{std::min(x0, x1), std::min(y0, y1),
                                               std::max(x0, x1) + 1, std::max(y0, y1) + 1});
        PixelView view(image);
        int dx = std::abs(x1 - x0);
        int dy = std::abs(y1 - y0);
        int sx = x0 < x1 ? 1 : -1;
        int sy = y0 < y1 ? 1 : -1;
        int err = dx - dy;
        int steps = std::max(dx, dy);
        int x = x0;
        int y = y0;
        bool xorMode = rop2_ == Rop2::kXorPen;
        for (int i = 0; i < steps; ++i) {
            bool on = true;
            if (pen_.style == PenStyle::kDot) {
                on = dotPhase_ < 3;
                dotPhase_ = (dotPhase_ + 1) % 6;
            }
            if (view.Inside(x, y)) {
                Colour c = on ? pen_.colour : bkColour_;
                if (on || bkMode_ == BkMode::kOpaque) {
                    Pixel& p = view.At(x, y);
                    p = xorMode ? (p ^ (c & 0xFFFFFF)) : PixelOf(c);
                }
            }
            int e2 = 2 * err;
            if (e2 > -dy) {
                err -= dy;
                x += sx;
            }
            if (e2 < dx) {
                err += dx;
                y += sy;
            }
        }
        Drawn(Rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1});
        return;
    }
    // Wide pens are geometric: round caps at both ends, end point included.
    Rect bounds{std::min(x0, x1) - w, std::min(y0, y1) - w, std::max(x0, x1) + w + 1,
                std::max(y0, y1) + w + 1};
    QPen qpen(ToQColor(pen_.colour), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (rop2_ == Rop2::kCopyPen) {
        QPainter painter(&ImageOf(*bitmap_, bounds));
        painter.setPen(qpen);
        painter.drawLine(QPoint(x0, y0), QPoint(x1, y1));
    } else {
        // XOR: paint the stroke into a mask and flip each covered pixel once.
        Rect area = Intersect(bounds, Rect{0, 0, Width(), Height()});
        if (area.IsEmpty()) return;
        QImage mask(area.Width(), area.Height(), QImage::Format_Grayscale8);
        mask.fill(0);
        {
            QPainter painter(&mask);
            qpen.setColor(Qt::white);
            painter.setPen(qpen);
            painter.translate(-area.left, -area.top);
            painter.drawLine(QPoint(x0, y0), QPoint(x1, y1));
        }
        PixelView view(ImageOf(*bitmap_, area));
        for (int yy = 0; yy < mask.height(); ++yy) {
            const uchar* m = mask.constScanLine(yy);
            for (int xx = 0; xx < mask.width(); ++xx) {
                if (m[xx] >= 128)
                    view.At(area.left + xx, area.top + yy) ^= (pen_.colour & 0xFFFFFF);
            }
        }
    }
    Drawn(bounds);
}

// Fills a rectangle with a colour, copying or XOR-ing, clipped to the surface.
void Dc::FillArea(const Rect& r, Colour c, bool xorMode) {
    if (bitmap_ == nullptr || !bitmap_->IsCreated()) return;
    Rect area = Intersect(r, Rect{0, 0, Width(), Height()});
    if (area.IsEmpty()) return;
    PixelView view(ImageOf(*bitmap_, area));
    Pixel value = PixelOf(c);
    for (int y = area.top; y < area.bottom; ++y) {
        Pixel* row = &view.At(area.left, y);
        if (xorMode) {
            for (int x = 0; x < area.Width(); ++x) row[x] ^= (c & 0xFFFFFF);
        } else {
            std::fill_n(row, area.Width(), value);
        }
    }
    Drawn(area);
}

void Dc::Rectangle(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    bool fill = brush_.style == BrushStyle::kSolid;
    bool xorMode = rop2_ == Rop2::kXorPen;
    if (pen_.style == PenStyle::kNull) {
        if (fill) FillArea(Rect{left, top, right - 1, bottom - 1}, brush_.colour, xorMode);
        return;
    }
    int w = PenWidth(pen_);
    // The outline is w pixels thick, centred on the one-pixel frame of the shape.
    Rect outer{left - (w - 1) / 2, top - (w - 1) / 2, right + w / 2, bottom + w / 2};
    Rect inner{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
    if (fill && !inner.IsEmpty()) FillArea(inner, brush_.colour, xorMode);
    if (pen_.style == PenStyle::kDot) {
        Point saved = position_;
        MoveTo(left, top);
        LineTo(right - 1, top);
        LineTo(right - 1, bottom - 1);
        LineTo(left, bottom - 1);
        LineTo(left, top);
        position_ = saved;
        return;
    }
    Colour c = pen_.colour;
    if (inner.IsEmpty()) {
        FillArea(outer, c, xorMode);
        return;
    }
    FillArea(Rect{outer.left, outer.top, outer.right, inner.top}, c, xorMode);
    FillArea(Rect{outer.left, inner.bottom, outer.right, outer.bottom}, c, xorMode);
    FillArea(Rect{outer.left, inner.top, inner.left, inner.bottom}, c, xorMode);
    FillArea(Rect{inner.right, inner.top, outer.right, inner.bottom}, c, xorMode);
}

void Dc::Ellipse(int left, int top, int right, int bottom) {
    if (bitmap_ == nullptr || !bitmap_->IsCreated()) return;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1) return;
    const EllipseShape shape{right - left,
                             bottom - top,
                             PenWidth(pen_),
                             pen_.style != PenStyle::kNull,
                             brush_.style == BrushStyle::kSolid,
                             pen_.style == PenStyle::kDot};
    const int w = shape.penWidth;
    Rect bounds{left - w, top - w, right + w, bottom + w};
    const bool xorMode = rop2_ == Rop2::kXorPen;
    if (const EllipseCover* cover = SmallEllipseCover(shape)) {
        PutCover(*bitmap_, cover->pixels.data(), bounds, pen_.colour, brush_.colour, xorMode);
    } else if (!xorMode) {
        QPainter painter(&ImageOf(*bitmap_, bounds));
        PaintEllipse(painter, shape, left, top, ToQColor(pen_.colour), ToQColor(brush_.colour));
    } else {
        Rect area = Intersect(bounds, Rect{0, 0, Width(), Height()});
        if (area.IsEmpty()) return;
        const std::vector<uint8_t> pixels = CoverOf(shape, left, top, area);
        PutCover(*bitmap_, pixels.data(), area, pen_.colour, brush_.colour, true);
    }
    Drawn(bounds);
}

void Dc::FillRect(const Rect& r, const Brush& brush) {
    if (brush.style != BrushStyle::kSolid) return;
    FillArea(r, brush.colour, false);
}

void Dc::FillSolidRect(const Rect& r, Colour c) {
    SetBkColour(c);
    FillArea(r, c, false);
}

Colour Dc::SetPixel(int x, int y, Colour c) {
    if (bitmap_ == nullptr || x < 0 || y < 0 || x >= Width() || y >= Height()) {
        return kInvalidColour;
    }
    reinterpret_cast<Pixel*>(ImageOf(*bitmap_, Rect{x, y, x + 1, y + 1}).scanLine(y))[x] =
        PixelOf(c);
    Drawn(Rect{x, y, x + 1, y + 1});
    return c & 0xFFFFFF;
}

Colour Dc::GetPixel(int x, int y) const {
    return bitmap_ != nullptr ? bitmap_->GetPixel(x, y) : kInvalidColour;
}

Pixel* Dc::ScanLine(int y) {
    if (bitmap_ == nullptr) return nullptr;
    Pixel* row = bitmap_->ScanLine(y);
    if (row != nullptr) Drawn(Rect{0, y, Width(), y + 1});
    return row;
}

Size Dc::GetTextExtent(std::string_view text) const {
    const ResolvedFont& f = Resolve(font_);
    QFontMetrics m(f.font);
    return Size{m.horizontalAdvance(FromCp932(text)), f.ascent + f.descent};
}

TextMetrics Dc::GetTextMetrics() const {
    const ResolvedFont& f = Resolve(font_);
    return TextMetrics{f.ascent + f.descent, f.ascent, f.descent, f.aveCharWidth,
                       f.externalLeading};
}

void Dc::TextOut(int x, int y, std::string_view text) {
    if (bitmap_ == nullptr || !bitmap_->IsCreated() || text.empty()) return;
    const ResolvedFont& f = Resolve(font_);
    QString s = FromCp932(text);
    QFontMetrics m(f.font);
    int width = m.horizontalAdvance(s);
    int height = f.ascent + f.descent;
    int left = x;
    int horizontal = textAlign_ & kTaCenter;
    if (horizontal == kTaCenter) {
        left = x - width / 2;
    } else if (horizontal == kTaRight) {
        left = x - width;
    }
    int baseline = y + f.ascent;
    if ((textAlign_ & kTaBaseline) == kTaBaseline) {
        baseline = y;
    } else if ((textAlign_ & kTaBottom) == kTaBottom) {
        baseline = y - f.descent;
    }
    Rect cell{left, baseline - f.ascent, left + width, baseline - f.ascent + height};
    if (bkMode_ == BkMode::kOpaque) FillArea(cell, bkColour_, false);
    {
        QPainter painter(&ImageOf(*bitmap_, TextReach(cell)));
        painter.setFont(f.font);
        painter.setPen(ToQColor(textColour_));
        painter.drawText(QPoint(left, baseline), s);
    }
    Drawn(cell);
}

int Dc::DrawText(std::string_view text, const Rect& rect, unsigned format) {
    Rect copy = rect;
    return DrawText(text, copy, format & ~kDtCalcRect);
}

int Dc::DrawText(std::string_view text, Rect& rect, unsigned format) {
    const ResolvedFont& f = Resolve(font_);
    QString s = FromCp932(text);
    QFontMetrics m(f.font);
    int lineHeight = f.ascent + f.descent;
    bool single = (format & kDtSingleLine) != 0;
    if (single) s.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    int hAlign = Qt::AlignLeft;
    if (format & kDtCenter) hAlign = Qt::AlignHCenter;
    if (format & kDtRight) hAlign = Qt::AlignRight;
    QRect box(rect.left, rect.top, rect.Width(), rect.Height());

    // Where the text goes and how much room it takes.
    QRect textRect;
    int textFlags = hAlign;
    if (single) {
        int width = m.horizontalAdvance(s);
        int left = rect.left;
        if (format & kDtCenter) left = rect.left + (rect.Width() - width) / 2;
        if (format & kDtRight) left = rect.right - width;
        int top = rect.top;
        if (format & kDtVCenter) top = rect.top + (rect.Height() - lineHeight) / 2;
        if (format & kDtBottom) top = rect.bottom - lineHeight;
        textRect = QRect(left, top, width, lineHeight);
    } else {
        textFlags |= Qt::AlignTop | ((format & kDtWordBreak) ? Qt::TextWordWrap : 0);
        QRect bounding = m.boundingRect(
            QRect(rect.left, rect.top, std::max(rect.Width(), 1), 100000), textFlags, s);
        textRect = QRect(bounding.left(), rect.top, bounding.width(), bounding.height());
    }
    if (format & kDtCalcRect) {
        if (single) rect.right = rect.left + textRect.width();
        rect.bottom = rect.top + textRect.height();
        return textRect.height();
    }
    if (bitmap_ == nullptr || !bitmap_->IsCreated() || s.isEmpty()) return textRect.height();
    Rect cell{textRect.left(), textRect.top(), textRect.left() + textRect.width(),
              textRect.top() + textRect.height()};
    bool clip = (format & kDtNoClip) == 0;
    if (clip) cell = Intersect(cell, rect);
    if (bkMode_ == BkMode::kOpaque) FillArea(cell, bkColour_, false);
    {
        // Unclipped wrapped text may run below its measured box.
        QPainter painter(&ImageOf(
            *bitmap_, clip ? TextReach(Union(cell, rect)) : Rect{0, 0, Width(), Height()}));
        if (clip) painter.setClipRect(box);
        painter.setFont(f.font);
        painter.setPen(ToQColor(textColour_));
        if (single) {
            painter.drawText(QPoint(textRect.left(), textRect.top() + f.ascent), s);
        } else {
            painter.drawText(QRect(rect.left, rect.top, std::max(rect.Width(), 1),
                                   clip ? std::max(rect.Height(), 1) : 100000),
                             textFlags, s);
        }
    }
    Drawn(cell);
    return textRect.height();
}

bool Dc::BitBlt(int x, int y, int w, int h, const Dc& src, int sx, int sy) {
    if (bitmap_ == nullptr || !bitmap_->IsCreated() || src.bitmap_ == nullptr ||
        !src.bitmap_->IsCreated()) {
        return false;
    }
    // Clip the source block to the source, then the destination to the destination.
    if (sx < 0) {
        x -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        y -= sy;
        h += sy;
        sy = 0;
    }
    w = std::min(w, src.Width() - sx);
    h = std::min(h, src.Height() - sy);
    if (x < 0) {
        sx -= x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        sy -= y;
        h += y;
        y = 0;
    }
    w = std::min(w, Width() - x);
    h = std::min(h, Height() - y);
    if (w <= 0 || h <= 0) return true;
    if (!src.bitmap_->IsAllocated()) {
        FillArea(RectAt(x, y, w, h), 0, false);  // a never drawn bitmap is black
        return true;
    }
    // The source first: with the same bitmap, the destination's growth keeps it.
    ImageOf(*src.bitmap_, RectAt(sx, sy, w, h));
    QImage& dst = ImageOf(*bitmap_, RectAt(x, y, w, h));
    const QImage& from = src.bitmap_->impl()->image;
    bool same = src.bitmap_ == bitmap_;
    // Rows in an order that never reads a row already overwritten.
    bool upwards = same && y > sy;
    uchar* dstBits = dst.bits();
    const uchar* srcBits = same ? dstBits : from.constBits();
    qsizetype dstStride = dst.bytesPerLine();
    qsizetype srcStride = from.bytesPerLine();
    for (int i = 0; i < h; ++i) {
        int row = upwards ? h - 1 - i : i;
        std::memmove(dstBits + (y + row) * dstStride + x * 4,
                     srcBits + (sy + row) * srcStride + sx * 4, static_cast<size_t>(w) * 4);
    }
    Drawn(RectAt(x, y, w, h));
    return true;
}

}  // namespace kelvora::gdi
