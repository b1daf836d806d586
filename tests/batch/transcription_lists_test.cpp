/*
 * Checks three jobs that work through transcription lists. CreateBigTranscription merges the
 * segments of the listed label files, ConcatenateTextFiles joins plain text files, and
 * SplitTranscriptionList takes one big table apart into a file per stem. The first two write next
 * to the list, under its name with "-listout", and use the scratch tier for counts that the tests
 * read afterwards. The split writes below the working folder, which its helper changes for the
 * duration of the call.
 */
#include "batch/transcription_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/label_fixtures.h"
#include "speechfiles/label_tier.h"
#include "support/captured_stderr.h"
#include "support/split_text.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::CapturedStderr;
using testing::CountOf;
using testing::ReadSegments;
using testing::Segment;
using testing::SplitText;
using testing::TempFolder;
using testing::WriteLabelFile;

BatchJob TranscriptionJobOn(const std::string& list) {
    BatchJob job;
    // leftPath starts as the list itself, so a test can see the job move it on to the file handled
    // last.
    job.list = job.leftPath = list;
    return job;
}

TEST(BigTranscription, ListStartingWithALabelFileReadsItFromTheListsFolder) {
    TempFolder tmp;
    WriteLabelFile(tmp / "a.ctr", {{1.5f, 1.8f, "one"}, {2.0f, 2.5f, "two"}});
    WriteLabelFile(tmp / "b.ctr", {{3.0f, 4.0f, "three"}});
    // The first line is itself a label file, so the names are looked up beside the list. Text
    // after a tab is ignored, and gone.ctr does not fail the job, though leftPath still ends on
    // it.
    BatchJob job = TranscriptionJobOn(tmp.Write("list.txt", "a.ctr\tx\nb.ctr\ngone.ctr\n"));
    LabelTier scratch;
    ASSERT_EQ(CreateBigTranscription(job, scratch), 0);

    const std::string out = tmp / "list-listout.ctr";
    // Every segment 1 s earlier than in its file.
    const std::vector<Segment> expected = {
        {0.5f, 0.8f, "one"}, {1.0f, 1.5f, "two"}, {2.0f, 3.0f, "three"}};
    EXPECT_EQ(ReadSegments(out), expected);
    const std::string text = TempFolder::Read(out);
    EXPECT_EQ(text.rfind("filebase\t", 0), 0u) << text;  // the header first, no global time
    EXPECT_EQ(text.find("#globaltime"), std::string::npos);
    EXPECT_EQ(job.leftPath, tmp / "gone.ctr");
    EXPECT_EQ(scratch.nLabels, 3);
}

TEST(BigTranscription, FirstLineNamesTheFolderOtherwise) {
    TempFolder tmp;
    WriteLabelFile(tmp / "sub/a.ctr", {{2.0f, 3.0f, "one"}});
    fs::create_directories(tmp / "lists");
    // A first line that is no label file gives the folder, up to its tab. In the entry, leading
    // blanks are skipped and the name ends at the next blank. The output stays beside the list,
    // not in sub/.
    BatchJob job =
        TranscriptionJobOn(tmp.Write("lists/l.txt", tmp / "sub\tfolder\n  a.ctr  more\n"));
    LabelTier scratch;
    ASSERT_EQ(CreateBigTranscription(job, scratch), 0);
    EXPECT_EQ(ReadSegments(tmp / "lists/l-listout.ctr"),
              (std::vector<Segment>{{1.0f, 2.0f, "one"}}));
    EXPECT_EQ(job.leftPath, tmp / "sub/a.ctr");
}

TEST(BigTranscription, TheScratchTiersEightThousandSegmentsLimitTheWholeJob) {
    TempFolder tmp;
    std::vector<Segment> many;
    // Segments start at 2.00 s, 10 ms apart and 5 ms long, so they do not overlap and stay
    // positive after the 1 s shift.
    for (int i = 0; i < 6000; ++i) many.push_back({2.0f + i * 0.01f, 2.005f + i * 0.01f, "s"});
    WriteLabelFile(tmp / "a.ctr", many);
    WriteLabelFile(tmp / "b.ctr", many);
    BatchJob job = TranscriptionJobOn(tmp.Write("list.txt", "a.ctr\nb.ctr\n"));
    LabelTier scratch;
    ASSERT_EQ(CreateBigTranscription(job, scratch), 0);
    const std::vector<std::string> rows =
        SplitText(TempFolder::Read(tmp / "list-listout.ctr"), '\n');
    // All 6000 segments of a.ctr fit, which leaves room for 2000 of b.ctr. The limit is shared by
    // the files and not renewed for each one; the extra row is the header.
    EXPECT_EQ(rows.size(), 1u + 8000u);
    EXPECT_EQ(scratch.nLabels, 8000);
}

// Failure is 1 here, for the list as well as for the output.
TEST(BigTranscription, AListOrOutputThatCannotBeOpenedGivesOne) {
    TempFolder tmp;
    LabelTier scratch;
    BatchJob missing = TranscriptionJobOn(tmp / "missing.txt");
    EXPECT_EQ(CreateBigTranscription(missing, scratch), 1);
    fs::create_directories(tmp / "x-listout.ctr");  // a folder where the output goes
    BatchJob blocked = TranscriptionJobOn(tmp.Write("x.txt", "a.ctr\n"));
    EXPECT_EQ(CreateBigTranscription(blocked, scratch), 1);
}

