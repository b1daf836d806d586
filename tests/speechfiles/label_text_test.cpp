#include "speechfiles/label_text.h"

#include <gtest/gtest.h>

#include "platform/text/japanese_text.h"

namespace kelvora {
namespace {

TEST(LabelText, RemoveTabsAndLineEndsStepsOverDoubleByteCharacters) {
    struct Case {
        std::string in, out;
    };
    const std::string hyou = text::Utf8ToCp932("表");  // 95 5C: a '\\' as second byte
    const Case cases[] = {
        {"a\tb\r\nc", "abc"},
        {"\x82\x09x\t", "x"},  // a lead byte never takes a tab: both go
        {"\x8e\x0a\n", ""},    // nor a line feed
        {"\x8e\r\ny", "y"},    // nor a carriage return
        {"x\x82", "x\x82"},    // a lead byte at the end is one byte
        {hyou + "\t" + hyou, hyou + hyou},
        {"\t\t", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        RemoveTabsAndLineEnds(text);
        EXPECT_EQ(text, c.out);
    }
}

TEST(LabelText, CopyCutNeverSplitsADoubleByteCharacter) {
    std::string kana = text::Utf8ToCp932("あいう");  // six bytes
    ASSERT_EQ(kana.size(), 6u);
    EXPECT_EQ(CutSjisCopy(kana, 5), kana.substr(0, 4));
    EXPECT_EQ(CutSjisCopy(kana, 6), kana);
    EXPECT_EQ(CutSjisCopy("a" + kana, 4), "a" + kana.substr(0, 2));
}

TEST(LabelText, OnlyALeadByteWithoutPartnerAtTheEndIsDropped) {
    EXPECT_EQ(WithoutDanglingLeadByte("ab\x82"), "ab");
    EXPECT_EQ(WithoutDanglingLeadByte("a\x82\x82"), "a\x82\x82");  // a whole character
    EXPECT_EQ(WithoutDanglingLeadByte("a\x82\x82\xe0"), "a\x82\x82");
    EXPECT_EQ(WithoutDanglingLeadByte("\x82"), "");
    EXPECT_EQ(WithoutDanglingLeadByte("abc"), "abc");
    EXPECT_EQ(WithoutDanglingLeadByte(""), "");
}

}  // namespace
}  // namespace kelvora
