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

// Removes every tab, carriage return and line feed, and a lead byte standing
// before one (a lead byte never takes them as its second byte), so that the
// text stays one cell of a tab-separated row; every double-byte character
// stays whole.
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

// The encoding of a label file's text. The tier's texts are Shift_JIS bytes
// whatever the file held; a tier read from a UTF-8 file is saved as UTF-8.
enum class LabelFileEncoding {
    kShiftJis,     // the bytes as they are
    kUtf8,         // well-formed UTF-8 holding multi-byte sequences
    kUtf8WithBom,  // UTF-8 after the bytes EF BB BF
    kUtf16,        // UTF-16 after its byte-order mark (only read)
};

// UTF-16 by its byte-order mark; UTF-8 by its byte-order mark, or when it is
// well-formed UTF-8 with at least one non-ASCII byte; otherwise Shift_JIS. A
// Shift_JIS text with double-byte characters is almost never well-formed UTF-8.
LabelFileEncoding DetectLabelFileEncoding(std::string_view bytes);

// The text of a file of encoding `encoding` (its byte-order mark included) in
// Shift_JIS bytes; Shift_JIS bytes come back as they are. A character without a
// Shift_JIS form, or a malformed sequence, becomes "？"; `replaced` counts them.
std::string LabelFileTextToShiftJis(std::string_view bytes, LabelFileEncoding encoding,
                                    int& replaced);

// Shift_JIS text as a file of encoding `encoding` holds it, without a
// byte-order mark: UTF-8 for the UTF-8 forms, else the bytes as they are.
std::string ShiftJisToLabelFileText(std::string_view sjis, LabelFileEncoding encoding);

// `text` cut to at most `limit` bytes on a character boundary.
inline std::string CutSjisCopy(std::string_view text, size_t limit) {
    return std::string(text.substr(0, SjisPrefixLength(text, limit)));
}

}  // namespace kelvora
