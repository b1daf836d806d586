/*
 * Checks how text files of rotation angles are read into the motion tracks of a record, and what
 * is then derived from them: differences over time, the two auxiliary values, label summaries and
 * the sign change of the second angle. Most tests write a few lines to a temporary file, run the
 * reader and compare the stored integers; the label test fills the tracks directly. Angles are
 * kept in tenths, and -10000 stands for a missing value throughout. The record is a global one, so
 * the fixture prepares it before each test and releases it afterwards.
 */
#include "motion/rotation_angles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "motion/motion_record.h"
#include "speechfiles/label_tier.h"
#include "support/motion_entries.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

constexpr int kRotationFrames = 100;

class RotationAngles : public ::testing::Test {
  protected:
    void SetUp() override { kelvora::testing::PrepareMotionRecord(rec, kRotationFrames); }
    void TearDown() override {
        kelvora::testing::ReleaseMotionRecord(rec);
        tier.Free();
    }
    int Angle(int a, int row, int i) { return At(rec.motion.angleTracks[a], row, i); }
    int Aux1(int row, int i) { return At(rec.motion.angleAux1, row, i); }
    int Aux2(int row, int i) { return At(rec.motion.angleAux2, row, i); }
    int Delta(int a, int row, int i) { return At(rec.motion.angleDeltaTracks[a], row, i); }
    int At(const std::vector<FrameTrack>& group, int row, int i) const {
        return kelvora::testing::MotionAt(rec.motion, group, row, i);
    }
    // Data lines start after three header lines: the first gives the frame rate and the kind (100
    // and 2 by default), the other two are passed over. Returns the path that the readers take.
    std::string Write(const std::string& name, const std::vector<std::string>& lines,
                      const std::string& header = "100 2\nskipped\nskipped\n") {
        std::string text = header;
        for (const std::string& l : lines) text += l + "\n";
        return tmp.Write(name, text);
    }
    // Times are start and end in seconds; the tier is allocated for 16 labels, so a test must not
    // pass more.
    void Labels(const std::vector<std::pair<float, float>>& times) {
        tier.Allocate(16);
        tier.nLabels = static_cast<int>(times.size());
        for (size_t k = 0; k < times.size(); ++k) {
            tier.ti[k] = times[k].first;
            tier.tf[k] = times[k].second;
        }
    }
    std::string Label(int k, int column) { return tier.labelColumns[k][column]; }

    FeatExtr& rec = myFeatExtr[0];
    LabelTier tier;
    TempFolder tmp;
};

TEST_F(RotationAngles, AFrameLineStoresTenthsAndTheAuxiliaryValues) {
    ASSERT_EQ(ReadRotationAngleFile(rec, 0, Write("a-ang.txt", {"0.0 12.3 -4.5 NaN 0.5 0.25"})), 0);
    EXPECT_EQ(Angle(0, 0, 0), 123);
    EXPECT_EQ(Angle(1, 0, 0), -45);
    EXPECT_EQ(Angle(2, 0, 0), -10000);
    // The fifth value 0.5 gives 135, and in the next test 0 gives 100 and 0.1 gives 107, which
    // fits 100 + 70 x. The sixth is kept in hundredths: 0.25 is 25.
    EXPECT_EQ(Aux1(0, 0), 135);
    EXPECT_EQ(Aux2(0, 0), 25);
    EXPECT_EQ(rec.motion.motionFrameRate, 100);
    EXPECT_EQ(rec.motion.motionKind, 2);
}

TEST_F(RotationAngles, MissingAndMarkedValues) {
    struct Case {
        const char* line;
        int angle0, aux1, aux2;
    };
    // Tabs and spaces both separate fields. Absent angles and an absent fifth value read as 0, but
    // an absent sixth value is missing; -1000.0 and NaN mark a missing value explicitly.
    const Case cases[] = {
        {"0\t1.0\t2.0\t3.0\t0.1", 10, 107, -10000},  // no sixth value
        {"0 1.0 2.0", 10, 100, -10000},              // a missing fifth value reads as 0
        {"0 -1000.0 2 3 -1000.0 nan", -10000, -10000, -10000},
        {"0", 0, 100, -10000},
    };
    for (const Case& c : cases) {
        ReadRotationAngleFile(rec, 1, Write("a-ang.txt", {c.line}));
        EXPECT_EQ(Angle(0, 1, 0), c.angle0) << c.line;
        EXPECT_EQ(Aux1(1, 0), c.aux1) << c.line;
        EXPECT_EQ(Aux2(1, 0), c.aux2) << c.line;
    }
}

TEST_F(RotationAngles, Aux2IsCentredAndDifferencesSpanFourFrames) {
    const std::vector<std::string> lines = {"0 0.0 0 0 0 0.10", "0 1.0 0 0 0 0.20",
                                            "0 2.0 0 0 0 0.30", "0 3.0 0 0 0 0.40",
                                            "0 4.0 0 0 0 0.50", "0 5.5 0 0 0 NaN"};
    ReadRotationAngleFile(rec, 0, Write("a-ang.txt", lines));
    // Mean of frames 2..3: (30 + 40) / 2 = 35.
    const int expected[] = {-25, -15, -5, 5, 15, -10000};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Aux2(0, i), expected[i]) << i;
    // A difference is the angle two frames later minus the angle two frames earlier: 40 - 0 at
    // frame 2, 55 - 10 at frame 3. Frames 1 and 4 lack one of the two neighbours.
    EXPECT_EQ(Delta(0, 0, 2), 40);
    EXPECT_EQ(Delta(0, 0, 3), 45);
    EXPECT_EQ(Delta(0, 0, 1), -10000);
    EXPECT_EQ(Delta(0, 0, 4), -10000);
}

