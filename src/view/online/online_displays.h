// The texts of the online displays (online_displays.cpp) that the view's
// timers 4, 6 and 7 draw: the connection lines of the teleoperation layout,
// one per peer of an engine, each padded with spaces so that it covers a
// longer line drawn before it at the same place.
//
//   for (const ConnectionLine& line : ConnectionLines(*recsound, false))
//       dc.TextOut(10, y, line.configured ? line.text : std::string(74, ' '));
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/dc.h"

namespace kelvora {

class CKelvoraView;

struct RecSound;

struct ConnectionLine {
    bool configured = false;  // the peer is used (its format is set; the microphone is no peer)
    std::string text;
};

// The lines of an engine's peers in order: audio input, audio output, audio
// output2 (instances only), motion output, the main engine's motion input,
// controller. "Waiting connection from client" for a server that has no
// client, "Trying connection to server" for a client that is not connected,
// "Connected with" otherwise.
std::vector<ConnectionLine> ConnectionLines(const RecSound& engine, bool instance);

// Online displays (online_displays.cpp), one per timer: while its
// module runs, a tick copies the live signal into record 0, draws the
// module's positions and writes its status; the tick that finds the
// module stopped kills the timer and returns the view to its offline state.
void DrawOnlineStatus(CKelvoraView& view);           // timer 4: the online engine
void UpdateArraySocketDisplay(CKelvoraView& view);   // timer 6: the array engine
void UpdateAudioTrackerDisplay(CKelvoraView& view);  // timer 7: the audio tracker
// Online display steps (online_displays.cpp).
void EndOnlineEngineDisplay(CKelvoraView& view);
int ShownEngine(const CKelvoraView& view);
void SelectLastLiveSegment(CKelvoraView& view);
void DrawEngineMarkers(CKelvoraView& view, gdi::Dc& dc, const RecSound& engine);
int PlayingPosition(const CKelvoraView& view, int r, const RecSound& engine);
void DrawRecordingLine(CKelvoraView& view, gdi::Dc& dc, RecSound& engine);
void DrawConnectionLines(CKelvoraView& view, gdi::Dc& dc, int r, const RecSound& engine);
void DropLiveTiers(CKelvoraView& view);
void ReopenLastRecording(CKelvoraView& view, const RecSound& engine);
void OpenLabelAt(CKelvoraView& view, const std::string& path);
void EndArraySocketDisplay(CKelvoraView& view);
void CopyTrackerLive(CKelvoraView& view);
void DrawTrackerMarkers(CKelvoraView& view, gdi::Dc& dc);
void RemoveStaleHumans(CKelvoraView& view);
void EndAudioTrackerDisplay(CKelvoraView& view);

}  // namespace kelvora
