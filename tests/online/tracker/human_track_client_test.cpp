// The human-track client's line handling and list update, as functions on lines.
#include "online/tracker/human_track_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"

namespace kelvora {
namespace {

// Checks how received bytes become lines, lines become samples, and samples change the list of
// people and the engine's target. The buffer and parse tests call their functions on their own.
// The fixture tests hand whole lines to StoreHumanTrackLine under a manual clock, then read the
// sample ring and the people in myAudioTracker. They share the global tracker, recsound and
// mySoundSepSocket, which the fixture builds before the first line and takes down afterwards.
constexpr int64_t kClientNow = 1700000000;

// "s,ms,value,,,id,type,x,y,z" and the rest of a track line.
std::string TrackLine(int seconds, int ms, int id, int x, int y, int z = 1500,
                      const std::string& rest = "") {
    // TrackLine(1700000000, 100, 4, 1000, 0) gives "1700000000,100,7,,,4,1,1000,0,1500". The text
    // in rest follows z directly, so it must bring its own leading comma.
    return std::to_string(seconds) + "," + std::to_string(ms) + ",7,,," + std::to_string(id) +
           ",1," + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + rest;
}

class HumanTrackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        myAudioTracker.Construct();
        myAudioTracker->AllocBuffers();
        myAudioTracker->priorityArea = {-10000, 10000, -10000, 10000};
        myAudioTracker->speechActivity.minPause = 500;
        // These two globals may already exist, so the fixture builds just what is absent and notes
        // it; TearDown then destroys nothing that it did not build.
        if (!recsound.Exists()) {
            recsound.Construct();
            builtRecSound_ = true;
        }
        if (!mySoundSepSocket.Exists()) {
            mySoundSepSocket.Construct();
            builtSoundSep_ = true;
        }
        channels_ = mySoundSepSocket[0].channels;
    }
    void TearDown() override {
        mySoundSepSocket[0].channels = channels_;
        if (builtSoundSep_) mySoundSepSocket.Destroy();
        if (builtRecSound_) recsound.Destroy();
        myAudioTracker->FreeBuffers();
        myAudioTracker.Destroy();
    }
    // Stores a line at the wall time `seconds`.`ms`.
    void Feed(const std::string& line, int64_t seconds = kClientNow, int ms = 500) {
        // The manual clock lasts for this one call. With the default time of 500 ms, a line
        // stamped 100 ms counts as 400 ms late.
        clock::ManualWallClock wall(seconds, ms);
        StoreHumanTrackLine(line);
    }
    // Returns a pointer into the list, or null when the id is not there. Storing a line can
    // reorder or remove people, so look the person up again after a Feed.
    const TrackedHuman* Find(int id) const {
        for (int i = 0; i < myAudioTracker->numHumans; ++i)
            if (myAudioTracker->humans[i].id == id) return &myAudioTracker->humans[i];
        return nullptr;
    }

  private:
    bool builtRecSound_ = false;
    bool builtSoundSep_ = false;
    int32_t channels_ = 0;
};

TEST(TrackLineBufferTest, LineSplitOverThreeReceivesWithNulBytesGivesOneLine) {
    TrackLineBuffer lines;
    // The explicit lengths keep the NUL bytes, at which a string built from the bare literal would
    // end. The last count, 21, also takes in the literal's own terminating NUL, behind "rest".
    const std::string parts[] = {std::string("1700000000,2", 12), std::string("5\0\0,7,,,3", 9),
                                 std::string(",1,100\0,200,300\nrest", 21)};
    std::string line;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(lines.NextLine(line));
        lines.Append(parts[i].data(), parts[i].size());
    }
    ASSERT_TRUE(lines.NextLine(line));
    EXPECT_EQ(line, "1700000000,25,7,,,3,1,100,200,300");
    EXPECT_FALSE(lines.NextLine(line));  // "rest" waits for its newline
}

