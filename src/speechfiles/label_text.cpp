#include "speechfiles/label_text.h"

namespace kelvora {

void RemoveTabsAndLineEnds(std::string& text) {
    size_t out = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t n = ShiftJisCharLength(text, pos);
        char c = text[pos];
        bool drop = n == 1 && (c == '\t' || c == '\r' || c == '\n');
        if (!drop) {
            for (size_t k = 0; k < n; ++k) text[out++] = text[pos + k];
        }
        pos += n;
    }
    text.resize(out);
}

static size_t FittingLength(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t n = ShiftJisCharLength(text, pos);
        if (pos + n > limit) break;
        pos += n;
    }
    return pos;
}

void CutShiftJis(std::string& text, size_t limit) { text.resize(FittingLength(text, limit)); }

std::string CutShiftJisCopy(std::string_view text, size_t limit) {
    return std::string(text.substr(0, FittingLength(text, limit)));
}

}  // namespace kelvora
