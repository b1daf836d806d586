// The real executable painting an opened recording with its label tier and
// stored parameters: the tier row under the waveform shows the segments as
// cells, the F0 panel the vowel's pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "paint/pure_colours.h"
#include "platform/gdi/bitmap.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

using testing::DumpedClientRight;
using testing::DumpedColumn;
using testing::DumpedPanels;
using testing::DumpedRect;
using testing::FindMarkedWaveform;

using testing::kBlack;

constexpr gdi::Colour kTierGrey = gdi::Rgb(150, 150, 150);

class TierF0Run : public testing::VowelRecordingRun {};

TEST_F(TierF0Run, TierRowShowsTheSegmentsAsCells) {
    ASSERT_EQ(Run("wait-idle\ndump dump.txt\npng window.png\nclose\n"), 0) << Output();
    const std::string dump = testing::TempFolder::Read(T / "dump.txt");
    const gdi::Rect upperBox = DumpedRect(dump, 1603);
    ASSERT_FALSE(upperBox.IsEmpty()) << dump;
    gdi::Bitmap png;
    ASSERT_TRUE(png.LoadPng(T / "window.png"));

    const int top = FindMarkedWaveform(png).top;
    ASSERT_GE(top, 0);
    const DumpedColumn panels = DumpedPanels(dump);
    ASSERT_GT(panels.width, 0) << dump;
    const int width = panels.width;
    auto column = [&](int s) {
        return panels.left + static_cast<int>(std::lround(static_cast<float>(s) / 47999.0f *
                                                          static_cast<float>(width)));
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
    EXPECT_EQ(png.GetPixel(column(4000), middle), kTierGrey);
    EXPECT_EQ(png.GetPixel(column(0) + 1, middle), kBlack);
    EXPECT_GT(blackIn(column(0) + 3, column(16000) - 3, rowTop + 3, rowTop + 17), 0);
    // The second light grey with its text, the laugh tag's cell red.
    EXPECT_EQ(png.GetPixel(column(20000), middle), gdi::Rgb(220, 220, 220));
    EXPECT_GT(blackIn(column(16000) + 2, column(40000) - 1, rowTop + 1, rowTop + 19), 0);
    EXPECT_EQ(png.GetPixel(column(41000), middle), gdi::Rgb(255, 0, 0));
}

// The F0 panel of a recording whose stored parameters are loaded: dots on
// the vowel's 150 Hz row, hardly any over the quiet start.
TEST_F(TierF0Run, F0PanelShowsTheVowelsPitch) {
    ASSERT_NO_FATAL_FAILURE(StoreParameters());
    ASSERT_EQ(Run("wait-idle\ncommand 32811\nwait-idle\ndump dump.txt\npng window.png\nclose\n"), 0)
        << Output();
    const std::string dump = testing::TempFolder::Read(T / "dump.txt");
    const gdi::Rect waveBox = DumpedRect(dump, 1603);
    const gdi::Rect upper = DumpedRect(dump, 1605);
    const gdi::Rect lower = DumpedRect(dump, 1606);
    ASSERT_FALSE(upper.IsEmpty()) << dump;
    EXPECT_EQ(lower.bottom - (upper.top - 1), 80);
    gdi::Bitmap png;
    ASSERT_TRUE(png.LoadPng(T / "window.png"));

    // The picture's rows of the client's, from the waveform's top.
    const int waveTop = FindMarkedWaveform(png).top;
    ASSERT_GE(waveTop, 0);
    const int dy = waveTop - (waveBox.top - 1);
    const int f0Top = upper.top - 1 + dy;
    const DumpedColumn panels = DumpedPanels(dump);
    ASSERT_GT(panels.width, 0) << dump;
    const int width = panels.width;
    auto column = [&](double t) {
        return panels.left + static_cast<int>(std::lround(t * 16000.0 / 47999.0 * width));
    };
    // 150 Hz is 50.37 semitones: row 80 - 28 of the default 33..81.
    auto share = [&](double t0, double t1) {
        int hit = 0, n = 0;
        for (int x = column(t0); x < column(t1); ++x, ++n) {
            for (int y = f0Top + 49; y <= f0Top + 55; ++y) {
                if (png.GetPixel(x, y) == kBlack) {
                    ++hit;
                    break;
                }
            }
        }
        return static_cast<double>(hit) / n;
    };
    EXPECT_GE(share(1.25, 2.25), 0.6);
    EXPECT_LT(share(0.0, 0.8), 0.05);
}

}  // namespace
}  // namespace kelvora
