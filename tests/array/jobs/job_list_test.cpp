/*
 * Checks how job list files are read and how values are taken from their lines. ReadJobLines
 * writes a text to a temporary file and collects what JobListReader returns, and LineOf does so
 * for a single line. The tests pass that line on to the functions that extract quoted values,
 * scaled numbers or quoted items.
 */
#include "array/jobs/job_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

// The lines of a list file as the reader hands them out.
std::vector<JobLine> ReadJobLines(const std::string& text) {
    TempFolder tmp;
    JobListReader list;
    EXPECT_TRUE(list.Open(tmp.Write("jobs list.txt", text)));
    std::vector<JobLine> lines;
    JobLine line;
    while (list.Next(line)) lines.push_back(line);
    return lines;
}

// A text the reader skips comes back as a default JobLine.
JobLine LineOf(const std::string& text) {
    const std::vector<JobLine> lines = ReadJobLines(text + "\n");
    return lines.empty() ? JobLine{} : lines.front();
}

// The key runs from the first character that is not blank to the next blank, so a colon written
// against the name belongs to it, and a line without blanks is a key as a whole.
TEST(JobList, EmptyAndCommentLinesAreSkippedAndTheKeyIsTheFirstWord) {
    const std::vector<JobLine> lines =
        ReadJobLines("# comment\n\n  \"in_dir\": \"/a/\"\r\n\"in_dir\" : \"/b/\"\n\"wav\":\"x\"\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].key, "\"in_dir\":");
    EXPECT_EQ(lines[1].key, "\"in_dir\"");  // the colon apart: another key
    EXPECT_EQ(lines[2].key, "\"wav\":\"x\"");
}

// A value whose quote is never closed runs to the end of the line, and one without a quote is
// empty.
TEST(JobList, AQuotedValueEndsAtAQuoteOrATab) {
    struct Case {
        const char* line;
        const char* value;
    };
    for (const Case c : {Case{"\"wav\": \"rec-c01.wav\"", "rec-c01.wav"},
                         Case{"\"wav\": \"a b.wav\ttail\"", "a b.wav"},
                         Case{"\"wav\": \"open", "open"}, Case{"\"wav\": none", ""}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(QuotedValue(LineOf(c.line), kJobNameMax), c.value);
    }
    const std::string longName(300, 'n');
    EXPECT_EQ(QuotedValue(LineOf("\"wav\": \"" + longName + "\""), kJobNameMax).size(),
              kJobNameMax);
}

// -60.55 times 10 is -605.5 and becomes -605, while 40 times 1000 is clipped to 32767. Only the
// first pair of brackets counts, so [] [5] gives nothing.
TEST(JobList, ListNumbersAreScaledAndTruncatedTowardsZero) {
    struct Case {
        const char* line;
        double scale;
        std::vector<int> values;
    };
    for (const Case& c :
         {Case{"\"azimuth\": [30, -60.55\t90.09 ,1]", 10.0, {300, -605, 900, 10}},
          Case{"\"range\": [1.5,0.25]", 1000.0, {1500, 250}}, Case{"\"azimuth\": [] [5]", 10.0, {}},
          Case{"\"azimuth\": 5", 10.0, {}}, Case{"\"range\": [40]", 1000.0, {32767}}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ScaledNumbers(LineOf(c.line), c.scale), c.values);
    }
}

TEST(JobList, QuotedListItemsAreTheNamesBetweenQuotes) {
    EXPECT_EQ(QuotedItems(LineOf("\"wav\": [\"a-c01.wav\", \"b c.wav\",\"../x.wav\"]"), 127),
              (std::vector<std::string>{"a-c01.wav", "b c.wav", "../x.wav"}));
    // An item over the limit is cut, not dropped: 80 characters leave 63.
    EXPECT_EQ(QuotedItems(LineOf("\"noise_spectrum\": [\"" + std::string(80, 's') + "\"]"), 63),
              std::vector<std::string>{std::string(63, 's')});
}

TEST(JobList, FoldersEndWithASeparator) {
    EXPECT_EQ(JobFolder("/data/in"), "/data/in/");
    EXPECT_EQ(JobFolder("/data/in/"), "/data/in/");
    // A backslash counts as a separator too, so no slash is added.
    EXPECT_EQ(JobFolder("c:\\in\\"), "c:\\in\\");
}

}  // namespace
}  // namespace kelvora
