/*
 * Runs the big-wave jobs on files and checks what they leave on disk: sine tones stand in for
 * recordings, a tab-separated list names pieces of them, and the joined wave and its .ctr table
 * are read back. Samples are compared exactly with stretches of the source recordings, so a shift
 * by one sample shows. The table is compared as text, by whole rows or by cell number. Outputs
 * take the list's base name and land in D/, where the lists are written too, so a second run on
 * the same list replaces the first result.
 */
#include "batch/big_wave.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_wave_fixture.h"
#include "support/split_text.h"
#include "support/temp_program_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::CurrentFolder;
using testing::MakeTone;
using testing::Stretch;
using testing::TempFolder;
using testing::TempProgramFolder;
using testing::TimeZone;
using testing::WaveSamples;

// The table's first line after the folder name. It opens with a tab because the folder is cell 0;
// counted from there, ti is cell 1, orig_filebase 4, orig_ti 5, speaker 17 and listener 18, the
// numbers the tests use with Cells.
constexpr char kHeaderColumns[] =
    "\tti\ttf\ttext1\torig_filebase\torig_ti\torig_tf\tlsti\tlstf\ttext2\tdur\tls_dur\t"
    "label1\tlabel2\tlabel3\tlabel4\tlabel5\tspeaker\tlistener";

// The row counts below rely on the final newline giving no extra empty line: a header and one row
// must count as 2.
std::vector<std::string> WaveLines(const std::string& text) {
    return testing::SplitText(text, '\n');
}

// Empty cells must keep their place, since cells 17 and 18 are read from rows whose five label
// cells are empty.
std::vector<std::string> Cells(const std::string& line) {
    return testing::SplitText(line, '\t');
}

// The samples of both channels of a stereo wave.
void StereoSamples(const std::string& path, std::vector<int16_t>& left,
                   std::vector<int16_t>& right) {
    // The bytes are decoded here because WaveSamples gives the first channel alone.
    const std::string bytes = TempFolder::Read(path);
    left.clear();
    right.clear();
    // A frame is four bytes, left sample then right; the bound on i + 3 drops an incomplete frame
    // at the end.
    for (size_t i = kWaveHeaderBytes; i + 3 < bytes.size(); i += 4) {
        // The low byte is masked because char may be signed. Bytes 90 01 must give 0x0190 = 400;
        // without the mask the sign bits of 0x90 would cover the high byte and give -112.
        left.push_back(static_cast<int16_t>((bytes[i] & 0xff) | (bytes[i + 1] << 8)));
        right.push_back(static_cast<int16_t>((bytes[i + 2] & 0xff) | (bytes[i + 3] << 8)));
    }
}

class BigWaveTest : public ::testing::Test {
  protected:
    // Returns the path to hand to a job. The name decides the outputs: segs.txt leads to segs.wav
    // and segs.ctr.
    std::string List(const std::string& name, const std::string& text) {
        return program.Write("D/" + name, text);
    }
    // The closing slash lets tests append a file name directly; the same text serves as a list's
    // folder line and as the first cell of the expected table.
    std::string D() const { return program / "D/"; }

    testing::RecordZeroGuard guard;  // first in, last out
    // Keeps the clock times in recording names from depending on the zone of the machine that runs
    // the tests.
    TimeZone utc{"UTC"};
    // Holds D/ with the recordings and also config/, where two tests put their speaker lists.
    TempProgramFolder program;
};

