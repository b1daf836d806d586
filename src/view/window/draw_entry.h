// The drawing entry's steps (draw_entry.cpp): the background objects and
// fonts of the first paint and the teleoperation meters.
#pragma once

#include "platform/gdi/dc.h"

namespace kelvora {

class CKelvoraView;

// The background pens and brushes in colour c and the grey ones (draw_entry.cpp).
void MakeBackgroundObjects(CKelvoraView& view, gdi::Colour c);
// The background objects and the base fonts the first paint makes.
void MakeFirstPaintObjects(CKelvoraView& view);
void DrawTeleoperationMeters(CKelvoraView& view, gdi::Dc& dc);

}  // namespace kelvora
