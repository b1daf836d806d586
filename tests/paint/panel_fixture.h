// A small window that the painter paints as it paints the program's view: the
// display state, the fifteen panel spins and nineteen value boxes with the
// view's ranges and start positions, the masking bar, the time scroll bar with
// its spin, the label-list buttons a test makes, a back buffer and the view's
// drawing objects. It stands on the offscreen platform, 1250 pixels wide, and
// records what the painter asks of it beyond drawing.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "paint/panels/panel_layout.h"
#include "paint/pure_colours.h"
#include "paint/state/panel_view.h"
#include "paint/state/view_globals.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "speechfiles/label_tier.h"

namespace kelvora::testing {

inline const bool kPaintTestsOffscreen = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}();

constexpr gdi::Colour kBackground = gdi::Rgb(240, 240, 240);
constexpr gdi::Colour kGrey = gdi::Rgb(150, 150, 150);
constexpr gdi::Colour kSkyBlue = gdi::Rgb(0, 127, 255);

// A sine of `hz` at 16 kHz, as sample values of a signal.
inline std::function<int(int)> Sine(double hz, double amplitude) {
    return [=](int i) {
        return static_cast<int>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / 16000.0)));
    };
}

class TestPanelView : public ui::FormView, public PanelView {
  public:
    std::array<ui::SpinButton, 15> spins;
    std::array<ui::RichEdit, 19> fields;
    ui::ScrollBar maskBar;
    ui::ScrollBar timeBar;
    ui::SpinButton zoomSpin;
    std::vector<std::unique_ptr<ui::Button>> labelButtons;  // entry i: id 6000 + i
    std::array<ui::Button, 10> arrayButtons;                // 7100..7109
    int videoHides = 0;
    std::vector<int> videoSeeks;  // samples the videos were moved to

    gdi::Dc& ClientDc() override { return ui::FormView::ClientDc(); }
    gdi::Rect GetClientRect() const override { return ui::FormView::GetClientRect(); }
    ui::SpinButton& PanelSpin(int id) override { return spins[id - 1401]; }
    ui::RichEdit& InfoField(int id) override { return fields[id - 1603]; }
    ui::ScrollBar& MaskScrollBar() override { return maskBar; }
    ui::ScrollBar& TimeScrollBar() override { return timeBar; }
    ui::SpinButton& TimeSpin() override { return zoomSpin; }
    ui::Window* LabelButton(int i) override {
        return i >= 0 && i < static_cast<int>(labelButtons.size()) ? labelButtons[i].get()
                                                                   : nullptr;
    }
    ui::Window& ArrayRadioButton(int k) override { return arrayButtons[k]; }
    void HideChildControls() override {
        for (ui::SpinButton& s : spins) s.MoveWindow(0, 0, 0, 0);
        for (ui::RichEdit& f : fields) f.MoveWindow(0, 0, 0, 0);
        maskBar.MoveWindow(0, 0, 0, 0);
        timeBar.MoveWindow(0, 0, 0, 0);
        zoomSpin.MoveWindow(0, 0, 0, 0);
        for (auto& b : labelButtons) b->MoveWindow(0, 0, 0, 0);
        for (ui::Button& b : arrayButtons) b.MoveWindow(0, 0, 0, 0);
    }
    void HideVideoPlayers() override { ++videoHides; }
    int SeekVideosToCursor(int sample) override {
        videoSeeks.push_back(sample);
        return 0;
    }
    void SetStatusMessage(const std::string& text) override { statusMessage = text; }
    std::string statusMessage;  // the last text for the status bar's message pane

    gdi::Colour Pixel(int x, int y) { return ClientDc().GetPixel(x, y); }
    void Fill(const gdi::Rect& r, gdi::Colour c) { ClientDc().FillSolidRect(r, c); }
    // The rectangle a control was moved to, in the view's client coordinates.
    static gdi::Rect Place(const ui::Window& w) { return w.GetWindowRect(); }
};

// A view as the program has it after start-up with a recording open: the
// waveform shown, an empty panel set otherwise, nothing selected.
class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Back buffer b gets a bitmap of 2048 x 1024 pixels.
    void UseBackBuffer(int b) {
        view->memBitmaps[b].Create(2048, 1024);
        view->memDC[b].SelectBitmap(&view->memBitmaps[b]);
    }
    // Record `r` holds n samples, each from `sample(i)`, shown whole.
    template <class F>
    void LoadSignal(int r, int n, F sample) {
        FeatExtr& rec = myFeatExtr[r];
        ResizeSignalBuffers(rec, n);
        for (int i = 0; i < n; ++i) rec.samples[i] = static_cast<int16_t>(sample(i));
        rec.nstotal = n;
        rec.nChannels = 1;
    }
    void ShowWindowOf(int start, int end) {
        view->viewStart = start;
        view->viewEnd = end;
    }
    // The panels' column as the layout makes it for the view's present size
    // and panel switches.
    PanelColumn Column() {
        view->clientRect = view->GetClientRect();
        return PanelColumnOf(*view);
    }
    // Sizes the window so that the layout gives the panels `width` pixels.
    void SizePanelsTo(int width);

    std::unique_ptr<TestPanelView> view;
};

}  // namespace kelvora::testing
