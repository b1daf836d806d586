// What the view's layout and drawing entry ask of the subsystems built around
// it: the painter (panels, edit panels, cursor displays), the video players,
// the online engine, the microphone arrays, the room and the online array
// services, and the handler of the view's timers. The base class reads the
// records that exist (the main online engine's run flag, the array count and
// the current array); its other answers are the state with nothing loaded and
// nothing running, and its calls do nothing. A subsystem that lands overrides
// its part, and the application installs the result with CKelvoraView::SetLinks.
//
//   class AppLinks : public ViewLinks {
//       void DrawPanels(CKelvoraView& v) override { PaintPanels(v); }
//       int OpenVideoCount() const override { return openVideoCount; }
//   };
//   view->SetLinks(std::make_unique<AppLinks>());
#pragma once

#include <array>
#include <string>

#include "platform/gdi/types.h"

namespace kelvora {

class CKelvoraView;

class ViewLinks {
  public:
    virtual ~ViewLinks() = default;

    // --- Painter and label edit panels (run on the window's thread).
    // Clears the panel area before the panel set changes.
    virtual void ClearView(CKelvoraView& /*view*/) {}
    // Paints the stacked panels (paintReason and the redraw flags say what).
    virtual void DrawPanels(CKelvoraView& /*view*/) {}
    // Paints the label edit panels (editPaintReason says why); by default the
    // view's own grid (CKelvoraView::PaintEditPanels).
    virtual void DrawEditPanels(CKelvoraView& view);
    // Draws the displays that belong to one sample position.
    virtual void DrawCursorDisplays(CKelvoraView& /*view*/, int /*sample*/) {}
    // Timers 1-4 and 6-9 of the view.
    virtual void OnTimer(CKelvoraView& /*view*/, int /*id*/) {}

    // --- Video players.
    virtual int OpenVideoCount() const { return 0; }
    // True when video slot `slot` has a player.
    virtual bool VideoSlotHasPlayer(int /*slot*/) const { return false; }
    // Width-to-height ratio of the first video's frames; 0 without a video.
    virtual double FirstVideoAspect() const { return 0.0; }
    // Places player `player` (20 x slot + its index in the slot's group) at `r`.
    virtual void UpdateVideoWindow(int /*player*/, const gdi::Rect& /*r*/) {}
    // Moves the open videos to a sample position.
    virtual void SeekVideosToCursor(CKelvoraView& /*view*/, int /*sample*/) {}
    virtual bool SequencePlaybackRunning() const { return false; }

    // --- Online engine (the main instance).
    virtual bool OnlineEngineRunning() const;  // recsound's run flag above 0
    virtual bool AudioTrackerMode() const { return false; }
    virtual int RobotType() const { return 0; }
    virtual int InputChannels() const { return 1; }
    // motionOn, sendIdleMotion, gazeMotionOn, faceMotionOn, lipMotionOn.
    virtual std::array<int, 5> MotionSwitches() const;
    // An engine's position on the room map is selected for moving.
    virtual bool EnginePositionSelected() const { return false; }
    // Echo gain balance x 100 of an analysis record.
    virtual int EchoGainBalance(int /*record*/) const { return 0; }

    // --- Microphone arrays, room and online array services.
    virtual int NumArrays() const;     // numArrays
    virtual int CurrentArray() const;  // curArray
    virtual std::string CurrentArrayFolder() const { return {}; }
    virtual std::string CurrentArrayBaseName() const { return {}; }
    virtual int RoomSensorCount() const { return 0; }
    virtual bool RoomSensorSelected() const { return false; }  // any sensor carries the mark
    virtual bool FirstRoomSensorSelected() const { return false; }
    virtual bool ArrayServiceRunning() const { return false; }
};

}  // namespace kelvora
