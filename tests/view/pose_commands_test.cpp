// "Read Cuda Pose data" over dated trees of pose tables, through the view's
// command routing.
#include "view/commands/pose_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "base/ui_codes.h"
#include "motion/video_frame_size.h"
#include "platform/ui/responder.h"
#include "signal_fixture.h"
#include "support/current_folder.h"
#include "support/pose_records.h"
#include "support/time_zone.h"
#include "view/commands/video_panel.h"
#include "view/window/main_config.h"
#include "view_fixture.h"

namespace kelvora {
namespace {

using testing::FaceWithEyeGap;
using testing::LoadSignal;
using testing::PoseRecordBytes;
using testing::TempFolder;

constexpr int kStart = 1704158105;  // 2024-01-02 10:15:05 in Tokyo
constexpr int kDuration = 90;       // s: the recording ends at 10:16:35

class PoseCommands : public testing::ViewTest {
  protected:
    PoseCommands() : tz_("Asia/Tokyo") {}
    void SetUp() override {
        ViewTest::SetUp();
        savedFolder_ = std::filesystem::current_path();
        myAudioTracker.Construct();
        initFaceBodyDir.clear();
        videoGroupCount = 0;
        videoPanel = VideoPanel{};
        ui::InstallResponder(&responder);
        LoadSignal(0, std::vector<int16_t>(kDuration * 16000));
        OpenRecording("20240102-101505-000", kStart);
    }
    void TearDown() override {
        ui::InstallResponder(nullptr);
        videoGroupCount = 0;
        videoPanel = VideoPanel{};
        for (int d = 0; d < 3; ++d) {
            videoFrameWidth[d] = kDefaultVideoFrameSize;
            videoFrameHeight[d] = kDefaultVideoFrameSize;
        }
        myAudioTracker.Destroy();
        std::filesystem::current_path(savedFolder_);
        ViewTest::TearDown();
    }
    void OpenRecording(const std::string& base, int start) {
        FeatExtr& rec = myFeatExtr[0];
        rec.wavDir = tmp_ / "take 1/rec/";
        rec.wavBase = base;
        AudioTracker& t = *myAudioTracker;
        t.recordingStartTime = start;
        t.recordingStartMs = 0;
        t.dataStartTime = start;
        t.dataEndTime = (start > 0 ? start : 0) + kDuration;
        std::filesystem::create_directories(rec.wavDir);
    }
    // A pose table and its face table with one person per frame at 0.2 s
    // steps over [from, to) s, eyes open by `gap`.
    void WriteTables(const std::string& posePath, int from, int to, int16_t gap = 120) const {
        std::string pose;
        std::string face;
        int frame = 0;
        for (int s = from; s < to; ++s) {
            for (int ms = 0; ms < 1000; ms += 200, ++frame) {
                pose += PoseRecordBytes(s, ms, frame, 0, {}, 18);
                face += PoseRecordBytes(s, ms, frame, 0, FaceWithEyeGap(gap), 70);
            }
        }
        tmp_.Write(posePath, pose);
        const size_t dash = posePath.rfind('-');
        tmp_.Write(posePath.substr(0, dash) + "-face" + posePath.substr(posePath.rfind('.')), face);
    }
    static int Count(int d) { return myAudioTracker->skeletonFrameCount[d]; }
    static const SkeletonFrame& Frame(int d, int i) { return myAudioTracker->skeletonFrames[d][i]; }

