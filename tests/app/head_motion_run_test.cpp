// The real executable reading the head motion recorded beside a dated
// recording: "Read Head Motion Data (.txt)" after "Open wave" draws the head
// yaw as magenta circles over the spectrogram, nothing without the head
// folder, and opening the recording again reads the head data again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/sine_picture_run.h"
#include "base/ui_codes.h"
#include "paint/pure_colours.h"
#include "platform/gdi/bitmap.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

using testing::ProgramCopy;

constexpr long long kStart = 1704158100;  // 2024-01-02 10:15:00 in Tokyo
using testing::kMagenta;

// A minute of head samples every 0.1 s from `from`: the yaw swings +-20 degrees.
std::string HeadMinute(long long from) {
    std::string rows = "time yaw pitch roll\n";
    for (int i = 0; i < 600; ++i) {
        const double t = static_cast<double>(from) + i / 10.0;
        char row[96];
        std::snprintf(row, sizeof(row), "%.2f %.2f 0 0\n", t, 20.0 * std::sin(i / 10.0));
        rows += row;
    }
    return rows;
}

int MagentaPixels(const std::string& png) {
    return testing::PixelsOf(png, kMagenta);
}

class HeadMotionRun : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ConfigureSpectrogramRun(program);
        recording = program / "rec/20240102-101500-000-c01.wav";
        ASSERT_TRUE(testing::MakeSineRecording(recording, 150));
    }
    void WriteHeadFolder() {
        program.Write("rec/head/20240102-101500-000.txt", HeadMinute(kStart));
        program.Write("rec/head/20240102/20240102-101600-000.txt", HeadMinute(kStart + 60));
        program.Write("rec/head/20240102-101700-000.txt", HeadMinute(kStart + 120));
    }
    std::string Open() const {
        return "answer file " + recording + "\nanswer cancel\ncommand " +
               std::to_string(kIdOpenWave) + "\nwait-idle\n";
    }
    testing::ProgramRun Run(const std::string& script) const {
        return program.RunScript(script, "TZ=Asia/Tokyo");
    }

    ProgramCopy program{KELVORA_EXECUTABLE};
    std::string recording;
};

TEST_F(HeadMotionRun, HeadYawCirclesFollowTheRecording) {
    WriteHeadFolder();
    const std::string read = "command " + std::to_string(kIdReadHeadMotion) + "\nwait-idle\n";
    const testing::ProgramRun run = Run(Open() + "png before.png\n" + read + "png read.png\n" +
                                        Open() + "png again.png\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    EXPECT_EQ(MagentaPixels(program / "before.png"), 0);
    const int circles = MagentaPixels(program / "read.png");
    EXPECT_GE(circles, 200) << "head yaw circles";
    // The second opening reads the head data again.
    EXPECT_GE(MagentaPixels(program / "again.png"), 200);
}

TEST_F(HeadMotionRun, NoHeadFolderNoCircles) {
    const std::string read = "command " + std::to_string(kIdReadHeadMotion) + "\nwait-idle\n";
    const testing::ProgramRun run = Run(Open() + read + "png read.png\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(MagentaPixels(program / "read.png"), 0);
}

}  // namespace
}  // namespace kelvora
