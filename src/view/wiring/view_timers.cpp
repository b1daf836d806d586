// The view's timers. Worker threads never tell the window that they have
// finished; the window polls their flags from these timers instead:
//   1  every 10 ms (50 ms for the residual) while a play command plays: the play
//      cursor, the paging of the view, continuous play's segment following and
//      the end of playback, decided by the clock;
//   2  every 6 s during frame feature extraction, until no record is busy;
//   3  every 5 s while parameters load, until no record is busy;
//  10  every 250 ms beside timers 2 and 3: when their workers are done it
//      ends them at once, so that the status bar need not wait for their tick;
//   8  every 4 s while the offline inter-channel suppression runs;
//   9  once, 1 s after a left press: the long press on the room map;
//  11  every 500 ms while the offline localisation or separation runs
//      (array_job_commands.cpp).
// Timers 4, 6 and 7 run the online displays (online_displays.cpp).
#include "view/wiring/view_timers.h"

#include <algorithm>
#include <cstdint>

#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "analysis/record/sigproc_settings.h"
#include "array/core/mic_array.h"
#include "base/control_ids.h"
#include "base/worker_registry.h"
#include "paint/panels/cursor_line.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "platform/clock/clock.h"
#include "speechfiles/label_tier.h"
#include "view/commands/array_job_commands.h"
#include "view/commands/audio_player.h"
#include "view/commands/play_commands.h"
#include "view/input/room_map_input.h"
#include "view/labels/edit_panels.h"
#include "view/labels/label_grid.h"
#include "view/online/online_displays.h"
#include "view/window/initial_update.h"
#include "view/window/kelvora_view.h"
#include "view/window/list_job.h"
#include "view/window/status_texts.h"

