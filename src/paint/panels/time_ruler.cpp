#include "paint/panels/time_ruler.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "analysis/tracker/audio_tracker.h"
#include "paint/panels/panel_layout.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/time_info.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int kScrollBarLeft = 15;
constexpr int kScrollBarRightMargin = 40;  // bar width = client right - 40
constexpr int kSpinFromRight = 20;
constexpr int kRulerHeight = 30;
constexpr int kUnitLabelSpace = 3;  // pixels at least between the last tick label and the unit
constexpr int kTickLength = 4;      // rows; the labels start below them
constexpr int kUnitLabelGap = 20;   // from the panels' right edge to the unit's centre

// The first multiple of `step` at or after `start`.
int64_t FirstTick(int start, int step) {
    int64_t t = start - start % step;
    if (t < start) t += step;
    return t;
}

std::string TickLabel(int sample, float sampfreq, int& minutes) {
    float seconds = static_cast<float>(sample) / sampfreq;
    minutes = static_cast<int>(seconds) / 60;
    seconds -= static_cast<float>(60 * minutes);
    char text[32];
    if (minutes > 0) {
        std::snprintf(text, sizeof text, "%d:%02.03f", minutes, static_cast<double>(seconds));
    } else {
        std::snprintf(text, sizeof text, "%02.03f", static_cast<double>(seconds));
    }
    return text;
}

// The page and position of the view within the signal, out of the bar's
// range maximum; without a signal the page covers the whole range.
void UpdateTimeScrollInfo(PanelView& v, int nstotal) {
    ui::ScrollBar& bar = v.TimeScrollBar();
    ui::ScrollInfo info = bar.GetScrollInfo();
    if (nstotal > 0) {
        const float range = static_cast<float>(info.max);
        const float total = static_cast<float>(nstotal);
        info.page = static_cast<int>(static_cast<float>(v.viewLength) * range / total);
        info.pos = static_cast<int>(range * static_cast<float>(v.viewStart) / total);
        if (info.page == 0) info.page = 1;
    } else {
        info.page = info.max - info.min;
        info.pos = info.min;
    }
    bar.SetScrollInfo(info);
}

// Erases the strip the ruler took last time, then draws the ticks below
// layoutY with their labels centred under them, and the unit after the last.
void DrawRuler(PanelView& v, gdi::Dc& dc, float sampfreq) {
    PanelRect& strip = v.panelRects[kSlotLabelTierRow];
    dc.SelectPen(&v.penBackground);
    dc.SelectBrush(&v.brushBackground);
    dc.Rectangle(0, strip.baseY - strip.height, v.clientRect.right, strip.baseY);
    strip.height = kRulerHeight;
    strip.baseY = v.layoutY + kRulerHeight;

    dc.SelectFont(&v.courierFont);
    dc.SelectPen(&penBlack1);
    dc.SetBkMode(gdi::BkMode::kTransparent);
    dc.SetTextAlign(gdi::kTaCenter | gdi::kTaTop);
    const int top = v.layoutY;
    int lastLabelEnd = 0;
    for (const RulerTick& tick : RulerTicks(v, sampfreq)) {
        dc.MoveTo(tick.x, top);
        dc.LineTo(tick.x, top + kTickLength);
        dc.TextOut(tick.x, top + kTickLength, tick.label);
        v.lastTickMinutes = tick.minutes;
        lastLabelEnd = tick.x + (dc.GetTextExtent(tick.label).cx + 1) / 2;
    }
    // Centred 20 pixels after the panels, but never over the last tick's label.
    const PanelRect& panels = v.panelRects[kSlotWaveform];
    const char* unit = RulerUnitLabel(v.lastTickMinutes);
    const int half = dc.GetTextExtent(unit).cx / 2;
    const int centre =
        std::max(panels.left + panels.width + kUnitLabelGap, lastLabelEnd + kUnitLabelSpace + half);
    dc.TextOut(centre, top + kTickLength, unit);
}

}  // namespace

