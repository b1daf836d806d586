/*
 * Runs JoinWaveFiles on small waves in a temporary folder and compares the joined waves and their
 * .ctr tables with expected text, byte for byte. A test writes its inputs with In, hands Join a
 * list and reads the results with Out. The list names the input folder, then the output folder,
 * then one file a line, with an empty line between groups. The samples of a group go into one wave
 * named after the first file that could be joined, and the .ctr beside it has a row for each
 * source file.
 */
#include "batch/join_waves.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/files/wave_list_joining.h"
#include "base/user_message.h"
#include "batch/batch_fixture.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

namespace kelvora {
namespace {

using testing::BatchRecords;
using testing::Interleave;
using testing::Le16;
using testing::Le32;
using testing::Ramp;
using testing::SamplesAfterHeader;
using testing::TempFolder;
using testing::WaveFileBytes;

// Twelve columns, so a row needs eleven tabs even where cells are empty. In the rows expected
// below, text2 holds the length in milliseconds and dur the same length in seconds: 16000 samples
// at 16 kHz give 1000.00 and 1.000.
constexpr char kHeader[] =
    "filebase\tti\ttf\ttext1\torig_filebase\torig_st\torig_et\tls_st\tls_et\ttext2\tdur\tls_dur\n";

// Lives outside the fixture because Record is a plain function with no object to write to. It
// outlasts a test, so SetUp has to empty it.
std::vector<std::string> messages;
void Record(std::string_view text) {
    messages.emplace_back(text);
}

// The 44-byte header of a mono 16-bit file at `rate` with n samples.
std::string MonoHeader(int rate, uint32_t n) {
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus 2 bytes a sample. For n =
    // 32000 that is 64036, and the data size is 64000.
    return "RIFF" + Le32(36 + 2 * n) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(1) + Le32(rate) +
           Le32(2 * rate) + Le16(2) + Le16(16) + "data" + Le32(2 * n);
}

std::vector<int16_t> Joined(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class JoinWaveFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        messages.clear();
        InstallUserMessageHandler(&Record);
        std::filesystem::create_directories(tmp / "out");
    }
    // Takes Record out again, so that messages of later tests do not land in this log.
    void TearDown() override { InstallUserMessageHandler(nullptr); }

    // Fields of job set before the call, such as progress, stay in force, since just the list path
    // is replaced.
    int Join(const std::string& listText) {
        job.list = tmp.Write("join.txt", listText);
        return JoinWaveFiles(job);
    }
    std::string In(const std::string& name, const std::vector<int16_t>& samples, int channels = 1) {
        return tmp.Write("in/" + name, WaveFileBytes(samples, channels));
    }
    std::string Folders() const { return tmp / "in" + "\n" + tmp / "out" + "\n"; }
    std::string Out(const std::string& name) const { return TempFolder::Read(tmp / "out/" + name); }

