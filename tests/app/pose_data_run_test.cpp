// The real executable reading the pose keypoints of a dated recording's
// camera: after "Open wave" and "Read Cuda Pose data", a click on the
// waveform draws the face of the clicked time in the body-motion figure
// beneath the panels. With no video open three cameras are read: the
// question for the second one is cancelled and the first one's frames stay.
// Without pose tables (the first question cancelled) no face is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "dated_recording_run.h"
#include "platform/gdi/bitmap.h"
#include "support/pose_records.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::PosePoint;
using testing::PoseRecordBytes;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

constexpr int kPoseStart = 1704158100;  // 2024-01-02 10:15:00 in Tokyo

// The face pen's colours (blue with equal red and green, lighter for the
// frames of the trail) below the waveform, whose black background is the
// last picture row with 600 black pixels or more: the cursor's blue lines
// inside the waveform do not count.
int FacePixels(const std::string& path) {
    gdi::Bitmap png;
    if (!png.LoadPng(path)) return -1;
    int below = -1;
    for (int y = 0; y < png.Height(); ++y) {
        int black = 0;
        for (int x = 0; x < png.Width(); ++x) black += png.GetPixel(x, y) == gdi::Rgb(0, 0, 0);
        if (black >= 600) below = y;
    }
    if (below < 0) return -1;
    int n = 0;
    for (int y = below + 1; y < png.Height(); ++y) {
        for (int x = 0; x < png.Width(); ++x) {
            const gdi::Colour c = png.GetPixel(x, y);
            if (gdi::BlueOf(c) == 255 && gdi::RedOf(c) == gdi::GreenOf(c) && gdi::RedOf(c) < 240)
                ++n;
        }
    }
    return n;
}

// 70 face points on a circle of 30 pixels around (540, 540) of a 1080-pixel
// picture, reliable.
std::vector<PosePoint> FaceRing() {
    std::vector<PosePoint> face(70);
    for (int k = 0; k < 70; ++k) {
        const double a = 2.0 * 3.14159265 * k / 70.0;
        face[k] = {static_cast<int16_t>(5400 + 3000 * std::cos(a)),
                   static_cast<int16_t>(5400 + 3000 * std::sin(a)), 90};
    }
    return face;
}

class PoseDataRun : public ::testing::Test {
  protected:
    void SetUp() override {
        recording_ = testing::MakeDatedRecording(program_);
        ASSERT_FALSE(recording_.empty());
    }
    // One person every 0.2 s over the 10 s, with the face ring.
    void WritePoseTables() const {
        std::string pose, face;
        for (int i = 0; i < 50; ++i) {
            pose += PoseRecordBytes(kPoseStart + i / 5, 200 * (i % 5), i, 0, {}, 18);
            face += PoseRecordBytes(kPoseStart + i / 5, 200 * (i % 5), i, 0, FaceRing(), 70);
        }
        program_.Write("data/rec1/joint1c/20240102/101500-pose.bin", pose);
        program_.Write("data/rec1/joint1c/20240102/101500-face.bin", face);
    }
    // Opens the recording (no label file), reads the pose data (cancelling a
    // question) and runs `then`.
    ProgramRun Run(const std::string& then) {
        const std::string script = "answer file " + recording_ + "\nanswer cancel\ncommand " +
                                   std::to_string(kIdOpenWave) + "\nwait-idle\nanswer cancel\n" +
                                   "command " + std::to_string(kIdReadCudaPose) + "\nwait-idle\n" +
                                   then + "close\n";
        return program_.RunScript(script, "TZ=Asia/Tokyo");
    }
    // A right click near the end marks the end, then a left click at 2 s.
    std::string ClickAtTwoSeconds() {
        ProgramRun run = Run("dump dump.txt\n");
        EXPECT_EQ(run.status, 0) << run.output << run.log;
        const std::string dump = TempFolder::Read(program_ / "dump.txt");
        const testing::WaveformClicks clicks = testing::WaveformClicksOf(dump);
        EXPECT_TRUE(clicks.ok) << dump;
        return "click " + clicks.At(9.5) + " right\nclick " + clicks.At(2.0) +
               "\nwait 200\npng pose.png\n";
    }

    ProgramCopy program_{KELVORA_EXECUTABLE};
    std::string recording_;
};

TEST_F(PoseDataRun, AClickDrawsTheFaceOfItsTime) {
    WritePoseTables();
    const std::string click = ClickAtTwoSeconds();
    const ProgramRun run = Run(click);
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("cuda pose file"), std::string::npos) << run.log;  // the second camera
    EXPECT_GT(FacePixels(program_ / "pose.png"), 100);
}

TEST_F(PoseDataRun, NoTablesNoFace) {
    const std::string click = ClickAtTwoSeconds();
    const ProgramRun run = Run(click);
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_NE(run.log.find("cuda pose file"), std::string::npos) << run.log;

    EXPECT_EQ(FacePixels(program_ / "pose.png"), 0);
}

}  // namespace
}  // namespace kelvora
