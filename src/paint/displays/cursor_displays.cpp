/*
 * Paints what belongs to the cursor sample. DrawCursorDisplays takes the busy flag, picks the
 * record with CursorDisplayRecord and, unless NothingToDraw objects, hands over to DrawDisplaysAt,
 * which turns the sample into a frame index and runs the enabled steps in a fixed order. The steps
 * arrive as a table of functions, so the sequence can run without the real painters. The level
 * meters are drawn here directly; meterLastRecord lets them skip the power meter's fixed frame
 * while the record stays the same.
 */
#include "paint/displays/cursor_displays.h"

#include <algorithm>

#include "analysis/record/record_edits.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "base/busy_scope.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "online/engine/rec_sound.h"
#include "paint/displays/face_landmarks.h"
#include "paint/displays/frame_display.h"
#include "paint/displays/pose_figure.h"
#include "paint/displays/pose_skeletons.h"
#include "paint/displays/soundloc_map.h"
#include "paint/displays/vowel_map.h"
#include "paint/panels/panel_layout.h"
#include "paint/room/room_view.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"

namespace kelvora {

// Put back to -1, this makes DrawLevelMeters paint the power meter's frame again at its next call.
int meterLastRecord = -1;

namespace {

// The teleoperation view's fixed places.
constexpr int kTeleopDisplaysTop = 480;  // the room view's top
constexpr PanelRect kTeleopVowelMap{260, 300, 200, 200};
// Level meters: rows 100..300 span 0..80 dB (power) or the F0 range.
constexpr int kMeterTop = 100;
constexpr int kMeterBottom = 300;
constexpr int kMeterRows = kMeterBottom - kMeterTop;
constexpr int kMeterFullScale = 8000;  // dB x 100
constexpr int kLoudPower = 5600;       // dB x 100: a red bar above it
constexpr int kReliableF0 = 11;        // reliability codes from here on are reliable
constexpr int kEarlierFrameRate = 30;  // frames per second of the skeletons' trail

// Returns `none` for a frame outside the track, so callers need no check of their own for a track
// that is empty or shorter than the signal.
int16_t TrackValue(const FrameTrack& t, int i, int16_t none) {
    return i >= 0 && i < static_cast<int>(t.size()) ? t[i] : none;
}

// The count and Exists are tested first because the last operand indexes array 0.
bool ArrayZeroBusy() {
    return numArrays > 0 && myMicArray.Exists() && myMicArray[0].locRunState != 0;
}

bool SkeletonsLoaded() {
    return myAudioTracker.Exists() && myAudioTracker->skeletonFrameCount[0] > 0 &&
           !myAudioTracker->skeletonFrames[0].empty();
}

// What keeps the displays blank at sample p of `rec`.
bool NothingToDraw(const PanelView& v, const DisplayRecord& rec, int p) {
    // A frameshift of 0 has to be stopped here, since DrawDisplaysAt divides by it.
    if (v.hideAllPanels == 1 || rec.nChannels <= 0 || rec.busy == 1 || rec.frameshift <= 0)
        return true;
    if (ArrayZeroBusy() && v.cursorPaintReason != kPaintOnlineLocalization) return true;
    // p equal to nstotal still draws; the frame derived from it may lie past a track's end, which
    // TrackValue absorbs.
    return p > rec.nstotal || p < 0;
}

// Fills from `top` down to the meter's base, outlined with the pen EmptyBar selected, which
// therefore has to run first.
void Bar(gdi::Dc& dc, const gdi::Brush& brush, int left, int top, int right) {
    dc.SelectBrush(&brush);
    dc.Rectangle(left, top, right, kMeterBottom);
}

// Wipes the bar of the previous call; without this a lower level would leave the taller bar
// standing.
void EmptyBar(gdi::Dc& dc, const ViewState& v, int left, int right) {
    dc.SelectPen(&penBlack1);
    dc.SelectBrush(&v.brushBackground);
    dc.Rectangle(left, kMeterTop, right, kMeterBottom);
}

void DrawPowerBar(gdi::Dc& dc, const ViewState& v, const DisplayRecord& rec, int frame) {
    EmptyBar(dc, v, 90, 100);
    const int16_t power = TrackValue(rec.power, frame, kUndefinedTrackValue);
    const gdi::Brush& brush = power > kLoudPower                     ? brushRed
                              : power > rec.options.powerAfThreshold ? brushBlue
                                                                     : brushGrey;
    if (power > kMeterFullScale) {
        Bar(dc, brush, 90, kMeterTop, 100);
    } else if (power > 0) {
        // A power of 4000 (40 dB) gives 4000 * 200 / 8000 = 100 rows, so the bar's top is at y
        // 200.
        Bar(dc, brush, 90, kMeterBottom - power * kMeterRows / kMeterFullScale, 100);
    }
}

void DrawF0Bar(gdi::Dc& dc, const ViewState& v, const DisplayRecord& rec, int frame) {
    EmptyBar(dc, v, 140, 150);
    // A frame outside the track reads as 0, below kReliableF0, so the bar stays empty as it does
    // for an unreliable F0.
    if (TrackValue(rec.f0reliability, frame, 0) < kReliableF0) return;
    // The track holds hundredths: 4500 becomes 45, and in a range of 40 to 60 that gives (40 - 45)
    // * -200 / 20 = 50 rows, top at y 250.
    const float s = static_cast<float>(TrackValue(rec.f0semitone, frame, 0)) / 100.0f;
    const float lo = v.f0RangeLow, hi = v.f0RangeHigh;
    if (s > hi) {
        Bar(dc, brushRed, 140, kMeterTop, 150);
    } else if (s > lo) {
        // lo < s <= hi: the range is not empty here.
        Bar(dc, brushBlue, 140,
            kMeterBottom - static_cast<int>((lo - s) * -static_cast<float>(kMeterRows) / (hi - lo)),
            150);
    } else {
        // At or below the lower limit a fixed stub of 10 rows still shows that there is a reliable
        // F0.
        Bar(dc, brushGrey, 140, kMeterBottom - 10, 150);
    }
}

void DrawSkeletonTrail(PanelView& v, const CursorDisplaySteps& steps, const DisplayRecord& rec,
                       int p) {
    steps.poseSkeletons(v, p, 0);
    for (int i = 1; i < v.skeletonFrames; ++i) {
        // At 48000 Hz, step 3 lies 3 * 48000 / 30 = 4800 samples before the cursor.
        const int back = static_cast<int>(static_cast<float>(i) * rec.sampfreq /
                                          static_cast<float>(kEarlierFrameRate));
        steps.poseSkeletons(v, p - back, i);
    }
}

void DrawDisplaysAt(PanelView& v, const CursorDisplaySteps& steps, int r, int p) {
    FeatExtr& edited = AnalysisRecord(r);
    const DisplayRecord rec(edited);
    const int frame = p / rec.frameshift;
    v.displaysTop = CursorDisplaysTop(v);
    if (v.showSoundLocFrame > 0 && numArrays > 0) steps.soundLocMap(v, p);
    if (v.showRoom > 0) {
        // Has to precede the room view's call; when the room view is off, the value from
        // CursorDisplaysTop stays.
        if (v.teleopMode == 1) v.displaysTop = kTeleopDisplaysTop;
        steps.roomView(v, p);
    }
    if (rec.options.angleState > 0) steps.poseFigure(v, frame, nSignal - 1);
    if (v.showVideo == 1) v.SeekVideosToCursor(p);
    if (v.showAvData == 1) steps.faceLandmarks(v, p);
    if (SkeletonsLoaded()) DrawSkeletonTrail(v, steps, rec, p);

    // The teleoperation branch returns, so showFrame and the frame display have no effect in it.
    if (v.teleopMode == 1) {
        v.panelRects[kSlotVowelMap] = kTeleopVowelMap;
        DrawLevelMeters(v, r, frame);
        steps.vowelMap(v, frame);
        return;
    }
    if (v.showFrame == 0) return;
    // The frame display runs whatever f0candState is; the vowel map follows only when it returned
    // true and f0candState is not 0.
    if (steps.frameDisplay(v, edited, p) && rec.options.f0candState != 0) steps.vowelMap(v, frame);
}

}  // namespace

const CursorDisplaySteps& PainterCursorDisplaySteps() {
    // Built at the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const CursorDisplaySteps steps{DrawSoundLocMap,   DrawRoomView,      DrawPoseFigure,
                                          DrawFaceLandmarks, DrawPoseSkeletons, DrawFrameDisplay,
                                          DrawVowelMap};
    return steps;
}

