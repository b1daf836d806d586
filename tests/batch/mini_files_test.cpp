/*
 * Checks how recordings and label tiers are cut into one small file per utterance. A list names a
 * folder on its first line and then gives a name, start, end and optional text per row; the times
 * become a range of whole frames, the recording is looked up, and the piece is written under a
 * name chosen by the mode. The label variant cuts the current label tier instead. Both work on
 * global state, myFeatExtr[0] or labelTiers[curLabelTier], which the guards and the closing lines
 * of the tests put back.
 */
#include "batch/mini_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "batch/batch_wave_fixture.h"
#include "speechfiles/label_tier.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"
#include "support/wave_bytes.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::CurrentFolder;
using testing::MakeTone;
using testing::Stretch;
using testing::TempFolder;
using testing::TimeZone;
using testing::WaveSamples;

// Date, time of day and milliseconds: 14:15:03.250. Naming mode 1 adds the utterance's start to
// it, so a start of 10 s gives 141513-250.
constexpr char kStamp[] = "20200312-141503-250";

TEST(UtteranceFrameRange, EndInTheFirstTenthOfAFrameLeavesThatFrameOut) {
    // Frames are 1600 / 16000 = 0.1 s long, and AdjustedTime adds 0.0001 s. An end of 12.005 lies
    // at frame position 120.051, less than a tenth into frame 120, so 119 is the last; 12.01 gives
    // 120.101 and keeps frame 120. A last frame below the first, as in 0 to -1, means an empty
    // range.
    struct Case {
        const char* ti;
        const char* tf;
        int first, last;
    } cases[] = {
        {"10.0", "12.0", 100, 119},  {"10.0", "12.005", 100, 119}, {"10.0", "12.01", 100, 120},
        {"10.0", "12.2", 100, 121},  {"0", "0.1", 0, 0},           {"0", "0.001", 0, -1},
        {"10.09", "10.2", 100, 101},
    };
    for (const Case& c : cases) {
        const MiniFrames f =
            UtteranceFrameRange(AdjustedTime(c.ti), AdjustedTime(c.tf), 16000.0f, 1600);
        EXPECT_EQ(f.first, c.first) << c.ti << " " << c.tf;
        EXPECT_EQ(f.last, c.last) << c.ti << " " << c.tf;
    }
    // The leading number is read and the rest ignored; text without a number counts as 0, leaving
    // just the added 0.0001.
    EXPECT_FLOAT_EQ(AdjustedTime("2.5 s"), 2.5001f);
    EXPECT_FLOAT_EQ(AdjustedTime("x"), 0.0001f);
}

TEST(FindRecordingFile, RememberedFolderThenBaseThenDaySubfolders) {
    TempFolder tmp;
    const std::string R = tmp / "R/";
    const std::string day = R + "20200312/";
    // The .raw file exists both in the base folder and in the day's subfolder, so the folder
    // reported shows which place was searched first.
    tmp.Write("R/20200312/separated/" + std::string(kStamp) + "-c02.wav", "x");
    tmp.Write("R/20200312/audio/" + std::string(kStamp) + "-a.wav", "x");
    tmp.Write("R/20200312/separated/20200312-150000-000.raw", "x");
    tmp.Write("R/20200312-150000-000.raw", "x");

    std::string remembered, name = std::string(kStamp) + "-c02";
    // The return value is the channel number taken from the name's ending, which is also removed
    // from `name`. It does not tell whether the file was found, since names without a channel give
    // -1 as well; an empty `remembered` tells that.
    EXPECT_EQ(FindRecordingFile(R, remembered, name, ".wav"), 2);
    EXPECT_EQ(name, kStamp);
    EXPECT_EQ(remembered, day + "separated/");
    // Found in the remembered folder before the base folder.
    name = "20200312-150000-000";
    EXPECT_EQ(FindRecordingFile(R, remembered, name, ".raw"), -1);
    EXPECT_EQ(remembered, day + "separated/");
    name = std::string(kStamp) + "-a";
    EXPECT_EQ(FindRecordingFile(R, remembered, name, ".wav"), -1);
    EXPECT_EQ(remembered, day + "audio/");
    // A failed search gives -1 in spite of the c01, clears the remembered folder and still
    // shortens the name.
    name = "gone-c01";
    EXPECT_EQ(FindRecordingFile(R, remembered, name, ".wav"), -1);
    EXPECT_EQ(remembered, "");
    EXPECT_EQ(name, "gone");
    // With nothing remembered, the copy in the base folder wins over the one in the day's
    // subfolder.
    remembered.clear();
    name = "20200312-150000-000";
    EXPECT_EQ(FindRecordingFile(R, remembered, name, ".raw"), -1);
    EXPECT_EQ(remembered, R);
}

class MiniWavTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(MakeTone(tmp / "R/20200312/separated/" + source, 20, 440));
        fs::create_directories(out);
    }
    // The job is a member, so that a test can read leftPath after the run, and it is rebuilt each
    // time so that no setting carries over.
    int Run(int mode, const std::string& rows, const std::string& listName = "uttlist.txt") {
        job = BatchJob();
        job.list = tmp.Write(listName, tmp.Path() + "R\tfolder\n" + rows);
        job.leftPath = job.list;
        job.wavOutFormat = mode;
        job.wavOutDir = out;
        return CreateMiniWavFiles(job);
    }
    std::vector<int16_t> Source() const {
        return WaveSamples(tmp / "R/20200312/separated/" + source);
    }

    testing::RecordZeroGuard guard;  // first in, last out
    // Mode 1 works out a clock time from the stamp, so the zone is fixed to keep the names
    // independent of the machine.
    TimeZone utc{"UTC"};
    TempFolder tmp;
    std::string source = std::string(kStamp) + "-c02.wav";
    // Built from tmp, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::string out = tmp / "out/";
    BatchJob job;
};

TEST_F(MiniWavTest, NamingModes) {
    const std::string row = std::string(kStamp) + "-c02\t10.0\t12.0\thello\n";
    struct Case {
        int mode;
        std::string file;
    } cases[] = {
        {0, std::string(kStamp) + "-c02-10.000-12.000.wav"},
        {1, "20200312-141513-250-c02.wav"},
        {2, std::string(kStamp) + "-c02-10.000-12.000-hello.wav"},
        {3, "uttlist-001.wav"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(c.mode, row), 0);
        EXPECT_EQ(job.leftPath, out + c.file) << c.mode;
        // Frames 100 to 119 of 1600 samples: 32000 samples from 10.0 s.
        EXPECT_EQ(WaveSamples(out + c.file), Stretch(Source(), 160000, 191999)) << c.mode;
    }
    // The record is left holding the last piece: 20 frames of 1600 samples.
    EXPECT_EQ(myFeatExtr[0].frameshift, 1600);
    EXPECT_EQ(myFeatExtr[0].nstotal, 32000);
}

TEST_F(MiniWavTest, ModeFallsBackToTimesWithoutAStampOrAText) {
    ASSERT_TRUE(MakeTone(tmp / "R/plain.wav", 3, 300));
    // This name holds no stamp to add the start to, and the rows carry no text for mode 2, so both
    // modes use the name of mode 0.
    ASSERT_EQ(Run(1, "plain\t1.0\t2.0\n"), 0);
    EXPECT_TRUE(fs::exists(out + "plain-1.000-2.000.wav"));
    ASSERT_EQ(Run(2, "plain\t1.0\t2.0\n"), 0);
    EXPECT_TRUE(fs::exists(out + "plain-1.000-2.000.wav"));
}

TEST_F(MiniWavTest, ModeThreeCountsTheRecordingsOpened) {
    // The missing recording takes no number, so the third row becomes 002. The last three rows,
    // with an empty range, a negative start and an end far too large, leave no file.
    ASSERT_EQ(
        Run(3,
            std::string(kStamp) + "-c02\t1\t2\n" + "gone\t1\t2\n" + kStamp + "-c02\t3\t4\n" +
                kStamp + "-c02\t2\t2\n" + kStamp + "-c02\t-1\t2\n" + kStamp + "-c02\t0\t1e30\n",
            "day-list.txt"),
        0);
    EXPECT_EQ(WaveSamples(out + "day-list-001.wav"), Stretch(Source(), 16000, 31999));
    EXPECT_EQ(WaveSamples(out + "day-list-002.wav"), Stretch(Source(), 48000, 63999));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), 2);
}

