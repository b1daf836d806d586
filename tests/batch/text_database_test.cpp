/*
 * Checks the three steps that keep a table of all transcribed segments up to date. Creating writes
 * one row per segment of the listed label files; comparing holds edited label files against that
 * table and writes a "-diff.tab" of row pairs; updating applies such a file to the table and
 * writes the result as "-m.tab", leaving its input in place. The steps are linked through these
 * files, so a change of row layout in one of them affects the next. Texts are Shift-JIS, and whole
 * files are compared byte for byte.
 */
#include "batch/text_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "batch/database_fixtures.h"
#include "speechfiles/label_tier.h"

namespace kelvora {
namespace {

using testing::CtrRow;
using testing::TempFolder;
using testing::WriteSjis;

constexpr char kKey[] = "conv0001_spk1A";  // 14 characters: the label files' key

// A text database row as written, "%s\t%.03f\t%.03f\t%s\t%s\n".
std::string TabRow(const char* ti, const char* tf, const std::string& t1, const std::string& t2) {
    // Times are passed as text, so that the expected digits are exactly those in the call.
    return std::string(kKey) + "\t" + ti + "\t" + tf + "\t" + t1 + "\t" + t2 + "\n";
}

class TextDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override { tier = std::make_unique<LabelTier>(); }
    // `list` is the list of label files or, for an update, the diff file; `second` is the table to
    // compare with or to update.
    BatchJob Job(const std::string& list, const std::string& second = "") {
        BatchJob job;
        job.list = job.leftPath = list;
        job.second = second;
        return job;
    }
    // The corpus: one label file of seven segments, "表" holding a 0x5C trail byte.
    void WriteCorpus() {
        // The trail byte 0x5C is also the code of the backslash, so code that treats the text as
        // single bytes could take half of the character for a separator or an escape.
        WriteSjis(tmp, std::string("corpus/") + kKey + ".ctr",
                  "folder\n" + CtrRow(kKey, "0.000", "1.000", "あ", "a2") +
                      CtrRow(kKey, "1.000", "2.000", "い", "i2") +
                      CtrRow(kKey, "2.000", "3.000", "う", "u2") +
                      CtrRow(kKey, "3.000", "4.000", "表", "e2") +
                      CtrRow(kKey, "4.000", "5.000", "お", "o2") +
                      CtrRow(kKey, "6.000", "7.000", "か", "k2") +
                      CtrRow(kKey, "8.000", "9.000", "き", "ki2"));
        // The list has no folder line: its names are relative to the folder the list lies in.
        tmp.Write("corpus/corpus.txt", std::string(kKey) + ".ctr\n");
    }
    std::string CorpusTable() const {
        return "filebase\tti\ttf\ttext1\ttext2\n" + TabRow("0.000", "1.000", "あ", "a2") +
               TabRow("1.000", "2.000", "い", "i2") + TabRow("2.000", "3.000", "う", "u2") +
               TabRow("3.000", "4.000", "表", "e2") + TabRow("4.000", "5.000", "お", "o2") +
               TabRow("6.000", "7.000", "か", "k2") + TabRow("8.000", "9.000", "き", "ki2");
    }

    TempFolder tmp;
    std::unique_ptr<LabelTier> tier;
};

TEST_F(TextDatabaseTest, AnEmptyListGivesTheHeadersAlone) {
    // Both steps still write their file, so an empty result can be told from a list that could not
    // be opened, which returns -1.
    const std::string list = tmp.Write("empty.txt", "");
    BatchJob create = Job(list);
    ASSERT_EQ(CreateTextDatabase(*tier, create), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "empty-text.tab"), "filebase\tti\ttf\ttext1\ttext2\n");
    BatchJob compare = Job(list, tmp / "empty-text.tab");
    ASSERT_EQ(CompareTextDatabase(*tier, compare), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "empty-diff.tab"), "filebase\tti\ttf\ttext1\n");
}

TEST_F(TextDatabaseTest, CreateWritesEveryRowInShiftJisAndSkipsMissingFiles) {
    WriteCorpus();
    tmp.Write("corpus/corpus.txt", "missing.ctr\n" + std::string(kKey) + ".ctr");  // no line end
    BatchJob job = Job(tmp / "corpus/corpus.txt");
    ASSERT_EQ(CreateTextDatabase(*tier, job), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "corpus/corpus-text.tab"), testing::Sjis(tmp, CorpusTable()));
    // The job ends at the last file read, and the tier still holds that file's seven segments.
    EXPECT_EQ(job.leftPath, tmp / "corpus/" + kKey + ".ctr");
    EXPECT_EQ(tier->nLabels, 7);

    BatchJob missing = Job(tmp / "none.txt");
    EXPECT_EQ(CreateTextDatabase(*tier, missing), -1);
}