TEST(ConcatenateTextFiles, CopiesLinesInOrderAndEndsEveryFilesLastLine) {
    TempFolder tmp;
    tmp.Write("t/a.txt", "first\r\nsecond");
    tmp.Write("t/empty.txt", "");
    tmp.Write("t/c.log", "third\n");
    BatchJob job = TranscriptionJobOn(
        tmp.Write("list.txt", tmp / "t\t\na.txt\tnote\nempty.txt\ngone.txt\nc.log\n"));
    LabelTier scratch;
    ASSERT_EQ(ConcatenateTextFiles(job, scratch), 0);
    // Carriage returns are copied as they are. Only "second" gets a line end added, since without
    // it "third" would join the same line. The empty file adds nothing, and the absent one is
    // passed over.
    EXPECT_EQ(TempFolder::Read(tmp / "list-listout.txt"), "first\r\nsecond\nthird\n");
    EXPECT_EQ(scratch.nLabels, 3);  // lines copied
    EXPECT_EQ(scratch.baseName, "c");
    EXPECT_EQ(scratch.ext, "log");
    EXPECT_EQ(job.leftPath, tmp / "t/c.log");

    BatchJob missing = TranscriptionJobOn(tmp / "missing.txt");
    EXPECT_EQ(ConcatenateTextFiles(missing, scratch), 1);
}

// Runs the split in `folder` as the working folder.
void SplitIn(const std::string& folder, const std::string& list) {
    const fs::path old = fs::current_path();
    fs::current_path(folder);
    BatchJob job;
    job.list = list;
    LabelTier scratch;
    // This must not be an ASSERT: that would leave the function at once and keep the working
    // folder changed for the tests that follow.
    EXPECT_EQ(SplitTranscriptionList(job, scratch), 0);
    fs::current_path(old);
}

// The first header cell names the output folder, here filebase. Rows are grouped by the stem of
// their first cell, cut at the last dot, so b.x.wav belongs to b.x. Comment and blank lines are
// dropped, while carriage returns stay in the header and the rows.
TEST(SplitTranscriptionList, EachStemGetsTheHeaderAndItsRowsUnchanged) {
    TempFolder tmp;
    fs::create_directories(tmp / "filebase");
    const std::string header = "filebase\tti\ttf\r";
    const std::string list = tmp.Write("big.ctr", header +
                                                      "\na.wav\t0.5\t1.0\tx\r\n"
                                                      "a.wav\t1.0\t2.0\ty\r\n"
                                                      "#comment\n"
                                                      "\n"
                                                      "b.x.wav\t3.0\t4.0\n"
                                                      "a.wav\t5.0\t6.0\tagain\n");
    SplitIn(tmp.Path(), list);
    // A stem that comes back starts a second file beside its first.
    EXPECT_EQ(TempFolder::Read(tmp / "filebase/a-.ctr"),
              header + "\na.wav\t0.5\t1.0\tx\r\na.wav\t1.0\t2.0\ty\r\n");
    EXPECT_EQ(TempFolder::Read(tmp / "filebase/a--2.ctr"), header + "\na.wav\t5.0\t6.0\tagain\n");
    EXPECT_EQ(TempFolder::Read(tmp / "filebase/b.x-.ctr"), header + "\nb.x.wav\t3.0\t4.0\n");
}

// With the cell T/set1 the files go to T/set1/ and end in -set1. The row for ../x.wav keeps its
// text; only the file name is reduced.
TEST(SplitTranscriptionList, TheHeaderCellsLastElementIsTheSuffix) {
    TempFolder tmp;
    fs::create_directories(tmp / "T/set1");
    const std::string list = tmp.Write("big.ctr",
                                       "T/set1\tti\n"
                                       "a.wav\t1\n"
                                       "../x.wav\t2\n"  // reduced to its plain name, with one line
                                       "sub/..\t3\n"    // nothing left: skipped with one line
                                       "b.wav\t4\n");
    CapturedStderr err;
    SplitIn(tmp.Path(), list);
    const std::string printed = err.Take();
    EXPECT_EQ(TempFolder::Read(tmp / "T/set1/a-set1.ctr"), "T/set1\tti\na.wav\t1\n");
    EXPECT_EQ(TempFolder::Read(tmp / "T/set1/x-set1.ctr"), "T/set1\tti\n../x.wav\t2\n");
    EXPECT_EQ(TempFolder::Read(tmp / "T/set1/b-set1.ctr"), "T/set1\tti\nb.wav\t4\n");
    // Joined without that reduction, T/set1/../x-set1.ctr would land one level up, in T/. Neither
    // that folder nor the working folder may receive the file.
    EXPECT_FALSE(fs::exists(tmp / "x-set1.ctr"));
    EXPECT_FALSE(fs::exists(tmp / "T/x-set1.ctr"));
    // Two tags and two line ends together mean one message for each odd name and no other output.
    EXPECT_EQ(CountOf(printed, "[SplitTranscriptionList]"), 2u) << printed;
    EXPECT_EQ(CountOf(printed, "\n"), 2u) << printed;
}

}  // namespace
}  // namespace kelvora
