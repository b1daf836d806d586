/*
 * Checks the tab-separated room tables of the audio tracker: sensor positions, which are read and
 * written, and fixed sound sources and the priority area, which are read only. Each test writes a
 * small table to a temporary folder, runs one reader on a fresh AudioTracker and inspects the
 * tracker's own tables. The return codes follow one pattern: 0 for success, -1 for a file that
 * cannot be opened and -2 for a table with more rows than fit. A failed open still resets the
 * target, so old entries do not survive it.
 */
#include "array/files/room_tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "analysis/tracker/audio_tracker.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

class RoomTablesTest : public ::testing::Test {
  protected:
    // The buffers have to be allocated before a test touches the tables; a failure here ends the
    // test before its body runs.
    void SetUp() override { ASSERT_EQ(t.AllocBuffers(), 0); }
    // Places arrays with these ids, each at (id, 0, 0), in the sensor table.
    void PlaceArrays(std::initializer_list<int> ids) {
        for (int id : ids) {
            RoomSensor& s = t.roomSensors[static_cast<size_t>(t.numRoomSensors++)];
            s.sensorId = id;
            s.x = id;
            // Set to 1 so that a test can see the reader clear it when a row with the same id
            // arrives.
            s.updated = 1;
        }
    }
    TempFolder tmp;
    // Must stay above t, because members are initialised in the order of declaration and the
    // reference binds to the object held here.
    std::unique_ptr<AudioTracker> owner_ = std::make_unique<AudioTracker>();
    AudioTracker& t = *owner_;
};

// Rows are kept in file order in roomSensorRows, and a row whose id belongs to a placed array is
// also copied into that array's entry in roomSensors. Here only id 3 matches, and it is the second
// placed array, so the match goes by id and not by position.
TEST_F(RoomTablesTest, SensorRowsUpdateThePlacedArrayWithTheirId) {
    PlaceArrays({5, 3});
    const std::string path =
        tmp.Write("roomsensors.txt",
                  "# sensorId, x, y, z\n"
                  "3\t1200\t-800\t1100\t0\t0\t90\n"
                  "ab\n"  // fewer than 4 characters with its line feed
                  "9\t10\t20\t30\t1.5\t2.5\t3.5\r\n"
                  "7\t\x83\x09\t100\t200\n");  // a lead byte before a tab stands alone
    ASSERT_EQ(ReadRoomSensors(t, path), 0);
    ASSERT_EQ(t.numRoomSensorRows, 3);
    const RoomSensor& placed = t.roomSensors[1];
    EXPECT_EQ(placed.sensorId, 3);
    EXPECT_EQ(placed.x, 1200);
    EXPECT_EQ(placed.y, -800);
    EXPECT_EQ(placed.z, 1100);
    EXPECT_EQ(placed.rotZ, 90.0f);
    EXPECT_EQ(placed.updated, 0);
    EXPECT_EQ(t.roomSensors[0].x, 5);  // no row for 5
    EXPECT_EQ(t.roomSensors[0].updated, 1);
    EXPECT_EQ(t.roomSensorRows[1].sensorId, 9);
    EXPECT_EQ(t.roomSensorRows[1].rotX, 1.5f);
    EXPECT_EQ(t.roomSensorRows[1].rotY, 2.5f);
    EXPECT_EQ(t.roomSensorRows[1].rotZ, 3.5f);
    const RoomSensor& cp932 = t.roomSensorRows[2];
    EXPECT_EQ(cp932.x, 0);  // the lone lead byte
    EXPECT_EQ(cp932.y, 0);  // the empty field between the two tabs
    EXPECT_EQ(cp932.z, 100);
    EXPECT_EQ(cp932.rotX, 200.0f);
    EXPECT_EQ(cp932.rotY, 0.0f);  // missing fields read 0
}

TEST_F(RoomTablesTest, TheSensorTableHoldsThirtyTwoRows) {
    std::string table;
    for (int id = 1; id <= 40; ++id) table += std::to_string(id) + "\t1\t2\t3\t0\t0\t0\n";
    // The first 32 rows are kept although the call reports -2, so a caller sees a cut table and
    // not an empty one.
    EXPECT_EQ(ReadRoomSensors(t, tmp.Write("roomsensors.txt", table)), -2);
    EXPECT_EQ(t.numRoomSensorRows, 32);
    EXPECT_EQ(t.roomSensorRows[31].sensorId, 32);
}

