// The audio tracker's speech-activity thread: records to the speaker-activity
// decision, ended speeches to ".ctr" and "-speakeractivity.txt" rows.
#include "online/tracker/speech_activity_thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "array/files/speaker_activity.h"
#include "online/tracker/human_soundloc_sender.h"
#include "online/tracker/human_track_client.h"
#include "online/tracker/tracker_result_files.h"
#include "online/tracker_client_pair.h"
#include "online/tracker_scene.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using testing::kNoonTokyo;

// The controller start and the localisation writer's period: 12:00:30.250.
constexpr int64_t kActivityStart = kNoonTokyo + 30;
// Together with kActivityStart this yields the 1599966030.250 of the ".ctr" header line and the
// 120030-250 of the file names.
constexpr int kStartMs = 250;
// The first record of the speech: 12:00:40.000, ten seconds into the period.
constexpr int64_t kSpeech = kNoonTokyo + 40;

// Drives the thread's steps by hand on the global tracker: PushSpeech queues records,
// ProcessNewRecords matches them to people, Pause marks a speech as ended and WriteEndedSegments
// writes and resets it. Tests that read a result file call CloseFiles first.
class SpeechActivityThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AudioTracker& t = testing::ResetTracker(saveDir_);
        t.recordingStartTime = kActivityStart;
        t.recordingStartMs = kStartMs;
        // All periods start at the same moment, so with a save interval of 10 s the next boundary
        // is 12:00:40.
        for (int64_t& start : t.periodStart) start = kActivityStart;
        // One array 1.45 m up looking along x; the person 1 m in front of it,
        // 1.6 m tall, so a level ray passes inside the mouth band.
        testing::PlaceArrays(t, {testing::Sensor(1, 0, 0, 1450)});
        // Id 7 is the first column of the expected rows. Class 5 and the name are there to be
        // wiped: the tests tell a reset by -1 and "" in their place.
        TrackedHuman aiko = testing::Person(7, 3, 1000, 0, 1600);
        aiko.classId = 5;
        std::snprintf(aiko.name, sizeof aiko.name, "Aiko");
        testing::AddPerson(t, aiko);
        // The person's samples every 100 ms around the speech.
        for (int k = -10; k <= 10; ++k) {
            // Computed in milliseconds and then split, so offsets before kSpeech borrow from the
            // second: k = -1 becomes 12:00:39 and 900 ms.
            const int64_t ms = kSpeech * 1000 + 100 * k;
            testing::PushSample(
                t, testing::Sample(7, ms / 1000, static_cast<int>(ms % 1000), 1000, 0, 1600));
        }
    }
    void TearDown() override {
        audioTrackerEngine.soundLocClients.Clear();
        myAudioTracker.Destroy();
    }
    AudioTracker& T() { return *myAudioTracker; }
    // A reference into the live table, so each call sees the latest step; while another thread
    // runs, read it under humanDataMutex.
    const TrackedHuman& Aiko() { return T().humans[0]; }
    // Records of array 1 straight ahead, `count` of them 100 ms apart.
    void PushSpeech(int count) {
        // The offset goes into the millisecond field without a carry, so `count` must stay at 10
        // or below; the person's samples also end one second after kSpeech.
        for (int i = 0; i < count; ++i)
            testing::PushRecord(T(), testing::Record(1, kSpeech, 100 * i, 40 + i, 0, 0, 0));
    }
    std::string Read(const std::string& relative) const {
        return testing::TempFolder::Read(saveDir_ + relative);
    }
    void CloseFiles() {
        T().ctrFile.reset();
        T().speakerActivityFile.reset();
    }
    // Ends the speeches whose last match lies more than [min pause] before `now`.
    void Pause(clock::WallTime now) {
        // EndPausedSpeech is called with the mutex held, so callers of Pause must not hold it
        // themselves.
        std::lock_guard lock(T().humanDataMutex);
        EndPausedSpeech(T(), now);
    }

    // File and folder names come from local time: 1599966030 is 03:00:30 UTC but 12:00:30 in
    // Tokyo, so the expected names need this zone.
    testing::TimeZone tz_{"Asia/Tokyo"};
    testing::TempFolder folder_;
    // Must be declared after folder_, from which it is initialised. The accents and the dot put an
    // unusual path through the file code, and the closing slash lets Read append names directly.
    const std::string saveDir_ = folder_ / "sävé.d/";
};

