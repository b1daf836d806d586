/*
 * Tests how three kinds of text files fill the lip height and lip shape tracks of a record, and
 * how the height goes on to the mouth actuator of some robots. The file's name selects the kind.
 * Motion capture and face tracker files begin with a line that gives their start, while formant
 * files have one line per frame from frame 0. A height of -1 stands for no value, and measured
 * shapes are stored with 127 added. Tests that need earlier track values to survive call Preset
 * before reading.
 */
#include "motion/lip_motion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "motion/motion_record.h"
#include "motion/robot_type.h"
#include "support/motion_entries.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

constexpr int kLipFrames = 200;

// A motion-capture line whose first marker pair lies `height` / 10 apart along
// x and whose second pair lies `shape` / 10 apart along y.
std::string MocapLine(double height, double shape) {
    std::string line;
    // Token 23 is an x of the first marker pair and token 30 a y of the second. The other
    // coordinates are 0, so each distance is that single value: a height of 50 is written as 5.0
    // and read back as 50.
    for (int t = 0; t < 32; ++t) {
        double v = 0.0;
        if (t == 23) v = height / 10.0;
        if (t == 30) v = shape / 10.0;
        line += std::to_string(v) + "\t";
    }
    return line;
}

std::string Repeat(const std::string& line, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += line + "\n";
    return text;
}

class LipMotion : public ::testing::Test {
  protected:
    void SetUp() override { kelvora::testing::PrepareMotionRecord(rec, kLipFrames); }
    void TearDown() override { kelvora::testing::ReleaseMotionRecord(rec); }
    // Presets both lip tracks and keeps them (the record's features count as valid).
    void Preset(int height, int shape) {
        // Without this state the values set below would not be kept when a file is read.
        rec.options.f0candState = 1;
        for (int i = 0; i < kLipFrames; ++i) {
            Height(i) = static_cast<int16_t>(height);
            Shape(i) = static_cast<int16_t>(shape);
        }
    }
    int16_t& Height(int i) { return rec.motion.lipTracks[0][i]; }
    int16_t& Shape(int i) { return rec.motion.lipTracks[1][i]; }
    void Read(const std::string& name, const std::string& text) {
        ReadLipMotionFile(rec, tmp.Write(name, text));
    }

    FeatExtr& rec = myFeatExtr[0];
    TempFolder tmp;
};

TEST_F(LipMotion, TheKindComesFromTheNamesLastDash) {
    EXPECT_EQ(LipFileKindOf("/a-b/rec-1-mocap.txt"), LipFileKind::kMotionCapture);
    EXPECT_EQ(LipFileKindOf("rec-formant.txt"), LipFileKind::kFormant);
    EXPECT_EQ(LipFileKindOf("d.x/rec-faceapi.txt"), LipFileKind::kFaceTracker);
    EXPECT_EQ(LipFileKindOf("rec-mocap.txt.bak"), LipFileKind::kOther);
    EXPECT_EQ(LipFileKindOf("recmocap.txt"), LipFileKind::kOther);
}

TEST_F(LipMotion, MotionCaptureStartSetsEarlierFramesToMinusOne) {
    // A start of 500 ms is frame 50, and each of the ten lines fills one frame, so frames 50 to 59
    // have values.
    Read("r-mocap.txt", "500\t1.0\t0.0\t1.0\t0.0\n" + Repeat(MocapLine(50, 60), 10));
    for (int i = 0; i < 50; ++i) ASSERT_EQ(Height(i), -1) << i;
    EXPECT_EQ(Height(50), 50);  // markers (0,0,0) and (5,0,0)
    EXPECT_EQ(Shape(50), 60 + 127);
    EXPECT_EQ(Height(59), 50);
    EXPECT_EQ(Height(60), -1);  // after the last line read
    EXPECT_EQ(Shape(kLipFrames - 1), -1);
}

