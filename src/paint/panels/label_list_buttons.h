// The label-list buttons above the panels: one owner-drawn button per entry of
// the label list, 110 x 38 pixels, in rows from layoutY down, each with a bold
// font sized to its text. A paint places them first, while the list is shown:
//
//   view.layoutY = 10;
//   PlaceLabelListButtons(view);   // moves (unless kPaintKeepButtons), fonts, layoutY
//
// Rows fill from the left (or from the right with alignRight) and wrap when the
// next button would pass the client's right edge or the entry ends its row.
#pragma once

#include <string_view>

#include "paint/state/panel_view.h"

namespace kelvora {

// The font height of a button's text, pixels: 20 up to 4 bytes, 18 for 5 or 6
// bytes, 16 beyond (a Shift_JIS double-byte character counts 2).
int LabelButtonFontHeight(std::string_view text);

// Gives every shown entry its font and, unless paintReason is
// kPaintKeepButtons, its place; an entry with the same text as the one before
// is left alone and takes no place. layoutY grows by 46 for the first row and
// 36 for each further one.
void PlaceLabelListButtons(PanelView& v);

// The rows the label-list buttons take in a client area `clientRight` pixels
// wide, as the layout, the pointer's time line and the cursor displays measure
// them (the painter lays the buttons out by its own measure): a button whose place would pass
// the right edge, or that ends its row in the file, makes a row break.
struct LabelListRows {
    int breaks = 0;          // row breaks, less one when the last row is empty
    int lastRowButtons = 0;  // buttons after the last break
    // The list takes room above the panels.
    bool TakesRoom() const { return breaks > 0 || (breaks == 0 && lastRowButtons > 0); }
};
LabelListRows CountLabelListRows(const ViewState& v, int clientRight);

}  // namespace kelvora
