#include "speechfiles/label_text.h"

#include <gtest/gtest.h>

#include "platform/text/japanese_text.h"

namespace kelvora {
namespace {

TEST(LabelText, LeadBytesAreThoseWithUpperNibble89EF) {
    int leads = 0;
    for (int c = 0; c < 256; ++c) {
        bool expected = (c >= 0x80 && c <= 0x9F) || c >= 0xE0;
        EXPECT_EQ(IsShiftJisLeadByte(static_cast<unsigned char>(c)), expected) << c;
        leads += expected;
    }
    EXPECT_EQ(leads, 64);
}

TEST(LabelText, RemoveTabsAndLineEndsStepsOverDoubleByteCharacters) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a\tb\r\nc", "abc"},
        {"\x82\x09x\t", "\x82\x09x"},          // a tab as second byte stays
        {"\x8e\x0a\n", "\x8e\x0a"},            // so does a line feed
        {"x\x82", "x\x82"},                    // a lead byte at the end is one byte
        {"\t\t", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        RemoveTabsAndLineEnds(text);
        EXPECT_EQ(text, c.out);
    }
}

TEST(LabelText, CutNeverSplitsADoubleByteCharacter) {
    std::string kana = text::Utf8ToCp932("あいう");  // six bytes
    ASSERT_EQ(kana.size(), 6u);
    EXPECT_EQ(CutShiftJisCopy(kana, 5), kana.substr(0, 4));
    EXPECT_EQ(CutShiftJisCopy(kana, 6), kana);
    EXPECT_EQ(CutShiftJisCopy("a" + kana, 4), "a" + kana.substr(0, 2));
    std::string text = "abcdef";
    CutShiftJis(text, 3);
    EXPECT_EQ(text, "abc");
}

}  // namespace
}  // namespace kelvora
