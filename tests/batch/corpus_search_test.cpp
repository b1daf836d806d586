/*
 * Checks three corpus jobs by the text and wave files they write into a temporary folder: a search
 * that sorts database rows into lists by pattern, a table of scores turned into codes, and
 * recordings joined by their times. The search reports through a callback that collects its
 * messages, so return code, messages and output files are tested together. Expected files are
 * mostly spelled out in full, which makes order, repeated rows and closing count lines part of
 * what is tested.
 */
#include "batch/corpus_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Patterns are tested against the text behind the three leading fields, while whole rows are
// copied to the lists.
std::string Row(const std::string& id, const std::string& text) {
    return id + " spk 0.0 " + text;
}

// Holds one search whose settings stay in place between runs; a test that skips Run has to set the
// paths itself.
class UtteranceSearchTest : public ::testing::Test {
  protected:
    // Runs the search over the patterns and rows; the boxes it would show in `said`.
    int Run(const std::string& patterns, const std::vector<std::string>& rows) {
        std::string database;
        for (const std::string& r : rows) database += r + "\n";
        search.patternPath = tmp.Write("tgtuttlist.txt", patterns);
        search.databasePath = tmp.Write("db.txt", database);
        search.waveFolder = "/corpus/wav/";
        // The output folder lies one level below the temporary one, so a list that climbed out of
        // it would still land where a test can look for it.
        search.outFolder = tmp / "param/";
        fs::create_directories(search.outFolder);
        // Messages of an earlier search must not mix with those of this run.
        said.clear();
        // The text arrives as a view and is copied into a string, so it can be compared after the
        // call has returned.
        return SearchUtterances(search, [this](std::string_view t) { said.emplace_back(t); });
    }
    // The name may include a subfolder, as in sub/list-hai.txt.
    std::string Out(const std::string& name) const {
        return TempFolder::Read(search.outFolder + name);
    }

    TempFolder tmp;
    UtteranceSearch search;
    std::vector<std::string> said;
};

// A leading $ matches the start of the text, & matches anywhere in it, and = adds an exact match
// to the list of the pattern before it. The blank line between patterns is skipped.
TEST_F(UtteranceSearchTest, PatternsSortRowsIntoListsAndTheRestIntoItsOwn) {
    ASSERT_EQ(Run("$ha\n=hai\n\n&ne\n",
                  {Row("u1", "hai"), Row("u2", "hajime"), Row("u3", "sone"), Row("u4", "iie")}),
              0);
    // Patterns are worked through in turn, each over all rows. u1 matches $ha and then =hai, so it
    // stands here twice and counts twice, giving 3.
    EXPECT_EQ(Out("list-$ha.txt"), "/corpus/wav/\n" + Row("u1", "hai") + "\n" +
                                       Row("u2", "hajime") + "\n" + Row("u1", "hai") +
                                       "\nnumber of utterances: 3\n");
    EXPECT_EQ(Out("list-&ne.txt"),
              "/corpus/wav/\n" + Row("u3", "sone") + "\nnumber of utterances: 1\n");
    // Rows that no pattern matched; this list has no count line.
    EXPECT_EQ(Out("NUV-uttlist-rest-X.txt"), "/corpus/wav/\n" + Row("u4", "iie") + "\n");
    // Matched rows in database order, u1 once although two patterns took it.
    EXPECT_EQ(Out("temp.txt"),
              Row("u1", "hai") + "\n" + Row("u2", "hajime") + "\n" + Row("u3", "sone") + "\n");
    EXPECT_FALSE(fs::exists(search.outFolder + "list-=hai.txt"));
    EXPECT_EQ(said, (std::vector<std::string>{"utterance search finito!"}));
}

// nene contains ne at two places but gives one row and adds one to the count.
TEST_F(UtteranceSearchTest, ARowIsWrittenOncePerPatternHoweverOftenItMatches) {
    ASSERT_EQ(Run("&ne\nhai\n", {Row("u1", "nene"), Row("u2", "hai"), Row("u3", "haine")}), 0);
    EXPECT_EQ(Out("list-&ne.txt"), "/corpus/wav/\n" + Row("u1", "nene") + "\n" +
                                       Row("u3", "haine") + "\nnumber of utterances: 2\n");
    // An exact pattern is the whole line; "haine" is not "hai".
    EXPECT_EQ(Out("list-hai.txt"),
              "/corpus/wav/\n" + Row("u2", "hai") + "\nnumber of utterances: 1\n");
}

