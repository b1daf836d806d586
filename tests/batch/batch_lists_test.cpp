/*
 * Checks the text side of the batch jobs: reading lists, tab rows and job files, cutting names
 * down to stems, and building output paths from them. A list goes from raw lines to full entry
 * paths, with ListForm deciding which part of a line counts and which folder it is joined to. The
 * list readers return false for a file that cannot be opened and empty the caller's vector even
 * then. Most of the expectations are tables of text and result, so a new rule can be added as a
 * row.
 */
#include "batch/batch_lists.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "batch/batch_job.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;
using Lines = std::vector<std::string>;

// A piece holds at most 1023 characters, so 1500 come as 1023 and 477. At exactly 1023 or 2046 the
// line end is left over on its own and must not become an empty entry. Blanks inside and around a
// line are kept.
TEST(BatchLists, LinesComeInPiecesWithoutLineEndsAndEmptyLinesAreSkipped) {
    TempFolder tmp;
    const std::string a1500(1500, 'a');
    const std::string b1023(1023, 'b');
    const std::string c2046(2046, 'c');
    struct Case {
        std::string text;
        Lines lines;
    } cases[] = {
        {a1500 + "\n", {a1500.substr(0, 1023), a1500.substr(1023)}},
        {b1023 + "\nx\n", {b1023, "x"}},  // the line end alone is no entry
        {c2046 + "\n", {c2046.substr(0, 1023), c2046.substr(1023)}},
        {"one\ntwo", {"one", "two"}},  // no line end on the last line
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"\n\none\n\r\n\ntwo\n\n", {"one", "two"}},
        {" lead and  inner blanks \n", {" lead and  inner blanks "}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Old content that must not survive the call.
        Lines lines{"stale"};
        ASSERT_TRUE(ReadListLines(tmp.Write("list.txt", c.text), lines));
        EXPECT_EQ(lines, c.lines) << c.text.substr(0, 40);
    }
    Lines lines{"stale"};
    EXPECT_FALSE(ReadListLines(tmp / "missing.txt", lines));
    EXPECT_TRUE(lines.empty());
}

// kPathList takes the whole line, and kListRelativeNames the first token, joined to the list's own
// folder. In the other two forms the first line names the folder: kFolderByToken ends it at a
// blank, while kFolderBeforeTab reads up to the tab, so "/data/my rec" keeps its blank. A
// separator is added where the folder has none, and an empty folder leaves the entry as it is.
TEST(BatchLists, EachFormJoinsItsEntriesToTheirFolder) {
    TempFolder tmp;
    const std::string T = tmp.Path();
    struct Case {
        const char* list;  // file name in the folder
        const char* text;
        ListForm form;
        Lines entries;
    } cases[] = {
        {"paths.txt", "/d/a b.wav\n\n/d/c.wav", ListForm::kPathList, {"/d/a b.wav", "/d/c.wav"}},
        {"names.txt",
         "a.ctr 12 x\n\tb.ctr\n  \nC.CTR",
         ListForm::kListRelativeNames,
         {T + "a.ctr", T + "b.ctr", T + "C.CTR"}},
        // A list named with backslashes lies in that folder.
        {"sub\\dir\\names.txt", "a.ctr\n", ListForm::kListRelativeNames, {T + "sub\\dir\\a.ctr"}},
        {"head.txt",
         "/data/rec extra\na.wav\nb c.wav\n",
         ListForm::kFolderByToken,
         {"/data/rec/a.wav", "/data/rec/b c.wav"}},
        {"head2.txt",
         "/data/my rec\tcomment\na.wav\n",
         ListForm::kFolderBeforeTab,
         {"/data/my rec/a.wav"}},
        {"head3.txt", "C:\\data\\\na.wav\n", ListForm::kFolderByToken, {"C:\\data\\a.wav"}},
        {"head4.txt", "/data/\n\na.wav\n", ListForm::kFolderByToken, {"/data/a.wav"}},
        {"head5.txt", "\tcomment\na.wav\n", ListForm::kFolderBeforeTab, {"a.wav"}},
        {"head6.txt", "", ListForm::kFolderByToken, {}},
    };
    for (const Case& c : cases) {
        Lines entries{"stale"};
        ASSERT_TRUE(ReadListEntries(tmp.Write(c.list, c.text), c.form, entries)) << c.list;
        EXPECT_EQ(entries, c.entries) << c.list;
    }
    Lines entries{"stale"};
    EXPECT_FALSE(ReadListEntries(tmp / "missing.txt", ListForm::kPathList, entries));
    EXPECT_TRUE(entries.empty());
}

