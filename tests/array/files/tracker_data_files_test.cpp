/*
 * Checks how tracker text files become tables in the global AudioTracker, and how the offline run
 * turns those tables into activity files and labels. The reading tests write localisation or
 * human-track lines stamped around a 10 s span and check which lines are kept, how their numbers
 * are scaled and what the tables hold. The later tests fill the human tables directly and run the
 * offline steps, ending with the widening of activity and its labelling. The tracker, recording 0
 * and the label tiers are globals, so the fixture builds the tracker anew and puts the shared
 * values back around every test.
 */
#include "array/files/tracker_data_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/human_track.h"
#include "array/files/offline_tracker.h"
#include "array/files/speaker_activity.h"
#include "speechfiles/label_tier.h"
#include "support/split_text.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

constexpr int kTrackerStart = 1700000000;  // s since 1970: the data span starts here

// The tracker's tables allocated; record 0 holds a 16 kHz recording of the
// span kTrackerStart + 10 .. kTrackerStart + 20 s unless a test unloads it.
class TrackerDataFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        myAudioTracker.Construct();
        AudioTracker& t = *myAudioTracker;
        ASSERT_EQ(t.AllocBuffers(), 0);
        t.dataStartTime = kTrackerStart + 10.0;
        t.dataEndTime = kTrackerStart + 20.0;
        FeatExtr& rec = myFeatExtr[0];
        // Recording 0 outlives the test, so its channel count, length and rate are kept for
        // TearDown before they are overwritten.
        saved_ = {rec.nChannels, rec.nstotal, rec.sampfreq};
        rec.nChannels = 1;
        rec.sampfreq = 16000.0f;
        // 160000 samples at 16 kHz last 10 s, which matches the data span set above.
        rec.nstotal = 160000;
        humanTrackShift = 0;
    }
    void TearDown() override {
        FeatExtr& rec = myFeatExtr[0];
        rec.nChannels = saved_.channels, rec.nstotal = saved_.nstotal, rec.sampfreq = saved_.rate;
        // The tiers are global, and later tests expect exactly one tier after their run, so none
        // may be left behind.
        for (LabelTier& tier : labelTiers) tier.Free();
        nLabelTiers = 0;
        myAudioTracker.Destroy();
    }

    // Formats an offset from kTrackerStart as whole seconds and three-digit milliseconds: 10.55
    // gives 1700000010.550. Rounding keeps a binary fraction just below .55 from printing as .549.
    // Offsets must be non-negative with at most three decimals, or the rounded part could reach
    // 1000.
    static std::string Stamp(double seconds) {
        char s[32];
        std::snprintf(s, sizeof s, "%d.%03d", kTrackerStart + static_cast<int>(seconds),
                      static_cast<int>(std::lround((seconds - std::floor(seconds)) * 1000.0)));
        return s;
    }

    // A human-track line as the tracker writes it.
    static std::string TrackLine(int id, double seconds, int x = 0, int activity = 0) {
        // The activity column is what the reader stores as the sample's intersections.
        return std::to_string(id) + "\t" + Stamp(seconds) + "\t0\t" + std::to_string(x) +
               "\t200\t1500\t" + std::to_string(activity) + "\t0\t\n";
    }

    struct Saved {
        int channels, nstotal;
        float rate;
    } saved_{};
    TempFolder tmp_;
};

