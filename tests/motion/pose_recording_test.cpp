/*
 * Checks how a pose recording is found on disk, how its video size is read and how its skeleton
 * times are shifted. The location tests build small folder trees and follow the result of
 * LocatePoseFile into the helpers that derive the index path and the minute folder. Frame sizes
 * and the tracker are globals, so the tests set them first and reset or release them at the end.
 */
#include "motion/pose_recording.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "motion/video_frame_size.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

// Seconds in UTC, so file names come out as 10:15 only while the Tokyo time zone is set.
constexpr double kTenFifteen = 1704158100.0;  // 2024-01-02 10:15:00 in Tokyo

TEST(PoseVideoSize, FirstLineOfTheIndex) {
    struct Case {
        const char* text;  // nullptr: no file
        int width, height;
    };
    // A zero width resets both sizes to the default, as a missing file does, while a negative
    // number leaves just its own side as it was: "-5 720" keeps 640 and takes 720.
    const Case cases[] = {{"1920 1080\n0 0.0\n", 1920, 1080},
                          {nullptr, kDefaultVideoFrameSize, kDefaultVideoFrameSize},
                          {"0 720\n", kDefaultVideoFrameSize, kDefaultVideoFrameSize},
                          {"-5 720\n", 640, 720},
                          {"800 -1\n", 800, 480}};
    TempFolder tmp;
    for (const Case& c : cases) {
        // Values set anew for each case, to tell a kept size from a default one.
        videoFrameWidth[1] = 640;
        videoFrameHeight[1] = 480;
        const std::string path = c.text ? tmp.Write("v.idx", c.text) : tmp / "none.idx";
        ReadVideoFrameSize(path, 1);
        EXPECT_EQ(videoFrameWidth[1], c.width) << (c.text ? c.text : "no file");
        EXPECT_EQ(videoFrameHeight[1], c.height) << (c.text ? c.text : "no file");
    }
    ReadVideoFrameSize(tmp / "none.idx", kVideoDevices);  // outside the table: nothing
    videoFrameWidth[1] = videoFrameHeight[1] = kDefaultVideoFrameSize;
}

TEST(PoseFileLocation, TwentySecondPieceAndItsFallbacks) {
    testing::TimeZone tz("Asia/Tokyo");
    TempFolder tmp;
    tmp.Write("rec/joint2c/20240102/101520-pose.txt", "x");
    // Second 40 has not exceeded 40: the piece of 10:15:20.
    PoseFileSearch found = LocatePoseFile({tmp / "rec/", 1, "", kTenFifteen + 40.5, "b"});
    EXPECT_EQ(found.folder, tmp / "rec/joint2c/");
    EXPECT_TRUE(found.opens);
    EXPECT_EQ(found.path, tmp / "rec/joint2c/20240102/101520-pose.txt");
    // Device 1 maps to the folder number 2, and "-pose.txt" gives way to ".idx".
    EXPECT_EQ(PoseVideoIndexPath(found, 1), tmp / "rec/video2/20240102/101520.idx");
    EXPECT_EQ(MinuteFolderOf(found), tmp / "rec/joint2c/");
    // Nothing opens: the last name of the list.
    found = LocatePoseFile({tmp / "rec/", 1, "", kTenFifteen + 41.0, "b"});
    EXPECT_FALSE(found.opens);
    EXPECT_EQ(found.path, tmp / "rec/joint2c/20240102-101500-000-pose.txt");
    // The configured folder serves a device without a folder of its own.
    tmp.Write("conf/b-pose.bin", "x");
    // The tree has a joint folder for device 1 alone, so device 0 falls back to the configured
    // folder, which gains its trailing slash.
    found = LocatePoseFile({tmp / "rec/", 0, tmp / "conf", 0.0, "b"});
    EXPECT_EQ(found.folder, tmp / "conf/");
    EXPECT_EQ(found.path, tmp / "conf/b-pose.bin");
    EXPECT_EQ(PoseVideoIndexPath(found, 0), tmp / "video1/b.idx");
}

TEST(SkeletonShift, MovesBackKeepingMillisecondsInRange) {
    myAudioTracker.Construct();
    AudioTracker& t = *myAudioTracker;
    t.skeletonFrames[2].assign(3, SkeletonFrame{});
    t.skeletonFrames[2][0].seconds = 100;
    t.skeletonFrames[2][0].ms = 200;
    t.skeletonFrames[2][1].seconds = 100;
    t.skeletonFrames[2][1].ms = 900;
    // The frame count, not the vector size, limits the shift.
    t.skeletonFrames[2][2].seconds = 7;  // beyond the count: untouched
    t.skeletonFrameCount[2] = 2;
    // 100.200 s less 1.300 s is 98.900 s: the milliseconds drop to -1100 and need two seconds
    // borrowed.
    ShiftSkeletonTimesBack(2, 1300);
    EXPECT_EQ(t.skeletonFrames[2][0].seconds, 98);
    EXPECT_EQ(t.skeletonFrames[2][0].ms, 900);
    EXPECT_EQ(t.skeletonFrames[2][1].seconds, 99);
    EXPECT_EQ(t.skeletonFrames[2][1].ms, 600);
    // A negative shift moves forward: 98.900 s becomes 99.300 s, carrying one second.
    ShiftSkeletonTimesBack(2, -400);
    EXPECT_EQ(t.skeletonFrames[2][0].seconds, 99);
    EXPECT_EQ(t.skeletonFrames[2][0].ms, 300);
    EXPECT_EQ(t.skeletonFrames[2][2].seconds, 7);
    myAudioTracker.Destroy();
}

}  // namespace
}  // namespace kelvora
