/*
 * Checks the functions that build and rearrange tab-separated label databases, by running them on
 * small tables in a temporary folder and comparing whole output files. CreateLabelDatabase gathers
 * label files into one label table, AddLabelToDatabase sets such a table beside a text database as
 * a new column, and MergeDatabases does this for a list of tables. The rest write label files or a
 * dialogue table out of a text database. Jobs are described by text files in which a bracketed
 * heading is followed by its value on the next line. Return codes are checked along with the
 * files, since a failed step has to be told from an empty result.
 */
#include "batch/label_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "batch/database_fixtures.h"
#include "speechfiles/label_tier.h"
#include "support/captured_stderr.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::CtrRow;
using testing::TempFolder;
using testing::WriteSjis;

constexpr char kTextHeader[] = "filebase\tti\ttf\ttext1\ttext2\n";
// Matched rows stop after labeler. In the rows expected below, errorflag and filename are filled
// just for labels that did not match a text row.
constexpr char kLabelHeader[] = "filebase\tti\ttf\tlabel\tlabeler\terrorflag\tfilename\n";

class LabelDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override { tier = std::make_unique<LabelTier>(); }
    // Sets both fields to the same path, so a function finds its file by either of them.
    BatchJob Job(const std::string& list) {
        BatchJob job;
        job.list = job.leftPath = list;
        return job;
    }
    // A text database of two file bases and a job file over a label file list.
    std::string CreateJob(const std::string& columns) {
        // The three rows of conv0001_spk1A follow one another without gaps, so a label's start and
        // end can each be compared with a row's edges.
        tmp.Write("corpus-text.tab", std::string(kTextHeader) +
                                         "conv0001_spk1A\t0.000\t1.000\tA\ta\n" +
                                         "conv0001_spk1A\t1.000\t2.000\tB\tb\n" +
                                         "conv0001_spk1A\t2.000\t3.000\tC\tc\n" +
                                         "conv0002_spk1B\t0.000\t1.000\tD\td\n");
        // No test writes missing.ctr. A listed file that cannot be opened is passed over, and the
        // files after it are still read.
        tmp.Write("labels/list.txt",
                  "conv0001_spk1A-tanaka.ctr\nmissing.ctr\nconv0002_spk1B.ctr\n");
        // The column headings go last, so an empty string gives a job that chooses no column.
        return tmp.Write("createlabeldatabase.txt",
                         "[input text database]\n" + tmp / "corpus-text.tab" +
                             "\n[input label file list]\n" + tmp / "labels/list.txt" +
                             "\n[output database]\n" + tmp / "a-label.tab" + "\n" + columns);
    }

    TempFolder tmp;
    std::unique_ptr<LabelTier> tier;
};

