/*
 * Edits label and transcription text held as Shift_JIS bytes, with results that depend on the
 * arguments alone. Scans for separators and semicolons step by whole characters, so a second byte
 * is never tested as one. A button's target and token are parsed first, and its token is then
 * appended to a field or placed around a selection. Tag insertion counts in bytes, so a caret
 * given in characters has to be converted first, and appending does not look for duplicates, which
 * is left to a prior check.
 */
#include "view/labels/label_tokens.h"

#include <algorithm>

#include "base/settings_file.h"
#include "speechfiles/transcript_tags.h"

namespace kelvora {

namespace {

// Byte offset after `chars` characters from byte `from`, at most the text's end.
size_t SkipChars(std::string_view text, size_t from, int chars) {
    size_t pos = from;
    // A zero or negative count leaves the position at the starting byte.
    for (int c = 0; c < chars && pos < text.size(); ++c) pos += SjisCharLength(text, pos);
    return pos;
}

bool IsJoiner(std::string_view token) {
    static constexpr std::string_view kJoiners[] = {"[", "]", ":", "~", "Q", "^", "="};
    return std::find(std::begin(kJoiners), std::end(kJoiners), token) != std::end(kJoiners);
}

// Position of the first `c` that begins a character of `text`, npos when none.
size_t FindSjisChar(std::string_view text, char c, size_t from = 0) {
    for (size_t pos = from; pos < text.size(); pos += SjisCharLength(text, pos)) {
        if (text[pos] == c) return pos;
    }
    return std::string_view::npos;
}

bool AllDigits(std::string_view s) {
    // The empty test is needed because all_of is true for an empty range.
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void CharPosToBytePos(std::string_view text, int charStart, int charEnd, int& byteStart,
                      int& byteEnd) {
    // An end before the start gives a negative count, so both offsets come out equal: an empty
    // span at the start.
    const size_t start = SkipChars(text, 0, charStart);
    // The end walks on from the start, as far as the end lies beyond it.
    const size_t end = SkipChars(text, start, charEnd - charStart);
    byteStart = static_cast<int>(start);
    byteEnd = static_cast<int>(end);
}

int SjisCharCount(std::string_view text) {
    int chars = 0;
    for (size_t pos = 0; pos < text.size(); pos += SjisCharLength(text, pos)) ++chars;
    return chars;
}

bool IsLabelSeparator(char c) {
    return c == '+' || c == '/' || c == '=' || c == '?' || c == '>' || c == '!';
}

bool LabelHoldsToken(std::string_view label, std::string_view token) {
    size_t begin = 0;
    // The bound includes the size so that the last piece, which no separator closes, is compared
    // too: "a+b" tests "a" at 1 and "b" at 3. An empty label is one empty piece.
    for (size_t pos = 0; pos <= label.size();) {
        if (pos == label.size() || IsLabelSeparator(label[pos])) {
            if (label.substr(begin, pos - begin) == token) return true;
            begin = ++pos;
            continue;
        }
        pos += SjisCharLength(label, pos);
    }
    return false;
}

void AppendToken(std::string& text, std::string_view token) {
    // Only the new token is tested as a joiner: "a" takes "[" as "a[", and "b" after that gives
    // "a[+b".
    if (!text.empty() && text.back() != '/' && !IsJoiner(token)) text += '+';
    text += token;
}

int TokenTarget::CaretNumber() const {
    switch (kind) {
        case kText1:
            return 1;
        case kText2:
            return 2;
        case kSpecial:
            return 0;
        case kLabel:
            break;
    }
    return label;
}

TokenTarget ParseTokenTarget(std::string_view target) {
    TokenTarget t;
    if (target == "t1") {
        t.kind = TokenTarget::kText1;
    } else if (!target.empty() && target[0] == 't') {
        t.kind = TokenTarget::kText2;
    } else if (!target.empty() && target[0] == 's') {
        t.kind = TokenTarget::kSpecial;
    } else {
        // "l3" or "3": label 3; any other number, or anything else, label 2.
        const std::string_view number =
            !target.empty() && target[0] == 'l' ? target.substr(1) : target;
        // A bare "l" leaves no digits and yields 0, which falls to label 2 like "l7".
        const int n = AllDigits(number) ? ParseInt(number) : 0;
        t.label = n >= 1 && n <= 5 ? n : 2;
    }
    return t;
}

void SplitSpecialToken(std::string_view token, std::string& tag, std::string& code) {
    const size_t first = FindSjisChar(token, ';');
    if (first == std::string_view::npos) {
        tag = token;
        code.clear();
        return;
    }
    tag = token.substr(0, first);
    const size_t next = FindSjisChar(token, ';', first + 1);
    // With no second semicolon, npos as the length takes the rest; "x;12;y" gives the code "12".
    code = token.substr(first + 1, next == std::string_view::npos ? next : next - first - 1);
}

std::string TextWithTag(std::string_view text, int b0, int b1, std::string_view tag, int mode) {
    // Negative offsets are raised to 0 before the cast, which would otherwise turn them into huge
    // values clamped to the text's end.
    const size_t start = std::min(static_cast<size_t>(std::max(b0, 0)), text.size());
    const size_t end = std::min(static_cast<size_t>(std::max(b1, 0)), text.size());
    std::string out(text.substr(0, start));
    if (end <= start) {
        out += tag;
        out += text.substr(start);
        return out;
    }
    const std::string_view selection = text.substr(start, end - start);
    // For "abcd" with offsets 1 and 3 and tag "F", mode 0 gives "a(bc)Fd" and mode 1 "a(bc|bc)Fd".
    out += '(';
    out += selection;
    if (mode == 1) {
        out += '|';
        out += selection;
    }
    out += ')';
    out += tag;
    out += text.substr(end);
    return out;
}

}  // namespace kelvora