    BatchRecords records;
    TempFolder tmp;
    BatchJob job;
};

TEST_F(JoinWaveFilesTest, GroupsEndAtEmptyLinesAndTheLastOneAtTheEndOfTheList) {
    const auto a = Ramp(16000, -8000), b = Ramp(16000, 100), c = Ramp(8000, 7);
    In("a.wav", a);
    In("b.wav", b);
    In("c.wav", c);
    std::vector<std::string> reached;
    // The count runs on across groups and leaves out the '#' line and the empty line: three files
    // give 1/3 to 3/3.
    job.progress = [&reached](int n, int all) {
        reached.push_back(std::to_string(n) + "/" + std::to_string(all));
    };
    // '#' lines are skipped, and the last group has no empty line after it.
    ASSERT_EQ(Join(Folders() + "a.wav\n# note\nb.wav extra words\n\nc.wav"), 0);

    EXPECT_EQ(Out("a.wav"), MonoHeader(16000, 32000) + testing::SampleBytes(Joined({a, b})));
    EXPECT_EQ(Out("a.wav.ctr"), std::string(kHeader) +
                                    "\t0.000\t1.000\ta\ta.wav\t-1\t-1\t\t\t1000.00\t1.000\t\n"
                                    "\t1.000\t2.000\tb\tb.wav\t-1\t-1\t\t\t1000.00\t1.000\t\n");
    EXPECT_EQ(Out("c.wav"), MonoHeader(16000, 8000) + testing::SampleBytes(c));
    EXPECT_EQ(Out("c.wav.ctr"),
              std::string(kHeader) + "\t0.000\t0.500\tc\tc.wav\t-1\t-1\t\t\t500.00\t0.500\t\n");
    // b.wav went into the group's a.wav, and its row there starts at 1.000, where the row of a
    // ends.
    EXPECT_FALSE(std::filesystem::exists(tmp / "out/b.wav"));
    EXPECT_EQ(reached, (std::vector<std::string>{"1/3", "2/3", "3/3"}));
}

TEST_F(JoinWaveFilesTest, StereoGivesAMonoHeaderAndItsFirstChannel) {
    const auto left = Ramp(400, 1000), right = Ramp(400, -3000), mono = Ramp(200, 5);
    In("s.wav", Interleave(left, right), 2);
    In("m.wav", mono);
    ASSERT_EQ(Join(Folders() + "s.wav\nm.wav\n"), 0);
    // 400 frames of the left channel and 200 mono samples make 600. The second row ends at 600 /
    // 16000 = 0.0375 s, printed as 0.038.
    EXPECT_EQ(Out("s.wav"), MonoHeader(16000, 600) + testing::SampleBytes(Joined({left, mono})));
    // The row counts sample frames: 400 frames at 16 kHz.
    EXPECT_EQ(Out("s.wav.ctr"), std::string(kHeader) +
                                    "\t0.000\t0.025\ts\ts.wav\t-1\t-1\t\t\t25.00\t0.025\t\n"
                                    "\t0.025\t0.038\tm\tm.wav\t-1\t-1\t\t\t12.50\t0.013\t\n");
}

TEST_F(JoinWaveFilesTest, TimesRunAtTheRateOfRecordZeroNotOfTheFiles) {
    // With record 0 at 8 kHz, the 16000 samples count as 2 s in the table, though they last 1 s at
    // the file's own rate.
    SetAnalysisGeometry(myFeatExtr[0], 8000.0f);
    In("a.wav", Ramp(16000, 0));
    ASSERT_EQ(Join(Folders() + "a.wav\n"), 0);
    EXPECT_EQ(Out("a.wav.ctr"),
              std::string(kHeader) + "\t0.000\t2.000\ta\ta.wav\t-1\t-1\t\t\t2000.00\t2.000\t\n");
    // The header is the file's own, at 16 kHz.
    EXPECT_EQ(Out("a.wav").substr(0, 44), MonoHeader(16000, 16000));
}

TEST_F(JoinWaveFilesTest, FilesThatCannotBeJoinedAreLeftOutAndAGroupOfThemCreatesNothing) {
    tmp.Write("in/text.wav", "not a wave at all, just text\n");
    tmp.Write("in/raw.wav", std::string(64, '\1'));  // no RIFF header: channels unknown
    In("quad.wav", Ramp(40, 0), 4);
    const auto c = Ramp(100, 3);
    In("c.wav", c);
    // The first group has no usable file and the second starts with one that is left out. The job
    // still returns 0.
    ASSERT_EQ(Join(Folders() + "missing.wav\ntext.wav\nraw.wav\nquad.wav\n\nquad.wav\nc.wav\n"), 0);
    for (const char* name : {"missing.wav", "text.wav", "raw.wav", "quad.wav"}) {
        EXPECT_FALSE(std::filesystem::exists(tmp / "out/" + name)) << name;
        EXPECT_FALSE(std::filesystem::exists(tmp / "out/" + name + ".ctr")) << name;
    }
    // The group's first file is the first one that can be joined.
    EXPECT_EQ(Out("c.wav"), MonoHeader(16000, 100) + testing::SampleBytes(c));
}

TEST_F(JoinWaveFilesTest, TheFilebaseIsTheNameOfTheListOpenedAsOneWave) {
    In("u.wav", Ramp(1600, 0));
    // The list covers 0.05 s of u.wav, but the row expected below has the whole file: 1600
    // samples, 0.100 s.
    const std::string utterances = tmp.Write("utts.txt", tmp / "in" + "\nu 0.0 0.05\n");
    ASSERT_EQ(OpenWavesFromList(myFeatExtr[0], utterances), 0);
    EXPECT_EQ(ListWaveName(myFeatExtr[0]), "utts");
    EXPECT_EQ(ListWaveName(myFeatExtr[1]), "");
    ASSERT_EQ(Join(Folders() + "u.wav\n"), 0);
    EXPECT_EQ(Out("u.wav.ctr"),
              std::string(kHeader) + "utts\t0.000\t0.100\tu\tu.wav\t-1\t-1\t\t\t100.00\t0.100\t\n");
}

TEST_F(JoinWaveFilesTest, TheInputFolderAsOutputIsRefusedAndLeavesTheFilesAsTheyWere) {
    const std::string a = TempFolder::Read(In("a.wav", Ramp(300, 0)));
    const std::string b = TempFolder::Read(In("b.wav", Ramp(300, 900)));
    // Four spellings of one folder, so comparing the path texts would not be enough. Joining there
    // would write the group's a.wav over its own source.
    for (const std::string& out : {tmp / "in", tmp / "in/", tmp / "in/.", tmp / "out/../in"}) {
        SCOPED_TRACE(out);
        // Each round expects exactly one message, so those of the round before must go.
        messages.clear();
        EXPECT_EQ(Join(tmp / "in" + "\n" + out + "\na.wav\nb.wav\n"), -2);
        EXPECT_EQ(messages, std::vector<std::string>{kJoinSameFolderMessage});
        EXPECT_EQ(TempFolder::Read(tmp / "in/a.wav"), a);
        EXPECT_EQ(TempFolder::Read(tmp / "in/b.wav"), b);
        EXPECT_FALSE(std::filesystem::exists(tmp / "in/a.wav.ctr"));
    }
}

TEST_F(JoinWaveFilesTest, AListThatCannotBeOpenedGivesMinusOne) {
    job.list = tmp / "none.txt";
    EXPECT_EQ(JoinWaveFiles(job), -1);
}

}  // namespace
}  // namespace kelvora