TEST_F(TrackerDataFiles, LocalisationLinesWithinTheSpanBecomeRecordsAndSensorsAreListed) {
    // The reader takes the tracker's folders from this path: the folder holding the file becomes
    // dayFolder and the part before it saveDir.
    const std::string base = tmp_ / "data/20231114/20231114-221320-000";
    tmp_.Write("data/20231114/20231114-221320-000-soundloc.txt",
               "SENSOR 5 100 200 1000 90 0 0\n"
               "SENSOR 0 1 2 3 0 0 0\n"
               "SensorId\ttime\tpacket\tsource\tazi\tele\trange\tresp\tdelay\n"
               "5 " +
                   Stamp(5) +
                   " 1 0 10 0 0 1 0\n"  // before the span
                   "5 " +
                   std::to_string(kTrackerStart + 12) +
                   ".5 7 1 45.5 -10.2 2500 3.25 12\n"
                   "SENSOR 5 300 200 1000 90 0 0\n"
                   "5 " +
                   Stamp(21) + " 9 0 10 0 0 1 0\n");  // after it
    AudioTracker& t = *myAudioTracker;
    ASSERT_EQ(ReadAudioTrackerData(base + "-soundloc.txt"), 0);
    EXPECT_EQ(t.dayFolder, "20231114/");
    EXPECT_EQ(t.saveDir, tmp_ / "data/");

    // The lines are stamped 5, 12 and 21 s after kTrackerStart; with a span of 10 to 20 s only the
    // middle one is kept.
    ASSERT_EQ(t.numSoundLocRecords, 1);
    const SoundLocRecord& r = t.soundLocRecords[0];
    EXPECT_EQ(r.seconds, kTrackerStart + 12);
    // The digits after the dot are read as a whole number, so half a second has to be written
    // .500.
    EXPECT_EQ(r.ms, 5) << "\".5\" is 5 ms";
    EXPECT_EQ(r.packetIndex, 7);
    EXPECT_EQ(r.sourceIndex, 1);
    // Angles are stored in tenths of a degree, so 45.5 becomes 455.
    EXPECT_EQ(r.azimuth, 455);
    EXPECT_EQ(r.elevation, -102);
    EXPECT_EQ(r.range, 2500);
    // The response is stored in hundredths: 3.25 becomes 325.
    EXPECT_EQ(r.response, 325);
    EXPECT_EQ(r.delay, 12);

    // Sensor 5 is listed once and updated; sensor 0 fills the next entry
    // without being counted.
    ASSERT_EQ(t.numRoomSensors, 1);
    EXPECT_EQ(t.roomSensors[0].sensorId, 5);
    // The second SENSOR line for sensor 5 replaces the x of 100 from the first.
    EXPECT_EQ(t.roomSensors[0].x, 300);
    EXPECT_FLOAT_EQ(t.roomSensors[0].rotZ, 90.0f);
    EXPECT_EQ(t.roomSensors[1].sensorId, 0);
    EXPECT_EQ(t.roomSensors[1].z, 3);

    // Neither a localisation nor a human-track file exists under this name. With human data alone
    // the call returns 0, as the test without a recording shows.
    EXPECT_EQ(ReadAudioTrackerData(tmp_ / "data/20231114/none-soundloc.txt"), -1);
}

TEST_F(TrackerDataFiles, RecordsStampedAtTheSpanStartStayWithinTheTable) {
    std::string text = "SensorId\n";
    for (int i = 0; i < 50; ++i)
        text += "5 " + Stamp(10) + " " + std::to_string(i) + " 0 0 0 0 0 0\n";
    const std::string base = tmp_ / "d/day/x";
    tmp_.Write("d/day/x-soundloc.txt", text);
    AudioTracker& t = *myAudioTracker;
    // Emptied tables make the sizes checked below show only what the reader itself adds.
    t.soundLocRecords.clear();
    t.rayResults.clear();
    // This reader takes the path without its "-soundloc.txt" ending, unlike ReadAudioTrackerData.
    ReadSensorSoundLocFile(base);
    // The count before reading leaves them out (not after the start); the table
    // grew by 10 and holds no more.
    EXPECT_EQ(t.numSoundLocRecords, 10);
    EXPECT_EQ(t.soundLocRecords.size(), 10u);
    EXPECT_EQ(t.rayResults.size(), 10u);
}

TEST_F(TrackerDataFiles, HumanTrackWithinTheSpanInTimeOrderListsItsPeople) {
    const std::string path = tmp_.Write(
        "d/day/x-humandata.txt",
        "HumanId\ttime\n" + TrackLine(1, 9.5) + "# a comment\n" + TrackLine(1, 10.5, 11, 2) +
            TrackLine(2, 10.6) + TrackLine(2, 10.55) +  // earlier than the line before
            TrackLine(1, 11.005) + TrackLine(3, 20.5) + TrackLine(3, 12.0));
    AudioTracker& t = *myAudioTracker;
    ReadHumanTrackFile(path, '\t');
    // Kept are 10.5, 10.6 and 11.005 s. The line at 9.5 s lies before the span and 10.55 s runs
    // backwards. The last line, at 12.0 s, would fit the span and the order, but 20.5 s has
    // already ended the reading.
    ASSERT_EQ(t.numHumanTrack, 3) << "reading stops after the first line past the span";
    EXPECT_EQ(t.humanTrack[0].humanId, 1);
    EXPECT_EQ(t.humanTrack[0].seconds, kTrackerStart + 10);
    EXPECT_NEAR(t.humanTrack[0].ms, 500, 1);
    EXPECT_EQ(t.humanTrack[0].x, 11);
    EXPECT_EQ(t.humanTrack[0].intersections, 2);
    EXPECT_FLOAT_EQ(t.humanTrack[0].headDirection, -10000.0f);
    EXPECT_NEAR(t.humanTrack[2].ms, 5, 1);
    ASSERT_EQ(t.numHumans, 2);
    EXPECT_EQ(t.humans[0].id, 1);
    // Taken from the person's latest kept sample, at 11.005 s.
    EXPECT_EQ(t.humans[0].lastSeconds, kTrackerStart + 11);
    EXPECT_EQ(t.humans[0].localHumanId, -1) << "a known person without a local id";
    EXPECT_EQ(t.humans[1].id, 2);
    EXPECT_EQ(t.humans[1].localHumanId, 0);
    EXPECT_EQ(t.humanTrackBase, tmp_ / "d/day/x-humandata");
}

