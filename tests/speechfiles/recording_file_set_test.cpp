// The recording-file set: names by format and channel count, sample byte
// order, wave headers patched at close, empty periods, the SQL insert list
// and a missing save folder.
#include "speechfiles/recording_file_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// 10:03:20 local time in Tokyo (the tests' time zone) on 2023-11-15.
constexpr int64_t kStart = 1700010200;
// Local date, time and milliseconds of the fixture's clock: kStart plus 250 ms.
constexpr char kBase[] = "20231115-100320-250";
constexpr char kDay[] = "20231115/";

// Gives a test its own save folder, a clock that stands still until it is set, and one file set.
// Members are destroyed in reverse order, so the set goes before the clock and the folder it
// writes into.
class RecordingFileSetTest : public ::testing::Test {
  protected:
    // Sets only these options. Others, such as labelFiles and sqlList, keep what the test gave
    // them, so a second call in the same test does not reset them.
    void Configure(int format, int channels) {
        set.options.saveDir = folder.Path();
        set.options.subfolder = "sub/";
        set.options.format = format;
        set.options.channels = channels;
        set.options.rate = 16000;
    }
    // Opens a period, writes `frames` frames of 160 samples per channel
    // (channel c, sample i: c * 1000 + i - 80) and closes it.
    void Period(int frames) {
        set.NewFileBase(0);
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_EQ(set.Open(0), 0);
        set.Reopen();
        std::vector<int16_t> frame(160);
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < set.options.channels; ++c) {
                // Channel 0 runs from -80 to 79 and channel 1 from 920 to 1079, so swapped
                // channels would show in the samples.
                for (int i = 0; i < 160; ++i) frame[i] = static_cast<int16_t>(c * 1000 + i - 80);
                set.WriteChannelFrame(c, frame.data(), 160);
            }
        }
        set.Close(0, frames, nullptr);
    }
    // The "sub/" part is fixed, so this fits only tests that keep the subfolder from Configure.
    std::string In(const std::string& name) const { return folder.Path() + kDay + "sub/" + name; }
    static std::vector<std::string> Names(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        // A directory iterator has no defined order, so the names are sorted to make them
        // comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempFolder folder;
    clock::ManualWallClock wall{kStart, 250};
    RecordingFileSet set;
};

// One channel gives plain names and two give a -c01 or -c02 suffix. The .ctr label files follow
// the same pattern, and two raw channels add one shared -pow.txt.
TEST_F(RecordingFileSetTest, FilesAreNamedByFormatAndChannels) {
    const struct {
        int format, channels;
        std::vector<std::string> names;
    } cases[] = {
        {kRecordWav, 1, {".ctr", ".wav"}},
        {kRecordWav, 2, {"-c01.ctr", "-c01.wav", "-c02.ctr", "-c02.wav"}},
        {kRecordRaw, 2, {"-c01.ctr", "-c01.raw", "-c02.ctr", "-c02.raw", "-pow.txt"}},
        {kRecordTxt, 1, {".ctr", ".txt"}},
    };
    for (const auto& c : cases) {
        // The clock does not move, so each case uses the same base name; files left by the
        // previous case would show up in the listing.
        fs::remove_all(folder.Path() + kDay);
        Configure(c.format, c.channels);
        // Must exist before Period, because the message is written while the period is opened.
        testing::CapturedStderr err;
        Period(3);
        EXPECT_EQ(err.Take(), "Saving file: " + folder.Path() + kDay + "sub/" + kBase + "\n");
        std::vector<std::string> expected;
        for (const std::string& suffix : c.names) expected.push_back(kBase + suffix);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(folder.Path() + kDay + "sub"), expected) << c.format << " " << c.channels;
    }
}