// Follows one speech through `activity`: it counts matches up to 3, turns to -3 when the pause
// ends the speech, keeping the count for the row, and becomes -1 once the segment is written.
TEST_F(SpeechActivityThreadTest, ThreeMatchedRecordsAndAPauseWriteOneSegmentAndOneEndRow) {
    T().soundLocSave = 1;
    T().audioTrackSave = 1;
    OpenResultFiles();
    PushSpeech(3);
    EXPECT_EQ(ProcessNewRecords(T()), 3);
    EXPECT_EQ(T().speechActivityCount.load(), 3);
    EXPECT_EQ(Aiko().activity, 3);
    Pause({kSpeech, 700});  // 500 ms after the last record: still speaking
    EXPECT_EQ(WriteEndedSegments(T()), 0);
    // 501 ms after the last record at 40.200: the pause must be exceeded, not just reached.
    Pause({kSpeech, 701});
    EXPECT_EQ(Aiko().activity, -3);
    EXPECT_EQ(WriteEndedSegments(T()), 1);
    EXPECT_EQ(Aiko().activity, -1);
    EXPECT_EQ(Aiko().hitX, -10000);
    EXPECT_EQ(Aiko().maxResponse, -10000);
    EXPECT_EQ(Aiko().classId, -1);
    EXPECT_STREQ(Aiko().name, "");
    // The row's times trace as 40.000 - 30.250 - 0.3 = 9.450 and 40.200 - 30.250 + 0.2 = 10.150;
    // the 3 is the number of matched records.
    CloseFiles();
    // 0.3 s before the first record and 0.2 s after the last, in seconds
    // from the file's start 12:00:30.250.
    EXPECT_EQ(Read("20200913/20200913-120030-250.ctr"),
              "# 20200913-120030-250\t1599966030.250\n7\t9.450\t10.150\t3\t\n");
    const std::vector<std::string> rows =
        testing::LinesOf(Read("20200913/20200913-120030-250-speakeractivity.txt"));
    ASSERT_EQ(rows.size(), 5u);  // the header, a row per match, the end row
    // The end row carries the time of the last match, 40.200, not the 40.701 at which the pause
    // was noticed.
    EXPECT_EQ(rows.back(), "7\t1599966040.200\t-1");
}

// Neither save flag is set and no file is opened here. The return value still counts the ended
// speech, so it reports resets rather than rows written.
TEST_F(SpeechActivityThreadTest, WithoutAPeriodAnEndedSpeechIsResetAndNothingIsWritten) {
    PushSpeech(3);
    ProcessNewRecords(T());
    Pause({kSpeech, 701});
    EXPECT_EQ(WriteEndedSegments(T()), 1);
    EXPECT_EQ(Aiko().activity, -1);
    EXPECT_STREQ(Aiko().name, "");
    EXPECT_TRUE(testing::FilesUnder(saveDir_).empty());
}

TEST_F(SpeechActivityThreadTest, ASpeechOfOneRecordEndsWithoutARow) {
    T().soundLocSave = 1;
    OpenResultFiles();
    PushSpeech(1);
    ProcessNewRecords(T());
    Pause({kSpeech, 501});
    // Negating a count of 1 gives -1, which is also the reset value, so WriteEndedSegments finds
    // nothing to write and a single match leaves no segment.
    EXPECT_EQ(Aiko().activity, -1);
    EXPECT_EQ(WriteEndedSegments(T()), 0);
    CloseFiles();
    EXPECT_EQ(Read("20200913/20200913-120030-250.ctr"), "# 20200913-120030-250\t1599966030.250\n");
}

