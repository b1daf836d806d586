#include "platform/text/japanese_text.h"

#include <gtest/gtest.h>

namespace kelvora::text {
namespace {

struct Cp932Case {
    const char* utf8;
    std::string cp932;
};

TEST(JapaneseText, ConvertsUtf8ToCp932AndBack) {
    const Cp932Case cases[] = {
        {"＃", "\x81\x94"}, {"＄", "\x81\x90"}, {"ﾚﾃﾞｨ", "\xDA\xC3\xDE\xA8"},
        {"笑", "\x8F\xCE"}, {"表", "\x95\x5C"}, {"abc", "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
    }
}

TEST(JapaneseText, ConvertsIso2022JpToCp932) {
    // "笑い" in ISO-2022-JP: ESC $ B, the JIS bytes, ESC ( B.
    std::string jis = "a\x1b$B>P$$\x1b(Bb";
    EXPECT_EQ(Iso2022JpToCp932(jis), "a" + Utf8ToCp932("笑い") + "b");
}

TEST(JapaneseText, InvalidBytesBecomeQuestionMarksAndTheRestSurvives) {
    // A lone lead byte at the end and an undefined byte in the middle.
    EXPECT_EQ(Cp932ToUtf8(std::string("a\xA0"
                                      "b\x81",
                                      4)),
              "a?b?");
}

TEST(JapaneseText, ACharacterWithoutACp932FormBecomesOneQuestionMark) {
    // Four UTF-8 bytes outside the Basic Multilingual Plane, three inside it.
    EXPECT_EQ(Utf8ToCp932("a😀b"), "a?b");
    EXPECT_EQ(Utf8ToCp932("x\u0101y"), "x?y");
    // Malformed bytes are still replaced one by one.
    EXPECT_EQ(Utf8ToCp932(std::string("a\xFF\xFE", 3)), "a??");
}

}  // namespace
}  // namespace kelvora::text

namespace kelvora::text {
namespace {

std::string Utf16(std::u16string_view units, bool bigEndian) {
    std::string out;
    for (char16_t u : units) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

TEST(JapaneseText, ConvertsUtf16InBothByteOrdersToCp932) {
    const std::u16string text = u"笑い abc　＃";
    const std::string expected = Utf8ToCp932("笑い abc　＃");
    for (bool bigEndian : {false, true}) {
        int replaced = -1;
        std::string out = UnicodeToCp932(Utf16(text, bigEndian),
                                         bigEndian ? UnicodeForm::kUtf16Be : UnicodeForm::kUtf16Le,
                                         "？", replaced);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(replaced, 0);
    }
}

TEST(JapaneseText, CharactersWithoutCp932FormAreReplacedOnceEach) {
    const std::string mark = Utf8ToCp932("？");
    struct Case {
        std::string bytes;
        UnicodeForm form;
        std::string out;
        int replaced;
    };
    const Case cases[] = {
        // é has no CP932 form; the emoji takes 4 UTF-8 bytes or a surrogate pair.
        {"a\xC3\xA9"
         "b\xF0\x9F\x98\x80"
         "c",
         UnicodeForm::kUtf8, "a" + mark + "b" + mark + "c", 2},
        {Utf16(u"a\u00E9b\U0001F600c", false), UnicodeForm::kUtf16Le, "a" + mark + "b" + mark + "c",
         2},
        {Utf16(u"a\U0001F600", true), UnicodeForm::kUtf16Be, "a" + mark, 1},
        // A malformed UTF-8 byte and an odd trailing UTF-16 byte.
        {"a\xFF"
         "b",
         UnicodeForm::kUtf8, "a" + mark + "b", 1},
        {Utf16(u"a", false) + "x", UnicodeForm::kUtf16Le, "a" + mark, 1},
    };
    for (const Case& c : cases) {
        int replaced = -1;
        EXPECT_EQ(UnicodeToCp932(c.bytes, c.form, mark, replaced), c.out);
        EXPECT_EQ(replaced, c.replaced);
    }
}

TEST(JapaneseText, RecognisesWellFormedUtf8) {
    EXPECT_TRUE(IsValidUtf8("abc"));
    EXPECT_TRUE(IsValidUtf8("笑い"));
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_FALSE(IsValidUtf8(Utf8ToCp932("笑い")));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong '/'
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(IsValidUtf8("\xE7\xAC"));      // cut short
}

}  // namespace
}  // namespace kelvora::text