TEST(UttPatternMatch, PartPatternComparesShiftJisCharactersWhole) {
    // Shift_JIS bytes: "ね" 82 CB, "モ" 83 82, half-width "ﾋ" CB, "ア" 83 41, "A" 41.
    const std::string ne = "\x82\xCB", mo = "\x83\x82", hi = "\xCB", a = "\x83\x41";
    const struct {
        std::string pattern;
        std::string text;
        bool matches;
    } cases[] = {
        {"&" + ne, mo + hi, false},           // the pattern's bytes straddle two characters
        {"&" + ne, ne, true},                 // the character itself
        {"&" + ne, mo + ne + hi, true},       // after a double-byte character
        {"&" + ne, "x" + ne, true},           // after a single-byte one
        {"&" + ne + hi, mo + ne + hi, true},  // two characters, mixed widths
        {"&A", a, false},                     // an ASCII letter is no trail byte
        {"&A", a + "A", true},
        {"&" + hi, hi + hi, true},
        {"&", mo, true},  // the empty part is in every text
    };
    for (const auto& c : cases) {
        // PrintToString keeps the Shift_JIS bytes readable in a failure message.
        EXPECT_EQ(MatchesUttPattern(ParseUttPattern(c.pattern), c.text), c.matches)
            << ::testing::PrintToString(c.pattern) << " in " << ::testing::PrintToString(c.text);
    }
}

// Slash, backslash, dot and tab each become an underscore in the file name, while the leading $ or
// & stays.
TEST_F(UtteranceSearchTest, PatternsNeverNamePathsInTheListName) {
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"a/b", "list-a_b.txt"},    {"&x\\y", "list-&x_y.txt"}, {"$..", "list-$__.txt"},
        {"$a\tb", "list-$a_b.txt"}, {"$ha", "list-$ha.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(UttListName(c.line), c.name) << c.line;
    // The match still uses the pattern as written. In ../../x the six dots and slashes turn into
    // six underscores for the name, but the row is found by its real beginning.
    ASSERT_EQ(Run("a/b\n$../../x\n", {Row("u1", "a/b"), Row("u2", "../../xyz")}), 0);
    EXPECT_NE(Out("list-a_b.txt").find(Row("u1", "a/b")), std::string::npos);
    EXPECT_NE(Out("list-$______x.txt").find(Row("u2", "../../xyz")), std::string::npos);
}

// A line starting with a slash switches the folder for the lists after it.
TEST_F(UtteranceSearchTest, FolderMarkersMakeSubfoldersBelowTheOutputOnly) {
    ASSERT_EQ(Run("/sub\n$ha\n/../x\n&ne\n//abs\n=nene\nhai\n",
                  {Row("u1", "hai"), Row("u2", "sone"), Row("u3", "nene")}),
              0);
    // "/sub" receives the lists after it; "/../x" and "//abs" are refused and
    // the lists stay in the current subfolder.
    EXPECT_EQ(Out("sub/list-$ha.txt"),
              "/corpus/wav/\n" + Row("u1", "hai") + "\nnumber of utterances: 1\n");
    // u3 is here once, through &ne. The line =nene comes after the refused //abs and adds no
    // second copy, unlike =hai directly behind $ha in the first test.
    EXPECT_EQ(Out("sub/list-&ne.txt"), "/corpus/wav/\n" + Row("u2", "sone") + "\n" +
                                           Row("u3", "nene") + "\nnumber of utterances: 2\n");
    EXPECT_EQ(Out("sub/list-hai.txt"),
              "/corpus/wav/\n" + Row("u1", "hai") + "\nnumber of utterances: 1\n");
    // The places where /../x and //abs would end up if they were followed: beside the output
    // folder, inside it with the dots dropped, and at the root of the file system.
    EXPECT_FALSE(fs::exists(tmp / "x"));
    EXPECT_FALSE(fs::exists(tmp / "param/x"));
    EXPECT_FALSE(fs::exists("/abs"));
}

