/*
 * Cleans label cells held as Shift_JIS bytes and converts whole file texts to and from that
 * encoding. The cell functions step from the start by SjisCharLength, because the second byte of a
 * character can have the value of a lead byte. For a file, DetectLabelFileEncoding comes first and
 * its answer chooses the conversion in LabelFileTextToShiftJis; the same value later tells
 * ShiftJisToLabelFileText how to write the text back. The functions share no state.
 */
#include "speechfiles/label_text.h"

#include <algorithm>

#include "platform/text/japanese_text.h"

namespace kelvora {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
const char kFullWidthQuestionMark[] = "\x81\x48";  // "？"

bool HasNonAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

void RemoveTabsAndLineEnds(std::string& text) {
    // Most texts hold none of these bytes: nothing to step through then.
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return c == '\t' || c == '\r' || c == '\n'; }))
        return;
    // `out` never passes `pos`, so the kept bytes move down in the same buffer without covering
    // bytes still to be read.
    size_t out = 0;
    size_t pos = 0;
    auto separator = [](char c) { return c == '\t' || c == '\r' || c == '\n'; };
    while (pos < text.size()) {
        size_t n = SjisCharLength(text, pos);
        // In the bytes 41 81 09 42 the 81 has length 1, as a tab is no second byte; 81 and 09 are
        // both dropped and 41 42 stays.
        char c = text[pos];
        // A lead byte before one of them is a broken character: kept, it
        // would take the byte after the removed one as its second byte.
        bool drop = n == 1 && (separator(c) || (IsSjisLeadByte(static_cast<unsigned char>(c)) &&
                                                pos + 1 < text.size() && separator(text[pos + 1])));
        if (!drop) {
            for (size_t k = 0; k < n; ++k) text[out++] = text[pos + k];
        }
        pos += n;
    }
    text.resize(out);
}

std::string_view WithoutDanglingLeadByte(std::string_view text) {
    // Only a last byte that can lead a character can dangle.
    if (text.empty() || !IsSjisLeadByte(static_cast<unsigned char>(text.back()))) return text;
    // The last byte alone does not decide: 83 81 is one whole character and stays, while 41 81 is
    // cut to 41.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t n = SjisCharLength(text, pos);
        if (n == 1 && pos + 1 == text.size() &&
            IsSjisLeadByte(static_cast<unsigned char>(text[pos]))) {
            return text.substr(0, pos);
        }
        pos += n;
    }
    return text;
}

std::string Utf16ToShiftJis(std::string_view bytes, int& replaced) {
    replaced = 0;
    if (bytes.size() < 2) return {};
    // Only the first byte is looked at, and anything but FF counts as big-endian, so the caller
    // must have checked the mark.
    const bool little = static_cast<unsigned char>(bytes[0]) == 0xFF;
    return text::UnicodeToCp932(bytes.substr(2),
                                little ? text::UnicodeForm::kUtf16Le : text::UnicodeForm::kUtf16Be,
                                kFullWidthQuestionMark, replaced);
}

LabelFileEncoding DetectLabelFileEncoding(std::string_view bytes) {
    if (bytes.size() >= 2 && IsUtf16ByteOrderMark(static_cast<unsigned char>(bytes[0]),
                                                  static_cast<unsigned char>(bytes[1])))
        return LabelFileEncoding::kUtf16;
    if (bytes.starts_with(kUtf8Bom)) return LabelFileEncoding::kUtf8WithBom;
    // Plain ASCII falls through to Shift_JIS, where its bytes are kept without a conversion.
    if (HasNonAscii(bytes) && text::IsValidUtf8(bytes)) return LabelFileEncoding::kUtf8;
    return LabelFileEncoding::kShiftJis;
}

std::string LabelFileTextToShiftJis(std::string_view bytes, LabelFileEncoding encoding,
                                    int& replaced) {
    replaced = 0;
    switch (encoding) {
        case LabelFileEncoding::kUtf16:
            return Utf16ToShiftJis(bytes, replaced);
        case LabelFileEncoding::kUtf8WithBom:
            // The mark is taken off unchecked, so `bytes` must really begin with it.
            bytes.remove_prefix(kUtf8Bom.size());
            [[fallthrough]];
        case LabelFileEncoding::kUtf8:
            return text::UnicodeToCp932(bytes, text::UnicodeForm::kUtf8, kFullWidthQuestionMark,
                                        replaced);
        case LabelFileEncoding::kShiftJis:
            break;
    }
    return std::string(bytes);
}

std::string ShiftJisToLabelFileText(std::string_view sjis, LabelFileEncoding encoding) {
    if (encoding == LabelFileEncoding::kUtf8 || encoding == LabelFileEncoding::kUtf8WithBom)
        return text::Cp932ToUtf8(sjis);
    return std::string(sjis);
}

}  // namespace kelvora
