/*
 * Checks the room code that works on global state: box corners and rotation, reflector planes, the
 * table of sensor poses, tab-separated fields and the copy of a track sample. The reader tests
 * write a small text into a temporary folder, pass its path to a reader and then compare the
 * globals it filled. Because those globals outlive a test, the two fixtures set up what their
 * tests start from, and one of them also destroys it afterwards.
 */
#include "array/core/room_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Counts newline characters, so a message counts only once its line is ended.
int CountLines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

class RoomGeometry : public ::testing::Test {
  protected:
    // Setting the count to 0 is enough to drop earlier planes, since the reader appends at
    // numReflectorPlanes and overwrites what lies there.
    void SetUp() override {
        SetDefaultRoomGeometry();
        roomRotation = 0;
        numReflectorPlanes = 0;
    }
    TempFolder tmp_;
};

TEST_F(RoomGeometry, DefaultsSpanEightMetresSquareAndTwoPointSevenHigh) {
    // A marker value: the defaults set no height for corner 1, so 123 must still be there
    // afterwards.
    roomZ[1] = 123;
    SetDefaultRoomGeometry();
    EXPECT_EQ((std::vector<int>{roomX[0], roomY[0], roomZ[0]}),
              (std::vector<int>{-4000, -4000, 0}));
    EXPECT_EQ((std::vector<int>{roomX[1], roomY[1], roomZ[1]}),
              (std::vector<int>{-4000, 4000, 123}));
    EXPECT_EQ((std::vector<int>{roomX[2], roomY[2], roomZ[2]}),
              (std::vector<int>{4000, 4000, 2700}));
    EXPECT_EQ((std::vector<int>{roomX[3], roomY[3]}), (std::vector<int>{4000, -4000}));
    // The bounds belong to the box. A height of 2700 passes although roomZ[1] is 123, so the top
    // is not taken from corner 1.
    EXPECT_TRUE(InsideRoomBox(-4000, 4000, 2700));
    EXPECT_FALSE(InsideRoomBox(0, 0, 2700.5));
    EXPECT_FALSE(InsideRoomBox(-4001, 0, 10));
}

TEST_F(RoomGeometry, TheRotationLineTakesOnlyTheThreeTurnsOfTheView) {
    const std::string corners = "-1000 -2000 0\r\n-1000 2000 0\n3000 2000 2500\n3000 -2000 0\n";
    struct Case {
        std::string fifthLine;
        int before;
        int after;
    };
    // A missing or blank fifth line keeps the earlier rotation, while text that is no accepted
    // turn sets it to 0: 45 turns 90 into 0, and x turns 45 into 0. The 180 case also shows that
    // the last line needs no newline.
    const Case cases[] = {
        {"", 90, 90},      {"\n", 180, 180}, {"45\n", 90, 0},
        {"-90\n", 0, -90}, {"180", 90, 180}, {"x\n", 45, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifthLine);
        roomRotation = c.before;
        ASSERT_EQ(ReadRoomGeometry(tmp_.Write("g.txt", corners + c.fifthLine)), 0);
        EXPECT_EQ(roomRotation, c.after);
        EXPECT_EQ(roomX[2], 3000);
        EXPECT_EQ(roomY[0], -2000);
        EXPECT_EQ(roomZ[2], 2500);
    }
}

