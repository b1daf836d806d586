// The real executable painting an opened recording with its label tier: the
// tier row under the waveform shows the segments as cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gdi/bitmap.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

using testing::DumpedRect;

constexpr gdi::Colour kBlack = gdi::Rgb(0, 0, 0);

class TierF0Run : public testing::VowelRecordingRun {};

TEST_F(TierF0Run, TierRowShowsTheSegmentsAsCells) {
    ASSERT_EQ(Run("wait-idle\ndump dump.txt\npng window.png\nclose\n"), 0) << Output();
    const std::string dump = testing::TempFolder::Read(T / "dump.txt");
    const gdi::Rect upperBox = DumpedRect(dump, 1603);
    ASSERT_FALSE(upperBox.IsEmpty()) << dump;
    gdi::Bitmap png;
    ASSERT_TRUE(png.LoadPng(T / "window.png"));

    // The waveform's top: the topmost row of its grey marked interval, one
    // row above the upper value box (that maps the dump into the picture).
    constexpr gdi::Colour kGrey = gdi::Rgb(150, 150, 150);
    int top = -1;
    for (int y = 0; y < png.Height() && top < 0; ++y) {
        int run = 0;
        for (int x = 0; x < png.Width() && run < 100; ++x) run = png.GetPixel(x, y) == kGrey ? run + 1 : 0;
        if (run >= 100) top = y;
    }
    ASSERT_GE(top, 0);
    const int width = upperBox.left + 37 - 70;
    auto column = [&](int s) {
        return 30 + static_cast<int>(
                        std::lround(static_cast<float>(s) / 47999.0f * static_cast<float>(width)));
    };
    // The tier row: 20 rows from 10 below the waveform's bottom row.
    const int rowTop = top + 80 + 10;
    const int middle = rowTop + 10;
    EXPECT_EQ(png.GetPixel(column(16000), middle), kBlack);
    EXPECT_EQ(png.GetPixel(column(40000), middle), kBlack);
    // Text pixels: dark, as the edges of the glyphs are smoothed.
    auto blackIn = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const gdi::Colour c = png.GetPixel(x, y);
                n += gdi::RedOf(c) < 100 && gdi::GreenOf(c) < 100 && gdi::BlueOf(c) < 100;
            }
        }
        return n;
    };
    // The first cell is the selected one: grey in a heavy frame, with its text.
    EXPECT_EQ(png.GetPixel(column(4000), middle), kGrey);
    EXPECT_EQ(png.GetPixel(column(0) + 1, middle), kBlack);
    EXPECT_GT(blackIn(column(0) + 3, column(16000) - 3, rowTop + 3, rowTop + 17), 0);
    // The second light grey with its text, the laugh tag's cell red.
    EXPECT_EQ(png.GetPixel(column(20000), middle), gdi::Rgb(220, 220, 220));
    EXPECT_GT(blackIn(column(16000) + 2, column(40000) - 1, rowTop + 1, rowTop + 19), 0);
    EXPECT_EQ(png.GetPixel(column(41000), middle), gdi::Rgb(255, 0, 0));
}

}  // namespace
}  // namespace kelvora