int CursorDisplayRecord() {
    const int own = nSignal - 1;
    if (audioTrackerMode != 1 || !recsound.Exists() || !recsounds.Exists()) return own;
    // Signals 1..c0 come from the main engine, the next block from the first
    // further engine whose input is active, and so on.
    int last = recsound->inputChannels;
    if (nSignal <= last) return 0;
    // With 8 main channels, engine 1 inactive and engine 2 active with 4 channels, `last` goes
    // from 8 to 12: signal 10 gives 2, while signal 13 can only match a later active engine.
    for (int k = 1; k < kRecSoundInstances; ++k) {
        const RecSound& engine = recsounds[k];
        if (engine.inputActive != 1) continue;
        last += engine.inputChannels;
        if (nSignal <= last) return k;
    }
    return own;
}

void DrawPowerMeterFrame(gdi::Dc& dc, const ViewState& v, int threshold) {
    dc.SelectPen(&v.penBackground);
    dc.SelectBrush(&v.brushBackground);
    dc.Rectangle(80, kMeterTop, 110, kMeterBottom);
    dc.SelectPen(&penBlack1);
    dc.Rectangle(90, kMeterTop, 100, kMeterBottom);
    // A threshold of 5000 (50 dB) lies 5000 * 200 / 8000 = 125 rows above the base, at y 175.
    const int y = kMeterBottom - threshold * kMeterRows / kMeterFullScale;
    dc.MoveTo(80, y);
    dc.LineTo(110, y);
}

