/*
 * Checks the list jobs around utterance parameters. The first tests give SortUtteranceParams small
 * tables and compare the sorted copy, with two pause columns added, text by text. The others need
 * real signals: the suite builds waves with espeak-ng and sox, extracts and stores their
 * parameters once, and the tests then run segmentation and measurement over lists of these waves.
 * Waves, stored parameters and segmentation results live in a folder shared by the suite, while
 * each test has its own folder for lists.
 */
#include "batch/utterance_param_lists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/files/parameter_files.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/post_process.h"
#include "dsp/signal_filters.h"
#include "platform/sys/process.h"
#include "support/split_text.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using testing::TempFolder;
using testing::TimeZone;

// A parameter row whose tokens 7, 8 and 9 are key, start and end.
std::string ParamRow(const std::string& key, const char* start, const char* end) {
    // Tokens are counted from one, so f is token 1 and the key token 7. The w behind the end time
    // shows that the pauses go after the last column, not right after the end.
    return "f\t1\t2\tx\ty\tz\t" + key + "\t" + start + "\t" + end + "\tw\n";
}

// The row as the sorted copy writes it, with its two pauses.
std::string Sorted(std::string row, const std::string& pauses) {
    // The row must end in a line end; the pauses are put in just before that last character.
    row.insert(row.size() - 1, "\t" + pauses);
    return row;
}

BatchJob Job(const std::string& list) {
    BatchJob job;
    job.list = list;
    job.leftPath = list;
    return job;
}

// A pause is the next start minus the previous end minus 0.01: 2.0 - 1.5 - 0.01 = 0.490. -10000
// marks a side without a neighbour in the group. A group is a run of rows with the same key, so
// the A row after B stands alone and is not sorted in with the others, while a blank line does not
// split a group.
TEST(SortUtteranceParams, SortsEachGroupAndAddsThePauses) {
    TempFolder tmp;
    const std::string in = tmp.Write(
        "x-param.txt", "header line\n" + ParamRow("A", "3.0", "3.2") + ParamRow("A", "1.0", "1.5") +
                           "\n" + ParamRow("A", "2.0", "2.4") + ParamRow("B", "5.0", "5.5") +
                           ParamRow("A", "9.0", "9.9"));
    BatchJob job = Job(in);
    ASSERT_EQ(SortUtteranceParams(job), 0);
    EXPECT_EQ(job.leftPath, tmp / "x-param-sort.txt");
    EXPECT_EQ(TempFolder::Read(job.leftPath),
              "header line\t-10000\t-10000\n" +
                  Sorted(ParamRow("A", "1.0", "1.5"), "-10000\t0.490") +
                  Sorted(ParamRow("A", "2.0", "2.4"), "0.490\t0.590") +
                  Sorted(ParamRow("A", "3.0", "3.2"), "0.590\t-10000") +
                  Sorted(ParamRow("B", "5.0", "5.5"), "-10000\t-10000") +
                  Sorted(ParamRow("A", "9.0", "9.9"), "-10000\t-10000"));
}

TEST(SortUtteranceParams, EqualStartsAndEmptyFieldsKeepTheTokenPositions) {
    TempFolder tmp;
    // Equal starts are never swapped; an empty field is no token, so the
    // second row's key is its eighth field.
    const std::string in =
        tmp.Write("y.txt", "h\n" + ParamRow("K", "2.0", "2.5") + ParamRow("K", "1.0", "1.2") +
                               ParamRow("K", "2.0", "2.1") + "f\t1\t\t2\tx\ty\tz\tK\t0.5\t0.6\r\n");
    BatchJob job = Job(in);
    // Comparing each position with the later ones explains the order. The starts 2.0 (end 2.5),
    // 1.0, 2.0 (end 2.1), 0.5 first become 0.5, 2.0, 2.0, 1.0. Then 1.0 changes places with the
    // first 2.0, which puts the row ending at 2.5 behind the one ending at 2.1. A stable sort
    // would give another result.
    ASSERT_EQ(SortUtteranceParams(job), 0);
    const auto lines = testing::SplitText(TempFolder::Read(tmp / "y-sort.txt"), '\n');
    ASSERT_EQ(lines.size(), 5u);
    // The pause to the next row is 1.0 - 0.6 - 0.01 = 0.390. The carriage return of the input row
    // is not carried over.
    EXPECT_EQ(lines[1], "f\t1\t\t2\tx\ty\tz\tK\t0.5\t0.6\t-10000\t0.390");
    EXPECT_EQ(lines[2], "f\t1\t2\tx\ty\tz\tK\t1.0\t1.2\tw\t0.390\t0.790");
    // Position 1 takes 1.0 from the third row; 2.0 (first) and 2.0 (third)
    // then keep the order the swaps left.
    EXPECT_EQ(lines[3], "f\t1\t2\tx\ty\tz\tK\t2.0\t2.1\tw\t0.790\t-0.110");
    // Overlapping rows give a negative pause, 2.0 - 2.1 - 0.01 = -0.110. The same value closes one
    // row and opens the next.
    EXPECT_EQ(lines[4], "f\t1\t2\tx\ty\tz\tK\t2.0\t2.5\tw\t-0.110\t-10000");
}

