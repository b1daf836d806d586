// The real executable painting an opened recording's spectrogram: the value
// boxes show the frequency range, and in the window's picture the vowel's
// formant regions are darker than the bands between them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "paint/pure_colours.h"
#include "platform/gdi/bitmap.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

using testing::DumpedText;
using testing::FindSonogram;
using testing::PictureSonogram;

using testing::kBlack;
constexpr int kSonogramH = 200;  // the sonogram panel's height

class SpectrogramRun : public testing::VowelRecordingRun {};

TEST_F(SpectrogramRun, VowelFormantsAreDarkerThanTheBandsBetweenThem) {
    // Without the label file and its edit area the panel fits the screen.
    std::filesystem::remove(T / "rec/v-text.ctr");
    ASSERT_EQ(Run("wait-idle\ndump dump.txt\npng window.png\nclose\n"), 0) << Output();
    const std::string dump = testing::TempFolder::Read(T / "dump.txt");
    EXPECT_EQ(DumpedText(dump, 1611), "8000 Hz") << dump;
    EXPECT_EQ(DumpedText(dump, 1612), "0 Hz") << dump;
    gdi::Bitmap png;
    ASSERT_TRUE(png.LoadPng(T / "window.png"));
    const PictureSonogram panel = FindSonogram(dump, png, kSonogramH);
    ASSERT_EQ(panel.problem, "") << dump;
    const int top = panel.top;
    const int bottom = panel.bottom;  // row of 0 Hz
    const int width = panel.width;
    auto column = [&](double t) {
        return 30 + static_cast<int>(std::lround(t * 16000.0 / 47999.0 * width));
    };

    // The dotted grid at a quarter, half and three quarters of the range.
    for (int row : {50, 100, 150}) {
        int black = 0;
        for (int x = column(0.1); x < column(0.9); ++x)
            black += png.GetPixel(x, top + row) == kBlack;
        EXPECT_GT(black, (column(0.9) - column(0.1)) / 3) << row;
    }

    // Mean grey over the vowel's middle second of the rows between two
    // frequencies, off the grid rows and the selection lines at 1.5 s and 2.5 s.
    const int xs = column(1.5), xe = column(2.5);
    auto meanGrey = [&](double f0, double f1) {
        double sum = 0;
        int n = 0;
        for (int y = static_cast<int>(std::ceil(f0 / 8000.0 * kSonogramH));
             y <= f1 / 8000.0 * kSonogramH; ++y) {
            const int row = bottom - y;
            if (row - top == 50 || row - top == 100 || row - top == 150) continue;
            for (int x = column(1.25); x < column(2.25); ++x) {
                if (std::abs(x - xs) <= 1 || std::abs(x - xe) <= 1) continue;
                const gdi::Colour c = png.GetPixel(x, row);
                EXPECT_EQ(gdi::RedOf(c), gdi::BlueOf(c)) << x << "," << row;
                sum += gdi::RedOf(c);
                ++n;
            }
        }
        return sum / n;
    };
    const double f1 = meanGrey(600, 800), between12 = meanGrey(1700, 2000);
    const double f3 = meanGrey(2400, 2600), above3 = meanGrey(3300, 3700);
    EXPECT_LE(f1 + 40.0, between12) << f1 << " against " << between12;
    EXPECT_LE(f3 + 40.0, above3) << f3 << " against " << above3;
}

}  // namespace
}  // namespace kelvora
