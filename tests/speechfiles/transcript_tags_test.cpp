/*
 * Pins down the byte-level ground of transcript handling: the tag tables, the search for a tag at
 * a byte position, the cutting of Shift-JIS text and the arithmetic from JIS to Shift-JIS. S turns
 * the UTF-8 literals of this source into Shift-JIS, so positions and lengths below count Shift-JIS
 * bytes. The mapping is checked first against fixed pairs and then against the ISO-2022-JP
 * decoder.
 */
#include "speechfiles/transcript_tags.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/text/japanese_text.h"
#include "speechfiles/transcript_fixtures.h"

namespace kelvora {
namespace {

using testing::S;

TEST(TranscriptTags, TablesHoldTheirTagsInShiftJis) {
    const TranscriptTagTables& t = TranscriptTags();
    EXPECT_EQ(t.canonicalTags.size(), 45u);
    EXPECT_EQ(t.removableTags.size(), 44u + 41u);
    EXPECT_EQ(t.nonLexicalTags.size(), 17u);
    EXPECT_EQ(t.smallKana.size(), 16u);
    // Written as raw bytes so that the table is checked without going through S; 8F CE is also
    // what the pair 3E 50 maps to below.
    EXPECT_EQ(t.laugh, "<\x8F\xCE>");
    EXPECT_EQ(t.canonicalTags.front(), t.laugh);
    EXPECT_EQ(t.canonicalTags.back(), S("<げっぷ>"));
    // The pause tag is canonical but never removed from the clean text.
    EXPECT_TRUE(IsOneOf(S("<間>"), t.canonicalTags));
    EXPECT_FALSE(IsOneOf(S("<間>"), t.removableTags));
    EXPECT_TRUE(IsOneOf(S("＜くしゃみ＞"), t.removableTags));
    // No tag was lost in conversion: each is distinct and has no replacement mark.
    std::set<std::string> distinct(t.removableTags.begin(), t.removableTags.end());
    EXPECT_EQ(distinct.size(), t.removableTags.size());
    // A plain byte search is enough, because the second byte of a Shift-JIS character starts at
    // 0x40 and so can't be '?' (0x3F).
    for (const std::string& tag : t.removableTags) EXPECT_EQ(tag.find('?'), std::string::npos);
}

TEST(TranscriptTags, FindsTheTagThatStartsAtAPosition) {
    const TranscriptTagTables& t = TranscriptTags();
    std::string text = S("はい<溜息>");
    // The two kana take 4 bytes, so the tag starts at byte 4; position 100 lies past the end and
    // must give null.
    const std::string* tag = StartsWithAnyTag(text, 4, t.canonicalTags);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(*tag, S("<溜息>"));
    EXPECT_EQ(StartsWithAnyTag(text, 0, t.canonicalTags), nullptr);
    EXPECT_EQ(StartsWithAnyTag(text, 100, t.canonicalTags), nullptr);
}

TEST(TranscriptTags, CutsTextOnlyOnCharacterBoundaries) {
    std::string text = "a" + S("あい");  // 1 + 2 + 2 bytes
    EXPECT_EQ(SjisPrefixLength(text, 5), 5u);
    // Byte 4 falls inside the second kana (bytes 3 and 4), so the prefix shrinks to 3.
    EXPECT_EQ(SjisPrefixLength(text, 4), 3u);
    EXPECT_EQ(SjisPrefixLength(text, 2), 1u);
    // A lead byte on the last byte is a character of its own.
    EXPECT_EQ(SjisPrefixLength("ab\x82", 3), 3u);
    CutSjisText(text, 2);
    EXPECT_EQ(text, "a");
}

TEST(TranscriptTags, MapsJisPairsToShiftJis) {
    struct Case {
        int j1, j2;
        uint16_t sjis;
    };
    // For 30 22 the lead is (0x30 - 0x21) / 2 + 0x81 = 0x88 and, the row being even, the trail is
    // 0x22 + 0x7E = 0xA0. The pair 21 60 covers the skipped trail byte 0x7F, and 7E 7E the jump of
    // the lead bytes to 0xE0. Pairs with a byte outside 0x21 to 0x7E give 0.
    const Case cases[] = {
        {0x30, 0x22, 0x88A0}, {0x21, 0x21, 0x8140}, {0x24, 0x22, 0x82A0}, {0x3E, 0x50, 0x8FCE},
        {0x21, 0x60, 0x8180}, {0x7E, 0x7E, 0xEFFC}, {0x20, 0x30, 0},      {0x30, 0x7F, 0},
        {0x7F, 0x21, 0},      {0x30, 0x20, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JisPairToSjis(c.j1, c.j2), c.sjis) << std::hex << c.j1 << " " << c.j2;
        EXPECT_EQ(JisToSjis(static_cast<uint16_t>(c.j1 << 8 | c.j2)), c.sjis);
    }
}

TEST(TranscriptTags, JisMappingAgreesWithTheIso2022JpDecoderOnKanaAndKanji) {
    // Rows 4 and 5 (kana) and 16 to 84 (kanji) convert the same through iconv.
    int compared = 0;
    for (int j1 : {0x24, 0x25, 0x30, 0x3E, 0x4F, 0x50, 0x60, 0x74}) {
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            std::string jis =
                std::string("\x1b$B") + static_cast<char>(j1) + static_cast<char>(j2) + "\x1b(B";
            std::string sjis = text::Iso2022JpToCp932(jis);
            if (sjis.size() != 2 || sjis == "??") continue;  // undefined code point
            uint16_t expected = static_cast<uint16_t>(static_cast<unsigned char>(sjis[0]) << 8 |
                                                      static_cast<unsigned char>(sjis[1]));
            EXPECT_EQ(JisPairToSjis(j1, j2), expected) << std::hex << j1 << " " << j2;
            ++compared;
        }
    }
    // Guards against a loop that skips nearly everything and passes; 8 rows of 94 cells give at
    // most 752 pairs.
    EXPECT_GT(compared, 500);
}

}  // namespace
}  // namespace kelvora
