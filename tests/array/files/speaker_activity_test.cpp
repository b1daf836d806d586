// Speaker activity from sound-localisation records, on scenes built in code:
// arrays axis-aligned (or turned by a right angle), horizontal rays, people on
// the rays, so that heights and distances are known exactly.
#include "array/files/speaker_activity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/room_geometry.h"
#include "platform/sys/local_time.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using testing::TempFolder;

class SpeakerActivityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(t.AllocBuffers(), 0);
        t.ReadSpeechActivityConfig(tmp / "none.txt");  // the defaults
        t.detectionType = 1;
        SetDefaultRoomGeometry();  // x, y -4000 .. 4000, z 0 .. 2700
    }

    // An array placed and connected at (x, y, z) turned by rotZ degrees.
    void PlaceArray(int id, int x, int y, int z, float rotZ = 0.0f) {
        t.roomSensors[static_cast<size_t>(t.numRoomSensors++)] =
            RoomSensor{id, x, y, z, rotZ, 0.0f, 0.0f, 0};
        t.numSoundLocClients = t.numRoomSensors;
    }
    // A record of one source, direction in tenths of a degree; its index.
    int AddRecord(int sensorId, int seconds, int ms, int azimuth, int elevation = 0,
                  int response = 1234) {
        const int i = t.numSoundLocRecords++;
        SoundLocRecord& r = t.soundLocRecords[static_cast<size_t>(i)];
        r = SoundLocRecord{};
        r.sensorId = sensorId;
        r.seconds = seconds;
        r.ms = ms;
        r.packetIndex = 40;
        r.azimuth = static_cast<int16_t>(azimuth);
        r.elevation = static_cast<int16_t>(elevation);
        r.response = static_cast<int16_t>(response);
        return i;
    }
    // A tracked person, silent, as the human-track client adds one.
    TrackedHuman& AddPerson(int id, int x, int y, int z) {
        TrackedHuman& h = t.humans[static_cast<size_t>(t.numHumans++)];
        h = TrackedHuman{};
        h.id = id;
        h.activity = -1;
        h.maxResponse = -1;
        h.hitAngle = h.hitX = h.hitY = h.hitZ = -10000;
        h.x = x;
        h.y = y;
        h.z = z;
        return h;
    }
    // Samples every 100 ms from `from` + 0.05 s to `to` seconds, at each time
    // one per person of the table with a positive id (or of `ids`), at their
    // places: in time order, as the human tracker sends them. (Records in the
    // tests are not 0.05 s past a tenth, so no sample lies just at the
    // tolerance.)
    void Track(int from, int to, std::vector<int> ids = {}) {
        if (ids.empty())
            for (int k = 0; k < t.numHumans; ++k)
                if (t.humans[k].id > 0) ids.push_back(t.humans[k].id);
        for (long long ms = from * 1000LL + 50; ms < to * 1000LL; ms += 100) {
            for (int id : ids) {
                const TrackedHuman* h = nullptr;
                for (int k = 0; k < t.numHumans; ++k)
                    if (t.humans[k].id == id) h = &t.humans[k];
                ASSERT_NE(h, nullptr);
                HumanTrackSample& s = t.humanTrack[static_cast<size_t>(t.numHumanTrack++)];
                s = HumanTrackSample{};
                s.seconds = static_cast<int>(ms / 1000);
                s.ms = static_cast<int>(ms % 1000);
                s.humanId = id;
                s.x = h->x;
                s.y = h->y;
                s.z = h->z;
            }
        }
    }
    int Update(int record, TrackerRun run = kOnlineTracker) {
        const int position = run == kOnlineTracker ? t.numHumanTrack : t.numHumanTrack - 1;
        return UpdateSpeechActivity(t, record, position, run);
    }
    // Collects the speaker-activity rows in a file of the test's folder.
    void OpenRows() {
        rowsPath_ = tmp / "rows.txt";
        t.speakerActivityFile.reset(std::fopen(rowsPath_.c_str(), "w"));
    }
    std::string Rows() {
        t.speakerActivityFile.reset();
        return TempFolder::Read(rowsPath_);
    }

    TempFolder tmp;
    std::unique_ptr<AudioTracker> owner_ = std::make_unique<AudioTracker>();
    AudioTracker& t = *owner_;
    std::string rowsPath_;
};