TEST_F(LabelDatabaseTest, CreateWritesMatchedAndErrorRowsOfTheChosenColumn) {
    // The three error rows differ in what they share with the text rows: 2.000-2.500 has a row's
    // start but not its end (-3), 0.500-1.000 a row's end but not its start (-2), and 0.200-0.400
    // neither (-1). In Shift-JIS the second byte of 表 is 0x5C, the code of a backslash, so that
    // label also shows that the byte passes through unchanged.
    WriteSjis(tmp, "labels/conv0001_spk1A-tanaka.ctr",
              "folder\n" + CtrRow("x", "0.000", "1.000", "A", "a", "笑い") +
                  CtrRow("x", "2.000", "3.000", "C", "c", "") +    // empty: no row, no move
                  CtrRow("x", "1.000", "2.000", "B", "b", "表") +  // from where 0-1 left off
                  CtrRow("x", "2.000", "2.500", "C", "c", "x") +   // -3
                  CtrRow("x", "0.500", "1.000", "A", "a", "y") +   // -2
                  CtrRow("x", "0.200", "0.400", "A", "a", "z"));   // -1
    tmp.Write("labels/conv0002_spk1B.ctr",
              "folder\n" + CtrRow("x", "0.000", "1.000", "D", "d", "w"));
    // label1 comes before label2 in the fixed order, whatever the file's order.
    BatchJob job = Job(CreateJob("[input column]\nlabel2\n[input column]\nlabel1\n"));
    ASSERT_EQ(CreateLabelDatabase(*tier, job), 0);
    // File base and labeler come from the name of the label file, split at '-':
    // conv0001_spk1A-tanaka.ctr gives conv0001_spk1A and tanaka. The x handed to CtrRow does not
    // show up. Error rows carry the file name without its extension.
    EXPECT_EQ(TempFolder::Read(tmp / "a-label.tab"),
              testing::Sjis(
                  tmp, std::string(kLabelHeader) +
                           "conv0001_spk1A\t0.000\t1.000\t笑い\ttanaka\n"
                           "conv0001_spk1A\t1.000\t2.000\t表\ttanaka\n"
                           "conv0001_spk1A\t2.000\t2.500\tx\ttanaka\t-3\tconv0001_spk1A-tanaka\n"
                           "conv0001_spk1A\t0.500\t1.000\ty\ttanaka\t-2\tconv0001_spk1A-tanaka\n"
                           "conv0001_spk1A\t0.200\t0.400\tz\ttanaka\t-1\tconv0001_spk1A-tanaka\n"
                           // A base name without '-' has no labeler.
                           "conv0002_spk1B\t0.000\t1.000\tw\t\n"));
}

TEST_F(LabelDatabaseTest, CreateWithoutAColumnOrAListAndItsCodes) {
    tmp.Write("labels/conv0002_spk1B.ctr",
              "folder\n" + CtrRow("x", "0.000", "1.000", "D", "d", "w"));
    // Without a chosen column the job succeeds and writes just the header. CreateJob also leaves
    // behind the text table and the label list that the cases below point to.
    BatchJob noColumn = Job(CreateJob(""));
    ASSERT_EQ(CreateLabelDatabase(*tier, noColumn), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "a-label.tab"), kLabelHeader);

    // The codes follow the parts of the job: -2 for a list that is not named or cannot be opened,
    // -3 for no text database, -4 for one that cannot be opened, -5 for an output that cannot be
    // created. A case for a later code needs the earlier parts in order, or it would end with
    // their code.
    const struct {
        const char* job;
        int code;
    } cases[] = {
        {"[input text database]\nt.tab\n[output database]\no.tab\n", -2},  // no list
        {"[input label file list]\nnone.txt\n", -2},
        {"[input label file list]\nLIST\n[output database]\no.tab\n", -3},
        {"[input label file list]\nLIST\n[input text database]\nnone.tab\n[output "
         "database]\no.tab\n",
         -4},
        {"[input label file list]\nLIST\n[input text database]\nTEXT\n[output "
         "database]\nNO/o.tab\n",
         -5},
    };
    for (const auto& c : cases) {
        std::string text = c.job;
        // The folder's path is known just at run time, so the capital words in the cases are
        // replaced by real paths here. The search respects case, so LIST does not hit the word
        // list in a heading.
        for (auto [from, to] :
             {std::pair<std::string, std::string>{"LIST", tmp / "labels/list.txt"},
              {"TEXT", tmp / "corpus-text.tab"},
              {"NO/", tmp / "no/"}}) {
            const size_t at = text.find(from);
            // A case need not contain all three words, and replace throws when its position is
            // npos.
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        BatchJob job = Job(tmp.Write("job.txt", text));
        EXPECT_EQ(CreateLabelDatabase(*tier, job), c.code) << c.job;
    }
    EXPECT_FALSE(fs::exists(tmp / "o.tab"));
    BatchJob missing = Job(tmp / "none.txt");
    // -1 is for the job file itself, before any heading is read.
    EXPECT_EQ(CreateLabelDatabase(*tier, missing), -1);
}