void DrawLevelMeters(PanelView& v, int record, int frame) {
    const DisplayRecord rec = ShownRecord(record);
    gdi::Dc& dc = v.ClientDc();
    // The bar's repaint covers the threshold line between x 90 and 100 only, so its ends on both
    // sides survive until the record changes. A threshold changed for the same record does not
    // move the line by itself.
    if (meterLastRecord != record) {
        DrawPowerMeterFrame(dc, v, rec.options.powerAfThreshold);
        meterLastRecord = record;
    }
    DrawPowerBar(dc, v, rec, frame);
    // The range goes into the view before DrawF0Bar, which reads it from there.
    const ValueRange f0 = ReadRangePair(v, kSpinF0Lower, kSpinF0Upper, 1.0f, v.lastPaint.f0Range);
    v.f0RangeLow = f0.lower;
    v.f0RangeHigh = f0.upper;
    DrawF0Bar(dc, v, rec, frame);
}

void DrawCursorDisplays(PanelView& v, int p) {
    DrawCursorDisplays(v, p, PainterCursorDisplaySteps());
}

void DrawCursorDisplays(PanelView& v, int p, const CursorDisplaySteps& steps) {
    BusyScope busy(cursorDisplaysBusy);
    if (!busy.Entered()) return;
    const int r = std::clamp(CursorDisplayRecord(), 0, ShownRecordCount() - 1);
    const DisplayRecord rec = ShownRecord(r);
    // A signal shorter than the F0 window setting draws nothing and leaves clientRect as it was.
    if (static_cast<int>(rec.samples.size()) >= rec.options.f0WindowSetting) {
        v.clientRect = v.GetClientRect();
        if (!NothingToDraw(v, rec, p)) DrawDisplaysAt(v, steps, r, p);
    }
}

}  // namespace kelvora
