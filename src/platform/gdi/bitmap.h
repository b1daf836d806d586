// A 24-bit colour bitmap of up to 4096 x 4096 pixels, the surface behind a
// memory device context. Its pixels are allocated on first use (drawing, a
// scan-line write or a pixel write), so a back buffer that is never drawn into
// costs no memory; until then it reads as black, as a new Windows DIB does.
//
//   gdi::Bitmap back(4096, 4096);          // nothing allocated yet
//   gdi::Dc dc;  dc.SelectBitmap(&back);
//   dc.FillSolidRect({0, 0, 100, 80}, gdi::Rgb(255, 255, 255));   // allocates
//   gdi::Pixel* row = back.ScanLine(10);   // direct writer: row[x] = gdi::PixelOf(c)
//   back.SavePng("/tmp/panel.png");
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/types.h"

namespace kelvora::gdi {

class Bitmap {
  public:
    static constexpr int kMaxSide = 4096;

    Bitmap();
    // Same as Create(width, height).
    Bitmap(int width, int height);
    ~Bitmap();
    Bitmap(Bitmap&&) noexcept;
    Bitmap& operator=(Bitmap&&) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Gives the bitmap a size of 1..kMaxSide in each direction and drops any
    // pixels it held. False (and no size) outside that range.
    bool Create(int width, int height);

    // Changes the size keeping the pixels that stay inside; new pixels take
    // `fill`. Used for window front images, which may be larger than kMaxSide.
    void Resize(int width, int height, Colour fill);

    // Frees the pixels and the size.
    void Release();

    int Width() const;
    int Height() const;
    bool IsCreated() const { return Width() > 0; }
    bool IsAllocated() const;

    // The colour at (x, y); kInvalidColour outside. Never allocates.
    Colour GetPixel(int x, int y) const;

    // Row y of Width() pixels (0xFFRRGGBB), allocating on first use; nullptr for a
    // row outside the bitmap. The pointer stays valid until the bitmap is
    // re-created, resized or released.
    Pixel* ScanLine(int y);

    // Saves the pixels as a PNG file (black when never drawn). False on failure.
    bool SavePng(const std::string& path) const;
    // Replaces size and pixels with those of a PNG file (of any size, as a
    // window's picture may be). False, and the bitmap unchanged, when the file
    // cannot be read as a PNG image.
    bool LoadPng(const std::string& path);

    // For the layer's own code (a QImage behind it); nullptr when not created.
    struct Impl;
    Impl* impl() const { return impl_.get(); }

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelvora::gdi
