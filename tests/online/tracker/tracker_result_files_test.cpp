// The audio tracker's result files: the opening of a period, the writers of
// the two rings with their rotation at the save interval, and the room map's
// log beside its rotation.
#include "online/tracker/tracker_result_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "array/files/speaker_activity.h"
#include "online/tracker/audio_tracker_engine.h"
#include "online/tracker_scene.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using testing::kNoonTokyo;

// The tests call the writers' rounds themselves, on the test's own thread, so each one decides
// when a ring entry is read and can check the positions between two rounds. Only the last two
// tests start a thread. SetUp gives each test a fresh tracker whose save folder is saveDir_.
class TrackerResultFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::ResetTracker(saveDir_); }
    void TearDown() override {
        // The client table belongs to the global engine, not to the tracker, so destroying the
        // tracker alone would leave its entries to the next test.
        audioTrackerEngine.soundLocClients.Clear();
        myAudioTracker.Destroy();  // closes the files still open
    }
    AudioTracker& T() { return *myAudioTracker; }
    std::string Read(const std::string& relative) const {
        return testing::TempFolder::Read(saveDir_ + relative);
    }
    // A period opened at the controller start `seconds`.`ms`, the writers'
    // periods starting there as the session loop starts them.
    void OpenPeriodAt(int64_t seconds, int ms) {
        // The start time and its milliseconds become the file names, so both are set before the
        // files are opened: kNoonTokyo + 30 with 250 ms gives 20200913-120030-250.
        AudioTracker& t = T();
        t.recordingStartTime = seconds;
        t.recordingStartMs = static_cast<int16_t>(ms);
        // Each writer compares its entries with its own period start. A start left at another
        // value would let the first entry begin a new piece at once.
        for (int64_t& start : t.periodStart) start = seconds;
        EXPECT_EQ(OpenResultFiles(), 0);
    }

    // File names carry local time. 1599966030 reads as 12:00:30 only in this zone, so the expected
    // names depend on it.
    testing::TimeZone tz_{"Asia/Tokyo"};
    testing::TempFolder folder_;
    // Members are initialised in the order they are declared, so folder_ has to stand above this
    // line. The closing slash is needed because Read simply appends the relative path. The umlaut,
    // the space and the dot put the path handling to the test as well.
    const std::string saveDir_ = folder_ / "säve dir.x/";
};

// Runs rounds of a writer while they read an entry (at most 5000); how many did.
template <class Round>
int Drain(Round round) {
    // Only kDone counts, so the result is the number of entries taken from the ring, whether or
    // not a line was written for them. The limit ends the loop even if a writer's read position
    // stops advancing.
    int done = 0;
    while (done < 5000 && round() == WriterRound::kDone) ++done;
    return done;
}

int DrainSoundLoc() {
    return Drain([] { return WriteSoundLocRound(*myAudioTracker); });
}

// The wall clock is read anew for each round, so a manual clock set by the test decides whether a
// sample is old enough.
int DrainHumanData() {
    return Drain([] { return WriteHumanDataRound(*myAudioTracker, clock::NowWall()); });
}

TEST(TrackerRingEntries, TheDifferenceWrapsOnlyWhenItLiesBelowHalfTheRing) {
    // A difference below minus half the size is taken as a wrap and gains the size once: 5 - 2040
    // = -2035 lies below -1024, so 2048 is added and 13 results. Exactly -1024 stays negative,
    // while -1025 becomes 1023. A small negative such as 3 - 10 = -7 means the reader is ahead of
    // the writer and is kept.
    struct Case {
        int write, read, size, entries;
    } cases[] = {{10, 3, 2048, 7},       {3, 3, 2048, 0},        {5, 2040, 2048, 13},
                 {3, 10, 2048, -7},      {0, 1024, 2048, -1024}, {0, 1025, 2048, 1023},
                 {100, 4000, 4096, 196}, {0, 2048, 4096, -2048}};
    for (const Case& c : cases)
        EXPECT_EQ(NewRingEntries(c.write, c.read, c.size), c.entries) << c.write << " " << c.read;
}