TEST(SortUtteranceParams, NamesItsOutputAndReportsWhatCannotBeOpened) {
    const struct {
        const char* in;
        const char* out;
    } names[] = {
        {"/d/x-param.txt", "/d/x-param-sort.txt"},
        {"/d/a.b/x", "/d/a.b/x-sort.txt"},
        {"x.old.txt", "x.old-sort.txt"},
    };
    // The ending is cut at the last dot of the file name, so the dot in the folder a.b does not
    // count.
    for (const auto& n : names) EXPECT_EQ(SortedParamPath(n.in), n.out) << n.in;

    TempFolder tmp;
    BatchJob missing = Job(tmp / "none-param.txt");
    EXPECT_EQ(SortUtteranceParams(missing), -1);
    // When the input cannot be opened leftPath keeps the input. When the output fails it already
    // names the output, so the caller can tell which path was at fault.
    EXPECT_EQ(missing.leftPath, tmp / "none-param.txt");
    EXPECT_FALSE(std::filesystem::exists(tmp / "none-param-sort.txt"));
    // The output's folder is a file: the output cannot be created.
    tmp.Write("blocked.txt", "h\n");
    // A folder that already has the output's name keeps the file from being created.
    std::filesystem::create_directories(tmp / "blocked-sort.txt");
    BatchJob blocked = Job(tmp / "blocked.txt");
    EXPECT_EQ(SortUtteranceParams(blocked), -2);
    EXPECT_EQ(blocked.leftPath, tmp / "blocked-sort.txt");
}

TEST(SortUtteranceParams, ALineLongerThanAListPieceStaysWhole) {
    TempFolder tmp;
    // The long field comes before the key. If the line were split, the tokens behind the cut would
    // be counted from a new start, and key and times would no longer be found at 7, 8 and 9.
    const std::string longText(1500, 'x');
    const std::string in = tmp.Write("z.txt", "h\nf\t1\t2\t" + longText + "\ty\tz\tK\t1\t2\n");
    BatchJob job = Job(in);
    ASSERT_EQ(SortUtteranceParams(job), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "z-sort.txt"),
              "h\t-10000\t-10000\nf\t1\t2\t" + longText + "\ty\tz\tK\t1\t2\t-10000\t-10000\n");
}

// ---------------------------------------------------------------------------
// Real speech: "good morning" of espeak-ng, made 1 s long, between 1 s of
// silence before and (unless cut) after, with stored parameter files.

int RunTool(const std::vector<std::string>& argv) {
    return sys::RunAndWait(argv);
}