    testing::TimeZone tz_;
    std::filesystem::path savedFolder_;
    TempFolder tmp_;
    ui::ScriptedResponder responder;
};

TEST_F(PoseCommands, OneVideoGroupReadsDeviceZeroWithoutAnIndex) {
    videoGroupCount = 1;
    videoFrameWidth[0] = 640;
    WriteTables("take 1/rec/joint1c/20240102/101500-pose.bin", kStart, kStart + 5);
    WriteTables("take 1/rec/joint2c/20240102/101500-pose.bin", kStart, kStart + 5);
    tmp_.Write("take 1/rec/video1/20240102/101500.idx", "1920 1080\n0 0.0\n");
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    EXPECT_EQ(Count(0), 25);
    EXPECT_EQ(Count(1), 0);
    EXPECT_EQ(videoFrameWidth[0], 640);
    EXPECT_EQ(myAudioTracker->eyeOpenness[0][0], 120);
    EXPECT_EQ(view->showHeadMotionKinect, 1);
    EXPECT_EQ(view->showBodyMotionKinect, 1);
    EXPECT_EQ(view->showFormant, 0);
    EXPECT_TRUE(responder.Questions().empty());
}

TEST_F(PoseCommands, UndatedRecordingLooksInTheWorkingFolderFirst) {
    videoGroupCount = 1;
    OpenRecording("take", 0);
    WriteTables("work/take-pose.bin", 1, 3);                // 10 frames
    WriteTables("take 1/rec/joint1c/take-pose.bin", 1, 2);  // 5 frames
    testing::CurrentFolder here(tmp_ / "work");
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    EXPECT_EQ(Count(0), 10);
    std::filesystem::remove(tmp_ / "work/take-pose.bin");
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    EXPECT_EQ(Count(0), 5);
    EXPECT_TRUE(responder.Questions().empty());
}

TEST_F(PoseCommands, CancelAtTheThirdCameraMovesTheOthersBackByTheirShifts) {
    // Device 0 beside the recording, device 1 in the parent folder, device 2 nowhere.
    WriteTables("take 1/rec/joint1c/20240102/101500-pose.bin", kStart, kStart + 2);
    WriteTables("take 1/joint2c/20240102-101500-000-pose.bin", kStart, kStart + 2);
    tmp_.Write("take 1/rec/video1/20240102/101500.idx", "1920 1080\n0 0.0\n");
    videoPanel.videoShiftMs[0] = 1500;
    videoPanel.videoShiftMs[kVideoFilesPerGroup] = -250;
    responder.AnswerCancel();
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    EXPECT_EQ(std::filesystem::current_path(), before);
    const std::vector<ui::Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filter, "cuda pose file (*.txt,*.bin)|*.TXT|*.BIN|All files(*,*)|*.*||");
    ASSERT_EQ(Count(0), 10);
    ASSERT_EQ(Count(1), 10);
    // 10:15:05.000 - 1.5 s and + 0.25 s.
    EXPECT_EQ(Frame(0, 0).seconds, kStart - 2);
    EXPECT_EQ(Frame(0, 0).ms, 500);
    EXPECT_EQ(Frame(1, 0).seconds, kStart);
    EXPECT_EQ(Frame(1, 0).ms, 250);
    EXPECT_EQ(videoFrameWidth[0], 1920);
    EXPECT_EQ(view->videoWidths[0], 1920);
    EXPECT_EQ(view->videoHeights[0], 1080);
    EXPECT_EQ(videoFrameWidth[1], kDefaultVideoFrameSize);  // no index
    EXPECT_EQ(view->showBodyMotionKinect, 1);               // refreshed with what was read

    // With the third camera's folder the run completes and moves nothing.
    WriteTables("take 1/rec/joint3c/20240102/101500-pose.bin", kStart, kStart + 2);
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    EXPECT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(Count(2), 10);
    EXPECT_EQ(Frame(0, 0).seconds, kStart);
    EXPECT_EQ(Frame(0, 0).ms, 0);
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(PoseCommands, MinuteTablesFollowAndTheLastPastTheEndGetsEyeOpenness) {
    videoGroupCount = 1;
    WriteTables("take 1/rec/joint1c/20240102/101500-pose.bin", kStart, kStart + 5);
    // 10:15:10 in the day folder, 10:16:10 flat and running past 10:16:35.
    WriteTables("take 1/rec/joint1c/20240102/20240102-101510-000-pose.bin", kStart + 5, kStart + 7,
                80);
    WriteTables("take 1/rec/joint1c/20240102-101610-000-pose.bin", kStart + 65, kStart + 95, 60);
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    // 25 + 10 frames, then 10:16:10 to the last second, 10:16:35 (130 frames).
    ASSERT_EQ(Count(0), 25 + 10 + 130);
    EXPECT_EQ(myAudioTracker->eyeOpenness[0][30], 80);
    EXPECT_EQ(myAudioTracker->eyeOpenness[0][Count(0) - 1], 60);
    EXPECT_EQ(Frame(0, Count(0) - 1).seconds, kStart + 90);
}

TEST_F(PoseCommands, OpeningAWaveWhileTheBodyPanelIsOnReadsThePoseAgain) {
    videoGroupCount = 1;
    view->showBodyMotionKinect = 1;
    WriteTables("take 1/rec/joint1c/20240102/101500-pose.bin", kStart, kStart + 3);
    view->ReloadMotionData(false);
    EXPECT_EQ(Count(0), 15);
}

}  // namespace
}  // namespace kelvora