TEST_F(TrackerResultFilesTest, WithEverySaveSwitchOffNothingIsWrittenYetTheWritersKeepPace) {
    // The samples are stamped 31 s and the clock stands at 40 s, so all are well past the writer's
    // waiting time and no round ends as kWaiting.
    clock::ManualWallClock wall(kNoonTokyo + 40, 0);
    OpenPeriodAt(kNoonTokyo + 30, 250);
    for (int i = 0; i < 3; ++i)
        testing::PushRecord(T(), testing::Record(1, kNoonTokyo + 31, i, i, 0, 100, 0));
    for (int i = 0; i < 2; ++i)
        testing::PushSample(T(), testing::Sample(7, kNoonTokyo + 31, i, 0, 0, 1600));
    EXPECT_EQ(DrainSoundLoc(), 3);
    EXPECT_EQ(DrainHumanData(), 2);
    // The read positions advance although no line is written. A writer that stood still while
    // saving is off would later find a ring full of stale entries.
    EXPECT_EQ(T().soundLocReadPosition, 3);
    EXPECT_EQ(T().humanDataReadPosition, 2);
    // With every switch at 0 not even the save folder is made, unlike the switch value -1 in the
    // next test, which leaves an empty day folder.
    EXPECT_FALSE(std::filesystem::exists(saveDir_));
    for (const ResultFile* file : {&T().ctrFile, &T().soundLocFile, &T().humanDataFile,
                                   &T().speakerActivityFile, &T().humanTrackLog})
        EXPECT_EQ(file->get(), nullptr);
    // Saving nothing is no failure: the period still counts as open and the status text says so.
    EXPECT_EQ(T().running.load(), 1);
    EXPECT_STREQ(audioTrackerEngine.statusText, "Recording");
}

TEST_F(TrackerResultFilesTest, EachSaveSwitchOpensItsOwnFiles) {
    struct Case {
        int soundLoc, humanTrack, audioTrack;
        std::vector<std::string> files;
    } cases[] = {
        {1, 0, 0, {"20200913-120030-250-soundloc.txt", "20200913-120030-250.ctr"}},
        {0, 1, 0, {"20200913-120030-250-humandata.txt", "20200913-120030-250-selectedhuman.txt"}},
        {0, 2, 0, {"20200913-120030-250-selectedhuman.txt"}},
        {0, 0, 1, {"20200913-120030-250-speakeractivity.txt"}},
        {-1, 0, 0, {}},  // an "off" switch still makes the day folder
    };
    for (const Case& c : cases) {
        // Each case gets a folder of its own, so the listing cannot contain files of the case
        // before it.
        testing::TempFolder folder;
        testing::ResetTracker(folder / "save/");
        T().soundLocSave = c.soundLoc;
        T().humanTrackSave = c.humanTrack;
        T().audioTrackSave = c.audioTrack;
        OpenPeriodAt(kNoonTokyo + 30, 250);
        std::vector<std::string> expected;
        for (const std::string& name : c.files) expected.push_back("20200913/" + name);
        EXPECT_EQ(testing::FilesUnder(folder / "save/"), expected) << c.soundLoc << c.humanTrack;
        EXPECT_TRUE(std::filesystem::is_directory(folder / "save/20200913/"));
        // The files are closed here, before the case's folder goes out of scope and is removed.
        myAudioTracker.Destroy();
    }
}

