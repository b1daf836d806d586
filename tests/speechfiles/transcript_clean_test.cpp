/*
 * Checks the two steps that work on transcript text in Shift_JIS. NormalizeTranscriptTags rewrites
 * tags, brackets and marks in place; CleanTranscriptText produces the spoken text and counts
 * morae, colons and carets. Tables hold the cases in UTF-8, and S and U convert on the way in and
 * out.
 */
#include "speechfiles/transcript_clean.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/japanese_text.h"
#include "speechfiles/transcript_fixtures.h"
#include "speechfiles/transcript_tags.h"

namespace kelvora {
namespace {

using testing::S;
using testing::U;

TEST(NormalizeTranscriptTags, RewritesTagsBracketsAndMarks) {
    struct Case {
        const char* in;
        const char* out;
    };
    // An unknown tag such as <えっと> turns into round brackets, while brackets with no tag behind
    // them gain <？>. Curly brackets become round ones followed by <小>. After a bar, ">" closes as
    // a plain ")", but a ")" already there still gains <？>.
    const Case cases[] = {
        {"＜わらい＞", "<笑>"},
        {"\t＜笑＞", "<笑>"},
        {"はい\r\n", "はい"},
        {"(？)", "()<？>"},
        {"{はい}", "(はい)<小>"},
        {"}", ")<小>"},
        {"<えっと>", "(えっと)"},
        {"＜えっと＞です", "(えっと)です"},
        {"(はい)", "(はい)<？>"},
        {"（はい）", "(はい)<？>"},
        {"(あは)<笑>", "(あは)<笑>"},
        {"(あは)＜笑＞", "(あは)<笑>"},
        {"<ひきわらい><ためいき><いいさし>", "<引笑><溜息><止>"},
        {"<すする><啜る><吐く><くしゃみ>", "<啜><啜><吐><嚔>"},
        {"あ・い／う", "あ/い/う"},
        {"ｓ", "<ｓ>"},
        {"<ｓ>", "<ｓ>"},
        {"<sp>", "<sp>"},
        {"あ|い>う", "あ|い)う"},
        {"<あ｜ああ＞", "(あ|ああ)"},
        {"あ|い)う", "あ|い)<？>う"},
        {"あ|<笑", "あ|<笑"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = S(c.in);
        NormalizeTranscriptTags(text);
        EXPECT_EQ(U(text), c.out) << c.in;
    }
}

TEST(NormalizeTranscriptTags, GrowthIsCutToTheCellOnACharacterBoundary) {
    std::string text = "aa" + std::string(1000, ')');
    NormalizeTranscriptTags(text);
    // Each ')' becomes ")<？>" (5 bytes); the next "？" would end past 1535 bytes.
    EXPECT_EQ(text.size(), 1534u);
    EXPECT_EQ(text.back(), '<');
    EXPECT_EQ(text.substr(0, 7), "aa)<" + S("？") + ">");
}

TEST(NormalizeTranscriptTags, LeadByteAtTheEndStaysOneByte) {
    // 0x82 starts a two-byte character, but its second byte is missing, so it has to be passed
    // through alone.
    std::string text = "a\x82";
    NormalizeTranscriptTags(text);
    EXPECT_EQ(text, "a\x82");
}

TEST(CleanTranscriptText, GivesTheLexicalTextAndItsCounts) {
    struct Case {
        const char* in;
        int mode;
        const char* clean;
        int morae, colons, carets;
    };
    // Mode 0 drops punctuation and spaces, mode 1 keeps them. A text that is only a tag gives a
    // full-width space in modes 1 and 2. What stands between a bar and its closing bracket is left
    // out, or the whole rest if nothing closes it. ラーメン has 4 morae because the long mark counts
    // as one, and it also counts as a colon.
    const Case cases[] = {
        {"<笑>", 1, "　", 0, 0, 0},
        {"<笑>", 0, "", 0, 0, 0},
        {"<笑>", 2, "　", 0, 0, 0},
        {"あいうえお、", 0, "あいうえお", 5, 0, 0},
        {"あいうえお、", 1, "あいうえお、", 5, 0, 0},
        {"ラーメン", 0, "ラーメン", 4, 1, 0},
        {"きゃ", 0, "きゃ", 1, 0, 0},
        {"＜わらい＞はい", 0, "はい", 2, 0, 0},
        {"<えっと>", 0, "えっと", 3, 0, 0},
        {"<間>", 1, "間", 1, 0, 0},
        {"(F あの)", 0, "Fあの", 3, 0, 0},
        {"(F あの)", 1, "F あの", 3, 0, 0},
        {"あ|い>う", 0, "あう", 2, 0, 0},
        {"あ｜いう）え", 0, "あえ", 2, 0, 0},
        {"あ|いう", 0, "あ", 1, 0, 0},
        {"あ:い：う^え＾", 0, "あいうえ", 4, 2, 2},
        {"「はい」。{ね}[a]/・／", 1, "はい。ねa", 4, 0, 0},
        {"はい？ いいえ!", 0, "はいいいえ", 5, 0, 0},
        {"<笑>あ", 1, "あ", 1, 0, 0},
        {"、", 1, "、", 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string text = S(c.in);
        // Old content and -1 show that the outputs are set even when the result is empty or zero.
        std::string clean = "old";
        int morae = -1, colons = -1, carets = -1;
        CleanTranscriptText(text, morae, colons, carets, clean, c.mode);
        EXPECT_EQ(U(clean), c.clean) << c.in << " mode " << c.mode;
        EXPECT_EQ(morae, c.morae) << c.in;
        EXPECT_EQ(colons, c.colons) << c.in;
        EXPECT_EQ(carets, c.carets) << c.in;
    }
}

// The input is changed as well as the output, so callers that need the tabs must keep a copy.
TEST(CleanTranscriptText, RemovesTabsAndLineEndsFromTheTextItself) {
    std::string text = S("は\tい\r\n");
    std::string clean;
    int morae, colons, carets;
    CleanTranscriptText(text, morae, colons, carets, clean, 0);
    EXPECT_EQ(text, S("はい"));
    EXPECT_EQ(clean, S("はい"));
}

TEST(CleanTranscriptText, LeadByteAtTheEndIsOneCharacter) {
    std::string text = S("あ") + "\x82";
    std::string clean;
    int morae, colons, carets;
    CleanTranscriptText(text, morae, colons, carets, clean, 0);
    EXPECT_EQ(clean, text);
    // The lone lead byte counts as one mora, like あ.
    EXPECT_EQ(morae, 2);
}

}  // namespace
}  // namespace kelvora
