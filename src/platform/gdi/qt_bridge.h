// Internal to platform/gdi and platform/ui: the Qt objects behind the layer's
// plain types. Only .cpp files of these two folders include this header.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <string>
#include <string_view>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/types.h"

namespace kelvora::gdi {

// The image may be smaller than the bitmap: it covers the pixels drawn so far
// from the top left corner, and everything outside it is black.
struct Bitmap::Impl {
    int width = 0;
    int height = 0;
    QImage image;  // Format_RGB32, null until the first write
};

// The bitmap's whole image, allocated (black) on first use. The bitmap must be created.
QImage& ImageOf(Bitmap& bitmap);

// The bitmap's image covering at least `area` (clipped to the bitmap), grown
// from the top left corner in steps of some hundred pixels and black where new:
// a 4096 x 4096 back buffer into which a panel of 1280 x 200 draws takes a
// few megabytes instead of 64. Drawing must stay inside `area`.
QImage& ImageOf(Bitmap& bitmap, const Rect& area);

// A copy of the whole bitmap as an image (black where never drawn).
QImage WholeImage(const Bitmap& bitmap);

// A font resolved to an installed face, with its metrics in pixels.
struct ResolvedFont {
    QFont font;
    int ascent = 0;
    int descent = 0;
    int aveCharWidth = 0;
    int externalLeading = 0;
};
const ResolvedFont& Resolve(const Font& font);

// The families a Windows face name maps to, most wanted first.
QStringList FamiliesFor(const std::string& faceUtf8);

// Text at the window's edge: Shift_JIS bytes <-> Qt strings.
QString FromCp932(std::string_view cp932);
std::string ToCp932(const QString& text);

// 96 dots per inch, the resolution Windows lays out pixel fonts with.
constexpr int kDotsPerMeter = 3780;

}  // namespace kelvora::gdi

namespace kelvora::ui {

// Starts the Qt application once (on the calling thread, which becomes the
// window's thread), falling back to the offscreen platform when there is no
// display, and sets LC_NUMERIC back to "C" afterwards. Safe to call again.
void EnsureQt();

// True once EnsureQt has run.
bool QtStarted();

// True when windows can be seen and answered by a person (not the offscreen or
// minimal platform). Starts nothing.
bool HasInteractiveDisplay();

}  // namespace kelvora::ui
