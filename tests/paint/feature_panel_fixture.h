// PlacedPanelTest: the painter's test window painted whole, with the place of
// one panel in it.
// FeaturePanelTest: that window with a signal of ten frames (1600 samples at the
// default shift of 160) shown whole and its per-frame tracks sized as the
// analysis sizes them, features present. The listed frames 1..9 stand about
// 118 pixels apart, so each curve point and the line to the next are easy to
// find in the panel's pixels.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"

namespace kelvora::testing {

constexpr gdi::Colour kDarkGrey = gdi::Rgb(100, 100, 100);

// Rows of a panel's column, top down.
using Rows = std::vector<int>;

constexpr int kFeatureFrames = 10;
constexpr int kFeatureSamples = 160 * kFeatureFrames;

// The test window painted whole, with the place of one 80-row panel in it.
class PlacedPanelTest : public PanelTest {
  protected:
    // Paints every shown panel and takes panel `slot`'s place in the window.
    void Paint(int slot) {
        view->redrawAll = 1;
        PaintPanels(*view);
        const PanelRect& r = view->panelRects[slot];
        ASSERT_EQ(r.height, 80);
        left = r.left;
        top = r.baseY - r.height;
        width = r.width;
    }
    // Pixel (x, row) of the panel.
    gdi::Colour At(int x, int row) { return view->Pixel(left + x, top + row); }

    int left = 0, top = 0, width = 0;
};

class FeaturePanelTest : public PlacedPanelTest {
  protected:
    void SetUp() override {
        PlacedPanelTest::SetUp();
        LoadSignal(0, kFeatureSamples, [](int) { return 0; });
        ShowWindowOf(0, kFeatureSamples - 1);
        view->selection.start = view->selection.end = -1;  // no selection lines across the panels
        Features(0);
    }
    void TearDown() override {
        for (FeatExtr& rec : myFeatExtr) {
            if (rec.nframes == 0) continue;
            ResizeFrameArrays(rec, 0);
            rec.nframes = 0;
            rec.options = FeatExtrOptions{};
        }
        PlacedPanelTest::TearDown();
    }

    // Record r gets `frames` frames of features with every track at its
    // initial value.
    static void Features(int r, int frames = kFeatureFrames) {
        FeatExtr& rec = myFeatExtr[r];
        rec.nframes = frames;
        ResizeFrameArrays(rec, frames);
        rec.options.f0candState = 1;
    }
    static void Fill(FrameTrack& track, int16_t value) { track.assign(track.size(), value); }

    // Column of frame f in the panel.
    int FrameX(int f) const {
        return static_cast<int>(static_cast<float>(160 * f) * static_cast<float>(width) /
                                static_cast<float>(kFeatureSamples - 1));
    }
    // The column halfway between frames f and f + 1.
    int Between(int f) const { return (FrameX(f) + FrameX(f + 1)) / 2; }

    // The rows of column x in colour c.
    std::vector<int> RowsOf(int x, gdi::Colour c) {
        std::vector<int> rows;
        for (int row = 0; row <= 80; ++row) {
            if (At(x, row) == c) rows.push_back(row);
        }
        return rows;
    }
    // Whether columns x0..x1 hold any pixel of colour c.
    bool AnyIn(int x0, int x1, gdi::Colour c) {
        for (int x = x0; x <= x1; ++x) {
            if (!RowsOf(x, c).empty()) return true;
        }
        return false;
    }
    // Columns x0..x1 of `row` in colour c.
    int CountInRow(int row, int x0, int x1, gdi::Colour c) {
        int n = 0;
        for (int x = x0; x <= x1; ++x) n += At(x, row) == c;
        return n;
    }
};

}  // namespace kelvora::testing