// The integers are scaled when written: angles are tenths of a degree, so 453 becomes 45.3 and
// -1795 becomes -179.5, and the response is in hundredths, so 1234 becomes 12.34. Milliseconds are
// padded to three digits, 5 giving .005.
TEST_F(TrackerResultFilesTest, SoundLocLinesEqualHandWrittenOnesAndASourcelessRecordIsLeftOut) {
    T().soundLocSave = 1;
    // The arrays are placed before the period opens because their SENSOR lines are written at the
    // head of the table. The middle one has id 0 and gets no line.
    testing::PlaceArrays(
        T(), {testing::Sensor(3, 100, -200, 1450, 90.0f, 1.5f, -2.25f), testing::Sensor(0, 5, 5, 5),
              testing::Sensor(4, 0, 3000, 1200, -45.5f, 0.0f, 0.0f)});
    OpenPeriodAt(kNoonTokyo + 30, 250);
    SoundLocRecord first = testing::Record(3, kNoonTokyo + 31, 5, 17, 0, 453, -25, 1234);
    first.range = 1500;
    first.delay = 12;
    testing::PushRecord(T(), first);
    // Source index -1 marks a record without a source. It is read from the ring and counted by the
    // drain, yet packet 18 does not appear in the table.
    testing::PushRecord(T(), testing::Record(4, kNoonTokyo + 31, 40, 18, -1, 100, 100));
    testing::PushRecord(T(), testing::Record(4, kNoonTokyo + 32, 999, 19, 1, -1795, 0, -150));
    EXPECT_EQ(DrainSoundLoc(), 3);
    // The file is released before it is read back, so that text still held in a buffer has reached
    // the disk.
    T().soundLocFile.reset();
    EXPECT_EQ(Read("20200913/20200913-120030-250-soundloc.txt"),
              "SENSOR\t3\t100\t-200\t1450\t90.000\t1.500\t-2.250\n"
              "SENSOR\t4\t0\t3000\t1200\t-45.500\t0.000\t0.000\n"
              "SensorId\ttimestamp[s.ms]\tpacketindex\tsourceindex\tazi[deg]\tele[deg]\t"
              "range[mm]\tresp[dB]\tdelay[ms]\n"
              "3\t1599966031.005\t17\t0\t45.3\t-2.5\t1500\t12.34\t12\n"
              "4\t1599966032.999\t19\t1\t-179.5\t0.0\t0\t-1.50\t0\n");
    T().ctrFile.reset();
    EXPECT_EQ(Read("20200913/20200913-120030-250.ctr"), "# 20200913-120030-250\t1599966030.250\n");
}

TEST_F(TrackerResultFilesTest, ASampleWaitsUntilItIs401MsOldAndCarriesItsPersonsColumns) {
    T().humanTrackSave = 1;
    // The person is added before the period opens, since opening the table writes one line for
    // each person already tracked, stamped with the time last seen: 29 s and 80 ms give
    // 1599966029.080.
    TrackedHuman aiko = testing::Person(7, 3, 1000, 0, 1600);
    aiko.lastSeconds = kNoonTokyo + 29;
    aiko.lastMs = 80;
    aiko.type = 2;
    aiko.delay = 40;
    aiko.activity = 2;
    aiko.classId = 5;
    aiko.instanceId = 6;
    std::snprintf(aiko.name, sizeof aiko.name, "Aiko");
    testing::AddPerson(T(), aiko);
    OpenPeriodAt(kNoonTokyo + 30, 250);

    HumanTrackSample known = testing::Sample(7, kNoonTokyo + 31, 100, 1000, 10, 1600);
    known.type = 2;
    known.intersections = 4;
    known.delay = 40;
    known.requestedSlot = 2;
    testing::PushSample(T(), known);
    testing::PushSample(T(), testing::Sample(9, kNoonTokyo + 31, 200, -500, 20, 1500));

    clock::ManualWallClock wall(kNoonTokyo + 31, 500);  // the first sample is 400 ms old
    EXPECT_EQ(WriteHumanDataRound(T(), clock::NowWall()), WriterRound::kWaiting);
    // A waiting round leaves the read position alone, so the same sample is offered again in the
    // next round.
    EXPECT_EQ(T().humanDataReadPosition, 0);
    wall.Set(kNoonTokyo + 31, 501);
    EXPECT_EQ(WriteHumanDataRound(T(), clock::NowWall()), WriterRound::kDone);
    EXPECT_EQ(WriteHumanDataRound(T(), clock::NowWall()), WriterRound::kWaiting);  // 301 ms
    // The second sample, stamped 31.200, is now 800 ms old. After it the ring is empty, which the
    // writer reports as kNothingNew and not as kWaiting.
    wall.Set(kNoonTokyo + 32, 0);
    EXPECT_EQ(WriteHumanDataRound(T(), clock::NowWall()), WriterRound::kDone);
    EXPECT_EQ(WriteHumanDataRound(T(), clock::NowWall()), WriterRound::kNothingNew);

    T().humanDataFile.reset();
    const std::vector<std::string> lines =
        testing::LinesOf(Read("20200913/20200913-120030-250-humandata.txt"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0] + "\n", kHumanDataHeader);
    // The header names fewer columns than a sample line holds. The line of a person tracked at the
    // opening has the header's nine, a sample line thirteen.
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '\t'), 8);  // nine columns
    EXPECT_EQ(lines[1], "7\t1599966029.080\t2\t1000\t0\t1600\t2\t40\t3");
    EXPECT_EQ(lines[2], "7\t1599966031.100\t2\t1000\t10\t1600\t4\t40\t3\t2\t5\t6\tAiko");
    // Nobody tracked has id 9: local id, class and instance -1, no name.
    EXPECT_EQ(lines[3], "9\t1599966031.200\t0\t-500\t20\t1500\t0\t0\t-1\t0\t-1\t-1\t");
    for (size_t i = 2; i < lines.size(); ++i)
        // Thirteen values (seconds and milliseconds share a column) and a name.
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '\t'), 12);
    // The selection log is opened along with the table but stays empty, as the human-data writer
    // adds no lines to it.
    EXPECT_EQ(Read("20200913/20200913-120030-250-selectedhuman.txt"), "");
}

