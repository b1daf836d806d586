#include "motion/pose_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "motion/video_frame_size.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

constexpr int kPoseStart = 1000;  // the recording's window: 1000 s to 1010 s
constexpr int kEnd = 1010;
constexpr int16_t kNone = -10000;

// A point of a record: x, y (tenths of a pixel) and reliability (hundredths).
struct Pt {
    int16_t x = 0, y = 0, r = 0;
};

// One binary record of `points` points (118, 430 or 136 bytes); unset points are zero.
std::string Record(int seconds, int ms, int frame, int person, const std::vector<Pt>& pts,
                   int points) {
    std::string b;
    const auto put16 = [&](int v) {
        b += static_cast<char>(v & 0xff);
        b += static_cast<char>((v >> 8) & 0xff);
    };
    for (int i = 0; i < 4; ++i) b += static_cast<char>((seconds >> (8 * i)) & 0xff);
    put16(ms);
    put16(frame);
    put16(person);
    for (int i = 0; i < points; ++i) {
        const Pt p = i < static_cast<int>(pts.size()) ? pts[i] : Pt{};
        put16(p.x);
        put16(p.y);
        put16(p.r);
    }
    return b;
}

// A body with the shoulders at x 80 and 120, hips at (90, 150) and
// (110, 150), the neck where asked and every other joint unset.
std::vector<Pt> Body(int16_t neckX, int16_t neckY) {
    std::vector<Pt> j(kPoseJoints, Pt{kNone, kNone, 0});
    j[1] = {neckX, neckY, 90};
    j[2] = {80, 60, 90};
    j[5] = {120, 60, 90};
    j[8] = {90, 150, 90};
    j[11] = {110, 150, 90};
    return j;
}

// Hand points 6, 7, 8, 10, 11, 12 at (130, 100), reliable; point 0 at
// (40, 30) with reliability 0; the rest zero.
std::vector<Pt> Hand() {
    std::vector<Pt> h(kHandPoints);
    for (int k : {6, 7, 8, 10, 11, 12}) h[k] = {130, 100, 90};
    h[0] = {40, 30, 0};
    return h;
}

std::vector<Pt> FaceMark(int16_t x0) {
    std::vector<Pt> f(kFacePoints);
    f[0] = {x0, 7, 50};
    return f;
}

class PoseFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        myAudioTracker.Construct();
        AudioTracker& t = *myAudioTracker;
        t.dataStartTime = kPoseStart;
        t.dataEndTime = kEnd;
        t.skeletonFrames[0].assign(10, SkeletonFrame{});
        t.skeletonFrameCount[0] = 0;
        myFeatExtr[0].nstotal = 30 * 10;  // room for 10 frames
        videoFrameWidth[0] = 200;         // centre (100, 100) px
        videoFrameHeight[0] = 200;
    }
    void TearDown() override {
        myAudioTracker.Destroy();
        videoFrameWidth[0] = kDefaultVideoFrameSize;
        videoFrameHeight[0] = kDefaultVideoFrameSize;
    }
    static const SkeletonFrame& Frame(int i) { return myAudioTracker->skeletonFrames[0][i]; }
    static int Count() { return myAudioTracker->skeletonFrameCount[0]; }

    TempFolder tmp_;
};

// Pose records: one before the start, two people in video frame 1 (the
// second nearer the centre with index 1), an empty frame, a person in
// frame 3 and one more in frame 4.
std::string PoseRecords() {
    return Record(kPoseStart - 1, 500, 0, 0, Body(1000, 1000), kPoseJoints) +
           Record(kPoseStart, 0, 1, 0, Body(1900, 1900), kPoseJoints) +
           Record(kPoseStart, 0, 1, 1, Body(1000, 1100), kPoseJoints) +
           Record(kPoseStart, 33, 2, -1, {}, kPoseJoints) +
           Record(kPoseStart, 66, 3, 0, Body(110, 50), kPoseJoints) +
           Record(kPoseStart, 99, 4, 0, Body(110, 50), kPoseJoints);
}

