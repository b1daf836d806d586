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
        {"＃", "\x81\x94"},
        {"＄", "\x81\x90"},
        {"ﾚﾃﾞｨ", "\xDA\xC3\xDE\xA8"},
        {"笑", "\x8F\xCE"},
        {"表", "\x95\x5C"},
        {"abc", "abc"},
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
    EXPECT_EQ(Cp932ToUtf8(std::string("a\xA0" "b\x81", 4)), "a?b?");
}

}  // namespace
}  // namespace kelvora::text
