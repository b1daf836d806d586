/*
 * Checks the text helpers behind label editing with tables of inputs and expected results. The
 * first tests turn character positions in CP932 text into byte offsets, the unit in which
 * TextWithTag takes its selection. The others search, extend and split label tokens and decide
 * which field a token goes to.
 */
#include "view/labels/label_tokens.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/japanese_text.h"

namespace kelvora {
namespace {

using text::Utf8ToCp932;

// The kana 0xB1 is one byte and the kanji 0x8A 0xBF is two, so character 3 begins at byte 4 and
// the end is byte 5.
TEST(CharPosToBytePos, TwoByteCharactersBeginWithTheirLeadNibble) {
    const std::string text = Utf8ToCp932("aｱ漢b");
    ASSERT_EQ(text,
              "a\xB1\x8A\xBF"
              "b");
    const int expected[] = {0, 1, 2, 4, 5, 5, 5};  // past the end: the end
    for (int c = 0; c < 7; ++c) {
        int b0 = -1;
        int b1 = -1;
        CharPosToBytePos(text, c, c, b0, b1);
        EXPECT_EQ(b0, expected[c]) << c;
        EXPECT_EQ(b1, expected[c]) << c;
    }
    int b0 = 0;
    int b1 = 0;
    // The end is exclusive: characters 1 and 2 cover bytes 1 to 3, so b1 is 4.
    CharPosToBytePos(text, 1, 3, b0, b1);
    EXPECT_EQ(b0, 1);
    EXPECT_EQ(b1, 4);
}

// A lone lead byte counts as one character of one byte; taking two would put the end at 3, past
// the text.
TEST(CharPosToBytePos, ALoneLeadByteAtTheEndNeverTakesTheTerminator) {
    const std::string text("a\x8A", 2);
    int b0 = 0;
    int b1 = 0;
    CharPosToBytePos(text, 1, 2, b0, b1);
    EXPECT_EQ(b0, 1);
    EXPECT_EQ(b1, 2);
    CharPosToBytePos(text, 3, 9, b0, b1);
    EXPECT_EQ(b1, 2);
    EXPECT_EQ(SjisCharCount(text), 2);
    EXPECT_EQ(SjisCharCount(Utf8ToCp932("<笑>")), 3);
}

// Offsets are in bytes. Mode 1 writes the selected text twice with a bar between. A range that
// runs backwards, such as 2 to 1, counts as no selection and inserts at b0.
TEST(TextWithTag, InsertsAtTheCaretOrAroundTheSelection) {
    const std::string tag = Utf8ToCp932("<笑>");
    struct Case {
        int b0, b1, mode;
        const char* want;
    } cases[] = {
        {1, 4, 0, "x(abc)<笑>y"}, {1, 4, 1, "x(abc|abc)<笑>y"},
        {2, 2, 0, "xa<笑>bcy"},   {2, 1, 1, "xa<笑>bcy"},  // no selection
        {5, 5, 0, "xabcy<笑>"},   {0, 5, 0, "(xabcy)<笑>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextWithTag("xabcy", c.b0, c.b1, tag, c.mode), Utf8ToCp932(c.want))
            << c.b0 << " " << c.b1 << " " << c.mode;
    }
}

// "b+ab" does not hold "a", since pieces are compared whole. "a+" ends in an empty piece and so
// holds the empty token.
TEST(LabelTokens, APieceIsTheWholeTextBetweenSeparators) {
    struct Case {
        const char* label;
        const char* token;
        bool held;
    } cases[] = {
        {"b+a/c", "a", true},     {"b+a/c", "b", true}, {"b+a/c", "c", true},
        {"b+a/c", "b+a", false},  {"b+ab", "a", false}, {"x=y?z>w!v", "w", true},
        {"x=y?z>w!v", "v", true}, {"", "a", false},     {"a+", "", true},
        {"aa", "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LabelHoldsToken(c.label, c.token), c.held) << c.label << " " << c.token;
    }
}

// A joining token must match whole and in case: "Q" joins, but "q" and "[a" get a plus. Empty text
// gets none either.
TEST(LabelTokens, PlusGoesBeforeATokenUnlessItJoinsOrTheTextEndsInSlash) {
    struct Case {
        const char* text;
        const char* token;
        const char* want;
    } cases[] = {
        {"", "a", "a"},   {"x", "y", "x+y"}, {"x/", "y", "x/y"}, {"x", "]", "x]"},
        {"x", "[", "x["}, {"x", ":", "x:"},  {"x", "~", "x~"},   {"x", "Q", "xQ"},
        {"x", "^", "x^"}, {"x", "=", "x="},  {"x", "q", "x+q"},  {"x", "[a", "x+[a"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        AppendToken(text, c.token);
        EXPECT_EQ(text, c.want) << c.text << " " << c.token;
    }
}

// A label number outside 1 to 5, or none, gives caret 2; a target that begins with t means text 2
// unless it is "t1".
TEST(LabelTokens, TargetsNameTextsTagsAndLabels) {
    struct Case {
        const char* target;
        TokenTarget::Kind kind;
        int caret;
    } cases[] = {
        {"t1", TokenTarget::kText1, 1},  {"t2", TokenTarget::kText2, 2},
        {"t", TokenTarget::kText2, 2},   {"tx", TokenTarget::kText2, 2},
        {"s", TokenTarget::kSpecial, 0}, {"l1", TokenTarget::kLabel, 1},
        {"l5", TokenTarget::kLabel, 5},  {"l6", TokenTarget::kLabel, 2},
        {"3", TokenTarget::kLabel, 3},   {"7", TokenTarget::kLabel, 2},
        {"0", TokenTarget::kLabel, 2},   {"", TokenTarget::kLabel, 2},
        {"x", TokenTarget::kLabel, 2},
    };
    for (const Case& c : cases) {
        const TokenTarget t = ParseTokenTarget(c.target);
        EXPECT_EQ(t.kind, c.kind) << c.target;
        EXPECT_EQ(t.CaretNumber(), c.caret) << c.target;
    }
}

// The tag ends at the first semicolon and the code at the second, so the "c" of "a;b;c" is
// dropped.
TEST(LabelTokens, SpecialTokenSplitsIntoTagAndCode) {
    struct Case {
        std::string token, tag, code;
    } cases[] = {
        {Utf8ToCp932("<笑>;wr"), Utf8ToCp932("<笑>"), "wr"},
        {"a;b;c", "a", "b"},
        {"tag", "tag", ""},
        {";x", "", "x"},
        // A long tag and code are split whole.
        {std::string(3000, 'g') + ";" + std::string(40, 'c'), std::string(3000, 'g'),
         std::string(40, 'c')},
    };
    for (const Case& c : cases) {
        // Stale values show that both outputs are overwritten, even when the token has no
        // semicolon.
        std::string tag = "old";
        std::string code = "old";
        SplitSpecialToken(c.token, tag, code);
        EXPECT_EQ(tag, c.tag);
        EXPECT_EQ(code, c.code);
    }
}

}  // namespace
}  // namespace kelvora
