// Clicks in the polar sound-localisation panel ("Sound Loc. Frame"): the point
// clicked on one of its two disks becomes a separation direction. The upper
// disk is the hemisphere above the horizon (elevation 90 degrees at its centre,
// 0 on its rim); the lower disk, shown only for an array whose grid reaches
// below the horizon, the hemisphere below it. The azimuth is 0 straight below
// a disk's centre, +90 degrees to its right and -90 to its left.
//
//   // the left press (pointer_input.cpp), strictly inside the panel:
//   PickPolarDirection(view, x, y);        // slot curArray (lower disk: slot 0)
//   // the right press:
//   PickPolarDirectionRight(view, x, y);   // always slot 1
//
// A left click on the upper disk also writes the direction into label1 and
// label2 of the selected segment when the selection is that segment's span.
#pragma once

#include "paint/state/view_state.h"

namespace kelvora {

class CKelvoraView;

// The direction under a point of the polar panel `r` (left, baseY, width,
// height h; the disks have radius int(h / 2.5) and centres (left + h/2,
// baseY - h/2) and (left + 3h/2 + 20, baseY - h/2)); the lower disk counts
// only when `lowerDiskShown`.
struct PolarPoint {
    enum Disk { kNone, kUpper, kLower } disk = kNone;
    short azimuth = 0;    // tenths of a degree
    short elevation = 0;  // tenths of a degree
};
PolarPoint PolarPointAt(const PanelRect& r, int x, int y, bool lowerDiskShown);

// True when (x, y) lies strictly inside r (a panel whose baseY is its lower edge).
bool StrictlyInside(const PanelRect& r, int x, int y);

// A left click at (x, y) in the polar panel.
void PickPolarDirection(CKelvoraView& view, int x, int y);
// A right click at (x, y) in the polar panel: the direction of slot 1; nothing
// is stored with a segment and nothing is separated.
void PickPolarDirectionRight(CKelvoraView& view, int x, int y);

}  // namespace kelvora