class BatchUtteranceSegmentationTest : public ::testing::Test {
  protected:
    // Runs once for the suite, so the waves and their parameter files are shared by the tests
    // below and must stay as they are.
    static void SetUpTestSuite() {
        folder = new TempFolder;
        const std::string root = folder->Path();
        std::filesystem::create_directories(root + "wav");
        std::filesystem::create_directories(root + "param");
        const std::string e = root + "e.wav", speech = root + "speech.wav";
        ASSERT_EQ(RunTool({"espeak-ng", "-w", e, "good morning"}), 0);
        // Padding one second and then keeping the first second gives exactly 1 s, however long the
        // spoken words are. -R makes sox's dither repeatable, so every run yields the same
        // samples.
        ASSERT_EQ(RunTool({"sox", "-R", e, "-r", "16000", "-b", "16", "-c", "1", speech, "pad", "0",
                           "1", "trim", "0", "1"}),
                  0);
        for (const char* base : {"20200312-141503-250", "plain"}) {
            ASSERT_EQ(
                RunTool({"sox", "-R", speech, root + "wav/" + base + ".wav", "pad", "1", "1"}), 0);
            SaveParameters(base);
        }
        // Speech cut in the middle of a word: an utterance still open at the end.
        for (const char* base : {"20200312-141503-250-open", "open"}) {
            // 0.45 s of speech behind 1 s of silence: the wave ends at 1.45 s with no silence
            // after it.
            ASSERT_EQ(RunTool({"sox", "-R", speech, root + "wav/" + base + ".wav", "trim", "0",
                               "0.45", "pad", "1", "0"}),
                      0);
            SaveParameters(base);
        }
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    // The global record outlives each test, so it is initialised again before the next one.
    void SetUp() override { InitFeatExtr(myFeatExtr[0]); }

    // The parameter files of wav/<base>.wav in param/, as a list extraction writes them.
    static void SaveParameters(const std::string& base) {
        auto rec = std::make_unique<FeatExtr>();
        InitFeatExtr(*rec);
        ASSERT_EQ(rec->ReadWaveFile(folder->Path() + "wav/" + base + ".wav", false, 0), 0);
        // The frame count comes from the signal length just read, and the frame arrays must have
        // that size before the extraction fills them.
        rec->nframes = rec->nstotal / rec->frameshift;
        ResizeFrameArrays(*rec, rec->nframes);
        rec->analysis.mode = 0;
        // The filter writes back into the same buffer, so the extraction below sees the filtered
        // signal.
        CutDcAndLowFrequency(rec->nstotal, rec->samples.data(), rec->samples.data());
        ExtractFrameFeatures(*rec, rec->samples, rec->nstotal);
        FeatExtrOptions& o = rec->options;
        // These states are set before post-processing, while the save options are switched on only
        // before the files are written.
        o.f0candState = o.rmsState = o.parcorState = 1;
        PostProcessFeatures(*rec);
        o.saveF0Candidates = o.saveRms = o.saveSubBandRms = o.saveParcor = o.saveNormAcf =
            o.saveFormant = 1;
        SaveFrameParameters(*rec, folder->Path() + "param/" + base, rec->nframes);
    }

    // Runs the segmentation over a list of `names` in wav/.
    BatchJob Segment(const std::string& names) {
        // The first line gives the wave folder and ends at the tab. The list itself goes to the
        // test's own folder, but the results are written beside the waves.
        const std::string list = out.Write("list.txt", folder->Path() + "wav\t# waves\n" + names);
        BatchJob job = Job(list);
        // The returned job still holds this callback, which points to the fixture, so it must not
        // be used after the test ends.
        job.progress = [this](int n, int entries) {
            progress.push_back(std::to_string(n) + "/" + std::to_string(entries));
        };
        EXPECT_EQ(BatchUtteranceSegmentation(job), 0);
        return job;
    }
    static std::string AutoSeg(const std::string& base) {
        return TempFolder::Read(folder->Path() + "wav/" + base + "-autoseg.ctr");
    }

    static TempFolder* folder;
    TempFolder out;
    std::vector<std::string> progress;
};

TempFolder* BatchUtteranceSegmentationTest::folder = nullptr;

TEST_F(BatchUtteranceSegmentationTest, OneUtteranceWithGlobalTimesForADatedName) {
    TimeZone tz("UTC");
    const BatchJob job =
        Segment("missing.wav\n\n#20200312-141503-250.wav\nplain.wav\n20200312-141503-250.wav\n");
    // The blank line and the one starting with # are not entries, so three remain. The missing
    // wave is counted and reported although nothing is written for it.
    EXPECT_EQ(progress, (std::vector<std::string>{"1/3", "2/3", "3/3"}));
    EXPECT_EQ(job.leftPath, folder->Path() + "wav/20200312-141503-250-autoseg.ctr");
    EXPECT_DOUBLE_EQ(job.globalStartTime, 1584022503.25);

    // A dated name adds a #globaltime line above the header, hence three lines here and two for
    // the plain wave.
    const auto dated = testing::SplitText(AutoSeg("20200312-141503-250"), '\n');
    ASSERT_EQ(dated.size(), 3u) << AutoSeg("20200312-141503-250");
    EXPECT_EQ(dated[0], "#globaltime\t1584022503.2500");
    EXPECT_EQ(dated[1], "filebase\tti\ttf\t\t\tglobal_ti\tglobal_tf");
    const auto cells = testing::SplitText(dated[2], '\t');
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[0], "20200312-141503-250");
    const double ti = std::atof(cells[1].c_str()), tf = std::atof(cells[2].c_str());
    // One second of silence comes before the speech and the speech lasts at most one second. The
    // wide margin leaves room for where the detection sets the borders.
    EXPECT_NEAR(ti, 1.0, 0.3);
    EXPECT_NEAR(tf, 2.0, 0.3);
    // The global columns are the stamp's time plus the local ones. The tolerance allows for the
    // rounding of the printed decimals.
    EXPECT_NEAR(std::atof(cells[5].c_str()), 1584022503.25 + ti, 0.0015);
    EXPECT_NEAR(std::atof(cells[6].c_str()), 1584022503.25 + tf, 0.0015);

