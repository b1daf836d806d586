#include "view/input/pointer_input.h"

#include <algorithm>
#include <array>
#include <vector>

#include "array/core/mic_array.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "paint/panels/cursor_line.h"
#include "paint/state/display_analysis.h"
#include "paint/state/display_model.h"
#include "paint/state/marked_span.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "view/commands/play_commands.h"
#include "view/commands/video_panel.h"
#include "view/input/polar_pick.h"
#include "view/input/room_map_input.h"
#include "view/labels/edit_panels.h"
#include "view/labels/label_backup.h"
#include "view/labels/label_grid.h"
#include "view/labels/segment_split.h"
#include "view/window/channel_switching.h"
#include "view/window/kelvora_view.h"
#include "view/window/label_list.h"
#include "view/window/status_texts.h"
#include "view/window/view_coordinates.h"
#include "view/window/zoom_limits.h"

namespace kelvora {

namespace {

constexpr int kLongPressMs = 1000;
// The wheel: one notch is 120; a positive delta turns away from the user.
constexpr int kEditRowsPerNotch = 3;

DisplayRecord FirstRecord() {
    return ShownRecord(0);
}

bool TierIndexValid(int t) {
    return t >= 0 && t < std::min(nLabelTiers, kLabelTierCount);
}

// Segment i of the tier exists in all its time arrays.
bool SegmentValid(const LabelTier& tier, int i) {
    return i >= 0 && i < tier.nLabels && static_cast<size_t>(i) < tier.ti.size() &&
           static_cast<size_t>(i) < tier.tf.size();
}

// The waveform panel's rows: its slot holds the zero line and half height.
int WaveformTop(const ViewState& v) {
    return v.panelRects[kSlotWaveform].baseY - v.panelRects[kSlotWaveform].height;
}
int WaveformBottom(const ViewState& v) {
    return v.panelRects[kSlotWaveform].baseY + v.panelRects[kSlotWaveform].height;
}
int RulerTop(const ViewState& v) {
    return v.panelRects[kSlotLabelTierRow].baseY - v.panelRects[kSlotLabelTierRow].height;
}

// Whether `y` lies in the row of r: from its top (included when `includeTop`)
// to its bottom row.
bool InRow(const PanelRect& r, int y, bool includeTop) {
    const int top = r.baseY - r.height;
    return (includeTop ? top <= y : top < y) && y <= r.baseY;
}

// Adds `delta` to `orig` unless it is the "no time" value -1.
void ShiftOriginal(double& orig, double delta) {
    if (orig != -1.0) orig += delta;
}

// One spin beside a panel that the wheel steps: the part of the panel under
// the pointer, the step per notch and the limits. A bound's spin does not
// cross its partner (the other bound of the same panel).
struct WheelSpinRule {
    int slot;
    enum Part { kWhole, kUpperHalf, kLowerHalf } part;
    int spinId;
    int step;
    int lowest;
    int highest;
    int partnerId;  // 0: none; else the upper bound (for a lower) or the lower (for an upper)
    PanelDirtyEntry dirty;
};

constexpr std::array<WheelSpinRule, 7> kWheelSpins = {{
    {kSlotWaveform, WheelSpinRule::kWhole, kSpinWaveZoom, 1, 1, 13, 0, kDirtyWaveform},
    {kSlotF0, WheelSpinRule::kUpperHalf, kSpinF0Upper, 2, 11, 84, kSpinF0Lower, kDirtyF0},
    {kSlotF0, WheelSpinRule::kLowerHalf, kSpinF0Lower, 2, 11, 84, kSpinF0Upper, kDirtyF0},
    {kSlotPower, WheelSpinRule::kUpperHalf, kSpinPowerUpper, 5, -100, 200, kSpinPowerLower,
     kDirtyPower},
    {kSlotPower, WheelSpinRule::kLowerHalf, kSpinPowerLower, 5, -100, 200, kSpinPowerUpper,
     kDirtyPower},
    {kSlotSpectrogram, WheelSpinRule::kUpperHalf, kSpinSpecUpper, 2, 0, 960, kSpinSpecLower,
     kDirtySpectrogram},
    {kSlotSpectrogram, WheelSpinRule::kLowerHalf, kSpinSpecLower, 2, 0, 960, kSpinSpecUpper,
     kDirtySpectrogram},
}};

bool PanelShown(const ViewState& v, int slot) {
    switch (slot) {
        case kSlotWaveform:
            return v.showWaveform > 0;
        case kSlotF0:
            return v.showF0 > 0;
        case kSlotPower:
            return v.showPower > 0;
        case kSlotSpectrogram:
            return v.showSpectrogram > 0;
        default:
            return false;
    }
}

bool UnderPointer(const ViewState& v, const WheelSpinRule& rule, int y) {
    if (!PanelShown(v, rule.slot)) return false;
    const PanelRect& r = v.panelRects[rule.slot];
    if (rule.part == WheelSpinRule::kWhole) return WaveformTop(v) <= y && y <= WaveformBottom(v);
    const int top = r.baseY - r.height;
    const int middle = r.baseY - r.height / 2;
    if (rule.part == WheelSpinRule::kUpperHalf) return top <= y && y <= middle;
    return middle < y && y <= r.baseY;
}

// pos moved one step up or down, kept within floor..ceiling; a position
// already beyond a limit is never moved further out, nor back the wrong way.
int StepWithin(int pos, int step, int floor, int ceiling) {
    if (step > 0) return std::min(pos + step, std::max(pos, ceiling));
    return std::max(pos + step, std::min(pos, floor));
}

}  // namespace

// --- Where the pointer is.

bool CKelvoraView::InPanelColumn(int x) const {
    const PanelRect& wave = panelRects[kSlotWaveform];
    return wave.left <= x && x <= wave.left + wave.width;
}

bool InPanelRows(const CKelvoraView& view, int y) {
    return WaveformTop(view) <= y && y <= view.panelsBottom;
}

// The rows of tiers that are shown: the tiers that exist, as far as the
// layout gave them a row.
int TierRowAt(const CKelvoraView& view, int y, bool includeTop) {
    if (view.tierPanelsEnabled == 0) return -1;
    const int rows = std::min({nLabelTiers, view.tierPanelCount, kTierRects});
    for (int t = 0; t < rows; ++t) {
        if (InRow(view.tierRects[t], y, includeTop)) return t;
    }
    return -1;
}

bool CKelvoraView::InCurrentTierRow(int y) const {
    if (tierPanelsEnabled == 0 || !TierIndexValid(curLabelTier)) return false;
    if (curLabelTier >= std::min(tierPanelCount, kTierRects)) return false;
    return InRow(tierRects[curLabelTier], y, true);
}

// --- Left press.

void CKelvoraView::OnLButtonDown(unsigned flags, int x, int y) {
    downX = x;
    downY = y;
    mouseDown = 1;
    SetTimer(kLongPressTimer, kLongPressMs);
    buttonDownSeen = 0;
    const bool inColumn = InPanelColumn(x);
    // Shift-click in the current tier's row splits or merges segments there;
    // it picks nothing.
    if (inColumn && (flags & ui::kMkShift) != 0 && InCurrentTierRow(y)) {
        ShiftClickTier(*this, x, y);
        return;
    }
    if (inColumn && InPanelRows(*this, y)) {
        PickInPanels(*this, x, y);
        if (showVideo == 1) {
            if (playing == 1) OnStop(*this);
            if (readSegmentVideos == 0)
                SeekVideosToCursor(selection.markStart);
            else
                ShowSegmentVideo(*this);
        }
    }
    if (PolarPanelHit(*this, x, y)) PickPolarDirection(*this, x, y);
}

bool PolarPanelHit(const CKelvoraView& view, int x, int y) {
    return view.showSoundLocFrame > 0 && view.showAzimuthPerElevation == 0 &&
           StrictlyInside(view.panelRects[kSlotSoundLocFrame], x, y);
}

bool RoomMapHit(const CKelvoraView& view, int x, int y) {
    return view.showRoom > 0 && StrictlyInside(view.panelRects[kSlotRoom], x, y);
}

void PickInPanels(CKelvoraView& view, int x, int y) {
    const int s = PixelToSample(view, x);
    const int sL = PixelToSample(view, x - kBoundaryGrabPixels);
    const int sR = PixelToSample(view, x + kBoundaryGrabPixels);
    const int oldSelStart = view.selection.start;
    const int oldSelEnd = view.selection.end;

    const int t = TierRowAt(view, y, false);
    if (t < 0) {
        // A click in another panel moves the selection's start; the mark's
        // start follows while it stays before the mark's end.
        if (s < view.selection.markEnd) view.selection.markStart = s;
        view.selection.start = s;
        view.clickedTier = 0;
        view.redrawAll = 1;
        view.paintReason = kPaintPointClick;
        view.DrawPanels();
        view.cursorSample = view.selection.start;
        return;
    }
    curLabelTier = t;
    if (!GrabBoundary(view, t, sL, sR)) SelectInTier(view, t, s);

    view.selection.markEnd = view.selection.end;
    view.selection.markStart = view.selection.start;
    view.clickedTier = t + 1;
    if (view.selection.markStart == oldSelStart && view.selection.markEnd == oldSelEnd &&
        SelectedSegmentTier(view) == view.lastPaint.selectedTier) {
        view.paintReason = kPaintUnchanged;
    } else {
        view.redrawAll = 1;
        view.paintReason = kPaintTierPick;
        view.DrawPanels();
    }
    if (view.dragKind > 0) {
        // Marks the grabbed boundary across its tier row.
        const PanelRect& row = view.tierRects[t];
        gdi::Dc& dc = view.ClientDc();
        const gdi::Pen* oldPen = dc.SelectPen(&penYellow5);
        dc.MoveTo(x, row.baseY);
        dc.LineTo(x, row.baseY - row.height);
        dc.SelectPen(oldPen);
    }
    view.DrawEditPanels();
    view.cursorSample = view.selection.start;
}

// The first bound of the tier within sL..sR, segment by segment and the start
// before the end, becomes the dragged one.
bool GrabBoundary(CKelvoraView& view, int tier, int sL, int sR) {
    const LabelTier& lt = labelTiers[tier];
    const float fs = FirstRecord().sampfreq;
    const bool lastSyllable = view.showLastSyllable != 0;
    for (int i = 0; i < lt.nLabels; ++i) {
        if (!SegmentValid(lt, i)) break;
        const int start = SegmentStartSample(lt, i, fs, lastSyllable);
        const int end = SegmentEndSample(lt, i, fs, lastSyllable);
        if (sL <= start && start <= sR) {
            view.dragKind = 1;
        } else if (sL <= end && end <= sR) {
            view.dragKind = 2;
        } else {
            continue;
        }
        view.dragSegment = i;
        return true;
    }
    return false;
}

void ForgetSelectedSegment(CKelvoraView& view) {
    lastSelectedSegment = view.selectedSegment;
    view.selectedSegment = kNoSegment;
}

// Selects what of the tier lies under sample s: a segment, the gap after a
// segment, the stretch before the first or after the last, or, in a tier
// without segments, the whole signal. A bound of -1 (no time) leaves the
// stretch open to the end of the signal.
void SelectInTier(CKelvoraView& view, int tier, int s) {
    const LabelTier& lt = labelTiers[tier];
    const float fs = FirstRecord().sampfreq;
    const int nstotal = FirstRecord().nstotal;
    const bool lastSyllable = view.showLastSyllable != 0;
    if (view.selectedSegment > 0 && view.selectedSegment < kNoSegmentKeepFocus) view.redrawAll = 1;
    int count = 0;
    while (count < lt.nLabels && SegmentValid(lt, count)) ++count;
    if (count == 0) {
        view.selection.start = 0;
        view.selection.end = nstotal;
        ForgetSelectedSegment(view);
        return;
    }
    for (int j = 0; j < count; ++j) {
        const int S = SegmentStartSample(lt, j, fs, lastSyllable);
        const int E = SegmentEndSample(lt, j, fs, lastSyllable);
        if (S <= s && (E < 0 || s <= E)) {
            ForgetSelectedSegment(view);
            view.selection.start = S;
            view.selection.end = E < 0 ? nstotal : E;
            SelectSegment(view, tier, j);
            view.dragKind = 0;
            return;
        }
        if (j + 1 < count) {
            const int N = SegmentStartSample(lt, j + 1, fs, lastSyllable);
            if (E <= s && (N < 0 || s <= N)) {
                view.selection.start = E;
                view.selection.end = N < 0 ? nstotal : N;
                ForgetSelectedSegment(view);
                return;
            }
        }
        if (j == 0 && s <= S) {
            view.selection.start = 0;
            view.selection.end = S;
            ForgetSelectedSegment(view);
            return;
        }
        if (j == count - 1 && E <= s) {
            view.selection.start = E;
            view.selection.end = nstotal;
            ForgetSelectedSegment(view);
            return;
        }
    }
}

// Makes segment j of the tier the selected entry of the segment list, adding
// it to the list when the filters left it out.
void SelectSegment(CKelvoraView& view, int tier, int j) {
    BuildSegmentList(view);
    int k = 0;
    while (k < segListCount && !(segListTier[k] == tier && segListSeg[k] == j)) ++k;
    const bool listed = k < segListCount;
    if (listed) {
        view.firstListRow = k < 1 ? k : k - 1;
        view.selectedSegment = k;
    } else if (segListCount < kSegmentListEntries) {
        segListTier[segListCount] = tier;
        segListSeg[segListCount] = j;
        view.selectedSegment = segListCount;
        ++segListCount;
    } else {
        return;  // the list is full: the segment is selected by time only
    }
    if (view.autoHiragana == 1 && static_cast<size_t>(j) < labelTiers[tier].text2.size())
        view.kanaBuffer = labelTiers[tier].text2[static_cast<size_t>(j)];
    if (listed) {
        AutoSelectChannel(view);
        SyncDirectionToSegment(view);
    }
}

// --- Left release.

void CKelvoraView::OnLButtonUp(unsigned flags, int x, int y) {
    if (ignoreNextButtonUp != 0) {
        ignoreNextButtonUp = 0;
        return;
    }
    if (x == downX && y == downY) {
        dragKind = 0;
        paintReason = kPaintButtonUp;
        redrawAll = 1;
        DrawPanels();
    } else if (dragKind >= 1) {
        const bool moved = CommitBoundaryDrag(*this, x);
        dragKind = 0;
        editPaintReason = kPaintButtonUp;
        DrawEditPanels();
        paintReason = kPaintButtonUp;
        redrawAll = 1;
        DrawPanels();
        if (moved && autoPlay == 1) {
            if (playing == 1) OnStop(*this);
            if (playContinuous == 1) playSelectionOnce = 1;
            OnPlaySelection(*this);
        }
    }
    // A long press that fired has done the room map's work for this press.
    if (longPressFired == 0 && RoomMapHit(*this, x, y))
        RoomClickRelease(*this, x, y, (flags & ui::kMkShift) != 0);
    longPressFired = 0;
    mouseDown = 0;
    mouseMoved = 0;
}

// Moves the grabbed boundary of the current tier to the time under x when it
// stays between its neighbours; true when it moved.
bool CommitBoundaryDrag(CKelvoraView& view, int x) {
    if (!TierIndexValid(curLabelTier)) return false;
    LabelTier& tier = labelTiers[curLabelTier];
    const int k = view.dragSegment;
    if (!SegmentValid(tier, k)) return false;
    const float fs = FirstRecord().sampfreq;
    if (fs <= 0.0f) return false;
    const int s = PixelToSample(view, x);
    const float t = static_cast<float>(s) / fs;
    const bool moved =
        view.dragKind == 1 ? CommitStartDrag(view, k, s, t) : CommitEndDrag(view, k, s, t, x);
    if (!moved) return false;
    view.backupPending = 1;
    tier.modified = 1;
    BackupLabelTier(view, curLabelTier, k, "boundary");
    return true;
}

bool CommitStartDrag(CKelvoraView& view, int k, int s, float t) {
    LabelTier& tier = labelTiers[curLabelTier];
    const size_t i = static_cast<size_t>(k);
    // The first segment's start may go back to the signal's start.
    const bool afterPrevious = k == 0 ? t >= 0.0f : tier.ti[i - 1] < t;
    if (!(afterPrevious && t < tier.tf[i])) return false;
    if (k > 0 && tier.tf[i - 1] == tier.ti[i]) {
        // The previous segment abuts: its end moves along.
        ShiftOriginal(tier.orig_tf[i - 1], static_cast<double>(t) - tier.tf[i - 1]);
        tier.tf[i - 1] = t;
    }
    ShiftOriginal(tier.orig_ti[i], static_cast<double>(t) - tier.ti[i]);
    tier.ti[i] = t;
    view.selection.start = s;
    view.selection.end = TimeToSample(tier.tf[i], FirstRecord().sampfreq);
    if (view.selection.end < 0) view.selection.end = FirstRecord().nstotal;
    return true;
}

bool CommitEndDrag(CKelvoraView& view, int k, int s, float t, int x) {
    LabelTier& tier = labelTiers[curLabelTier];
    const size_t i = static_cast<size_t>(k);
    const float fs = FirstRecord().sampfreq;
    const bool hasNext = SegmentValid(tier, k + 1);
    if (!(tier.ti[i] < t) || (hasNext && !(t < tier.tf[i + 1]))) return false;
    // A release within 4 pixels of the old end moves nothing.
    const float oldTf = tier.tf[i];
    const float nearLeft = PixelToTime(view, x - kBoundaryGrabPixels, fs);
    const float nearRight = PixelToTime(view, x + kBoundaryGrabPixels, fs);
    if (nearLeft <= oldTf && oldTf <= nearRight) return false;
    const double shift = static_cast<double>(t) - oldTf;
    if (hasNext && tier.ti[i + 1] == oldTf) {
        // The next segment abuts: its start moves along.
        ShiftOriginal(tier.orig_ti[i + 1], shift);
        tier.ti[i + 1] = t;
    }
    ShiftOriginal(tier.orig_tf[i], shift);
    tier.tf[i] = t;
    view.selection.start = TimeToSample(tier.ti[i], fs);
    view.selection.end = s < 0 ? FirstRecord().nstotal : s;
    return true;
}

// --- Double click and right press.

void CKelvoraView::OnLButtonDblClk(unsigned /*flags*/, int x, int y) {
    ignoreNextButtonUp = 1;
    if (!InPanelColumn(x) || !InPanelRows(*this, y)) return;
    const int s = PixelToSample(*this, x);
    const int t = TierRowAt(*this, y, true);
    if (t < 0) return;
    curLabelTier = t;
    const LabelTier& tier = labelTiers[t];
    const float fs = FirstRecord().sampfreq;
    for (int i = 0; i < tier.nLabels && SegmentValid(tier, i); ++i) {
        const size_t j = static_cast<size_t>(i);
        if (TimeToSample(tier.ti[j], fs) <= s && s <= TimeToSample(tier.tf[j], fs)) {
            // The press that began the double click made the selection; it
            // plays once, also where two segments meet.
            playSelectionOnce = 1;
            OnPlaySelection(*this);
            return;
        }
    }
}

void CKelvoraView::OnRButtonDown(unsigned flags, int x, int y) {
    if (InPanelColumn(x) && InPanelRows(*this, y)) RightClickInPanels(*this, x, y);
    if (PolarPanelHit(*this, x, y)) PickPolarDirectionRight(*this, x, y);
    if (RoomMapHit(*this, x, y)) RoomRightClick(*this, x, y, (flags & ui::kMkShift) != 0);
}

void RightClickInPanels(CKelvoraView& view, int x, int y) {
    view.selection.end = PixelToSample(view, x);
    const int arrays = std::min(view.ArrayStatus().NumArrays(), kMaxArrays);
    if (view.showSpectrogram > 0) {
        for (int i = 0; i < arrays; ++i) {
            if (InRow(view.panelRects[kSlotSpectrogram + i], y, true)) {
                curArray = i;
                SelectArray(view);
                break;
            }
        }
    }
    // The mark's end follows while it stays after the mark's start.
    if (view.selection.markStart < view.selection.end) view.selection.markEnd = view.selection.end;
    view.redrawAll = 1;
    view.paintReason = kPaintRightClick;
    view.DrawPanels();
}

// --- Pointer move.

bool PointerFrozen(CKelvoraView& view) {
    if (view.OnlineEngine().OnlineEngineRunning() || view.teleopMode == 1) return true;
    return myMicArray.Exists() && myMicArray[0].busy != 0;
}

void CKelvoraView::OnMouseMove(unsigned /*flags*/, int x, int y) {
    if (x == lastMoveX) return;  // a move along y changes nothing
    lastMoveX = x;
    lastMoveY = y;
    if (PointerFrozen(*this)) return;
    mouseMoved = 1;
    if (!InPanelColumn(x) || !(RulerTop(*this) < y && y <= panelsBottom)) return;

    gdi::Dc& dc = ClientDc();
    MoveCursorLine(*this, dc, x);
    if (playing == 1) return;  // the play cursor owns cursorSample
    cursorSample = PixelToSample(*this, lastCursorX);
    const DisplayRecord& rec = FirstRecord();
    if (showLabelTiers > 0 && (rec.nChannels > 0 || nLabelTiers > 0 || trackerDataMode > 0))
        DrawTimeInfoLine(*this, dc, cursorSample);
    if (rec.nChannels > 0 && showWaveform > 0) DrawAnalysisWindowBars(*this, dc);
    const bool displayShown = showFrame > 0 || showSoundLocFrame > 0 || showRoom > 0 ||
                              showVideo > 0 || showBodyMotionKinect > 0 ||
                              rec.options.angleState > 0;
    if (rec.nChannels > 0 && displayShown) {
        cursorPaintReason = kPaintCursorMove;
        DrawCursorDisplays(cursorSample);
    }
}

// Erases the previous XOR line by drawing it again and draws the one at x;
// during playback the pointer's line is kept apart from the play cursor's.
void MoveCursorLine(CKelvoraView& view, gdi::Dc& dc, int x) {
    const gdi::Rop2 oldRop = dc.SetRop2(gdi::Rop2::kXorPen);
    int& remembered = playing == 1 ? sequenceCursorX : view.lastCursorX;
    if (remembered > 0) DrawCursorLine(view, remembered, penYellow1, dc, view.clickedTier);
    remembered = x;
    DrawCursorLine(view, x, penYellow1, dc, view.clickedTier);
    dc.SetRop2(oldRop);
}

// The top of the time line above the panels, into layoutY: the label list
// (or a margin of 10), the edit area when shown, and the time scroll bar.
void CKelvoraView::MarkTimeLineTop() {
    int listHeight = 10;
    if (showLabelList == 1) {
        const LabelListRows rows = CountLabelListRows(*this, clientRect.right);
        if (rows.TakesRoom()) listHeight = 40 * rows.breaks + 60;
    }
    const int edit = showEditPanels > 0 ? editHeight : 0;
    layoutY = listHeight + edit + timeBarHeight;
}

// Two bars under the waveform show the analysis windows centred on the
// cursor: 5 pixels below it the record's analysis window, 3 pixels below it
// the window of the display analysis.
void DrawAnalysisWindowBars(CKelvoraView& view, gdi::Dc& dc) {
    const PanelRect& wave = view.panelRects[kSlotWaveform];
    const int length = view.viewEnd - view.viewStart;
    auto column = [&](int v) {
        if (length <= 0) return wave.left;
        return wave.left +
               static_cast<int>(static_cast<float>(v - view.viewStart) *
                                static_cast<float>(wave.width) / static_cast<float>(length));
    };
    const struct {
        int below;
        int window;
    } bars[] = {{5, FirstRecord().options.f0WindowSetting}, {3, displayAnalysis.specWindow}};
    const gdi::Pen* oldPen = dc.SelectPen(&view.penBackground);
    for (const auto& bar : bars) {
        const int y = WaveformBottom(view) + bar.below;
        dc.SelectPen(&view.penBackground);
        dc.MoveTo(0, y);
        dc.LineTo(view.clientRect.right, y);
        const int half = bar.window / 2;
        const int from = view.cursorSample - half;
        const int to = view.cursorSample + half;
        const bool inside = (view.viewStart <= from && from <= view.viewEnd) ||
                            (view.viewStart <= to && to <= view.viewEnd);
        if (!inside) continue;
        dc.SelectPen(&penRed1);
        dc.MoveTo(std::max(column(from), 0), y);
        dc.LineTo(column(to), y);
    }
    dc.SelectPen(oldPen);
}

// --- Wheel.

bool CKelvoraView::OnMouseWheel(unsigned /*flags*/, int delta, int /*x*/, int /*y*/) {
    clientRect = GetClientRect();
    const int x = lastMoveX;
    const int y = lastMoveY;
    const PanelRect& wave = panelRects[kSlotWaveform];
    if (InPanelColumn(x) && InWheelZoomRows(*this, y)) {
        WheelZoom(*this, delta, x);
    } else if (!(wave.left + wave.width < x && x <= clientRect.right &&
                 WheelSpin(*this, delta, y))) {
        WheelEditRows(*this, delta);
    }
    return false;
}

// The rows over which the wheel zooms: above the waveform below the edit
// area, the ruler, and the waveform with 10 rows beneath it.
bool InWheelZoomRows(const CKelvoraView& view, int y) {
    const int top = WaveformTop(view);
    return (view.editHeight + 20 <= y && y < top) ||
           (RulerTop(view) < y && y < view.panelRects[kSlotWaveform].baseY + 10) ||
           (top < y && y < WaveformBottom(view) + 10);
}

// Zooms by 2 (towards the user: out) or by 1/2 (away: in) about the sample
// under x, which stays in place.
void WheelZoom(CKelvoraView& view, int delta, int x) {
    const PanelRect& wave = view.panelRects[kSlotWaveform];
    const int p0 = view.viewStart;
    const int p1 = view.viewEnd;
    view.lastPaint.viewStart = p0;
    view.lastPaint.viewEnd = p1;
    if (wave.width <= 0) return;
    const double off = RoundToInt(static_cast<double>(x - wave.left) / wave.width *
                                  (static_cast<double>(p1) - p0));
    const double m = p0 + off;
    const double factor = delta <= 0 ? 2.0 : 0.5;
    view.viewEnd = RoundToInt(factor * (p1 - m) + m);
    view.viewStart = RoundToInt(m - factor * off);
    ApplyZoomLimits(view, p0, p1);
    view.redrawAll = 1;
    view.DrawPanels();
}

// Steps the spin of the panel part under y; false when no such part is there.
bool WheelSpin(CKelvoraView& view, int delta, int y) {
    const int direction = delta > 0 ? 1 : -1;
    for (const WheelSpinRule& rule : kWheelSpins) {
        if (!UnderPointer(view, rule, y)) continue;
        ui::SpinButton& spin = view.PanelSpin(rule.spinId);
        int floor = rule.lowest;
        int ceiling = rule.highest;
        if (rule.partnerId != 0) {
            const int partner = view.PanelSpin(rule.partnerId).GetPos();
            // An upper bound never goes below the lower one, nor a lower above the upper.
            if (rule.part == WheelSpinRule::kUpperHalf) floor = std::max(floor, partner);
            if (rule.part == WheelSpinRule::kLowerHalf) ceiling = std::min(ceiling, partner);
        }
        spin.SetPos(StepWithin(spin.GetPos(), direction * rule.step, floor, ceiling));
        view.panelDirty[rule.dirty] = 1;
        view.DrawPanels();
        return true;
    }
    return false;
}

// Scrolls the label edit rows by 3: towards the user down the list, at most
// to its last entry; away from the user up, at most to the first.
void WheelEditRows(CKelvoraView& view, int delta) {
    if (delta <= 0) {
        if (view.firstListRow > segListCount - kEditRowsPerNotch) {
            view.firstListRow += segListCount - view.firstListRow - 1;
        } else {
            view.firstListRow += kEditRowsPerNotch;
        }
    } else if (view.firstListRow < kEditRowsPerNotch) {
        view.firstListRow = 0;
    } else {
        view.firstListRow -= kEditRowsPerNotch;
    }
    view.firstListRow =
        std::max(view.firstListRow, 0);  // an empty list has no row before its first
    // A composition open in a text1 cell is completed before its row moves away.
    if (view.imeComposing == 1 && view.editColumn == 0) {
        CommitReading(view, view.selectedSegment);
        view.imeComposing = 0;
    }
    view.rowsScrolled = 1;
    view.editPaintReason = kPaintEditRowsScrolled;
    view.DrawEditPanels();
}

// --- Window notifications.

void CKelvoraView::OnSize(int width, int height) {
    ui::FormView::OnSize(width, height);
    // The next paint lays everything out again; nothing is painted here.
    redrawAll = 1;
    paintReason = kPaintAfterLayout;
    editPaintReason = kPaintKeepButtons;
}

void CKelvoraView::OnNcActivate(bool active) {
    paintReason = kPaintAfterLayout;
    redrawAll = 1;
    DrawPanels();
    ui::FormView::OnNcActivate(active);
}

}  // namespace kelvora
