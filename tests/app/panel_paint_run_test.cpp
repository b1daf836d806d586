// The real executable painting an opened recording: the window's picture
// shows the waveform with the marked interval grey and the selection as blue
// lines, and the value boxes beside it show the zoom's edge values.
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
using testing::DumpedText;

constexpr gdi::Colour kGrey = gdi::Rgb(150, 150, 150);
using testing::kBlack;
using testing::kBlue;

class PanelPaintRun : public testing::VowelRecordingRun {};

TEST_F(PanelPaintRun, ShowsTheWaveformWithTheMarkedIntervalAndTheSelection) {
    ASSERT_EQ(Run("wait-idle\ndump dump.txt\npng window.png\nclose\n"), 0) << Output();
    EXPECT_NE(ScriptLog().find("done\n"), std::string::npos) << ScriptLog();
    const std::string dump = testing::TempFolder::Read(T / "dump.txt");
    EXPECT_EQ(DumpedText(dump, 1603), "16383") << dump;
    EXPECT_EQ(DumpedText(dump, 1604), "-16384") << dump;
    const gdi::Rect upperBox = DumpedRect(dump, 1603);
    ASSERT_FALSE(upperBox.IsEmpty()) << dump;

    gdi::Bitmap png;
    ASSERT_TRUE(png.LoadPng(T / "window.png"));
    // The waveform: the topmost grey block, 80 rows high.
    const testing::PictureGreyBlock grey = testing::FindMarkedWaveform(png);
    const int top = grey.top, greyLeft = grey.left, greyWidth = grey.width;
    ASSERT_GE(top, 0) << "no grey block in the window";
    // Its height: down to the lowest row with grey between the strokes.
    auto greyInRow = [&](int y) {
        for (int x = greyLeft; x < greyLeft + greyWidth; ++x) {
            if (png.GetPixel(x, y) == kGrey) return true;
        }
        return false;
    };
    int bottom = top;
    for (int y = top; y < std::min(top + 160, png.Height()); ++y) {
        if (greyInRow(y)) bottom = y;
    }
    EXPECT_EQ(bottom - top + 1, 80);
    // The box beside the panel sits one row below the panel's top: that maps
    // the dumped rectangles into the picture.
    const int dy = top - (upperBox.top - 1);

    // The selection lines on the grey block's edges stand at the columns of
    // samples 24000 and 40000 of the window 0..47999.
    const DumpedColumn panels = DumpedPanels(dump);
    ASSERT_GT(panels.width, 0) << dump;
    const int width = panels.width;
    auto column = [&](int s) {
        return panels.left + static_cast<int>(std::lround(static_cast<float>(s) / 47999.0f *
                                                          static_cast<float>(width)));
    };
    const int xs = column(24000);
    const int xe = column(40000);
    EXPECT_EQ(greyLeft, xs + 2);
    EXPECT_EQ(greyLeft + greyWidth, xe - 1);
    for (int y : {top, top + 40, top + 79}) {
        for (int x : {xs - 1, xs, xs + 1, xe - 1, xe, xe + 1})
            EXPECT_EQ(png.GetPixel(x, y), kBlue) << x << "," << y;
        EXPECT_NE(png.GetPixel(xs - 2, y), kBlue);
        EXPECT_NE(png.GetPixel(xe + 2, y), kBlue);
    }
    // The lower box ends on the panel's bottom row.
    EXPECT_EQ(DumpedRect(dump, 1604).bottom + dy, top + 80);

    // The strokes: high over the vowel's middle second, flat over the quiet start.
    auto strokeHeight = [&](int x) {
        int first = -1, last = -1;
        for (int y = top; y <= top + 80; ++y) {
            if (png.GetPixel(x, y) != kBlack) continue;
            if (first < 0) first = y;
            last = y;
        }
        return first < 0 ? 0 : last - first + 1;
    };
    auto meanHeight = [&](double t0, double t1) {
        double sum = 0;
        int n = 0;
        for (int x = column(static_cast<int>(t0 * 16000)); x < column(static_cast<int>(t1 * 16000));
             ++x) {
            if (std::abs(x - xs) <= 1 || std::abs(x - xe) <= 1)
                continue;  // under the selection lines
            sum += strokeHeight(x);
            ++n;
        }
        return sum / n;
    };
    const double vowel = meanHeight(1.25, 2.25);
    const double quiet = meanHeight(0.0, 0.8);
    EXPECT_GE(vowel, 20.0);
    EXPECT_GE(vowel, 10.0 * quiet) << vowel << " over " << quiet;
    EXPECT_GT(quiet, 0.0);  // the trace is there, flat
}

}  // namespace
}  // namespace kelvora
