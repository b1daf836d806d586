/*
 * Answers the view's questions about the engine, tracker, arrays and videos from records that live
 * outside these classes, and forwards its drawing, video and separation calls to the code that
 * does the work. The link objects hold no state of their own, so every answer reflects the records
 * at the moment of the call. A record that may be absent is tested with Exists() before it is
 * read, and its absence yields a neutral answer such as false, 0 or -1.
 */
#include "view/window/view_links.h"

#include <algorithm>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/jobs/direction_separation.h"
#include "online/arraysocket/array_socket.h"
#include "online/engine/motion_timing.h"
#include "online/engine/rec_sound.h"
#include "online/robot/motion_sender.h"
#include "paint/displays/cursor_displays.h"
#include "paint/panels/cursor_line.h"
#include "paint/panels/panel_painter.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

bool OnlineLinks::OnlineEngineRunning() const {
    return recsound.Exists() && recsound->runFlag > 0;
}

bool OnlineLinks::AudioTrackerMode() const {
    return audioTrackerMode == 1;
}

int OnlineLinks::RobotType() const {
    return recsound.Exists() ? recsound->robot.format : 0;
}

int OnlineLinks::InputChannels() const {
    return recsound.Exists() ? recsound->inputChannels : 1;
}

std::array<int, 5> OnlineLinks::MotionSwitches() const {
    // The empty braces give five zeros, so without an engine every switch reads as off.
    if (!recsound.Exists()) return {};
    const RecSound& r = *recsound;
    return {r.motionOn, r.sendIdleMotion, r.gazeMotionOn, r.faceMotionOn, r.lipMotionOn};
}

void OnlineLinks::StartPlaybackMotion(int start, int end) {
    if (!recsound.Exists()) return;
    const RecSound& r = *recsound;
    // SendPlayedMotion tests the same flag for 1, so a playback that calls both sends its motion
    // by one route only; a value other than 0 or 1 sends none.
    if (r.robot.connected > 0 && r.inputAsynchronous == 0) PlaybackMotionThread(start, end);
}

void OnlineLinks::SendPlayedMotion(int start, int end) {
    if (!recsound.Exists()) return;
    RecSound& r = *recsound;
    if (r.robot.connected <= 0 || r.inputAsynchronous != 1) return;
    SendSelectionMotion(r, start, end);
    SendSelectionProsody(r, start, end);  // nothing while the prosody link is down
}

bool OnlineLinks::EnginePositionSelected() const {
    if (recsound.Exists() && recsound->roomSelected == 1) return true;
    if (!recsounds.Exists()) return false;
    for (int i = 0; i < kRecSoundInstances; ++i) {
        if (recsounds[i].roomSelected == 1) return true;
    }
    return false;
}

bool RoomLinks::RoomSensorSelected() const {
    if (myAudioTracker.Exists()) {
        const AudioTracker& t = *myAudioTracker;
        // Takes the smaller of count and vector size: a count of 5 with 3 stored sensors checks
        // indexes 0 to 2.
        const int n = std::min(t.numRoomSensors, static_cast<int>(t.roomSensors.size()));
        for (int i = 0; i < n; ++i) {
            if (t.roomSensors[i].updated == 1) return true;
        }
    }
    if (!myMicArray.Exists()) return false;
    for (int a = 0; a < std::min(numArrays, kMicArrays); ++a) {
        if (myMicArray[a].selectedInRoom == 1) return true;
    }
    return false;
}

void PainterLinks::ClearView(CKelvoraView& view) {
    ClearPanelView(view);
}

void PainterLinks::DrawPanels(CKelvoraView& view) {
    // The stretch picked so far becomes the marked interval the panels show.
    if (PanelsPaintNow(view)) view.selection.Mark();
    // Marking has to come first, or this paint would still show the previous interval.
    PaintPanels(view);
}

void PainterLinks::DrawCursorDisplays(CKelvoraView& view, int sample) {
    // The namespace is needed: unqualified, the name would find this method, which would call
    // itself without end.
    kelvora::DrawCursorDisplays(view, sample);
}

void PainterLinks::DrawEditPanels(CKelvoraView& view) {
    view.PaintEditPanels();
}

void VideoLinks::UpdateVideoWindow(CKelvoraView& view, int player, const gdi::Rect& r) {
    if (!view.videoPlayers.Has(player)) return;
    const VideoRect place{r.left, r.top, r.right, r.bottom};
    view.videoPlayers[player].UpdateVideoWindow(&place);
}

void VideoLinks::PauseVideos(CKelvoraView& view) {
    view.videoPlayers.PauseAll();
}

int ArrayLinks::NumArrays() const {
    return numArrays;
}

int ArrayLinks::CurrentArray() const {
    return curArray;
}

int ArrayLinks::SeparateSoundByDirection(int first, int last, short azimuth, short elevation,
                                         short rangeMm, int beamformer) {
    // The range tests stand before the busy test because that one indexes myBeamformer; an index
    // equal to kMicArrays already returns -1 here.
    if (!myMicArray.Exists() || !myBeamformer.Exists() || numArrays <= 0 || beamformer < 0 ||
        beamformer >= kMicArrays || myBeamformer[beamformer].busy.load() != 0)
        return -1;
    return ::kelvora::SeparateSoundByDirection(first, last, azimuth, elevation, rangeMm,
                                               beamformer);
}

bool ArrayLinks::ArrayServiceRunning() const {
    // Only the exact value 1 counts as running, unlike the online engine's run flag, where
    // anything above 0 does.
    return myArraySocket.Exists() && myArraySocket->engineRunning == 1;
}

}  // namespace kelvora
