// The room map's clicks in a view on the offscreen platform: a room of 4 x 4 m
// drawn 400 pixels wide (10 mm per pixel), people, sensors and robots filled
// in code, the tracker's labelling log in the test's own folder.
#include "view/input/room_map_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/room_geometry.h"
#include "array/jobs/direction_separation.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "paint/room/room_view.h"
#include "platform/clock/clock.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

using testing::kRoomPanel;
using testing::RoomPixelX;
using testing::RoomPixelY;

// Sets two opposite corners in millimetres and leaves corners 1 and 3 as they are. These are
// globals that outlive a test, so whoever calls this must restore the default geometry and the
// rotation afterwards.
void SetRoom(int x0, int y0, int x2, int y2, int rotation) {
    roomX[0] = x0;
    roomY[0] = y0;
    roomX[2] = x2;
    roomY[2] = y2;
    roomRotation = rotation;
}

TEST(RoomPointAt, InvertsTheRoomViewsProjectionForEachDisplayRotation) {
    for (int rotation : {0, 90, 180, -90}) {
        // The room is 8 by 4 m and off centre, so swapped axes or a forgotten offset would show in
        // the corner points.
        SetRoom(-2000, -1000, 6000, 3000, rotation);
        const RoomProjection proj = MakeRoomProjection(kRoomPanel.width, kRoomPanel.height);
        // One pixel on the coarser axis, in millimetres: a click can't be placed more finely than
        // that.
        const float mmPerPixel = std::max(proj.W / kRoomPanel.width, proj.H / kRoomPanel.height);
        for (const auto& [x, y] :
             {std::pair{-2000, -1000}, {6000, 3000}, {-2000, 3000}, {6000, -1000}, {1000, 500}}) {
            // The projection takes points relative to corner 0, while RoomPointAt returns full
            // room coordinates, so the offset is taken off here and not added back below.
            const gdi::Point px = proj.Project(
                {static_cast<float>(x - roomX[0]), static_cast<float>(y - roomY[0]), 0.0f});
            // The projected point counts from the panel's top left. baseY is the panel's lower
            // edge, so its height is subtracted to get the window's y.
            const RoomPoint p = RoomPointAt(kRoomPanel, kRoomPanel.left + px.x,
                                            kRoomPanel.baseY - kRoomPanel.height + px.y);
            EXPECT_NEAR(p.x, x, mmPerPixel) << rotation << ": " << x << "," << y;
            EXPECT_NEAR(p.y, y, mmPerPixel) << rotation << ": " << x << "," << y;
        }
    }
    SetDefaultRoomGeometry();
    roomRotation = 0;
}

