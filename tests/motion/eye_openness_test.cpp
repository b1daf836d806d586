#include "motion/eye_openness.h"

#include <gtest/gtest.h>

#include "analysis/tracker/audio_tracker.h"

namespace kelvora {
namespace {

// A face whose right eye is 30 x 40 (gap 50) and left eye 0 x 70 (gap 70) apart.
SkeletonFrame Face(int rightReliability, int leftReliability) {
    SkeletonFrame f{};
    f.faceX[38] = 100, f.faceY[38] = 100, f.faceX[40] = 130, f.faceY[40] = 140;
    f.faceX[43] = 200, f.faceY[43] = 100, f.faceX[47] = 200, f.faceY[47] = 170;
    f.faceReliability[38] = static_cast<int16_t>(rightReliability);
    f.faceReliability[43] = static_cast<int16_t>(leftReliability);
    return f;
}

TEST(EyeOpenness, TheLargerReliableEyelidGap) {
    myAudioTracker.Construct();
    AudioTracker& t = *myAudioTracker;
    SkeletonFrame noX = Face(90, 90);
    noX.faceX[40] = 0;
    noX.faceX[47] = -3;
    SkeletonFrame rightOnly = Face(90, 5);
    rightOnly.faceX[43] = 0;
    t.skeletonFrames[1] = {Face(5, 90), Face(90, 90), Face(90, 5), Face(6, 6), noX, rightOnly};
    t.skeletonFrameCount[1] = 6;
    ASSERT_EQ(ComputeEyeOpenness(1), 0);
    ASSERT_EQ(t.eyeOpenness[1].size(), 6u);
    EXPECT_EQ(t.eyeOpenness[1][0], 70);  // right not reliable: the left gap
    EXPECT_EQ(t.eyeOpenness[1][1], 70);  // both: the larger
    EXPECT_EQ(t.eyeOpenness[1][2], 50);  // left reliability 5 is not above 5
    EXPECT_EQ(t.eyeOpenness[1][3], 70);
    EXPECT_EQ(t.eyeOpenness[1][4], -10000);
    EXPECT_EQ(t.eyeOpenness[1][5], 50);
    EXPECT_EQ(ComputeEyeOpenness(kTrackerMotionDevices), -1);
    myAudioTracker.Destroy();
}

}  // namespace
}  // namespace kelvora