// The search is called directly at first, because Run would create both input files. A missing
// pattern file gives -1 and a missing database -2, each with its own message.
TEST_F(UtteranceSearchTest, MissingFilesAndListsAreReportedWithTheirTexts) {
    search.patternPath = tmp / "none.txt";
    search.databasePath = tmp.Write("db.txt", Row("u1", "hai") + "\n");
    search.outFolder = tmp.Path();
    EXPECT_EQ(SearchUtterances(search, [this](std::string_view t) { said.emplace_back(t); }), -1);
    EXPECT_EQ(said, (std::vector<std::string>{"can't ope tgt utt file"}));

    said.clear();
    search.patternPath = tmp.Write("p.txt", "hai\n");
    search.databasePath = tmp / "none-db.txt";
    EXPECT_EQ(SearchUtterances(search, [this](std::string_view t) { said.emplace_back(t); }), -2);
    EXPECT_EQ(said, (std::vector<std::string>{"can't open utt database file"}));

    // A list that cannot be created skips its pattern, joined ones included.
    fs::create_directories(tmp / "param/list-hai.txt");  // a folder where the list would go
    // =nene belongs to the list that failed, so u2 is found through $ne alone. The run goes on to
    // its closing message and returns 0.
    ASSERT_EQ(Run("hai\n=nene\n$ne\n", {Row("u1", "hai"), Row("u2", "nene")}), 0);
    EXPECT_EQ(said, (std::vector<std::string>{"Error opening tgt output file",
                                              "utterance search finito!"}));
    EXPECT_EQ(Out("list-$ne.txt"),
              "/corpus/wav/\n" + Row("u2", "nene") + "\nnumber of utterances: 1\n");
}

// Each table row has five leading columns and 16 scores, and the position of a score selects its
// code: index 0 is af, 1 ag, 4 th and 15 bl.
TEST(PerceptualSa, CodesScoredAboveOneJoinedByCommas) {
    TempFolder tmp;
    auto row = [](std::vector<int> scores) {
        std::string r = "utt1\tspk\t3\tx\t5";
        for (int s : scores) r += "\t" + std::to_string(s);
        return r + "\n";
    };
    // A score of exactly 1 lies on the limit and must not be reported.
    std::vector<int> agTh(16, 1);
    agTh[1] = 2;  // ag
    agTh[4] = 2;  // th
    std::vector<int> allLow(16, 1);
    std::vector<int> firstAndLast(16, 0);
    firstAndLast[0] = 3;
    firstAndLast[15] = 5;
    // The header line and the blank line produce no output. The empty line in the expected result
    // belongs to the row whose scores are all 1, so output lines still match data rows.
    const std::string table =
        tmp.Write("sa.txt", "header\tline\n" + row(agTh) + row(allLow) + "\n" + row(firstAndLast));
    ASSERT_EQ(ArrangePerceptualSa(table, tmp / "testout.txt"), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "testout.txt"), "ag,th\n\naf,bl\n");
    EXPECT_EQ(ArrangePerceptualSa(tmp / "none.txt", tmp / "o.txt"), -1);
    // A missing table must not leave an empty result file behind.
    EXPECT_FALSE(fs::exists(tmp / "o.txt"));
}

// The 44-byte header's field at `offset`, little-endian.
uint32_t HeaderField(const std::string& wave, size_t offset) {
    uint32_t v = 0;
    // Starts at the highest byte and shifts the rest in below it; the cast stops bytes from 0x80
    // up from being sign-extended. Bytes 80 3E 00 00 give 0x3E80 = 16000.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(wave[offset + i]);
    return v;
}