TEST_F(RoomTablesTest, AMissingSensorFileStillEmptiesTheRows) {
    t.numRoomSensorRows = 4;
    EXPECT_EQ(ReadRoomSensors(t, tmp / "missing.txt"), -1);
    EXPECT_EQ(t.numRoomSensorRows, 0);
    // Only the count drops to 0; the storage keeps its 32 entries.
    EXPECT_EQ(t.roomSensorRows.size(), 32u);
}

TEST_F(RoomTablesTest, WrittenSensorsReadBackWithThePlacedArraysFirst) {
    PlaceArrays({4, 2});
    t.roomSensors[0].rotZ = 45.25f;
    // Overwritten by the file, whose row for id 2 sets y to 9; that is why the value is set again
    // after reading.
    t.roomSensors[1].y = -300;
    ASSERT_EQ(ReadRoomSensors(t, tmp.Write("in.txt",
                                           "8\t1\t2\t3\t10\t20\t30\n"
                                           "2\t9\t9\t9\t0\t0\t0\n"
                                           "-1\t5\t5\t5\t0\t0\t0\n")),
              0);
    t.roomSensors[1].y = -300;  // moved after reading, as the jog buttons do
    const std::string out = tmp / "out.txt";
    ASSERT_EQ(WriteRoomSensors(t, out), 0);
    // Placed arrays come first with their current values, then the rows read for ids that are not
    // placed. Id 2 therefore appears once, with the moved y of -300, and the row with id -1 is
    // dropped. 45.25 has an exact binary value, so one decimal rounds the tie to the even digit,
    // 45.2.
    EXPECT_EQ(TempFolder::Read(out),
              "# sensorId, x[mm], y[mm], z[mm], rot_x[deg], rot_y[deg], rot_z[deg]\n"
              "4\t4\t0\t0\t0.0\t0.0\t45.2\n"
              "2\t9\t-300\t9\t0.0\t0.0\t0.0\n"
              "8\t1\t2\t3\t10.0\t20.0\t30.0\n");

    auto again = std::make_unique<AudioTracker>();
    ASSERT_EQ(ReadRoomSensors(*again, out), 0);
    ASSERT_EQ(again->numRoomSensorRows, 3);
    const int ids[] = {4, 2, 8};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(again->roomSensorRows[i].sensorId, ids[i]);
    EXPECT_EQ(again->roomSensorRows[1].y, -300);
    EXPECT_EQ(WriteRoomSensors(t, tmp / "no-such-folder/out.txt"), -1);
}

TEST_F(RoomTablesTest, SourcesBecomeFixedEntriesWithTheMouthBandCentredOnTheirHeight) {
    t.speechActivity.mouthRangeFromHeight = 300;
    t.humans[0].id = 12;  // a tracked person, forgotten
    t.humans[0].x = 77;
    t.numHumans = 1;
    ASSERT_EQ(ReadRoomSources(t, tmp.Write("roomsources.txt",
                                           "# flag x y z\n"
                                           "1\t2000\t0\t1200\n"
                                           "0\t-500\t300\t100\n")),
              0);
    ASSERT_EQ(t.numHumans, 2);
    // Source n gets the id -(n + 1), negative so that it differs from the id 12 of a tracked
    // person, and priority slot n + 1. For flag 1 half the mouth range is added to the height,
    // 1200 + 300 / 2 = 1350; for flag 0 the height stays at 100.
    struct Expected {
        int id, slotHeld, x, y, z, slot;
    } expected[] = {{-1, 1, 2000, 0, 1350, 1}, {-2, 0, -500, 300, 100, 2}};
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const TrackedHuman& h = t.humans[n];
        EXPECT_EQ(h.id, expected[n].id);
        EXPECT_EQ(h.slotHeld, expected[n].slotHeld);
        EXPECT_EQ(h.x, expected[n].x);
        EXPECT_EQ(h.y, expected[n].y);
        EXPECT_EQ(h.z, expected[n].z);
        EXPECT_EQ(h.prioritySlot, expected[n].slot);
        EXPECT_EQ(h.requestedSlot, expected[n].slot);
        EXPECT_EQ(h.localHumanId, n);
        // The fields below hold the markers for "nothing measured yet", -1 or -10000 depending on
        // the field.
        EXPECT_EQ(h.activity, -1);
        EXPECT_EQ(h.maxResponse, -1);
        EXPECT_EQ(h.hitAngle, -10000);
        EXPECT_EQ(h.hitX, -10000);
        EXPECT_EQ(h.azimuth, -10000);
        EXPECT_EQ(h.rank, -1);
        EXPECT_EQ(h.distance, -1.0);
        EXPECT_EQ(h.classId, -1);
    }
    // Entries past the sources are cleared.
    EXPECT_EQ(t.humans[2].id, 0);
    EXPECT_EQ(t.humans[2].activity, -1);
    EXPECT_EQ(t.humans[2047].hitZ, -10000);
}