// Array 1 looks along +x at height 1200 from (-1000, 0); array 2 looks along
// +y from (crossX, -1000) at height `height2`: the rays pass each other at
// (crossX, 0), |height2 - 1200| apart.
TEST_F(SpeakerActivityTest, TwoRaysMakeAPointOnlyWhenCloseAndInsideTheRoom) {
    struct Case {
        int crossX, height2;
        int points;
    } cases[] = {{0, 1350, 1}, {0, 1450, 0}, {0, 1050, 1}, {5000, 1350, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.crossX) + " " + std::to_string(c.height2));
        SetUp();
        t.speechActivity.rayMaxDistance = 200;
        PlaceArray(1, -1000, 0, 1200);
        PlaceArray(2, c.crossX, -1000, c.height2);
        AddRecord(1, 10, 0, 0);
        const int second = AddRecord(2, 10, 50, 900);
        ASSERT_EQ(Update(second), 0);
        const RayResult& b = t.rayResults[static_cast<size_t>(second)];
        ASSERT_EQ(b.count, c.points);
        if (c.points == 0) continue;
        EXPECT_NEAR(b.x[0], 0, 1);
        EXPECT_NEAR(b.y[0], 0, 1);
        EXPECT_NEAR(b.z[0], (1200 + c.height2) / 2, 1);
        EXPECT_NEAR(b.rayDistance[0], 150, 1);
        EXPECT_EQ(b.respSum[0], 2 * 1234);
        EXPECT_NEAR(b.angle[0], 900, 1);
        // The extent runs along the rays away from the arrays and back towards them.
        EXPECT_GT(b.farX[0], b.x[0]);
        EXPECT_GT(b.farY[0], b.y[0]);
        EXPECT_LT(b.nearX[0], b.x[0]);
    }
}

TEST_F(SpeakerActivityTest, OneArrayMakesNoPointsAndTestsEveryoneWithItsRay) {
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        SetUp();
        t.detectionType = type;
        PlaceArray(1, 0, 0, 1200);
        AddPerson(5, 2000, 0, 1300);
        AddPerson(6, 2000, 1000, 1300);  // off the ray
        Track(9, 11);
        AddRecord(1, 10, 0, 0);
        const int second = AddRecord(1, 10, 30, 0);
        ASSERT_EQ(Update(0), 0);
        ASSERT_EQ(Update(second), 0);
        EXPECT_EQ(t.rayResults[static_cast<size_t>(second)].count, 1);  // the single-ray match
        EXPECT_EQ(t.humans[0].activity, 2);
        EXPECT_EQ(t.humans[0].hitX, 2000);
        EXPECT_EQ(t.humans[0].hitZ, 1200);
        EXPECT_EQ(t.humans[1].activity, -1);
    }
}

TEST_F(SpeakerActivityTest, TheRayMustPassWithinTheMouthBand) {
    struct Case {
        int personHeight, rayHeight;
        bool speaks;
    } cases[] = {
        {1650, 1351, true}, {1650, 1649, true}, {1650, 1350, false}, {1650, 1650, false},
        {0, 801, true},     {0, 1700, false},   {0, 800, false},     {0, 1699, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.personHeight) + " " + std::to_string(c.rayHeight));
        SetUp();
        t.speechActivity.mouthRangeFromHeight = 300;
        PlaceArray(1, 0, 0, c.rayHeight);
        AddPerson(5, 2000, 0, c.personHeight);
        Track(9, 11, {5});
        ASSERT_EQ(Update(AddRecord(1, 10, 0, 0)), 0);
        EXPECT_EQ(t.humans[0].activity, c.speaks ? 1 : -1);
    }
}