TEST_F(LipMotion, NegativeStartsSkipLines) {
    Read("r-mocap.txt",
         "-500\t1\t0\t1\t0\n" + Repeat(MocapLine(20, 20), 50) + Repeat(MocapLine(70, 20), 10));
    EXPECT_EQ(Height(0), 70);
    EXPECT_EQ(Height(10), -1);

    Preset(-1, 0);
    Read("r-faceapi.txt",
         "-300\t1\t0\t1\t0\n" + Repeat("0\tstart", 10) + "1000\t0.5\t0.3\n1100\t0.5\t0.3\n");
    // 1100 lies 100 ms after the first data line at 1000, which makes it frame 10.
    EXPECT_EQ(Height(10), 50);  // the start came from the first data line, not the skipped lines
    EXPECT_EQ(Shape(10), 30 + 127);
}

TEST_F(LipMotion, FaceTrackerStartBlanksThroughItsOwnFrame) {
    Preset(77, 0);
    // The start line at 0 puts the time base at 66 ms, so 466 is frame 40 and 566 is frame 50. The
    // preset 77 tells the frames that were blanked from those left alone.
    Read("r-faceapi.txt",
         "300\t1\t0\t1\t0\nskipped line\n0\tstart\n466\t0.5\t0.3\n566\t0.5\t0.3\n");
    for (int i = 0; i <= 30; ++i) ASSERT_EQ(Height(i), -1) << i;
    // Not written: the first data line belongs to frame 40 and writes nothing.
    EXPECT_EQ(Height(31), 77);
    EXPECT_EQ(Height(33), 77);
    EXPECT_EQ(Height(47), 50);  // frames 41..50 from the second line
    EXPECT_EQ(Height(50), 50);
    EXPECT_EQ(Height(51), -1);
}

TEST_F(LipMotion, FaceTrackerLinesFillFromTheMidpoint) {
    Preset(-1, 5);
    Read("r-faceapi.txt",
         "0\t1\t0\t1\t0\nskipped\n1066\tstart\n1566\t-0.01\t0.2\n1666\t0.5\t0.3\n1700\tstop\n");
    // 1566 ms is frame 43 of a start at 1132 ms: it writes nothing.
    EXPECT_EQ(Height(43), -1);
    // The 127 is added to the preset shape as well, although no line wrote to this frame.
    EXPECT_EQ(Shape(43), 5 + 127);
    // 1666 ms is frame 53: 44..47 repeat the last value, 48..53 take the new one.
    for (int i = 44; i <= 47; ++i) {
        EXPECT_EQ(Height(i), -1) << i;
        EXPECT_EQ(Shape(i), 20 + 127) << i;
    }
    for (int i = 48; i <= 53; ++i) {
        EXPECT_EQ(Height(i), 50) << i;
        EXPECT_EQ(Shape(i), 30 + 127) << i;
    }
    EXPECT_EQ(Height(54), -1);
}

TEST_F(LipMotion, FormantTokensGiveHeightAndShape) {
    // Token 5, counted from 0, gives the height, 1000 / 1000 x 255 = 255, and token 6 gives the
    // shape.
    Read("r-formant.txt", Repeat("0\t0\t0\t0\t0\t1000\t500", 20));
    EXPECT_EQ(Height(0), 255);
    EXPECT_EQ(Shape(0), 190);
    EXPECT_EQ(Height(19), 255);
    EXPECT_EQ(Height(20), -1);
}

TEST_F(LipMotion, FormantHeightsAreMeansOfTheNextNineFramesAboveZero) {
    std::string text = "0\t0\t0\t0\t0\t1000\t0\n0\t0\t0\t0\t0\t0\t0\n0\t0\t0\t0\t0\t200\t0\n";
    text += Repeat("0\t0\t0\t0\t0\t0\t0", 17);
    Read("r-formant.txt", text);
    // Frames at zero are left out of both the sum and the divisor: 1000 gives 255 and 200 gives
    // 51, so the mean is 306 / 2 = 153. Frame 3 has nothing above zero ahead of it and stays 0.
    EXPECT_EQ(Height(0), (255 + 51) / 2);
    EXPECT_EQ(Height(1), 51);
    EXPECT_EQ(Height(2), 51);
    EXPECT_EQ(Height(3), 0);
}