// Boundaries are multiples of the interval on the clock, not counted from the opening: a period
// opened at 12:00:30.250 with 60000 ms has its first boundary at 12:01:00, and that first piece is
// shorter than the rest.
TEST_F(TrackerResultFilesTest, AtEachSaveIntervalBoundaryTheWritersStartPiecesNamedAfterIt) {
    AudioTracker& t = T();
    t.saveInterval = 60000;
    t.soundLocSave = 1;
    t.humanTrackSave = 1;
    t.saveSubfolder = "sub sét/";
    testing::PlaceArrays(t, {testing::Sensor(1, 0, 0, 1000)});
    OpenPeriodAt(kNoonTokyo + 30, 250);  // 12:00:30.250
    testing::PushRecord(t, testing::Record(1, kNoonTokyo + 45, 0, 1, 0, 10, 0));
    // An entry stamped exactly on the boundary belongs to the new piece; packet 2 is found in the
    // 120100 table below.
    testing::PushRecord(t, testing::Record(1, kNoonTokyo + 60, 0, 2, 0, 20, 0));  // 12:01:00
    testing::PushRecord(t, testing::Record(1, kNoonTokyo + 61, 500, 3, 0, 30, 0));
    testing::PushSample(t, testing::Sample(7, kNoonTokyo + 59, 900, 1, 2, 3));
    // This sample lies 100 ms past the boundary, yet the piece it starts is named 120100-000,
    // after the boundary and not after the sample.
    testing::PushSample(t, testing::Sample(7, kNoonTokyo + 60, 100, 4, 5, 6));
    clock::ManualWallClock wall(kNoonTokyo + 70, 0);
    const std::string day = "20200913/sub sét/";

    // The human-data writer replaces only its own file.
    EXPECT_EQ(DrainHumanData(), 2);
    // The .ctr and the SoundLoc table of the new piece are still missing here, since they appear
    // only when the SoundLoc writer itself reaches an entry past the boundary. The selection log
    // keeps its old name too: neither writer replaces it.
    EXPECT_EQ(
        testing::FilesUnder(saveDir_),
        (std::vector<std::string>{
            day + "20200913-120030-250-humandata.txt",
            day + "20200913-120030-250-selectedhuman.txt", day + "20200913-120030-250-soundloc.txt",
            day + "20200913-120030-250.ctr", day + "20200913-120100-000-humandata.txt"}));
    EXPECT_EQ(DrainSoundLoc(), 3);
    EXPECT_EQ(t.periodStart[0], kNoonTokyo + 60);
    EXPECT_EQ(t.periodStart[1], kNoonTokyo + 60);
    EXPECT_EQ(t.fileBase, "20200913-120100-000");
    t.ctrFile.reset();
    t.soundLocFile.reset();
    t.humanDataFile.reset();
    // Each piece repeats the SENSOR lines and the header, so that it can be read without the piece
    // before it.
    const std::string sensor = "SENSOR\t1\t0\t0\t1000\t0.000\t0.000\t0.000\n";
    EXPECT_EQ(Read(day + "20200913-120030-250.ctr"), "# 20200913-120030-250\t1599966030.250\n");
    EXPECT_EQ(Read(day + "20200913-120100-000.ctr"), "# 20200913-120100-000\t1599966060.000\n");
    EXPECT_EQ(Read(day + "20200913-120030-250-soundloc.txt"),
              sensor + kSoundLocResultHeader + "1\t1599966045.000\t1\t0\t1.0\t0.0\t0\t10.00\t0\n");
    EXPECT_EQ(Read(day + "20200913-120100-000-soundloc.txt"),
              sensor + kSoundLocResultHeader +
                  "1\t1599966060.000\t2\t0\t2.0\t0.0\t0\t10.00\t0\n"
                  "1\t1599966061.500\t3\t0\t3.0\t0.0\t0\t10.00\t0\n");
    EXPECT_EQ(
        Read(day + "20200913-120030-250-humandata.txt"),
        std::string(kHumanDataHeader) + "7\t1599966059.900\t0\t1\t2\t3\t0\t0\t-1\t0\t-1\t-1\t\n");
    EXPECT_EQ(
        Read(day + "20200913-120100-000-humandata.txt"),
        std::string(kHumanDataHeader) + "7\t1599966060.100\t0\t4\t5\t6\t0\t0\t-1\t0\t-1\t-1\t\n");
}

