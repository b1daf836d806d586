// The layout of the stacked panels inside every paint: the vertical zoom and
// the value ranges read from the spin controls, the panels stacked from
// layoutY down into panelRects and tierRects, and the spin controls and value
// boxes moved beside their panels (or hidden with them).
//
//   ReadPanelSpins(view);                // vzoom, the ranges; may set panelDirty
//   LayoutPanels(view);                  // panelRects, tierRects, layoutY
//   PlacePanelControls(view, record);    // spins and value boxes
//
// Every shown panel has left 30 and the width client right - 70 where the
// boxes beside it leave that room (PanelColumnOf); panels are 10 pixels apart. The waveform's slot
// holds its middle row and half height (40).
#pragma once

#include "paint/state/display_model.h"
#include "paint/state/panel_view.h"

namespace kelvora {

// Gap between stacked panels, pixels.
constexpr int kPanelGap = 10;

// Where the value boxes at the panels' right stand, and how wide they are.
struct BoxColumn {
    int x = 0;
    int width = 0;
};
// The left edge and width every stacked panel shares.
struct PanelColumn {
    int left = 0;
    int width = 0;
};

// The boxes at the panels' right are as wide as the widest text they show
// needs in their font, at least the field width; they stand 37 pixels left of
// the client's right edge where that leaves them whole, else at the edge.
BoxColumn RightValueBoxes(PanelView& v);
// The widths of the power threshold's box and the masking level's box, left
// of the panels: what their widest texts need, at least the spin width and 29.
int ThresholdBoxWidth(PanelView& v);
int MaskBoxWidth(PanelView& v);
// The panels span from 30 to 40 pixels before the client's right edge, and
// leave room for the boxes beside them and the ruler's unit label after the
// last tick: they start right of the boxes at their left and end left of
// those at their right.
PanelColumn PanelColumnOf(PanelView& v);

// One spin pair: lower and upper read as signed 16-bit positions times
// `scale`; an inverted pair (lower above upper) takes back `last`'s upper
// value, in the range and in the upper spin (truncated).
ValueRange ReadRangePair(PanelView& v, int lowerId, int upperId, float scale,
                         const ValueRange& last);

// vzoom from spin 1401 (signed 16 bits, clamped to 1..13) and the F0,
// autocorrelation, power and frequency ranges from their spin pairs. A pair
// whose lower value is above its upper one takes back the previous paint's
// upper value, in the range and in the upper spin. A change against the
// previous paint sets the panel's redraw flag while the panel is shown.
void ReadPanelSpins(PanelView& v);

// Stacks the shown panels from layoutY down (hidden ones take no room) and
// sets panelsBottom and slot 31 to the final layoutY, and displaysTop, where
// the cursor displays and the frame display's controls start. While
// their layout is redrawn, the label tiers' boxes and the file name of the
// current tier are drawn on the window here; their cells are drawn later.
void LayoutPanels(PanelView& v);

// The top of the cursor-display area below everything the panel column
// shows: panels, time-bar row, edit area, array panels, tiers and label-list
// rows, and never above the bottom the last LayoutPanels reached (which sets
// displaysTop to it). layoutY is left at it too.
int CursorDisplaysTop(PanelView& v);

// The rows the frame display takes below displaysTop with the controls beside
// and below it; 0 while it is hidden. The videos, the skeletons and the pose
// figure start below it.
int FrameDisplayRoom(const ViewState& v);

// Where the pictures below the frame display start: the videos, the
// skeletons, the pose figure, the sound-localisation map and the room map.
int PicturesTop(const ViewState& v);

// Moves the value boxes and spins of each panel beside it, or to the empty
// rectangle when the panel is hidden; the masking bar and its box show the
// painted record's masking level.
void PlacePanelControls(PanelView& v, const DisplayRecord& rec);

}  // namespace kelvora
