// The label edit grid's side of what its cells and the label-list buttons
// report. The cells tell the view only of focus changes (and of updates when
// asked); CKelvoraView::OnCommand turns these into the selection:
//
//   click into the label3 cell of grid row 2
//     -> the cell left reports kEnKillFocus: its text is refreshed or committed
//     -> focus tracking: selectedSegment = firstListRow + 2, editColumn = 4,
//        the segment's span becomes the selection and the mark, the view follows
//   click a label-list button (it takes the focus)
//     -> its token, and those of the buttons after it with the same caption,
//        go into the selected segment; the caret goes on to the next cell
//
// Grid row r, edit column c (0 text1, 1 text2, 2..6 label1..label5) is
// control 2000 + 50 c + r for the texts and 3000 + 50 (c - 2) + r for the
// labels. The helpers below are shared by the grid's files.
#pragma once

#include <string>
#include <string_view>

#include "paint/state/view_state.h"

namespace kelvora {

class CKelvoraView;
namespace ui {
class RichEdit;
}

constexpr int kTextCellFirstId = 2000;   // text1 2000..2049, text2 2050..2099
constexpr int kLabelCellFirstId = 3000;  // label1 3000..3049 ... label5 3200..3249
constexpr int kGridCellsPerColumn = 50;
// The hidden text1 cell of the last row, which takes the focus away from the
// grid; grid row 49 never becomes a selection.
constexpr int kFocusSinkId = kTextCellFirstId + kGridCellsPerColumn - 1;
// Edit columns.
constexpr int kColumnText1 = 0;
constexpr int kColumnText2 = 1;
constexpr int kColumnLabel1 = 2;
constexpr int kColumnLabel5 = 6;

// A segment-list entry that names a label of an open tier.
struct GridEntry {
    int tier = -1;     // index into labelTiers
    int segment = -1;  // label index within the tier
};
// True when `entry` names a label of an open tier (values above 39997 never do).
bool EntryLabel(int entry, GridEntry& out);

// The test the grid makes before it acts on a report: the tier index of the
// selected entry is below the number of open tiers. With no segment selected
// the entry names no tier, which passes, so that entering a cell can select.
bool SelectedTierIndexBelowCount(int selectedSegment);

// Stores a cell's text in a text1 or text2 field unless it is longer than the
// field holds (1,535 bytes); true when stored.
bool StoreCellText(std::string& field, const std::string& text);

// The cell of grid row `row` (0..49) and edit column `column` (0..6).
ui::RichEdit& GridCell(CKelvoraView& view, int row, int column);

// The text1, text2 or label (1..5) field of a label.
std::string& LabelField(int tier, int segment, int column);

// How FollowSelection brings the selection into view (see there).
enum FollowVariant : int { kFollowLabelCell, kFollowTextCell, kFollowRowMove };

// The time span of segment-list entry `entry` becomes the selection and
// its tier the current one.
void SelectSegmentTimes(CKelvoraView& view, int entry);
// Brings the selection into view: kFollowLabelCell and kFollowTextCell
// when a cell is entered (the view moves only for a span wholly left of it
// or starting right of it), kFollowRowMove for the row keys (it moves
// whenever the span leaves the view; clamped as for a text cell).
void FollowSelection(CKelvoraView& view, int variant);
// With "Auto wav selection": the signal named by "-cNN" after the time
// stamp of the selected segment's tier name is shown.
void AutoSelectChannel(CKelvoraView& view);
// With arrays loaded: the separation direction of slot 0 from label1 and
// label2 of the selected segment, and the array whose folder holds it.
void SyncDirectionToSegment(CKelvoraView& view);
// Inserts a tag (Shift_JIS) into text1 and text2 of the selected segment
// with its code appended to label1; mode 0 or 1 (label_tokens.h).
void InsertTag(CKelvoraView& view, std::string_view tag, std::string_view code, int mode);
// Completes the reading of entry `entry` when a composition is abandoned.
void CommitReading(CKelvoraView& view, int entry);
// The separation direction of slot 0 into label1 and label2 of the
// selected segment.
void WriteDirectionToLabels(CKelvoraView& view);
// Appends "(" and the caret's distance in characters from where the
// current composition began.
void AppendCompositionCaret(const CKelvoraView& view, std::string& text);
// Grid steps (label_grid.cpp, label_grid_edits.cpp).
void ApplyLabelButtons(CKelvoraView& view, int first);
void OnCellReport(CKelvoraView& view, int id);
void LeaveCell(CKelvoraView& view, ui::RichEdit& cell, const std::string& stored, bool restartKana);
void CommitText1Cell(CKelvoraView& view, ui::RichEdit& cell);
void TrackCellFocus(CKelvoraView& view);

}  // namespace kelvora