// Follows the single file through its states: Open alone leaves it closed, Reopen opens it, and
// Close closes it. Text written while it is closed is dropped, which is why neither "lost" nor
// "after" appears in the result.
TEST_F(RecordingFileSetTest, ASingleFileIsReopenedForAppendingUntilTheClose) {
    const struct {
        int format;
        const char* ext;
    } cases[] = {{kRecordTxt, ".txt"}, {kRecordBin, ".bin"}, {kRecordFsync, ".fsync"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        fs::remove_all(folder.Path() + kDay);
        Configure(c.format, 1);
        // Without this, a .ctr file would stand beside the data file and the listing at the end
        // would not match.
        set.options.labelFiles = false;
        set.NewFileBase(0);
        set.WriteSingle("lost\n");  // no period open yet
        ASSERT_EQ(set.Open(0), 0);
        EXPECT_FALSE(set.SingleFileOpen());
        set.Reopen();
        ASSERT_TRUE(set.SingleFileOpen());
        set.WriteSingle("1\t2\n");
        // Written lines are in the file at once, before the close.
        const std::string path = In(std::string(kBase) + c.ext);
        EXPECT_EQ(testing::TempFolder::Read(path), "1\t2\n");
        set.Close(0, 0, nullptr);
        EXPECT_FALSE(set.SingleFileOpen());
        set.WriteSingle("after\n");
        // No NewFileBase or Open comes before this, so the name stays the same and the earlier
        // lines are kept.
        set.Reopen();  // the same period again: appended to
        set.WriteSingle("3\n");
        set.Close(0, 0, nullptr);
        EXPECT_EQ(testing::TempFolder::Read(path), "1\t2\n3\n");
        EXPECT_EQ(Names(folder.Path() + kDay + "sub"),
                  std::vector<std::string>{kBase + std::string(c.ext)});
    }
}

TEST_F(RecordingFileSetTest, RawSamplesAreBigEndianAndWaveHeadersArePatched) {
    Configure(kRecordRaw, 2);
    Period(2);
    const std::string raw = testing::TempFolder::Read(In(std::string(kBase) + "-c02.raw"));
    // Two frames of 160 samples at two bytes each make 640 bytes.
    ASSERT_EQ(raw.size(), 2u * 160 * 2);
    // Channel 2, sample 0: 1000 - 80 = 920 = 0x0398.
    EXPECT_EQ(static_cast<uint8_t>(raw[0]), 0x03);
    EXPECT_EQ(static_cast<uint8_t>(raw[1]), 0x98);
    // 2 frames of 160 samples at 16000 per second last 0.02 s.
    EXPECT_DOUBLE_EQ(set.lastDuration, 0.02);

    fs::remove_all(folder.Path() + kDay);
    Configure(kRecordWav, 1);
    Period(25);
    const std::string path = In(std::string(kBase) + ".wav");
    const std::string wav = testing::TempFolder::Read(path);
    // The header takes 44 bytes and the 25 frames take 320 bytes each, 8044 in total.
    ASSERT_EQ(wav.size(), 44u + 25 * 320);
    // Reads four bytes, lowest first. The casts to uint8_t stop a signed char from spreading its
    // sign bit, and the top byte is widened before the shift so that it cannot overflow an int.
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(
            static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8 |
            static_cast<uint8_t>(wav[at + 2]) << 16 |
            static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 3])) << 24);
    };
    // Bytes 40 to 43 hold the data size, here 8000. Bytes 4 to 7 hold the size of what follows
    // them, which is 36 more.
    EXPECT_EQ(le32(40), wav.size() - 44);
    EXPECT_EQ(le32(4), le32(40) + 36);
    EXPECT_EQ(static_cast<uint8_t>(wav[44]), 0xb0);  // -80 little-endian
    // An outside program reads the header as well, so soxi has to be installed. popen succeeds
    // even if the shell cannot find it; then fgets gets no line and the test fails there.
    std::FILE* p = popen(("soxi -D '" + path + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    pclose(p);
    EXPECT_DOUBLE_EQ(std::stod(line), 0.25);
}

// With no frames, the wave files and their label files are gone after the close, but the folder
// stays. A raw file is kept at zero frames, without its label file.
TEST_F(RecordingFileSetTest, AnEmptyPeriodLeavesOnlyARawFile) {
    Configure(kRecordWav, 2);
    Period(0);
    EXPECT_TRUE(Names(folder.Path() + kDay + "sub").empty());
    Configure(kRecordRaw, 1);
    Period(0);
    EXPECT_EQ(Names(folder.Path() + kDay + "sub"),
              std::vector<std::string>{std::string(kBase) + ".raw"});
}

TEST_F(RecordingFileSetTest, TheSqlListGetsItsHeaderOnceAndARowPerPeriod) {
    Configure(kRecordWav, 1);
    set.options.subfolder.clear();
    set.options.sqlList = folder.Path() + "db.sql";
    Period(100);
    // 300 seconds later gives 10:08:20 and 0 ms, hence the second file name. The two lengths come
    // from 100 and 50 frames of 10 ms.
    wall.Set(kStart + 300, 0);
    Period(50);
    EXPECT_EQ(testing::TempFolder::Read(folder.Path() + "db.sql"),
              "INSERT INTO `arraydata` (`time`,`length`,`filename`,`bps`,`processed`) VALUES\n"
              "\t(1700010200.250, 1.000, \"20231115/20231115-100320-250.wav\", 32000, 0),\n"
              "\t(1700010500.000, 0.500, \"20231115/20231115-100820-000.wav\", 32000, 0),\n");
    // Without a list name there is none; an empty period adds no row.
    set.options.sqlList.clear();
    Period(10);
    // Adding the extension to an empty list name would have made this file.
    EXPECT_FALSE(fs::exists(folder.Path() + ".sql"));
}

TEST_F(RecordingFileSetTest, LabelFilesTakeTheHeaderAndTheClosingLines) {
    Configure(kRecordWav, 2);
    set.NewFileBase(0);
    ASSERT_EQ(set.Open(0), 0);
    set.Reopen();
    // The time passed is 0.26 s after kStart, but the header line reads .250, the same as the
    // stamp in the file names.
    set.WriteLabelHeader(kStart + 0.26);
    // This line reaches only the first channel's file; the next call writes to both.
    set.WriteLabelLine("line\n");
    set.WriteLabelLineToAll("both\n");
    std::vector<int16_t> frame(160, 1);
    for (int f = 0; f < 30; ++f) {
        set.WriteChannelFrame(0, frame.data(), 160);
        set.WriteChannelFrame(1, frame.data(), 160);
    }
    // The open utterance ends up as the last line of the first channel's file. The second channel
    // instead gets a line from 0.000 to 0.300, the length of 30 frames.
    const OpenUtterance open{2.5f, "words", kStart + 2.75};
    set.Close(0, 30, &open);
    set.Close(0, 0, nullptr);  // a second close (a stop, then the run's end) changes nothing
    const std::string folders = folder.Path() + kDay + "sub/";
    EXPECT_EQ(testing::TempFolder::Read(In(std::string(kBase) + "-c01.ctr")),
              "#\t1700010200.250\n" + folders + "\nline\nboth\n" + kBase +
                  "\t2.500\t0\twords\t\t1700010202.750\t0\n");
    EXPECT_EQ(testing::TempFolder::Read(In(std::string(kBase) + "-c02.ctr")),
              "#\t1700010200.250\n" + folders + "\nboth\n" + kBase + "-c02\t0.000\t0.300\t\n");
}

TEST_F(RecordingFileSetTest, AMissingSaveFolderIsReportedAndNothingIsMade) {
    Configure(kRecordWav, 1);
    set.options.saveDir = folder.Path() + "missing/";
    set.NewFileBase(0);
    testing::CapturedStderr err;
    EXPECT_EQ(set.Open(0), -1);
    EXPECT_NE(err.Take().find("Couldn't open " + folder.Path() + "missing/" + kDay + "sub/" +
                              kBase + ".wav!!\n"),
              std::string::npos);
    // The set makes the day folder and subfolder inside an existing save folder, but it must not
    // create the save folder itself.
    EXPECT_FALSE(fs::exists(folder.Path() + "missing"));
}

}  // namespace
}  // namespace kelvora