TEST(BatchLists, FoldersAndTokens) {
    EXPECT_EQ(ListFolder("/a/b/list.txt"), "/a/b/");
    EXPECT_EQ(ListFolder("C:\\a\\b\\list.txt"), "C:\\a\\b\\");
    // Whichever kind of separator comes last ends the folder, and it is kept.
    EXPECT_EQ(ListFolder("/a\\b/list.txt"), "/a\\b/");
    EXPECT_EQ(ListFolder("list.txt"), "");
    EXPECT_EQ(FirstToken(" \tname.ctr rest"), "name.ctr");
    EXPECT_EQ(FirstToken(" \t\r"), "");
    EXPECT_EQ(TextBeforeTab("my file.wav\t3\t4"), "my file.wav");
    EXPECT_EQ(WithFolderSeparator("/d"), "/d/");
    EXPECT_EQ(WithFolderSeparator("d\\"), "d\\");
    // An empty folder stays empty; with a separator added, "a.ctr" would turn into a path from the
    // root.
    EXPECT_EQ(WithFolderSeparator(""), "");
}

TEST(BatchLists, TabRowsAndJobFiles) {
    TempFolder tmp;
    std::vector<std::vector<std::string>> rows;
    // The tab at the end of the first row makes a third, empty field. Empty lines give no row, and
    // rows may differ in length.
    ASSERT_TRUE(ReadTabRows(tmp.Write("rows.txt", "a\t1\t\n\nb c\t2\r\n"), rows));
    const std::vector<std::vector<std::string>> expected = {{"a", "1", ""}, {"b c", "2"}};
    EXPECT_EQ(rows, expected);

    std::map<std::string, std::string> values;
    // The line after a key is its value. Only the keys passed in are looked for, so "[unknown]"
    // and its x leave no entry, and the carriage return after the last "[output]" does not keep it
    // from matching.
    const std::string job = tmp.Write("job.txt",
                                      "# a job\n[output]\nfirst.tab\n[input]\n/d/list.txt\n"
                                      "[output] \nnot a key\n[column]\n\n[output]\r\nlast.tab\n"
                                      "[unknown]\nx\n[input]");
    ASSERT_TRUE(ReadJobFile(job, {"[input]", "[output]", "[column]"}, values));
    const std::map<std::string, std::string> want = {
        {"[input]", "/d/list.txt"},  // a key on the last line has no value
        {"[output]", "last.tab"},    // the later one wins
        {"[column]", ""},            // an empty value line is the value
    };
    EXPECT_EQ(values, want);
    EXPECT_FALSE(ReadJobFile(tmp / "missing.txt", {"[input]"}, values));
}

// A name of at least 26 characters with '-' at index 19 is taken as stamped, and its stem ends at
// the next '-' or '.' after that one. Other names simply lose their last four characters, whatever
// these are: the one ending in "-ab.ct" has 25 and is left with "-a", and "ab" is left with
// nothing.
TEST(BatchLists, StemsKeepATimeStampAndItsNextElement) {
    struct Case {
        const char* name;
        const char* stem;
    } cases[] = {
        {"20200312-141503-250-c01.ctr", "20200312-141503-250-c01"},
        {"20200312-141503-250-c01-ipu.ctr", "20200312-141503-250-c01"},
        {"20200312-141503-250-c01abc", "20200312-141503-250-c01abc"},  // nothing to cut
        {"20200312-141503-250--x.ctr", "20200312-141503-250"},         // an empty element
        {"20200312-141503-250-.ctrxy", "20200312-141503-250"},
        {"20200312-141503-250.ctr", "20200312-141503-250"},      // 23 characters: a plain name
        {"20200312-141503-250-ab.ct", "20200312-141503-250-a"},  // 25: a plain name
        {"abcdefghijklmnopqrstuvwxyz.ctr", "abcdefghijklmnopqrstuvwxyz"},  // no '-' at 19
        {"rec one.wav", "rec one"},
        {"ab", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StemOf(c.name), c.stem) << c.name;
}

TEST(BatchLists, OutputsLieBesideTheListOrTheEntry) {
    EXPECT_EQ(ListOutputPath("corpus.txt", "-text.tab"), "corpus-text.tab");
    // Four characters are cut here as well, not the extension, so "corpus.list" leaves "corpus."
    // with its dot.
    EXPECT_EQ(ListOutputPath("/d/corpus.list", "-text.tab"), "/d/corpus.-text.tab");
    // The entry is cut to its stem first, so "-c01" stays and only ".ctr" is replaced.
    EXPECT_EQ(EntryOutputPath("/d/", "20200312-141503-250-c01.ctr", "-ipu.ctr"),
              "/d/20200312-141503-250-c01-ipu.ctr");
    EXPECT_EQ(EntryOutputPath("/d", "a.ctr", "-ipu.ctr"), "/d/a-ipu.ctr");
    EXPECT_EQ(EntryOutputPath("", "a.ctr", "-ipu.ctr"), "a-ipu.ctr");
}

TEST(BatchLists, EntriesAreReportedToTheJobsCallback) {
    BatchJob job;
    ReportEntry(job, 1, 3);  // no callback: nothing happens
    std::vector<std::string> seen;
    job.progress = [&seen](int n, int entries) {
        seen.push_back(std::to_string(n) + "/" + std::to_string(entries));
    };
    // Entries are numbered from 1, so the last report reads 3/3.
    for (size_t n = 1; n <= 3; ++n) ReportEntry(job, n, 3);
    EXPECT_EQ(seen, (Lines{"1/3", "2/3", "3/3"}));
}

}  // namespace
}  // namespace kelvora
