// The audio tracker's view commands: "Online audio tracker" starts the
// tracker's engine with the sound-separation sockets and the online streams,
// "Open audio tracker data" and "Open human track data" read a recorded run,
// "Offline audio tracker" fuses what was read, and "Batch Post Proc Sound
// Loc" post-processes a list of localisation results. The view's Stop ends a
// running tracker in two steps (RaiseAudioTrackerStop, then, after the other
// online modules, EndAudioTrackerRun).
//
//   RegisterAudioTrackerCommands(view);   // once, when the view is built
//   OnOnlineAudioTracker(view);           // timer 7 follows the tracker until Stop
//   OpenAudioTrackerPeriod();             // "Record audio data" while it runs
#pragma once

namespace kelvora {

class CKelvoraView;

// Does nothing while the tracker runs. Reads the tracker's settings and room
// files (copied beside the results when saving is on), starts the engine and
// waits until it is ready or has failed, starts the sound-separation sockets,
// their streams and the online engines, titles the window with the start
// time and shows the room view with timer 7.
void OnOnlineAudioTracker(CKelvoraView& view);

// Reads the localisation and human files of a recorded run for the opened
// recording, minute by minute, with the settings stored beside them.
void OnOpenAudioTrackerData(CKelvoraView& view);

// Reads a human tracker's file (".txt" tab-separated, ".csv" comma-separated)
// into the tracker's human track and shows it in the room view.
void OnOpenHumanTrackData(CKelvoraView& view);

// With tracker data open: the offline tracker (one more label tier);
// otherwise the triangulation of the loaded arrays' results.
void OnOfflineAudioTracker(CKelvoraView& view);

// Post-processes the localisation results of a list chosen in a dialog.
void OnBatchPostProcSoundLoc(CKelvoraView& view);

// "Record audio data" while the tracker runs: opens a result period (the
// session-interval loop, the separation mode to the arrays, new result files)
// unless one is open.
void OpenAudioTrackerPeriod();

// The view's Stop, first step: while the tracker runs and the view is not
// closing, the tracker is asked to stop.
void RaiseAudioTrackerStop(const CKelvoraView& view);

// The view's Stop, after the other online modules: while the tracker runs,
// it ends (its engine and the sound-separation sockets it started are
// joined), the label state and the first record are reset and, unless the
// view is closing, the window says "Audio Tracker finished.".
void EndAudioTrackerRun(CKelvoraView& view);

// Label tiers the offline tracker has added since the view's last reset.
int AddedTierCount();

void RegisterAudioTrackerCommands(CKelvoraView& view);

}  // namespace kelvora
