// The commands that read the motion beside a recording and the shifts by hand,
// through the view's command routing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "base/ui_codes.h"
#include "platform/ui/responder.h"
#include "signal_fixture.h"
#include "support/time_zone.h"
#include "view/window/main_config.h"
#include "view_fixture.h"

namespace kelvora {
namespace {

using testing::LoadSignal;
using testing::TempFolder;

constexpr long long kStart = 1704158100;  // 2024-01-02 10:15:00 in Tokyo

class MotionDataCommands : public testing::ViewTest {
  protected:
    MotionDataCommands() : tz_("Asia/Tokyo") {}
    void SetUp() override {
        ViewTest::SetUp();
        // A chosen file makes its folder the current one, as on Windows.
        savedFolder_ = std::filesystem::current_path();
        myAudioTracker.Construct();
        myMicArray.Construct();
        numArrays = 0;
        initHeadDir.clear();
        initFaceBodyDir.clear();
        ui::InstallResponder(&responder);
        // A 30 s recording "rec/20240102-101500-000-c02.wav".
        LoadSignal(0, std::vector<int16_t>(30 * 16000));
        FeatExtr& rec = myFeatExtr[0];
        rec.wavDir = tmp_ / "rec/";
        rec.wavBase = "20240102-101500-000-c02";
        ResizeMotionArrays(rec, FrameCount(rec));
        AudioTracker& t = *myAudioTracker;
        t.recordingStartTime = kStart;
        t.recordingStartMs = 0;
        t.dataEndTime = kStart + 30.0;
        std::filesystem::create_directories(rec.wavDir);
    }
    void TearDown() override {
        ui::InstallResponder(nullptr);
        numArrays = 0;
        myMicArray.Destroy();
        myAudioTracker.Destroy();
        for (int r = 0; r < 3; ++r) myFeatExtr[r].nChannels = 0;
        nSignal = 1;
        initHeadDir.clear();
        std::filesystem::current_path(savedFolder_);
        ViewTest::TearDown();
    }
    // A head file with one row per second from the start: yaw `yaw` degrees.
    void WriteHead(const std::string& name, int yaw, int rows = 30) const {
        std::string text = "time yaw pitch roll\n";
        for (int i = 0; i < rows; ++i)
            text += std::to_string(kStart + i) + " " + std::to_string(yaw) + " 0 0\n";
        tmp_.Write(name, text);
    }
    void UseThreeDevices() {
        numArrays = 1;
        myMicArray[0].N_arraysignals = 8;
    }

    testing::TimeZone tz_;
    std::filesystem::path savedFolder_;
    TempFolder tmp_;
    ui::ScriptedResponder responder;
};

TEST_F(MotionDataCommands, OneDeviceNumberedByTheChannelMark) {
    // "-c02" asks for device folder "head2" beside the recording's folder;
    // the data go to device 0 all the same.
    WriteHead("head2/20240102-101500-000.txt", 5);
    view->headMotionFromCsv = 1;
    ASSERT_TRUE(frame->RouteCommand(kIdReadHeadMotion));
    EXPECT_EQ(myAudioTracker->headMotionCount[0], 30);
    EXPECT_EQ(view->showHeadMotion, 1);
    EXPECT_EQ(view->headMotionFromCsv, 0);
    EXPECT_TRUE(responder.Questions().empty());
    // Centred on the median: every yaw becomes 0.
    EXPECT_EQ(myAudioTracker->headMotion[0][3].yaw, 0);
}

TEST_F(MotionDataCommands, ThreeDevicesAskForAMissingFileAndStopOnCancel) {
    UseThreeDevices();
    WriteHead("rec/head/20240102-101500-000.txt", 10);  // serves every device
    std::filesystem::rename(tmp_ / "rec/head", tmp_ / "head1");
    WriteHead("other.txt", 20);
    // Devices 1 and 2 have no folder of their own: the configured one is tried.
    initHeadDir = tmp_ / "conf/";
    std::filesystem::create_directories(initHeadDir);
    responder.AnswerFile(tmp_ / "other.txt");  // device 1
    responder.AnswerCancel();                  // device 2
    view->showHeadMotion = 0;
    ASSERT_TRUE(frame->RouteCommand(kIdReadHeadMotion));
    const std::vector<ui::Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].filter, "head motion file (*.txt)|*.TXT;|All files(*,*)|*.*||");
    EXPECT_EQ(asked[0].initialName, tmp_ / "conf/20240102/20240102-101500-000.txt");
    EXPECT_EQ(myAudioTracker->headMotionCount[0], 30);
    EXPECT_EQ(myAudioTracker->headMotionCount[1], 30);
    // The cancelled head command ends without a refresh or a device pass.
    EXPECT_EQ(view->showHeadMotion, 0);
    EXPECT_EQ(myAudioTracker->headMotion[0][0].yaw, 100);
}

