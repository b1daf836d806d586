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
#include "paint/state/view_globals.h"
#include "platform/ui/responder.h"
#include "signal_fixture.h"
#include "speechfiles/label_tier.h"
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

constexpr int kPoseStart = 1704158105;  // 2024-01-02 10:15:05 in Tokyo
// Together with the start time this sets the tracker's data end, where the reading of minute
// tables stops.
constexpr int kDuration = 90;           // s: the recording ends at 10:16:35

// Opens a silent 90 s recording under a temporary folder whose name contains a space, and answers
// dialogs from a script. Tests write pose or label files beside it, route a command through the
// frame and look at the tracker's frames or the label tiers.
class PoseCommands : public testing::ViewTest {
  protected:
    // File names carry local time while the tracker holds epoch seconds, so the zone is fixed;
    // elsewhere 10:15:05 would not match kPoseStart.
    PoseCommands() : tz_("Asia/Tokyo") {}
    void SetUp() override {
        ViewTest::SetUp();
        savedFolder_ = std::filesystem::current_path();
        myAudioTracker.Construct();
        initFaceBodyDir.clear();
        // With no video groups the pose command goes through three devices; tests that want device
        // 0 alone set this to 1.
        videoGroupCount = 0;
        videoPanel = VideoPanel{};
        ui::InstallResponder(&responder);
        nLabelTiers = 0;
        LoadSignal(0, std::vector<int16_t>(kDuration * 16000));
        OpenRecording("20240102-101505-000", kPoseStart);
    }
    void TearDown() override {
        ui::InstallResponder(nullptr);
        videoGroupCount = 0;
        videoPanel = VideoPanel{};
        // A video index read by a test overwrites these global sizes, so they go back to the
        // default for the next one.
        for (int d = 0; d < 3; ++d) {
            videoFrameWidth[d] = kDefaultVideoFrameSize;
            videoFrameHeight[d] = kDefaultVideoFrameSize;
        }
        myAudioTracker.Destroy();
        for (LabelTier& tier : labelTiers) tier.Free();
        nLabelTiers = 0;
        curLabelTier = 0;
        // The working folder belongs to the whole process, so it is put back while the fixture is
        // still alive.
        std::filesystem::current_path(savedFolder_);
        ViewTest::TearDown();
    }
    // Points record 0 and the tracker at a recording named `base`. A start of 0 stands for an
    // undated recording, whose data then ends at second 90; otherwise the end is start + 90. No
    // wave file is written, only its folder is made.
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
            // Five frames per second, numbered on across the seconds: a table over 5 s holds 25
            // frames. The frame counts expected by the tests rest on this.
            for (int ms = 0; ms < 1000; ms += 200, ++frame) {
                pose += PoseRecordBytes(s, ms, frame, 0, {}, 18);
                face += PoseRecordBytes(s, ms, frame, 0, FaceWithEyeGap(gap), 70);
            }
        }
        tmp_.Write(posePath, pose);
        // Only the part after the last dash is replaced, so 20240102-101510-000-pose.bin gets
        // 20240102-101510-000-face.bin beside it and the dashes of the date stay.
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
    // The recording starts at 10:15:05 but the table is named for 10:15:00, so the name is matched
    // to the minute.
    WriteTables("take 1/rec/joint1c/20240102/101500-pose.bin", kPoseStart, kPoseStart + 5);
    // A table for the second device and a video index are present on purpose: with one group
    // neither may be used, so device 1 stays empty and the width stays 640.
    WriteTables("take 1/rec/joint2c/20240102/101500-pose.bin", kPoseStart, kPoseStart + 5);
    tmp_.Write("take 1/rec/video1/20240102/101500.idx", "1920 1080\n0 0.0\n");
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    EXPECT_EQ(Count(0), 25);
    EXPECT_EQ(Count(1), 0);
    EXPECT_EQ(videoFrameWidth[0], 640);
    // Eye openness comes from the face table and equals the gap written there.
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
    // The guard makes `work` the current folder, where the 10-frame table wins over the 5-frame
    // one under joint1c.
    testing::CurrentFolder here(tmp_ / "work");
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    EXPECT_EQ(Count(0), 10);
    std::filesystem::remove(tmp_ / "work/take-pose.bin");
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    // The second run gives 5 and not 15, since a new read replaces the earlier frames.
    EXPECT_EQ(Count(0), 5);
    EXPECT_TRUE(responder.Questions().empty());
}