// The temporary folder acts as the site folder against which the paths in a list are resolved.
class JoinRecordingsTest : public ::testing::Test {
  protected:
    // A mono 16 kHz wave of `seconds` made by sox below the site folder.
    void Sox(const std::string& name, double seconds) {
        const std::string path = tmp / name;
        fs::create_directories(fs::path(path).parent_path());
        const std::string cmd = "sox -n -r 16000 -b 16 -c 1 '" + path + "' synth " +
                                std::to_string(seconds) + " sine 300";
        // A failed assertion leaves this helper alone; the test body goes on and then fails on the
        // missing wave.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    TempFolder tmp;
};

// In a row t1 is the end of a recording and t2 its length, so the start is t1 - t2. The gap
// between one t1 and the next start decides whether the joined wave continues.
TEST_F(JoinRecordingsTest, AGapLongerThanTheDurationStartsTheNextNumber) {
    Sox("20200101/a.wav", 0.5);
    Sox("20200101/b.wav", 0.25);
    Sox("20200101/c.wav", 0.25);
    // b starts (t1 - t2 = 20) more than t2 after a's t1 (10); c follows b closely.
    const std::string list = tmp.Write("day-list.txt",
                                       "# t1 t2 path\n10 0.5 20200101/a.wav\n\n"
                                       "20.25 0.25 20200101/b.wav\n20.5 0.25 20200101/c.wav\n");
    ASSERT_EQ(JoinRecordings(list, tmp.Path()), 0);
    // a: t1 - t2 = 9.5 lies more than 0.5 after the start (0): a new date, number 1.
    const std::string first = TempFolder::Read(tmp / "20200101-01a.wav");
    const std::string second = TempFolder::Read(tmp / "20200101-02a.wav");
    ASSERT_EQ(first.size(), 44u + 16000u);
    // b and c share this wave: 0.25 s each is 4000 samples or 8000 bytes.
    ASSERT_EQ(second.size(), 44u + 16000u);
    EXPECT_EQ(HeaderField(first, 40), 16000u);
    EXPECT_EQ(HeaderField(first, 4), 16000u + 36u);
    EXPECT_EQ(HeaderField(second, 40), 16000u);
    // The first cell is the list's base name, not the wave's. The new times run on from 0 while
    // the original ones are t1 - t2 and t1: for b, 20.25 - 0.25 = 20.000.
    EXPECT_EQ(TempFolder::Read(tmp / "20200101-02a.ctr"),
              "filebase\tstart_time\tend_time\tlabel1\torig_filebase\torig_st\torig_et\tls_st\tls_"
              "et\tlabel2\tdur\tls_dur\n"
              "day-list\t0.000\t0.250\tb\t20200101/b.wav\t20.000\t20.250\t\t\t250.00\t0.250\t\n"
              "day-list\t0.250\t0.500\tc\t20200101/c.wav\t20.250\t20.500\t\t\t250.00\t0.250\t\n");
}

// The first row starts at 0.5 - 0.25 = 0.25, which is not more than its length 0.25 after 0, so
// the number stays 00.
TEST_F(JoinRecordingsTest, AFullWaveMovesToTheNextLetterAndTheFirstRowMayBeNumberZero) {
    Sox("x.wav", 0.25);  // no folder: the date is "nodate"
    // Three close rows; the first does not lie more than t2 after 0.
    const std::string list =
        tmp.Write("l.txt", "0.5 0.25 x.wav\n0.75 0.25 x.wav\n1.0 0.25 x.wav\n");
    // The limit of 12000 bytes is tested before a row is added, not after. A wave can therefore
    // pass it: a holds 16000 bytes before row 3 moves on to b.
    ASSERT_EQ(JoinRecordings(list, tmp.Path(), 12000), 0);
    const std::string a = TempFolder::Read(tmp / "nodate-00a.wav");
    const std::string b = TempFolder::Read(tmp / "nodate-00b.wav");
    // a takes rows 1 and 2 (8000 bytes after the first, below 12000), b row 3.
    EXPECT_EQ(HeaderField(a, 40), 16000u);
    EXPECT_EQ(a.size(), 44u + 16000u);
    EXPECT_EQ(HeaderField(b, 40), 8000u);
    EXPECT_EQ(HeaderField(b, 4), 8036u);
    // Times in the table start again at 0 with the new letter.
    EXPECT_NE(TempFolder::Read(tmp / "nodate-00b.ctr").find("l\t0.000\t0.250\tx\tx.wav"),
              std::string::npos);
    EXPECT_EQ(JoinRecordings(tmp / "none.txt", tmp.Path()), -1);
}

}  // namespace
}  // namespace kelvora
