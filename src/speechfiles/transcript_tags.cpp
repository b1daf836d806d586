/*
 * Supplies the tag tables and the byte arithmetic for scanning Shift_JIS text. The literals are
 * UTF-8 and pass through one conversion on the first call of `TranscriptTags`; later calls share
 * the same constant tables. Matching compares raw bytes, so the text handed to the match functions
 * must be CP932 as well. Cutting walks whole characters from the start of a text, and the JIS
 * functions compute each code without a lookup table.
 */
#include "speechfiles/transcript_tags.h"

#include <initializer_list>

#include "platform/text/japanese_text.h"

namespace kelvora {

namespace {

std::string Sjis(std::string_view utf8) {
    return text::Utf8ToCp932(utf8);
}

std::vector<std::string> SjisList(std::initializer_list<std::string_view> utf8) {
    std::vector<std::string> out;
    out.reserve(utf8.size());
    for (std::string_view s : utf8) out.push_back(Sjis(s));
    return out;
}

std::vector<TagRewrite> SjisRewrites(
    std::initializer_list<std::pair<std::string_view, std::string_view>> utf8) {
    std::vector<TagRewrite> out;
    out.reserve(utf8.size());
    for (const auto& [from, to] : utf8) out.push_back({Sjis(from), Sjis(to)});
    return out;
}

TranscriptTagTables BuildTables() {
    TranscriptTagTables t;
    // Filled first, because the loop below derives the first part of `removableTags` from it.
    t.canonicalTags = SjisList({
        "<笑>",   "<吸>",   "<引>",   "<詰>",   "<引笑>",   "<長引笑>", "<止>",   "<誤>",
        "<咳>",   "<強>",   "<泣>",   "<歌>",   "<嚔>",     "<雑>",     "<啜>",   "<吐>",
        "<啜鼻>", "<啜口>", "<溜息>", "<溜>",   "<淀>",     "<倒>",     "<謎>",   "<小>",
        "<？>",   "<声>",   "<括>",   "<間>",   "<Ｓ>",     "<ｓ>",     "<s>",    "<名>",
        "<演>",   "<息>",   "<ｘ>",   "<x>",    "<sp>",     "<嘔吐く>", "<欠伸>", "<舌打>",
        "<唇音>", "<鼻吐>", "<口雑>", "<咳払>", "<げっぷ>",
    });

    // Of "<間>" the clean text keeps the character between the brackets.
    const std::string pause = Sjis("<間>");
    for (const std::string& tag : t.canonicalTags) {
        if (tag != pause) t.removableTags.push_back(tag);
    }
    // The temporary list lives until the loop ends, so its strings can be moved out.
    for (std::string& tag : SjisList({
             "＜笑＞",     "＜吸＞",       "＜引＞",     "＜詰＞",   "＜止＞",     "＜誤＞",
             "＜咳＞",     "＜強＞",       "＜泣＞",     "＜歌＞",   "＜嚔＞",     "＜雑＞",
             "＜啜＞",     "＜吐＞",       "＜淀＞",     "＜倒＞",   "＜謎＞",     "＜小＞",
             "＜？＞",     "＜声＞",       "＜括＞",     "＜Ｓ＞",   "＜ｓ＞",     "＜s＞",
             "＜名＞",     "＜演＞",       "＜息＞",     "＜啜る＞", "＜吐く＞",   "＜わらい＞",
             "＜すう＞",   "＜ひく＞",     "＜つまる＞", "＜せき＞", "＜はく＞",   "＜よどむ＞",
             "＜よどみ＞", "＜くしゃみ＞", "＜すする＞", "＜欠伸＞", "＜げっぷ＞",
         })) {
        t.removableTags.push_back(std::move(tag));
    }

    // The two brace entries work as a pair: "{abc}" turns into "(abc)<小>", the opening brace
    // giving the parenthesis and the closing one adding the tag.
    t.tagRewrites = SjisRewrites({
        {"<わらい>", "<笑>"},
        {"<すう>", "<吸>"},
        {"<つまる>", "<詰>"},
        {"<ひく>", "<引>"},
        {"<ひきわらい>", "<引笑>"},
        {"<せき>", "<咳>"},
        {"<はく>", "<吐>"},
        {"<吐く>", "<吐>"},
        {"<ためいき>", "<溜息>"},
        {"<すする>", "<啜>"},
        {"<啜る>", "<啜>"},
        {"<よどむ>", "<淀>"},
        {"<よどみ>", "<淀>"},
        {"<くしゃみ>", "<嚔>"},
        {"<いいさし>", "<止>"},
        {"(？)", "()<？>"},
        {"{", "("},
        {"}", ")<小>"},
    });
    // Both "／" and "・" fold to "/", so the original character cannot be recovered afterwards.
    t.foldedCharacters = SjisRewrites({
        {"＜", "<"},
        {"＞", ">"},
        {"（", "("},
        {"）", ")"},
        {"｜", "|"},
        {"／", "/"},
        {"・", "/"},
    });

    t.nonLexicalTags = SjisList({
        "<吸>",
        "<笑>",
        "<吐>",
        "<溜息>",
        "<溜>",
        "<啜>",
        "<啜鼻>",
        "<啜口>",
        "<引>",
        "<引笑>",
        "<長引笑>",
        "<咳>",
        "<嚔>",
        "<息>",
        "<嘔吐く>",
        "<舌打>",
        "<唇音>",
    });
    // Plain ASCII has the same bytes in CP932, so these need no conversion.
    t.nonLexicalCodes = {"i+f", "i+f3", "i", "gi", "ig"};
    t.laughterSyllableStarts = SjisList({"(あは", "(はは", "(うふ", "(ふ", "(あっは", "(はっは"});
    // A search for "<笑>" misses these two, since other characters stand between the bracket and 笑.
    t.laughterTags = SjisList({"<引笑>", "<長引笑>"});
    t.inhalationTags = SjisList({"<吸>", "<引>"});
    t.smallKana = SjisList({
        "ゃ",
        "ゅ",
        "ぁ",
        "ァ",
        "ぃ",
        "ィ",
        "ぅ",
        "ゥ",
        "ぇ",
        "ェ",
        "ぉ",
        "ォ",
        "ょ",
        "ャ",
        "ュ",
        "ョ",
    });

    t.laugh = Sjis("<笑>");
    t.quietTag = Sjis("<小>");
    t.unsureTag = Sjis("<？>");
    t.fullWidthS = Sjis("ｓ");
    t.fullWidthSTag = Sjis("<ｓ>");
    t.longVowel = Sjis("ー");
    t.ideographicSpace = Sjis("　");
    t.openAngle = Sjis("＜");
    t.closeAngle = Sjis("＞");
    t.openParen = Sjis("（");
    t.closeParen = Sjis("）");
    t.bar = Sjis("｜");
    t.droppedMarks = SjisList(
        {"（", "）", "(", ")", "{", "}", "[", "]", "「", "」", "｛", "｝", "・", "／", "/"});
    t.colonMarks = SjisList({"：", ":"});
    t.caretMarks = SjisList({"＾", "^"});
    t.punctuation = SjisList({"、", ",", "。", ".", "？", "?", "！", "!", "　", " "});
    return t;
}

}  // namespace

// A byte in the middle of a text does not show whether it is a lead or a trail byte, so boundaries
// are counted from the start. With two double-byte characters and a limit of 3, the second would
// end at 4, so the result is 2.
size_t SjisPrefixLength(std::string_view text, size_t limit) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t len = SjisCharLength(text, pos);
        if (pos + len > limit) break;
        pos += len;
    }
    return pos;
}