TEST_F(PoseCommands, CancelAtTheThirdCameraMovesTheOthersBackByTheirShifts) {
    // Device 0 beside the recording, device 1 in the parent folder, device 2 nowhere.
    WriteTables("take 1/rec/joint1c/20240102/101500-pose.bin", kPoseStart, kPoseStart + 2);
    WriteTables("take 1/joint2c/20240102-101500-000-pose.bin", kPoseStart, kPoseStart + 2);
    tmp_.Write("take 1/rec/video1/20240102/101500.idx", "1920 1080\n0 0.0\n");
    videoPanel.videoShiftMs[0] = 1500;
    // Shifts are stored per video file, so the first entry of the second group belongs to device
    // 1.
    videoPanel.videoShiftMs[kVideoFilesPerGroup] = -250;
    // The scripted answer is for the file dialog that comes up when no table is found for device
    // 2.
    responder.AnswerCancel();
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    EXPECT_EQ(std::filesystem::current_path(), before);
    const std::vector<ui::Question> asked = responder.Questions();
    // Devices 0 and 1 are found without asking, so the dialog appears once.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filter, "cuda pose file (*.txt,*.bin)|*.TXT|*.BIN|All files(*,*)|*.*||");
    ASSERT_EQ(Count(0), 10);
    ASSERT_EQ(Count(1), 10);
    // 10:15:05.000 - 1.5 s and + 0.25 s.
    EXPECT_EQ(Frame(0, 0).seconds, kPoseStart - 2);
    EXPECT_EQ(Frame(0, 0).ms, 500);
    EXPECT_EQ(Frame(1, 0).seconds, kPoseStart);
    EXPECT_EQ(Frame(1, 0).ms, 250);
    EXPECT_EQ(videoFrameWidth[0], 1920);
    EXPECT_EQ(view->videoWidths[0], 1920);
    EXPECT_EQ(view->videoHeights[0], 1080);
    EXPECT_EQ(videoFrameWidth[1], kDefaultVideoFrameSize);  // no index
    EXPECT_EQ(view->showBodyMotionKinect, 1);               // refreshed with what was read

    // With the third camera's folder the run completes and moves nothing.
    WriteTables("take 1/rec/joint3c/20240102/101500-pose.bin", kPoseStart, kPoseStart + 2);
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    // The responder keeps the earlier question, so a count still at 1 means that this run asked
    // nothing.
    EXPECT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(Count(2), 10);
    // The shifts of 1500 and -250 ms are still set, yet the frames keep the times of the table:
    // the move belongs to the cancelled run only.
    EXPECT_EQ(Frame(0, 0).seconds, kPoseStart);
    EXPECT_EQ(Frame(0, 0).ms, 0);
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(PoseCommands, MinuteTablesFollowAndTheLastPastTheEndGetsEyeOpenness) {
    videoGroupCount = 1;
    WriteTables("take 1/rec/joint1c/20240102/101500-pose.bin", kPoseStart, kPoseStart + 5);
    // 10:15:10 in the day folder, 10:16:10 flat and running past 10:16:35.
    WriteTables("take 1/rec/joint1c/20240102/20240102-101510-000-pose.bin", kPoseStart + 5,
                kPoseStart + 7, 80);
    // The file covers 10:16:10 to 10:16:40, five seconds beyond the recording, to show where
    // reading stops.
    WriteTables("take 1/rec/joint1c/20240102-101610-000-pose.bin", kPoseStart + 65, kPoseStart + 95,
                60);
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    // 25 + 10 frames, then 10:16:10 to the last second, 10:16:35 (130 frames).
    ASSERT_EQ(Count(0), 25 + 10 + 130);
    // Frames 25 to 34 come from the second table, so index 30 must show its gap of 80. The
    // different gaps tell which table a value came from.
    EXPECT_EQ(myAudioTracker->eyeOpenness[0][30], 80);
    EXPECT_EQ(myAudioTracker->eyeOpenness[0][Count(0) - 1], 60);
    EXPECT_EQ(Frame(0, Count(0) - 1).seconds, kPoseStart + 90);
}

TEST_F(PoseCommands, AContinuedRecordingAppendsAndGrowsTheFrames) {
    videoGroupCount = 1;
    AudioTracker& t = *myAudioTracker;
    t.skeletonFrames[0].assign(12, SkeletonFrame{});  // a shorter recording's buffer, full
    t.eyeOpenness[0].assign(12, 7);
    // A time 100 s before the start marks the old frames, so an overwritten one would show.
    for (int i = 0; i < 12; ++i) t.skeletonFrames[0][i].seconds = kPoseStart - 100;
    t.skeletonFrameCount[0] = 12;
    WriteTables("take 1/rec/joint1c/20240102/101500-pose.bin", kPoseStart, kPoseStart + 3);
    view->continuationMode = CKelvoraView::kContinueNext;
    ASSERT_TRUE(frame->RouteCommand(kIdReadCudaPose));
    // The mode is put back before the checks, because a failed ASSERT would leave the test early.
    view->continuationMode = CKelvoraView::kNotContinued;
    ASSERT_EQ(Count(0), 12 + 15);
    // Index 11 is the last old frame and 12 the first new one, so the 15 new frames follow the old
    // 12 without a gap or overlap.
    EXPECT_EQ(Frame(0, 11).seconds, kPoseStart - 100);
    EXPECT_EQ(Frame(0, 12).seconds, kPoseStart);
    // Both buffers are indexed by the same frame number, so eye openness must grow at least as far
    // as the frames.
    EXPECT_GE(t.eyeOpenness[0].size(), t.skeletonFrames[0].size());
    EXPECT_EQ(t.eyeOpenness[0][12], 120);
}

TEST_F(PoseCommands, OpeningAWaveWhileTheBodyPanelIsOnReadsThePoseAgain) {
    videoGroupCount = 1;
    view->showBodyMotionKinect = 1;
    WriteTables("take 1/rec/joint1c/20240102/101500-pose.bin", kPoseStart, kPoseStart + 3);
    // No command is routed here; the reload itself reads the table because the body panel is on,
    // giving 3 s of 5 frames.
    view->ReloadMotionData(false);
    EXPECT_EQ(Count(0), 15);
}

// "L\t<ti>\t<tf>\t<label>" rows of a ".ctr" file.
std::string PoseCtrRow(const char* name, double ti, double tf, const char* label) {
    // The times are written with six decimals, so 0.25 becomes 0.250000 between the tabs.
    return std::string(name) + "\t" + std::to_string(ti) + "\t" + std::to_string(tf) + "\t" +
           label + "\n";
}

TEST_F(PoseCommands, HandLabelsOfThreeChannelsWithTheirMinutes) {
    // The tracker's data end stays at 90 s, yet the minutes at 120 and 180 s are expected as well,
    // so it does not limit the hand labels.
    LoadSignal(0, std::vector<int16_t>(200 * 16000));  // minutes at +60, +120 and +180 s
    const std::string hand = "take 1/rec/hand/";
    tmp_.Write(hand + "20240102/101500-c01-lefthand.ctr", PoseCtrRow("L", 1.0, 2.0, "point"));
    tmp_.Write(hand + "20240102/101500-c01-righthand.ctr", PoseCtrRow("R", 3.0, 4.0, "wave"));
    // The minutes: in the day folder, flat, in the day folder again.
    const char* minutes[] = {"20240102/20240102-101605-000", "20240102-101705-000",
                             "20240102/20240102-101805-000"};
    for (const char* m : minutes) {
        tmp_.Write(hand + m + "-c01-lefthand.ctr", PoseCtrRow("L", 0.5, 0.75, "beat"));
        tmp_.Write(hand + m + "-c01-righthand.ctr", PoseCtrRow("R", 0.25, 0.5, "beat"));
    }
    // Channel 2 has a left hand only (the per-minute name) and gets no minutes;
    // channel 3 has nothing.
    tmp_.Write(hand + "20240102-101500-000-c02-lefthand.ctr", PoseCtrRow("L", 5.0, 6.0, "rest"));
    // This file exists only to be passed over: if it were read, channel 2 would have two labels
    // instead of one.
    tmp_.Write(hand + "20240102/20240102-101605-000-c02-lefthand.ctr", PoseCtrRow("L", 1, 2, "x"));
    view->tierPanelCount = 0;
    ASSERT_TRUE(frame->RouteCommand(kIdReadHandMotionLabels));
    // The tiers are the left and right hand of channel 1 and the left hand of channel 2; a missing
    // hand takes up no tier.
    ASSERT_EQ(nLabelTiers, 3);
    EXPECT_EQ(view->tierPanelCount, 3);
    EXPECT_EQ(view->showLabelTiers, 1);
    EXPECT_EQ(view->showHeadMotion, 1);
    const LabelTier& left = labelTiers[0];
    const LabelTier& right = labelTiers[1];
    ASSERT_EQ(left.nLabels, 4);
    ASSERT_EQ(right.nLabels, 4);
    // Rows of the first file keep their times, since 101500 without a date stamp is not taken as
    // an offset. Rows of a minute move by its distance from 10:15:05: 101605 is 60 s later, so 0.5
    // becomes 60.5.
    const float leftStarts[] = {1.0f, 60.5f, 120.5f, 180.5f};
    const float rightStarts[] = {3.0f, 60.25f, 120.25f, 180.25f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(left.ti[i], leftStarts[i], 1e-3) << i;
        EXPECT_NEAR(right.ti[i], rightStarts[i], 1e-3) << i;
    }
    // A stamped name 5 s before the recording's start places its rows 5 s earlier.
    ASSERT_EQ(labelTiers[2].nLabels, 1);
    EXPECT_NEAR(labelTiers[2].ti[0], 0.0f, 1e-3);
}

TEST_F(PoseCommands, HandLabelsFromTheGestureFolderTwoLevelsUp) {
    // The grandparent of "take 1/rec/" is the test's folder.
    tmp_.Write("gesture/hand/20240102/20240102-101500-000-c03-lefthand.ctr",
               PoseCtrRow("L", 6.0, 7.0, "point"));
    ASSERT_TRUE(frame->RouteCommand(kIdReadHandMotionLabels));
    // Channel 3 is the only one found and so fills tier 0; the tier number does not follow the
    // channel number.
    ASSERT_EQ(nLabelTiers, 1);
    ASSERT_EQ(labelTiers[0].nLabels, 1);
    EXPECT_NEAR(labelTiers[0].ti[0], 1.0f, 1e-3);  // named 5 s before the start
}

TEST_F(PoseCommands, NeutralPoseNeedsAMarkedSegment) {
    // A start after the end means that nothing is marked. The head sample is there to show that
    // its yaw of 300 survives the refusal.
    view->selection.markStart = 100;
    view->selection.markEnd = 50;
    myAudioTracker->headMotion[0].assign(1, HeadSample{});
    myAudioTracker->headMotion[0][0].seconds = kPoseStart;
    myAudioTracker->headMotion[0][0].yaw = 300;
    myAudioTracker->headMotionCount[0] = 1;
    ASSERT_TRUE(frame->RouteCommand(kIdSetNeutralPose));
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "Select a segment for the neutral pose!");
    EXPECT_EQ(myAudioTracker->headMotion[0][0].yaw, 300);
}