TickSpacing ComputeTickSpacing(int viewLength, int clientRight) {
    TickSpacing s;
    s.count = static_cast<float>(viewLength);
    s.maxTicks = static_cast<float>(clientRight - 50) / 100.0f;
    // A client too narrow for one tick would never satisfy the loop: the step
    // stops growing before it leaves the int range.
    while (s.count > s.maxTicks && s.step <= INT_MAX / 10) {
        s.count /= 10.0f;
        s.step *= 10;
    }
    // Then step down from 10 to 5 and on from 5 to 2 (times 10^k) while the
    // ticks would be no more than about half the most that fit.
    if (s.count <= s.maxTicks * 0.5f + 1.0f) {
        s.count = 2.0f * s.count;
        s.step /= 2;
        if (s.count <= s.maxTicks * 0.5f + 1.0f) {
            s.count = s.count * 5.0f * 0.5f;
            s.step = (2 * s.step) / 5;
        }
    }
    // A view of a few samples would halve a step of 1 to 0; tick every sample.
    if (s.step < 1) s.step = 1;
    return s;
}

std::vector<RulerTick> RulerTicks(const ViewState& v, float sampfreq) {
    std::vector<RulerTick> ticks;
    if (v.viewLength <= 0 || v.tickStep < 1 || !(sampfreq > 0.0f)) return ticks;
    const PanelRect& panels = v.panelRects[kSlotWaveform];
    for (int64_t t = FirstTick(v.viewStart, v.tickStep); t <= v.viewEnd; t += v.tickStep) {
        RulerTick tick;
        tick.sample = static_cast<int>(t);
        tick.x = panels.left + static_cast<int>(static_cast<float>(tick.sample - v.viewStart) *
                                                static_cast<float>(panels.width) /
                                                static_cast<float>(v.viewLength));
        tick.label = TickLabel(tick.sample, sampfreq, tick.minutes);
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

const char* RulerUnitLabel(int lastTickMinutes) {
    return lastTickMinutes > 0 ? "(m:s)" : "(sec)";
}

bool HasTimeLine(const ViewState& v, const DisplayRecord& rec) {
    return rec.nChannels > 0 || nLabelTiers > 0 || v.trackerDataMode == 1 || audioTrackerMode == 1;
}

void PlaceTimeScrollBar(PanelView& v, const DisplayRecord& rec) {
    ui::ScrollBar& bar = v.TimeScrollBar();
    ui::SpinButton& spin = v.TimeSpin();
    if (HasTimeLine(v, rec) && v.showLabelTiers == 1) {
        const int right = v.clientRect.right;
        bar.MoveWindow(kScrollBarLeft, v.layoutY, right - kScrollBarRightMargin, v.spinHalfHeight);
        spin.MoveWindow(right - kSpinFromRight, v.layoutY, v.spinWidth, v.spinHalfHeight);
    } else {
        bar.MoveWindow(0, 0, 0, 0);
        spin.MoveWindow(0, 0, 0, 0);
    }
}

void UpdateTickStep(ViewState& v) {
    const TickSpacing s = ComputeTickSpacing(v.viewLength, v.clientRect.right);
    v.tickStep = s.step;
    v.tickCount = s.count;
    v.maxTicks = s.maxTicks;
}

void PaintTimeBar(PanelView& v, const DisplayRecord& rec) {
    v.timeBarHeight = 0;
    if (!HasTimeLine(v, rec)) return;
    UpdateTimeScrollInfo(v, rec.nstotal);
    v.timeBarHeight = v.spinHalfHeight;
    v.layoutY += v.timeBarHeight;

    gdi::Dc& dc = v.ClientDc();
    dc.SetTextColour(gdi::Rgb(0, 0, 0));
    if (v.redrawAll != 0 && static_cast<int>(v.tickCount) > 0 && rec.nChannels > 0) {
        DrawRuler(v, dc, rec.sampfreq);
    }
    if (v.showLabelTiers > 0) {
        // On its baseline in the lowest rows of the ruler's strip.
        const std::string line = FormatTimeInfo(v, v.cursorSample, dc);
        dc.TextOut(v.panelRects[kSlotWaveform].left, v.layoutY + kRulerHeight, line);
    }
    v.layoutY += v.panelRects[kSlotLabelTierRow].height + kPanelGap;
}

}  // namespace kelvora