TEST_F(RoomTablesTest, AMissingSourceFileStillForgetsEveryPerson) {
    t.humans[5].id = 9;
    t.humans[5].activity = 3;
    t.numHumans = 6;
    EXPECT_EQ(ReadRoomSources(t, tmp / "missing.txt"), -1);
    EXPECT_EQ(t.numHumans, 0);
    EXPECT_EQ(t.humans[5].id, 0);
    EXPECT_EQ(t.humans[5].activity, -1);
}

TEST_F(RoomTablesTest, TheSourceTableFillsAtItsCapacity) {
    std::string table;
    for (int i = 0; i < kTrackerHumans + 5; ++i) table += "0\t1\t2\t3\n";
    EXPECT_EQ(ReadRoomSources(t, tmp.Write("roomsources.txt", table)), -2);
    EXPECT_EQ(t.numHumans, kTrackerHumans);
    // Ids run down from -1, so the last entry of a full table has minus the capacity.
    EXPECT_EQ(t.humans[kTrackerHumans - 1].id, -kTrackerHumans);
}

TEST_F(RoomTablesTest, ReadingSourcesWaitsForTheHumanDataLock) {
    const std::string path = tmp.Write("roomsources.txt", "0\t1\t2\t3\n");
    // Atomic because this thread reads it while the reader thread may be running.
    std::atomic<int> done{0};
    std::unique_lock lock(t.humanDataMutex);
    std::thread reader([&] {
        ReadRoomSources(t, path);
        done = 1;
    });
    // Gives the reader time to reach the lock. A thread that starts late cannot fail the test,
    // since done is then still 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Non-fatal checks on purpose of the join below: returning early would destroy a thread that
    // is still joinable, which ends the program.
    EXPECT_EQ(done, 0);  // the table is not touched while the lock is held
    EXPECT_EQ(t.numHumans, 0);
    // Has to come before the join, or both threads would wait for each other.
    lock.unlock();
    reader.join();
    EXPECT_EQ(done, 1);
    std::lock_guard again(t.humanDataMutex);
    EXPECT_EQ(t.numHumans, 1);
}

// The file gives both minima and then both maxima, so 500 -600 700 800 becomes x from 500 to 700
// and y from -600 to 800. "12" with its line feed has only three characters and is skipped, while
// "5 6" is long enough and its missing maxima read 0.
TEST_F(RoomTablesTest, ThePriorityAreaTakesItsLastRowMinimaFirst) {
    struct Case {
        const char* text;
        PriorityArea expected;  // xMin, xMax, yMin, yMax
    } cases[] = {
        {"100\t-200\t300\t400\n500\t-600\t700\t800\n", {500, 700, -600, 800}},
        {"100\t-200\t300\t400\n#1\t2\t3\t4\n12\n", {100, 300, -200, 400}},
        {"# only a comment\n", {200, 2000, -1500, 1500}},
        {"5\t6\n", {5, 0, 6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same tracker serves all cases. The comment-only table yields the default area and
        // not that of the case before, so the reader starts from the defaults each time.
        ASSERT_EQ(ReadPriorityArea(t, tmp.Write("roompriorityarea.txt", c.text)), 0);
        EXPECT_EQ(t.priorityArea.xMin, c.expected.xMin);
        EXPECT_EQ(t.priorityArea.xMax, c.expected.xMax);
        EXPECT_EQ(t.priorityArea.yMin, c.expected.yMin);
        EXPECT_EQ(t.priorityArea.yMax, c.expected.yMax);
    }
    t.priorityArea = PriorityArea{1, 2, 3, 4};
    EXPECT_EQ(ReadPriorityArea(t, tmp / "missing.txt"), -1);
    EXPECT_EQ(t.priorityArea.xMin, 200);
    EXPECT_EQ(t.priorityArea.yMax, 1500);
}

}  // namespace
}  // namespace kelvora
