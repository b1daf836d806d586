/*
 * Tests how CSV rows of body angles and joints become SkeletonFrame entries of myAudioTracker, how
 * a device's file is located, and how later files of the same recording are followed. The fixture
 * describes a 120 s recording that starts at noon in Tokyo, with its files in a temporary folder.
 * A device is prepared before anything is read into it, since reading adds to that device's frames
 * and count. Centring then works on the frames already stored.
 */
#include "motion/face_body_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;
using kelvora::testing::TimeZone;

constexpr long long kNoon = 1704164400;  // 2024-01-02 12:00:00 in Tokyo

// A row of the tracker: seconds, milliseconds field, body index, the six
// angle columns (degrees) and joint k at (k, -k, 2k) mm; `lastZ` false
// leaves joint 24's z empty.
std::string Row(long long seconds, const std::string& ms, const std::string& body,
                const double (&angles)[6], bool lastZ = true) {
    // Nine columns come before the angles, so the angles fill columns 10 to 15 counted from 1, and
    // joint 0 starts at column 16.
    std::string row = std::to_string(seconds) + " x," + ms + ",c," + body + ",5,6,7,8,9";
    for (double a : angles) row += "," + std::to_string(a);
    for (int k = 0; k < 25; ++k) {
        // Joints are written in metres: joint 7 has x 0.007, which is expected back as 7 mm.
        row += "," + std::to_string(k / 1000.0) + "," + std::to_string(-k / 1000.0) + ",";
        if (k < 24 || lastZ) row += std::to_string(2 * k / 1000.0);
    }
    return row + "\n";
}

class FaceBodyFiles : public ::testing::Test {
  protected:
    // File names are built from local time, so the zone is fixed; kNoon reads as 12:00:00 only
    // nine hours ahead of UTC.
    FaceBodyFiles() : tz_("Asia/Tokyo") {}
    void SetUp() override {
        myAudioTracker.Construct();
        FeatExtr& rec = myFeatExtr[0];
        rec.sampfreq = 16000.0f;
        rec.frameshift = 160;
        // This length has to agree with the 120 s that SetStart adds to get dataEndTime.
        rec.nstotal = 120 * 16000;  // 120 s
        SetStart(kNoon);
    }
    void TearDown() override { myAudioTracker.Destroy(); }
    static void SetStart(long long start) {
        AudioTracker& t = *myAudioTracker;
        t.recordingStartTime = start;
        t.recordingStartMs = 0;
        t.dataEndTime = static_cast<double>(start) + 120.0;
    }
    static const SkeletonFrame& Frame(int d, int i) { return myAudioTracker->skeletonFrames[d][i]; }
    static int Count(int d) { return myAudioTracker->skeletonFrameCount[d]; }

    TimeZone tz_;
    TempFolder tmp_;
};

TEST_F(FaceBodyFiles, ColumnsLandAsTabled) {
    const double angles[6] = {1.5, 2.5, -3.25, 4.0, 5.0, 6.0};
    // The second row takes an entry without being counted, so three rows leave a count of 2 and
    // the third row lands in entry 1.
    const std::string path = tmp_.Write(
        "f.csv", "header\n" + Row(kNoon + 1, "12:00:01 (123 ms)", "3", angles) +
                     Row(kNoon + 2, "250", "", angles, false) + Row(kNoon + 3, "99", "4", angles));
    PrepareSkeletonDevice(0, false);
    EXPECT_EQ(Frame(0, 0).leftHandReliability[20], -10000);
    ASSERT_EQ(ReadFaceBodyMotionFile(path, 0), 0);
    ASSERT_EQ(Count(0), 2);
    const SkeletonFrame& f = Frame(0, 0);
    EXPECT_EQ(f.seconds, kNoon + 1);
    EXPECT_EQ(f.ms, 123);  // characters 11 to 13 of a field longer than 13
    EXPECT_EQ(f.humanIndex, 3);
    // Columns 10..15 go to angles 4, 5, 3, 1, 2, 0.
    EXPECT_EQ(f.angles[4], 15);
    EXPECT_EQ(f.angles[5], 25);
    // Angles are stored in tenths of a degree, cut toward zero: -3.25 x 10 = -32.5 becomes -32,
    // where rounding down would give -33.
    EXPECT_EQ(f.angles[3], -32);
    EXPECT_EQ(f.angles[1], 40);
    EXPECT_EQ(f.angles[2], 50);
    EXPECT_EQ(f.angles[0], 60);
    EXPECT_EQ(f.jointX[7], 7);
    EXPECT_EQ(f.jointY[7], -7);
    EXPECT_EQ(f.jointZ[24], 48);
    // The row without joint 24's z was overwritten by the next one.
    EXPECT_EQ(Frame(0, 1).seconds, kNoon + 3);
    EXPECT_EQ(Frame(0, 1).ms, 99);
    EXPECT_EQ(Frame(0, 1).humanIndex, 4);
    EXPECT_EQ(ReadFaceBodyMotionFile(tmp_ / "missing.csv", 0), -1);
}