TEST_F(RoomGeometry, MissingOrUnreadableCornersKeepTheirValues) {
    // An unreadable line still uses up its corner: the third line fills corner 2, not corner 1.
    // That line has two numbers, so x and y change and z stays at the default 2700.
    ASSERT_EQ(ReadRoomGeometry(tmp_.Write("g.txt", "1 2 3\nnothing\n7 8\n")), 0);
    EXPECT_EQ((std::vector<int>{roomX[0], roomY[0], roomZ[0]}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ((std::vector<int>{roomX[1], roomY[1]}), (std::vector<int>{-4000, 4000}));
    EXPECT_EQ((std::vector<int>{roomX[2], roomY[2], roomZ[2]}), (std::vector<int>{7, 8, 2700}));
    EXPECT_EQ((std::vector<int>{roomX[3], roomY[3]}), (std::vector<int>{4000, -4000}));
    EXPECT_EQ(ReadRoomGeometry(tmp_ / "missing.txt"), -1);
    EXPECT_EQ(roomX[0], 1);
}

TEST_F(RoomGeometry, PlanesAccumulateFourCornersAtATime) {
    const std::string floor = "0 0 0\n1000 0 0\n1000 1000 0\n0 1000 0\n";
    const std::string wall = "0 0 0\r\n0 0 2000\n0 3000 2000\n0 3000 0\n";
    // The lone ninth corner makes no plane and is not carried into the next read, so the second
    // pass again stores floor then wall, at indices 2 and 3.
    const std::string path = tmp_.Write("p.txt", floor + wall + "5 5 5\n");
    ASSERT_EQ(ReadReflectorPlanes(path), 0);
    ASSERT_EQ(numReflectorPlanes, 2);
    ASSERT_EQ(ReadReflectorPlanes(path), 0);
    ASSERT_EQ(numReflectorPlanes, 4);
    // The floor's edges from corner 0 to corners 1 and 3 give (1000, 0, 0) x (0, 1000, 0), which
    // points along +z and has length 1 once normalised.
    for (int p : {0, 2}) {
        EXPECT_FLOAT_EQ(reflectorPlanes[p].normal.x, 0.0f);
        EXPECT_FLOAT_EQ(reflectorPlanes[p].normal.y, 0.0f);
        EXPECT_FLOAT_EQ(reflectorPlanes[p].normal.z, 1.0f);
        EXPECT_EQ(reflectorPlanes[p].x[2], 1000.0f);
    }
    // (0, 0, 2000) x (0, 3000, 0) points along -x.
    EXPECT_FLOAT_EQ(reflectorPlanes[3].normal.x, -1.0f);
    EXPECT_EQ(reflectorPlanes[3].y[3], 3000.0f);
    EXPECT_EQ(ReadReflectorPlanes(tmp_ / "missing.txt"), -1);
    EXPECT_EQ(numReflectorPlanes, 4);
}

// Edges to corners 1 and 3 are parallel here, so their cross product is zero, even though corner 2
// lies off the line. The skipped plane takes no slot: the next one lands at index 0.
TEST_F(RoomGeometry, APlaneWithoutANormalIsSkipped) {
    const std::string line =
        "0 0 0\n1000 0 0\n500 500 0\n2000 0 0\n";  // corners 0, 1, 3 on the x axis
    CaptureStderr();
    ASSERT_EQ(ReadReflectorPlanes(tmp_.Write("p.txt", line + "0 0 0\n1 0 0\n1 1 0\n0 1 0\n")), 0);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(CountLines(err), 1) << err;
    ASSERT_EQ(numReflectorPlanes, 1);
    EXPECT_FLOAT_EQ(reflectorPlanes[0].normal.z, 1.0f);
    EXPECT_EQ(reflectorPlanes[0].x[1], 1.0f);
}

TEST_F(RoomGeometry, TheHundredAndFirstPlaneIsRefusedWithOneLine) {
    std::string planes;
    // Two reads offer 120 planes. The second fills indices 60 to 99 with its planes 0 to 39, hence
    // z 39 in the last slot, and the 20 left over share a single message.
    for (int p = 0; p < 60; ++p) planes += "0 0 " + std::to_string(p) + "\n1 0 0\n1 1 0\n0 1 0\n";
    const std::string path = tmp_.Write("p.txt", planes);
    ASSERT_EQ(ReadReflectorPlanes(path), 0);
    CaptureStderr();
    ASSERT_EQ(ReadReflectorPlanes(path), 0);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(numReflectorPlanes, 100);
    EXPECT_EQ(CountLines(err), 1) << err;
    EXPECT_EQ(reflectorPlanes[99].z[0], 39.0f);
}

class RoomSensorPoses : public ::testing::Test {
  protected:
    void SetUp() override {
        myMicArray.Construct();
        myAudioTracker.Construct();
        myAudioTracker->AllocBuffers();
        AudioTracker& t = *myAudioTracker;
        t.numRoomSensors = 3;
        for (int i = 0; i < 3; ++i) t.roomSensors[i].sensorId = 11 + i;
        t.roomSensors[3].sensorId = 20;  // written by an opener but not counted
        numArrays = 3;
        // Array 2 repeats the id of array 0, and array 3 lies beyond numArrays, so a lookup has
        // both a duplicate and an uncounted entry to pass over.
        const int ids[4] = {12, 20, 12, 14};
        for (int i = 0; i < 4; ++i) myMicArray[i].sensorId = ids[i];
    }
    void TearDown() override {
        numArrays = 0;
        myAudioTracker.Destroy();
        myMicArray.Destroy();
    }
    TempFolder tmp_;
};

TEST_F(RoomSensorPoses, EachRowGoesToTheFirstEntryAndTheFirstLoadedArrayWithItsId) {
    // Row 12 reaches sensor entry 1 and array 0, and row 20 only array 1. Rows 14 and 99 match
    // nothing that is counted, and neither they nor the short last row make the call fail.
    const std::string table =
        "# sensorId, x[mm], y[mm], z[mm], rot_x[deg], rot_y[deg], rot_z[deg]\n"
        "12\t100\t200\t300\t1.5\t2.5\t90.0\n"
        "#13\t1\t1\t1\t1\t1\t1\n"
        "20\t7\t8\t9\t0\t0\t0\r\n"
        "14\t-5\t-6\t-7\t0\t0\t-45\n"
        "99\t1\t1\t1\t1\t1\t1\n"
        "1\t\n";
    ASSERT_EQ(ApplyRoomSensorPoses(tmp_.Write("roomsensors.txt", table)), 0);
    const AudioTracker& t = *myAudioTracker;
    EXPECT_EQ(t.roomSensors[1].x, 100);
    EXPECT_EQ(t.roomSensors[1].z, 300);
    EXPECT_EQ(t.roomSensors[1].rotX, 1.5f);
    EXPECT_EQ(t.roomSensors[1].rotY, 2.5f);
    EXPECT_EQ(t.roomSensors[1].rotZ, 90.0f);
    EXPECT_EQ(t.roomSensors[2].x, 0);  // 13 only in a comment
    EXPECT_EQ(t.roomSensors[3].x, 0);  // 20 is not counted
    EXPECT_EQ(t.roomSensors[0].x, 0);
    EXPECT_EQ(myMicArray[0].posX, 100);
    EXPECT_EQ(myMicArray[0].posY, 200);
    EXPECT_EQ(myMicArray[0].rotZ, 90.0f);
    // Sensor entries and arrays are looked up independently: id 20 has no counted entry, yet its
    // array is still placed.
    EXPECT_EQ(myMicArray[1].posX, 7);
    EXPECT_EQ(myMicArray[2].posX, 0);  // the second array with id 12
    EXPECT_EQ(myMicArray[3].posX, 0);  // not loaded
    EXPECT_EQ(ApplyRoomSensorPoses(tmp_ / "missing.txt"), -1);
}

// A tab is never the second byte of a double-byte character: a lead byte
// before it stands alone and the field still ends there.
TEST(NextTabField, FieldsEndAtEveryTabEvenAfterALeadByte) {
    std::string field;
    const std::string line = std::string("ab\x83\x09x\tcd\n");
    size_t pos = NextTabField(line, 0, field);
    EXPECT_EQ(field, std::string("ab\x83"));
    pos = NextTabField(line, pos, field);
    EXPECT_EQ(field, "x");
    const std::string kanji = std::string("\x8a\xbf\tz");
    // The result is not assigned to pos, which must stay at 6 for the next call on line to read
    // the field cd.
    EXPECT_EQ(NextTabField(kanji, 0, field), 3u);
    EXPECT_EQ(field, std::string("\x8a\xbf"));
    pos = NextTabField(line, pos, field);
    EXPECT_EQ(field, "cd");
    EXPECT_EQ(pos, line.size());
    // At the end of the line the position stays put and the field is emptied, so no text of the
    // previous field is left over.
    EXPECT_EQ(NextTabField(line, pos, field), pos);
    EXPECT_EQ(field, "");
    const std::string longField(2000, 'a');
    // Only the stored text is cut to the limit. The position still passes all 2000 characters and
    // the tab, so the next field starts at b.
    EXPECT_EQ(NextTabField(longField + "\tb", 0, field), 2001u);
    EXPECT_EQ(field.size(), kRoomFieldMax);
}

TEST(CopyHumanTrackSample, TheCopyKeepsEveryFieldAndAnEndedName) {
    HumanTrackSample a{};
    a.seconds = 5;
    a.humanId = 7;
    a.z = 1500;
    a.headDirection = -10000.0f;
    // Fills the name to its last byte with no terminator. The copy has to give up the final
    // character for one, which is why strlen below yields one less than the array size.
    std::memset(a.name, 'n', sizeof a.name);
    HumanTrackSample b{};
    CopyHumanTrackSample(a, b);
    EXPECT_EQ(b.seconds, 5);
    EXPECT_EQ(b.humanId, 7);
    EXPECT_EQ(b.z, 1500);
    EXPECT_EQ(b.headDirection, -10000.0f);
    EXPECT_EQ(std::strlen(b.name), sizeof b.name - 1);
}

}  // namespace
}  // namespace kelvora
