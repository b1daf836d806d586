/*
 * Runs the crop job on short lists and checks the pieces it cuts from waves and label files. Each
 * list opens with the input and the output folder, followed by one row per piece with source,
 * start, end and name. The job works through shared analysis and tier state, so the fixture sets
 * that state to known values before a test and puts it back afterwards, and several tests check
 * that the number of tiers in use is unchanged.
 */
#include "batch/crop_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "batch/batch_wave_fixture.h"
#include "speechfiles/label_tier.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::MakeTone;
using testing::Stretch;
using testing::TempFolder;
using testing::TimeZone;
using testing::WaveSamples;

// The name is read as the recording's start, 2020-03-12 14:15:03.250; the automatic names are
// counted from it.
constexpr char kStamped[] = "20200312-141503-250.wav";

// Provides a 20 s stamped recording in the input folder; tests create the output folder
// themselves.
class CropListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedTiers = nLabelTiers;
        // With one tier counted as used, the ones behind it are free for the job's scratch work.
        nLabelTiers = 1;
        SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
        ASSERT_TRUE(MakeTone(in + kStamped, 20, 440));
    }
    void TearDown() override { nLabelTiers = savedTiers; }

    // Runs the job on a list of the two folders and `rows`.
    int Crop(const std::string& rows) {
        BatchJob job;
        // Text behind a tab on a folder line must be ignored.
        job.list = tmp.Write("x-croplist.txt", in + "\n" + out + "\t(ignored)\n" + rows);
        return CropFilesFromList(job);
    }
    size_t OutputCount() const {
        // Iterating over a folder that does not exist would throw, so that case counts as no
        // files.
        if (!fs::exists(out)) return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(out), {}));
    }

    testing::RecordZeroGuard guard;  // first in, last out
    // Needed for the automatic names: a time without a date is written as a clock time of
    // 1970-01-01, which would differ in another zone.
    TimeZone utc{"UTC"};
    TempFolder tmp;
    // The input folder is given with its closing slash and the output folder without one, so the
    // job has to cope with both.
    std::string in = tmp / "in/";
    std::string out = tmp / "out";
    int savedTiers = 0;
};

// An empty job succeeds and a missing list gives -1; in both cases the tier count must stay as it
// was.
TEST_F(CropListTest, ListWithTheFoldersOnlyWritesNothing) {
    fs::create_directories(out);
    EXPECT_EQ(Crop(""), 0);
    EXPECT_EQ(OutputCount(), 0u);
    EXPECT_EQ(nLabelTiers, 1);
    BatchJob missing;
    missing.list = tmp / "none-croplist.txt";
    EXPECT_EQ(CropFilesFromList(missing), -1);
    EXPECT_EQ(nLabelTiers, 1);
}

// 14:15:03.250 plus 10 s gives 141513-250. speech.wav has no stamp, so its 10 s are counted from
// the start of 1970.
TEST_F(CropListTest, AutomaticNameIsTheStampOfThePieceStart) {
    fs::create_directories(out);
    ASSERT_TRUE(MakeTone(in + "speech.wav", 20, 300));
    ASSERT_EQ(
        Crop(std::string(kStamped) + "\t10\t12.5\tauto\tx\n" + "speech.wav\t10\t12.5\tauto\tx\n"),
        0);
    const std::vector<int16_t> source = WaveSamples(in + kStamped);
    const std::vector<int16_t> piece = WaveSamples(out + "/20200312-141513-250-x.wav");
    ASSERT_EQ(piece.size(), 40001u);  // 10 s to 12.5 s at 16 kHz, both ends included
    EXPECT_EQ(piece, Stretch(source, 160000, 200000));
    EXPECT_EQ(WaveSamples(out + "/19700101-000010-000-x.wav"),
              Stretch(WaveSamples(in + "speech.wav"), 160000, 200000));
}

// A fourth column other than auto is used as the file name as it stands, with no extension added
// and the fifth column ignored. With auto or nothing, the name is put together from the columns.
TEST_F(CropListTest, OutputNamesAsTheColumnsGiveThem) {
    fs::create_directories(out);
    ASSERT_TRUE(MakeTone(in + "speech.wav", 20, 300));
    struct Case {
        const char* row;
        const char* file;
    } cases[] = {
        {"speech.wav\t0\t1\tauto\tx", "auto-x.wav"},  // piece time 0: no stamp
        {"speech.wav\t0\t1\t\t", ".wav"},
        {"speech.wav\t0\t1", ".wav"},  // missing columns are empty
        {"speech.wav\t1\t2\tpiece1", "piece1"},
        {"speech.wav\t1\t2\tpiece2.wav\tignored", "piece2.wav"},
        {"speech\t1\t2\tnoext.wav", "noext.wav"},  // read as speech.wav
    };
    for (const Case& c : cases) {
        // Two cases both write .wav, so leftovers from one could hide a failure of the next.
        fs::remove_all(out);
        fs::create_directories(out);
        ASSERT_EQ(Crop(std::string(c.row) + "\n"), 0);
        // Also catches a piece written under some other name.
        EXPECT_EQ(OutputCount(), 1u) << c.row;
        EXPECT_FALSE(WaveSamples(out + "/" + c.file).empty()) << c.row;
    }
}