TEST_F(TrackerDataFiles, WithoutARecordingEveryRecentLineIsTakenAndTheSpanFollows) {
    // Zero channels mean that no recording is loaded, so the span has to come from the track
    // itself.
    myFeatExtr[0].nChannels = 0;
    AudioTracker& t = *myAudioTracker;
    t.dataStartTime = t.dataEndTime = 0.0;
    // The first line, at 1,300,000,000 s, lies below the limit and is dropped. The others are kept
    // although 1.0 s follows 3.25 s.
    tmp_.Write("d/day/x-humandata.txt", "HumanId\ttime\n1\t1300000000.000\t0\t0\t0\t0\t0\t0\t\n" +
                                            TrackLine(1, 3.25) + TrackLine(2, 1.0) +
                                            TrackLine(1, 5.5));
    ASSERT_EQ(ReadAudioTrackerData(tmp_ / "d/day/x-soundloc.txt"), 0);
    ASSERT_EQ(t.numHumanTrack, 3) << "every line after 1,360,000,000 s, in any order";
    // The start is the time of the first kept line, not the earliest one at 1.0 s.
    EXPECT_DOUBLE_EQ(t.dataStartTime, kTrackerStart + 3.25);
    EXPECT_DOUBLE_EQ(t.dataEndTime, kTrackerStart + 5.5);
    // The length follows the new span: 5.5 - 3.25 = 2.25 s, or 36000 samples at 16 kHz, plus one.
    EXPECT_EQ(myFeatExtr[0].nstotal, static_cast<int>(2.25 * 16000) + 1);
}

TEST_F(TrackerDataFiles, AtMost2048PeopleAreListed) {
    std::string text = "HumanId\ttime\n";
    // Stamps rise by 1 ms from 10.001 to 12.049 s, inside the span and in order, so nothing but
    // the size of the people list can turn a person away.
    for (int id = 1; id <= 2049; ++id) text += TrackLine(id, 10.0 + id * 0.001);
    const std::string path = tmp_.Write("d/day/x-humandata.txt", text);
    ::testing::internal::CaptureStdout();
    ReadHumanTrackFile(path, '\t');
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Only person 2049 finds the list full, so the message appears once.
    EXPECT_EQ(out, "error: too many humans in the list!!\n");
    EXPECT_EQ(myAudioTracker->numHumans, 2048);
    EXPECT_EQ(myAudioTracker->numHumanTrack, 2049) << "its sample is still stored";
}

TEST_F(TrackerDataFiles, CommaFormReadsTimeIdAndPosition) {
    // The comma form has its own column order, and the quotes around time and id are stripped. The
    // columns a and b are passed over.
    const std::string path = tmp_.Write(
        "d/day/x.csv", "time,a,id,b,x,y,z\n\"" + Stamp(11) + "\",q,\"4\",r,100,200,1300\n");
    ReadHumanTrackFile(path, ',');
    AudioTracker& t = *myAudioTracker;
    ASSERT_EQ(t.numHumanTrack, 1);
    EXPECT_EQ(t.humanTrack[0].humanId, 4);
    EXPECT_EQ(t.humanTrack[0].seconds, kTrackerStart + 11);
    EXPECT_EQ(t.humanTrack[0].z, 1300);
}

// ------------------------------------------------------------ offline tracker

