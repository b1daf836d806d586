// Picking, moving and jogging the room map's robots, sensors and arrays, in a
// view on the offscreen platform with a room of 4 x 4 m drawn 400 pixels wide.
#include "view/input/room_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "online/engine/rec_sound.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

using testing::kRoomPanel;
using testing::RoomPixelX;
using testing::RoomPixelY;

// The robots, sensors and arrays are globals that outlive a test, so SetUp lays out a known room
// and TearDown puts back what a later test would otherwise inherit.
class RoomObjectsTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        UseDefaultLinks();  // the jog buttons follow the records
        myAudioTracker.Construct();
        recsound.Construct();
        recsounds.Construct();
        myMicArray.Construct();
        myAudioTracker->AllocBuffers();
        // Corners 0 and 2 lie opposite each other, so the room spans -2000 to 2000 mm both ways.
        // Over 400 pixels that makes 10 mm per pixel, and the coordinates clicked below fall on
        // whole pixels.
        roomX[0] = roomY[0] = -2000;
        roomX[2] = roomY[2] = 2000;
        roomRotation = 0;
        view->panelRects[kSlotRoom] = kRoomPanel;
        view->showRoom = 1;
        view->trackerDataMode = 1;
        // The robot waits in a corner, out of reach of the clicks near the centre, so that it is
        // not picked in place of a sensor or array.
        recsound->roomPosition[0] = recsound->roomPosition[1] = -1900;
        recsound->roomSelected = 0;
        savedArrays_ = numArrays;
        numArrays = 0;
    }
    void TearDown() override {
        myAudioTracker->FreeBuffers();
        numArrays = savedArrays_;
        // Runs over all kMicArrays slots and not numArrays, which has just gone back to its saved
        // value and may not cover the arrays a test placed.
        for (int a = 0; a < kMicArrays; ++a) {
            myMicArray[a].selectedInRoom = 0;
            myMicArray[a].posX = myMicArray[a].posY = 0;
        }
        SetDefaultRoomGeometry();
        ViewTest::TearDown();
    }
    RoomSensor& AddSensor(int id, int x, int y) {
        AudioTracker& t = *myAudioTracker;
        RoomSensor& s = t.roomSensors[t.numRoomSensors++];
        // A default sensor overwrites the slot first, so a pick or turn left there cannot leak
        // into the test.
        s = RoomSensor{};
        s.sensorId = id;
        s.x = x;
        s.y = y;
        s.z = 1000;
        return s;
    }
    // Takes room coordinates in mm and sends just the button release, which is where picking and
    // moving happen.
    void Click(int x, int y) { view->OnLButtonUp(0, RoomPixelX(x), RoomPixelY(y)); }
    // The first button stands for the whole row; hidden buttons have a rectangle of zero width.
    bool JogButtonsShown() const { return view->jogButtons[0].GetWindowRect().Width() > 0; }
    int savedArrays_ = 0;
};

TEST_F(RoomObjectsTest, APickedSensorMovesOnlyToAPointMoreThan300MmAway) {
    RoomSensor& s = AddSensor(1, 0, 0);
    Click(100, 0);  // within 160 mm: picked
    EXPECT_EQ(s.updated, 1);
    EXPECT_TRUE(JogButtonsShown());
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "sensor:1 (0,0,1000) (0,0,0)");
    // 250 mm is too far to pick the sensor again and too near to move it, so the click just drops
    // the pick.
    Click(250, 0);
    EXPECT_EQ(s.updated, 0);
    EXPECT_EQ(s.x, 0);
    EXPECT_FALSE(JogButtonsShown());
    // The click before cleared the pick, so the sensor has to be picked again before it can move.
    Click(0, 0);
    Click(350, 0);
    EXPECT_EQ(s.updated, 0);
    EXPECT_EQ(s.x, 350);
    EXPECT_EQ(s.y, 0);
}

TEST_F(RoomObjectsTest, PickingAnArrayNearASensorLeavesOnlyTheArrayPicked) {
    RoomSensor& s = AddSensor(1, 0, 0);
    numArrays = 2;
    myMicArray[0].posX = -1500;
    myMicArray[1].posX = 50;
    myMicArray[1].posY = 0;
    recsound->roomSelected = 0;
    // Both objects are in reach, the sensor 20 mm away and array 1 30 mm away. The array wins
    // although the sensor is nearer.
    Click(20, 0);
    EXPECT_EQ(s.updated, 0);
    EXPECT_EQ(myMicArray[1].selectedInRoom, 1);
    EXPECT_EQ(myMicArray[0].selectedInRoom, 0);
    EXPECT_TRUE(JogButtonsShown());
    // No sensor is picked here, so this query must count a picked array as well.
    EXPECT_TRUE(view->RoomStatus().RoomSensorSelected());
}

TEST_F(RoomObjectsTest, APickedRobotMovesAndIsDeselected) {
    recsound->roomPosition[0] = 0;
    recsound->roomPosition[1] = 0;
    recsound->roomSelected = 1;
    EXPECT_TRUE(view->OnlineEngine().EnginePositionSelected());
    Click(1000, -400);
    EXPECT_EQ(recsound->roomPosition[0], 1000);
    EXPECT_EQ(recsound->roomPosition[1], -400);
    EXPECT_EQ(recsound->roomSelected, 0);
}