TEST_F(LabelDatabaseTest, AddLabelTakesTheFirstRecordEndingInsideARow) {
    // Some lines end in "\r\n" and some in "\n". The expected output has "\n" throughout, so the
    // carriage return must not stay in the last cell, where the new column is added.
    const std::string table =
        tmp.Write("t.tab", std::string("filebase\tti\ttf\ttext1\ttext2\r\n") +
                               "a\t0.000\t1.000\tA\ta\r\n" + "a\t1.000\t2.000\tB\tb\n" +
                               "a\t2.000\t3.000\tC\tc\n" + "b\t0.000\t1.000\tD\td\n");
    // A record belongs to a row when its end lies after the row's start and not after the row's
    // end; its own start does not matter. So 0.000-2.000 fits row 1.000-2.000 although it begins
    // before it, and does not fit 2.000-3.000. The file's name without extension, lab-x, becomes
    // the column's heading.
    const std::string labels = tmp.Write(
        "lab-x.tab", std::string(kLabelHeader) +
                         "a\t0.500\t1.000\tend-equal\tl1\n"      // end = row end: row 0-1
                         "a\t0.000\t2.000\tsecond\tl1\n"         // fits 1-2
                         "a\t1.200\t2.000\tthird\tl1\n"          // fits 1-2 too, later: left over
                         "a\t1.500\t2.000\tfourth\tl1\n"         // left over
                         "b\t-1.000\t0.000\tend-at-start\tl2\n"  // end = row start: not taken
                         "c\t0.000\t1.000\tother\tl3\n");
    ASSERT_EQ(AddLabelToDatabase(*tier, table, labels, tmp / "t-s.tab"), 0);
    // Rows without a record get an empty cell, so the column count stays even. Records that found
    // no row are not lost: they follow after the table in their own order, with their five cells
    // as they were.
    EXPECT_EQ(TempFolder::Read(tmp / "t-s.tab"),
              "filebase\tti\ttf\ttext1\ttext2\tlab-x\n"
              "a\t0.000\t1.000\tA\ta\tend-equal\n"
              "a\t1.000\t2.000\tB\tb\tsecond\n"
              "a\t2.000\t3.000\tC\tc\t\n"
              "b\t0.000\t1.000\tD\td\t\n"
              "a\t1.200\t2.000\tthird\tl1\n"
              "a\t1.500\t2.000\tfourth\tl1\n"
              "b\t-1.000\t0.000\tend-at-start\tl2\n"
              "c\t0.000\t1.000\tother\tl3\n");
    // The codes tell the files apart: -1 for the label table, -2 for the text table, 1 for an
    // output that cannot be created.
    EXPECT_EQ(AddLabelToDatabase(*tier, table, tmp / "none.tab", tmp / "o.tab"), -1);
    EXPECT_EQ(AddLabelToDatabase(*tier, tmp / "none.tab", labels, tmp / "o.tab"), -2);
    EXPECT_EQ(AddLabelToDatabase(*tier, table, labels, tmp / "no/o.tab"), 1);
}

TEST_F(LabelDatabaseTest, AddLabelCutsLongCellsBetweenCharacters) {
    const std::string table =
        tmp.Write("t.tab", std::string(kTextHeader) + "a\t0.000\t1.000\tA\ta\n");
    // 127 two-byte characters and one more byte, then a second character.
    const std::string label = std::string(254, 'x') + "\x95\x5c" + "y";
    // The two-byte characters would take bytes 255 and 256 of the label and bytes 63 and 64 of the
    // labeler. The expected cells end after 254 and 62 bytes, so no half character is left at the
    // end.
    const std::string labeler = std::string(62, 'z') + "\x82\xa0";
    // Record a matches the row and shows the cut in the new column. Record b matches none, so it
    // shows the cut of both label and labeler in a left-over row.
    tmp.Write("l.tab", std::string(kLabelHeader) + "a\t0.000\t1.000\t" + label + "\t" + labeler +
                           "\nb\t0.000\t1.000\t" + label + "\t" + labeler + "\n");
    ASSERT_EQ(AddLabelToDatabase(*tier, table, tmp / "l.tab", tmp / "s.tab"), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "s.tab"),
              "filebase\tti\ttf\ttext1\ttext2\tl\na\t0.000\t1.000\tA\ta\t" + std::string(254, 'x') +
                  "\nb\t0.000\t1.000\t" + std::string(254, 'x') + "\t" + std::string(62, 'z') +
                  "\n");
}

