// "Save mini wave files": one wave per segment of the current tier, cut from
// the first signal's own file into record 0's wave-output folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "support/wave_bytes.h"
#include "view/export_fixture.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::LeAt;
using testing::TempFolder;
using testing::WaveFileSamples;

// Runs the mini wave save command on sources made by sox and checks the files and message boxes it
// leaves. A test makes and reads its source with OpenSoxSource, describes the segments with
// MakeTier, sends the command, and then compares the bytes in the output folder with the samples
// held in record 0. Both the source and the tier have to be in place before the command is sent,
// since it takes its input from the shared record and tier globals.
class MiniWaveTest : public testing::ExportViewTest {
  protected:
    // Makes the source with sox (`options` before the file name, `synth`
    // after it) and reads it into record 0 as the open recording.
    void OpenSoxSource(const std::string& options, const std::string& synth) {
        const std::string path = tmp / "src dir/take.wav";
        fs::create_directories(tmp / "src dir");
        // The quotes around the path are needed because its folder name contains a space; "-n"
        // gives sox no input file, so the signal comes from `synth` alone.
        const std::string cmd =
            "sox -n " + options + " '" + path + "' " + synth + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        FeatExtr& rec = myFeatExtr[0];
        ASSERT_EQ(rec.ReadWaveFile(path, false, 0), 0);
        rec.wavOutDir = out;
    }
    // Tier 0, current, with segments (start, end, text1, filebase).
    struct Segment {
        float ti, tf;
        const char* text;
        const char* filebase;
    };
    void MakeTier(const std::vector<Segment>& segments) {
        LabelTier& tier = labelTiers[0];
        tier.Allocate(20);
        for (size_t i = 0; i < segments.size(); ++i) {
            // The text below is stored by index, so this relies on the label inserted for segment
            // i staying at position i; the tests list their segments in time order.
            tier.InsertLabel(segments[i].ti, segments[i].tf, static_cast<int>(i),
                             segments[i].filebase);
            tier.text1[i] = segments[i].text;
        }
        nLabelTiers = 1;
        curLabelTier = 0;
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const ui::Question& q : responder.Questions()) {
            if (q.kind == ui::Question::Kind::kMessageBox) texts.push_back(q.text);
        }
        return texts;
    }
    // Both ends are included, hence the + 1: first 1600 and last 3200 give 1601 samples.
    static std::vector<int16_t> Slice(const FrameTrack& v, int first, int last) {
        return std::vector<int16_t>(v.begin() + first, v.begin() + last + 1);
    }

    // The slash at the end matters, because the tests append file names to this string directly.
    std::string out = tmp / "out/";
    void SetUp() override {
        ExportViewTest::SetUp();
        fs::create_directories(out);
    }
};

TEST_F(MiniWaveTest, EachSegmentGetsItsSamplesAndCommentSegmentsAHeaderAlone) {
    OpenSoxSource("-r 16000 -b 16", "synth 1 sine 440 vol 0.5");
    MakeTier({{0.1f, 0.2f, "a", "seg"},
              {0.2f, 0.3f, "", "skipped"},
              {0.3f, 0.35f, "#", "gap"},
              {0.4f, 0.45f, "\x81\x94", "wide"}});
    Command(kIdSaveMiniWaveFiles);

    const std::vector<int16_t> got = WaveFileSamples(out + "seg-0.1000-0.2000.wav");
    // 0.1 s and 0.2 s at 16 kHz are samples 1600 and 3200, and the end sample is part of the file.
    EXPECT_EQ(got, Slice(myFeatExtr[0].samples, 1600, 3200));
    EXPECT_FALSE(fs::exists(out + "skipped-0.2000-0.3000.wav"));
    for (const char* name : {"gap-0.3000-0.3500.wav", "wide-0.4000-0.4500.wav"}) {
        const std::string header = TempFolder::Read(out + name);
        ASSERT_EQ(header.size(), 44u) << name;
        // The size field counts the samples left out: 0.05 s is 800 samples, plus the included end
        // sample, at 2 bytes each, so 1602 although no data follow.
        EXPECT_EQ(LeAt(header, 40), 2u * 801) << name;  // the samples it stands for
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{"4 wav files saved in " + out + "."});
}