TEST_F(FaceBodyFiles, RowPastTheEndStopsWithOne) {
    const double angles[6] = {};
    // The second row lies 121 s after the start, 1 s past dataEndTime. The reader reports it with
    // 1 and does not count it, while the row before it stays.
    const std::string path = tmp_.Write(
        "f.csv", "h\n" + Row(kNoon, "0", "1", angles) + Row(kNoon + 121, "0", "1", angles));
    PrepareSkeletonDevice(1, false);
    EXPECT_EQ(ReadFaceBodyMotionFile(path, 1), 1);
    EXPECT_EQ(Count(1), 1);
}

// Folders are added from the lowest priority to the highest, so each new one must displace the
// previous answer. The order of the steps matters, because folders created earlier stay in place
// and compete in the later lookups.
TEST_F(FaceBodyFiles, SharedFolderNumberedFoldersAndTheConfiguredOne) {
    const std::string rec = tmp_ / "site/rec/";
    std::filesystem::create_directories(rec);
    const std::string configured = tmp_ / "conf";
    EXPECT_EQ(LocateFaceBodyFile(rec, 0, configured, kNoon).path, "*");
    std::filesystem::create_directories(configured);
    // Only the folder exists, so the answer is a name built from the start time and not a file
    // that was found.
    EXPECT_EQ(LocateFaceBodyFile(rec, 0, configured, kNoon).path,
              configured + "/20240102-120000-000.csv");
    // Folder numbers count from 1, so device 1 looks for joint2.
    std::filesystem::create_directories(tmp_ / "site/joint2");
    EXPECT_EQ(LocateFaceBodyFile(rec, 1, configured, kNoon).path,
              tmp_ / "site/joint2/20240102-120000-000.csv");
    std::filesystem::create_directories(rec + "joint2");
    EXPECT_EQ(LocateFaceBodyFile(rec, 1, configured, kNoon).path,
              rec + "joint2/20240102-120000-000.csv");
    // "FaceDir-Joint" serves every device.
    std::filesystem::create_directories(rec + "FaceDir-Joint");
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(LocateFaceBodyFile(rec, d, configured, kNoon).path,
                  rec + "FaceDir-Joint/20240102-120000-000.csv");
    // A start 25 s into its minute asks first for second 20.
    tmp_.Write("site/rec/FaceDir-Joint/20240102/120020.csv", "h\n");
    EXPECT_EQ(LocateFaceBodyFile(rec, 2, configured, kNoon + 25).path,
              rec + "FaceDir-Joint/20240102/120020.csv");
}

TEST_F(FaceBodyFiles, MinuteLoopFollowsTheLastFrame) {
    const double angles[6] = {};
    const std::string first =
        tmp_.Write("d/20240102/120000.csv", "h\n" + Row(kNoon + 59, "0", "1", angles));
    // The last frame at 12:00:59 asks for 12:01:00 (in the day folder), then
    // 12:02:00 (flat) lies past the end of a recording of 120 s.
    tmp_.Write("d/20240102/20240102-120100-000.csv", "h\n" + Row(kNoon + 61, "0", "1", angles));
    // This row, at 111 s, lies within the recording and would be accepted, so the count of 2 shows
    // that no file is asked for at 12:01:10.
    tmp_.Write("d/20240102-120110-000.csv", "h\n" + Row(kNoon + 111, "0", "1", angles));
    // The row at 119 s would fit as well. The file stays unread because of the time in its name,
    // not because of its contents.
    tmp_.Write("d/20240102-120200-000.csv", "h\n" + Row(kNoon + 119, "0", "1", angles));
    PrepareSkeletonDevice(0, false);
    ASSERT_EQ(ReadFaceBodyMotionFile(first, 0), 0);
    ReadFaceBodyMinutes(first, 0);
    // After 12:01:00 the loop goes on at 12:02:00 (+60, rounded to 10 s): past the end.
    ASSERT_EQ(Count(0), 2);
    EXPECT_EQ(Frame(0, 1).seconds, kNoon + 61);
}

TEST_F(FaceBodyFiles, CentringSubtractsTheTruncatedMeans) {
    PrepareSkeletonDevice(2, false);
    std::vector<SkeletonFrame>& frames = myAudioTracker->skeletonFrames[2];
    const int16_t values[3] = {10, 15, -4};  // sum 21, mean 7
    // Angle a holds a + 1 times the base values, so each angle has a mean of its own, 7 x (a + 1).
    // One mean shared by all the angles would fail the checks below.
    for (int i = 0; i < 3; ++i)
        for (int a = 0; a < 6; ++a) frames[i].angles[a] = static_cast<int16_t>(values[i] * (a + 1));
    myAudioTracker->skeletonFrameCount[2] = 3;
    CentreFaceBodyAngles(2);
    EXPECT_EQ(frames[0].angles[0], 3);
    EXPECT_EQ(frames[2].angles[0], -11);
    // Angle 1: 20, 30, -8, sum 42, mean 14.
    EXPECT_EQ(frames[1].angles[1], 16);
    // Angle 2: 30, 45, -12, sum 63, mean 21.
    EXPECT_EQ(frames[2].angles[2], -33);
}

}  // namespace
}  // namespace kelvora
