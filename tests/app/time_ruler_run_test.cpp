// The real executable with a label list: the label-list buttons stand in rows
// above the panels, the time scroll bar below them, and the time ruler's ticks
// in the four rows under the bar at the columns of the tick step's multiples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/panels/time_ruler.h"
#include "paint/pure_colours.h"
#include "platform/gdi/bitmap.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

using testing::DumpedClientRight;
using testing::DumpedColumn;
using testing::DumpedPanels;
using testing::DumpedRect;

using testing::kBlack;

class TimeRulerRun : public testing::VowelRecordingRun {
  protected:
    void SetUp() override {
        VowelRecordingRun::SetUp();
        T.Write("config/config-kelvora.txt", "[tempdir]\n" + T.Path() +
                                                 "tmp/\n[load parameters]\n0\n"
                                                 "[panel spec]\n1\n[spec height]\n200\n"
                                                 "[label list]\n1\n");
        // Seven Shift_JIS entries; the third ends its row.
        T.Write("config/labellist.txt",
                "\x82\xCD\x82\xA2\thai\n"
                "\x82\xA2\x82\xA2\x82\xA6\tiie\n"
                "\x82\xA6\x81\x5B\tee\n"
                "#separate\n"
                "\x82\xA0\x82\xCC\tano\n"
                "\x82\xA4\x82\xF1\tun\n"
                "\x82\xBB\x82\xA4\tsou\n"
                "\x82\xCB\x82\xA6\tnee\n");
    }
};

// Columns of the ruler's ticks for the view 0..47999 in a client `right`
// pixels wide (the tick step as the painter's rule gives it for that width)
// over the panels' column.
std::vector<int> ExpectedTickColumns(int right, const testing::DumpedColumn& panels) {
    const int viewLength = 47999;
    const int step = ComputeTickSpacing(viewLength, right).step;
    std::vector<int> xs;
    for (int t = 0; t <= viewLength; t += step)
        xs.push_back(panels.left +
                     static_cast<int>(static_cast<double>(t) * panels.width / viewLength));
    return xs;
}

TEST_F(TimeRulerRun, ShowsTheButtonRowsTheTimeBarAndTheRulerTicks) {
    ASSERT_EQ(Run("wait-idle\ndump dump.txt\npng window.png\nclose\n"), 0) << Output();
    const std::string dump = testing::TempFolder::Read(T / "dump.txt");

    for (int i = 0; i < 7; ++i) {
        const int c = i < 3 ? i : i - 3;
        const int y = i < 3 ? 10 : 52;
        EXPECT_EQ(DumpedRect(dump, 6000 + i), gdi::RectAt(14 + 110 * c, y, 110, 38))
            << 6000 + i << "\n"
            << dump;
    }
    const gdi::Rect upperBox = DumpedRect(dump, 1603);
    ASSERT_FALSE(upperBox.IsEmpty()) << dump;
    const int right = DumpedClientRight(dump);  // the client's right edge
    ASSERT_GT(right, 0) << dump;
    const testing::DumpedColumn panels = DumpedPanels(dump);
    ASSERT_GT(panels.width, 0) << dump;
    const gdi::Rect bar = DumpedRect(dump, 1003);
    EXPECT_EQ(bar.left, 15) << dump;
    EXPECT_EQ(bar.Width(), right - 40) << dump;
    EXPECT_GE(bar.top, 52 + 38) << "the bar stands below the buttons";

    gdi::Bitmap png;
    ASSERT_TRUE(png.LoadPng(T / "window.png"));
    const testing::PictureGreyBlock wave = testing::FindMarkedWaveform(png);
    ASSERT_GE(wave.top, 0) << "no grey block in the window";
    const int dy = wave.top - (upperBox.top - 1);
    const int top = bar.bottom + dy;  // the first row below the scroll bar

    const std::vector<int> ticks = ExpectedTickColumns(right, panels);
    ASSERT_GE(ticks.size(), 6u);
    for (int y = top; y < top + 4; ++y) {
        std::vector<int> black;
        for (int x = 0; x < right; ++x) {
            if (png.GetPixel(x, y) == kBlack) black.push_back(x);
        }
        EXPECT_EQ(black, ticks) << "row " << y - top << " of the ruler";
    }
}

}  // namespace
}  // namespace kelvora