TEST(TrackLineBufferTest, OverlongLineIsDroppedAndTheNextIsKept) {
    TrackLineBuffer lines;
    // The line outgrows the ring by 100 bytes before its newline arrives in the next Append. No
    // piece of it may surface: the first line given out has to be "next".
    const std::string longLine(kTrackTextRing + 100, 'x');
    lines.Append(longLine.data(), longLine.size());
    lines.Append("\nnext\n", 6);
    std::string line;
    ASSERT_TRUE(lines.NextLine(line));
    EXPECT_EQ(line, "next");
}

TEST(HumanTrackParseTest, FieldsGoToTheSampleAndEmptyFieldsLeaveThem) {
    HumanTrackSample s{};
    s.type = 9;
    s.intersections = 4;
    // Counted from 0, the id is field 5, the position 7 to 9, the tracker values 10 to 12, the
    // head direction 13, the requested slot 14, class and instance 15 and 16, and the name 17.
    ParseHumanTrackLine("10,20,30,x,y,5,,1,2,3,0.5,1.5,2.5,0.25,2,11,12,Ann", s);
    EXPECT_EQ(s.seconds, 10);
    EXPECT_EQ(s.ms, 20);
    EXPECT_EQ(s.trackValue, 30);
    EXPECT_EQ(s.humanId, 5);
    EXPECT_EQ(s.type, 9);  // empty field 6
    EXPECT_EQ(s.x, 1);
    EXPECT_EQ(s.z, 3);
    EXPECT_FLOAT_EQ(s.trackerValues[2], 2.5f);
    EXPECT_FLOAT_EQ(s.headDirection, 0.25f);
    EXPECT_EQ(s.requestedSlot, 2);
    EXPECT_EQ(s.classId, 11);
    EXPECT_EQ(s.instanceId, 12);
    EXPECT_STREQ(s.name, "Ann");
    EXPECT_EQ(s.intersections, 0);
}

TEST(HumanTrackParseTest, LongFieldAndNameAreCutAtTheirLimits) {
    const std::vector<std::string> fields = SplitTrackFields(std::string(3000, '7') + ",a\tb", ",");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].size(), kTrackFieldMax);
    EXPECT_EQ(fields[1], "a\tb");
    HumanTrackSample s{};
    ParseHumanTrackLine("1,1,1,,,1,1,1,1,1,,,,,,,," + std::string(100, 'n'), s);
    EXPECT_EQ(std::string(s.name), std::string(63, 'n'));
    // A double-byte character across the cut stays out whole.
    ParseHumanTrackLine("1,1,1,,,1,1,1,1,1,,,,,,,," + std::string(62, 'n') + "\x82\xa0", s);
    // The lead byte 0x82 would be character 63 and its trail byte character 64, past the limit, so
    // both go and 62 remain.
    EXPECT_EQ(std::string(s.name), std::string(62, 'n'));
}

TEST(HumanTrackParseTest, CopyTabFieldStopsAtTabOrNewline) {
    const char text[] = "ab\x82,\tcd\nef";
    char buffer[1024];
    // The return value is where the next field starts. The tab is at offset 4 and the newline at
    // 7, so the calls give 5, then 8, then 10, the end of the text.
    const int next = CopyTabField(text, 0, 10, buffer);
    EXPECT_STREQ(buffer, "ab\x82,");
    EXPECT_EQ(next, 5);
    EXPECT_EQ(CopyTabField(text, next, 10, buffer), 8);
    EXPECT_STREQ(buffer, "cd");
    EXPECT_EQ(CopyTabField(text, 8, 10, buffer), 10);
    EXPECT_STREQ(buffer, "ef");
}

TEST_F(HumanTrackTest, MillisecondsZeroCreatesNobodyButUpdatesAnExistingPerson) {
    Feed(TrackLine(kClientNow, 0, 4, 1000, 0), kClientNow, 0);
    EXPECT_EQ(myAudioTracker->numHumans, 0);
    Feed(TrackLine(kClientNow, 100, 4, 1000, 0), kClientNow, 100);
    ASSERT_EQ(myAudioTracker->numHumans, 1);
    EXPECT_EQ(myAudioTracker->humans[0].localHumanId, 0);
    EXPECT_EQ(myAudioTracker->humansEverAdded, 1);
    Feed(TrackLine(kClientNow + 1, 0, 4, 2000, 0), kClientNow + 1, 0);
    ASSERT_EQ(myAudioTracker->numHumans, 1);
    EXPECT_EQ(myAudioTracker->humans[0].x, 2000);
    EXPECT_EQ(myAudioTracker->humanTrackWrite.load(), 3);
}

