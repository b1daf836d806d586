// The label edit panels: a grid of 50 rows of seven rich-edit cells (text1,
// text2, label1..label5) under a row of seven filter cells. Which labels are
// listed is the segment list (view_globals.h): the labels of the current tier
// in index order, or, with the multi-tier switch on and two or more tiers open,
// the labels of every tier merged by start time; only labels whose seven fields
// match the filter patterns are listed. The list holds at most 39998 entries;
// entries 39998 and 39999 of segListTier are the sentinels of "no segment".
//
//   view.DrawEditPanels();          // rebuilds the list, places and fills the grid
//   for (int i = 0; i < segListCount; ++i)
//       labelTiers[segListTier[i]].text1[segListSeg[i]] ...
#pragma once

#include <string_view>

namespace kelvora {

class CKelvoraView;

// Entries the segment list may hold before its two sentinel entries.
constexpr int kSegmentListEntries = 39998;
// From this many entries on, a merged list is reported as unusually long.
constexpr int kLongSegmentList = 10000;

// 1 when `field` matches `pattern`, else 0. Only the pattern's last character
// is special: "" matches everything; "abc*" matches fields containing "abc";
// "#" (whatever precedes it) matches empty fields; "~" non-empty ones; any other
// pattern must equal the field byte for byte.
int MatchLabelFilter(std::string_view field, std::string_view pattern);

struct ViewState;

// Start and end (samples) of the segment that segment-list entry `entry` names:
// its times x fs, in single precision, rounded half away from zero; with the
// last-syllable display on, a last-syllable time that is not negative stands
// for the segment's. False when the entry names no label of an open tier.
bool SegmentListBounds(const ViewState& v, int entry, float fs, int& start, int& end);

// Label edit panels (edit_panels.cpp).
// Reads the filter cells and rebuilds the segment list.
void BuildSegmentList(CKelvoraView& view);
// The long segment-list message while playback runs: once per playback.
void ReportLongSegmentList(CKelvoraView& view);

}  // namespace kelvora