class MergeDatabasesTest : public LabelDatabaseTest {
  protected:
    void SetUp() override {
        // The base creates tier, which the merge tests dereference, so this call must stay.
        LabelDatabaseTest::SetUp();
        tmp.Write("text.tab", std::string(kTextHeader) + "a\t0.000\t1.000\tA\ta\n");
        tmp.Write("l1.tab", std::string(kLabelHeader) + "a\t0.000\t1.000\tone\tx\n");
        tmp.Write("l2.tab", std::string(kLabelHeader) + "a\t0.000\t1.000\ttwo\ty\n");
    }
    // Writes the list anew on each call, so one test can run several merges. The output is out.tab
    // in all of them, and a test that merges twice has to deal with the first result itself.
    BatchJob MergeJob(const std::string& list) {
        tmp.Write("labels.txt", list);
        return Job(tmp.Write("mergedatabase.txt", "[input text database]\n" + tmp / "text.tab" +
                                                      "\n[input label database list]\n" +
                                                      tmp / "labels.txt" + "\n[output database]\n" +
                                                      tmp / "out.tab" +
                                                      "\n[output matched label]\nignored\n"));
    }
};

TEST_F(MergeDatabasesTest, EachLabelDatabaseAddsAColumnInListOrder) {
    BatchJob job = MergeJob(tmp / "l1.tab" + "\n" + tmp / "l2.tab" + "\n");
    ASSERT_EQ(MergeDatabases(*tier, job), 0);
    EXPECT_EQ(job.status, "");
    EXPECT_EQ(TempFolder::Read(tmp / "out.tab"),
              "filebase\tti\ttf\ttext1\ttext2\tl1\tl2\na\t0.000\t1.000\tA\ta\tone\ttwo\n");
    // The merge goes through numbered tables, one for each label database. After a success they
    // must be gone, while the input table stays.
    EXPECT_FALSE(fs::exists(tmp / "out-1.tab"));
    EXPECT_FALSE(fs::exists(tmp / "out-2.tab"));
    EXPECT_TRUE(fs::exists(tmp / "text.tab"));
}

TEST_F(MergeDatabasesTest, AnExistingOutputOrAMissingDatabaseStopsTheMerge) {
    tmp.Write("out.tab", "kept");
    BatchJob exists = MergeJob(tmp / "l1.tab" + "\n" + tmp / "l2.tab" + "\n");
    // The output is checked after the columns have been added, so the numbered tables are still
    // there when the merge stops. Both failures in this test return -4, and the status text tells
    // them apart.
    EXPECT_EQ(MergeDatabases(*tier, exists), -4);
    EXPECT_EQ(exists.status, "Merging database stopped: " + tmp / "out.tab" + " exists");
    EXPECT_EQ(TempFolder::Read(tmp / "out.tab"), "kept");
    EXPECT_TRUE(fs::exists(tmp / "out-1.tab"));
    EXPECT_TRUE(fs::exists(tmp / "out-2.tab"));
    // Clears the folder for the second merge. With out.tab still there, its absence could not be
    // checked at the end.
    fs::remove(tmp / "out.tab");
    fs::remove(tmp / "out-1.tab");
    fs::remove(tmp / "out-2.tab");

    // The bad entry stands between two good ones: the merge must stop there instead of going on to
    // l2.tab with a column left out.
    BatchJob missing = MergeJob(tmp / "l1.tab" + "\n" + tmp / "none.tab" + "\n" + tmp / "l2.tab");
    EXPECT_EQ(MergeDatabases(*tier, missing), -4);
    EXPECT_EQ(missing.status, "Merging database stopped: can't open " + tmp / "none.tab");
    EXPECT_FALSE(fs::exists(tmp / "out.tab"));
}