TEST_F(PoseFiles, BinaryTablesFillFramesRenumberAndPlaceTheHand) {
    myFeatExtr[0].nstotal = 30 * 4 + 29;  // at most 4 frames
    const std::string path = tmp_.Write("take 1.x/20240102-101500-pose.bin", PoseRecords());
    std::string face = Record(kPoseStart - 1, 0, 0, 0, FaceMark(111), kFacePoints);
    std::string hand = Record(kPoseStart - 1, 0, 0, 0, {}, kHandPoints);
    for (int k = 0; k < 5; ++k) {
        face += Record(kPoseStart, 10 * k, k + 1, 0, FaceMark(static_cast<int16_t>(k + 1)),
                       kFacePoints);
        hand += Record(kPoseStart, 10 * k, k + 1, 0, Hand(), kHandPoints);
    }
    tmp_.Write("take 1.x/20240102-101500-face.bin", face);
    tmp_.Write("take 1.x/20240102-101500-hand_left.bin", hand);

    ASSERT_EQ(ReadPoseBinFile(path, 0), 0);
    ASSERT_EQ(Count(), 4);  // the record before the start skipped, the limit reached
    EXPECT_EQ(Frame(0).seconds, kPoseStart);
    EXPECT_EQ(Frame(2).ms, 33);
    EXPECT_EQ(Frame(3).frameNumber, 3);
    // The one nearer the centre takes index 0; the frames keep their place.
    EXPECT_EQ(Frame(0).jointX[1], 1900);
    EXPECT_EQ(Frame(0).humanIndex, 1);
    EXPECT_EQ(Frame(1).humanIndex, 0);
    EXPECT_EQ(Frame(2).humanIndex, -1);
    // Mean pose over person 0 (frames 1 and 3); the empty frame's zeros do not count.
    const SkeletonFrame& mean = myAudioTracker->meanPose[0];
    EXPECT_EQ(mean.jointX[2], 80);
    EXPECT_EQ(mean.jointX[5], 120);
    EXPECT_EQ(mean.jointX[1], (1000 + 110) / 2);
    EXPECT_EQ(mean.jointY[1], (1100 + 50) / 2);
    EXPECT_EQ(mean.jointX[0], kNone);
    EXPECT_EQ(mean.jointY[0], kNone);
    // The k-th kept face record fills the k-th kept pose frame.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Frame(k).faceX[0], k + 1) << k;
    EXPECT_EQ(Frame(4).faceX[0], 0);  // past the limit
    // Unreliable hand points are negated; the hand of frame 3 lies 62 % of the
    // shoulder width beside the neck-hip line and 50 % of the torso above the hips.
    EXPECT_EQ(Frame(3).leftHandX[0], -40);
    EXPECT_EQ(Frame(3).leftHandY[0], -30);
    EXPECT_EQ(Frame(3).leftHandX[6], 130);
    EXPECT_EQ(Frame(3).leftHandLateral, 62);
    EXPECT_EQ(Frame(3).leftHandHeight, 50);
}

TEST_F(PoseFiles, BinaryReadStopsPastTheEndAndAppends) {
    myAudioTracker->skeletonFrameCount[0] = 2;  // frames read before stay
    const std::string path =
        tmp_.Write("a-pose.bin", Record(kPoseStart, 0, 1, 0, Body(110, 50), kPoseJoints) +
                                     Record(kEnd + 1, 0, 2, 0, Body(110, 50), kPoseJoints) +
                                     Record(kPoseStart, 0, 3, 0, Body(110, 50), kPoseJoints));
    EXPECT_EQ(ReadPoseBinFile(path, 0), 1);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Frame(2).frameNumber, 1);
    // A hand table read last that ends inside the recording gives 0.
    tmp_.Write("a-hand_right.bin", Record(kPoseStart, 0, 1, 0, Hand(), kHandPoints));
    myAudioTracker->skeletonFrameCount[0] = 0;
    EXPECT_EQ(ReadPoseBinFile(path, 0), 0);
    EXPECT_EQ(Frame(0).rightHandLateral, 62);
    EXPECT_EQ(Frame(0).rightHandHeight, 50);
}

TEST_F(PoseFiles, MissingTablesAreReported) {
    EXPECT_EQ(ReadPoseBinFile(tmp_ / "none-pose.bin", 0), -1);
    EXPECT_EQ(ReadPoseTxtFile(tmp_ / "none-pose.txt", 0), -1);
    EXPECT_EQ(Count(), 0);
    const std::string header = "time stamp\tframe number\thuman index\t\n";
    const std::string path = tmp_.Write("b-pose.txt", header + "1000.5\t7\t-1\t\n");
    EXPECT_EQ(ReadPoseTxtFile(path, 0), -2);  // no face table
    EXPECT_EQ(Count(), 1);
}

// A text row of `points` points, tab-separated unless `sep` says otherwise.
std::string PoseRow(const std::string& head, const std::vector<Pt>& pts, int points,
                    const std::string& sep = "\t") {
    std::string row = head;
    for (int i = 0; i < points; ++i) {
        const Pt p = i < static_cast<int>(pts.size()) ? pts[i] : Pt{};
        row += std::to_string(p.x / 10.0) + sep + std::to_string(p.y / 10.0) + sep +
               std::to_string(p.r / 100.0) + sep;
    }
    return row + "\n";
}