TEST_F(MotionDataCommands, CancelledTorsoQuestionStillShowsDeviceZero) {
    UseThreeDevices();
    WriteHead("body1/20240102-101500-000.txt", 3);
    responder.AnswerCancel();
    ASSERT_TRUE(frame->RouteCommand(kIdReadTorsoMotion));
    EXPECT_EQ(myAudioTracker->torsoMotionCount[0], 30);
    EXPECT_EQ(view->showHeadMotion, 1);
}

TEST_F(MotionDataCommands, CsvCommandMarksItsData) {
    tmp_.Write("head2c/20240102-101500-000.csv", "h\n0,0,1.0,0,0,10,0,5\n");
    ASSERT_TRUE(frame->RouteCommand(kIdReadHeadMotionCuda));
    ASSERT_EQ(myAudioTracker->headMotionCount[0], 1);
    EXPECT_EQ(myAudioTracker->headMotion[0][0].pitch, -50);  // negated, not centred
    EXPECT_EQ(view->headMotionFromCsv, 1);
}

TEST_F(MotionDataCommands, FaceBodyForThreeDevicesFromTheSharedFolder) {
    std::string row = std::to_string(kStart + 1) + ",0,x,1,0,0,0,0,0,10,0,0,0,0,0";
    for (int k = 0; k < 75; ++k) row += ",0.1";
    tmp_.Write("rec/FaceDir-Joint/20240102-101500-000.csv", "h\n" + row + "\n" + row + "\n");
    ASSERT_TRUE(frame->RouteCommand(kIdReadFaceBodyMotion));
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(myAudioTracker->skeletonFrameCount[d], 2) << d;
        EXPECT_EQ(myAudioTracker->skeletonFrames[d][0].jointX[0], 100);
        EXPECT_EQ(myAudioTracker->skeletonFrames[d][1].angles[4], 0);  // centred
    }
    EXPECT_EQ(view->showHeadMotionKinect, 1);
    EXPECT_EQ(view->showBodyMotionKinect, 1);
    // Without any folder the question opens on "*"; Cancel ends the command.
    std::filesystem::remove_all(tmp_ / "rec/FaceDir-Joint");
    view->showBodyMotionKinect = 0;
    responder.AnswerCancel();
    ASSERT_TRUE(frame->RouteCommand(kIdReadFaceBodyMotion));
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].initialName, "*");
    EXPECT_EQ(view->showBodyMotionKinect, 0);
    EXPECT_EQ(myAudioTracker->skeletonFrameCount[0], 2);
}

TEST_F(MotionDataCommands, ShiftingTheSecondSignalRefreshesTheFirstsPartner) {
    std::vector<int16_t> ramp(1000);
    for (int i = 0; i < 1000; ++i) ramp[i] = static_cast<int16_t>(i);
    LoadSignal(0, ramp);
    LoadSignal(1, ramp);
    myFeatExtr[1].wavDir = tmp_.Path();
    myFeatExtr[1].wavBase = "second";
    myFeatExtr[1].timeShift = 0;
    nSignal = 2;
    view->selection.start = 100;
    view->selection.end = 300;
    ASSERT_TRUE(frame->RouteCommand(kIdShiftSignal));
    EXPECT_EQ(myFeatExtr[1].samples[0], 200);
    EXPECT_EQ(myFeatExtr[0].samples2[0], 200);
    EXPECT_EQ(myFeatExtr[0].samples[0], 0);
    EXPECT_EQ(TempFolder::Read(tmp_ / "second-shift.txt"), "-0.012");
    // The first signal refreshes the second's partner; bars outside do nothing.
    nSignal = 1;
    myFeatExtr[0].wavDir = tmp_.Path();
    myFeatExtr[0].wavBase = "first";
    ASSERT_TRUE(frame->RouteCommand(kIdShiftSignal));
    EXPECT_EQ(myFeatExtr[1].samples2[0], 200);
    view->selection.end = 2000;
    ASSERT_TRUE(frame->RouteCommand(kIdShiftSignal));
    EXPECT_EQ(myFeatExtr[0].samples[0], 200);
}

}  // namespace
}  // namespace kelvora