    // The undated wave, processed after the missing one was skipped.
    const auto plain = testing::SplitText(AutoSeg("plain"), '\n');
    ASSERT_EQ(plain.size(), 2u) << AutoSeg("plain");
    EXPECT_EQ(plain[0], "filebase\tti\ttf\t\t\tglobal_ti\tglobal_tf");
    const auto plainCells = testing::SplitText(plain[1], '\t');
    ASSERT_EQ(plainCells.size(), 7u);
    EXPECT_EQ(plainCells[0], "plain");
    EXPECT_NEAR(std::atof(plainCells[1].c_str()), 1.0, 0.3);
    EXPECT_NEAR(std::atof(plainCells[2].c_str()), 2.0, 0.3);
    // Without a stamp there is no global time, and both columns hold -1.
    EXPECT_EQ(plainCells[5], "-1");
    EXPECT_EQ(plainCells[6], "-1");
}

TEST_F(BatchUtteranceSegmentationTest, SpeechUpToTheEndLeavesTheUtteranceOpen) {
    TimeZone tz("UTC");
    Segment("20200312-141503-250-open.wav\nopen.wav\n");
    const auto dated = testing::SplitText(AutoSeg("20200312-141503-250-open"), '\n');
    ASSERT_EQ(dated.size(), 3u) << AutoSeg("20200312-141503-250-open");
    const auto cells = testing::SplitText(dated[2], '\t');
    ASSERT_EQ(cells.size(), 7u) << dated[2];
    const double ti = std::atof(cells[1].c_str());
    EXPECT_NEAR(ti, 1.0, 0.3);
    // "\t\t\t%.03f\t-1" after the start: no local end, no global end.
    EXPECT_EQ(cells[2], "");
    char global[32];
    // Repeats the expected formatting, so the cell can be compared as text.
    std::snprintf(global, sizeof global, "%.03f", 1584022503.25 + ti);
    EXPECT_EQ(cells[5], global);
    EXPECT_EQ(cells[6], "-1");

    const auto plain = testing::SplitText(AutoSeg("open"), '\n');
    ASSERT_EQ(plain.size(), 2u) << AutoSeg("open");
    // Searching from position 5 passes the tab behind "open" and finds the one after the start
    // time. The undated row writes -1 as its local end, where the dated row leaves that cell
    // empty.
    EXPECT_EQ(plain[1].substr(plain[1].find('\t', 5)), "\t-1\t\t\t-1\t-1");
}

TEST_F(BatchUtteranceSegmentationTest, EveryUtteranceListOfAListOfListsIsMeasured) {
    const std::string wav = folder->Path() + "wav/";
    // The span from 0.9 to 2.1 encloses the speech, which lies between 1.0 and 2.0 in both waves.
    const std::string row = "\t0.900\t2.100\tgood morning\tob\t1.0\t2.0\n";
    out.Write("lists/a.txt", wav + "\nplain" + row);
    out.Write("lists/b.txt", wav + "\n20200312-141503-250" + row);
    // Two levels are read: all.txt names the folder of the lists, and the first line of each list
    // names the folder of its waves. The blank line is no entry, so progress counts to 2.
    const std::string lists = out.Write("all.txt", out / "lists\tfolder\na.txt\n\nb.txt\n");
    BatchJob job = Job(lists);
    job.progress = [this](int n, int entries) {
        progress.push_back(std::to_string(n) + "/" + std::to_string(entries));
    };
    ASSERT_EQ(ExtractUtteranceParamsList(job), 0);
    EXPECT_EQ(progress, (std::vector<std::string>{"1/2", "2/2"}));
    // leftPath ends on the last list read, not on the -param.txt file written from it.
    EXPECT_EQ(job.leftPath, out / "lists/b.txt");
    for (const char* name : {"lists/a-param.txt", "lists/b-param.txt"}) {
        const auto rows = testing::SplitText(TempFolder::Read(out / name), '\n');
        ASSERT_EQ(rows.size(), 3u) << name;
        // The utterance was measured from the loaded features: no -100 columns.
        const auto cells = testing::SplitText(rows[2], '\t');
        ASSERT_GT(cells.size(), 22u) << name;
        EXPECT_NE(cells[21], "-100") << name << " f0mean";
    }
    BatchJob missing = Job(out / "none.txt");
    EXPECT_EQ(ExtractUtteranceParamsList(missing), -1);
}

TEST_F(BatchUtteranceSegmentationTest, AListThatCannotBeOpened) {
    BatchJob job = Job(out / "none.txt");
    EXPECT_EQ(BatchUtteranceSegmentation(job), -1);
    // The path changes only once a list has been opened, so here it still names the list.
    EXPECT_EQ(job.leftPath, out / "none.txt");
}

}  // namespace
}  // namespace kelvora
