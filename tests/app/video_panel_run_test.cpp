// The real executable showing the video recorded with the speech: with the
// video panel on, "Open wave" of a dated recording finds the camera folder
// beside it, and a click on the waveform shows the frame of the clicked time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "dated_recording_run.h"
#include "platform/gdi/bitmap.h"
#include "support/program_run.h"
#include "support/video_clips.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

// True when the picture holds a block of at least w x h pixels of grey g
// below row `top`.
bool HasGreyBlock(const gdi::Bitmap& png, int top, int g, int w, int h) {
    const gdi::Colour grey = gdi::Rgb(g, g, g);
    std::vector<int> rows(static_cast<size_t>(png.Width()), 0);  // rows of runs >= w at x
    for (int y = std::max(top, 0); y < png.Height(); ++y) {
        int run = 0;
        for (int x = png.Width() - 1; x >= 0; --x) {
            run = png.GetPixel(x, y) == grey ? run + 1 : 0;
            int& r = rows[static_cast<size_t>(x)];
            r = run >= w ? r + 1 : 0;
            if (r >= h) return true;
        }
    }
    return false;
}

class VideoPanelRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing::SharedVideoClips().made) << "ffmpeg could not make the clips";
        // A 10 s recording stamped 10:15:00; the camera's file of that piece
        // (grey 2n in frame n, 25 frames a second) in "video1a/" beside its folder.
        recording_ = testing::MakeDatedRecording(program_);
        ASSERT_FALSE(recording_.empty());
        fs::create_directories(program_ / "data/video1a/20240102");
        fs::copy_file(testing::SharedVideoClips().lossless,
                      program_ / "data/video1a/20240102/101500.avi");
    }

    // Turns the video panel on, opens the recording (no label file) and runs `then`.
    ProgramRun Run(const std::string& then) {
        const std::string script = "command " + std::to_string(kIdVideo) + "\nanswer file " +
                                   recording_ + "\nanswer cancel\ncommand " +
                                   std::to_string(kIdOpenWave) + "\nwait-idle\n" + then + "close\n";
        return program_.RunScript(script, "TZ=Asia/Tokyo");
    }

    ProgramCopy program_{KELVORA_EXECUTABLE};
    std::string recording_;
};

TEST_F(VideoPanelRun, AClickOnTheWaveformShowsTheFrameOfItsTime) {
    ProgramRun run = Run("dump dump.txt\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    const std::string dump = TempFolder::Read(program_ / "dump.txt");
    const testing::WaveformClicks clicks = testing::WaveformClicksOf(dump);
    ASSERT_TRUE(clicks.ok) << dump;
    const gdi::Rect box = clicks.box;
    // Just after 2.0 s and 3.0 s of the 10 s shown: frames 50 and 75.
    // A right click near the end marks the end, so that the left clicks move the mark's start.
    run = Run("click " + clicks.At(9.5) + " right\nclick " + clicks.At(2.0) +
              "\nwait 200\npng two.png\nclick " + clicks.At(3.0) + "\nwait 200\npng three.png\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;

    gdi::Bitmap two, three;
    ASSERT_TRUE(two.LoadPng(program_ / "two.png"));
    ASSERT_TRUE(three.LoadPng(program_ / "three.png"));
    EXPECT_TRUE(HasGreyBlock(two, box.top, 100, 100, 50));
    EXPECT_FALSE(HasGreyBlock(two, box.top, 150, 100, 50));
    EXPECT_TRUE(HasGreyBlock(three, box.top, 150, 100, 50));
    EXPECT_FALSE(HasGreyBlock(three, box.top, 100, 100, 50));
}

}  // namespace
}  // namespace kelvora
