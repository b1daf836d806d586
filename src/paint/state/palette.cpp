/*
 * Defines the shared pens and brushes as constants, each pen by style, width and colour and each
 * brush by colour alone. Including the header matters for linkage: a const object at namespace
 * scope is private to its source file unless an earlier extern declaration says otherwise. A new
 * entry therefore needs its extern line in the header too, or other files fail to link. Since
 * constinit rejects an initialiser that needs run-time code, Rgb, SolidBrush and the pen's
 * construction must stay usable in constant expressions.
 */
#include "paint/state/palette.h"

namespace kelvora {

using gdi::PenStyle;
using gdi::Rgb;

// Constant-initialised: no code runs to build them, whatever the order in which
// the program's libraries start.
constinit const gdi::Pen penBlack1{PenStyle::kSolid, 1, Rgb(0, 0, 0)};
constinit const gdi::Pen penBlack2{PenStyle::kSolid, 2, Rgb(0, 0, 0)};
constinit const gdi::Pen penBlack3{PenStyle::kSolid, 3, Rgb(0, 0, 0)};
constinit const gdi::Pen penWhite1{PenStyle::kSolid, 1, Rgb(255, 255, 255)};
constinit const gdi::Pen penRed1{PenStyle::kSolid, 1, Rgb(255, 0, 0)};
constinit const gdi::Pen penRed2{PenStyle::kSolid, 2, Rgb(255, 0, 0)};
constinit const gdi::Pen penRed3{PenStyle::kSolid, 3, Rgb(255, 0, 0)};
// Same 180, 0, 0 as brushDarkRed, so an outline and a fill drawn with the pair match; change both
// together to keep that.
constinit const gdi::Pen penDarkRed1{PenStyle::kSolid, 1, Rgb(180, 0, 0)};
constinit const gdi::Pen penGrey1{PenStyle::kSolid, 1, Rgb(100, 100, 100)};
constinit const gdi::Pen penCyan1{PenStyle::kSolid, 1, Rgb(0, 255, 255)};
constinit const gdi::Pen penCyan2{PenStyle::kSolid, 2, Rgb(0, 255, 255)};
constinit const gdi::Pen penBlue1{PenStyle::kSolid, 1, Rgb(0, 0, 255)};
constinit const gdi::Pen penBlue2{PenStyle::kSolid, 2, Rgb(0, 0, 255)};
constinit const gdi::Pen penBlue3{PenStyle::kSolid, 3, Rgb(0, 0, 255)};
constinit const gdi::Pen penSkyBlue1{PenStyle::kSolid, 1, Rgb(0, 127, 255)};
constinit const gdi::Pen penGreen1{PenStyle::kSolid, 1, Rgb(0, 255, 0)};
constinit const gdi::Pen penGreen2{PenStyle::kSolid, 2, Rgb(0, 255, 0)};
constinit const gdi::Pen penGreen3{PenStyle::kSolid, 3, Rgb(0, 255, 0)};
// Lighter than brushDarkGreen, whose green is 180, so these two do not match as outline and fill.
constinit const gdi::Pen penMidGreen1{PenStyle::kSolid, 1, Rgb(0, 220, 0)};
constinit const gdi::Pen penYellow1{PenStyle::kSolid, 1, Rgb(255, 255, 0)};
constinit const gdi::Pen penYellow3{PenStyle::kSolid, 3, Rgb(255, 255, 0)};
constinit const gdi::Pen penYellow5{PenStyle::kSolid, 5, Rgb(255, 255, 0)};
constinit const gdi::Pen penOrange1{PenStyle::kSolid, 1, Rgb(255, 165, 0)};
constinit const gdi::Pen penOrange2{PenStyle::kSolid, 2, Rgb(255, 165, 0)};
constinit const gdi::Pen penMagenta1{PenStyle::kSolid, 1, Rgb(255, 0, 255)};
constinit const gdi::Pen penMagenta2{PenStyle::kSolid, 2, Rgb(255, 0, 255)};
constinit const gdi::Pen penBrown1{PenStyle::kSolid, 1, Rgb(60, 50, 40)};
constinit const gdi::Pen penDotBlack{PenStyle::kDot, 1, Rgb(0, 0, 0)};
constinit const gdi::Pen penDotRed{PenStyle::kDot, 1, Rgb(255, 0, 0)};
constinit const gdi::Pen penDotCyan{PenStyle::kDot, 1, Rgb(0, 255, 255)};
constinit const gdi::Pen penDotBlue{PenStyle::kDot, 1, Rgb(0, 0, 255)};
// The 2 is not a width here: the pen is 1 pixel wide like the other dotted ones. It is a separate
// object with its own address, so comparing pen pointers tells it from penDotBlack.
constinit const gdi::Pen penDotBlack2{PenStyle::kDot, 1, Rgb(0, 0, 0)};

// SolidBrush is evaluated at compile time and its result stored by value, so the brushes need no
// set-up call before their first use.
constinit const gdi::Brush brushYellow = gdi::SolidBrush(Rgb(255, 255, 0));
constinit const gdi::Brush brushRed = gdi::SolidBrush(Rgb(255, 0, 0));
constinit const gdi::Brush brushDarkRed = gdi::SolidBrush(Rgb(180, 0, 0));
constinit const gdi::Brush brushSalmon = gdi::SolidBrush(Rgb(255, 100, 100));
constinit const gdi::Brush brushBlue = gdi::SolidBrush(Rgb(0, 0, 255));
constinit const gdi::Brush brushSkyBlue = gdi::SolidBrush(Rgb(0, 127, 255));
constinit const gdi::Brush brushWhite = gdi::SolidBrush(Rgb(255, 255, 255));
constinit const gdi::Brush brushGreen = gdi::SolidBrush(Rgb(0, 255, 0));
constinit const gdi::Brush brushDarkGreen = gdi::SolidBrush(Rgb(0, 180, 0));
constinit const gdi::Brush brushMagenta = gdi::SolidBrush(Rgb(255, 0, 255));
constinit const gdi::Brush brushCyan = gdi::SolidBrush(Rgb(0, 255, 255));
constinit const gdi::Brush brushGrey = gdi::SolidBrush(Rgb(100, 100, 100));
constinit const gdi::Brush brushBlack = gdi::SolidBrush(Rgb(0, 0, 0));

}  // namespace kelvora