TEST_F(TrackerDataFiles, FixedPersonsGetASyntheticTrackAndTheRunWritesItsFiles) {
    AudioTracker& t = *myAudioTracker;
    t.dataStartTime = kTrackerStart;
    t.dataEndTime = kTrackerStart + 2.0;
    t.recordingStartTime = kTrackerStart;
    t.recordingStartMs = 0;
    t.saveDir = tmp_.Path();
    t.dayFolder = "day/";
    // Writing a file creates the day folder, so it is there when the run opens its output files.
    tmp_.Write("day/keep", "");
    myFeatExtr[0].wavBase = "rec";
    for (int n = 0; n < 2; ++n) {
        TrackedHuman& h = t.humans[t.numHumans++];
        // Negative ids mark fixed persons; their synthetic samples carry the positive id, so -1
        // appears in the track as 1.
        h.id = -(n + 1);
        h.x = 1000 * n, h.y = 500, h.z = 1200;
    }
    RunOfflineAudioTracker();
    // Two persons sampled every 0.1 s over 2 s give 2 * 20 samples. They alternate in time order,
    // so index 3 is the second person at 0.1 s and index 39 the same person at 1.9 s.
    ASSERT_EQ(t.numHumanTrack, 40);
    EXPECT_EQ(t.humanTrack[0].humanId, 1);
    EXPECT_EQ(t.humanTrack[1].humanId, 2);
    EXPECT_EQ(t.humanTrack[39].seconds, kTrackerStart + 1);
    EXPECT_NEAR(t.humanTrack[39].ms, 900, 1);
    EXPECT_EQ(t.humanTrack[3].x, 1000);
    // There are no localisation records, so nobody becomes active: both files stop after their
    // header and the tier below has no labels.
    EXPECT_EQ(TempFolder::Read(tmp_ / "day/rec-offlinespeakeractivity.txt"),
              kSpeakerActivityHeader);
    EXPECT_EQ(TempFolder::Read(tmp_ / "day/rec-offlinesoundactivity.txt"), kSoundActivityHeader);
    ASSERT_EQ(nLabelTiers, 1);
    EXPECT_EQ(labelTiers[0].baseName, "rec-new");
    EXPECT_EQ(labelTiers[0].nLabels, 0);
}

TEST_F(TrackerDataFiles, ActivityIsWidenedByTheRollsIntoOneLabel) {
    AudioTracker& t = *myAudioTracker;
    // Label times count from this start, so the sample at kTrackerStart + 9 s lies at 9.0 s.
    t.dataStartTime = kTrackerStart;
    t.speechActivity.preRoll = 250;
    t.speechActivity.afterRoll = 250;
    myFeatExtr[0].wavBase = "rec";
    // Person 1 every 0.1 s from 9.0 to 11.0 s, active at 10.0 and 10.1 s;
    // person 2 widened at 10.1 s, inside person 1's stretch.
    for (int k = 0; k <= 20; ++k) {
        HumanTrackSample& s = t.humanTrack[t.numHumanTrack++];
        s = HumanTrackSample{};
        s.humanId = 1;
        s.seconds = kTrackerStart + 9 + k / 10;
        s.ms = (k % 10) * 100;
        s.intersections = k == 10 || k == 11 ? 1 : 0;
        // Person 2's sample goes in right after person 1's at 10.1 s. From there on person 1's
        // sample k sits at index k + 1, so index 14 below is k = 13, at 10.3 s.
        if (k == 11) {
            HumanTrackSample& o = t.humanTrack[t.numHumanTrack++];
            o = s;
            o.humanId = 2;
            o.intersections = -2;
        }
    }
    // Widening has to come first, because the labels are cut from the widened states. Without it
    // the label would start at 10.0 s instead of 9.8 s.
    WidenSpeakerActivity(t);
    LabelSpeakerActivity(t);
    ASSERT_EQ(nLabelTiers, 1);
    const LabelTier& tier = labelTiers[0];
    ASSERT_EQ(tier.nLabels, 1) << "person 2 starts inside the label and gets none";
    // 250 ms before 10.0 s is 9.75 s, and the first sample after that is at 9.8 s.
    EXPECT_NEAR(tier.ti[0], 9.8, 1e-4);
    // 250 ms after 10.1 s is 10.35 s, so the sample at 10.3 s still belongs to the label and the
    // next one, at 10.4 s, closes it.
    EXPECT_NEAR(tier.tf[0], 10.4, 1e-4);
    EXPECT_EQ(tier.filebase[0], "1");
    EXPECT_EQ(tier.labelColumns[0][5], "1");
    EXPECT_EQ(curLabelTier, 0);
    // The states left for the room view: widened, then active, widened inside.
    EXPECT_EQ(t.humanTrack[8].intersections, -2);   // 9.8 s, the segment's first sample
    EXPECT_EQ(t.humanTrack[9].intersections, -3);   // 9.9 s
    // This sample went in as 1; inside a label an active sample ends as 3 and a widened one as -3.
    EXPECT_EQ(t.humanTrack[10].intersections, 3);   // 10.0 s
    EXPECT_EQ(t.humanTrack[12].intersections, -2);  // person 2, left alone
    EXPECT_EQ(t.humanTrack[14].intersections, -3);  // 10.3 s
    EXPECT_EQ(t.humanTrack[15].intersections, 0);   // 10.4 s ends it
}

}  // namespace
}  // namespace kelvora
