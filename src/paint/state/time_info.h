// The time information line under the time ruler: the time of a sample of the
// displayed signal, the marked interval and its length, and, when the audio
// tracker's data carry a start time, the global date and time of the sample.
// The ruler (time_ruler.cpp), the pointer's move and the play timer draw it:
//
//   const std::string line = FormatTimeInfo(view, view.cursorSample, dc);
//   dc.TextOut(view.panelRects[kSlotWaveform].left, top + 30, line);   // on its baseline
//
// The text is always shorter than 256 bytes.
#pragma once

#include <string>

#include "paint/state/view_state.h"
#include "platform/gdi/dc.h"

namespace kelvora {

// What the line shows: sample, marked interval (samples), sampling rate (Hz)
// and the global time of sample 0 (s since 1970; 0 or less: none).
struct TimeInfoInput {
    int sample = 0;
    int markStart = 0;
    int markEnd = 0;
    float sampfreq = 16000.0f;
    double globalStart = 0.0;
};

// The line's text: "Current local time: " s.sss " (m:ss.sss)", the selection
// and its interval with minutes when they reach a minute, the global time or
// 63 spaces, then 10 spaces. Calendar fields are local time (TZ).
std::string TimeInfoText(const TimeInfoInput& in);

// The global time of the audio tracker's data, s (0 when none).
double TrackerStartSeconds();

// The line for `sample` of the view's signal (record 0's rate, the global
// mark, the tracker's start), and dc made ready to draw it: the info font
// (the base font in 12 x 5), an opaque background in the view's colour, the
// black pen and baseline alignment.
std::string FormatTimeInfo(ViewState& v, int sample, gdi::Dc& dc);

}  // namespace kelvora