TEST_F(MiniWaveTest, AFileBaseLeadingOutOfTheFolderIsRefusedAndTheOthersAreWritten) {
    OpenSoxSource("-r 16000 -b 16", "synth 1 sine 440 vol 0.5");
    MakeTier(
        {{0.1f, 0.2f, "a", "../../x"}, {0.2f, 0.3f, "b", "/tmp/abs"}, {0.3f, 0.4f, "c", "ok"}});
    // Resolves the ".." parts by text alone, giving the place beside the temporary folder where
    // the file would land if the name were followed.
    const std::string escaped = fs::path(out + "../../x-0.1000-0.2000.wav").lexically_normal();
    Command(kIdSaveMiniWaveFiles);
    EXPECT_FALSE(fs::exists(escaped));
    EXPECT_FALSE(fs::exists("/tmp/abs-0.2000-0.3000.wav"));
    EXPECT_TRUE(fs::exists(out + "ok-0.3000-0.4000.wav"));
    const std::vector<std::string> boxes = Boxes();
    // One box per refused segment, in tier order, and one more after them; the assertion also
    // guards the indexing below.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("x-0.1000-0.2000.wav"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("abs-0.2000-0.3000.wav"), std::string::npos) << boxes[1];
}

TEST_F(MiniWaveTest, A441kHzSourceGivesHeadersOfItsRateAndOfTheBytesThatFollow) {
    OpenSoxSource("-r 44100 -b 16", "synth 1 sine 440 vol 0.5");
    ASSERT_EQ(myFeatExtr[0].sampfreq, 44100.0f);
    MakeTier({{0.25f, 0.75f, "a", "seg"}});
    Command(kIdSaveMiniWaveFiles);
    const std::string path = out + "seg-0.2500-0.7500.wav";
    const std::string bytes = TempFolder::Read(path);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(LeAt(bytes, 24), 44100u);
    // Bytes per second for one channel of 16 bits: 44100 * 2 = 88200.
    EXPECT_EQ(LeAt(bytes, 28), 88200u);
    EXPECT_EQ(LeAt(bytes, 40), bytes.size() - 44);
    // The RIFF size leaves out the first 8 bytes, the tag and the size field itself.
    EXPECT_EQ(LeAt(bytes, 4), bytes.size() - 8);
    // 0.25 s and 0.75 s at 44.1 kHz are samples 11025 and 33075, so 22051 samples, which lasts
    // about 0.50002 s and fits the tolerance below.
    EXPECT_EQ(WaveFileSamples(path), Slice(myFeatExtr[0].samples, 11025, 33075));
    // Another reader takes the file for what it is: half a second.
    const std::string cmd = "sox --i -D '" + path + "' > '" + tmp / "d.txt" + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NEAR(std::stod(TempFolder::Read(tmp / "d.txt")), 0.5, 0.001);
}

TEST_F(MiniWaveTest, ATwoChannelSourceGivesItsFirstChannel) {
    // A different tone in each channel, so that taking the wrong one shows up in the comparison.
    OpenSoxSource("-r 16000 -b 16 -c 2", "synth 1 sine 300 sine 1234 vol 0.5");
    ASSERT_EQ(myFeatExtr[0].nChannels, 2);
    MakeTier({{0.5f, 0.6f, "a", "seg"}});
    Command(kIdSaveMiniWaveFiles);
    const std::vector<int16_t> got = WaveFileSamples(out + "seg-0.5000-0.6000.wav");
    EXPECT_EQ(got, Slice(myFeatExtr[0].samples, 8000, 9600));
    EXPECT_NE(got, Slice(myFeatExtr[0].samples2, 8000, 9600));
}

TEST_F(MiniWaveTest, ASourceWithoutDataEndsTheCommandAtOnce) {
    OpenSoxSource("-r 16000 -b 16", "synth 1 sine 440 vol 0.5");
    // The same file, its "data" tag gone.
    std::string bytes = TempFolder::Read(tmp / "src dir/take.wav");
    const size_t tag = bytes.find("data");
    ASSERT_NE(tag, std::string::npos);
    // The replacement has the same length, so every other byte of the file keeps its offset.
    bytes.replace(tag, 4, "dat_");
    // Written after the record was read, so record 0 still holds good samples; the command fails
    // only because it goes back to the file.
    tmp.Write("src dir/take.wav", bytes);
    MakeTier({{0.1f, 0.2f, "a", "one"}, {0.2f, 0.3f, "b", "two"}});
    Command(kIdSaveMiniWaveFiles);
    EXPECT_TRUE(fs::is_empty(out));
    // Two segments but a single box: the command stops at the first failure instead of reporting
    // it for each segment.
    EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
}  // namespace kelvora
