// The real executable drawing the formant overlay over an opened recording's
// spectrogram from its stored parameters: blue dots on the vowel's first
// formant, red dots on its second, none over the quiet start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "paint/pure_colours.h"
#include "platform/gdi/bitmap.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

using testing::FindSonogram;
using testing::PictureSonogram;

using testing::kBlue;
using testing::kRed;
constexpr int kH = 200;  // "[spec height]"

class FormantOverlayRun : public testing::VowelRecordingRun {};

TEST_F(FormantOverlayRun, DotsLieOnTheVowelsFirstTwoFormants) {
    // Without the label file and its edit area the panel fits the screen.
    std::filesystem::remove(T / "rec/v-text.ctr");
    std::filesystem::create_directories(T / "param");
    const std::string outff = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '" +
                              exe + "' '" + T.Path() + "rec/v-c01.wav' -outff '" + T.Path() +
                              "param' >'" + T.Path() + "outff.txt' 2>&1";
    ASSERT_EQ(std::system(outff.c_str()), 0) << testing::TempFolder::Read(T / "outff.txt");
    T.Write("config/config-kelvora.txt", "[tempdir]\n" + T.Path() +
                                             "tmp/\n[load parameters]\n1\n"
                                             "[panel spec]\n1\n[spec height]\n200\n");
    ASSERT_EQ(Run("wait-idle\ncommand 33001\nwait-idle\ndump dump.txt\npng window.png\nclose\n"), 0)
        << Output();
    const std::string dump = testing::TempFolder::Read(T / "dump.txt");
    gdi::Bitmap png;
    ASSERT_TRUE(png.LoadPng(T / "window.png"));
    const PictureSonogram panel = FindSonogram(dump, png, kH);
    ASSERT_EQ(panel.problem, "") << dump;
    const int bottom = panel.bottom;  // row of 0 Hz
    const int width = panel.width;
    // The listed frames' columns: every frame of the 3 s view (frame shift 160).
    auto frameColumn = [&](int f) {
        return 30 +
               static_cast<int>(static_cast<float>(160 * f) * static_cast<float>(width) / 47999.0f);
    };
    auto rowOf = [&](double hz) { return bottom - static_cast<int>(hz / 8000.0 * kH); };
    auto hit = [&](int x, int row, gdi::Colour c) {
        for (int y = row - 3; y <= row + 3; ++y) {
            for (int dx = -1; dx <= 0; ++dx) {
                if (png.GetPixel(x + dx, y) == c) return true;
            }
        }
        return false;
    };
    // The vowel's middle second: 1.25 s to 2.25 s.
    int frames = 0, blue = 0, red = 0;
    for (int f = 125; f < 225; ++f) {
        ++frames;
        blue += hit(frameColumn(f), rowOf(700.0), kBlue);
        red += hit(frameColumn(f), rowOf(1200.0), kRed);
    }
    EXPECT_GE(blue * 2, frames) << blue << " of " << frames;
    EXPECT_GE(red * 2, frames) << red << " of " << frames;

    // The quiet first 0.8 s has no dots anywhere in the panel.
    int coloured = 0;
    for (int x = 30; x < frameColumn(80); ++x) {
        for (int y = bottom - kH; y <= bottom; ++y) {
            const gdi::Colour c = png.GetPixel(x, y);
            coloured += c == kBlue || c == kRed;
        }
    }
    EXPECT_EQ(coloured, 0);
}

}  // namespace
}  // namespace kelvora
