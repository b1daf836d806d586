// Byte rules for the Shift_JIS text of label files. A byte whose upper four bits
// are 8, 9, E or F (hexadecimal) is a lead byte that takes the byte after it
// along; no parser ends a field on that second byte. A lead byte at the very end
// of a text has no partner and counts as one byte.
//
//   std::string cell = ...;
//   RemoveTabsAndLineEnds(cell);          // before a text goes into a tab-separated row
//   CutShiftJis(cell, kLabelTextMax);     // keep a field within its size
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvora {

inline bool IsShiftJisLeadByte(unsigned char c) {
    unsigned high = c >> 4;
    return high == 0x8 || high == 0x9 || high == 0xE || high == 0xF;
}

// Bytes taken by the character that starts at `pos`: 2 for a lead byte with a byte
// after it, otherwise 1.
inline size_t ShiftJisCharLength(std::string_view text, size_t pos) {
    return IsShiftJisLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2
                                                                                               : 1;
}

// Removes every tab, carriage return and line feed that is a character of its own;
// the second byte of a double-byte character is kept whatever its value.
void RemoveTabsAndLineEnds(std::string& text);

// Cuts `text` to at most `limit` bytes without splitting a double-byte character.
void CutShiftJis(std::string& text, size_t limit);

// `text` cut as above.
std::string CutShiftJisCopy(std::string_view text, size_t limit);

}  // namespace kelvora
