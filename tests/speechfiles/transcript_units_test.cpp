/*
 * Checks how neighbouring labels are merged into longer units, with one builder for speech and one
 * for laughter. The builders take no argument and work on the global labelTiers[0], so a test
 * fills that tier through FirstTier, runs the builder and then reads the same tier back. The
 * length of the pause between two labels decides whether they join and, for speech, which
 * separator goes between their texts.
 */
#include "speechfiles/transcript_units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/japanese_text.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_fixtures.h"

namespace kelvora {
namespace {

using testing::S;
using testing::U;

// One row of test input, with UTF-8 texts; the defaults let a case name just the fields it needs.
struct Label {
    float ti, tf;
    const char* text1;
    const char* text2 = "";
    std::vector<std::string> columns = {};  // label1, label2, ...
};

// Fills the first tier with the labels; each label's orig times are its own times + 100.
LabelTier& FirstTier(const std::vector<Label>& labels) {
    LabelTier& t = labelTiers[0];
    t.Allocate(64);
    // The tier is shared by all tests here, so the count restarts at 0 and the new labels take
    // indexes from 0 on, whatever the previous case left.
    t.nLabels = 0;
    for (const Label& l : labels) {
        // Read before InsertLabel, which raises nLabels; afterwards it would point one past the
        // new label.
        int i = t.nLabels;
        t.InsertLabel(l.ti, l.tf, i, "rec");
        t.text1[i] = S(l.text1);
        t.text2[i] = S(l.text2);
        t.orig_ti[i] = l.ti + 100.0;
        t.orig_tf[i] = l.tf + 100.0;
        // Shifted by one: columns[0] goes to labelColumns[i][1], and entry 0 of the row isn't
        // written here.
        for (size_t k = 0; k < l.columns.size(); ++k) t.labelColumns[i][k + 1] = l.columns[k];
    }
    return t;
}

std::vector<std::string> Texts(const LabelTier& t) {
    std::vector<std::string> out;
    for (int i = 0; i < t.nLabels; ++i) out.push_back(U(t.text1[i]));
    return out;
}

using Texts_ = std::vector<std::string>;

struct MergeCase {
    std::vector<Label> labels;
    Texts_ expected;
};

// Runs `build` on each case's tier and compares the texts of the labels left.
void ExpectMerged(int (*build)(), const std::vector<MergeCase>& cases) {
    for (const MergeCase& c : cases) {
        LabelTier& t = FirstTier(c.labels);
        // Works on the tier that FirstTier has just filled; the count it returns is not checked
        // here.
        build();
        EXPECT_EQ(Texts(t), c.expected);
    }
}

TEST(BuildIpuLabels, JoinsLexicalLabelsCloserThanOneSecond) {
    // The first pause is 0.3 s and joins with "<sp>". The second is 3.0 - 2.0, exactly one second,
    // and no longer joins.
    LabelTier& t = FirstTier({{0.0f, 1.0f, "あ", "a", {"x"}},
                              {1.3f, 2.0f, "い", "i", {"y"}},
                              {3.0f, 4.0f, "う", "u", {"z"}}});
    EXPECT_EQ(BuildIpuLabels(), 0);
    ASSERT_EQ(Texts(t), (Texts_{"あ<sp>い", "う"}));
    EXPECT_EQ(t.text2[0], "a<sp>i");
    EXPECT_EQ(t.labelColumns[0][1], "x/y");
    // The merged label runs from the start of its first part to the end of its last, on both time
    // axes: 0 to 2 and 100 to 102.
    EXPECT_FLOAT_EQ(t.ti[0], 0.0f);
    EXPECT_FLOAT_EQ(t.tf[0], 2.0f);
    EXPECT_DOUBLE_EQ(t.orig_ti[0], 100.0);
    EXPECT_DOUBLE_EQ(t.orig_tf[0], 102.0);
    EXPECT_EQ(t.labelColumns[1][1], "z");
}

// A label counts as non-lexical through its text or through the code "gi" in its second column.
// Such a label also ends the run, so the words on its two sides are not joined across it.
TEST(BuildIpuLabels, NeverJoinsNonLexicalLabels) {
    ExpectMerged(
        BuildIpuLabels,
        {
            // Laughter between two words keeps all three apart.
            {{{0.0f, 1.0f, "あ"}, {1.1f, 1.2f, "<笑>"}, {1.3f, 2.0f, "い"}}, {"あ", "<笑>", "い"}},
            // A first breath 200 ms before a word stays a label of its own.
            {{{0.0f, 0.5f, "<吸>"}, {0.7f, 1.0f, "あ"}, {1.1f, 1.5f, "い"}}, {"<吸>", "あ<sp>い"}},
            // A laughed syllable and a label coded as non-lexical.
            {{{0.0f, 0.5f, "(あは)<笑>"}, {0.6f, 1.0f, "あ"}}, {"(あは)<笑>", "あ"}},
            {{{0.0f, 0.5f, "ん", "", {"", "gi"}}, {0.6f, 1.0f, "あ"}}, {"ん", "あ"}},
            // Words with "<笑>" that are no laughed syllable are lexical.
            {{{0.0f, 0.5f, "そう<笑>"}, {0.6f, 1.0f, "あ"}}, {"そう<笑><sp>あ"}},
        });
}

// With no pause at all (1.0 to 1.0) the texts get "/" in place of "<sp>". The slash is put in even
// when one or both parts are empty, as in "a/" and "/w", so the position of each part stays
// readable.
TEST(BuildIpuLabels, TouchingLabelsJoinWithSlashesInEveryColumn) {
    LabelTier& t = FirstTier({{0.0f, 1.0f, "あ", "a", {"x", "", "", "", ""}},
                              {1.0f, 2.0f, "い", "", {"y", "", "", "", "w"}}});
    BuildIpuLabels();
    ASSERT_EQ(t.nLabels, 1);
    EXPECT_EQ(U(t.text1[0]), "あ/い");
    EXPECT_EQ(t.text2[0], "a/");
    EXPECT_EQ(t.labelColumns[0][1], "x/y");
    EXPECT_EQ(t.labelColumns[0][2], "/");
    EXPECT_EQ(t.labelColumns[0][5], "/w");
}

TEST(BuildIpuLabels, OverlappingLabelsJoinWithoutSeparator) {
    // The second label starts at 0.8, before the first ends at 1.0, so the texts and columns are
    // run together.
    LabelTier& t = FirstTier({{0.0f, 1.0f, "あ", "", {"x"}}, {0.8f, 2.0f, "い", "", {"y"}}});
    BuildIpuLabels();
    ASSERT_EQ(t.nLabels, 1);
    EXPECT_EQ(U(t.text1[0]), "あい");
    EXPECT_EQ(t.labelColumns[0][1], "xy");
}

TEST(BuildIpuLabels, AdditionsThatDoNotFitAreLeftOutAndCounted) {
    std::string longText(1530, 'a');
    std::string longColumn(250, 'b');
    LabelTier& t =
        FirstTier({{0.0f, 1.0f, "", "", {}}, {1.3f, 2.0f, "12345678", "z", {"0123456789"}}});
    t.text1[0] = longText;
    t.labelColumns[0][1] = longColumn;
    // The first text has 1530 characters, and "<sp>12345678" would add 12, more than its cell
    // takes. The addition is dropped whole, separator included, and its 8 characters without the
    // separator are returned and left in orig_ti. The column loses its 10 characters likewise,
    // noted as "10;" in orig_filebase. The second text fits and is joined as usual.
    EXPECT_EQ(BuildIpuLabels(), 8);
    ASSERT_EQ(t.nLabels, 1);
    EXPECT_EQ(t.text1[0], longText);
    EXPECT_EQ(t.text2[0], "<sp>z");
    EXPECT_EQ(t.labelColumns[0][1], longColumn);
    EXPECT_DOUBLE_EQ(t.orig_ti[0], 8.0);
    EXPECT_DOUBLE_EQ(t.orig_tf[0], 102.0);  // nothing of text2 was lost
    EXPECT_EQ(t.orig_filebase[0], "10;");
    EXPECT_FLOAT_EQ(t.tf[0], 2.0f);
}

// The breath is taken in because laughter came before it and the pauses, 0.2 s and 0.4 s, are
// short. The last breath follows a word, so no run is open and it stays alone.
TEST(BuildLaughterLabels, JoinsLaughterWithBreathsTakenWithinTheRun) {
    LabelTier& t = FirstTier({{0.0f, 0.5f, "<笑>", "", {"a", ""}},
                              {0.7f, 0.9f, "<吸>", "", {"", ""}},
                              {1.3f, 1.8f, "<笑>", "", {"b", ""}},
                              {2.0f, 3.0f, "あ"},
                              {3.2f, 3.4f, "<吸>"}});
    EXPECT_EQ(BuildLaughterLabels(), 0);
    ASSERT_EQ(Texts(t), (Texts_{"<笑><sp><吸><sp><笑>", "あ", "<吸>"}));
    EXPECT_FLOAT_EQ(t.tf[0], 1.8f);
    EXPECT_EQ(t.labelColumns[0][1], "a//b");
    // A column that is empty in all parts stays empty here, while BuildIpuLabels would fill it
    // with slashes.
    EXPECT_EQ(t.labelColumns[0][2], "");
}

// The limit is tested from both sides: 2.6 - 1.0 = 1.6 s splits the run, and 2.4 - 1.0 = 1.4 s
// keeps it together.
TEST(BuildLaughterLabels, PausesOfMoreThanOneAndAHalfSecondsSplitRuns) {
    ExpectMerged(
        BuildLaughterLabels,
        {
            {{{0.0f, 1.0f, "<笑>"}, {2.6f, 3.0f, "<笑>"}}, {"<笑>", "<笑>"}},
            {{{0.0f, 1.0f, "<引笑>"}, {2.4f, 3.0f, "(はは)<笑>"}}, {"<引笑><sp>(はは)<笑>"}},
            // A breath before any laughter starts no run.
            {{{0.0f, 1.0f, "<吸>"}, {1.1f, 1.5f, "<笑>"}}, {"<吸>", "<笑>"}},
        });
}

}  // namespace
}  // namespace kelvora