TEST_F(TextDatabaseTest, CompareReportsChangedTextsAndNewSegmentsOnly) {
    WriteCorpus();
    BatchJob create = Job(tmp / "corpus/corpus.txt");
    ASSERT_EQ(CreateTextDatabase(*tier, create), 0);
    const std::string table = tmp / "corpus/corpus-text.tab";
    // Two edited files whose names share the key; the second comes after the
    // first has left the table elsewhere, and is compared from its start.
    WriteSjis(tmp, "edit/conv0001_spk1A-ed.ctr",
              "folder\n" + CtrRow("x", "0.000", "1.000", "あ", "a2") +  // the same: 5
                  CtrRow("x", "1.000", "2.000", "", "i2") +             // text1 cleared: 4
                  CtrRow("x", "2.000", "3.000", "う", "U") +            // text2: -5
                  CtrRow("x", "3.000", "4.000", "表示", "e2") +         // text1: -4
                  CtrRow("x", "4.000", "4.500", "お", "o2") +           // end moved: -3
                  CtrRow("x", "6.200", "6.800", "か", "k2") +           // both moved: -1
                  CtrRow("x", "8.000", "9.000", "き", ""));             // text2 cleared: 5
    // The first row differs from the table in its start alone, which gives -2. The second has to
    // find the row at 3.000 again, although the first file had already led the search to 8.000.
    WriteSjis(tmp, "edit/conv0001_spk1A-ed2.ctr",
              "folder\n" + CtrRow("x", "0.500", "1.000", "あ", "a2") +  // start moved: -2
                  CtrRow("x", "3.000", "4.000", "え", "e2"));           // text1: -4
    tmp.Write("edit/edited.txt", "conv0001_spk1A-ed.ctr\nconv0001_spk1A-ed2.ctr\n");
    BatchJob compare = Job(tmp / "edit/edited.txt", table);
    ASSERT_EQ(CompareTextDatabase(*tier, compare), 0);
    EXPECT_EQ(compare.leftPath, tmp / "edit/conv0001_spk1A-ed2.ctr");
    const std::string k = kKey;
    // A difference is written as two rows with the same code: the table's row, then the label
    // file's row, which ends with that file's name. The key replaces the "x" of the label row.
    // Just the codes -5, -4 and -1 appear here; the segments marked 5, 4, -3 and -2 are left out,
    // so a cleared text or a single moved edge is not reported.
    EXPECT_EQ(TempFolder::Read(tmp / "edit/edited-diff.tab"),
              testing::Sjis(tmp, "filebase\tti\ttf\ttext1\n" + k + "\t2.000\t3.000\tう\tu2\t-5\n" +
                                     k + "\t2.000\t3.000\tう\tU\t-5\tconv0001_spk1A-ed\n" + k +
                                     "\t3.000\t4.000\t表\te2\t-4\n" + k +
                                     "\t3.000\t4.000\t表示\te2\t-4\tconv0001_spk1A-ed\n" + k +
                                     "\t6.000\t7.000\tか\tk2\t-1\n" + k +
                                     "\t6.200\t6.800\tか\tk2\t-1\tconv0001_spk1A-ed\n" + k +
                                     "\t3.000\t4.000\t表\te2\t-4\n" + k +
                                     "\t3.000\t4.000\tえ\te2\t-4\tconv0001_spk1A-ed2\n"));

    // -2 stands for the table, while -1 stands for the list.
    BatchJob noTable = Job(tmp / "edit/edited.txt", tmp / "none.tab");
    EXPECT_EQ(CompareTextDatabase(*tier, noTable), -2);
}

TEST_F(TextDatabaseTest, ARowThatNamesALabelFileIsNotReportedAgain) {
    // An updated table: its changed row carries the label file's name.
    const std::string table = tmp.Write(
        "m.tab", "filebase\tti\ttf\ttext1\ttext2\n" + std::string(kKey) +
                     "\t0.000\t1.000\tA\ta\tconv0001_spk1A-ed\n" + kKey + "\t1.000\t2.000\tB\tb\n");
    // Both texts differ from the table, "Z" against "A" and "Y" against "B", but the row of "A"
    // already names a label file, so the second difference alone is reported.
    tmp.Write("conv0001_spk1A-x.ctr", "folder\n" + CtrRow("x", "0.000", "1.000", "Z", "a") +
                                          CtrRow("x", "1.000", "2.000", "Y", "b"));
    tmp.Write("l.txt", "conv0001_spk1A-x.ctr\n");
    BatchJob compare = Job(tmp / "l.txt", table);
    ASSERT_EQ(CompareTextDatabase(*tier, compare), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "l-diff.tab"),
              "filebase\tti\ttf\ttext1\n" + std::string(kKey) + "\t1.000\t2.000\tB\tb\t-4\n" +
                  kKey + "\t1.000\t2.000\tY\tb\t-4\tconv0001_spk1A-x\n");
}

