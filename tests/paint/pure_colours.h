// The pure colours the paint tests look for in painted pixels, and a marker
// colour no panel paints, put into a window beforehand to see what a painter
// leaves untouched.
#pragma once

#include "platform/gdi/types.h"

namespace kelvora::testing {

constexpr gdi::Colour kWhite = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kBlack = gdi::Rgb(0, 0, 0);
constexpr gdi::Colour kRed = gdi::Rgb(255, 0, 0);
constexpr gdi::Colour kGreen = gdi::Rgb(0, 255, 0);
constexpr gdi::Colour kBlue = gdi::Rgb(0, 0, 255);
constexpr gdi::Colour kCyan = gdi::Rgb(0, 255, 255);
constexpr gdi::Colour kMagenta = gdi::Rgb(255, 0, 255);
constexpr gdi::Colour kMarker = gdi::Rgb(1, 2, 3);

}  // namespace kelvora::testing
