#include "speechfiles/label_text.h"

#include <algorithm>

#include "platform/text/japanese_text.h"

namespace kelvora {

void RemoveTabsAndLineEnds(std::string& text) {
    // Most texts hold none of these bytes: nothing to step through then.
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return c == '\t' || c == '\r' || c == '\n'; }))
        return;
    size_t out = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t n = SjisCharLength(text, pos);
        char c = text[pos];
        bool drop = n == 1 && (c == '\t' || c == '\r' || c == '\n');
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
    const bool little = static_cast<unsigned char>(bytes[0]) == 0xFF;
    const char kFullWidthQuestionMark[] = "\x81\x48";  // "？"
    return text::UnicodeToCp932(bytes.substr(2),
                                little ? text::UnicodeForm::kUtf16Le : text::UnicodeForm::kUtf16Be,
                                kFullWidthQuestionMark, replaced);
}

}  // namespace kelvora