TEST_F(TextDatabaseTest, UpdateReplacesTheNamedRowsAndCopiesEveryOtherByte) {
    const std::string k = kKey;
    // Rows as another tool wrote them: CRLF, other time forms, extra cells.
    const std::string table =
        tmp.Write("t.tab", "filebase\tti\ttf\ttext1\ttext2\r\n" + k + "\t0\t1.0\tA\ta\textra\r\n" +
                               k + "\t1.000\t2.000\tB\tb\n" + k + "\t2.000\t3.000\tC\tc\n" + k +
                               "\t3.000\t4.000\tD\td\n" + "other\t3.000\t4.000\tE\te");
    // The first pair has code -4, so its second row takes the place of the table's row. The second
    // pair has code -1, a segment with both edges moved: "D" stays and "N" is added after it.
    const std::string diff = tmp.Write(
        "d-diff.tab", "filebase\tti\ttf\ttext1\n" + k + "\t1.000\t2.000\tB\tb\t-4\n" + k +
                          "\t1.000\t2.000\tBB\tb\t-4\tlab-ed\n" + k + "\t3.000\t4.000\tD\td\t-1\n" +
                          k + "\t3.500\t3.800\tN\tn\t-1\tlab-ed\n");
    BatchJob update = Job(diff, table);
    ASSERT_EQ(UpdateTextDatabase(*tier, update), 0);
    // The header is written anew with a plain line end, while the CRLF row, its extra cell and the
    // last row without a line end come through as they were. A row taken from the diff loses its
    // code and keeps the label file's name. "other" has the same times as "D" but another key, so
    // it is not touched.
    EXPECT_EQ(TempFolder::Read(tmp / "t-m.tab"),
              "filebase\tti\ttf\ttext1\ttext2\n" + k + "\t0\t1.0\tA\ta\textra\r\n" + k +
                  "\t1.000\t2.000\tBB\tb\tlab-ed\n" + k + "\t2.000\t3.000\tC\tc\n" + k +
                  "\t3.000\t4.000\tD\td\n" + k + "\t3.500\t3.800\tN\tn\tlab-ed\n" +
                  "other\t3.000\t4.000\tE\te");
}

TEST_F(TextDatabaseTest, UpdateKeepsARowWhoseEndALaterSegmentEndWouldPassAndStopsAtAMissingRow) {
    const std::string k = kKey;
    const std::string table =
        tmp.Write("t.tab", "filebase\tti\ttf\ttext1\ttext2\n" + k + "\t0.000\t1.000\tA\ta\n" + k +
                               "\t1.000\t2.000\tB\tb\n" + k + "\t2.000\t3.000\tC\tc\n");
    // Comparing leaves code -3 out of its report, so these pairs are written by hand. The new end
    // 1.500 of "A" lies past the old end 1.000, so the row stays; for "B" the new end 1.500 lies
    // before 2.000, so the row is replaced. No row starts at 9.000, so "Y" is not added, and "C"
    // is still copied.
    const std::string diff = tmp.Write(
        "d-diff.tab", "filebase\tti\ttf\ttext1\n" + k + "\t0.000\t1.000\tA\ta\t-3\n" + k +
                          "\t0.000\t1.500\tA\ta\t-3\tlab\n" + k + "\t1.000\t2.000\tB\tb\t-3\n" + k +
                          "\t1.000\t1.500\tB\tb\t-3\tlab\n" + k + "\t9.000\t9.500\tX\tx\t-4\n" + k +
                          "\t9.000\t9.500\tY\tx\t-4\tlab\n");
    BatchJob update = Job(diff, table);
    ASSERT_EQ(UpdateTextDatabase(*tier, update), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "t-m.tab"),
              "filebase\tti\ttf\ttext1\ttext2\n" + k + "\t0.000\t1.000\tA\ta\n" + k +
                  "\t1.000\t1.500\tB\tb\tlab\n" + k + "\t2.000\t3.000\tC\tc\n");
    // The codes match those of the comparison: -1 for the file in `list`, here the diff, and -2
    // for the table.
    BatchJob noDiff = Job(tmp / "none.tab", table);
    EXPECT_EQ(UpdateTextDatabase(*tier, noDiff), -1);
    BatchJob noTable = Job(diff, tmp / "none.tab");
    EXPECT_EQ(UpdateTextDatabase(*tier, noTable), -2);
}

}  // namespace
}  // namespace kelvora
