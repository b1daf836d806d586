/*
 * Runs the batch wave tools and the segment saver on small files in a temporary folder and
 * compares what they leave on disk with rows and samples worked out by hand. The batch tests write
 * a list file, point job.list at it, call the tool, then read its return code and output. The
 * segment tests load no file: they fill the global record and label tier directly, and the saver
 * reads both. That global state has to be set before each call, so the derived fixture does it in
 * SetUp.
 */
#include "batch/wave_list_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "batch/batch_fixture.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::BatchRecords;
using testing::Ramp;
using testing::SamplesAfterHeader;
using testing::TempFolder;
using testing::WaveFileBytes;

// Hertz is 8.1758 times 2 to the power semitones/12: 60 gives 8.1758 * 32 = 261.6 and 0 gives 8.2,
// so zero is an ordinary value. A -10000 in either input turns all three columns into -100.00.
TEST(LongTermPowerLine, MeansInHundredthsAndTheF0InHz) {
    const struct {
        int16_t power, pitch;
        const char* line;
    } cases[] = {
        {1234, 6000, "r\t12.34\t60.00\t261.6\n"},  // 60 semitones above 8.1758 Hz
        {-250, 4800, "r\t-2.50\t48.00\t130.8\n"},
        {0, 0, "r\t0.00\t0.00\t8.2\n"},
        {-10000, 6000, "r\t-100.00\t-100.00\t-100.00\n"},
        {1234, -10000, "r\t-100.00\t-100.00\t-100.00\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(LongTermPowerLine("r", c.power, c.pitch), c.line);
}

class WaveListToolsTest : public ::testing::Test {
  protected:
    BatchRecords records;
    TempFolder tmp;
    BatchJob job;
};

TEST_F(WaveListToolsTest, LongTermPowerWritesTheUndefinedLineWithoutALabelFile) {
    tmp.Write("waves/w1.wav", WaveFileBytes(Ramp(3200, -1600)));
    tmp.Write("waves/w2.wav", WaveFileBytes(Ramp(3200, 0)));
    // Only the part of a folder line before the tab counts. Comment and blank lines are skipped,
    // gone.wav has no file and gets no row, and w2.wav shows that the label column may be absent.
    job.list = tmp.Write("ltpow.list.txt", tmp / "waves\textra\n" + tmp / "labels" +
                                               "\n# a comment\nw1.wav\tw1.ctr\n"
                                               "gone.wav\tgone.ctr\n\nw2.wav\n");
    ASSERT_EQ(BatchLongTermPower(job), 0);
    // Only the last extension is replaced, so the inner ".list" stays in the output name.
    EXPECT_EQ(TempFolder::Read(tmp / "ltpow.list-ltpow.txt"),
              "w1\t-100.00\t-100.00\t-100.00\nw2\t-100.00\t-100.00\t-100.00\n");
    EXPECT_EQ(curLabelTier, 0);
    EXPECT_EQ(labelTiers[0].nLabels, 0);
}

TEST_F(WaveListToolsTest, LongTermPowerReportsItsListAndOutput) {
    job.list = tmp / "missing.txt";
    EXPECT_EQ(BatchLongTermPower(job), -1);
    // A folder that already has the output's name keeps the output file from being opened, while
    // the list itself reads well; that separates -2 from -1.
    std::filesystem::create_directories(tmp / "blocked-ltpow.txt");
    job.list = tmp.Write("blocked.txt", "w/\nl/\n");
    EXPECT_EQ(BatchLongTermPower(job), -2);
}

// The peak of the input is 1000, so the factor is target/1000. With 32767, 500 becomes 16383.5 and
// is stored as 16383, and -3 becomes -98.3 and is stored as -98: fractions drop toward zero.
TEST_F(WaveListToolsTest, NormalizationScalesToTheTargetWithinItsLimits) {
    const std::vector<int16_t> in = {-1000, 0, 1000, 500, -3};
    tmp.Write("w/a.wav", WaveFileBytes(in));
    const struct {
        const char* target;
        std::vector<int16_t> out;
    } cases[] = {
        {"40000", {-32767, 0, 32767, 16383, -98}},  // 32767
        {"32768", {-32767, 0, 32767, 16383, -98}},
        {"50", {-128, 0, 128, 64, 0}},  // 128
        {"128", {-128, 0, 128, 64, 0}},
        {"2000", {-2000, 0, 2000, 1000, -6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Without this, a run that wrote nothing could pass on the output of the case before it.
        std::filesystem::remove(tmp / "w/a-n.wav");
        // The target comes first, then the folder, which ends at the space. The absent missing.wav
        // neither stops the run nor changes the return value 0.
        job.list = tmp.Write(
            "norm.txt", std::string(c.target) + "\n" + tmp / "w" + " rest\nmissing.wav\na.wav\n");
        ASSERT_EQ(NormalizeWaveList(job), 0);
        EXPECT_EQ(SamplesAfterHeader(TempFolder::Read(tmp / "w/a-n.wav")), c.out);
        EXPECT_EQ(myFeatExtr[0].nChannels, 0);  // no signal shown afterwards
    }
    EXPECT_EQ(NormalizationTarget(-5), 128);
    EXPECT_EQ(NormalizationTarget(32767), 32767);
}

// Each replaced byte gives one underscore and dots stay, so "../x" becomes ".._x". Empty parts
// keep their hyphens.
TEST(SegmentWaveName, SeparatorsAndControlsBecomeUnderscoresAndShiftJisStays) {
    const struct {
        std::string text1, text2, label1, name;
    } cases[] = {
        {"a", "b", "c", "a-b-c.wav"},
        {"../x", "y", "..\\z", ".._x-y-.._z.wav"},
        {"tab\there", "line\nend", "\x7f", "tab_here-line_end-_.wav"},
        // "表" is 0x95 0x5C: its second byte is no separator.
        {"\x95\x5c", "", "/", "\x95\x5c--_.wav"},
        {"", "", "", "--.wav"},
    };
    for (const auto& c : cases) EXPECT_EQ(SegmentWaveName(c.text1, c.text2, c.label1), c.name);
}

class SaveSegmentWavsTest : public WaveListToolsTest {
  protected:
    void SetUp() override {
        FeatExtr& rec = myFeatExtr[0];
        // The buffers need room for 16000 samples before the copy below writes into them.
        ResizeSignalBuffers(rec, 16000);
        const std::vector<int16_t> ramp = Ramp(16000, -8000);
        std::copy(ramp.begin(), ramp.end(), rec.samples.begin());
        rec.nstotal = 16000;
        rec.nChannels = 1;
        // Folder and base name together decide where the waves go: tmp/talk.
        rec.wavDir = tmp.Path();
        rec.wavBase = "talk";
        LabelTier& tier = labelTiers[0];
        // Room for ten segments; Segment() appends without checking this limit.
        tier.Allocate(10);
        nLabelTiers = 1;
        curLabelTier = 0;
    }
    void Segment(float ti, float tf, const char* text1, const char* text2, const char* label1) {
        LabelTier& tier = labelTiers[0];
        const int i = tier.nLabels++;
        tier.ti[i] = ti;
        tier.tf[i] = tf;
        tier.text1[i] = text1;
        tier.text2[i] = text2;
        tier.labelColumns[i][1] = label1;
    }
    // The samples of one saved wave, without its header.
    std::vector<int16_t> Wave(const std::string& name) const {
        return SamplesAfterHeader(TempFolder::Read(tmp / "talk/" + name));
    }
};

TEST_F(SaveSegmentWavsTest, EachSegmentBecomesAWaveInTheRecordingsFolder) {
    Segment(0.0f, 0.1f, "a", "b", "c");
    Segment(0.5f, 0.6f, "d", "e", "f");
    Segment(0.9f, 1.5f, "../x", "y", "../z");  // past the end of the signal
    SaveSegmentWavs(myFeatExtr[0]);
    const std::vector<int16_t> all = Ramp(16000, -8000);
    // Both ends are inclusive, hence the + 1. At 16 samples per ms, 0 to 0.1 s is samples 0 to
    // 1600, which makes 1601 values.
    const auto part = [&all](int first, int last) {
        return std::vector<int16_t>(all.begin() + first, all.begin() + last + 1);
    };
    EXPECT_EQ(Wave("a-b-c.wav"), part(0, 1600));
    EXPECT_EQ(Wave("d-e-f.wav"), part(8000, 9600));
    // 0.9 s is sample 14400; 1.5 s would be 24000, so the end is cut to the last sample, 15999.
    EXPECT_EQ(Wave(".._x-y-.._z.wav"), part(14400, 15999));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmp / "talk")) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 3u);  // no landmark files without landmarks
    // With its slashes kept, the third name would be ../x-y-../z.wav, which leads out of talk into
    // a folder beside it.
    EXPECT_FALSE(std::filesystem::exists(tmp / "x-y-..") || std::filesystem::exists(tmp / "z.wav"));
}

TEST_F(SaveSegmentWavsTest, LandmarkRowsFollowTheSegmentFromItsStart) {
    AudioVisualBlock& av = myFeatExtr[0].options.avBlock;
    av.audioTime = {1000};  // the landmark times' origin, ms
    av.faceTime = {1000, 1040, 1080, 1120, 1160};
    av.faceCount = 5;
    for (int k = 0; k < kAvFacePoints; ++k) {
        for (int j = 0; j < 5; ++j) {
            // x tells frame and point apart, so a row taken from the wrong frame shows: point 3 of
            // frame 2 is 203.
            av.facePointX[k].push_back(static_cast<int16_t>(100 * j + k));
            av.facePointY[k].push_back(static_cast<int16_t>(-k));
        }
    }
    // On the landmark clock this is 1050 to 1100 ms. The frames at 1080 and 1120 qualify, and
    // their times count from the segment start: 30 and 70.
    Segment(0.05f, 0.1f, "a", "b", "c");
    SaveSegmentWavs(myFeatExtr[0]);
    std::string header = "time (ms)\t", row2 = "30\t", row3 = "70\t";
    for (int k = 0; k < kAvFacePoints; ++k) {
        header += "x" + std::to_string(k) + "\ty" + std::to_string(k) + "\t";
        row2 += std::to_string(200 + k) + "\t" + std::to_string(-k) + "\t";
        row3 += std::to_string(300 + k) + "\t" + std::to_string(-k) + "\t";
    }
    // Frames after 1050 ms, up to and including the first after 1100 ms.
    EXPECT_EQ(TempFolder::Read(tmp / "talk/talk-0.050-0.100-face.txt"),
              header + "\n" + row2 + "\n" + row3 + "\n");
    // Samples 800 to 1600, both included.
    EXPECT_EQ(Wave("a-b-c.wav").size(), 801u);
}

TEST_F(SaveSegmentWavsTest, WithoutATierInUseOnlyTheFolderIsMade) {
    Segment(0.0f, 0.1f, "a", "b", "c");
    // The segment is still stored, but with no tier counted it must not be saved.
    nLabelTiers = 0;
    SaveSegmentWavs(myFeatExtr[0]);
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "talk"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "talk"));
}

}  // namespace
}  // namespace kelvora
