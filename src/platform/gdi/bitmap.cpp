/*
 * Keeps a bitmap's logical size apart from the QImage that holds its pixels, so the image can be
 * absent or smaller than the size. Create only records a size; Resize and ScanLine obtain storage
 * through ImageOf, while reads outside the image give black. Saving and resizing go through
 * WholeImage instead of the partial image. The rectangle helpers serve clipping and merging of
 * areas.
 */
#include "platform/gdi/bitmap.h"

#include <QPainter>
#include <algorithm>

#include "platform/gdi/qt_bridge.h"

namespace kelvora::gdi {

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Disjoint inputs give crossed edges: spans 0..10 and 20..30 yield left 20, right 10.
    // Returning a zero rectangle keeps these from callers.
    if (r.IsEmpty()) return Rect{};
    return r;
}

Rect Union(const Rect& a, const Rect& b) {
    // An empty operand is skipped because its coordinates would still stretch the result, a zero
    // rectangle pulling it to the origin.
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

Bitmap::Bitmap() : impl_(std::make_unique<Impl>()) {}

Bitmap::Bitmap(int width, int height) : Bitmap() {
    Create(width, height);
}

Bitmap::~Bitmap() = default;
// Moving leaves the source with a null impl_, hence the null tests in the methods below.
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;

bool Bitmap::Create(int width, int height) {
    if (!impl_) impl_ = std::make_unique<Impl>();
    // Dropped before the range check, so a refused size loses the old pixels too.
    impl_->image = QImage();
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        impl_->width = impl_->height = 0;
        return false;
    }
    impl_->width = width;
    impl_->height = height;
    return true;
}

void Bitmap::Resize(int width, int height, Colour fill) {
    if (!impl_) impl_ = std::make_unique<Impl>();
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == impl_->width && height == impl_->height) return;
    // The old image holds the pixels drawn so far, which may cover less than
    // the old size: the rest of the old size stays black.
    QImage old = impl_->image.isNull() ? QImage() : WholeImage(*this);
    int oldW = impl_->width;
    int oldH = impl_->height;
    impl_->width = width;
    impl_->height = height;
    impl_->image = QImage();
    if (width == 0 || height == 0) return;
    QImage& image = ImageOf(*this);
    image.fill(PixelOf(fill));
    if (!old.isNull()) {
        // Only the overlap is copied: from 100 x 50 to 80 x 60, 80 pixels of 50 rows, and rows
        // 50..59 keep the fill.
        int w = std::min(oldW, width);
        int h = std::min(oldH, height);
        for (int y = 0; y < h; ++y) {
            std::copy_n(reinterpret_cast<const Pixel*>(old.constScanLine(y)), w,
                        reinterpret_cast<Pixel*>(image.scanLine(y)));
        }
    }
}

void Bitmap::Release() {
    if (!impl_) return;
    impl_->image = QImage();
    impl_->width = impl_->height = 0;
}

int Bitmap::Width() const {
    return impl_ ? impl_->width : 0;
}
int Bitmap::Height() const {
    return impl_ ? impl_->height : 0;
}
bool Bitmap::IsAllocated() const {
    return impl_ && !impl_->image.isNull();
}

Colour Bitmap::GetPixel(int x, int y) const {
    if (!impl_ || x < 0 || y < 0 || x >= impl_->width || y >= impl_->height) return kInvalidColour;
    // Black where nothing was drawn.
    if (x >= impl_->image.width() || y >= impl_->image.height()) return 0;
    return ColourOf(reinterpret_cast<const Pixel*>(impl_->image.constScanLine(y))[x]);
}

Pixel* Bitmap::ScanLine(int y) {
    if (!impl_ || y < 0 || y >= impl_->height) return nullptr;
    return reinterpret_cast<Pixel*>(ImageOf(*this, Rect{0, y, impl_->width, y + 1}).scanLine(y));
}

bool Bitmap::SavePng(const std::string& path) const {
    if (!impl_ || impl_->width == 0) return false;
    return WholeImage(*this).save(QString::fromStdString(path), "PNG");
}

bool Bitmap::LoadPng(const std::string& path) {
    QImage image;
    if (!image.load(QString::fromStdString(path), "PNG") || image.isNull()) return false;
    if (!impl_) impl_ = std::make_unique<Impl>();
    // Rows are read elsewhere as 32-bit Pixel values, so any other PNG format must be converted
    // first.
    impl_->image = image.convertToFormat(QImage::Format_RGB32);
    impl_->width = image.width();
    impl_->height = image.height();
    return true;
}

}  // namespace kelvora::gdi
