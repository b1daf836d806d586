// Text rules of the label edit grid: caret positions in the cells' Shift_JIS
// text, the tokens that label-list buttons add to a segment, and the
// transcription tags inserted around a selection.
//
// A cell reports its caret in characters; the tier stores bytes:
//   int b0 = 0, b1 = 0;
//   CharPosToBytePos(cellText, editSelStart, editSelEnd, b0, b1);
// A label-list button appends its token to a field unless a label already
// holds it:
//   if (!LabelHoldsToken(label, token)) AppendToken(label, token);   // "a" -> "a+b"
//
// Every text here is a whole std::string, whatever its length: labels come
// from label files and tokens from the label-list file.
#pragma once

#include <string>
#include <string_view>

namespace kelvora {

// Byte offsets of characters charStart and charEnd of a Shift_JIS text, counted
// from its start: a byte whose high nibble is 8, 9, E or F begins a two-byte
// character (a lone one at the end is a character of its own). Both stop at
// the end of the text.
void CharPosToBytePos(std::string_view text, int charStart, int charEnd, int& byteStart,
                      int& byteEnd);

// Characters of a Shift_JIS text by the same two-byte rule.
int SjisCharCount(std::string_view text);

// The separators between the tokens of a label: "+", "/", "=", "?", ">", "!".
bool IsLabelSeparator(char c);

// True when `token` is one of the label's pieces (the texts between its
// separators), compared whole.
bool LabelHoldsToken(std::string_view label, std::string_view token);

// Appends a token to a text: a "+" goes first unless the text is empty, ends
// in "/", or the token is one of the joiners "[", "]", ":", "~", "Q", "^", "=".
void AppendToken(std::string& text, std::string_view token);

// Where a label-list button's token goes, read from its target field: "t1"
// text1; "t" followed by anything else text2; "s" a tag with its code; "l" and
// a number 1..5 that label; a bare number 1..5 that label; any other number,
// and anything else, label2.
struct TokenTarget {
    enum Kind { kText1, kText2, kSpecial, kLabel };
    Kind kind = kLabel;
    int label = 2;  // kLabel: 1..5
    // The label number the caret moves by after this target: the label's
    // number, 1 for text1, 2 for text2; 0 for a tag (keeps the one before).
    int CaretNumber() const;
};
TokenTarget ParseTokenTarget(std::string_view target);

// A special token "tag;code": the tag before its first ";", the code after it
// up to the next ";" (a ";" that is the second byte of a two-byte character
// splits nothing). Without a ";" the whole token is the tag.
void SplitSpecialToken(std::string_view token, std::string& tag, std::string& code);

// The text of a cell with a tag inserted at byte offsets [b0, b1) of its
// selection: without a selection (b1 <= b0) the tag at b0; with one, mode 0
// "(" selection ")" tag, mode 1 "(" selection "|" selection ")" tag, the copy
// there for the correction to be typed over.
std::string TextWithTag(std::string_view text, int b0, int b1, std::string_view tag, int mode);

}  // namespace kelvora