TEST_F(PoseCommands, NeutralPoseOfTheMarkedSegment) {
    // Head and torso samples at 0 s and 2 s of the recording; the segment is 1.5 to 2.5 s.
    AudioTracker& t = *myAudioTracker;
    // Device 1 is left without samples, so the command also has to cope with an empty device
    // between two filled ones.
    for (int d : {0, 2}) {
        t.headMotion[d].assign(2, HeadSample{});
        t.torsoMotion[d].assign(2, HeadSample{});
        for (int i = 0; i < 2; ++i) {
            t.headMotion[d][i].seconds = t.torsoMotion[d][i].seconds = kPoseStart + 2 * i;
            // The yaw is 100 at 0 s and 300 at 2 s.
            t.headMotion[d][i].yaw = t.torsoMotion[d][i].yaw = static_cast<int16_t>(100 + 200 * i);
        }
        t.headMotionCount[d] = t.torsoMotionCount[d] = 2;
    }
    // At 16000 samples per second these marks are 1.5 s and 2.5 s, which takes in only the second
    // sample.
    view->selection.markStart = 24000;
    view->selection.markEnd = 40000;
    view->paintReason = 0;
    links->calls.clear();
    ASSERT_TRUE(frame->RouteCommand(kIdSetNeutralPose));
    EXPECT_TRUE(responder.Questions().empty());
    for (int d : {0, 2}) {
        // The neutral yaw is that of the one sample inside the segment. It is taken off the
        // samples outside too: 300 becomes 0 and 100 becomes -200.
        EXPECT_EQ(t.neutralYaw[d], 300);
        EXPECT_EQ(t.headMotion[d][1].yaw, 0);
        EXPECT_NEAR(t.headMotion[d][0].yaw, -200, 1);  // turned, then truncated
        EXPECT_EQ(t.torsoMotion[d][0].yaw, -200);
    }
    EXPECT_TRUE(links->calls.empty());  // nothing redrawn
    view->selection.markStart = 0;
    view->selection.markEnd = 0;
}

}  // namespace
}  // namespace kelvora