TEST_F(MergeDatabasesTest, AnEmptyListCopiesTheTextDatabase) {
    BatchJob job = MergeJob("");
    ASSERT_EQ(MergeDatabases(*tier, job), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "out.tab"), TempFolder::Read(tmp / "text.tab"));
    // With no label database there is no numbered table to turn into the output, so the text
    // database must be copied and not moved.
    EXPECT_TRUE(fs::exists(tmp / "text.tab"));
}

TEST_F(MergeDatabasesTest, TheVariantPassesOverHeaderLinesOfTheList) {
    // The first line begins with filebase like a table header. If it were taken for a path, the
    // merge would stop, as no such file exists.
    BatchJob job = MergeJob("filebase\tlist\n" + tmp / "l2.tab" + "\n");
    ASSERT_EQ(MergeDatabasesSkippingHeaders(*tier, job), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "out.tab"),
              "filebase\tti\ttf\ttext1\ttext2\tl2\na\t0.000\t1.000\tA\ta\ttwo\n");
    BatchJob codes = Job(tmp / "none.txt");
    EXPECT_EQ(MergeDatabases(*tier, codes), -1);
}

TEST_F(LabelDatabaseTest, LabelFilesStayInTheChosenFolder) {
    fs::create_directories(tmp / "out");
    // The table has a row with an empty text1, a file base that points out of the folder, and a
    // last line without a line end.
    const std::string table = tmp.Write(
        "t.tab", std::string(kTextHeader) + "a\t0.000\t1.000\tA\ta\n" + "a\t1.000\t2.000\t\tb\n" +
                     "../evil\t0.000\t1.000\tE\te\n" + "b\t0.000\t1.000\tB\tb");
    testing::CapturedStderr err;
    ASSERT_EQ(WriteDatabaseLabelFiles(tmp / "out", table, kEmptyLabelFiles), 0);
    const std::string said = err.Take();
    // One refused file base gives one line on stderr, and the rows after it are still written.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("../evil"), std::string::npos) << said;
    EXPECT_EQ(TempFolder::Read(tmp / "out/a.ctr"), "filebase\tti\ttf\ttext\na\t0.000\t1.000\tA\n");
    EXPECT_EQ(TempFolder::Read(tmp / "out/b.ctr"), "filebase\tti\ttf\ttext\nb\t0.000\t1.000\tB\n");
    // The name must be refused as a whole: neither followed up one folder nor shortened to evil
    // and written inside out.
    EXPECT_FALSE(fs::exists(tmp / "evil.ctr"));
    EXPECT_FALSE(fs::exists(tmp / "out/evil.ctr"));
    size_t files = 0;
    // Counts through the whole tree, so a file written under some unexpected name would show up
    // too.
    for (const auto& f : fs::recursive_directory_iterator(tmp.Path())) files += f.is_regular_file();
    EXPECT_EQ(files, 3u);  // the table and the two label files

    ASSERT_EQ(WriteDatabaseLabelFiles(tmp / "out", table, kSplitLabelFiles), 0);
    // The split form keeps the table's own header and all its columns, where the other form has
    // text1 alone under the heading text.
    EXPECT_EQ(TempFolder::Read(tmp / "out/b.ctr"),
              std::string(kTextHeader) + "b\t0.000\t1.000\tB\tb\n");
    // -2 means that the table cannot be opened, and 1 that the label files cannot be created, here
    // because the folder no does not exist.
    EXPECT_EQ(WriteDatabaseLabelFiles(tmp / "out", tmp / "none.tab", 0), -2);
    EXPECT_EQ(WriteDatabaseLabelFiles(tmp / "no", table, 0), 1);
}