// The start decides: 1.2 and 2.5 lie within 1.0 to 3.0 and are kept, 0.5 and 3.2 are not. Times
// are moved by 1.0, so across becomes 1.5 to 2.5 and is cut at the piece length of 2.0.
TEST_F(CropListTest, LabelRowKeepsTheLabelsStartingInThePiece) {
    fs::create_directories(out);
    tmp.Write("in/a.ctr",
              "/labels/\tti\ttf\ttext1\n"
              "a\t0.500\t0.900\tbefore\n"
              "a\t1.200\t1.800\tinside\n"
              "a\t2.500\t3.500\tacross\n"
              "a\t3.200\t3.900\tafter\n");
    ASSERT_EQ(Crop("a.ctr\t1.0\t3.0\tb.ctr\n"), 0);
    // The scratch tier must no longer be counted once the job is done.
    EXPECT_EQ(nLabelTiers, 1);
    auto tier = std::make_unique<LabelTier>();
    ASSERT_EQ(tier->ReadLabelFile(out + "/b.ctr", 0, 0.0), 0);
    ASSERT_EQ(tier->nLabels, 2);
    EXPECT_EQ(tier->text1[0], "inside");
    EXPECT_NEAR(tier->ti[0], 0.2, 1e-4);
    EXPECT_NEAR(tier->tf[0], 0.8, 1e-4);
    EXPECT_EQ(tier->text1[1], "across");
    EXPECT_NEAR(tier->ti[1], 1.5, 1e-4);
    EXPECT_NEAR(tier->tf[1], 2.0, 1e-4);  // clipped to the piece
}

// S.CTR is a copy of the wave. It must be cut as audio, so the extension is compared with its
// case.
TEST_F(CropListTest, OnlyLowerCaseCtrMakesALabelRow) {
    fs::create_directories(out);
    fs::copy_file(in + kStamped, in + "S.CTR");
    ASSERT_EQ(Crop("S.CTR\t1\t2\tcaps.wav\n"), 0);
    EXPECT_EQ(WaveSamples(out + "/caps.wav"), Stretch(WaveSamples(in + kStamped), 16000, 32000));
}

// 18 to 25 s ends at the last sample, 319999, and -1 to 0.5 s starts at sample 0. The times around
// -1e30 would not fit an integer sample number, and nan fails every ordered comparison, so both
// need a check before conversion.
TEST_F(CropListTest, PiecesAreClippedToTheSignalOrSkipped) {
    fs::create_directories(out);
    testing::CapturedStderr err;
    ASSERT_EQ(
        Crop(std::string(kStamped) + "\t18\t25\tend.wav\n" + kStamped + "\t-1\t0.5\tstart.wav\n" +
             kStamped + "\t5\t4\tbackwards.wav\n" + kStamped + "\t30\t31\toutside.wav\n" +
             kStamped + "\t-1e30\t-1e29\tfar.wav\n" + kStamped + "\tnan\t1\tnan.wav\n"),
        0);
    const std::string messages = err.Take();
    const std::vector<int16_t> source = WaveSamples(in + kStamped);
    EXPECT_EQ(WaveSamples(out + "/end.wav"), Stretch(source, 288000, 319999));
    EXPECT_EQ(WaveSamples(out + "/start.wav"), Stretch(source, 0, 8000));
    EXPECT_FALSE(fs::exists(out + "/backwards.wav"));
    EXPECT_FALSE(fs::exists(out + "/outside.wav"));
    EXPECT_FALSE(fs::exists(out + "/far.wav"));
    EXPECT_FALSE(fs::exists(out + "/nan.wav"));
    // Row numbers start at 1 after the two folder lines: backwards.wav is row 3 and outside.wav
    // row 4.
    EXPECT_NE(messages.find("row 3"), std::string::npos) << messages;
    EXPECT_NE(messages.find("row 4"), std::string::npos) << messages;
}

TEST_F(CropListTest, LabelRowsNeedAFreeTierWaveRowsDoNot) {
    fs::create_directories(out);
    tmp.Write("in/a.ctr", "/labels/\tti\ttf\ttext1\na\t1.200\t1.800\tinside\n");
    // Leaves no tier free for scratch work. The label row is then skipped with a message, but the
    // job still returns 0 and cuts the wave row.
    nLabelTiers = kLabelTierCount;
    testing::CapturedStderr err;
    ASSERT_EQ(Crop(std::string("a.ctr\t1\t3\tb.ctr\n") + kStamped + "\t1\t2\tw.wav\n"), 0);
    EXPECT_NE(err.Take().find("every label tier is in use"), std::string::npos);
    EXPECT_EQ(nLabelTiers, kLabelTierCount);
    EXPECT_FALSE(fs::exists(out + "/b.ctr"));
    EXPECT_TRUE(fs::exists(out + "/w.wav"));
}

// The total is known from the first report on, and the blank line between the rows is not counted:
// 1/2 and 2/2.
TEST_F(CropListTest, ReportsEachRowAsAnEntry) {
    fs::create_directories(out);
    BatchJob job;
    job.list = tmp.Write("p-croplist.txt", in + "\n" + out + "\n" + kStamped + "\t1\t2\ta.wav\n\n" +
                                               kStamped + "\t2\t3\tb.wav\n");
    std::vector<std::string> seen;
    job.progress = [&](int n, int entries) {
        seen.push_back(std::to_string(n) + "/" + std::to_string(entries));
    };
    ASSERT_EQ(CropFilesFromList(job), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"1/2", "2/2"}));
}

}  // namespace
}  // namespace kelvora