TEST_F(SpeechActivityThreadTest, TheCountCatchesUpWithTheRingAcrossItsWrap) {
    constexpr int kFirst = 1000;
    // Equal counters mean that no record is waiting; both start at 1000 so that the run has to
    // pass the ring's end.
    T().numSoundLocRecords = kFirst;
    T().speechActivityCount = kFirst;
    // Each record that reaches the decision has its point count cleared.
    for (RayResult& block : T().rayResults) block.count = 99;
    // One less than the ring holds: a full ring of new records would bring the write counter back
    // to the read counter and look like none.
    const int records = kTrackerSoundLocRecords - 1;
    for (int k = 0; k < records; ++k)
        testing::PushRecord(T(), testing::Record(1, kNoonTokyo + k, 0, k, 0, 900, 0));
    EXPECT_EQ(ProcessNewRecords(T()), records);
    // 1000 plus the ring size less 1, taken round the ring, is 999; that block is the one not
    // filled, so it keeps its 99.
    EXPECT_EQ(T().speechActivityCount.load(), kFirst - 1);
    int reached = 0;
    for (const RayResult& block : T().rayResults) reached += block.count != 99 ? 1 : 0;
    EXPECT_EQ(reached, records);
    EXPECT_EQ(T().rayResults[kFirst - 1].count, 99);
}

TEST_F(SpeechActivityThreadTest, TheSpeakerActivityFileHasTheFullHeaderWhenOpenedAndAtABoundary) {
    T().audioTrackSave = 1;
    // Boundaries lie on whole multiples of 10 s of the clock, not 10 s after the start, hence a
    // next file named 120040-000 and not 120040-250.
    T().saveInterval = 10000;
    OpenResultFiles();
    PushSpeech(3);  // from 12:00:40, the first boundary after 12:00:30
    ProcessNewRecords(T());
    CloseFiles();
    EXPECT_EQ(Read("20200913/20200913-120030-250-speakeractivity.txt"), kSpeakerActivityHeader);
    const std::string next = Read("20200913/20200913-120040-000-speakeractivity.txt");
    // rfind with position 0 can match only at the start, so this is a prefix test. The four lines
    // are the header and one row for each of the three records.
    EXPECT_EQ(next.rfind(kSpeakerActivityHeader, 0), 0u);
    EXPECT_EQ(testing::LinesOf(next).size(), 4u);
}