TEST_F(RotationAngles, FramesStopAtTheSignalsEnd) {
    std::vector<std::string> lines(kRotationFrames + 30, "0 1.0 2.0 3.0 0 0");
    ReadRotationAngleFile(rec, 0, Write("a-ang.txt", lines));
    EXPECT_EQ(Angle(0, 0, kRotationFrames - 1), 10);
    EXPECT_EQ(Angle(0, 0, kRotationFrames), -10000);
    EXPECT_EQ(ReadRotationAngleFile(rec, 0, tmp / "none-ang.txt"), -1);
}

TEST_F(RotationAngles, ASegmentFilesLinesArePastedAtTheStartFrame) {
    std::vector<std::string> lines;
    for (int r = 0; r < 20; ++r) lines.push_back("0 " + std::to_string(r) + " 0 0 0 0");
    ASSERT_EQ(ReadSegmentAngleFile(rec, 2, 9, 40, Write("s-body-ang.txt", lines)), 0);
    EXPECT_EQ(Angle(0, 0, 39), -10000);
    EXPECT_EQ(Angle(0, 0, 40), 20);
    EXPECT_EQ(Angle(0, 0, 47), 90);
    EXPECT_EQ(Angle(0, 0, 48), -10000);
    EXPECT_EQ(Delta(0, 0, 44 - 2), 40);  // frames 44 and 40
    EXPECT_EQ(Delta(0, 0, 46 - 2), 40);
    EXPECT_EQ(Delta(0, 0, 47 - 2), -10000);  // up to frame 40 + 7 - 1 only
}

TEST_F(RotationAngles, BodyAngleNames) {
    EXPECT_TRUE(IsBodyAngleFile("/d-ang/x-bodyang.txt"));
    EXPECT_TRUE(IsBodyAngleFile("x-body-ang.txt"));
    EXPECT_FALSE(IsBodyAngleFile("x-ang.txt"));
    EXPECT_FALSE(IsBodyAngleFile("x-bodyang.txt.bak"));
}

TEST_F(RotationAngles, ChangeAndRangeSummariesStopAtALabelBeyondTheSignal) {
    for (int i = 0; i < kRotationFrames + 20; ++i) {
        kelvora::testing::MotionEntry(rec.motion, rec.motion.angleTracks[1], 0, i) =
            static_cast<int16_t>(i % 10 == 7 ? -10000 : 10 * i);
        kelvora::testing::MotionEntry(rec.motion, rec.motion.angleTracks[0], 0, i) =
            static_cast<int16_t>(-5 * i);
    }
    // At 100 frames a second the first label runs from frame 0 to 5: the second angle changes by
    // 50 tenths (column 3), the first by -25 (column 4).
    Labels({{0.0f, 0.05f}, {0.025f, 0.075f}, {0.5f, 1.2f}, {0.1f, 0.2f}});
    AngleChangeToLabels(rec, tier, 0);
    EXPECT_EQ(Label(0, 3), "5.0");
    EXPECT_EQ(Label(0, 4), "-2.5");
    EXPECT_EQ(Label(1, 3), "-10000");  // frame 7 is missing
    EXPECT_EQ(Label(2, 3), "");        // ends beyond the signal: the scan stops
    EXPECT_EQ(Label(3, 3), "");
    // The range is largest minus smallest value, without the end frame: 40 - 0 for the first
    // label, 60 - 20 for the second, which therefore does not meet the gap at frame 7.
    AngleRangeToLabels(rec, tier, 0);
    EXPECT_EQ(Label(0, 3), "4.0");  // frames 0..4
    EXPECT_EQ(Label(1, 3), "4.0");  // frames 2..6
    EXPECT_EQ(Label(2, 3), "");
    Labels({{0.07f, 0.08f}});
    AngleRangeToLabels(rec, tier, 0);
    EXPECT_EQ(Label(0, 3), "-10000");
}

TEST_F(RotationAngles, InvertingTwiceRestoresTheSecondAngle) {
    ReadRotationAngleFile(rec, 0, Write("a-ang.txt", {"0 1 2.5 3", "0 1 NaN 3", "0 1 -4 3"}));
    InvertSecondAngle(rec, 0);
    EXPECT_EQ(Angle(1, 0, 0), -25);
    // The missing mark is left alone; with its sign changed it would pass for a real angle of 1000
    // degrees.
    EXPECT_EQ(Angle(1, 0, 1), -10000);
    EXPECT_EQ(Angle(1, 0, 2), 40);
    EXPECT_EQ(Angle(0, 0, 0), 10);
    InvertSecondAngle(rec, 0);
    EXPECT_EQ(Angle(1, 0, 0), 25);
    EXPECT_EQ(Angle(1, 0, 1), -10000);
    EXPECT_EQ(Angle(1, 0, 2), -40);
}

}  // namespace
}  // namespace kelvora