TEST_F(HumanTrackTest, LateSampleIsRestampedAboveOneHundredMilliseconds) {
    struct Case {
        int lateMs;
        int expectedMs;
    };
    for (const Case c : {Case{150, 650}, Case{80, 500}}) {
        Feed(TrackLine(kClientNow, 500, 4, 1000, 0), kClientNow, 500 + c.lateMs);
        // The write index names the next entry to fill, so the newest sample lies one before it;
        // adding the ring size first keeps the result from going negative at index 0.
        const int at = (myAudioTracker->humanTrackWrite.load() + kTrackerHumanTrackSamples - 1) %
                       kTrackerHumanTrackSamples;
        const HumanTrackSample& s = myAudioTracker->humanTrack[at];
        // 150 ms late is over the limit, so the sample takes the wall time, 500 + 150 = 650; 80 ms
        // late keeps its own 500. The delay is recorded in both cases.
        EXPECT_EQ(s.ms, c.expectedMs) << c.lateMs;
        EXPECT_EQ(s.seconds, kClientNow);
        EXPECT_EQ(s.delay, c.lateMs);
    }
}

TEST_F(HumanTrackTest, NearestPeopleInTheAreaTakeSlotsAndTheThirdDependsOnChannels) {
    myAudioTracker->autoHumanId = 1;
    myAudioTracker->numPrioritySources = 2;
    for (int channels : {4, 3}) {
        SCOPED_TRACE(channels);
        myAudioTracker->numHumans = 0;
        mySoundSepSocket[0].channels = channels;
        // Farthest first, so that the ranks must reorder the list.
        Feed(TrackLine(kClientNow, 100, 3, 3000, 0));
        Feed(TrackLine(kClientNow, 100, 2, 0, 2000));
        Feed(TrackLine(kClientNow, 100, 1, -1000, 0));
        EXPECT_EQ(Find(1)->rank, 1);
        EXPECT_EQ(Find(2)->rank, 2);
        EXPECT_EQ(Find(3)->rank, 3);
        // The two nearest hold slots 2 and 3 (which is whose depends on the swaps).
        const int slots[] = {Find(1)->prioritySlot, Find(2)->prioritySlot};
        EXPECT_EQ(std::min(slots[0], slots[1]), 2);
        EXPECT_EQ(std::max(slots[0], slots[1]), 3);
        EXPECT_EQ(Find(1)->slotHeld, 1);
        // With two priority sources the third person gets slot 4 if there are more than three
        // channels, and no slot, 0, with three.
        EXPECT_EQ(Find(3)->prioritySlot, channels > 3 ? 4 : 0);
    }
}

TEST_F(HumanTrackTest, PersonOutsideThePriorityAreaFallsBehindThePriorityRanks) {
    myAudioTracker->numPrioritySources = 2;
    myAudioTracker->priorityArea = {0, 10000, -10000, 10000};
    Feed(TrackLine(kClientNow, 100, 1, -500, 0));  // outside, nearest
    Feed(TrackLine(kClientNow, 100, 2, 2000, 0));
    Feed(TrackLine(kClientNow, 100, 3, 3000, 0));
    EXPECT_EQ(Find(1)->rank, 3);
    EXPECT_EQ(Find(2)->rank, 2);
}

TEST_F(HumanTrackTest, PriorityFrontRanksBehindAfterFarInFront) {
    myAudioTracker->priorityFront = 1;
    Feed(TrackLine(kClientNow, 100, 1, -1000, 0));
    Feed(TrackLine(kClientNow, 100, 2, 1500, 0));
    EXPECT_EQ(Find(1)->azimuth, 1800);
    EXPECT_EQ(Find(2)->rank, 1);
    EXPECT_EQ(Find(1)->rank, 2);
    myAudioTracker->priorityFront = 0;
    // Ranks are worked out when a line is stored, so a new sample is needed for the changed
    // setting to show, even on person 1, who gets none.
    Feed(TrackLine(kClientNow, 200, 2, 1500, 0));
    EXPECT_EQ(Find(1)->rank, 1);
}

