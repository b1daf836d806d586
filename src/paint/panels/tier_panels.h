// The label tier rows under the waveform: one 20-pixel row per open tier, in
// which each segment is a cell over its time interval, bounded by black lines
// and filled by its kind (ordinary light grey, the selected one grey with a
// heavy frame, laughter and breath tags in their colours, label-list colours),
// with the segment's shown columns written right-aligned inside. A circle left
// of a row marks the current tier. Drawn into back buffer 0 from the first
// row's top and copied to the window.
//
//   LayoutPanels(view);                // panel_layout.h: places tierRects
//   PaintLabelTiers(view, rec);
//
// Texts are Shift_JIS bytes; the drawing layer converts them itself.
#pragma once

#include <string>
#include <string_view>

#include "paint/state/display_model.h"
#include "paint/state/panel_view.h"
#include "platform/gdi/types.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

// Paints the rows when redrawAll or the tiers' redraw flag is set and the
// audio tracker does not run; otherwise the window keeps their pixels.
void PaintLabelTiers(PanelView& v, const DisplayRecord& rec);

// The text of segment j: the shown columns text1, text2, folder part, label1 ..
// label5, each after a space once the text is not empty.
std::string TierCellText(const ViewState& v, const LabelTier& tier, int j);

// The first path component of a file base: the bytes before the first "/" or
// "\" character found from the second character on (a trail byte of a
// double-byte character never ends it).
std::string_view FolderPart(std::string_view filebase);

// The brush a tag text1 gives its cell, nullptr for no tag.
const gdi::Brush* TagBrush(std::string_view text1);

}  // namespace kelvora
