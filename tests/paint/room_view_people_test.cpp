// People, fixed sources, engines, sensors and arrays in the room picture:
// the time-stamp group drawn, the stale-data line, pens, speaking state,
// pick marks, labels, engines by connection, array rings and labels, and the
// list of people read under its lock while another thread rewrites it.
#include "paint/room/room_view_people.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "paint/state/palette.h"
#include "platform/clock/clock.h"
#include "room_scene_fixture.h"

namespace kelvora {
namespace {

using testing::kBlack;
using testing::kRoomWhite;

// The tests write people and position samples straight into the tracker's lists, call one drawing
// step and read pixels back at world positions. A sample names its person by id, while the pen
// follows from the person's index in the list, so a test needs both AddPerson and a sample with
// the same id to look for a moving person's ring.
class RoomPeopleTest : public testing::RoomSceneTest {
  protected:
    // A tracked person (or fixed source with a negative id); index returned.
    static int AddPerson(int id, int x = 0, int y = 0) {
        AudioTracker& t = *myAudioTracker;
        // Takes the next index in the list, so the order of the AddPerson calls decides which pen
        // each person gets.
        const int h = t.numHumans++;
        TrackedHuman& p = t.humans[h];
        p.id = id;
        p.x = x;
        p.y = y;
        p.z = 1500;
        p.activity = -1;
        p.hitAngle = -10000;
        return h;
    }
    // Appends a sample; samples with the same seconds and ms form one group, and the tests add
    // them in order of time. The returned reference points into the tracker's own list, so a
    // caller can still set further fields, as the speaking test does with intersections.
    static HumanTrackSample& AddSample(int seconds, int ms, int humanId, int x, int y) {
        AudioTracker& t = *myAudioTracker;
        HumanTrackSample& s = t.humanTrack[t.numHumanTrack++];
        s.seconds = seconds;
        s.ms = ms;
        s.humanId = humanId;
        s.x = x;
        s.y = y;
        s.z = 1500;
        s.headDirection = -10000.0f;
        return s;
    }
    // The pens repeat after 11 people: index 11 gives 11 % 11 = 0, the first person's pen.
    gdi::Colour PersonColour(int h) const { return view->colourPensThick[h % 11].colour; }
    // Pixels of a person's pen on the 140 mm ring around a world point.
    int RingPixels(float x, float y, gdi::Colour c) { return CountNear(x, y, 16, c); }
};

TEST(RoomLabelsTest, LabelsFollowTheModeAndTheKindOfEntry) {
    TrackedHuman h{};
    h.id = 7;
    h.prioritySlot = 2;   // local id
    h.requestedSlot = 9;  // tag
    h.localHumanId = 4;
    h.z = 1500;
    h.distance = 1234.0;
    h.azimuth = -455;
    std::strcpy(h.name, "Aiko");
    struct Case {
        int mode;
        bool tracked, face;
        const char* want;
    };
    // Mode 1 shows distance and azimuth in tenths cut toward zero: 1234.0 gives 123 and -455 gives
    // -45. In mode 3 a tracked person reads height, tag, localHumanId and local id, while an
    // untracked entry reads tag, local id, localHumanId and id.
    const Case cases[] = {
        {0, true, true, ""},
        {1, true, false, "123;-45"},
        {2, true, false, "2"},
        {2, true, true, "2 Aiko"},
        {2, false, true, "2"},  // a fixed source never shows a name
        {3, true, false, "1500/9/4/2"},
        {3, false, false, "9/2/4/7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(RoomPersonLabel(c.mode, h, c.tracked, c.face), c.want);
    }
    // A negative id changes the mode 3 label even when tracked is true: the order is that of a
    // fixed source, with the height added at the end.
    h.id = -3;
    EXPECT_EQ(RoomPersonLabel(3, h, true, false), "9/2/4/-3/1500");
    // Without a local id mode 2 gives no label at all, so the name is not shown on its own either.
    h.prioritySlot = 0;
    EXPECT_EQ(RoomPersonLabel(2, h, true, true), "");
}

// The id counts as decimal text: 11003 keeps its fifth character "3", and the four characters of
// 1100 leave nothing. A minus sign is a character too, so -1100 leaves "0".
TEST(RoomLabelsTest, ArrayLabelShowsTheSensorIdFromItsFifthCharacter) {
    EXPECT_EQ(ArraySensorLabel(11003), "3");
    EXPECT_EQ(ArraySensorLabel(123456), "56");
    EXPECT_EQ(ArraySensorLabel(1100), "");
    EXPECT_EQ(ArraySensorLabel(-1), "");
    EXPECT_EQ(ArraySensorLabel(-1100), "0");
}

// Online, samples at 10.100, 10.200 and 10.200 s: the group still arriving
// (10.200) is not drawn, the one before it is.
TEST_F(RoomPeopleTest, OnlineTheLastCompleteGroupIsDrawn) {
    audioTrackerMode = 1;
    AddPerson(5);
    AddSample(10, 100, 5, 2000, 2000);
    AddSample(10, 200, 5, 5000, 2000);
    // The second sample with the stamp 10.200 shows that the whole newest group is held back and
    // not just the last entry of the list.
    AddSample(10, 200, 5, 5000, 5000);
    RoomScene s = Scene(10, 300);
    DrawPeople(s);
    EXPECT_GT(RingPixels(2000, 2000, PersonColour(0)), 0);
    EXPECT_EQ(RingPixels(5000, 2000, PersonColour(0)), 0);
    EXPECT_EQ(RingPixels(5000, 5000, PersonColour(0)), 0);
}

// At 10.250 the 0.2 s window holds both the 10.100 and the 10.200 group, and the later one wins.
// Person 6 has a sample only in the earlier group and so is not drawn, although that sample is
// just 0.15 s old. The 10.300 group still lies ahead of the moment shown.
TEST_F(RoomPeopleTest, OfflineTheGroupAtTheMomentShownIsDrawn) {
    AddPerson(5);
    AddPerson(6);
    AddSample(10, 100, 5, 2000, 2000);
    AddSample(10, 100, 6, 3000, 2000);
    AddSample(10, 200, 5, 5000, 2000);
    AddSample(10, 300, 5, 6000, 2000);
    RoomScene s = Scene(10, 250);
    DrawPeople(s);
    EXPECT_GT(RingPixels(5000, 2000, PersonColour(0)), 0);
    EXPECT_EQ(RingPixels(2000, 2000, PersonColour(0)), 0);
    EXPECT_EQ(RingPixels(3000, 2000, PersonColour(1)), 0);
    EXPECT_EQ(RingPixels(6000, 2000, PersonColour(0)), 0);
}

TEST_F(RoomPeopleTest, StaleGroupOnlineWritesItsAgeAndDrawsNoPerson) {
    audioTrackerMode = 1;
    AddPerson(5);
    AddSample(9, 900, 5, 2000, 2000);
    // This newer group counts as still arriving, which leaves the 9.900 group to be judged; its
    // 0.7 s exceeds the online window of 0.6 s.
    AddSample(10, 0, 5, 2000, 2000);
    RoomScene s = Scene(10, 600);  // the 9.900 group is 0.7 s old
    DrawPeople(s);
    EXPECT_EQ(RingPixels(2000, 2000, PersonColour(0)), 0);

    // the line, drawn in the font selected at that moment, matches a reference
    gdi::Dc& ref = view->memDC[6];
    // Buffer 6 serves as a second surface; Dc() goes on naming buffer 7, which holds the painted
    // picture.
    UseBackBuffer(6);
    ref.FillSolidRect(gdi::Rect{0, 0, 500, 60}, kRoomWhite);
    // Font and background mode are taken over from the painted buffer, since a difference in
    // either would change pixels and spoil the exact comparison.
    ref.SelectFont(&Dc().CurrentFont());
    ref.SetBkMode(Dc().GetBkMode());
    ref.DrawText("last human track data: 0.700 seconds ago.", gdi::Rect{1, 21, 401, 41},
                 gdi::kDtLeft | gdi::kDtVCenter | gdi::kDtSingleLine);
    int inked = 0, differing = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 500; ++x) {
            inked += Dc().GetPixel(x, y) == kBlack;
            differing += Dc().GetPixel(x, y) != ref.GetPixel(x, y);
        }
    }
    // Guards the comparison below, which two blank areas would also pass.
    EXPECT_GT(inked, 50);
    EXPECT_EQ(differing, 0);

