// The spectrogram's back buffer with record 0 behind it, for the tests of what
// is drawn over the spectrogram: one second at 16 kHz (100 frames of 160
// samples, tracks sized) shown over 1000 columns of a 200-row panel, frames
// 1..99 listed. Draw() runs the overlays of one pass over a white buffer.
#pragma once

#include <gtest/gtest.h>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "paint/panel_fixture.h"
#include "paint/panels/sonogram_overlays.h"

namespace kelvora::testing {

constexpr int kOverlayW = 1000;
constexpr int kOverlayH = 200;

class OverlayBufferTest : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        UseBackBuffer(4);
        FeatExtr& r = rec();
        SetAnalysisGeometry(r, 16000.0f);
        r.nstotal = 16000;
        r.nframes = 100;
        ResizeFrameArrays(r, r.nframes);
        view->showSpectrogram = 1;
        ShowWindowOf(0, 15999);
    }
    void TearDown() override {
        FeatExtr& r = rec();
        r.options = FeatExtrOptions{};
        r.motion.motionKind = 0;
        r.motion.motionFrameRate = 0;
        SetAnalysisGeometry(r, 16000.0f);
        ResizeFrameArrays(r, 0);
        PanelTest::TearDown();
    }
    static FeatExtr& rec() { return myFeatExtr[0]; }

    // The overlays of one pass (redrawn unless said) over a white buffer.
    void Draw(bool redraw = true) {
        gdi::Dc& dc = view->memDC[4];
        dc.FillSolidRect(gdi::Rect{0, 0, kOverlayW + 1, kOverlayH + 1}, kWhite);
        view->redrawAll = redraw ? 1 : 0;
        PaintSpectrogramOverlays(*view, rec(), dc, kOverlayW, kOverlayH);
    }
    // The column of frame f (frame shift 160, the view 0..15999).
    static int Column(int f) {
        return static_cast<int>(static_cast<float>(160 * f) * kOverlayW / 15999.0f);
    }
    // The buffer's pixel at column x, row y counted up from the bottom.
    gdi::Colour At(int x, int y) const { return view->memDC[4].GetPixel(x, kOverlayH - y); }
    // Whether a pixel of colour c lies within dx columns and dy rows of (x, y).
    bool Near(int x, int y, gdi::Colour c, int dx = 3, int dy = 3) const {
        for (int i = -dx; i <= dx; ++i) {
            for (int j = -dy; j <= dy; ++j) {
                if (At(x + i, y + j) == c) return true;
            }
        }
        return false;
    }
};

}  // namespace kelvora::testing