TEST_F(SpeechActivityThreadTest, TheThreadWritesTheSegmentOnceThePauseHasPassed) {
    T().soundLocSave = 1;
    // 100 ms after the last record, so the thread can match all three but has no reason to end the
    // speech until the clock is moved.
    clock::ManualWallClock wall(kSpeech, 300);
    OpenResultFiles();
    std::thread activity(RunSpeechActivity);
    PushSpeech(3);
    // Both fields are read under one lock. The class is needed too, since an activity of -1 alone
    // can also come from a one-record speech that was not reset.
    auto reset = [this] {
        std::lock_guard lock(T().humanDataMutex);
        return Aiko().activity == -1 && Aiko().classId == -1;
    };
    // Waits at most about 5 s, so a stuck thread fails the test instead of hanging it.
    for (int i = 0; i < 500 && T().speechActivityCount.load() != 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(reset());
    wall.Set(kSpeech, 701);
    for (int i = 0; i < 500 && !reset(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    T().quit = 1;
    // The join comes before CloseFiles, so the thread is no longer using the files when they are
    // released.
    activity.join();
    CloseFiles();
    EXPECT_EQ(Read("20200913/20200913-120030-250.ctr"),
              "# 20200913-120030-250\t1599966030.250\n7\t9.450\t10.150\t3\t\n");
}

// One thread moves the ".ctr" file on at each boundary while this one adds rows. Which piece a row
// lands in depends on timing; the total does not.
TEST_F(SpeechActivityThreadTest, NoRowIsLostWhileTheCtrFileRotates) {
    constexpr int kSegments = 200;
    constexpr int kPieces = 30;
    AudioTracker& t = T();
    t.soundLocSave = 1;
    t.saveInterval = 10000;
    OpenResultFiles();
    std::thread localisation([&t] {
        for (int k = 1; k <= kPieces; ++k) {
            // Record k lies 10 * k seconds after the start, so each one crosses one boundary and
            // opens one new piece.
            testing::PushRecord(t, testing::Record(1, kActivityStart + 10 * k, 0, k, -1, 0, 0));
            while (WriteSoundLocRound(t) == WriterRound::kDone) {
            }
        }
    });
    int written = 0;
    for (int i = 0; i < kSegments; ++i) {
        {
            std::lock_guard lock(t.humanDataMutex);
            // -2 is the mildest ended speech that is still due a row. Writing resets it to -1, so
            // it is set afresh in each round.
            t.humans[0].activity = -2;
        }
        written += WriteEndedSegments(t);
    }
    localisation.join();
    CloseFiles();
    EXPECT_EQ(written, kSegments);
    int rows = 0, pieces = 0;
    for (const std::string& file : testing::FilesUnder(saveDir_)) {
        // Other result files are skipped. The size test comes first because size() - 4 would wrap
        // round on a shorter name and make substr throw.
        if (file.size() < 4 || file.substr(file.size() - 4) != ".ctr") continue;
        ++pieces;
        const std::vector<std::string> lines = testing::LinesOf(Read(file));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("# ", 0), 0u);
        // Each piece opens with one header line, which is not a segment.
        rows += static_cast<int>(lines.size()) - 1;
    }
    EXPECT_EQ(pieces, kPieces + 1);
    EXPECT_EQ(rows, kSegments);
}

TEST_F(SpeechActivityThreadTest, TheResetAndTheSenderStayCleanWhilePeopleComeAndGo) {
    constexpr int kChanges = 300;
    AudioTracker& t = T();
    testing::ClientPair array(audioTrackerEngine.soundLocClients);
    // The lines are read while they come: the pair's buffer holds fewer than
    // the 300 lines the loop may send, and a full buffer would block the
    // sender (and this test) for good.
    std::string received;
    std::thread reader([&] { received = array.ReadAll(60000); });
    std::atomic<bool> changing{true};
    std::thread tracker([&t, &changing] {
        // Fixed sources holding slot 2 come, speak and end; the oldest go.
        for (int i = 0; i < kChanges; ++i) {
            // Sleeping before taking the mutex gives the main thread turns at the table between
            // two changes.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            std::lock_guard lock(t.humanDataMutex);
            if (t.numHumans < 4) {
                // Ids run from -1 to -300, so each line sent must begin with slot 2 and a minus
                // sign, as checked below.
                TrackedHuman h = testing::Person(-(i + 1), i, 500 * (i % 4), 1000, 1200);
                h.prioritySlot = 2;
                h.activity = -2;
                t.humans[static_cast<size_t>(t.numHumans++)] = h;
            } else {
                // Removing the oldest shifts everyone down one place, so an index held across two
                // locks may point to another person.
                for (int k = 0; k + 1 < t.numHumans; ++k) t.humans[k] = t.humans[k + 1];
                --t.numHumans;
            }
        }
        changing = false;
    });
    int ended = 0, sent = 0;
    HumanSoundLocState state;
    for (int round = 0; round < 100000 && changing.load(); ++round) {
        ended += WriteEndedSegments(t);
        Pause(clock::NowWall());
        for (int i = 0; sent < 300 && SendHumanSoundLocOf(t, i, clock::NowWall(), state); ++i)
            ++sent;
    }
    tracker.join();
    // Catches people added after the last round; without it the final check could meet a -2.
    ended += WriteEndedSegments(t);
    // The clients are cleared before the join, and `received` is read only after it, when the
    // reader has stopped writing to it.
    audioTrackerEngine.soundLocClients.Clear();
    reader.join();
    const std::vector<std::string> lines = testing::LinesOf(received);
    // No exact number is possible: a person may be removed before the speech is reset.
    EXPECT_GT(ended, 0);
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("SLOC1H1\t2\t-", 0), 0u) << line;
    for (int k = 0; k < t.numHumans; ++k) EXPECT_EQ(t.humans[k].activity, -1);
}

}  // namespace
}  // namespace kelvora
