#include "speechfiles/label_text.h"

namespace kelvora {

void RemoveTabsAndLineEnds(std::string& text) {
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

}  // namespace kelvora
