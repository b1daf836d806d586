/*
 * Reads the same TextGrid in several encodings and expects identical labels, stored as Shift_JIS
 * bytes. A file goes through ReadLabelFile, and one shared check compares texts, times and file
 * base. Further tests cover characters that Shift_JIS lacks, overlong texts and damaged input, the
 * last by calling the reader directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "label_file_robustness.h"
#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

// Two interval tiers in the long text form, as Praat writes them.
const char kTextGrid[] =
    "File type = \"ooTextFile\"\n"
    "Object class = \"TextGrid\"\n"
    "\n"
    "xmin = 0 \n"
    "xmax = 2.5 \n"
    "tiers? <exists> \n"
    "size = 2 \n"
    "item []: \n"
    "    item [1]:\n"
    "        class = \"IntervalTier\" \n"
    "        name = \"words\" \n"
    "        xmin = 0 \n"
    "        xmax = 2.5 \n"
    "        intervals: size = 3 \n"
    "        intervals [1]:\n"
    "            xmin = 0 \n"
    "            xmax = 0.25 \n"
    "            text = \"\" \n"
    "        intervals [2]:\n"
    "            xmin = 0.25 \n"
    "            xmax = 1.3333 \n"
    "            text = \"hello there\" \n"
    "        intervals [3]:\n"
    "            xmin = 1.3333 \n"
    "            xmax = 2.5 \n"
    "            text = \"笑い声です\" \n"
    "    item [2]:\n"
    "        class = \"IntervalTier\" \n"
    "        name = \"turns\" \n"
    "        xmin = 0 \n"
    "        xmax = 2.5 \n"
    "        intervals: size = 2 \n"
    "        intervals [1]:\n"
    "            xmin = 0 \n"
    "            xmax = 1.3333 \n"
    "            text = \"はい\" \n"
    "        intervals [2]:\n"
    "            xmin = 1.3333 \n"
    "            xmax = 2.5 \n"
    "            text = \"\" \n";

// Puts a carriage return before each newline, to give the form with Windows line ends.
std::string WithCrLf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Of the five intervals, the two with empty text give no label. The second tier's label follows
// those of the first although it starts at 0, so labels stay in file order. A failed ASSERT ends
// only this check, and the trace names the encoding it happened in.
void ExpectTheTwoTiers(const LabelTier& tier, const std::string& form) {
    SCOPED_TRACE(form);
    ASSERT_EQ(Texts(tier), (TextList{"hello there", "笑い声です", "はい"}));
    const float starts[] = {0.25f, 1.3333f, 0.0f};
    const float ends[] = {1.3333f, 2.5f, 1.3333f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(tier.ti[i], starts[i]);
        EXPECT_FLOAT_EQ(tier.tf[i], ends[i]);
        EXPECT_EQ(tier.filebase[i], "grid");
    }
    EXPECT_EQ(tier.text1[1], S("笑い声です"));
    // The reader must have closed its file by the time it returns.
    EXPECT_FALSE(tier.file.IsOpen());
}

TEST(TextGridFile, EveryEncodingGivesTheSameLabels) {
    TempFolder tmp;
    struct Form {
        std::string name;
        std::string path;
    };
    // The files share the name "grid" because the file base is compared too, so they need separate
    // folders. The extension is also tried in lower case.
    const Form forms[] = {
        {"UTF-8", tmp.Write("utf8/grid.TextGrid", kTextGrid)},
        {"UTF-8 with CRLF", tmp.Write("crlf/grid.TextGrid", WithCrLf(kTextGrid))},
        {"UTF-8 with a mark",
         tmp.Write("bom/grid.textgrid", std::string("\xEF\xBB\xBF") + kTextGrid)},
        {"UTF-16LE", WriteConverted(tmp, "grid.TextGrid", kTextGrid, "UTF-16")},
        {"Shift_JIS", tmp.Write("sjis/grid.TextGrid", S(kTextGrid))},
    };
    for (const Form& form : forms) {
        LabelTier tier;
        ASSERT_EQ(tier.ReadLabelFile(form.path, 0, 0.0), 0) << form.name;
        ExpectTheTwoTiers(tier, form.name);
    }
    // For "UTF-16" the byte order is left to iconv. This confirms that it wrote a little-endian
    // mark, as the name of the form says.
    ASSERT_EQ(TempFolder::Read(forms[3].path).substr(0, 2), "\xFF\xFE");

    // Big-endian with its mark.
    std::string be = TempFolder::Read(WriteConverted(tmp, "be.tmp", kTextGrid, "UTF-16BE"));
    LabelTier tier;
    ASSERT_EQ(tier.ReadLabelFile(tmp.Write("be/grid.TextGrid", "\xFE\xFF" + be), 0, 0.0), 0);
    ExpectTheTwoTiers(tier, "UTF-16BE");
}

TEST(TextGridFile, CharactersWithoutAShiftJisFormBecomeQuestionMarks) {
    TempFolder tmp;
    LabelTier tier;
    // The reader needs no file header or item lines; the interval count and the fields after it
    // are enough.
    std::string grid = "intervals: size = 1\nxmin = 1\nxmax = 2\ntext = \"café ok\" \n";
    ASSERT_EQ(tier.ReadLabelFile(WriteConverted(tmp, "c.TextGrid", grid, "UTF-16"), 0, 0.0), 0);
    ASSERT_EQ(tier.nLabels, 1);
    // Only é is replaced, by one full-width question mark; the letters and the space around it
    // stay.
    EXPECT_EQ(U(tier.text1[0]), "caf？ ok");
}

TEST(TextGridFile, LongTextsAreCutOnACharacterBoundary) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "あ";
    TempFolder tmp;
    LabelTier tier;
    std::string grid = "intervals: size = 1\nxmin = 1\nxmax = 2\ntext = \"" + text + "\" \n";
    ASSERT_EQ(tier.ReadLabelFile(tmp.Write("l.TextGrid", grid), 0, 0.0), 0);
    ASSERT_EQ(tier.nLabels, 1);
    // 200 characters take 400 bytes in Shift_JIS. The 254 bytes kept are 127 whole characters.
    EXPECT_EQ(tier.text1[0], S(text).substr(0, 254));
}

// The text goes in as UTF-8, without S(), so the conversion to Shift_JIS is part of what runs.
TEST(TextGridFile, CorruptFilesReadSafely) {
    ExpectReadsSafely(
        kTextGrid, [](LabelTier& t) { t.ReadTextGridFile(); }, 500);
}

TEST(TextGridFile, CorruptUtf16FilesReadSafely) {
    const char kShort[] =
        "intervals: size = 2\n"
        "xmin = 0.25 \nxmax = 1.3333 \ntext = \"笑い声\" \n"
        "xmin = 1.3333 \nxmax = 2 \ntext = \"ok\" \n";
    TempFolder tmp;
    // The bytes are read back into a std::string, which keeps the zero bytes that UTF-16 has in
    // ASCII characters. The reader is called directly, so the file name needs no extension.
    std::string utf16 = TempFolder::Read(WriteConverted(tmp, "g", kShort, "UTF-16"));
    // Each read decodes through iconv, so fewer mutants keep this quick.
    ExpectReadsSafely(
        utf16, [](LabelTier& t) { t.ReadTextGridFile(); }, 200);
}

}  // namespace
}  // namespace kelvora::testing
