// The ids of the view's window timers; CKelvoraView::OnTimer
// (wiring/view_timers.cpp) dispatches them.
#pragma once

namespace kelvora {

// The view's window timers (view_timers.cpp); there is no timer 5.
constexpr int kPlayTimer = 1;        // play cursor and end of playback
constexpr int kExtractionTimer = 2;  // end of frame feature extraction
// The view timer that ends a parameter loading: opening a recording sets it, closing
// a tier stops it.
constexpr int kLoadTimer = 3;
constexpr int kOnlineStatusTimer = 4;  // the online engine's status and live signal
constexpr int kArraySocketTimer = 6;   // the array engine's live signal
constexpr int kAudioTrackerTimer = 7;  // the audio tracker's live signal and room view
constexpr int kInterChannelTimer = 8;  // offline inter-channel suppression
constexpr int kLongPressTimer = 9;     // long press of the left button
// Beside timers 2 and 3: ends them as soon as their workers are done.
constexpr int kWorkerEndTimer = 10;
// The offline localisation and whole-signal separation: progress, repaint, end.
constexpr int kArrayJobTimer = 11;

}  // namespace kelvora
