/*
 * Runs the label tools that work through a list of files and checks what they leave behind. A test
 * writes label files and a list into a temporary folder, passes the list in a BatchJob, and reads
 * back the output files, the return code and sometimes job.leftPath. The time shift is handed its
 * own tier, while the other tools use the global labelTiers, so several tests also check that a
 * tier is released at the end. Expected output is either spelled out or rebuilt here with the
 * single-file functions.
 */
#include "batch/label_list_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extraction_fixtures.h"
#include "analysis/record/feat_extr.h"
#include "batch/label_fixtures.h"
#include "platform/text/japanese_text.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_lists.h"
#include "speechfiles/transcript_units.h"
#include "support/split_text.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ReadSegments;
using testing::Segment;
using testing::SplitText;
using testing::TempFolder;
using testing::WriteLabelFile;
using Segments = std::vector<Segment>;

// leftPath starts as the list's own path; a tool may move it on to the entry it is working on, as
// the IPU test checks.
BatchJob JobOn(const std::string& list) {
    BatchJob job;
    job.list = job.leftPath = list;
    return job;
}

// Runs `f` with `folder` as the working folder.
template <class F>
void In(const std::string& folder, F&& f) {
    // The working folder belongs to the whole process, so it is put back before anything else
    // resolves a relative path.
    const fs::path old = fs::current_path();
    fs::current_path(folder);
    f();
    fs::current_path(old);
}

const Segments kThree = {{0.5f, 1.0f, "a"}, {1.5f, 2.0f, "b"}, {2.5f, 3.0f, "c"}};

TEST(ShiftLabelTimesFromList, CutsEachCtrInputToItsRangeFromTheRangesStart) {
    TempFolder tmp;
    const std::string a = WriteLabelFile(tmp / "a.ctr", kThree);
    WriteLabelFile(tmp / "b.ctr", kThree);
    WriteLabelFile(tmp / "c.CTR", kThree);
    // A row holds input, start, end and an optional output path; without the fourth cell the input
    // itself is rewritten. The / operator binds tighter than +, so each literal after tmp /
    // becomes a full path followed by the rest of its row.
    BatchJob job =
        JobOn(tmp.Write("x-labeltimeshift.txt",
                        a + "\t1.0\t2.6\n" +                                // overwrites a.ctr
                            tmp / "b.ctr\t10\t20\t" + tmp / "late.ctr\n" +  // nothing in range
                            tmp / "c.CTR\t0\t5\t" + tmp / "upper.ctr\n" +   // not "ctr"
                            tmp / "gone.ctr\t0\t5\t" + tmp / "gone-out.ctr\n"));
    LabelTier tier;
    // With the range 1.0 to 2.6, "a" starts at 0.5 and is dropped, "b" moves from 1.5 to 0.5, and
    // "c" is cut at 2.6 and becomes 1.5 to 1.6. Rows that cannot be processed do not change the
    // return value.
    ASSERT_EQ(ShiftLabelTimesFromList(job, 16000.0f, tier), 0);
    // Starts within the range, clipped to its end.
    EXPECT_EQ(ReadSegments(a), (Segments{{0.5f, 1.0f, "b"}, {1.5f, 1.6f, "c"}}));
    // A range without segments still produces a file, unlike the two skipped rows below.
    EXPECT_TRUE(fs::exists(tmp / "late.ctr"));
    EXPECT_TRUE(ReadSegments(tmp / "late.ctr").empty());
    EXPECT_FALSE(fs::exists(tmp / "upper.ctr"));
    EXPECT_FALSE(fs::exists(tmp / "gone-out.ctr"));
    EXPECT_EQ(ReadSegments(tmp / "b.ctr"), kThree);  // an input named apart stays

    BatchJob missing = JobOn(tmp / "missing.txt");
    EXPECT_EQ(ShiftLabelTimesFromList(missing, 16000.0f, tier), -1);
}

