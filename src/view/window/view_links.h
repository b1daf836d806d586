// What the view's layout and drawing entry ask of the subsystems built around
// it, one small interface per subsystem that fills it: the painter (panels,
// edit panels and cursor displays), the video players, the
// online engine, the microphone arrays with their online service, and the room
// of the audio tracker. The base classes read the records that exist (the main
// online engine's switches and run flag, the array count and the current
// array, the audio tracker's mode) and run the painter; their other answers
// are the state with nothing loaded and nothing running, and their other calls
// do nothing. A subsystem that lands overrides its own interface, and the
// application installs it on the view:
//
//   class AppPainter : public PainterLinks {
//       void DrawCursorDisplays(CKelvoraView& v, int s) override { DrawDisplays(v, s); }
//   };
//   view->SetPainterLinks(std::make_unique<AppPainter>());
//   view->SetVideoLinks(std::make_unique<AppVideoPlayers>());
#pragma once

#include <array>
#include <string>

#include "platform/gdi/types.h"

namespace kelvora {

class CKelvoraView;

// The painter and the label edit panels (run on the window's thread).
class PainterLinks {
  public:
    virtual ~PainterLinks() = default;
    // Clears the view before the panel set changes; by default the painter's
    // ClearPanelView.
    virtual void ClearView(CKelvoraView& view);
    // Paints the stacked panels (paintReason and the redraw flags say what);
    // by default the painter's PaintPanels.
    virtual void DrawPanels(CKelvoraView& view);
    // Paints the label edit panels (editPaintReason says why); by default the
    // view's own grid (CKelvoraView::PaintEditPanels).
    virtual void DrawEditPanels(CKelvoraView& view);
    // Draws the displays that belong to one sample position; by default the
    // painter's DrawCursorDisplays.
    virtual void DrawCursorDisplays(CKelvoraView& view, int sample);
};

// The video players.
class VideoLinks {
  public:
    virtual ~VideoLinks() = default;
    virtual int OpenVideoCount() const { return 0; }
    // True when video slot `slot` has a player.
    virtual bool VideoSlotHasPlayer(int /*slot*/) const { return false; }
    // Width-to-height ratio of the first video's frames; 0 without a video.
    virtual double FirstVideoAspect() const { return 0.0; }
    // Places player `player` (20 x slot + its index in the slot's group) at `r`
    // (all zero: hidden); by default the view's player of that index.
    virtual void UpdateVideoWindow(CKelvoraView& view, int player, const gdi::Rect& r);
    // Moves the open videos to a sample position and starts them: 0 when
    // that worked, non-zero otherwise (no video open).
    virtual int SeekVideosToCursor(CKelvoraView& /*view*/, int /*sample*/) { return 1; }
    // Pauses every open video player; by default every running player of the view.
    virtual void PauseVideos(CKelvoraView& view);
    virtual bool SequencePlaybackRunning() const { return false; }
};

// The online engine (the main instance).
class OnlineLinks {
  public:
    virtual ~OnlineLinks() = default;
    virtual bool OnlineEngineRunning() const;  // recsound's run flag above 0
    virtual bool AudioTrackerMode() const;     // audioTrackerMode is 1
    virtual int RobotType() const;             // recsound's "[robot format]"
    virtual int InputChannels() const;         // recsound's "[input channels]"
    // motionOn, sendIdleMotion, gazeMotionOn, faceMotionOn, lipMotionOn.
    virtual std::array<int, 5> MotionSwitches() const;
    // An engine's position on the room map is selected for moving.
    virtual bool EnginePositionSelected() const;
    // Echo gain balance x 100 of an analysis record.
    virtual int EchoGainBalance(int /*record*/) const { return 0; }
    // Beside the local playback of samples start .. end: the robot's motion
    // and prosody timers over that range, while recsound's robot link is up
    // and its input is not asynchronous.
    virtual void StartPlaybackMotion(int start, int end);
    // With an asynchronous input and recsound's robot link up, the motion
    // frames of samples start .. end go to the robot at once, in frame order,
    // then their prosody lines to the prosody consumer when it is connected.
    virtual void SendPlayedMotion(int start, int end);
};

// The microphone arrays and the online array service.
class ArrayLinks {
  public:
    virtual ~ArrayLinks() = default;
    virtual int NumArrays() const;     // numArrays
    virtual int CurrentArray() const;  // curArray
    virtual std::string CurrentArrayFolder() const { return {}; }
    virtual std::string CurrentArrayBaseName() const { return {}; }
    virtual bool ArrayServiceRunning() const;  // the array engine's engineRunning is 1
    // Separates samples first..last of the current array towards a look
    // direction (tenths of a degree) at a source distance (mm, 0 far field)
    // with beamformer `beamformer` into the current signal: 0, or -1 when
    // nothing was separated (no signal, no array, or an offline job holds the
    // beamformer: busy set), -2 when an MVDR beamformer's initial estimate failed.
    virtual int SeparateSoundByDirection(int first, int last, short azimuth, short elevation,
                                         short rangeMm, int beamformer);
};

// The room of the audio tracker and its sensors.
class RoomLinks {
  public:
    virtual ~RoomLinks() = default;
    virtual int RoomSensorCount() const { return 0; }
    // Any room sensor or loaded array carries the mark of the room map.
    virtual bool RoomSensorSelected() const;
    virtual bool FirstRoomSensorSelected() const { return false; }
};

}  // namespace kelvora
