// The real executable drawing the displays at the cursor: with the frame
// switch on, the frame analysis display's three boxes stand beneath the
// panels, at the cursor's start value 0 and again after the pointer moved the
// cursor into the vowel.
#include <gtest/gtest.h>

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
using testing::TempFolder;

using testing::kBlack;
constexpr int kBoxHeight = 150;  // rows of a box inside its frame

class CursorDisplaysRun : public testing::VowelRecordingRun {
  protected:
    void SetUp() override {
        VowelRecordingRun::SetUp();
        // Waveform and frame display only, so that the window fits the screen.
        std::filesystem::remove(T / "rec/v-text.ctr");
        T.Write("config/config-kelvora.txt", "[tempdir]\n" + T.Path() +
                                                 "tmp/\n[load parameters]\n0\n"
                                                 "[panel frame]\n1\n");
    }
};

// The three boxes' left edges and width for a client area `right` pixels
// wide whose panels are `panelWidth` wide: waveform box C, spectrum box B,
// autocorrelation box A, from the left.
struct FrameBoxes {
    int width = 0;
    int left[3] = {};
};
FrameBoxes BoxesFor(int right, int panelWidth) {
    FrameBoxes b;
    b.width = (panelWidth - 178) / 3 - 10;
    const int leftA = right - 228 - b.width - 10;
    const int leftB = leftA - b.width - 10;
    b.left[0] = leftB - b.width - 10;
    b.left[1] = leftB;
    b.left[2] = leftA;
    return b;
}

// The top row of a black frame 151 rows high whose left side is column x,
// below row `below`; -1 when there is none.
int FrameTop(const gdi::Bitmap& png, int x, int below) {
    for (int y = below; y + kBoxHeight < png.Height(); ++y) {
        int run = 0;
        while (y + run < png.Height() && png.GetPixel(x, y + run) == kBlack) ++run;
        if (run == kBoxHeight + 1) return y;
        y += run;
    }
    return -1;
}

// Black pixels of box C's curve in the columns x0..x1 at least `away` rows
// above or below its middle row.
int CurveAway(const gdi::Bitmap& png, int top, int x0, int x1, int away) {
    const int middle = top + kBoxHeight / 2;
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        for (int y = top + 1; y < top + kBoxHeight; ++y) {
            if (std::abs(y - middle) >= away && png.GetPixel(x, y) == kBlack) ++n;
        }
    }
    return n;
}

TEST_F(CursorDisplaysRun, TheFrameDisplayStandsBeneathThePanelsAndFollowsTheCursor) {
    ASSERT_EQ(Run("wait-idle\ndump dump.txt\npng start.png\nclose\n"), 0) << Output();
    const std::string dump = TempFolder::Read(T / "dump.txt");
    const gdi::Rect waveBox = DumpedRect(dump, 1603);
    ASSERT_FALSE(waveBox.IsEmpty()) << dump;
    const int right = DumpedClientRight(dump);
    ASSERT_GT(right, 0) << dump;
    const FrameBoxes boxes = BoxesFor(right, DumpedPanels(dump).width);
    gdi::Bitmap start;
    ASSERT_TRUE(start.LoadPng(T / "start.png"));
    const int waveTop = FindMarkedWaveform(start).top;
    ASSERT_GE(waveTop, 0);
    const int panelsBottom = waveTop + 81;  // the waveform panel's 81 rows

    // The boxes by their look: black frames 151 rows high, side by side (the
    // autocorrelation curves start on box A's left side, so its right side).
    const int top = FrameTop(start, boxes.left[0], panelsBottom);
    ASSERT_GT(top, panelsBottom) << dump;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        if (k < 2) {
            EXPECT_EQ(FrameTop(start, boxes.left[k], panelsBottom), top);
        }
        EXPECT_EQ(FrameTop(start, boxes.left[k] + boxes.width, panelsBottom), top);
        EXPECT_NE(start.GetPixel(boxes.left[k] - 1, top + kBoxHeight / 2), kBlack);
        EXPECT_NE(start.GetPixel(boxes.left[k] + boxes.width + 1, top + kBoxHeight / 2), kBlack);
    }
    // At sample 0 the frame's first half is zeros, its second quiet noise
    // scaled to its peak: box C's curve leaves its middle row only on the right.
    const int left = boxes.left[0], w = boxes.width;
    EXPECT_EQ(CurveAway(start, top, left + 2, left + w / 2 - 2, 3), 0);
    EXPECT_GT(CurveAway(start, top, left + w / 2 + 2, left + w - 2, 10), 20);

    // The pointer moves the cursor into the vowel (at 1.5 s); the display
    // shows that frame: the vowel fills box C's left half too.
    const int y = waveBox.top - 1 + 40;  // the waveform's zero line, client rows
    const DumpedColumn panels = DumpedPanels(dump);
    ASSERT_GT(panels.width, 0) << dump;
    const int x = panels.left + panels.width / 2;
    ASSERT_EQ(Run("wait-idle\ndrag " + std::to_string(x - 40) + " " + std::to_string(y) + " " +
                  std::to_string(x) + " " + std::to_string(y) + "\npng moved.png\nclose\n"),
              0)
        << Output();
    gdi::Bitmap moved;
    ASSERT_TRUE(moved.LoadPng(T / "moved.png"));
    EXPECT_EQ(FrameTop(moved, boxes.left[0], panelsBottom), top);
    EXPECT_GT(CurveAway(moved, top, left + 2, left + w / 2 - 2, 10), 20);
}

}  // namespace
}  // namespace kelvora
