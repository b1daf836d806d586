// Text rules of the label files' cells. The Shift_JIS byte rules themselves
// (lead bytes, character lengths, cutting on a character boundary) are in
// transcript_tags.h; these build on them.
//
//   RemoveTabsAndLineEnds(cell);                 // before a text goes into a row
//   tier.text1[i] = CutSjisCopy(cell, kLabelTextMax);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "speechfiles/transcript_tags.h"

namespace kelvora {

// Removes every tab, carriage return and line feed that is a character of its
// own; the second byte of a double-byte character is kept whatever its value, so
// that the character survives a write and a read of a tab-separated row.
void RemoveTabsAndLineEnds(std::string& text);

// `text` without a lead byte that ends it with no byte after it. Written before a
// tab, such a byte would take the tab along and merge two cells.
std::string_view WithoutDanglingLeadByte(std::string_view text);

// True for the two bytes a UTF-16 file begins with (FF FE little-endian, FE FF
// big-endian).
inline bool IsUtf16ByteOrderMark(unsigned char first, unsigned char second) {
    return (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF);
}

// A UTF-16 text that begins with its byte-order mark, in Shift_JIS bytes. A
// character without a Shift_JIS form becomes "？"; `replaced` counts them.
std::string Utf16ToShiftJis(std::string_view bytes, int& replaced);

// `text` cut to at most `limit` bytes on a character boundary.
inline std::string CutSjisCopy(std::string_view text, size_t limit) {
    return std::string(text.substr(0, SjisPrefixLength(text, limit)));
}

}  // namespace kelvora