TEST_F(TrackerResultFilesTest, ARecordWhoseNewFileCannotBeOpenedIsSkipped) {
    AudioTracker& t = T();
    t.saveInterval = 60000;
    t.soundLocSave = 1;
    OpenPeriodAt(kNoonTokyo + 30, 250);
    // A folder where the next piece's table should go.
    std::filesystem::create_directories(saveDir_ + "20200913/20200913-120100-000-soundloc.txt");
    // This record starts the new piece, whose table cannot be opened. The next record finds no
    // file, and both are still taken from the ring, so one failed open does not hold up the
    // writer.
    testing::PushRecord(t, testing::Record(1, kNoonTokyo + 60, 0, 2, 0, 20, 0));
    testing::PushRecord(t, testing::Record(1, kNoonTokyo + 61, 0, 3, 0, 30, 0));
    EXPECT_EQ(DrainSoundLoc(), 2);
    EXPECT_EQ(t.soundLocFile.get(), nullptr);
    t.ctrFile.reset();
    // The earlier table is closed and gains no lines from the later records. It holds the header
    // alone because no arrays were placed.
    EXPECT_EQ(Read("20200913/20200913-120030-250-soundloc.txt"), kSoundLocResultHeader);
    // The .ctr file is opened apart from the table, so it exists for a piece whose table failed.
    EXPECT_EQ(Read("20200913/20200913-120100-000.ctr"), "# 20200913-120100-000\t1599966060.000\n");
}

TEST_F(TrackerResultFilesTest, WhileNoPeriodIsOpenTheWritersOnlyMoveOn) {
    AudioTracker& t = T();
    t.soundLocSave = 1;
    OpenPeriodAt(kNoonTokyo + 30, 250);
    // The table is still open at this point. It is the running flag, not a missing file, that
    // keeps the record out of it.
    t.running = 0;
    testing::PushRecord(t, testing::Record(1, kNoonTokyo + 31, 0, 2, 0, 20, 0));
    EXPECT_EQ(DrainSoundLoc(), 1);
    t.soundLocFile.reset();
    EXPECT_EQ(Read("20200913/20200913-120030-250-soundloc.txt"), kSoundLocResultHeader);
}

TEST_F(TrackerResultFilesTest, TheSpeakerActivityFileOpensWithTheFullHeader) {
    T().audioTrackSave = 1;
    OpenPeriodAt(kNoonTokyo + 30, 250);
    T().speakerActivityFile.reset();
    const std::string text = Read("20200913/20200913-120030-250-speakeractivity.txt");
    EXPECT_EQ(text, kSpeakerActivityHeader);
    // Comparing the file with the constant would still pass if the constant itself lost columns,
    // so the last four are also spelled out here.
    EXPECT_NE(text.find("\thead_dir[deg*10]\tsoundpos_x[mm]\tsoundpos_y[mm]\tsoundpos_z[mm]\n"),
              std::string::npos);
}

TEST_F(TrackerResultFilesTest, ASelectionLogThatCannotBeOpenedIsReported) {
    T().humanTrackSave = 1;
    const std::string path = saveDir_ + "20200913/20200913-120030-250-selectedhuman.txt";
    // A folder under the log's own name makes opening it as a file fail, whatever rights the test
    // runs with.
    std::filesystem::create_directories(path);
    testing::CapturedStderr err;
    OpenPeriodAt(kNoonTokyo + 30, 250);
    EXPECT_EQ(err.Take(), "Couldn't open " + path + "!!\n");
    EXPECT_EQ(T().humanTrackLog.get(), nullptr);
    // The failure stays with the one log: the sample table is open, the period runs, and
    // OpenPeriodAt has already checked that opening returned 0.
    EXPECT_NE(T().humanDataFile.get(), nullptr);
    EXPECT_EQ(T().running.load(), 1);
}