void CutSjisText(std::string& text, size_t limit) {
    if (text.size() > limit) text.resize(SjisPrefixLength(text, limit));
}

const TranscriptTagTables& TranscriptTags() {
    static const TranscriptTagTables tables = BuildTables();
    return tables;
}

// The first match in table order wins, and the pointer refers into `tags`, which must outlive it.
// `pos` has to be a character boundary: '{' (0x7B), for one, is also a valid trail byte.
const std::string* StartsWithAnyTag(std::string_view text, size_t pos,
                                    const std::vector<std::string>& tags) {
    // `substr` throws when the position lies past the end, so `pos` is clamped and leaves an empty
    // rest.
    std::string_view rest = text.substr(pos < text.size() ? pos : text.size());
    for (const std::string& tag : tags) {
        if (rest.starts_with(tag)) return &tag;
    }
    return nullptr;
}

bool IsOneOf(std::string_view text, const std::vector<std::string>& tags) {
    for (const std::string& tag : tags) {
        if (text == tag) return true;
    }
    return false;
}

// Two JIS rows share one lead byte, the odd row taking the lower trail bytes and the even row the
// upper ones. For 0x24, 0x22 ("あ") the lead is 0x11 + 0x71 = 0x82 and the trail 0x22 + 0x7E =
// 0xA0, giving 0x82A0.
uint16_t JisPairToSjis(int j1, int j2) {
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
    // Row 0x5E gives 0x9F and row 0x5F gives 0xE0, which jumps over the single-byte half-width
    // katakana.
    int s1 = (j1 - 1) / 2 + (j1 <= 0x5E ? 0x71 : 0xB1);
    int s2;
    if (j1 % 2 == 1) {
        // The step at 0x60 skips 0x7F, which is no trail byte: 0x5F gives 0x7E and 0x60 gives
        // 0x80.
        s2 = j2 + (j2 < 0x60 ? 0x1F : 0x20);
    } else {
        s2 = j2 + 0x7E;
    }
    return static_cast<uint16_t>((s1 << 8) | s2);
}

uint16_t JisToSjis(uint16_t jis) {
    return JisPairToSjis(jis >> 8, jis & 0xFF);
}

}  // namespace kelvora
