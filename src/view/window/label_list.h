// The label-list buttons: a small text file defines up to 200 coloured buttons,
// each standing for a code that a click writes into a column of the selected
// segment. One entry per line, fields separated by one tab each:
//
//   text <TAB> code [<TAB> target [<TAB> red <TAB> green <TAB> blue]]
//
// The target defaults to "l2" and each colour component to 200. A line that
// begins with a tab, a blank or "#", and an empty line, make no entry;
// "#separate" ends the row of buttons after the entry made last (from the
// second entry on). Texts are Shift_JIS: a lead byte takes the next byte with
// it, so that byte never ends a field.
//
// The view reads a list through ReadLabelList (the path in dlgFilePath) at
// start and through the command "Open Label List" (CKelvoraView::OnOpenLabelList):
//   dlgFilePath = sys::ConfigDir() + "labellist.txt";
//   ReadLabelList(*view);      // 0 read, -1 not opened (the old buttons stay)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "paint/panels/label_list_buttons.h"
#include "paint/state/view_state.h"
#include "platform/gdi/types.h"

namespace kelvora {

class CKelvoraView;

constexpr int kLabelButtonFirstId = 6000;  // the button of entry i has id 6000 + i

// Widths of the entry fields, bytes (longer fields are cut on a character boundary).
constexpr size_t kLabelButtonTextMax = 255;
constexpr size_t kLabelButtonCodeMax = 31;
constexpr size_t kLabelButtonTargetMax = 7;
// Longest line read, bytes; the rest of a longer line is ignored.
constexpr size_t kLabelListLineMax = 1023;

// One line of a label-list file as the reader sees it.
struct LabelListLine {
    enum class Kind { kSkipped, kSeparate, kFields };
    Kind kind = Kind::kSkipped;
    std::string text;              // field 1, at most kLabelButtonTextMax bytes
    std::string code;              // field 2, at most kLabelButtonCodeMax bytes
    std::string target;            // field 3 when not empty, at most kLabelButtonTargetMax bytes
    std::optional<int> colour[3];  // fields 4 to 6 when not empty: red, green, blue
};

// Splits one line (without its line end) into its fields.
LabelListLine ParseLabelListLine(std::string_view line);

// Label-list buttons (label_list.cpp). Reads the list named in
// dlgFilePath: 0 after a read, -1 when it cannot be opened (the present
// buttons then stay).
int ReadLabelList(CKelvoraView& view);
void OnOpenLabelList(CKelvoraView& view);

}  // namespace kelvora