TEST_F(SpeakerActivityTest, RecordsArePairedWithinTheTimeToleranceOfTheRun) {
    struct Case {
        TrackerRun run;
        int points;
    } cases[] = {{kOnlineTracker, 1}, {kOfflineTracker, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        SetUp();
        PlaceArray(1, -1000, 0, 1200);
        PlaceArray(2, 0, -1000, 1300);
        AddRecord(1, 10, 0, 0);
        const int second = AddRecord(2, 10, 150, 900);  // 0.15 s later
        ASSERT_EQ(Update(second, c.run), 0);
        EXPECT_EQ(t.rayResults[static_cast<size_t>(second)].count, c.points);
    }
}

TEST_F(SpeakerActivityTest, TriangulatedPointsAtTheMouthMarkThePerson) {
    t.detectionType = 2;
    PlaceArray(1, -1000, 0, 1200);
    PlaceArray(2, 0, -1000, 1300);
    AddPerson(5, 0, 0, 1400);
    AddPerson(6, 1500, 1500, 1400);
    Track(9, 11);
    AddRecord(1, 10, 0, 0);
    ASSERT_EQ(Update(AddRecord(2, 10, 30, 900)), 0);
    const TrackedHuman& h = t.humans[0];
    EXPECT_EQ(h.activity, 1);
    EXPECT_EQ(h.activitySeconds, 10);
    EXPECT_EQ(h.activityMs, 30);
    EXPECT_EQ(h.maxResponse, 1234);
    EXPECT_EQ(h.speechStartMs, 30);
    EXPECT_NEAR(h.hitZ, 1250, 1);
    EXPECT_EQ(t.humans[1].activity, -1);
}

TEST_F(SpeakerActivityTest, WithThreeArraysASampleMustHaveBeenHitBefore) {
    PlaceArray(1, 0, 0, 1200);
    PlaceArray(2, 4000, 0, 1200, 180.0f);  // looks back along -x
    PlaceArray(3, -3000, 3000, 0);         // placed, silent
    AddPerson(5, 2000, 0, 1300);
    Track(9, 11, {5});
    ASSERT_EQ(Update(AddRecord(1, 10, 0, 0)), 0);
    EXPECT_EQ(t.humans[0].activity, -1);  // the first hit only counts the sample
    ASSERT_EQ(Update(AddRecord(2, 10, 30, 0)), 0);
    EXPECT_EQ(t.humans[0].activity, 1);
}

TEST_F(SpeakerActivityTest, ActivityCountsMatchesAndEndsAfterTheMinimumPause) {
    t.speechActivity.minPause = 500;
    PlaceArray(1, 0, 0, 1200);
    AddPerson(5, 2000, 0, 1300);
    Track(9, 12, {5});
    ASSERT_EQ(Update(AddRecord(1, 10, 0, 0)), 0);
    ASSERT_EQ(Update(AddRecord(1, 10, 400, 0)), 0);
    EXPECT_EQ(t.humans[0].activity, 2);
    EXPECT_EQ(t.humans[0].speechStartSeconds, 10);
    EXPECT_EQ(t.humans[0].speechStartMs, 0);
    ASSERT_EQ(Update(AddRecord(1, 10, 800, 900)), 0);  // looks away, 400 ms after the match
    EXPECT_EQ(t.humans[0].activity, 2);
    ASSERT_EQ(Update(AddRecord(1, 11, 0, 900)), 0);  // 600 ms after it
    EXPECT_EQ(t.humans[0].activity, -1);
}

TEST_F(SpeakerActivityTest, RecordsThatCannotBePlacedChangeNothing) {
    PlaceArray(1, 0, 0, 1200);
    PlaceArray(2, 1000, 0, 1200);
    t.numSoundLocClients = 1;  // array 2 is placed but not connected
    AddPerson(5, 2000, 0, 1300);
    Track(9, 11, {5});
    const int stranger = AddRecord(7, 10, 0, 0);
    const int unconnected = AddRecord(2, 10, 0, 0);
    const int silent = AddRecord(1, 10, 0, 0);
    t.soundLocRecords[static_cast<size_t>(silent)].sourceIndex = -1;
    for (int r : {stranger, unconnected, silent}) {
        SCOPED_TRACE(r);
        t.rayResults[static_cast<size_t>(r)].count = 5;
        EXPECT_EQ(Update(r), -1);
        EXPECT_EQ(t.rayResults[static_cast<size_t>(r)].count, 5);
        EXPECT_EQ(t.humans[0].activity, -1);
        EXPECT_EQ(t.humanTrack[10].intersections, 0);
    }
    EXPECT_EQ(UpdateSpeechActivity(t, kTrackerSoundLocRecords, 0, kOnlineTracker), -1);
    EXPECT_EQ(UpdateSpeechActivity(t, -1, 0, kOnlineTracker), -1);
}

TEST_F(SpeakerActivityTest, RowsOfAPersonAndAFixedSourceAreWrittenAsTheyWereDerived) {
    t.speechActivity.mouthRangeFromHeight = 300;
    PlaceArray(1, 0, 0, 1200);
    AddPerson(5, 2000, 0, 1300);
    AddPerson(-1, 2000, 0, 1300);
    Track(999, 1001, {5});
    OpenRows();
    ASSERT_EQ(Update(AddRecord(1, 1000, 230, 0)), 0);
    // b 0 mm, the ray at 1200 mm, 2000 mm from the array; the record; the
    // sample's head direction; the hit point midway between the closest points.
    EXPECT_EQ(Rows(),
              "5\t1000.230\t1\t0\t2000\t0\t1300\t0\t1200\t2000\t1000.230\t1\t40\t0\t0\t1234\t0\t0\t"
              "2000\t0\t1200\n"
              "-1\t1000.230\t1\t1\t2000\t0\t1300\t0\t1200\t2000\t1000.230\t1\t40\t0\t0\t1234\t0\t-"
              "10000\t2000\t0\t1200\n");
}

TEST_F(SpeakerActivityTest, OfflinePointsGoToTheSoundActivityFile) {
    PlaceArray(1, -1000, 0, 1200);
    PlaceArray(2, 0, -1000, 1350);
    const std::string path = tmp / "sound.txt";
    t.soundActivityFile.reset(std::fopen(path.c_str(), "w"));
    AddRecord(1, 10, 0, 0, 0, 100);
    ASSERT_EQ(Update(AddRecord(2, 10, 50, 900, 0, 200), kOfflineTracker), 0);
    t.soundActivityFile.reset();
    const std::string rows = TempFolder::Read(path);
    // The record, the pair's distance, range and height, then the point.
    EXPECT_EQ(rows.rfind("10.050\t2\t40\t900\t0\t200\t0\t", 0), 0u) << rows;
    EXPECT_NE(rows.find("\t0\t0\t0\t1275\t"), std::string::npos) << rows;
    EXPECT_EQ(rows.substr(rows.size() - 5), "\t300\n");
}

TEST_F(SpeakerActivityTest, ARecordPastThePeriodStartsTheNextSpeakerActivityFile) {
    testing::TimeZone tz("Asia/Tokyo");
    sys::LocalTime start;
    start.year = 2026;
    start.month = 12;
    start.day = 17;
    start.hour = 12;
    start.second = 30;
    const std::time_t t0 = sys::FromLocalTime(start);
    t.periodStart[2] = t0;
    t.saveInterval = 60000;
    t.audioTrackSave = 1;
    t.saveDir = tmp.Path();
    t.saveSubfolder = "sub/";
    PlaceArray(1, 0, 0, 1200);
    AddPerson(5, 2000, 0, 1300);
    const int at = static_cast<int>(t0) + 30;  // 12:01:00
    Track(at - 11, at + 1);
    OpenRows();
    ASSERT_EQ(Update(AddRecord(1, at - 10, 0, 0)), 0);  // 12:00:50: still the first period
    ASSERT_EQ(Update(AddRecord(1, at, 0, 0)), 0);
    EXPECT_EQ(t.periodStart[2], t0 + 30);
    EXPECT_EQ(t.dayFolder, "20261217/");
    EXPECT_EQ(t.fileBase, "20261217-120100-000");
    const std::string next = tmp / "20261217/sub/20261217-120100-000-speakeractivity.txt";
    t.speakerActivityFile.reset();
    const std::string text = TempFolder::Read(next);
    ASSERT_EQ(text.rfind(kSpeakerActivityHeader, 0), 0u) << text;
    EXPECT_NE(text.find("\n5\t" + std::to_string(at) + ".000\t"), std::string::npos) << text;
    // The earlier row stays in the file of the first period.
    const std::string first = TempFolder::Read(rowsPath_);
    EXPECT_EQ(first.rfind("5\t" + std::to_string(at - 10) + ".000\t", 0), 0u) << first;
    EXPECT_EQ(first.find(std::to_string(at) + ".000"), std::string::npos);
}

TEST_F(SpeakerActivityTest, TheHumanTableIsChangedOnlyUnderItsLock) {
    PlaceArray(1, 0, 0, 1200);
    AddPerson(5, 2000, 0, 1300);
    Track(9, 11, {5});
    const int record = AddRecord(1, 10, 0, 0);
    std::atomic<int> done{0};
    std::unique_lock lock(t.humanDataMutex);
    std::thread tracker([&] {
        Update(record);
        done = 1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(t.humans[0].activity, -1);
    lock.unlock();
    tracker.join();
    std::lock_guard again(t.humanDataMutex);
    EXPECT_EQ(t.humans[0].activity, 1);
}

TEST_F(SpeakerActivityTest, AWalkerRemovingPeopleUnderTheLockLeavesTheTableWhole) {
    PlaceArray(1, 0, 0, 1200);
    for (int id = 1; id <= 20; ++id) AddPerson(id, 2000, 0, 1300);
    Track(9, 11, {1});
    std::atomic<bool> stop{false};
    // The human-track client: removes the first person and moves the others
    // down, then adds them again at the end.
    std::thread client([&] {
        while (!stop) {
            std::lock_guard lock(t.humanDataMutex);
            const TrackedHuman first = t.humans[0];
            for (int k = 1; k < t.numHumans; ++k) t.humans[k - 1] = t.humans[k];
            t.humans[static_cast<size_t>(t.numHumans - 1)] = first;
        }
    });
    for (int i = 0; i < 200; ++i) {
        const int r = AddRecord(1, 10, i % 1000, 0);
        ASSERT_EQ(Update(r), 0);
    }
    stop = true;
    client.join();
    int speaking = 0;
    for (int k = 0; k < t.numHumans; ++k)
        speaking += t.humans[k].id == 1 && t.humans[k].activity > 0;
    EXPECT_EQ(speaking, 1);  // only person 1 is on the track, and only once in the table
    for (int k = 0; k < t.numHumans; ++k) {
        if (t.humans[k].id != 1) {
            EXPECT_EQ(t.humans[k].activity, -1) << t.humans[k].id;
        }
    }
}

}  // namespace
}  // namespace kelvora
