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

#include "analysis/record/audio_tracker.h"
#include "analysis/record/feat_extr.h"
#include "array/mic_array.h"
#include "paint/panel_view.h"
#include "paint/view_globals.h"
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
constexpr gdi::Colour kBlue = gdi::Rgb(0, 0, 255);
constexpr gdi::Colour kBlack = gdi::Rgb(0, 0, 0);
constexpr gdi::Colour kRed = gdi::Rgb(255, 0, 0);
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

    gdi::Colour Pixel(int x, int y) { return ClientDc().GetPixel(x, y); }
    void Fill(const gdi::Rect& r, gdi::Colour c) { ClientDc().FillSolidRect(r, c); }
    // The rectangle a control was moved to, in the view's client coordinates.
    static gdi::Rect Place(const ui::Window& w) { return w.GetWindowRect(); }
};

// A view as the program has it after start-up with a recording open: the
// waveform shown, an empty panel set otherwise, nothing selected.
class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        view = std::make_unique<TestPanelView>();
        ASSERT_TRUE(view->Create(nullptr, gdi::RectAt(0, 0, 1250, 760)));
        view->ShowWindow(true);
        ui::PumpMessages(10);
        // Range and start position of spins 1401..1415, as the view makes them.
        constexpr int kSpins[15][3] = {
            {1, 13, 2},      {84, 12, 81},   {84, 12, 33}, {200, -100, 50}, {100, -200, -50},
            {200, -100, 80}, {200, -100, 0}, {960, 0, 80}, {960, 0, 0},     {80, 4, 32},
            {-1, 1, 0},      {1, 3, 1},      {1, 80, 20},  {10, 400, 30},   {40, 80, 48}};
        for (int i = 0; i < 15; ++i) {
            ASSERT_TRUE(view->spins[i].Create(view.get(), 1401 + i, false));
            view->spins[i].SetRange(kSpins[i][0], kSpins[i][1]);
            view->spins[i].SetPos(kSpins[i][2]);
        }
        for (int i = 0; i < 19; ++i) ASSERT_TRUE(view->fields[i].Create(view.get(), 1603 + i));
        ASSERT_TRUE(view->maskBar.Create(view.get(), 1491, false));
        view->maskBar.SetScrollInfo(ui::ScrollInfo{-6000, 6000, 300, 0});
        ASSERT_TRUE(view->timeBar.Create(view.get(), 1003, true));
        view->timeBar.SetScrollInfo(ui::ScrollInfo{0, 1000, 1000, 0});
        ASSERT_TRUE(view->zoomSpin.Create(view.get(), 1004, true));
        for (int k = 0; k < 10; ++k) {
            ASSERT_TRUE(
                view->arrayButtons[k].Create(view.get(), 7100 + k, "", ui::ButtonKind::kRadio));
        }

        ViewState& v = *view;
        v.memBitmaps[0].Create(2048, 1024);
        v.memDC[0].SelectBitmap(&v.memBitmaps[0]);
        v.backgroundColour = kBackground;
        v.viewPens[0] = gdi::Pen{gdi::PenStyle::kSolid, 1, kBackground};
        v.viewBrushes[1] = gdi::SolidBrush(kBackground);
        v.viewPens[2] = gdi::Pen{gdi::PenStyle::kSolid, 1, kGrey};
        v.viewBrushes[3] = gdi::SolidBrush(kGrey);
        v.viewPens[3] = gdi::Pen{gdi::PenStyle::kSolid, 1, gdi::Rgb(100, 100, 100)};
        v.viewBrushes[4] = gdi::SolidBrush(gdi::Rgb(100, 100, 100));
        v.viewBrushes[5] = gdi::SolidBrush(gdi::Rgb(220, 220, 220));
        MakeViewColours(v);
        v.courierFont = gdi::Font{12, 5, gdi::kWeightNormal, false, "Courier"};
        v.baseLogFont = gdi::Font{16, 0, gdi::kWeightNormal, false, "MS Shell Dlg"};
        v.fieldWidth = 50;
        v.fieldHeight = 11;
        v.spinWidth = 20;
        v.spinHalfHeight = 20;
        v.specHeightSetting = 200;
        v.panelRects[kSlotLabelTierRow].height = 30;  // the layout's ruler row
        v.showWaveform = 1;
        v.showLabelTiers = 1;
        v.tierPanelsEnabled = 1;
        v.selectedSegment = kNoSegment;
        segListTier[kSegmentListSize - 1] = -1;
        segListTier[kSegmentListSize - 2] = -2;

        nSignal = 1;
        numArrays = 0;
        nLabelTiers = 0;
        curLabelTier = 0;
        markStart = markEnd = 0;
        panelsBusy = 0;
        audioTrackerMode = 0;
        icsChannelCount = 0;
        monitorOutput = 1;
        for (FeatExtr& rec : myFeatExtr) {
            rec.nChannels = 0;
            rec.nstotal = 0;
        }
    }
    void TearDown() override {
        view.reset();
        for (FeatExtr& rec : myFeatExtr) {
            rec.nChannels = 0;
            rec.nstotal = 0;
            rec.samples.clear();
            rec.samples2.clear();
        }
        numArrays = 0;
        nSignal = 1;
        panelsBusy = 0;
        icsChannelCount = 0;
    }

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

    std::unique_ptr<TestPanelView> view;
};

}  // namespace kelvora::testing
