// The drawing palette: the program's pens and brushes of fixed colours, shared
// by every painting routine, the view's drawing entry and layout and the label
// edit panels. They are plain values of the drawing layer, constant from the
// start of the program, so they exist before any window and are never built or
// destroyed at run time. Painting routines select them into their device
// contexts and select the previous object back; nothing deletes them.
//
//   const gdi::Pen* oldPen = dc.SelectPen(&penRed2);
//   const gdi::Brush* oldBrush = dc.SelectBrush(&brushSalmon);
//   dc.Rectangle(x0, y0, x1, y1);
//   dc.SelectPen(oldPen); dc.SelectBrush(oldBrush);
#pragma once

#include "platform/gdi/types.h"

namespace kelvora {

// Pens: solid unless "Dot" (1 px dotted); the digit is the width in pixels.
// penDotBlack2 is a second pen equal to penDotBlack.
extern const gdi::Pen penBlack1;
extern const gdi::Pen penBlack2;
extern const gdi::Pen penBlack3;
extern const gdi::Pen penWhite1;
extern const gdi::Pen penRed1;
extern const gdi::Pen penRed2;
extern const gdi::Pen penRed3;
extern const gdi::Pen penDarkRed1;
extern const gdi::Pen penGrey1;
extern const gdi::Pen penCyan1;
extern const gdi::Pen penCyan2;
extern const gdi::Pen penBlue1;
extern const gdi::Pen penBlue2;
extern const gdi::Pen penBlue3;
extern const gdi::Pen penSkyBlue1;
extern const gdi::Pen penGreen1;
extern const gdi::Pen penGreen2;
extern const gdi::Pen penGreen3;
extern const gdi::Pen penMidGreen1;
extern const gdi::Pen penYellow1;
extern const gdi::Pen penYellow3;
extern const gdi::Pen penYellow5;
extern const gdi::Pen penOrange1;
extern const gdi::Pen penOrange2;
extern const gdi::Pen penMagenta1;
extern const gdi::Pen penMagenta2;
extern const gdi::Pen penBrown1;
extern const gdi::Pen penDotBlack;
extern const gdi::Pen penDotRed;
extern const gdi::Pen penDotCyan;
extern const gdi::Pen penDotBlue;
extern const gdi::Pen penDotBlack2;

// Brushes, all solid.
extern const gdi::Brush brushYellow;
extern const gdi::Brush brushRed;
extern const gdi::Brush brushDarkRed;
extern const gdi::Brush brushSalmon;
extern const gdi::Brush brushBlue;
extern const gdi::Brush brushSkyBlue;
extern const gdi::Brush brushWhite;
extern const gdi::Brush brushGreen;
extern const gdi::Brush brushDarkGreen;
extern const gdi::Brush brushMagenta;
extern const gdi::Brush brushCyan;
extern const gdi::Brush brushGrey;
extern const gdi::Brush brushBlack;

}  // namespace kelvora