TEST_F(LabelDatabaseTest, SplitFilesKeepTheTablesLinesAsTheyStand) {
    fs::create_directories(tmp / "out");
    const std::string table =
        tmp.Write("t.tab", "filebase\tti\ttf\ttext1\r\na\t0.000\t1.000\tA\tx\r\na\t1.0\t2.0\tB");
    ASSERT_EQ(WriteDatabaseLabelFiles(tmp / "out", table, kSplitLabelFiles), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "out/a.ctr"),
              "filebase\tti\ttf\ttext1\r\na\t0.000\t1.000\tA\tx\r\na\t1.0\t2.0\tB\n");
}

TEST_F(LabelDatabaseTest, AFileBaseThatComesBackStartsItsFileAnew) {
    fs::create_directories(tmp / "out");
    // The rows of a are parted by b. The file for a is opened again at its second run and loses
    // the first row, so rows of one file base have to stand together to end up in one file.
    const std::string table = tmp.Write(
        "t.tab", std::string(kTextHeader) + "a\t0.000\t1.000\tA\ta\nb\t0.000\t1.000\tB\tb\n" +
                     "a\t5.000\t6.000\tA2\ta\t\ttopic\tlast\n");
    ASSERT_EQ(WriteDatabaseLabelFiles(tmp / "out", table, kEmptyLabelFiles), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "out/a.ctr"), "filebase\tti\ttf\ttext\na\t5.000\t6.000\tA2\n");
    // The topic variant carries the fifth and sixth cells.
    ASSERT_EQ(WriteDatabasePairTopicFiles(tmp / "out", table), 0);
    // The fifth cell, a, lands in the tenth column under the heading topic, and the sixth is
    // empty. The seventh and eighth cells, topic and last, do not appear.
    EXPECT_EQ(TempFolder::Read(tmp / "out/a-pair-topic.ctr"),
              "filebase\tti\ttf\ttext\t\t\t\t\t\ttopic\na\t5.000\t6.000\tA2\t\t\t\t\t\ta\t\t\t\n");
}

TEST_F(LabelDatabaseTest, DialoguePairsInterleaveByStartWithTheFirstSpeakerFirst) {
    // Both speakers have rows starting at 0.000 and at 4.000, where s1 must come first. The row of
    // s1 at 2.000 has no text and is dropped, and x is in no pair, so its row is left out.
    const std::string table =
        tmp.Write("corpus-text.tab", std::string(kTextHeader) + "x\t0.000\t1.000\tX\tx\n" +
                                         "s1\t0.000\t1.000\tA1\ta\n" + "s1\t2.000\t3.000\t\ta\n" +
                                         "s1\t4.000\t5.000\tA3\ta\n" + "s2\t0.000\t0.500\tB1\tb\n" +
                                         "s2\t1.000\t2.000\tB2\tb\n" + "s2\t4.000\t4.500\tB3\tb\n" +
                                         "s2\t6.000\t7.000\tB4\tb\n");
    // Names may be full paths; folder and extension are taken off, so /rec/s1.wav means s1. A line
    // with a single name, or with a partner that has no rows, adds nothing, and s1 is not written
    // a second time.
    const std::string pairs =
        tmp.Write("d-pairlist.txt", "/rec/s1.wav  /rec/s2.wav\nlonely\ns1 missing\n");
    ASSERT_EQ(SortDatabaseByDialoguePairs(*tier, table, pairs), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "corpus-textpair.tab"),
              std::string(kTextHeader) + "s1\t0.000\t1.000\tA1\ta\n" + "s2\t0.000\t0.500\tB1\tb\n" +
                  "s2\t1.000\t2.000\tB2\tb\n" + "s1\t4.000\t5.000\tA3\ta\n" +
                  "s2\t4.000\t4.500\tB3\tb\n" + "s2\t6.000\t7.000\tB4\tb\n");
    EXPECT_EQ(SortDatabaseByDialoguePairs(*tier, table, tmp / "none.txt"), -1);
    EXPECT_EQ(SortDatabaseByDialoguePairs(*tier, tmp / "none.tab", pairs), -1);
}

}  // namespace
}  // namespace kelvora
