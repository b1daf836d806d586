#include "speechfiles/transcript_clean.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "speechfiles/label_text.h"
#include "speechfiles/transcript_tags.h"

namespace kelvora {

namespace {

bool IsLineBreakOrTab(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// The character at `pos` (one or two bytes).
std::string_view CharAt(std::string_view text, size_t pos) {
    return text.substr(pos, SjisCharLength(text, pos));
}

// What the clean text does with a character.
enum class CleanClass : uint8_t {
    kKept,
    kOpenAngle,   // "<" or "＜": a removable tag may begin
    kCloseAngle,  // ">" or "＞": dropped
    kBar,         // "|" or "｜": the stretch after it is skipped
    kDropped,
    kColon,
    kCaret,
    kPunctuation,
    kSmallKana,
    kLongVowel,  // "ー": a mora that also counts as a colon
};

// A character of one or two bytes as one number: the byte, or the lead byte
// (0x81 or above) in the high half and the trail byte in the low half.
uint16_t CharKey(std::string_view ch) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(ch[i]); };
    return ch.size() == 1 ? byte(0) : static_cast<uint16_t>(byte(0) << 8 | byte(1));
}

// The class of every character, built once from the tag tables. A character of
// several classes takes the first in the order in which the cleaning tests
// them: angles, bar, dropped marks, colons, carets, punctuation, small kana,
// long vowel. Every labelled text passes through the cleaning when a tier is
// written, character by character, so the lists are not searched each time.
const std::array<CleanClass, 65536>& CleanClasses() {
    static const std::array<CleanClass, 65536> classes = [] {
        const TranscriptTagTables& tags = TranscriptTags();
        std::array<CleanClass, 65536> table{};
        auto mark = [&](const std::string& ch, CleanClass cls) {
            // A longer entry can never equal a single character.
            if (ch.size() == 1 || ch.size() == 2) table[CharKey(ch)] = cls;
        };
        auto markAll = [&](const std::vector<std::string>& list, CleanClass cls) {
            for (const std::string& ch : list) mark(ch, cls);
        };
        // The later marks win.
        mark(tags.longVowel, CleanClass::kLongVowel);
        markAll(tags.smallKana, CleanClass::kSmallKana);
        markAll(tags.punctuation, CleanClass::kPunctuation);
        markAll(tags.caretMarks, CleanClass::kCaret);
        markAll(tags.colonMarks, CleanClass::kColon);
        markAll(tags.droppedMarks, CleanClass::kDropped);
        markAll({"|", tags.bar}, CleanClass::kBar);
        markAll({">", tags.closeAngle}, CleanClass::kCloseAngle);
        markAll({"<", tags.openAngle}, CleanClass::kOpenAngle);
        return table;
    }();
    return classes;
}

bool IsStretchCloser(std::string_view ch, const TranscriptTagTables& tags) {
    return ch == ">" || ch == ")" || ch == tags.closeAngle || ch == tags.closeParen;
}

// The position after the bracket that closes a stretch begun by a bar just before
// `pos` ('>', ')' or their full-width forms), or the end of the text.
size_t BarStretchEnd(std::string_view text, size_t pos, const TranscriptTagTables& tags) {
    while (pos < text.size()) {
        std::string_view ch = CharAt(text, pos);
        pos += ch.size();
        if (IsStretchCloser(ch, tags)) break;
    }
    return pos;
}

// The last character of text[from, end), stepping from `from` by whole characters.
std::string_view CharBefore(std::string_view text, size_t from, size_t end) {
    size_t pos = from;
    while (pos < end) {
        size_t len = SjisCharLength(text, pos);
        if (pos + len == end) break;
        pos += len;
    }
    return text.substr(pos, end - pos);
}

// Pass 1: full-width brackets, bars and slashes to ASCII; no tabs or line ends.
std::string FoldFullWidth(std::string_view text, const TranscriptTagTables& tags) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        std::string_view ch = CharAt(text, pos);
        pos += ch.size();
        if (ch.size() == 1 && IsLineBreakOrTab(ch[0])) continue;
        const TagRewrite* fold = nullptr;
        for (const TagRewrite& f : tags.foldedCharacters) {
            if (ch == f.from) fold = &f;
        }
        out += fold != nullptr ? std::string_view(fold->to) : ch;
    }
    return out;
}