TEST_F(HumanTrackTest, FixedSourceHoldsRankZeroAndSlotOne) {
    AudioTracker& t = *myAudioTracker;
    TrackedHuman fixed{};
    fixed.id = -1;
    fixed.x = 5000;
    t.humans[0] = fixed;
    t.numHumans = 1;
    TrackedHuman other{};
    other.id = 7;
    other.lastSeconds = kClientNow;
    // Person 7 starts as the speaking holder of slot 1, which the fixed source must take over: the
    // slot goes to 0 and the activity to -1.
    other.prioritySlot = 1;
    other.activity = 3;
    other.x = 500;
    t.humans[1] = other;
    t.numHumans = 2;
    Feed(TrackLine(kClientNow, 100, 7, 500, 0, 1600));
    EXPECT_EQ(Find(-1)->rank, 0);
    EXPECT_EQ(Find(-1)->prioritySlot, 1);
    EXPECT_EQ(Find(7)->rank, 1);
    EXPECT_EQ(Find(7)->prioritySlot, 0);
    EXPECT_EQ(Find(7)->activity, -1);
    EXPECT_EQ(recsound->roomPosition[0], 5000);
}

TEST_F(HumanTrackTest, SlotOneHolderBecomesTheEngineTarget) {
    // The request reaches a person already listed: the second sample.
    for (int ms : {100, 200}) Feed(TrackLine(kClientNow, ms, 4, 1200, -300, 1700, ",,,,,1"));
    EXPECT_EQ(Find(4)->prioritySlot, 1);
    EXPECT_EQ(recsound->roomPosition[0], 1200);
    EXPECT_EQ(recsound->roomPosition[1], -300);
    EXPECT_EQ(recsound->roomPosition[2], 1700);
}

TEST_F(HumanTrackTest, PersonThreeSecondsBehindIsRemovedAndTwoStays) {
    for (int ms : {100, 200})
        Feed(TrackLine(kClientNow - 3, ms, 1, 1000, 0, 1500, ",,,,,2"), kClientNow - 3, ms);
    Feed(TrackLine(kClientNow - 2, 100, 2, 2000, 0), kClientNow - 2, 100);
    myAudioTracker->labelledHumanCount = 1;
    EXPECT_EQ(Find(1)->prioritySlot, 2);
    Feed(TrackLine(kClientNow, 100, 3, 3000, 0));
    EXPECT_EQ(Find(1), nullptr);
    EXPECT_NE(Find(2), nullptr);
    EXPECT_EQ(myAudioTracker->labelledHumanCount.load(), 0);
}

TEST_F(HumanTrackTest, PauseEndsSpeechAndGeometryIsStored) {
    Feed(TrackLine(kClientNow, 100, 1, 0, 1000, 0));
    TrackedHuman& h = myAudioTracker->humans[0];
    h.activity = 2;
    h.activitySeconds = static_cast<int>(kClientNow);
    // The activity dates from 0 ms and minPause is 500: at 400 ms it stays 2, at 600 ms its sign
    // turns and it becomes -2.
    h.activityMs = 0;
    Feed(TrackLine(kClientNow, 400, 1, 0, 1000, 0), kClientNow, 400);  // 400 ms of pause: speaking
    EXPECT_EQ(h.activity, 2);
    Feed(TrackLine(kClientNow, 600, 1, 0, 1000, 0), kClientNow, 600);
    EXPECT_EQ(h.activity, -2);
    EXPECT_EQ(h.azimuth, 900);
    EXPECT_DOUBLE_EQ(h.distance, 1000.0);
    // atan2(300, 1000) is about 16.699 degrees, or 166.99 tenths; the fraction is cut off, not
    // rounded.
    EXPECT_EQ(h.elevation, 166);  // no height: atan2(300, 1000)
}

}  // namespace
}  // namespace kelvora