TEST_F(RoomObjectsTest, AClickOnAnInstanceInTheRoomStepsItsTarget) {
    RecSound& r = recsounds[3];
    r.input.connected = 1;
    r.roomPosition[0] = 1000;
    r.roomPosition[1] = 1000;
    r.markState = 0;
    const int expected[] = {1, -1, 0, 1};
    for (int want : expected) {
        // The point is about 141 mm from the instance, and the state goes round 0, 1, -1, 0 with
        // one step per click.
        Click(1100, 1100);
        EXPECT_EQ(r.markState, want);
    }
    // A disconnected instance no longer answers the click, so the state keeps the 1 it reached in
    // the loop.
    r.input.connected = 0;
    Click(1100, 1100);
    EXPECT_EQ(r.markState, 1);
}

TEST_F(RoomObjectsTest, JogButtonsMoveThePickedSensorByTenOrAHundredMm) {
    RoomSensor& s = AddSensor(1, 0, 0);
    RoomSensor& other = AddSensor(2, 1000, 1000);
    s.updated = 1;
    view->Commands().Dispatch(7007);  // "y+"
    EXPECT_EQ(s.y, 10);
    view->shiftDown = 1;
    view->Commands().Dispatch(7002);  // "z-"
    // The view's own shift flag makes this step 100 mm: 1000 - 100 = 900.
    EXPECT_EQ(s.z, 900);
    // "x-" reads Shift from the keyboard, which nobody holds here.
    view->Commands().Dispatch(7000);
    EXPECT_EQ(s.x, -10);
    EXPECT_EQ(other.x, 1000);
    EXPECT_EQ(other.y, 1000);
    EXPECT_EQ(other.z, 1000);
    view->shiftDown = 0;
}

TEST_F(RoomObjectsTest, WithAllCheckedAMoveTakesEveryObject) {
    RoomSensor& s = AddSensor(1, 0, 0);
    RoomSensor& other = AddSensor(2, 1000, 1000);
    // The command is a toggle: the first dispatch turns the mode on and the one at the end turns
    // it off. Neither sensor is picked, yet both move, and so does the robot.
    view->Commands().Dispatch(kAllObjectsId);
    EXPECT_EQ(view->moveAllRoomObjects, 1);
    view->Commands().Dispatch(7006);  // "x+"
    EXPECT_EQ(s.x, 10);
    EXPECT_EQ(other.x, 1010);
    EXPECT_EQ(recsound->roomPosition[0], -1890);
    // Turns act on picked objects only.
    view->Commands().Dispatch(7011);
    EXPECT_EQ(s.rotZ, 0.0f);
    view->Commands().Dispatch(kAllObjectsId);
    EXPECT_EQ(view->moveAllRoomObjects, 0);
}

TEST_F(RoomObjectsTest, ATurnWithAllCarriesTheOtherSensorsAboutThePickedOne) {
    RoomSensor& s0 = AddSensor(1, 0, 0);
    RoomSensor& s1 = AddSensor(2, 1000, 0);
    RoomSensor& s2 = AddSensor(3, 1000, 1000);
    s1.updated = 1;
    view->moveAllRoomObjects = 1;
    // The picked sensor turns by 1 degree on the spot, while the others circle it by 0.2 degree
    // and add the same 0.2 to their own rotation.
    view->Commands().Dispatch(7011);  // "rz+"
    EXPECT_FLOAT_EQ(s1.rotZ, 1.0f);
    EXPECT_EQ(s1.x, 1000);
    EXPECT_EQ(s1.y, 0);
    // 0.2 degree about (1000, 0), truncated to whole mm.
    const double a = 0.2 / 180.0 * std::numbers::pi;
    auto turned = [&](int x, int y) {
        const double dx = x - 1000, dy = y;
        // The casts cut towards zero. From (0, 0) the exact result is about (0.006, -3.49), giving
        // (0, -3); from (1000, 1000) it is about (996.5, 999.99), giving (996, 999).
        return std::pair{static_cast<int>(1000 + std::cos(a) * dx - std::sin(a) * dy),
                         static_cast<int>(std::sin(a) * dx + std::cos(a) * dy)};
    };
    EXPECT_EQ(std::pair(s0.x, s0.y), turned(0, 0));
    EXPECT_EQ(std::pair(s2.x, s2.y), turned(1000, 1000));
    EXPECT_FLOAT_EQ(s0.rotZ, 0.2f);
    EXPECT_FLOAT_EQ(s2.rotZ, 0.2f);
    EXPECT_EQ(s0.z, 1000);
    view->moveAllRoomObjects = 0;
}

TEST_F(RoomObjectsTest, RotatingAboutAMissingPivotTurnsNothingOfThatKind) {
    RoomSensor& s0 = AddSensor(1, 500, 0);
    numArrays = 1;
    myMicArray[0].posX = 700;
    // There is one sensor and one array, so pivot 3 exists in neither kind. An angle as large as
    // 90 would show at once in the whole-mm positions if anything turned.
    RotateRoomObjects(3, 0.0f, 0.0f, 90.0f);
    EXPECT_EQ(s0.x, 500);
    EXPECT_EQ(myMicArray[0].posX, 700);
    EXPECT_EQ(myMicArray[0].rotZ, 0.0f);
}

}  // namespace
}  // namespace kelvora