// Pass 2: the rewrite table, tried in order at each character.
std::string RewriteTags(std::string_view text, const TranscriptTagTables& tags) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t pos = 0; pos < text.size();) {
        const TagRewrite* rewrite = nullptr;
        std::string_view rest = text.substr(pos);
        for (const TagRewrite& r : tags.tagRewrites) {
            if (rest.starts_with(r.from)) {
                rewrite = &r;
                break;
            }
        }
        if (rewrite != nullptr) {
            out += rewrite->to;
            pos += rewrite->from.size();
            continue;
        }
        // A closing parenthesis not followed by a tag marks an uncertain stretch.
        if (text[pos] == ')') {
            std::string_view next = text.substr(pos + 1);
            out += ')';
            if (!next.starts_with('<') && !next.starts_with(tags.openAngle)) out += tags.unsureTag;
            ++pos;
            continue;
        }
        std::string_view ch = CharAt(text, pos);
        out += ch;
        pos += ch.size();
    }
    return out;
}

// Pass 3: brackets that do not enclose a canonical tag become parentheses.
std::string ConvertBrackets(std::string_view text, const TranscriptTagTables& tags) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t pos = 0; pos < text.size();) {
        if (text[pos] == '<') {
            if (const std::string* tag = StartsWithAnyTag(text, pos, tags.canonicalTags)) {
                out += *tag;
                pos += tag->size();
                continue;
            }
        }
        std::string_view ch = CharAt(text, pos);
        pos += ch.size();
        if (ch == "<") {
            out += '(';
        } else if (ch == ">") {
            out += ')';
        } else if (ch == tags.openAngle) {
            out += tags.openParen;
        } else if (ch == tags.closeAngle) {
            out += tags.closeParen;
        } else if (ch == "|" || ch == tags.bar) {
            // The stretch after a bar is kept as it is up to its closing bracket,
            // which becomes a parenthesis.
            size_t end = BarStretchEnd(text, pos, tags);
            std::string_view closer = end > pos ? CharBefore(text, pos, end) : std::string_view();
            if (!IsStretchCloser(closer, tags)) closer = {};
            out += ch;
            out += text.substr(pos, end - pos - closer.size());
            if (closer == ">") {
                out += ')';
            } else if (closer == tags.closeAngle) {
                out += tags.closeParen;
            } else {
                out += closer;
            }
            pos = end;
        } else if (ch == tags.fullWidthS) {
            out += tags.fullWidthSTag;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

void NormalizeTranscriptTags(std::string& text) {
    const TranscriptTagTables& tags = TranscriptTags();
    text = FoldFullWidth(text, tags);
    text = RewriteTags(text, tags);
    text = ConvertBrackets(text, tags);
    CutSjisText(text, kTranscriptTextLimit);
}

void CleanTranscriptText(std::string& text, int& moraCount, int& colonCount, int& caretCount,
                         std::string& clean, int mode) {
    const TranscriptTagTables& tags = TranscriptTags();
    const std::array<CleanClass, 65536>& classes = CleanClasses();
    moraCount = 0;
    colonCount = 0;
    caretCount = 0;
    clean.clear();
    RemoveTabsAndLineEnds(text);
    clean.reserve(text.size());

    int tagCount = 0;
    for (size_t pos = 0; pos < text.size();) {
        std::string_view ch = CharAt(text, pos);
        const CleanClass cls = classes[CharKey(ch)];
        if (cls == CleanClass::kOpenAngle) {
            if (const std::string* tag = StartsWithAnyTag(text, pos, tags.removableTags)) {
                ++tagCount;
                pos += tag->size();
            } else {
                pos += ch.size();  // the bracket alone; its inside reads as text
            }
            continue;
        }
        pos += ch.size();
        if (cls == CleanClass::kCloseAngle) continue;
        if (cls == CleanClass::kBar) {
            pos = BarStretchEnd(text, pos, tags);
            continue;
        }
        if (cls == CleanClass::kDropped) continue;
        if (cls == CleanClass::kColon) {
            ++colonCount;
            continue;
        }
        if (cls == CleanClass::kCaret) {
            ++caretCount;
            continue;
        }
        if (cls == CleanClass::kPunctuation) {
            if (mode == 1) clean += ch;
            continue;
        }
        clean += ch;
        if (cls == CleanClass::kSmallKana) continue;
        ++moraCount;
        if (cls == CleanClass::kLongVowel) ++colonCount;
    }
    if (tagCount > 0 && clean.empty() && mode >= 1) clean = tags.ideographicSpace;
}

}  // namespace kelvora
