// The view's scroll bars and spin controls, and the three zoom commands.
// Horizontal: the time scroll bar (1003) moves the time window by a quarter
// of it per line and three quarters per page, and the zoom spin (1004) halves
// or doubles it about the centre of the last paint when released. Vertical:
// the spins and bars beside the panels, whose positions the painter reads
// back, and those whose values the view keeps (thresholds, gains, rows).
// Every zoom keeps the common limits of zoom_limits.h.
#include "view/input/scroll_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis/record/record_edits.h"
#include "analysis/tracker/audio_tracker.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "dsp/noise_suppressor.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "speechfiles/label_tier.h"
#include "view/window/kelvora_view.h"
#include "view/window/zoom_limits.h"

namespace kelvora {

namespace {

constexpr int kTimeScrollBarId = 1003;
constexpr int kZoomSpinId = 1004;
constexpr int kSeparationGainSpinId = 1108;
constexpr int kEditRowBarId = 1490;
constexpr int kGainBarId = 1491;

// The frame-display spins and the cursor-display reason each gives.
constexpr struct {
    int spinId;
    int reason;
} kFrameSpins[] = {{kSpinBandCentre, kPaintFrameSpinFirst},
                   {kSpinBandWidth, kPaintFrameSpinFirst + 1},
                   {kSpinSmoothing, kPaintFrameSpinFirst + 2},
                   {kSpinAnalysisWindow, kPaintFrameSpinFirst + 3}};

// The noise-suppression gain, 0.01 dB, and its steps.
constexpr int kGainLimit = 6000;
constexpr int kGainLine = 100;
constexpr int kGainPage = 300;
// One click of the power-threshold spin, 0.01 dB.
constexpr int kThresholdStep = 100;
// Rows the edit-row bar moves per page.
constexpr int kEditRowsPerPage = 3;

constexpr char kTooSmallSelection[] = "Can't zoom: too small selection!";

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The cursor-display reason of a frame-display spin, 0 for another control.
int FrameSpinReason(int controlId) {
    for (const auto& spin : kFrameSpins) {
        if (spin.spinId == controlId) return spin.reason;
    }
    return 0;
}

// Where a scroll code moves a value: a line or a page either way, to the
// thumb's value, or to either end. The thumb being dragged moves it only when
// `followTrack` is set; other codes leave it.
struct ScrollSteps {
    int64_t line;
    int64_t page;
    int64_t thumb;
    int64_t top;
    int64_t bottom;
    bool followTrack;
};
int64_t ScrollTarget(int64_t value, int code, const ScrollSteps& s) {
    switch (code) {
        case ui::kSbLineUp:
            return value - s.line;
        case ui::kSbLineDown:
            return value + s.line;
        case ui::kSbPageUp:
            return value - s.page;
        case ui::kSbPageDown:
            return value + s.page;
        case ui::kSbThumbTrack:
            return s.followTrack ? s.thumb : value;
        case ui::kSbThumbPosition:
            return s.thumb;
        case ui::kSbTop:
            return s.top;
        case ui::kSbBottom:
            return s.bottom;
        default:
            return value;
    }
}

int ClampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// --- Horizontal.

void CKelvoraView::OnHScroll(int code, int pos, int controlId, ui::Window* control) {
    buttonDownSeen = 0;
    if (ShownRecord(0).nstotal > 0) {
        if (controlId == kZoomSpinId && code == ui::kSbEndScroll) {
            // The spin only says which way: it goes back to the middle.
            const int a = zoomSpin.GetPos();
            zoomSpin.SetPos(0);
            if (a != 0) ZoomAboutLastPaint(*this, std::pow(2.0, -a), kPaintZoomSpin);
            paintReason = kPaintZoomSpin;
            DrawPanels();
        } else if (controlId == kTimeScrollBarId && code != ui::kSbEndScroll) {
            ScrollTime(*this, code, pos);
        }
    }
    ui::FormView::OnHScroll(code, pos, controlId, control);
}

// Zooms the range of the last paint (P0, P1) by `factor` about its centre
// (factor 1/2 halves it), within the common limits, falling back to it.
void ZoomAboutLastPaint(CKelvoraView& view, double factor, int reason) {
    const int p0 = view.lastPaint.viewStart;
    const int p1 = view.lastPaint.viewEnd;
    const double c = (static_cast<double>(p0) + p1) / 2.0;
    const double h = (static_cast<double>(p1) - p0) / 2.0 * factor;
    view.viewEnd = RoundToInt(c + h);
    view.viewStart = RoundToInt(c - h);
    ApplyZoomLimits(view, p0, p1);
    view.paintReason = reason;
}

void ScrollTime(CKelvoraView& view, int code, int pos) {
    const int nstotal = ShownRecord(0).nstotal;
    const int length = view.viewEnd - view.viewStart;
    view.viewLength = length;
    const int64_t q = length / 4;
    const int nMax = view.timeScrollBar.GetScrollInfo().max;
    const int64_t thumb =
        nMax > 0 ? RoundToInt(static_cast<double>(pos) / nMax * static_cast<double>(nstotal))
                 : view.viewStart;
    int64_t start = ScrollTarget(
        view.viewStart, code, {q, 3 * q, thumb, 0, static_cast<int64_t>(nstotal) - length, true});
    if (start < 0) start = 0;
    if (start > static_cast<int64_t>(nstotal) - length)
        start = static_cast<int64_t>(nstotal) - length;
    view.viewStart = ClampToInt(start);
    view.viewEnd = ClampToInt(start + length);
    view.paintReason = kPaintTimeScroll;
    view.DrawPanels();
}

// --- Zoom commands.

void OnZoomToSelection(CKelvoraView& view) {
    const int64_t twoFrames = 2 * int64_t{ShownRecord(0).frameshift};
    if (static_cast<int64_t>(view.selection.markEnd) - view.selection.markStart <= twoFrames) {
        view.ShowStatus(kTooSmallSelection);
        return;
    }
    view.lastPaint.viewStart = view.viewStart;
    view.lastPaint.viewEnd = view.viewEnd;
    view.viewStart = view.selection.start = view.selection.markStart;
    view.viewEnd = view.selection.end = view.selection.markEnd;
    view.viewLength = view.viewEnd - view.viewStart;
    view.zoomSpin.SetPos(0);
    view.paintReason = kPaintZoomToSelection;
    view.DrawPanels();
}

void OnZoomIn(CKelvoraView& view) {
    view.lastPaint.viewStart = view.viewStart;
    view.lastPaint.viewEnd = view.viewEnd;
    ZoomAboutLastPaint(view, 0.5, kPaintZoomIn);
    view.DrawPanels();
}

void OnZoomOut(CKelvoraView& view) {
    view.lastPaint.viewStart = view.viewStart;
    view.lastPaint.viewEnd = view.viewEnd;
    ZoomAboutLastPaint(view, 2.0, kPaintZoomOut);
    view.DrawPanels();
}

// --- Vertical.

FeatExtr& DisplayedRecord(CKelvoraView& /*view*/) {
    return AnalysisRecord(CurrentRecordIndex());
}

void CKelvoraView::OnVScroll(int code, int pos, int controlId, ui::Window* control) {
    FeatExtr& edited = DisplayedRecord(*this);
    const DisplayRecord rec(edited);
    buttonDownSeen = 0;
    const bool engineRuns = OnlineEngine().OnlineEngineRunning();
    const bool firstLoaded = ShownRecord(0).nChannels > 0;
    const bool shownLoaded = rec.nChannels > 0;
    const bool thumb = code == ui::kSbThumbPosition;
    const bool moving = code != ui::kSbEndScroll;

    if (const int reason = FrameSpinReason(controlId); reason != 0) {
        if (thumb && shownLoaded) {
            cursorPaintReason = reason;
            DrawCursorDisplays(cursorSample);
            paintReason = kPaintFrameSpin;
            DrawPanels();
        }
    } else if (controlId == kSpinSpecUpper || controlId == kSpinSpecLower) {
        const bool upper = controlId == kSpinSpecUpper;
        if (thumb && (upper ? firstLoaded : shownLoaded) && !engineRuns) {
            const int reason = upper ? kPaintSpecUpperBound : kPaintSpecLowerBound;
            cursorPaintReason = reason;
            DrawCursorDisplays(cursorSample);
            paintReason = reason;
            soundLocMapDirty = 1;
            DrawPanels();
        }
    } else if (controlId == kSpinCenterF1) {
        if (thumb) {
            const int centerF1 = pos * 10;  // Hz
            SetCenterF1(edited, static_cast<float>(centerF1));
            InfoField(kBoxCenterF1).SetWindowText(std::to_string(centerF1) + " Hz");
            if (shownLoaded) {
                vowelMapDirty = 1;
                if (!engineRuns) {
                    DrawCursorDisplays(cursorSample);
                    DrawPanels();
                }
            }
        }
    } else if (controlId == kSpinPowerThreshold) {
        if (thumb && shownLoaded) StepPowerThresholds(*this, edited, pos);
        if (code == ui::kSbEndScroll) {
            if (!engineRuns) {
                redrawAll = 1;
                paintReason = kPaintPowerThreshold;
                DrawPanels();
            }
            if (teleopMode == 1) DrawThresholdMeter(ClientDc(), rec);
        }
    } else if (controlId == kEditRowBarId) {
        if (moving && segListCount > 0) ScrollEditRows(*this, code, pos);
    } else if (controlId == kGainBarId) {
        if (moving) SetNoiseSuppressionGain(*this, edited, code, pos);
    } else if (controlId == kSeparationGainSpinId) {
        if (moving) SetSeparationGain(*this, control == &sepGainSpins[1] ? 1 : 0, pos);
    } else if (moving && firstLoaded && !engineRuns) {
        // The bound and zoom spins: the painter reads them anew.
        paintReason = kPaintBoundsSpin;
        redrawAll = 1;
        DrawPanels();
    }
    ui::FormView::OnVScroll(code, pos, controlId, control);
}

// All four thresholds move together, a step per click; the spin goes back to
// the middle so that the next click in the same direction counts again.
void StepPowerThresholds(CKelvoraView& view, FeatExtr& rec, int pos) {
    const int step = pos >= 1 ? kThresholdStep : -kThresholdStep;
    MovePowerThresholds(rec, step);
    view.PanelSpin(kSpinPowerThreshold).SetPos(0);
}

void ScrollEditRows(CKelvoraView& view, int code, int pos) {
    const int count = std::min(segListCount, kSegmentListSize);
    const int64_t row =
        ScrollTarget(view.firstListRow, code, {1, kEditRowsPerPage, pos, 0, count - 1, true});
    view.firstListRow = static_cast<int>(std::clamp<int64_t>(row, 0, count - 1));
    if (view.selectedSegment >= 0 && view.selectedSegment < kNoSegmentKeepFocus &&
        view.selectedSegment < count)
        curLabelTier = segListTier[static_cast<size_t>(view.selectedSegment)];
    view.editPaintReason = kPaintGainChanged;
    view.DrawEditPanels();
}

// The displayed record's suppression gain (0.01 dB, -60..60 dB) and the
// background-noise-suppression factor of the array service that follows it.
void SetNoiseSuppressionGain(CKelvoraView& view, FeatExtr& rec, int code, int pos) {
    // The thumb being dragged changes nothing until it is let go.
    const int64_t target =
        ScrollTarget(DisplayRecord(rec).options.echoGainBalance, code,
                     {kGainLine, kGainPage, pos, -kGainLimit, kGainLimit, false});
    const int value = static_cast<int>(std::clamp<int64_t>(target, -kGainLimit, kGainLimit));
    SetEchoGainBalance(rec, value);
    if (arrayNoiseSuppressor.Exists())
        arrayNoiseSuppressor->bnsAlpha = std::pow(10.0, value / 1000.0);
    if (view.teleopMode == 1) {
        view.panelScrollBar.SetScrollPos(value);
        view.InfoField(kBoxMaskLevel).SetWindowText(Format("%.0fdB", value / 100.0));
    }
    view.soundLocMapDirty = 1;
    view.spectrogramDirty = 1;
    view.panelDirty[kDirtySpectrogram] = 1;
    view.paintReason = kPaintGainChanged;
    view.DrawPanels();
}

// Gain k (0 the first spin, 1 the second) of the transfer-function player, dB.
void SetSeparationGain(CKelvoraView& view, int k, int pos) {
    const double factor = std::pow(10.0, pos / 20.0);
    if (k == 0) {
        sepGainADb = pos;
        sepGainA = factor;
    } else {
        sepGainBDb = pos;
        sepGainB = factor;
    }
    view.InfoField(k == 0 ? kBoxSeparationGain1 : kBoxSeparationGain2)
        .SetWindowText(Format("%.0fdB", pos));
    view.soundLocMapDirty = 1;
    view.spectrogramDirty = 1;
    view.panelDirty[kDirtySpectrogram] = 1;
    view.paintReason = kPaintGainChanged;
    view.DrawPanels();
}

}  // namespace kelvora