namespace kelvora {

int lastFollowedSegment = 0;

namespace {

// The play cursor stays put for this long after the expected end, ms, so that
// the device has played the last block.
constexpr int kEndMarginMs = 50;
// The view pages when the cursor enters its last tenth, and the new view
// starts a tenth before the cursor.
constexpr int kPageFraction = 10;

// Timer 2 repaints the growing features this often, timer 3 lays the window
// out while parameters load, ms.
constexpr int kExtractionTimerPeriod = 6000;
constexpr int kLoadTimerPeriod = 5000;
// How often timer 10 looks whether the workers of timers 2 and 3 are done, ms.
constexpr int kWorkerEndPeriod = 250;

constexpr char kExtractionFinished[] = "Parameter extraction finished.";
constexpr char kLoadingFinished[] = "Loading parameters finished.";
constexpr char kNoParameterFiles[] =
    "No parameter files were found: F0 and power come from \"Frame level Acoustic Parameter "
    "Extraction\" (tool-bar button 2).";
constexpr char kSuppressionRunning[] = "Processing inter-channel suppression ...";
constexpr char kSuppressionFinished[] = "Inter-channel suppression finished.";

// The current microphone array while arrays are loaded, else null.
const MicArray* LoadedArray() {
    if (numArrays <= 0 || !myMicArray.Exists() || curArray < 0 || curArray >= kMicArrays)
        return nullptr;
    return &myMicArray[curArray];
}

// The records of the current array's channels (records 0 and 1 without arrays).
int WorkerRecordCount() {
    const MicArray* array = LoadedArray();
    const int records = array != nullptr ? static_cast<int>(array->signals.size()) : 2;
    return std::clamp(records, 0, ShownRecordCount());
}

}  // namespace

void CKelvoraView::OnTimer(int id) {
    if (ListJobRunning()) return;  // the ticks read records a list job is changing
    switch (id) {
        case kPlayTimer:
            OnPlayTimer(*this);
            break;
        case kExtractionTimer:
            OnExtractionTimer(*this);
            break;
        case kLoadTimer:
            OnLoadTimer(*this);
            break;
        case kOnlineStatusTimer:
            DrawOnlineStatus(*this);
            break;
        case kArraySocketTimer:
            UpdateArraySocketDisplay(*this);
            break;
        case kAudioTrackerTimer:
            UpdateAudioTrackerDisplay(*this);
            break;
        case kInterChannelTimer:
            OnInterChannelTimer(*this);
            break;
        case kLongPressTimer:
            OnLongPressTimer(*this);
            break;
        case kWorkerEndTimer:
            OnWorkerEndTimer(*this);
            break;
        case kArrayJobTimer:
            OnArrayJobTimer(*this);
            break;
        default:
            break;
    }
}

void OnPlayTimer(CKelvoraView& view) {
    const DisplayRecord rec = ShownRecord(0);
    const float fs = rec.sampfreq;
    const int start = playStart;
    const int end = playEnd;
    // Negative during the player's lead-in.
    const int64_t e = clock::NowMs() - view.playStartMs;
    // The expected duration in single precision, so that no product overflows.
    const float durationMs = static_cast<float>(end - start) * 1000.0f / fs;
    if (playing == 0 || !(fs > 0.0f) || e >= static_cast<int64_t>(durationMs) + kEndMarginMs) {
        EndPlayback(view);
        return;
    }
    if (view.hideAllPanels != 0) return;

    const int64_t moved = static_cast<int64_t>(fs * static_cast<float>(e) / 1000.0f);
    int p = static_cast<int>(std::clamp<int64_t>(start + moved, start, std::max(start, end)));
    if (p >= rec.nstotal) p = std::max(rec.nstotal - 1, 0);
    view.cursorSample = p;
    view.cursorPaintReason = kPaintPlayCursor;
    view.DrawCursorDisplays(p);

    if (view.playContinuous == 1 && view.playSelectionOnce == 0 && nLabelTiers > 0)
        FollowSegmentAt(view, p);
    if (view.teleopMode != 0) return;
    if (p > view.viewStart) {
        MovePlayCursor(view, p);
        // The time the clock says, before the cursor's clamps.
        if (view.showLabelTiers > 0)
            DrawTimeInfoLine(
                view, view.ClientDc(),
                static_cast<int>(std::clamp<int64_t>(start + moved, INT32_MIN, INT32_MAX)));
    }
}

void FollowSegmentAt(CKelvoraView& view, int p) {
    BuildSegmentList(view);
    const float fs = ShownRecord(0).sampfreq;
    const int count = std::min(segListCount, kSegmentListSize);
    int s = 0;
    int e = 0;
    auto holds = [&](int k) { return SegmentListBounds(view, k, fs, s, e) && s < p && p < e; };

    int chosen = 0;
    while (chosen < count && !holds(chosen)) ++chosen;
    if (chosen >= count) {
        view.selectedSegment = kNoSegment;
        return;
    }
    // Overlapping entries that start before the first one ends: the last that
    // holds p wins. The list's last entry is never taken this way.
    const int candidateEnd = e;
    for (int k = chosen + 1; k < count - 1; ++k) {
        if (!SegmentListBounds(view, k, fs, s, e)) continue;
        if (s > candidateEnd) break;
        if (s < p && p < e) chosen = k;
    }

    view.selectedSegment = chosen;
    // Rows firstListRow .. firstListRow + lastListRow are the ones shown.
    if (chosen < view.firstListRow || chosen > view.firstListRow + view.lastListRow) {
        view.firstListRow = std::max(chosen - 1, 0);
    }
    if (chosen != lastFollowedSegment) {
        view.DrawEditPanels();
        view.redrawAll = 1;
        view.DrawPanels();
        SyncDirectionToSegment(view);
        lastFollowedSegment = view.selectedSegment;
    }
}

void MovePlayCursor(CKelvoraView& view, int p) {
    const int nstotal = ShownRecord(0).nstotal;
    const int length = view.viewEnd - view.viewStart;
    const PanelRect& first = view.panelRects[kSlotWaveform];
    auto column = [&] {
        const int64_t span = std::max(view.viewEnd - view.viewStart, 1);
        return static_cast<int>(first.left + int64_t{p - view.viewStart} * first.width / span);
    };
    gdi::Dc& dc = view.ClientDc();

    const bool pages = view.viewEnd > 0 && p < view.viewEnd &&
                       p >= view.viewEnd - length / kPageFraction && view.viewEnd != nstotal &&
                       playEnd >= view.viewEnd;
    if (pages) {
        int newStart = std::max(p - length / kPageFraction, 0);
        int newEnd = newStart + length;
        if (newEnd > nstotal) {
            newEnd = nstotal;
            newStart = std::max(nstotal - length, 0);
        }
        view.viewStart = newStart;
        view.viewEnd = newEnd;
        view.viewLength = newEnd - newStart;
        view.redrawAll = 1;
        view.DrawPanels();
        // The repaint has wiped the old line: the new one is drawn without an erase.
        const int x = column();
        const gdi::Rop2 previous = dc.SetRop2(gdi::Rop2::kXorPen);
        DrawCursorLine(view, x, penYellow1, dc, 0);
        dc.SetRop2(previous);
        view.lastCursorX = x;
    } else if (view.viewEnd > view.viewStart) {
        const int x = column();
        const gdi::Rop2 previous = dc.SetRop2(gdi::Rop2::kXorPen);
        if (view.lastCursorX > 0) DrawCursorLine(view, view.lastCursorX, penYellow1, dc, 0);
        DrawCursorLine(view, x, penYellow1, dc, 0);
        dc.SetRop2(previous);
        view.lastCursorX = x;
    }
}

void CKelvoraView::HaltPlayback() {
    if (audioPlayer.Exists()) audioPlayer->StopPlayback();
    playing = 0;
    if (showVideo != 0) VideoPlayers().PauseVideos(*this);
    playSelectionOnce = 0;
    KillTimer(kPlayTimer);
}

void EndPlayback(CKelvoraView& view) {
    view.HaltPlayback();
    if (view.playRepeat == 1) {
        // Continuous play repeats the whole signal.
        if (view.playContinuous == 1) view.cursorSample = 0;
        OnPlaySelection(view);
    }
}

int BusyRecordCount(const CKelvoraView& view) {
    const int records = WorkerRecordCount();
    int busy = 0;
    for (int k = 0; k < records; ++k) {
        // A loading thread just started has not marked its record yet.
        busy += k < 2 ? (RecordBusy(view, k) ? 1 : 0) : (ShownRecord(k).busy != 0 ? 1 : 0);
    }
    return busy;
}

FeatExtr& ThresholdRecord(CKelvoraView& view) {
    if (view.OnlineEngine().AudioTrackerMode()) return AnalysisRecord(0);
    return AnalysisRecord(CurrentRecordIndex());
}

void ShowPowerThresholdSpins(CKelvoraView& view, const FeatExtr& rec) {
    const int threshold = DisplayRecord(rec).options.powerThreshold;
    if (threshold == kEstimatedPowerThreshold) return;
    view.PanelSpin(kSpinPowerUpper).SetPos(threshold / 100 + 50);
    view.PanelSpin(kSpinPowerLower).SetPos(threshold / 100 - 20);
}

void CKelvoraView::ShowCenterF1(const FeatExtr& rec) {
    PanelSpin(kSpinCenterF1)
        .SetPos(static_cast<int>(DisplayRecord(rec).options.lipsync.centerF1 / 10.0f));
}

void CKelvoraView::StartExtractionTimer() {
    SetTimer(kExtractionTimer, kExtractionTimerPeriod);
    SetTimer(kWorkerEndTimer, kWorkerEndPeriod);
}

void CKelvoraView::StartLoadTimer() {
    SetTimer(kLoadTimer, kLoadTimerPeriod);
    SetTimer(kWorkerEndTimer, kWorkerEndPeriod);
}

void OnWorkerEndTimer(CKelvoraView& view) {
    const bool extracting = view.TimerPeriod(kExtractionTimer) > 0;
    const bool loading = view.TimerPeriod(kLoadTimer) > 0;
    if ((extracting || loading) && BusyRecordCount(view) != 0) return;
    view.KillTimer(kWorkerEndTimer);
    // Their last tick, now: each sees no busy record and ends.
    if (extracting) OnExtractionTimer(view);
    if (loading) OnLoadTimer(view);
}

void OnExtractionTimer(CKelvoraView& view) {
    const bool finished = BusyRecordCount(view) == 0;
    // The mel-cepstrum panel keeps the columns it computed from the tracks
    // while they were being filled: once they are final, it computes them anew.
    if (finished) view.spectrogramDirty = 1;
    // Every tick, so that the features appear while they are computed.
    view.redrawAll = 1;
    view.paintReason = kPaintFeaturesGrowing;
    view.DrawPanels();
    if (!finished) return;
    view.KillTimer(kExtractionTimer);
    ShowPowerThresholdSpins(view, ThresholdRecord(view));
    view.ShowStatus(kExtractionFinished);
}

void OnLoadTimer(CKelvoraView& view) {
    const int busy = BusyRecordCount(view);
    if (LoadedArray() != nullptr) {
        // The panels of the families that have arrived so far.
        const int records = WorkerRecordCount();
        for (int k = 0; k < records; ++k) {
            const DisplayRecord::Options& o = ShownRecord(k).options;
            if (o.f0candState > 0) view.showF0 = view.panelPitchSetting;
            if (o.rmsState > 0) view.showPower = view.panelPowerSetting;
        }
    }
    if (busy != 0) {
        view.UpdateLayout();
        return;
    }
    view.KillTimer(kLoadTimer);
    JoinWorker(view.loadThread);
    JoinWorker(view.loadThread2);
    view.loadThread = view.loadThread2 = 0;
    const FeatExtr& rec = ThresholdRecord(view);
    ShowPowerThresholdSpins(view, rec);
    view.ShowStatus(ParametersLoaded(view) ? kLoadingFinished : kNoParameterFiles);
    view.ShowCenterF1(rec);
    view.UpdateLayout();
}

bool ParametersLoaded(const CKelvoraView& /*view*/) {
    for (int k = 0; k < 2; ++k) {
        const DisplayRecord::Options& o = ShownRecord(k).options;
        if (o.f0candState > 0 || o.rmsState > 0 || o.nacfState > 0 || o.parcorState > 0)
            return true;
    }
    return false;
}

void OnInterChannelTimer(CKelvoraView& view) {
    if (const MicArray* loaded = LoadedArray()) {
        const MicArray& array = *loaded;
        const int channel = nSignal - 1;
        if (channel >= 0 && channel < static_cast<int>(array.signals.size())) {
            const std::vector<int16_t>& suppressed = array.signals[static_cast<size_t>(channel)];
            FeatExtr& rec0 = AnalysisRecord(0);
            // The length comes from the array's files: record 0 grows to hold it.
            const size_t length = static_cast<size_t>(std::max(array.nstotal, 0));
            if (EditedSamples(rec0).size() < length) ResizeSignal(rec0, array.nstotal);
            FrameTrack& samples = EditedSamples(rec0);
            const size_t n = std::min({length, suppressed.size(), samples.size()});
            std::copy_n(suppressed.begin(), n, samples.begin());
        }
    }
    view.redrawAll = 1;
    view.soundLocMapDirty = 1;
    view.DrawPanels();
    view.ShowStatus(kSuppressionRunning);
    if (icsRunState == 0) {
        view.KillTimer(kInterChannelTimer);
        view.ShowStatus(kSuppressionFinished);
    }
}

void OnLongPressTimer(CKelvoraView& view) {
    view.KillTimer(kLongPressTimer);
    if (view.mouseDown != 1) return;
    // The release of this press then leaves the room map alone.
    view.longPressFired = 1;
    RoomLongPress(view, view.downX, view.downY);
}

}  // namespace kelvora
