// The vocabulary of the short tags that Japanese transcriptions use for
// non-lexical events (laughter, breathing, coughs, clicks, unclear speech), and
// the byte rules of Shift_JIS text that every transcription scanner shares.
//
// Texts are Shift_JIS (code page 932) byte strings. The tables are written here
// in UTF-8 and converted to CP932 once, on first use:
//
//   const TranscriptTagTables& tags = TranscriptTags();
//   if (StartsWithAnyTag(text, pos, tags.removableTags)) ...
//
// Also here: the arithmetic JIS X 0208 to Shift_JIS mapping used by the readers
// of ISO-2022-JP transcriptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/sjis.h"

namespace kelvora {

// Longest text of a transcription cell in bytes (the cell buffers hold 1536 with
// the terminator).
inline constexpr size_t kTranscriptTextLimit = 1535;

// Length in bytes (1 or 2) of the character at `pos`. A lead byte on the last
// byte of the text, or before a tab or a line end, is a character of its own.
inline size_t SjisCharLength(std::string_view text, size_t pos) {
    return IsSjisLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
                   IsSjisTrailByte(static_cast<unsigned char>(text[pos + 1]))
               ? 2
               : 1;
}

// The longest prefix of `text` of at most `limit` bytes that ends on a character
// boundary.
size_t SjisPrefixLength(std::string_view text, size_t limit);

// Cuts `text` to at most `limit` bytes on a character boundary.
void CutSjisText(std::string& text, size_t limit);

// One tag rewrite: the bytes `from` at a position become `to`.
struct TagRewrite {
    std::string from;
    std::string to;
};

// All tag tables, in CP932 bytes.
struct TranscriptTagTables {
    // The 45 canonical tags with half-width brackets ("<笑>", "<sp>", ...).
    std::vector<std::string> canonicalTags;
    // Tags that the clean text leaves out: the canonical ones except "<間>",
    // then the full-width bracket forms ("＜笑＞", "＜わらい＞", ...).
    std::vector<std::string> removableTags;
    // Hiragana and verb forms of tags and their canonical forms, in the order
    // they are tried.
    std::vector<TagRewrite> tagRewrites;
    // Full-width characters folded to ASCII, with their replacements.
    std::vector<TagRewrite> foldedCharacters;
    // Labels that never join an inter-pausal unit.
    std::vector<std::string> nonLexicalTags;
    // `label2` codes that mark a non-lexical label.
    std::vector<std::string> nonLexicalCodes;
    // Beginnings of a laughter syllable ("(あは", ...), which also holds "<笑>".
    std::vector<std::string> laughterSyllableStarts;
    // Labels that are laughter as a whole, besides any text holding "<笑>".
    std::vector<std::string> laughterTags;
    // Inhalation labels.
    std::vector<std::string> inhalationTags;
    // Small kana: copied into clean text without counting a mora.
    std::vector<std::string> smallKana;

    // Single characters and tags the scanners test for.
    std::string laugh;                      // "<笑>"
    std::string quietTag;                   // "<小>"
    std::string unsureTag;                  // "<？>"
    std::string fullWidthS;                 // "ｓ"
    std::string fullWidthSTag;              // "<ｓ>"
    std::string longVowel;                  // "ー"
    std::string ideographicSpace;           // "　"
    std::string openAngle;                  // "＜"
    std::string closeAngle;                 // "＞"
    std::string openParen;                  // "（"
    std::string closeParen;                 // "）"
    std::string bar;                        // "｜"
    std::vector<std::string> droppedMarks;  // brackets and slashes the clean text drops
    std::vector<std::string> colonMarks;    // "：", ":"
    std::vector<std::string> caretMarks;    // "＾", "^"
    std::vector<std::string> punctuation;   // kept in the clean text only in mode 1
};

// The tables, built on first use (thread-safe).
const TranscriptTagTables& TranscriptTags();

// The tag of `tags` with which `text` begins at `pos`, or nullptr.
const std::string* StartsWithAnyTag(std::string_view text, size_t pos,
                                    const std::vector<std::string>& tags);

// True when `text` is exactly one of `tags`.
bool IsOneOf(std::string_view text, const std::vector<std::string>& tags);

// Shift_JIS code of the JIS X 0208 character (j1, j2); 0 when a byte lies outside
// 0x21..0x7E. The lead byte is in the high half of the result.
uint16_t JisPairToSjis(int j1, int j2);

// The same for a 16-bit JIS code with its first byte in the high half.
uint16_t JisToSjis(uint16_t jis);

}  // namespace kelvora