    audioTrackerMode = 0;  // offline a stale group draws nothing at all
    ClearPicture();
    RoomScene offline = Scene(10, 600);
    DrawPeople(offline);
    // World y 7700 lies about 30 pixels below the top edge, where the age line would stand.
    EXPECT_EQ(CountNear(2000, 7700, 60, kBlack), 0);
}

TEST_F(RoomPeopleTest, TwelfthPersonUsesTheFirstPersonsPen) {
    // Ids 100 to 111 get the indices 0 to 11, so the sample for 111 belongs to index 11.
    for (int h = 0; h < 12; ++h) AddPerson(100 + h);
    AddSample(10, 100, 111, 4000, 4000);
    RoomScene s = Scene(10, 150);
    DrawPeople(s);
    EXPECT_GT(RingPixels(4000, 4000, PersonColour(0)), 20);
    // The pen table has an entry 11 of its own; were its colour equal to the first pen's, the last
    // check could not tell the two apart.
    ASSERT_NE(PersonColour(0), view->colourPensThick[11].colour);
    EXPECT_EQ(RingPixels(4000, 4000, view->colourPensThick[11].colour), 0);
}

TEST_F(RoomPeopleTest, SpeakingStateFillsTheRing) {
    struct Case {
        const char* what;
        int online, activity, spokeMsAgo, sampleActivity, dataMode;
        gdi::Colour fill;
    };
    // Online, activity 0 still fills the ring for a short time after speech, with the limit
    // between 0.25 and 0.35 s. The states 2 and -2 fill it even when the last speech was 5 s ago.
    // In replay the sample's own activity decides.
    const Case cases[] = {
        {"online, spoke 0.25 s ago", 1, 0, 250, 0, 0, brushYellow.colour},
        {"online, spoke 0.35 s ago", 1, 0, 350, 0, 0, kRoomWhite},
        {"online, confirmed speech", 1, 2, 5000, 0, 0, brushRed.colour},
        {"online, third state", 1, -2, 5000, 0, 0, brushYellow.colour},
        {"offline, no replay", 0, 2, 0, 2, 0, kRoomWhite},
        {"replay, sample speaks", 0, 1, 5000, 1, 1, brushYellow.colour},
        {"replay, sample below -1", 0, 0, 5000, -2, 1, brushYellow.colour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearPicture();
        // Allocating again starts each case with fresh lists, so that its person and samples are
        // not appended to those of the case before.
        myAudioTracker->AllocBuffers();
        audioTrackerMode = c.online;
        view->trackerDataMode = c.dataMode;
        const int h = AddPerson(5);
        TrackedHuman& p = myAudioTracker->humans[h];
        p.activity = c.activity;
        // For speech 5000 ms ago this gives 10 s and -4500 ms, that is 5.5 s, which is 5 s before
        // the moment shown.
        p.activitySeconds = 10;
        p.activityMs = 500 - c.spokeMsAgo;  // may run below 0: still the same moment
        AddSample(10, 400, 5, 4000, 4000).intersections = c.sampleActivity;
        AddSample(10, 450, 5, 7000, 7000);  // online: the group still arriving
        RoomScene s = Scene(10, 500);
        DrawPeople(s);
        EXPECT_EQ(At(4000, 4000), c.fill);
    }
}

TEST_F(RoomPeopleTest, PickedPeopleGetARingOrACrossAndTheListenerAHeadPointer) {
    audioTrackerMode = 1;
    mySoundSepSocket[0].headAngles[2] = 90;  // the listener looks along +y
    const int h = AddPerson(5);
    TrackedHuman& p = myAudioTracker->humans[h];
    p.prioritySlot = 1;
    p.slotHeld = 0;  // cross
    p.hitAngle = 0;  // faces +x
    AddSample(10, 400, 5, 4000, 4000);
    AddSample(10, 450, 5, 7000, 7000);  // the group still arriving
    RoomScene s = Scene(10, 500);
    DrawPeople(s);
    const gdi::Colour pen = PersonColour(0);
    // The point is about 219 mm from the centre, well outside the 140 mm ring, so only the cross
    // can colour it.
    EXPECT_EQ(At(4000 + 155, 4000 + 155), pen);          // on the cross's diagonal
    EXPECT_EQ(At(4000 + 220, 4000), gdi::Rgb(0, 0, 0));  // face pointer, 240 mm
    EXPECT_EQ(At(4000, 4000 + 280), penBlue3.colour);    // head pointer, 300 mm
    // The opposite side must stay free, which catches a pointer drawn with the wrong sign of y.
    EXPECT_NE(At(4000, 4000 - 280), penBlue3.colour);
}

// A fixed source is drawn at the position in its own entry, so no samples are added here. With a
// local id, slotHeld 1 gives the 200 mm ring and 0 the cross; with local id 0 neither appears.
TEST_F(RoomPeopleTest, FixedSourceWithoutLocalIdGetsOnlyItsRing) {
    struct Case {
        int localId, selectMark;
        bool ring200, cross;
    };
    const Case cases[] = {{0, 1, false, false}, {1, 1, true, false}, {1, 0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localId * 10 + c.selectMark);
        ClearPicture();
        myAudioTracker->AllocBuffers();
        const int h = AddPerson(-1, 4000, 4000);
        myAudioTracker->humans[h].prioritySlot = c.localId;
        myAudioTracker->humans[h].slotHeld = c.selectMark;
        myAudioTracker->humans[h].activity = 2;  // offline never filled red
        RoomScene s = Scene(10, 500);
        DrawPeople(s);
        const gdi::Colour pen = PersonColour(h);
        EXPECT_GT(RingPixels(4000, 4000, pen), 0);
        EXPECT_EQ(At(4000 + 70, 4000), kRoomWhite);  // an outline only
        // Two neighbouring pixels are tried, because rounding may put the ring's edge on either.
        EXPECT_EQ(At(4000 + 200, 4000) == pen || At(4000 + 190, 4000) == pen, c.ring200);
        EXPECT_EQ(At(4000 + 180, 4000 + 180), c.cross ? pen : kRoomWhite);
    }
}

// A name that fills the whole field without a terminator: read to the
// field's end only, the label cut at its 300-pixel box.
TEST_F(RoomPeopleTest, LongNameFromThePeerIsClippedToTheLabelBox) {
    view->showHumanId = 2;
    // Label mode 2 adds the name only while this is set.
    myAudioTracker->personFaceConnected = 1;
    const int h = AddPerson(5);
    TrackedHuman& p = myAudioTracker->humans[h];
    p.prioritySlot = 1;
    p.slotHeld = 2;  // no pick mark
    std::memset(p.name, 'W', sizeof p.name);
    AddSample(10, 400, 5, 4000, 4000);
    RoomScene s = Scene(10, 500);
    DrawPeople(s);
    const gdi::Point c = PixelOf(4000, 4000);
    int inside = 0, outside = 0;
    for (int y = c.y - 20; y < c.y + 20; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool ink = Dc().GetPixel(x, y) == kBlack;
            (x >= c.x - 150 && x < c.x + 150 ? inside : outside) += ink;
        }
    }
    // Proves that the label was drawn at all; otherwise finding no ink outside the box would mean
    // nothing.
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

TEST_F(RoomPeopleTest, GazeTargetIsAGreyDisc) {
    myAudioTracker->gazeTarget[0] = 3000;
    myAudioTracker->gazeTarget[1] = 6000;
    RoomScene s = Scene(10, 500);
    DrawGazeTarget(s);
    EXPECT_EQ(At(3000, 6000), brushGrey.colour);
    // The disc's edge lies somewhere between 250 and 400 mm from the target.
    EXPECT_EQ(At(3000 + 250, 6000), brushGrey.colour);
    EXPECT_EQ(At(3000 + 400, 6000), kRoomWhite);
}

TEST_F(RoomPeopleTest, EnginesAreDrawnOnlineAndOnlyWithAConnectedInput) {
    recsound->roomPosition[0] = 2000;
    recsound->roomPosition[1] = 2000;
    recsound->inUtterance = 1;
    recsounds[2].roomPosition[0] = 6000;
    recsounds[2].roomPosition[1] = 6000;
    RoomScene offline = Scene(10, 500);
    DrawOnlineEngines(offline);
    EXPECT_EQ(At(2000, 2000), kRoomWhite);

    audioTrackerMode = 1;
    // Scene picks its time window from audioTrackerMode, so the scene is made anew after the mode
    // changes.
    RoomScene online = Scene(10, 500);
    DrawOnlineEngines(online);
    EXPECT_EQ(At(2000, 2000), brushRed.colour);  // the main engine speaks
    EXPECT_GT(CountNear(2000, 2000, 12, penBlue3.colour), 0);
    // Must be checked before the input is connected, as the second drawing goes onto the same
    // picture without clearing it.
    EXPECT_EQ(CountNear(6000, 6000, 12, kBlack), 0);
    recsounds[2].input.connected = 1;
    DrawOnlineEngines(online);
    EXPECT_GT(CountNear(6000, 6000, 12, kBlack), 0);
    EXPECT_EQ(At(6000, 6000), kRoomWhite);
}

TEST_F(RoomPeopleTest, ArraysShowUprightRedUpsideDownBlueAndTheirLabels) {
    numArrays = 2;
    curArray = 1;
    MicArray& upright = myMicArray[0];
    upright.posX = 2000;
    upright.posY = 2000;
    upright.sensorId = 11003;
    MicArray& hanging = myMicArray[1];
    hanging.posX = 6000;
    hanging.posY = 2000;
    // Half a turn about x puts the array upside down, which changes its ring from red to blue.
    hanging.rotX = 180.0f;
    hanging.sensorId = 1100;
    RoomScene s = Scene(10, 500);
    DrawRoomSensors(s);
    // the rings' left edges, away from the axes
    EXPECT_GT(CountNear(2000 - 150, 2000, 2, penRed3.colour), 0);
    EXPECT_EQ(CountNear(2000 - 150, 2000, 2, penBlue3.colour), 0);
    EXPECT_GT(CountNear(6000 - 150, 2000, 2, penBlue3.colour), 0);
    EXPECT_EQ(At(6000 - 50, 2000 - 50), brushRed.colour);  // the current array
    EXPECT_GT(CountNear(2300, 2300, 12, kBlack), 0);       // label "3"
    EXPECT_EQ(CountNear(6300, 2300, 12, kBlack), 0);       // no label for 1100
}

TEST_F(RoomPeopleTest, RoomSensorsReplaceTheArraysWithTheirAxes) {
    numArrays = 1;
    myMicArray[0].posX = 2000;
    myMicArray[0].posY = 2000;
    AudioTracker& t = *myAudioTracker;
    // As soon as the tracker lists room sensors, the arrays are not drawn, so the array at (2000,
    // 2000) must leave no ring.
    t.numRoomSensors = 2;
    t.roomSensors[0] = RoomSensor{11001, 5000, 5000, 1000, 90.0f, 0.0f, 0.0f, 1};
    t.roomSensors[1] = RoomSensor{0, 3000, 6000, 1000, 0.0f, 0.0f, 0.0f, 0};  // id 0: left out
    RoomScene s = Scene(10, 500);
    DrawRoomSensors(s);
    EXPECT_EQ(CountNear(2000, 2000, 16, penRed3.colour), 0);
    EXPECT_EQ(At(5000, 5000 + 100), penRed1.colour);  // local x turned onto +y
    // The same quarter turn takes local y onto -x.
    EXPECT_EQ(At(5000 - 100, 5000), penGreen1.colour);
    EXPECT_GT(CountNear(5000 + 180, 5000, 2, kBlack), 0);  // selected: 180 mm ring
    EXPECT_EQ(CountNear(3000, 6000, 16, kBlack), 0);
}

// The list of people is rewritten by another thread under its lock while the
// room view repaints; run under ThreadSanitizer this must stay silent.
TEST_F(RoomPeopleTest, PeopleAreReadUnderTheLockWhileAnotherThreadRewritesThem) {
    audioTrackerMode = 1;
    view->showHumanId = 3;
    view->displaysTop = 0;
    // With the clock at 10.500 the 10.400 group is 0.1 s old, inside the online window, however
    // long the loops take.
    clock::ManualWallClock wall(10, 500);
    // The samples are complete before the writer starts and stay unchanged, so only the list of
    // people is contested.
    for (int i = 0; i < 4; ++i) AddSample(10, 400, 100 + i, 1000 + 1500 * i, 4000);
    AddSample(10, 450, 100, 1000, 4000);  // the group still arriving
    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0};
    std::thread writer([&] {
        AudioTracker& t = *myAudioTracker;
        // Runs until told to stop, but for at least 50 rounds. The lock is released at the end of
        // each round, which lets the painter in.
        for (int round = 0; !stop || round < 50; ++round) {
            std::lock_guard lock(t.humanDataMutex);
            t.numHumans = 0;
            for (int i = 0; i < 4 + round % 3; ++i) {
                TrackedHuman& p = t.humans[t.numHumans++];
                // Ids move through the list and some drop out: round 3 holds 103, 104, 105 and
                // 100, so the samples of 101 and 102 then have no person.
                p.id = 100 + (i + round) % 6;
                p.prioritySlot = i;
                p.slotHeld = round % 2;
                std::snprintf(p.name, sizeof p.name, "p%d", round);
            }
            ++rewrites;
        }
    });
    // Repaints at least 40 times and goes on until 50 rewrites are done, so that painting and
    // rewriting overlap even if the writer starts late.
    for (int i = 0; i < 40 || rewrites < 50; ++i) DrawRoomView(*view, 0);
    stop = true;
    // The writer uses stop, rewrites and the tracker, so it must have ended before the test
    // returns and TearDown destroys the tracker.
    writer.join();
    EXPECT_EQ(roomViewBusy, 0);
    EXPECT_GE(rewrites, 50);
}

}  // namespace
}  // namespace kelvora