// Tests put people into the tracker's list, send mouse events at room positions in millimetres,
// and read back the list, the status bar and the labelling log. With the cursor at sample 0 and no
// recording start set, logged offline times are 0 and 0.
class RoomMapTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        myAudioTracker.Construct();
        recsound.Construct();
        recsounds.Construct();
        mySoundSepSocket.Construct();
        myAudioTracker->AllocBuffers();
        myAudioTracker->labelledHumanCount = 0;
        SetRoom(-2000, -2000, 2000, 2000, 0);
        view->panelRects[kSlotRoom] = kRoomPanel;
        view->showRoom = 1;
        view->cursorSample = 0;
        logPath_ = program_ / "selectedhuman.txt";
        myAudioTracker->humanTrackLog.reset(std::fopen(logPath_.c_str(), "w"));
        // The robot is parked in a corner, away from the places the tests click, so it doesn't
        // react unless a test moves it.
        recsound->roomPosition[0] = recsound->roomPosition[1] = -1900;
        recsound->roomSelected = 0;
    }
    void TearDown() override {
        myAudioTracker->humanTrackLog.reset();
        myAudioTracker->FreeBuffers();
        myAudioTracker->recordingStartTime = 0;
        myAudioTracker->recordingStartMs = 0;
        mySoundSepSocket[0].headAngles[2] = 0;
        mySoundSepSocket[0].headAngleBias = 0;
        SetDefaultRoomGeometry();
        roomRotation = 0;
        ViewTest::TearDown();
    }
    // Person `id` at (x, y) with a label and its kind field.
    int AddPerson(int id, int x, int y, int label = 0, int kind = 0) {
        // Appends at the end and returns the index, not the id. The list must have room, and
        // labelledHumanCount is left alone even when a label is given, so tests that start with
        // labelled people still count from 0.
        AudioTracker& t = *myAudioTracker;
        TrackedHuman& h = t.humans[t.numHumans];
        h = TrackedHuman{};
        h.id = id;
        h.x = x;
        h.y = y;
        h.z = 1500;
        h.prioritySlot = label;
        h.requestedSlot = kind;
        return t.numHumans++;
    }
    TrackedHuman& Person(int i) { return myAudioTracker->humans[i]; }
    // Sends the button-up event alone. No press comes before it, so no long press is involved.
    void Release(int x, int y, unsigned flags = 0) {
        view->OnLButtonUp(flags, RoomPixelX(x), RoomPixelY(y));
    }
    void RightClick(int x, int y, unsigned flags = 0) {
        view->OnRButtonDown(flags, RoomPixelX(x), RoomPixelY(y));
    }
    std::string Log() {
        // The tracker keeps the log open and buffered. Without the flush the second handle below
        // could miss the latest lines.
        std::fflush(myAudioTracker->humanTrackLog.get());
        std::ifstream in(logPath_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Status() const { return frame->StatusText(ui::kPaneMessage); }

    std::string logPath_;
};

TEST_F(RoomMapTest, AShiftReleasePlacesThePersonOnceAndThenMovesIt) {
    clock::ManualWallClock wall(1700000000, 25);
    Release(500, -300, ui::kMkShift);
    ASSERT_EQ(myAudioTracker->numHumans, 1);
    EXPECT_EQ(Person(0).id, -1);
    EXPECT_EQ(Person(0).x, 500);
    EXPECT_EQ(Person(0).y, -300);
    EXPECT_EQ(Person(0).z, -1);
    EXPECT_EQ(Person(0).prioritySlot, 0);
    EXPECT_EQ(Person(0).requestedSlot, -2);
    EXPECT_EQ(Person(0).localHumanId, 0);
    EXPECT_EQ(Person(0).lastSeconds, 1700000000);
    EXPECT_EQ(Person(0).lastMs, 25);
    EXPECT_EQ(Status(), "500 -300 human:-1 cnt_humanlist=1");
    EXPECT_EQ(myAudioTracker->labelledHumanCount, 1);

    wall.Set(1700000003, 7);
    // The entry with id -1 is reused: the count stays 1 and the position changes, yet both
    // placements are logged.
    Release(-700, 900, ui::kMkShift);
    EXPECT_EQ(myAudioTracker->numHumans, 1);
    EXPECT_EQ(myAudioTracker->labelledHumanCount, 1);
    EXPECT_EQ(Person(0).x, -700);
    EXPECT_EQ(Person(0).y, 900);
    // Milliseconds are padded to three digits, so 25 becomes .025 and 7 becomes .007.
    EXPECT_EQ(Log(),
              "-1\t1700000000.025\t0\t500\t-300\t-1\n"
              "-1\t1700000003.007\t0\t-700\t900\t-1\n");
}

// The person a release picks is the one "Offline sound separation (human)"
// follows; a release away from everybody, or one that places a person by
// hand, keeps the pick.
TEST_F(RoomMapTest, AReleaseOnAPersonPicksThemForTheSeparation) {
    selectedHumanId = -1;
    AddPerson(4, 1000, 0);
    AddPerson(7, -1000, 500);
    // 120 mm from person 7, close enough for a pick.
    Release(-1000, 620);
    EXPECT_EQ(selectedHumanId, 7);
    Release(0, -1500);
    EXPECT_EQ(selectedHumanId, 7);
    Release(1150, 0);
    EXPECT_EQ(selectedHumanId, 4);
    // Shift is held exactly on person 7, yet the pick stays at 4: this release places a person by
    // hand instead.
    Release(-1000, 500, ui::kMkShift);
    EXPECT_EQ(selectedHumanId, 4);
    Release(-1000, 850);  // 350 mm away: too far
    EXPECT_EQ(selectedHumanId, 4);
    selectedHumanId = -1;
}

// Offline the map draws the human track's group of the cursor's moment: a
// release on one of those people picks them.
TEST_F(RoomMapTest, OfflineAReleasePicksAPersonOfTheHumanTrackShown) {
    selectedHumanId = -1;
    AudioTracker& t = *myAudioTracker;
    ASSERT_GE(t.humanTrack.size(), 4u);
    // With the cursor at sample 0 the moment shown is second 1000, so the two samples stamped 1000
    // form the group on the map.
    myAudioTracker->recordingStartTime = 1000;
    const auto sample = [](int seconds, int id, int x, int y) {
        HumanTrackSample h{};
        h.seconds = seconds;
        h.humanId = id;
        h.x = x;
        h.y = y;
        return h;
    };
    // Person 11 stands on the same spot as person 12, one second earlier. Picking 12 there shows
    // that the choice goes by time as well as by place.
    t.humanTrack[0] = sample(999, 11, 500, 500);  // an earlier group
    t.humanTrack[1] = sample(1000, 12, 500, 500);
    t.humanTrack[2] = sample(1000, 13, -800, 0);
    t.humanTrack[3] = sample(1001, 14, 0, -800);  // a later group
    t.numHumanTrack = 4;
    // About 100 mm from person 13; the next release is about 28 mm from person 12.
    Release(-790, 100);
    EXPECT_EQ(selectedHumanId, 13);
    Release(520, 480);
    EXPECT_EQ(selectedHumanId, 12);
    Release(0, -800);  // drawn only a second later
    EXPECT_EQ(selectedHumanId, 12);
    t.numHumanTrack = 0;
    selectedHumanId = -1;
}

TEST_F(RoomMapTest, AShiftReleaseWaitsForTheHumanDataLock) {
    AudioTracker& t = *myAudioTracker;
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    int countWhileHeld = -1;
    std::thread tracker([&] {
        // The data lock is taken before held is set, so once the main thread wakes, the tracker is
        // sure to own the list. It is let go when the lambda ends, after the count has been read.
        std::unique_lock data(t.humanDataMutex);
        {
            std::lock_guard lock(m);
            held = true;
        }
        cv.notify_one();
        // The window must not reach the list while the tracker holds it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        countWhileHeld = t.numHumans;
    });
    {
        std::unique_lock lock(m);
        // The predicate covers a notification sent before this wait began, as well as spurious
        // wakeups.
        cv.wait(lock, [&] { return held; });
    }
    Release(500, 500, ui::kMkShift);
    // The join makes countWhileHeld readable here without a lock.
    tracker.join();
    EXPECT_EQ(countWhileHeld, 0);
    EXPECT_EQ(t.numHumans, 1);
}

TEST_F(RoomMapTest, AFullListTakesNobodyMore) {
    AudioTracker& t = *myAudioTracker;
    // Everybody stands at (1900, 1900), far from the clicks at the origin, so both clicks are
    // attempts to add a person. The last entry's id is checked below to show that it wasn't
    // overwritten.
    for (int i = 0; i < kTrackerHumans; ++i) AddPerson(100 + i, 1900, 1900);
    Release(0, 0, ui::kMkShift);
    RightClick(0, 0, ui::kMkShift);
    EXPECT_EQ(t.numHumans, kTrackerHumans);
    EXPECT_EQ(Status(), "human list full");
    EXPECT_EQ(Person(kTrackerHumans - 1).id, 100 + kTrackerHumans - 1);
    EXPECT_EQ(Log(), "");
}

TEST_F(RoomMapTest, LeftReleasesCycleAPersonThroughNewLabelLabelAndNone) {
    myAudioTracker->recordingStartTime = 1000;
    myAudioTracker->recordingStartMs = 500;
    view->cursorSample = 36000;  // 2.25 s: the event is at 1002.750 s
    AddPerson(7, 800, 800, 2);   // carries label 2 already
    const int p = AddPerson(5, 0, 0);
    Release(150, 0);  // within 200 mm
    // The new label is one above the highest in use: person 7 carries 2, so this one gets 3.
    EXPECT_EQ(Person(p).prioritySlot, 3);
    EXPECT_EQ(Person(p).slotHeld, 1);
    EXPECT_EQ(myAudioTracker->labelledHumanCount, 1);
    // The second release keeps label 3 and clears slotHeld; it writes no log line. The third takes
    // the label away and logs it as -3, which is why the log ends with two lines for three
    // releases.
    Release(0, 0);
    EXPECT_EQ(Person(p).prioritySlot, 3);
    EXPECT_EQ(Person(p).slotHeld, 0);
    Release(0, 0);
    EXPECT_EQ(Person(p).prioritySlot, -1);
    EXPECT_EQ(myAudioTracker->labelledHumanCount, 0);
    Release(0, 250);  // nobody within 200 mm
    EXPECT_EQ(Person(p).prioritySlot, -1);
    EXPECT_EQ(Log(), "1002\t750\t3\t5\n1002\t750\t-3\t5\n");
}

TEST_F(RoomMapTest, APersonPlacedWithAPresetTakesItsPresetLabel) {
    // The kind field holds the preset as a negative number: -4 gives label 4, where a plain count
    // would have given 1.
    const int p = AddPerson(-2, 0, 0, 0, -4);
    Release(0, 0);
    EXPECT_EQ(Person(p).prioritySlot, 4);
}

TEST_F(RoomMapTest, TheRobotsPartnerTakesTheRobotAlong) {
    AddPerson(9, 1000, -500, 1);
    // The release is about two metres from the person. The robot still goes to whoever carries
    // label 1, and takes over the height of 1500 that AddPerson sets.
    Release(-1000, -1000);
    EXPECT_EQ(recsound->roomPosition[0], 1000);
    EXPECT_EQ(recsound->roomPosition[1], -500);
    EXPECT_EQ(recsound->roomPosition[2], 1500);
}

TEST_F(RoomMapTest, RightClicksNumberThePeopleAndRenumberWhenALabelIsTakenAway) {
    const int a = AddPerson(11, -1000, 0);
    const int b = AddPerson(12, 0, 0);
    const int c = AddPerson(13, 1000, 0);
    RightClick(-1000, 0);
    RightClick(0, 0);
    RightClick(1000, 0);
    EXPECT_EQ(Person(a).prioritySlot, 1);
    EXPECT_EQ(Person(b).prioritySlot, 2);
    EXPECT_EQ(Person(c).prioritySlot, 3);
    EXPECT_EQ(myAudioTracker->labelledHumanCount, 3);
    // Taking label 1 away moves the higher labels down, 2 to 1 and 3 to 2, so the numbers stay
    // without gaps. The person clicked ends at 0, not at -1 as after a left release.
    RightClick(-1000, 0);
    EXPECT_EQ(Person(a).prioritySlot, 0);
    EXPECT_EQ(Person(b).prioritySlot, 1);
    EXPECT_EQ(Person(c).prioritySlot, 2);
    EXPECT_EQ(myAudioTracker->labelledHumanCount, 2);
    EXPECT_EQ(Log(),
              "0\t0\t1\t11\n0\t0\t2\t12\n0\t0\t3\t13\n"
              "0\t0\t-1\t11\n0\t0\t1\t11\n0\t0\t1\t11\n");
}

TEST_F(RoomMapTest, ARightClickTogglesTheMainRobotsTarget) {
    recsound->roomPosition[0] = 300;
    recsound->roomPosition[1] = 0;
    recsound->markState = 1;
    // 50 mm from the robot, with nobody in the list to take the click. The mark goes from 1 to -1
    // and then to 0; a click exactly 200 mm away no longer counts.
    RightClick(350, 0);
    EXPECT_EQ(recsound->markState, -1);
    RightClick(350, 0);
    EXPECT_EQ(recsound->markState, 0);
    RightClick(500, 0);  // 200 mm away
    EXPECT_EQ(recsound->markState, 0);
}

TEST_F(RoomMapTest, ALongPressMakesThePartnerAndTheReleaseLeavesTheLabel) {
    AddPerson(21, 0, 1000, 1);
    const int p = AddPerson(22, 1000, 0, 3);
    view->OnLButtonDown(0, RoomPixelX(1000), RoomPixelY(100));
    // The timer handler is called directly, so the test needn't wait for a real long press.
    view->OnTimer(kLongPressTimer);
    EXPECT_EQ(Person(p).prioritySlot, 1);
    EXPECT_EQ(Person(p).slotHeld, 0);
    // Label 1 belongs to one person at a time: the former partner drops to 0 when the pressed
    // person takes it.
    EXPECT_EQ(Person(0).prioritySlot, 0);
    EXPECT_EQ(Person(0).slotHeld, 1);
    EXPECT_EQ(recsound->roomPosition[0], 1000);
    // Facing the room's origin from (1000, 0): 180 degrees.
    EXPECT_EQ(mySoundSepSocket[0].headAngles[2], 180);
    EXPECT_EQ(mySoundSepSocket[0].headAngleBias, 180);
    EXPECT_EQ(Status(), "left button hold: " + std::to_string(RoomPixelX(1000)) + ", " +
                            std::to_string(RoomPixelY(100)) + " (mlb=1)");
    // An ordinary release here would move the label on through its cycle. After a long press it
    // just clears longPressFired, so the next release works normally again.
    view->OnLButtonUp(0, RoomPixelX(1000), RoomPixelY(100));
    EXPECT_EQ(Person(p).prioritySlot, 1);
    EXPECT_EQ(Person(p).slotHeld, 0);
    EXPECT_EQ(view->longPressFired, 0);
}

TEST_F(RoomMapTest, NoLongPressWhileAPersonPlacedByHandIsListed) {
    // The entry with id -1, as a Shift release creates it, blocks the long press from anywhere in
    // the room; here it is about 1.6 m from the press.
    AddPerson(-1, 1500, 1500);
    const int p = AddPerson(22, 1000, 0, 3);
    view->OnLButtonDown(0, RoomPixelX(1000), RoomPixelY(0));
    view->OnTimer(kLongPressTimer);
    EXPECT_EQ(Person(p).prioritySlot, 3);
    EXPECT_EQ(mySoundSepSocket[0].headAngles[2], 0);
}

}  // namespace
}  // namespace kelvora