TEST_F(LipMotion, MeasuredLipsAreSmoothedOverSevenFrames) {
    std::string text = "0\t1\t0\t1\t0\n";
    for (int h : {10, 10, 10, 50, 10, 10, 10, 10, 10, 10}) text += MocapLine(h, h) + "\n";
    Read("r-mocap.txt", text);
    EXPECT_EQ(Height(3), 20);  // frames 3..6 only at the first smoothed frame
    EXPECT_EQ(Shape(3), (177 + 3 * 137) / 4);
    EXPECT_EQ(Height(4), 110 / 7);  // frame 3 as read
    // Smoothed values come into play one frame late. Frame 5 covers frames 2 to 8, with frame 3
    // already at 20 but frame 4 still at 10 as read: 20 + 6 x 10 = 80. With frame 4 at its
    // smoothed 15 the sum would be 85 and the result 12 in place of 11.
    EXPECT_EQ(Height(5), 80 / 7);   // frame 3 as smoothed
    EXPECT_EQ(Height(6), 10);       // beyond count - 5
}

TEST_F(LipMotion, LostMarkersGiveMinusOne) {
    std::string lost = MocapLine(50, 60);
    Read("r-mocap.txt", "0\t1\t0\t1\t0\n9999999\t" + lost.substr(lost.find('\t') + 1) + "\n");
    EXPECT_EQ(Height(0), 50);  // token 0 is not a marker of the lip pairs
    std::vector<std::string> cells(32, "0");
    // One lost coordinate in each pair is enough to lose its distance. The shape then is a plain
    // -1, without the 127 added.
    cells[20] = "9999999";
    cells[29] = "9999999";
    std::string line;
    for (const std::string& c : cells) line += c + "\t";
    Read("r-mocap.txt", "0\t1\t0\t1\t0\n" + line + "\n");
    EXPECT_EQ(Height(0), -1);
    EXPECT_EQ(Shape(0), -1);
}

TEST_F(LipMotion, TheLipHeightGoesToTheMouthActuatorLimitedByMaxLipHeight) {
    struct Case {
        int type, actuator;
    };
    rec.options.lipsync.maxLipHeight = 200;
    for (const Case c :
         {Case{kRobotPendrock, 3}, Case{kRobotAndroid, 5}, Case{kRobotHalvinexJ4, 4}}) {
        rec.robotType = c.type;
        // 902 / 1000 x 255 = 230.01
        Read("r-formant.txt",
             Repeat("0\t0\t0\t0\t0\t902\t0", 12) + Repeat("0\t0\t0\t0\t0\t400\t0", 12));
        EXPECT_EQ(rec.motion.motiontracks[c.actuator][0], 200) << c.type;
        EXPECT_EQ(rec.motion.motiontracks[c.actuator][23], 102) << c.type;
    }
    rec.robotType = kRobotTomsa;
    // The robots above left values in these tracks, so they are set up again before checking that
    // this type gets no lip height at all.
    ResizeMotionArrays(rec, kLipFrames);
    Read("r-formant.txt", Repeat("0\t0\t0\t0\t0\t902\t0", 12));
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ(kelvora::testing::MotionAt(rec.motion, rec.motion.motiontracks, k, 0), -10000)
            << k;
}

TEST_F(LipMotion, OtherNamesOnlyCountFramesAndMissingFilesChangeNothing) {
    Preset(40, 0);
    ReadLipMotionFile(rec, tmp / "missing-mocap.txt");
    EXPECT_EQ(Height(0), 40);
    // Five lines cover frames 0 to 4, which keep the preset 40. From frame 5 on the height is set
    // to -1 as after any file that ends early.
    Read("r-other.txt", Repeat("1\t2\t3\t4\t5\t6\t7", 5));
    EXPECT_EQ(Height(4), 40);
    EXPECT_EQ(Height(5), -1);
}

}  // namespace
}  // namespace kelvora