TEST_F(MiniWavTest, FirstChannelOfStereoAndZerosPastTheEnd) {
    std::vector<int16_t> left, stereo;
    // The left channel is a ramp and the right one a constant -7, so a sample taken from the wrong
    // channel shows up.
    for (int i = 0; i < 16000; ++i) {
        left.push_back(static_cast<int16_t>(i % 1000));
        stereo.push_back(left.back());
        stereo.push_back(static_cast<int16_t>(-7));
    }
    // 64000 is the size of the data in bytes: 16000 pairs of 16-bit samples, or one second.
    tmp.Write("R/st.wav", testing::Riff(2, 16000, 64000, testing::SampleBytes(stereo)));
    ASSERT_EQ(Run(0, "st\t0.5\t1.5\n"), 0);
    std::vector<int16_t> expected = Stretch(left, 8000, 15999);
    expected.resize(16000, 0);  // frames 5 to 14; the file ends after frame 9
    EXPECT_EQ(WaveSamples(out + "st-0.500-1.500.wav"), expected);
}

TEST_F(MiniWavTest, FileWithoutDataIsSkipped) {
    tmp.Write("R/nodata.wav", "RIFF" + testing::Le32(100) + "WAVE" + testing::FmtChunk(1, 16000) +
                                  std::string(200, 'x'));
    testing::CapturedStderr err;
    // The broken recording costs just its own row; the next one is still cut and the result stays
    // 0.
    ASSERT_EQ(Run(0, "nodata\t0\t0.5\n" + std::string(kStamp) + "-c02\t0\t0.5\n"), 0);
    EXPECT_NE(err.Take().find("no \"data\""), std::string::npos);
    EXPECT_FALSE(fs::exists(out + "nodata-0.000-0.500.wav"));
    EXPECT_TRUE(fs::exists(out + std::string(kStamp) + "-c02-0.000-0.500.wav"));
}

TEST_F(MiniWavTest, MissingListIsMinusOne) {
    BatchJob missing;
    missing.list = tmp / "none.txt";
    EXPECT_EQ(CreateMiniWavFiles(missing), -1);
}

TEST(MiniCtr, LabelsOfTheListWaveCutPerUtterance) {
    testing::RecordZeroGuard guard;
    TempFolder tmp;
    FeatExtr& rec = myFeatExtr[0];
    SetAnalysisGeometry(rec, 16000.0f);  // frame shift 160
    const int savedTier = curLabelTier;
    // Any tier but the first, to show that the labels come from the current one.
    curLabelTier = 7;
    LabelTier& tier = labelTiers[curLabelTier];
    tier.Allocate(10);
    tier.nLabels = 3;
    // The utterances lie end to end in the list's wave, so "b" starts at 2.0 s and "three" moves
    // from 2.6 to 0.6. "two" is cut at the end of "a", and its remainder is not passed on to "b".
    // An empty row fills the time before an utterance's first label, but the pause from 1.5 to 1.8
    // gets none.
    const float times[3][2] = {{0.5f, 1.5f}, {1.8f, 2.5f}, {2.6f, 4.0f}};
    const char* texts[3] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        tier.ti[i] = times[i][0];
        tier.tf[i] = times[i][1];
        tier.text1[i] = texts[i];
    }
    BatchJob job;
    job.list = tmp.Write("list.txt", "/corpus/x  rest\n\na 0 2.0 text\nb 0 3.0\nc 0 1.0\n");
    {
        // The files are written to the working folder.
        CurrentFolder here(tmp.Path());
        ASSERT_EQ(CreateMiniCtrFiles(job), 0);
    }
    // Releases the global tier and puts the index back for the tests that follow.
    tier.Allocate(0);
    curLabelTier = savedTier;
    EXPECT_EQ(TempFolder::Read(tmp / "a-0.000-2.000.ctr"),
              "/corpus/x/\n"
              "a-0.000-2.000\t0\t0.500\t\n"
              "a-0.000-2.000\t0.500\t1.500\tone\n"
              "a-0.000-2.000\t1.800\t2.000\ttwo\n");
    EXPECT_EQ(TempFolder::Read(tmp / "b-0.000-3.000.ctr"),
              "/corpus/x/\n"
              "b-0.000-3.000\t0\t0.600\t\n"
              "b-0.000-3.000\t0.600\t2.000\tthree\n");
    // Every label is taken: the third utterance gets no file.
    EXPECT_FALSE(fs::exists(tmp / "c-0.000-1.000.ctr"));
    BatchJob missing;
    missing.list = tmp / "none.txt";
    EXPECT_EQ(CreateMiniCtrFiles(missing), -1);
}

}  // namespace
}  // namespace kelvora