TEST(ShiftLabelTimesFromList, TimesBecomeWholeSamplesOfTheRecord) {
    // The time is cut to a whole sample toward zero, not rounded: 0.99999 s at 8000 Hz is 7999.92
    // samples, which gives 7999 / 8000 = 0.999875. Likewise -1.12 samples becomes -1, not -2.
    const struct {
        const char* field;
        float rate;
        float seconds;
    } cases[] = {
        {"1.00007", 16000.0f, 1.0000625f},
        {"1.0", 16000.0f, 1.0f},
        {"0.99999", 8000.0f, 0.999875f},
        {"-0.00007", 16000.0f, -0.0000625f},
        {"2.5", 0.0f, 2.5f},  // no rate: as written
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(WholeSampleSeconds(c.field, c.rate), c.seconds) << c.field;
}

TEST(MergeSegmentsToIpus, WritesTheUnitsBesideEachInput) {
    TempFolder tmp;
    const Segments segments = {{0.5f, 1.0f, "a"}, {1.2f, 1.5f, "b"}, {3.0f, 3.5f, "c"}};
    WriteLabelFile(tmp / "d/one.ctr", segments);
    WriteLabelFile(tmp / "d/sub/two.ctr", segments);
    // The first line names the folder, and the text after the blanks is ignored. The entries below
    // are relative to it and may lie in a subfolder, where their output then goes too.
    BatchJob job =
        JobOn(tmp.Write("list.txt", tmp / "d  folder\none.ctr\nsub/two.ctr\ngone.ctr\n"));
    ASSERT_EQ(MergeSegmentsToIpus(job), 0);

    // The same tier rebuilt here.
    ASSERT_EQ(labelTiers[0].ReadLabelFile(tmp / "d/one.ctr", 0, 0.0), 0);
    BuildIpuLabels();
    std::string expected = tmp / "expected.ctr";
    labelTiers[0].WriteCtrFile(expected, 0, 0);
    // Makes sure that merging took place, so that the comparisons below mean something: the 0.2 s
    // gap between "a" and "b" is closed, the 1.5 s gap before "c" is not.
    ASSERT_EQ(ReadSegments(expected).size(), 2u);  // two of the three joined
    EXPECT_EQ(TempFolder::Read(tmp / "d/one-ipu.ctr"), TempFolder::Read(expected));
    EXPECT_EQ(ReadSegments(tmp / "d/sub/two-ipu.ctr"), ReadSegments(expected));
    EXPECT_FALSE(fs::exists(tmp / "d/gone-ipu.ctr"));
    // The path stays at the last entry even though that file does not exist.
    EXPECT_EQ(job.leftPath, tmp / "d/gone.ctr");
}

TEST(MergeLaughSegments, WritesIntoTheWaveOutputFolderOrBesideTheInput) {
    TempFolder tmp;
    WriteLabelFile(tmp / "d/sub/l.ctr", kThree);
    fs::create_directories(tmp / "work");
    fs::create_directories(tmp / "T/out");
    const std::string list = tmp.Write("list.txt", tmp / "d\nsub/l.ctr\n");
    const struct {
        std::string wavOutDir;
        std::string written;
    } cases[] = {
        {"./", tmp / "work/l-warai.ctr"},  // the working folder, not beside the input
        {tmp / "T/out/", tmp / "T/out/l-warai.ctr"},
        {tmp / "T/out", tmp / "T/out/l-warai.ctr"},
        {"", tmp / "d/sub/l-warai.ctr"},
    };
    for (const auto& c : cases) {
        // Two cases write the same file, so a copy left by the earlier one would hide a failure of
        // the later one.
        fs::remove(c.written);
        BatchJob job = JobOn(list);
        In(tmp / "work", [&] { EXPECT_EQ(MergeLaughSegments(job, c.wavOutDir), 0); });
        EXPECT_TRUE(fs::exists(c.written)) << c.wavOutDir;
        EXPECT_EQ(labelTiers[0].nLabels, 0);
        EXPECT_EQ(labelTiers[0].capacity, 0);
    }
}

class SaveCleanText : public ::testing::Test {
  protected:
    // Two segments are enough to show an empty clean text next to an ordinary one.
    void SetUp() override {
        WriteLabelFile(tmp / "d/a.ctr", {{0.5f, 1.0f, kOnlyTag}, {1.5f, 2.0f, "hai"}});
    }
    // The clean-text file the writer makes for d/a.ctr in `mode` with `separator`.
    std::string Expected(int mode, const std::string& separator) {
        EXPECT_EQ(labelTiers[0].ReadLabelFile(tmp / "d/a.ctr", 0, 0.0), 0);
        EXPECT_EQ(WriteCleanTextList(tmp / "expected.txt", mode, separator), 0);
        return TempFolder::Read(tmp / "expected.txt");
    }
    // `header` carries the option and folder lines, each with its line end; the entry follows as
    // the last line. Each call overwrites the list and the clean-text file of the call before.
    std::string Run(const std::string& header, const std::string& entry = "a.ctr") {
        BatchJob job = JobOn(tmp.Write("list.txt", header + entry + "\n"));
        EXPECT_EQ(SaveCleanTextList(job), 0);
        EXPECT_EQ(labelTiers[0].nLabels, 0);  // released at the end
        return TempFolder::Read(tmp / "d/a-cleantext.txt");
    }
    // A text of a tag only: empty in symbol mode 0, a full-width space in 1 and 2.
    const std::string kOnlyTag = text::Utf8ToCp932("<笑>");
    TempFolder tmp;
};

TEST_F(SaveCleanText, SeparatorAndSymbolModeFromTheOptionLines) {
    const std::string d = tmp / "d\n";
    // Run and Expected share labelTiers[0], and the order in which the macro's arguments are
    // evaluated is unspecified, so each has to load the file itself.
    EXPECT_EQ(Run(d), Expected(0, ""));
    EXPECT_EQ(Run(d), "\nhai\n");
    EXPECT_EQ(Run("sep=,\n" + d), Expected(0, ","));
    EXPECT_EQ(Run("sep=,\n" + d), ",\nhai,\n");
    // Modes 0 and 2 must differ on this data, or the symbol=2 checks below would prove nothing.
    EXPECT_NE(Expected(2, ""), Expected(0, ""));
    EXPECT_EQ(Run("symbol=2\nsep=;\n" + d), Expected(2, ";"));
    EXPECT_EQ(Run("sep=;\nsymbol=2\n" + d), Expected(2, ";"));
    EXPECT_EQ(Run("symbol=7\n" + d), Expected(0, ""));  // other characters keep the mode
}

TEST_F(SaveCleanText, ThreeOptionLinesLeaveTheEntriesInTheWorkingFolder) {
    // The three options take the place of the folder line, so "d/a.ctr" is resolved against the
    // working folder. The later sep=; replaces sep=,.
    In(tmp.Path(),
       [&] { EXPECT_EQ(Run("sep=,\nsymbol=1\nsep=;\n", "d/a.ctr"), Expected(1, ";")); });
    BatchJob missing = JobOn(tmp / "missing.txt");
    EXPECT_EQ(SaveCleanTextList(missing), -1);
}

TEST(BatchLastSyllableDetection, LabelsEverySegmentOfALargeFileOnTheLoadedSignal) {
    testing::SharedRecordsGuard guard;
    TempFolder tmp;
    ASSERT_EQ(testing::Sox({"-n", "-r", "16000", "-b", "16", tmp / "f.wav", "synth", "2", "sine",
                            "220:110"}),
              0);
    // The tool is given a record that is already loaded, so the signal and its frame features have
    // to be in place before it runs.
    FeatExtr& rec = myFeatExtr[0];
    testing::LoadForExtraction(rec, tmp / "f.wav", 0);
    ExtractFrameFeatures(rec, rec.samples, rec.nstotal);

    // 5000 segments: more than the 4000 the second tier is made for.
    Segments many;
    const std::string text = text::Utf8ToCp932("あいうえお");
    // Starts are 0.4 ms apart, so the last segment ends at about 1.9999 s, just inside the 2 s
    // sound.
    for (int i = 0; i < 5000; ++i) many.push_back({i * 0.0004f, i * 0.0004f + 0.0003f, text});
    WriteLabelFile(tmp / "lab/a.ctr", many);
    BatchJob job = JobOn(tmp.Write("list.txt", tmp / "lab\tfolder\n#a.ctr\na.ctr\tnote\n"));
    job.globalStartTime = 1000.0;
    ASSERT_EQ(BatchLastSyllableDetection(job, rec), 0);

    const std::vector<std::string> rows =
        SplitText(TempFolder::Read(tmp / "lab/a.ctr-autols.ctr"), '\n');
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].rfind("#globaltime", 0), 0u);  // the recording's start
    EXPECT_EQ(rows[1].rfind(tmp / "lab/\t", 0), 0u) << rows[1];
    // Two header rows, then one row for each segment; the entry starting with # adds nothing.
    EXPECT_EQ(rows.size(), 2u + 5000u);
    EXPECT_EQ(curLabelTier, 0);
    EXPECT_EQ(labelTiers[0].capacity, 0);
    EXPECT_EQ(labelTiers[1].capacity, 0);
}

}  // namespace
}  // namespace kelvora