TEST_F(TrackerResultFilesTest, TheSpeechActivityFollowerCatchesUpAcrossTheWrap) {
    // From 2040 there are 8 entries to the end of a ring of 2048 and 5 more from its start, which
    // makes the 13 rounds.
    T().speechActivityReadPosition = 2040;
    T().speechActivityCount = 5;
    EXPECT_EQ(Drain([] { return FollowSpeechActivityRound(*myAudioTracker); }), 13);
    EXPECT_EQ(T().speechActivityReadPosition, 5);
}

TEST_F(TrackerResultFilesTest, EveryRoomMapLineLandsInOneLogWhileTheLogRotates) {
    constexpr int kLines = 400;
    constexpr int kRotations = 20;
    AudioTracker& t = T();
    t.humanTrackSave = 2;  // the selection log only
    OpenPeriodAt(kNoonTokyo + 30, 250);
    std::thread roomMap([&t] {
        for (int i = 0; i < kLines; ++i) t.AppendHumanTrackLog("1\t2\t" + std::to_string(i) + "\n");
    });
    for (int k = 1; k <= kRotations; ++k) {
        {
            // The start time is changed under the mutex that guards the result files, as the other
            // thread is appending meanwhile. The inner block gives the lock back before the
            // rotation is called.
            std::lock_guard lock(t.resultFileMutex);
            // Each step of 10 s yields a new file name. The last is 30 + 200 = 230 s after noon,
            // hence 120350, and the milliseconds drop from 250 to 000 on rotation.
            t.recordingStartTime = kNoonTokyo + 30 + 10 * k;
        }
        RotateSelectedHumanLog();
    }
    // The log is released without the lock on the next line, so the appending thread must have
    // ended first.
    roomMap.join();
    t.humanTrackLog.reset();
    const std::vector<std::string> files = testing::FilesUnder(saveDir_);
    EXPECT_EQ(files.size(), static_cast<size_t>(kRotations + 1));
    EXPECT_EQ(files.back(), "20200913/20200913-120350-000-selectedhuman.txt");
    std::vector<int> seen(kLines, 0);
    for (const std::string& file : files)
        for (const std::string& line : testing::LinesOf(Read(file))) {
            // The prefix "1\t2\t" is four characters long, so the line's number starts at index 4.
            // A torn line would fail here or in the range check.
            const int i = std::stoi(line.substr(4));
            ASSERT_TRUE(i >= 0 && i < kLines) << line;
            ++seen[static_cast<size_t>(i)];
        }
    // Only numbers seen exactly once are counted, so both a lost line and one written to two files
    // make the count fall short.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kLines);
}

TEST_F(TrackerResultFilesTest, TheSessionLoopReplacesTheSelectionLogAtEachBoundary) {
    AudioTracker& t = T();
    t.saveInterval = 10000;
    t.humanTrackSave = 2;
    // The first period starts at 12:00:07.250. With an interval of 10000 ms the next boundary is
    // 12:00:10, less than three seconds later.
    clock::ManualWallClock wall(kNoonTokyo + 7, 250);
    ::testing::internal::CaptureStdout();
    std::thread sessions(RunSessionIntervals);
    // The loop sets periodStart when it begins its first interval, and the test has to see that
    // before it opens the files. The lock is taken because the loop runs on another thread.
    auto started = [&t] {
        std::lock_guard lock(t.resultFileMutex);
        return t.periodStart[0] != 0;
    };
    for (int i = 0; i < 500 && !started(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    trackerOpenResultFiles();
    // One millisecond past the boundary is enough to trigger the change, while the new name still
    // ends in 000.
    wall.Set(kNoonTokyo + 10, 1);
    const std::string next = saveDir_ + "20200913/20200913-120010-000-selectedhuman.txt";
    for (int i = 0; i < 500 && !std::filesystem::exists(next); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop ends on quit, so the flag has to be set before the join, which would otherwise not
    // return.
    t.quit = 1;
    sessions.join();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::FilesUnder(saveDir_),
              (std::vector<std::string>{"20200913/20200913-120007-250-selectedhuman.txt",
                                        "20200913/20200913-120010-000-selectedhuman.txt"}));
}

}  // namespace
}  // namespace kelvora