std::string PoseFileHeader(int points) {
    std::string h = "time stamp\tframe number\thuman index\t";
    for (int i = 0; i < points; ++i) {
        h += "joint_x[" + std::to_string(i) + "]\tjoint_y[" + std::to_string(i) +
             "]\treliablitiy[" + std::to_string(i) + "]\t";
    }
    return h + "\n";
}

TEST_F(PoseFiles, TextTablesReadTabAndCommaRowsAndCutLongFields) {
    std::vector<Pt> body = Body(110, 50);
    for (Pt& p : body) {
        if (p.x == kNone) p = {0, 0, 0};
    }
    std::string pose = PoseFileHeader(kPoseJoints);
    pose += PoseRow("999.25\t1\t0\t", body, kPoseJoints);  // before the start: kept
    pose += PoseRow("1000.5,2,0,", body, kPoseJoints, ",");
    pose += "1000.75\t3\t-1\t\n";
    // Joint 0's x: 199 zeros before the 7, cut to 127 characters it reads 0.
    std::string row = PoseRow("1001\t4\t0\t", body, kPoseJoints);
    row.replace(row.find("0.000000"), 8, std::string(199, '0') + "7");
    pose += row;
    const std::string path = tmp_.Write("c-pose.txt", pose);
    std::string face = PoseFileHeader(kFacePoints);
    for (int k = 0; k < 4; ++k) {
        face += k == 2 ? "1000.75\t3\t-1\t\n"
                       : PoseRow("1000\t" + std::to_string(k) + "\t0\t",
                                 FaceMark(static_cast<int16_t>(10 * (k + 1))), kFacePoints);
    }
    tmp_.Write("c-face.txt", face);
    std::vector<Pt> shaky = Hand();
    shaky[8].r = 0;  // point 8 not reliable: no hand position
    tmp_.Write("c-hand_left.txt", PoseFileHeader(kHandPoints) +
                                      PoseRow("1000\t1\t0\t", Hand(), kHandPoints) +
                                      PoseRow("1000\t2\t0\t", shaky, kHandPoints));

    ASSERT_EQ(ReadPoseTxtFile(path, 0), 0);
    ASSERT_EQ(Count(), 4);
    EXPECT_EQ(Frame(0).seconds, 999);
    EXPECT_EQ(Frame(0).ms, 250);
    EXPECT_EQ(Frame(1).ms, 500);
    EXPECT_EQ(Frame(2).humanIndex, -1);
    // The comma row reads like the tab row.
    for (int j = 0; j < kPoseJoints; ++j) {
        EXPECT_EQ(Frame(1).jointX[j], Frame(0).jointX[j]) << j;
        EXPECT_EQ(Frame(1).jointY[j], Frame(0).jointY[j]) << j;
        EXPECT_EQ(Frame(1).jointZ[j], Frame(0).jointZ[j]) << j;
    }
    EXPECT_EQ(Frame(1).jointX[1], 110);
    EXPECT_EQ(Frame(1).jointY[11], 150);
    EXPECT_EQ(Frame(1).jointZ[5], 90);
    EXPECT_EQ(Frame(3).jointX[0], 0);  // the long field cut
    EXPECT_EQ(myAudioTracker->meanPose[0].jointX[5], 120);
    // Face rows fill frames in order; the row without a person stores nothing.
    EXPECT_EQ(Frame(0).faceX[0], 10);
    EXPECT_EQ(Frame(1).faceX[0], 20);
    EXPECT_EQ(Frame(2).faceX[0], 0);
    EXPECT_EQ(Frame(3).faceX[0], 40);
    EXPECT_EQ(Frame(0).faceReliability[0], 50);
    // Text hands are not negated; the position needs point 8 reliable.
    EXPECT_EQ(Frame(0).leftHandX[0], 40);
    EXPECT_EQ(Frame(0).leftHandLateral, 62);
    EXPECT_EQ(Frame(0).leftHandHeight, 50);
    EXPECT_EQ(Frame(1).leftHandLateral, 0);
}

TEST_F(PoseFiles, TextPoseRowPastTheEndStops) {
    const std::string path =
        tmp_.Write("d-pose.txt", PoseFileHeader(kPoseJoints) + "1000\t1\t-1\t\n" +
                                     "1011.5\t2\t-1\t\n" + "1001\t3\t-1\t\n");
    tmp_.Write("d-face.txt", PoseFileHeader(kFacePoints));
    EXPECT_EQ(ReadPoseTxtFile(path, 0), 1);
    EXPECT_EQ(Count(), 1);
}

}  // namespace
}  // namespace kelvora
