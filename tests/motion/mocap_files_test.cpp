#include "motion/mocap_files.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "motion/motion_record.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

constexpr int kMocapFrames = 100;  // 1 s of 10 ms frames

// A ".trc" file with the rate and declared frame count on line 3 and the given rows.
std::string Trc(int rate, int frames, const std::string& rows) {
    return "PathFileType\t4\t(X/Y/Z)\tx.trc\nDataRate\tCameraRate\tNumFrames\n" +
           std::to_string(rate) + "\t" + std::to_string(rate) + "\t" + std::to_string(frames) +
           "\t15\tmm\nFrame#\tTime\tM1\n\t\tX1\tY1\tZ1\n\n" + rows;
}

// MocapRow i: frame number, time, then 15 markers whose x is i + marker, y 2i, z -i.
std::string MocapRow(int i) {
    std::string row = std::to_string(i + 1) + "\t" + std::to_string(i / 60.0);
    for (int marker = 0; marker < 15; ++marker)
        row += "\t" + std::to_string(i + marker) + "\t" + std::to_string(2 * i) + "\t" +
               std::to_string(-i);
    return row + "\n";
}

class MocapFiles : public ::testing::Test {
  protected:
    void SetUp() override { kelvora::testing::PrepareMotionRecord(rec, kMocapFrames); }
    void TearDown() override { kelvora::testing::ReleaseMotionRecord(rec); }
    FeatExtr& rec = myFeatExtr[0];
    TempFolder tmp;
};

TEST_F(MocapFiles, MarkersGoToTwoGroupsOfSevenCentredOnTheirMeans) {
    std::string rows;
    for (int i = 0; i < 3; ++i) rows += MocapRow(i);
    ReadTrcFile(rec, tmp.Write("m ö.trc", Trc(60, 3, rows)));
    const MotionTracks& m = rec.motion;
    EXPECT_EQ(m.motionKind, 1);
    EXPECT_EQ(m.motionFrameRate, 60);
    // Means over the three rows: x = 1 + marker, y = 2, z = -1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(m.markerX[0][i], i - 1.0f);
        EXPECT_FLOAT_EQ(m.markerY[0][i], 2.0f * i - 2.0f);
        EXPECT_FLOAT_EQ(m.markerZ[0][i], 1.0f - i);
        EXPECT_FLOAT_EQ(m.markerX[6][i], i - 1.0f);   // marker 6, last of group 0
        EXPECT_FLOAT_EQ(m.markerX[10][i], i - 1.0f);  // marker 7, first of group 1
        EXPECT_FLOAT_EQ(m.markerX[16][i], i - 1.0f);  // marker 13
    }
    // Marker 14 is parsed and dropped; slots 7..9 of each group stay empty.
    EXPECT_FLOAT_EQ(m.markerX[7][0], -10000.0f);
    EXPECT_FLOAT_EQ(m.markerX[17][0], -10000.0f);
    EXPECT_FLOAT_EQ(m.markerX[0][3], -10000.0f);
    EXPECT_GE(m.markerX[0].size(), static_cast<size_t>(kMocapFrames + 20));
}

TEST_F(MocapFiles, AnEmptyCoordinateRepeatsThePreviousValue) {
    // Marker 0 only: x 4, then empty (keeps 4), then 10; y empty first (0).
    const std::string rows = "1\t0\t4\t\t1\n2\t0\t\t6\t1\n3\t0\t10\t6\t1\n";
    ReadTrcFile(rec, tmp.Write("m.trc", Trc(60, 3, rows)));
    const MotionTracks& m = rec.motion;
    EXPECT_FLOAT_EQ(m.markerX[0][0], 4.0f - 6.0f);
    EXPECT_FLOAT_EQ(m.markerX[0][1], 4.0f - 6.0f);
    EXPECT_FLOAT_EQ(m.markerX[0][2], 10.0f - 6.0f);
    EXPECT_FLOAT_EQ(m.markerY[0][0], 0.0f - 4.0f);
    EXPECT_FLOAT_EQ(m.markerY[0][1], 6.0f - 4.0f);
    EXPECT_FLOAT_EQ(m.markerX[3][0], 0.0f);  // a marker the rows never name
}

TEST_F(MocapFiles, RowsStopAtTheRecordingsLength) {
    std::string rows;
    for (int i = 0; i < 50; ++i) rows += MocapRow(i);
    // 10 rows a second over a 1 s recording: rows 0..10; the file declares 1000.
    ReadTrcFile(rec, tmp.Write("m.trc", Trc(10, 1000, rows)));
    EXPECT_FLOAT_EQ(rec.motion.markerX[0][10], 5.0f);
    EXPECT_FLOAT_EQ(rec.motion.markerX[0][11], -10000.0f);
    // The declared count bounds the rows too.
    ReadTrcFile(rec, tmp.Write("m.trc", Trc(10, 3, rows)));
    EXPECT_FLOAT_EQ(rec.motion.markerX[0][2], 1.0f);
    EXPECT_FLOAT_EQ(rec.motion.markerX[0][3], -10000.0f);
}

TEST_F(MocapFiles, AMissingFileChangesNothing) {
    ReadTrcFile(rec, tmp / "none.trc");
    EXPECT_EQ(rec.motion.motionKind, 0);
    EXPECT_TRUE(rec.motion.markerX[0].empty());
}

}  // namespace
}  // namespace kelvora
