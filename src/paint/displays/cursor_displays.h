// The displays that belong to the cursor sample, in the area beneath the
// stacked panels: the sound-localisation map, the room's top view, the pose
// figure, the videos moved to the cursor, the face landmarks, the pose
// skeletons with their earlier frames, and the frame analysis display with
// the vowel map; in the teleoperation view a power and an F0 level meter with
// the vowel map instead of the frame display. One call decides which run, in
// that order, and where their area starts (displaysTop).
//
//   view.cursorPaintReason = kPaintCursorMove;   // 306 only for the online refresh
//   DrawCursorDisplays(view, view.cursorSample);
#pragma once

#include <functional>

#include "paint/panels/label_list_buttons.h"
#include "paint/panels/panel_layout.h"
#include "paint/state/panel_view.h"
#include "platform/gdi/dc.h"

namespace kelvora {

struct FeatExtr;

// The record whose teleoperation level-meter frames were drawn last; -1 at
// start, so that the first meters draw their frames.
extern int meterLastRecord;

// The displays one call runs; the defaults are the painter's own, tests put
// recorders in their place.
struct CursorDisplaySteps {
    std::function<void(PanelView&, int sample)> soundLocMap;
    std::function<void(PanelView&, int sample)> roomView;
    std::function<void(PanelView&, int frame, int row)> poseFigure;
    std::function<void(PanelView&, int sample)> faceLandmarks;
    std::function<void(PanelView&, int sample, int step)> poseSkeletons;
    std::function<bool(PanelView&, FeatExtr&, int sample)> frameDisplay;
    std::function<void(PanelView&, int frame)> vowelMap;
};
const CursorDisplaySteps& PainterCursorDisplaySteps();

// The record the cursor displays show: nSignal - 1; while the online audio
// tracker runs, the engine whose input channels hold signal nSignal, the
// signals numbered through the main engine's channels first and then those of
// each further engine whose input is active (nSignal - 1 when none does).
int CursorDisplayRecord();

// The power meter's frame for whole-band threshold `threshold` (dB x 100):
// the column x 80..110, y 100..300 erased, the bar's outline 90..100, and
// the threshold line across the column on a scale of 0..80 dB over 200 px.
void DrawPowerMeterFrame(gdi::Dc& dc, const ViewState& v, int threshold);

// The teleoperation meters of analysis frame `frame` of record `record` on
// the window: the power bar (red above 56 dB, blue above the threshold,
// otherwise grey) and, for a reliable F0, the F0 bar within the F0 range of
// spins 1403 and 1402, which are read (and an inverted pair set back) here.
void DrawLevelMeters(PanelView& v, int record, int frame);

// Draws the displays at sample p of the current signal. A nested call
// returns at once; nothing is drawn for a record without a signal, one that a
// worker is busy with, a sample outside it, all panels hidden, or while
// array 0 runs a localisation (except for the online refresh, code 306).
void DrawCursorDisplays(PanelView& v, int p);
void DrawCursorDisplays(PanelView& v, int p, const CursorDisplaySteps& steps);

}  // namespace kelvora
