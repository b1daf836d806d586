/*
 * Fills the global audio tracker with head or torso samples one second apart, names a time
 * segment, and checks how its mean pose becomes the new zero. Head samples are rotated into the
 * neutral pose, while torso samples are shifted by the mean and wrapped. Angles are whole tenths
 * of a degree, so 1800 is half a turn. The fixture must construct the tracker before samples are
 * stored and destroys it after each test.
 */
#include "motion/neutral_pose.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "analysis/tracker/audio_tracker.h"

namespace kelvora {
namespace {

constexpr int kNeutralStart = 7000;  // s

struct Angles {
    int yaw, pitch, roll;
};

// Samples one per second from kNeutralStart with the given angles.
std::vector<HeadSample> Samples(const std::vector<Angles>& angles) {
    // The extra samples are zero and are not included in the counts set below.
    std::vector<HeadSample> samples(angles.size() + 2);  // room past the count
    for (size_t i = 0; i < angles.size(); ++i) {
        samples[i].seconds = kNeutralStart + static_cast<uint32_t>(i);
        samples[i].yaw = static_cast<int16_t>(angles[i].yaw);
        samples[i].pitch = static_cast<int16_t>(angles[i].pitch);
        samples[i].roll = static_cast<int16_t>(angles[i].roll);
    }
    return samples;
}

class NeutralPose : public ::testing::Test {
  protected:
    void SetUp() override { myAudioTracker.Construct(); }
    void TearDown() override { myAudioTracker.Destroy(); }
    // Sets the count apart from the vector, which is two samples longer; using its size would
    // bring in the spare ones.
    static void Head(int d, const std::vector<Angles>& angles) {
        myAudioTracker->headMotion[d] = Samples(angles);
        myAudioTracker->headMotionCount[d] = static_cast<int>(angles.size());
    }
    static void Torso(int d, const std::vector<Angles>& angles) {
        myAudioTracker->torsoMotion[d] = Samples(angles);
        myAudioTracker->torsoMotionCount[d] = static_cast<int>(angles.size());
    }
};

TEST_F(NeutralPose, ASampleAtTheSegmentMeanBecomesZero) {
    // Samples 1 and 2 form the segment; their mean is sample 3's pose.
    Head(0, {{900, 900, 900}, {200, -100, 300}, {400, -300, 500}, {300, -200, 400}});
    // Both ends of the segment belong to it: the yaw mean is (200 + 400) / 2 = 300.
    ASSERT_TRUE(SetNeutralHeadPose(0, kNeutralStart + 1, kNeutralStart + 2));
    const AudioTracker& t = *myAudioTracker;
    EXPECT_EQ(t.neutralYaw[0], 300);
    EXPECT_EQ(t.neutralPitch[0], -200);
    EXPECT_EQ(t.neutralRoll[0], 400);
    const HeadSample& s = t.headMotion[0][3];
    EXPECT_EQ(s.yaw, 0);
    EXPECT_EQ(s.pitch, 0);
    EXPECT_EQ(s.roll, 0);
    // The others are turned, not merely shifted.
    EXPECT_NE(t.headMotion[0][0].yaw, 600);
}

TEST_F(NeutralPose, RotationAnglesRoundTrip) {
    const Angles cases[] = {{0, 0, 0}, {300, -200, 450}, {-1200, 700, -1500}, {1750, 100, 20}};
    for (const Angles& a : cases) {
        linalg::Matrix m =
            PoseRotation(a.yaw / 1800.0 * 3.14159265358979, a.pitch / 1800.0 * 3.14159265358979,
                         a.roll / 1800.0 * 3.14159265358979);
        // The angles are read before the matrix, which the caller owns, is freed. They come back
        // as whole tenths, hence the tolerance of 1.
        const PoseAngles back = AnglesOfRotation(m);
        linalg::FreeMatrix(m);
        EXPECT_LE(std::abs(back.yaw - a.yaw), 1) << a.yaw;
        EXPECT_LE(std::abs(back.pitch - a.pitch), 1) << a.pitch;
        EXPECT_LE(std::abs(back.roll - a.roll), 1) << a.roll;
    }
}

TEST_F(NeutralPose, AZeroNeutralPoseKeepsTheAngles) {
    Head(1, {{0, 0, 0}, {250, 120, -340}});
    // Equal start and end select the single sample in that second.
    ASSERT_TRUE(SetNeutralHeadPose(1, kNeutralStart, kNeutralStart));
    const HeadSample& s = myAudioTracker->headMotion[1][1];
    EXPECT_LE(std::abs(s.yaw - 250), 1);
    EXPECT_LE(std::abs(s.pitch - 120), 1);
    EXPECT_LE(std::abs(s.roll + 340), 1);
}

TEST_F(NeutralPose, TorsoCentredAndWrapped) {
    Torso(2, {{-20, 10, 0}, {-20, 30, -1790}, {1790, 0, 0}});
    // The segment means are -20, 20 and -895. Sample 2 lies outside the segment but is shifted
    // too.
    ASSERT_TRUE(CentreTorsoOnSegment(2, kNeutralStart, kNeutralStart + 1));
    const std::vector<HeadSample>& s = myAudioTracker->torsoMotion[2];
    EXPECT_EQ(s[2].yaw, -1790);  // 1790 + 20 = 1810 wraps
    EXPECT_EQ(s[0].pitch, -10);
    EXPECT_EQ(s[1].roll, -895);  // mean roll -895 truncated
    EXPECT_EQ(s[0].roll, 895);
}

TEST_F(NeutralPose, NoSampleInTheSegmentChangesNothing) {
    Head(0, {{100, 0, 0}});
    Torso(0, {{100, 0, 0}});
    // A mark that a failed call must not overwrite.
    myAudioTracker->neutralYaw[0] = 77;
    EXPECT_FALSE(SetNeutralHeadPose(0, kNeutralStart + 5, kNeutralStart + 6));
    EXPECT_FALSE(CentreTorsoOnSegment(0, kNeutralStart + 5, kNeutralStart + 6));
    EXPECT_EQ(myAudioTracker->neutralYaw[0], 77);
    EXPECT_EQ(myAudioTracker->headMotion[0][0].yaw, 100);
    EXPECT_EQ(myAudioTracker->torsoMotion[0][0].yaw, 100);
}

TEST(AngleWrap, IntoPlusMinus1800) {
    // Both ends of the range stay as they are; one step beyond, a full turn of 3600 is taken off
    // or added: 1801 - 3600 = -1799.
    const int cases[][2] = {{1800, 1800}, {1801, -1799}, {-1800, -1800}, {-1801, 1799}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(WrapTenthsOfDegree(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace kelvora