// A margin of 0.02 s is 320 samples at 16 kHz, so 1.00 to 2.00 s becomes samples 15680 to 32319.
// Both rows ask for the same stretch, one as rec.wav and one as plain rec, and must give the same
// piece twice.
TEST_F(BigWaveTest, PlainPiecesWithMarginsAndTheirRows) {
    ASSERT_TRUE(MakeTone(D() + "rec.wav", 3, 440));
    // The comment line and the blank line give no piece, and the text behind the folder's tab is
    // ignored. The first row fills the second text and the five labels; the second row stops after
    // its first text.
    const std::string list =
        List("segs.txt", D() +
                             "\tignored\n# a comment\nrec.wav\t1.00\t2.00\tfirst\t\t\t\t\t\t"
                             "second\t\t\tl1\tl2\tl3\tl4\tl5\n\nrec\t1.00\t2.00\tagain\n");
    ASSERT_EQ(CreateBigWave(list, false, false, 0.02f, 0.02f, 0.0f), 0);

    int rate = 0, channels = 0;
    const std::vector<int16_t> big = WaveSamples(D() + "segs.wav", &rate, &channels);
    const std::vector<int16_t> source = WaveSamples(D() + "rec.wav");
    EXPECT_EQ(rate, 16000);
    EXPECT_EQ(channels, 1);
    // Each piece is 1.04 s, or 16640 samples. The size has to hold before the comparisons, because
    // Stretch returns an empty vector for a range that does not fit, and two empty vectors would
    // compare equal.
    ASSERT_EQ(big.size(), 2u * 16640);
    EXPECT_EQ(Stretch(big, 0, 16639), Stretch(source, 15680, 32319));
    EXPECT_EQ(Stretch(big, 16640, 33279), Stretch(source, 15680, 32319));

    const std::string header = TempFolder::Read(D() + "segs.wav").substr(0, kWaveHeaderBytes);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    // Each byte goes through uint8_t first so that values from 0x80 up are not sign-extended, and
    // is widened to 32 bits before the shift.
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(header[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(header[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(header[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(header[at + 3])) << 24;
    };
    EXPECT_EQ(le32(40), 2u * 33280);      // data size
    // The RIFF size leaves out the first 8 bytes of the file, so it is the data size plus 44 - 8 =
    // 36.
    EXPECT_EQ(le32(4), 2u * 33280 + 36);  // RIFF size
    EXPECT_EQ(le32(28), 32000u);          // byte rate
    EXPECT_EQ(header[32], 2);             // block align

    // ti and tf count within the big wave, so the second piece starts at 1.040 where the first
    // ends; orig_ti and orig_tf are the recording's times with the margins included. The row
    // listed as rec appears as rec.wav.
    EXPECT_EQ(TempFolder::Read(D() + "segs.ctr"),
              D() + kHeaderColumns + "\n" +
                  "segs\t0.000\t1.040\tfirst\trec.wav\t0.980\t2.020\t-1\t-1\tsecond\t1.040\t-1\t"
                  "l1\tl2\tl3\tl4\tl5\t\t\n"
                  "segs\t1.040\t2.080\tagain\trec.wav\t0.980\t2.020\t-1\t-1\t\t1.040\t-1\t"
                  "\t\t\t\t\t\t\n");
}

// One job goes through both entry points: BigWavFromList2 must ignore the margins and the pause
// set in it, BigWavFromList1 must apply them.
TEST_F(BigWaveTest, WithoutMarginsAPieceIsTheStretchAndGapsAreSilence) {
    ASSERT_TRUE(MakeTone(D() + "rec.wav", 3, 440));
    // The second row has an empty start, which counts as 0.
    const std::string list = List("segs.txt", D() + "\nrec.wav\t1.00\t2.00\nrec.wav\t\t0.5\n");
    BatchJob job;
    job.list = list;
    job.marginLeft = job.marginRight = 0.5f;
    job.pauseDuration = 0.25f;
    ASSERT_EQ(BigWavFromList2(job), 0);
    const std::vector<int16_t> source = WaveSamples(D() + "rec.wav");
    std::vector<int16_t> expected = Stretch(source, 16000, 31999);
    const std::vector<int16_t> second = Stretch(source, 0, 7999);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(WaveSamples(D() + "segs.wav"), expected);

    ASSERT_EQ(BigWavFromList1(job), 0);  // margins 0.5 s and a pause of 0.25 s
    const std::vector<int16_t> big = WaveSamples(D() + "segs.wav");
    // 1.0 s to 2.0 s widened to 0.5 .. 2.5, a pause, then 0 .. 0.5 widened to
    // -0.5 .. 1.0: its first 0.5 s have no recording before them.
    ASSERT_EQ(big.size(), 32000u + 4000 + 24000 + 4000);  // a pause after every piece
    EXPECT_EQ(Stretch(big, 0, 31999), Stretch(source, 8000, 39999));
    EXPECT_EQ(Stretch(big, 32000, 35999), std::vector<int16_t>(4000, 0));
    const std::vector<std::string> rows = WaveLines(TempFolder::Read(D() + "segs.ctr"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Cells(rows[2])[1], "2.250");  // after the first piece and the pause
    // The start is reported as asked, 0 - 0.5, and not clipped to the beginning of the recording.
    EXPECT_EQ(Cells(rows[2])[5], "-0.500");
}

// The names carry the start times 14:10:00 and 14:15:00, and each recording lasts 300 s, so the
// second begins exactly where the first ends. Different tones make it visible which recording a
// sample came from.
TEST_F(BigWaveTest, NeighbouringRecordingsFillWhatLiesOutsideTheRecording) {
    const std::string first = "20200312-141000-000.wav", second = "20200312-141500-000.wav";
    ASSERT_TRUE(MakeTone(D() + first, 300, 300));
    ASSERT_TRUE(MakeTone(D() + second, 300, 500));
    const std::vector<int16_t> a = WaveSamples(D() + first), b = WaveSamples(D() + second);
    ASSERT_EQ(a.size(), 4800000u);

    // With margins of 5 s, 3 to 4 s becomes -2 to 9 s and reaches back into the earlier recording,
    // while 297 to 298 s becomes 292 to 303 s and runs on into the later one.
    const std::string list =
        List("n.txt", D() + "\n" + second + "\t3\t4\n" + first + "\t297\t298\n");
    ASSERT_EQ(CreateBigWave(list, false, false, 5.0f, 5.0f, 0.0f), 0);
    const std::vector<int16_t> big = WaveSamples(D() + "n.wav");
    ASSERT_EQ(big.size(), 2u * 176000);  // two pieces of 11 s
    // -2 s to 9 s of the later recording: the first 2 s come from the end of
    // the earlier one. The count of samples left to it is truncated (31999);
    // its stretch begins 2 s before its end.
    EXPECT_EQ(Stretch(big, 0, 31998), Stretch(a, 4800000 - 32000, 4800000 - 2));
    // The later recording follows at index 31999, one sample early, and supplies 144001 samples,
    // so the piece still has 31999 + 144001 = 176000.
    EXPECT_EQ(Stretch(big, 31999, 175999), Stretch(b, 0, 144000));
    // 292 s to 303 s of the earlier one: its last 8 s, then 3 s of the later.
    EXPECT_EQ(Stretch(big, 176000, 176000 + 127999), Stretch(a, 4672000, 4799999));
    // 8 s are 128000 samples, so the later recording takes over at 176000 + 128000 = 304000.
    EXPECT_EQ(Stretch(big, 304000, 351999), Stretch(b, 0, 47999));
}

// The first line usually gives the folder. Here it is already a row, so the folder is the current
// one, and the table must hold a header and that one row.
TEST_F(BigWaveTest, FirstLineNamingAWaveIsARowInTheCurrentFolder) {
    ASSERT_TRUE(MakeTone(D() + "a.wav", 1, 440));
    const std::string list = List("l.txt", "a.wav\t0\t0.5\n");
    // Has to be in force before the job runs, as a.wav is listed without a folder.
    CurrentFolder here(D());
    ASSERT_EQ(CreateBigWave(list, false, false, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(WaveSamples(D() + "l.wav"), Stretch(WaveSamples(D() + "a.wav"), 0, 7999));
    EXPECT_EQ(WaveLines(TempFolder::Read(D() + "l.ctr")).size(), 2u);
}

// With no recording to take a rate from, the 1 s piece still comes out as 16000 zero samples and
// the job returns 0. A list that cannot be read is what gives -1.
TEST_F(BigWaveTest, MissingRecordingGivesASilentPieceAndItsRow) {
    const std::string list = List("m.txt", D() + "\ngone-c01.wav\t1.0\t2.0\n");
    ASSERT_EQ(CreateBigWave(list, false, false, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(WaveSamples(D() + "m.wav"), std::vector<int16_t>(16000, 0));
    const std::vector<std::string> rows = WaveLines(TempFolder::Read(D() + "m.ctr"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Cells(rows[1])[4], "gone-c01.wav");
    EXPECT_EQ(CreateBigWave(D() + "none.txt", false, false, 0.0f, 0.0f, 0.0f), -1);
}

// The row names channel 2 of a three-channel recording. Its margins give 0.875 to 2.125 s, and the
// job writes a stereo wave, two tables for the piece and one label table per channel.
TEST_F(BigWaveTest, ContextModeWithTrioListAndChannelLabels) {
    const std::string x = "20200312-141503-250";
    const int tones[3] = {300, 500, 700};
    for (int c = 1; c <= 3; ++c) {
        const std::string ch = x + "-c0" + std::to_string(c);
        ASSERT_TRUE(MakeTone(D() + "20200312/separated/" + ch + ".wav", 3, tones[c - 1]));
        // Of the four labels just the second lies wholly inside 0.875 to 2.125 s: early begins
        // before the piece, across ends after it and late starts after it.
        program.Write("D/20200312/separated/" + ch + ".ctr",
                      "#globaltime\t0\n/x/\tti\ttf\ttext1\n" + ch + "\t0.5\t0.9\tearly" +
                          std::to_string(c) + "\n" + ch + "\t1.2\t1.5\tin" + std::to_string(c) +
                          "\n\n" + ch + "\t1.9\t2.5\tacross" + std::to_string(c) + "\n" + ch +
                          "\t2.6\t2.7\tlate" + std::to_string(c) + "\n");
    }
    // The recording's 14:15:03 falls between 140000 and 150000 on the same date, so the three
    // names belong to channels 1, 2 and 3 in that order.
    program.Write("config/database-trio-wavlist.txt",
                  "# date from to c1 c2 c3\n20200312 140000 150000 alice bob carol\n");
    const std::string list = List("ctx.txt", D() + "\n" + x + "-c02.wav\t1.0\t2.0\tt1\n");
    BatchJob job;
    job.list = list;
    job.marginLeft = job.marginRight = 0.125f;  // held exactly in single precision
    ASSERT_EQ(BigWavFromListContext(job), 0);

    const std::vector<std::string> first = WaveLines(TempFolder::Read(D() + "ctx-context.ctr"));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], D() + kHeaderColumns);
    EXPECT_EQ(first[1], "ctx\t0.000\t1.250\tt1\t" + x +
                            "-c02.wav\t0.875\t2.125\t-1\t-1\t\t1.250\t-1\t"
                            "\t\t\t\t\tbob\tcarol/alice");
    const std::vector<std::string> context1 = WaveLines(TempFolder::Read(D() + "ctx-context1.ctr"));
    ASSERT_EQ(context1.size(), 2u);
    // This table marks the row's own stretch inside the piece: it starts after the 0.125 s margin,
    // and the original times stand as the list wrote them, while dur remains the whole piece.
    EXPECT_EQ(context1[1], "ctx\t0.125\t1.125\tt1\t" + x +
                               "-c02.wav\t1.0\t2.0\t-1\t-1\t\t1.250\t-1\t"
                               "\t\t\t\t\tbob\tcarol/alice");
    // Own channel first, then the two others in turn; labels inside the piece
    // (0.875 .. 2.125 s of the recording), 0.875 s earlier in the big wave.
    const struct {
        const char* file;
        int channel;
        const char* speaker;
    } files[] = {
        {"ctx-c01.ctr", 2, "bob"}, {"ctx-c02.ctr", 3, "carol"}, {"ctx-c03.ctr", 1, "alice"}};
    // The number in the file name is the place in the turn 2, 3, 1, not the channel. The listener
    // cell stays carol/alice in all three.
    for (const auto& f : files) {
        const std::vector<std::string> rows = WaveLines(TempFolder::Read(D() + f.file));
        ASSERT_EQ(rows.size(), 2u) << f.file;
        const std::string c = std::to_string(f.channel);
        // Times are moved by the piece start: 1.2 - 0.875 = 0.325 and 1.5 - 0.875 = 0.625.
        EXPECT_EQ(rows[1], "ctx\t0.325\t0.625\tin" + c + "\t" + x + "-c0" + c +
                               ".wav\t1.2\t1.5\t-1\t-1\t\t1.250\t-1\t\t\t\t\t\t" + f.speaker +
                               "\tcarol/alice")
            << f.file;
    }
    // Stereo: the second channel mixes the two other channels at half gain.
    std::vector<int16_t> left, right;
    StereoSamples(D() + "ctx-context.wav", left, right);
    const std::string sep = D() + "20200312/separated/" + x;
    const std::vector<int16_t> c1 = WaveSamples(sep + "-c01.wav"),
                               c2 = WaveSamples(sep + "-c02.wav"),
                               c3 = WaveSamples(sep + "-c03.wav");
    // 1.25 s at 16 kHz; the piece starts at 0.875 * 16000 = 14000 in each channel's recording.
    ASSERT_EQ(left.size(), 20000u);
    EXPECT_EQ(left, Stretch(c2, 14000, 33999));
    // Each sample is halved before the sum, which keeps it within 16 bits and fixes the rounding:
    // 3 / 2 + 3 / 2 is 2, not 3. The step of 997 spreads 21 checks over the piece.
    for (size_t i = 0; i < left.size(); i += 997)
        EXPECT_EQ(right[i], static_cast<int16_t>(c1[14000 + i] / 2 + c3[14000 + i] / 2)) << i;
}

// The pair list holds two name endings and a speaker for each. A recording's partner is found by
// exchanging its ending for the other, in either direction.
TEST_F(BigWaveTest, StereoPartnerFromThePairList) {
    ASSERT_TRUE(MakeTone(D() + "rec-A.wav", 2, 300));
    ASSERT_TRUE(MakeTone(D() + "rec-B.wav", 2, 800));
    ASSERT_TRUE(MakeTone(D() + "solo-B.wav", 2, 600));
    program.Write("config/database-pair-wavlist.txt", "-A.wav -B.wav spk1 spk2\n");
    const std::string list =
        List("p.txt", D() + "\nrec-A.wav\t0.5\t1.0\nrec-B.wav\t0.5\t1.0\nsolo-B.wav\t0.5\t1.0\n");
    // With both flags set the results are read under the name p-context; the calls with both flags
    // false are checked under the plain list name.
    ASSERT_EQ(CreateBigWave(list, true, true, 0.0f, 0.0f, 0.0f), 0);
    std::vector<int16_t> left, right;
    StereoSamples(D() + "p-context.wav", left, right);
    ASSERT_EQ(left.size(), 3u * 8000);
    const std::vector<int16_t> a = WaveSamples(D() + "rec-A.wav"),
                               b = WaveSamples(D() + "rec-B.wav");
    EXPECT_EQ(Stretch(left, 0, 7999), Stretch(a, 8000, 15999));
    EXPECT_EQ(Stretch(right, 0, 7999), Stretch(b, 8000, 15999));
    // The second row names rec-B.wav, so the channels change places, and the speaker and listener
    // cells with them.
    EXPECT_EQ(Stretch(left, 8000, 15999), Stretch(b, 8000, 15999));
    EXPECT_EQ(Stretch(right, 8000, 15999), Stretch(a, 8000, 15999));
    // solo-A.wav does not exist: a silent second channel and no listener.
    EXPECT_EQ(Stretch(right, 16000, 23999), std::vector<int16_t>(8000, 0));
    const std::vector<std::string> rows = WaveLines(TempFolder::Read(D() + "p-context.ctr"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(Cells(rows[1])[17], "spk1");
    EXPECT_EQ(Cells(rows[1])[18], "spk2");
    EXPECT_EQ(Cells(rows[2])[17], "spk2");
    EXPECT_EQ(Cells(rows[2])[18], "spk1");
    // The speaker comes from the ending -B.wav alone, so it is known even though the partner
    // recording is missing.
    EXPECT_EQ(Cells(rows[3])[17], "spk2");
    EXPECT_EQ(Cells(rows[3])[18], "N/A");
}

// The outer list holds one list path per line, and each inner list gets a wave under its own name.
TEST_F(BigWaveTest, ListOfListsRunsEachList) {
    ASSERT_TRUE(MakeTone(D() + "rec.wav", 2, 440));
    const std::string one = List("one.txt", D() + "\nrec.wav\t0\t1\n");
    const std::string two = List("two.txt", D() + "\nrec.wav\t1\t2\n");
    BatchJob job;
    job.list = List("all-list.txt", one + "\n" + two + "\n");
    std::vector<int> seen;
    // Progress counts lists from 1; the second argument is not checked here.
    job.progress = [&](int n, int) { seen.push_back(n); };
    ASSERT_EQ(BigWavFilesFromLists(job), 0);
    EXPECT_EQ(WaveSamples(D() + "one.wav").size(), 16000u);
    EXPECT_EQ(WaveSamples(D() + "two.wav").size(), 16000u);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    job.list = D() + "none-list.txt";
    EXPECT_EQ(BigWavFilesFromLists(job), -1);
}

}  // namespace
}  // namespace kelvora
