// A room picture of 800 x 800 pixels for an 8000 x 8000 mm room (10 mm a
// pixel, corner 0 at the world origin unless a test moves it) drawn into back
// buffer 7, with the tracker, engine, separation-socket and array records
// built empty and the 15-bit generator seeded. Tests fill the records in code
// and call the drawing steps on Scene().
#pragma once

#include <gtest/gtest.h>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "paint/room/room_view_scene.h"
#include "paint/state/view_globals.h"
#include "panel_fixture.h"
#include "platform/sys/random15.h"

namespace kelvora::testing {

constexpr gdi::Colour kRoomWhite = gdi::Rgb(255, 255, 255);

// A room box from (x0, y0, 0) to (x2, y2, 3000) mm shown turned by `rotation`.
inline void SetRoom(int x0, int y0, int x2, int y2, int rotation = 0) {
    roomX[0] = roomX[1] = x0;
    roomX[2] = roomX[3] = x2;
    roomY[0] = roomY[1] = y0;
    roomY[2] = roomY[3] = y2;
    roomZ[0] = roomZ[1] = 0;
    roomZ[2] = roomZ[3] = 3000;
    roomRotation = rotation;
}

class RoomSceneTest : public PanelTest {
  protected:
    static constexpr int kSize = 800;

    void SetUp() override {
        PanelTest::SetUp();
        UseBackBuffer(7);
        roomViewBusy = 0;
        SetRoom(0, 0, 8000, 8000);
        myAudioTracker.Construct();
        myAudioTracker->AllocBuffers();
        recsound.Construct();
        recsounds.Construct();
        mySoundSepSocket.Construct();
        myMicArray.Construct();
        numArrays = 0;
        curArray = 0;
        icsallcnt = 0;
        numReflectorPlanes = 0;
        clickAzimuth.fill(kDefaultClickAzimuth);
        clickElevation.fill(kDefaultClickElevation);
        sys::Srand15(1);
        ClearPicture();
    }
    void TearDown() override {
        myMicArray.Destroy();
        mySoundSepSocket.Destroy();
        recsounds.Destroy();
        recsound.Destroy();
        myAudioTracker.Destroy();
        numArrays = 0;
        curArray = 0;
        icsallcnt = 0;
        numReflectorPlanes = 0;
        audioTrackerMode = 0;
        roomViewBusy = 0;
        SetDefaultRoomGeometry();
        PanelTest::TearDown();
    }

    // White picture, projection made for the current room.
    void ClearPicture() {
        proj = MakeRoomProjection(kSize, kSize);
        Dc().FillSolidRect(gdi::Rect{0, 0, kSize + 1, kSize + 1}, kRoomWhite);
    }

    gdi::Dc& Dc() { return view->memDC[7]; }

    // A scene showing the moment seconds.ms with the offline (0.2 s) or online
    // (0.6 s) time window.
    RoomScene Scene(int64_t seconds, int ms, int sample = 0) {
        const double window = audioTrackerMode == 1 ? 0.6 : 0.2;
        return RoomScene{*view,  Dc(),  proj, RoomMoment{seconds, ms, ms / 1000.0 + seconds},
                         sample, window};
    }

    // Pixel colour at a world point (room corner 0 subtracted).
    gdi::Colour At(float x, float y) {
        const gdi::Point p = proj.Project(RoomRelative(x, y, 0.0f));
        return Dc().GetPixel(p.x, p.y);
    }
    gdi::Point PixelOf(float x, float y) { return proj.Project(RoomRelative(x, y, 0.0f)); }

    // Pixels of colour c in the square of half-width r around a world point.
    int CountNear(float x, float y, int r, gdi::Colour c) {
        const gdi::Point p = PixelOf(x, y);
        int n = 0;
        for (int yy = p.y - r; yy <= p.y + r; ++yy) {
            for (int xx = p.x - r; xx <= p.x + r; ++xx) n += Dc().GetPixel(xx, yy) == c;
        }
        return n;
    }

    RoomProjection proj;
};

}  // namespace kelvora::testing
