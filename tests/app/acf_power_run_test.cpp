// The real executable painting an opened recording's stored parameters in the
// autocorrelation and power panels, both switched on from the menu: the
// vowel's power stands well above the quiet start's, and its frames are
// strongly periodic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

class AcfPowerRun : public testing::VowelRecordingRun {
  protected:
    // Paints the recording with both panels switched on after the load.
    void PaintBothPanels() {
        ASSERT_NO_FATAL_FAILURE(StoreParameters());
        ASSERT_EQ(Run("wait-idle\ncommand 32810\ncommand 32815\nwait-idle\n"
                      "dump dump.txt\npng window.png\nclose\n"),
                  0)
            << Output();
        dump = testing::TempFolder::Read(T / "dump.txt");
        ASSERT_TRUE(png.LoadPng(T / "window.png"));
        const gdi::Rect waveBox = DumpedRect(dump, 1603);
        ASSERT_FALSE(waveBox.IsEmpty()) << dump;
        const int waveTop = FindMarkedWaveform(png).top;
        ASSERT_GE(waveTop, 0);
        dy = waveTop - (waveBox.top - 1);
        const DumpedColumn panels = DumpedPanels(dump);
        ASSERT_GT(panels.width, 0) << dump;
        left = panels.left;
        width = panels.width;
    }
    // The picture's row of the top of a panel: its lower value box ends on
    // the panel's bottom row, 80 rows down; the upper box stands at its top.
    int PanelTop(int upperBox, int lowerBox) {
        const gdi::Rect upper = DumpedRect(dump, upperBox);
        const gdi::Rect lower = DumpedRect(dump, lowerBox);
        EXPECT_FALSE(upper.IsEmpty()) << dump;
        EXPECT_NEAR(lower.bottom - upper.top, 80, 1) << dump;
        return lower.bottom - 80 + dy;
    }
    int Column(double t) const {
        return left + static_cast<int>(std::lround(t * 16000.0 / 47999.0 * width));
    }
    // The median panel row of the black pixels from t0 to t1 s, leaving out
    // the rows of the grid; -1 for none.
    int MedianBlackRow(int top, double t0, double t1, bool (*gridRow)(int)) {
        std::vector<int> rows;
        for (int x = Column(t0); x < Column(t1); ++x) {
            for (int row = 0; row <= 80; ++row) {
                if (!gridRow(row) && png.GetPixel(x, top + row) == kBlack) rows.push_back(row);
            }
        }
        if (rows.empty()) return -1;
        std::nth_element(rows.begin(), rows.begin() + rows.size() / 2, rows.end());
        return rows[rows.size() / 2];
    }

    std::string dump;
    gdi::Bitmap png;
    int dy = 0, left = 0, width = 0;
};

// One run for both panels: each start of the program under the sanitizers
// costs seconds.
TEST_F(AcfPowerRun, PowerRisesAndPeriodicityIsHighOverTheVowel) {
    ASSERT_NO_FATAL_FAILURE(PaintBothPanels());

    const int powerTop = PanelTop(1609, 1610);
    auto powerGrid = [](int row) { return row % 10 == 0; };  // every 10 dB
    const int vowel = MedianBlackRow(powerTop, 1.25, 2.25, powerGrid);
    const int quiet = MedianBlackRow(powerTop, 0.0, 0.8, powerGrid);
    ASSERT_GE(vowel, 0);
    ASSERT_GE(quiet, 0);
    EXPECT_LE(vowel + 30, quiet) << vowel << " against " << quiet;

    const int acfTop = PanelTop(1607, 1608);
    auto acfGrid = [](int row) { return row % 16 == 8; };  // every 20 of -50..50
    const int periodic = MedianBlackRow(acfTop, 1.25, 2.25, acfGrid);
    ASSERT_GE(periodic, 0);
    EXPECT_LT(periodic, 20);  // the top quarter
}

}  // namespace
}  // namespace kelvora
