/*
 * Checks how segments named in a list file are cut from wave files and joined into one record,
 * with a label row written per joined segment. Small waves and a list are made in a temporary
 * folder, the join runs, and then the record's samples and the rows of the .ctr file beside the
 * list are compared with the source arrays. Frames are 160 samples at 16 kHz, so 10 ms each.
 */
#include "analysis/files/wave_list_joining.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/new_record.h"
#include "speechfiles/wave_file.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

// Values run from 1 to 30000 for a non-negative scale: they fit 16 bits and are never 0, so copied
// samples can't pass for silence.
std::vector<int16_t> SampleRamp(int n, int scale) {
    std::vector<int16_t> x(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<int16_t>((i * scale) % 30000 + 1);
    return x;
}

std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The frame that starts exactly at the end time is left out: 1.2 s is frame 120, so the last is
// 119. An end inside a frame keeps it: 0.205 s lies in frame 20.
TEST(WaveListJoining, UtteranceEndingOnAFrameBoundaryLosesItsLastFrame) {
    const struct {
        double start, end;
        int first, last;
    } cases[] = {{0.5, 1.2, 50, 119}, {0.0, 0.1, 0, 9}, {0.1, 0.205, 10, 20}, {0.0, 0.0049, 0, 0}};
    for (const auto& c : cases) {
        int first = -1, last = -1;
        UtteranceFrames(c.start, c.end, 16000.0, 160, first, last);
        EXPECT_EQ(first, c.first) << c.start << " " << c.end;
        EXPECT_EQ(last, c.last) << c.start << " " << c.end;
    }
}

TEST(WaveListJoining, JoinsMonoStereoHeaderlessAndMissingWavesWithOneRowEach) {
    testing::TempFolder tmp;
    std::vector<int16_t> mono = SampleRamp(32000, 3), left = SampleRamp(8000, 5), right(8000, -7),
                         raw = SampleRamp(8000, 11);
    ASSERT_EQ(WriteMonoWave(tmp.Path() + "a.wav", mono.data(), mono.size(), 16000), 0);
    std::vector<int16_t> interleave;
    ASSERT_EQ(WriteStereoWave(tmp.Path() + "b.wav", left.data(), right.data(), left.size(), 16000,
                              interleave),
              0);
    ASSERT_EQ(
        WriteRawBigEndian(raw.data(), raw.size(), std::fopen((tmp.Path() + "c.wav").c_str(), "wb")),
        0);
    std::string list = tmp.Write("list.txt", tmp.Path() +
                                                 "\n"
                                                 "a 0.5 1.2 greeting -100 -100 x1\n"
                                                 "a 1.0 1.0 empty\n"
                                                 "a -0.5 0.2 negative\n"
                                                 "b 0.0 0.1 stereo\n"
                                                 "c 0.1 0.2 raw 0.12 0.15\n"
                                                 "d 0.0 0.05\n");
    auto rec = testing::NewRecord(100, 1);
    ASSERT_EQ(OpenWavesFromList(*rec, list), 0);
    // The empty and the negative entry add nothing; the missing wave d still takes its 5 frames.
    EXPECT_EQ(rec->nframes, 70 + 10 + 10 + 5);
    EXPECT_EQ(rec->nstotal, 160 * rec->nframes);
    EXPECT_EQ(rec->wavBase, "d");
    const int16_t* s = rec->samples.data();
    for (int i = 0; i < 70 * 160; ++i) ASSERT_EQ(s[i], mono[8000 + i]) << i;
    // Stereo gives its left channel only; any share of the constant -7 on the right would show
    // here.
    for (int i = 0; i < 1600; ++i) ASSERT_EQ(s[11200 + i], left[i]) << i;
    for (int i = 0; i < 1600; ++i) ASSERT_EQ(s[12800 + i], raw[1600 + i]) << i;
    for (int i = 14400; i < 15200; ++i) ASSERT_EQ(s[i], 0) << i;

    std::vector<std::string> rows = FileLines(tmp.Path() + "list.ctr");
    ASSERT_EQ(rows.size(), 4u);
    // The -100 marks give way to the starts of the segment's first and last frames, 0.000 and
    // 0.690.
    EXPECT_EQ(rows[0], "list\t0.000\t0.700\tgreeting\ta\t0.500\t1.200\t0.000\t0.690\tx1\t1");
    EXPECT_EQ(rows[1], "list\t0.700\t0.800\tstereo\tb\t0.000\t0.100\t0.700\t0.790\t\t2");
    // Inner times move with the segment: 0.12 - 0.10 + 0.80 = 0.820, and the end 0.15 becomes its
    // last frame's start, 0.840. The closing number counts joined segments, not list lines.
    EXPECT_EQ(rows[2], "list\t0.800\t0.900\traw\tc\t0.100\t0.200\t0.820\t0.840\t\t3");
    EXPECT_EQ(rows[3], "list\t0.900\t0.950\t\td\t0.000\t0.050\t0.900\t0.940\t\t4");
}

TEST(WaveListJoining, MissingListLeavesTheRecordUnchanged) {
    testing::TempFolder tmp;
    auto rec = testing::NewRecord(100, 1);
    rec->samples[5] = 123;
    EXPECT_EQ(OpenWavesFromList(*rec, tmp.Path() + "none.txt"), -1);
    EXPECT_EQ(rec->nstotal, 100);
    EXPECT_EQ(rec->samples[5], 123);
}

}  // namespace
}  // namespace kelvora
