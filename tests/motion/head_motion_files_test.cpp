/*
 * Tests the path of head and torso angles from text and CSV files to the tracks of an analysis
 * record. Rows become HeadSample entries in a buffer per device, with angles in tenths of a
 * degree; finishing a device adjusts them and writes one value per 10 ms frame. The order of calls
 * is to prepare a device, read its first file, read the following minutes and then finish it. The
 * recording's start and end, set by SetTimeBase, decide which minute files are asked for and which
 * rows are kept.
 */
#include "motion/head_motion_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/tracker/audio_tracker.h"
#include "support/motion_entries.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;
using kelvora::testing::TimeZone;

constexpr long long kHeadStart = 1704158100;  // 2024-01-02 10:15:00 in Tokyo
constexpr int kHeadFrames = 15000;            // 150 s of 10 ms frames

// A recording "20240102-101500-000-c01" of 150 s in analysis record 0.
class HeadMotionFiles : public ::testing::Test {
  protected:
    // File names are in local time while the text rows hold seconds since 1970, so the zone has to
    // be fixed for the two to match.
    HeadMotionFiles() : tz_("Asia/Tokyo") {}
    void SetUp() override {
        myAudioTracker.Construct();
        for (int r = 0; r < 3; ++r) {
            FeatExtr& rec = myFeatExtr[r];
            rec.sampfreq = 16000.0f;
            rec.frameshift = 160;
            // One frame is 160 samples, 10 ms at 16 kHz, so this is the 150 s that SetTimeBase
            // adds as well. The sample count also sets how many entries a device's buffer can
            // hold, one per frame.
            rec.nstotal = kHeadFrames * 160;
            ResizeMotionArrays(rec, kHeadFrames);
            // The records are global, so actuator numbers set by an earlier test would otherwise
            // still be in force when a device is finished.
            rec.options.lipsync = LipsyncSettings{};
        }
        SetTimeBase(kHeadStart, 0);
    }
    void TearDown() override {
        for (int r = 0; r < 3; ++r) ResizeMotionArrays(myFeatExtr[r], 0);
        myAudioTracker.Destroy();
    }
    static void SetTimeBase(long long start, int ms) {
        AudioTracker& t = *myAudioTracker;
        t.recordingStartTime = start;
        t.recordingStartMs = static_cast<int16_t>(ms);
        // The milliseconds belong to the start and so shift the end too: a start at 500 ms ends
        // 150.5 s after its whole second.
        t.dataEndTime = static_cast<double>(start) + ms / 1000.0 + 150.0;
    }
    static const HeadSample& Head(int device, int i) {
        return myAudioTracker->headMotion[device][i];
    }
    static int HeadCount(int device) { return myAudioTracker->headMotionCount[device]; }

    // Fills a head device with yaw values (pitch and roll 0) at 10 ms steps from the start.
    static void FillHead(int device, const std::vector<int>& yaws) {
        // Preparing with false starts the device afresh, so a second call within a test replaces
        // the earlier values.
        PrepareMotionDevice(MotionFileKind::kHeadText, device, false);
        for (size_t i = 0; i < yaws.size(); ++i) {
            HeadSample& s = myAudioTracker->headMotion[device][i];
            s.seconds = static_cast<uint32_t>(kHeadStart);
            // The samples share one second, so ms stays below 1000 only for lists of up to 100
            // values.
            s.ms = static_cast<int16_t>(10 * i);
            s.yaw = static_cast<int16_t>(yaws[i]);
            s.pitch = s.roll = 0;
        }
        myAudioTracker->headMotionCount[device] = static_cast<int>(yaws.size());
    }

    TimeZone tz_;
    TempFolder tmp_;
};

TEST_F(HeadMotionFiles, TextFileWithItsMinutesUpToTheRecordingsEnd) {
    const std::string first = tmp_.Write("head/20240102-101500-000.txt",
                                         "time yaw pitch roll\n"
                                         "1704158100.25 10.5 -2.25 0.04\n"
                                         "1704158101.5 1 2\n"  // three fields: entry kept, time 0
                                         "1704158102.0 -10.5 0 0\n");
    tmp_.Write("head/20240102/20240102-101600-000.txt",
               "header\n1704158160.5 1 1 1\n1704158161.5 2 2 2\n");
    // The end is inclusive: 1704158250 is exactly 150 s after the start and is kept, one second
    // more is not. Three entries from the first file, two from 10:16 and two from here make the 7
    // expected below.
    tmp_.Write("head/20240102-101700-000.txt",
               "header\n1704158220.0 3 3 3\n1704158250.0 4 4 4\n1704158251.0 5 5 5\n");
    // Later minutes lie past the end and are never asked for.
    tmp_.Write("head/20240102-101800-000.txt", "header\n1704158280.0 9 9 9\n");

    PrepareMotionDevice(MotionFileKind::kHeadText, 0, false);
    ASSERT_EQ(ReadMotionFile(MotionFileKind::kHeadText, first, 0), 0);
    EXPECT_EQ(HeadCount(0), 3);
    EXPECT_EQ(Head(0, 0).seconds, 1704158100u);
    // The fraction of the time column is stored apart as milliseconds: .25 gives 250.
    EXPECT_EQ(Head(0, 0).ms, 250);
    EXPECT_EQ(Head(0, 0).yaw, 105);
    EXPECT_EQ(Head(0, 0).pitch, -22);  // truncated toward zero
    EXPECT_EQ(Head(0, 0).roll, 0);     // 0.4 + 1e-9 truncates to 0
    EXPECT_EQ(Head(0, 1).seconds, 0u);
    EXPECT_EQ(Head(0, 2).yaw, -104);  // (-10.5 + 1e-9) x 10 truncates toward zero

    ReadMotionMinutes(MotionFileKind::kHeadText, first, 0);
    // 10:16 from the day folder, 10:17 flat; 10:17:30 is the end: the row at
    // 10:17:31 (1704158251) stops the reading.
    ASSERT_EQ(HeadCount(0), 7);
    EXPECT_EQ(Head(0, 3).yaw, 10);
    EXPECT_EQ(Head(0, 4).yaw, 20);
    EXPECT_EQ(Head(0, 5).yaw, 30);
    EXPECT_EQ(Head(0, 6).seconds, 1704158250u);

    // Reading the last minute again reports the row past the end.
    EXPECT_EQ(ReadMotionFile(MotionFileKind::kHeadText, tmp_ / "head/20240102-101700-000.txt", 0),
              1);
    EXPECT_EQ(ReadMotionFile(MotionFileKind::kHeadText, tmp_ / "head/none.txt", 0), -1);
}

TEST_F(HeadMotionFiles, MinuteNamesKeepTheStartsSeconds) {
    // A recording starting at 10:15:05 asks for 10:16:05.
    SetTimeBase(kHeadStart + 5, 0);
    // This name holds no time, so the names asked for can only come from the recording's start.
    // The file has nothing but a header, so entry 0 must come from a minute file.
    const std::string first = tmp_.Write("h/start.txt", "header\n");
    tmp_.Write("h/20240102-101605-000.txt", "header\n1704158165.0 7 0 0\n");
    // A loop that rounded to whole minutes would pick this file and give a yaw of 80.
    tmp_.Write("h/20240102-101600-000.txt", "header\n1704158160.0 8 0 0\n");
    PrepareMotionDevice(MotionFileKind::kHeadText, 0, false);
    ReadMotionMinutes(MotionFileKind::kHeadText, first, 0);
    ASSERT_GE(HeadCount(0), 1);
    EXPECT_EQ(Head(0, 0).yaw, 70);
    // An undated recording reads no minutes.
    SetTimeBase(0, 0);
    // The count has to be cleared first, or the entries of the dated run would still be there.
    PrepareMotionDevice(MotionFileKind::kHeadText, 0, false);
    ReadMotionMinutes(MotionFileKind::kHeadText, first, 0);
    EXPECT_EQ(HeadCount(0), 0);
}

TEST_F(HeadMotionFiles, CsvRowsWithTheirFlagAndTheNamesStart) {
    // Counted from 0, column 1 is the flag, column 2 the time and columns 5 to 7 are yaw, roll and
    // pitch. Roll comes before pitch here, unlike in the text files.
    const std::string path =
        tmp_.Write("c/20240102-101500-500.csv",
                   "a,flag,t,x,y,yaw,roll,pitch\n"
                   "0,0,1.75,0,0,10,20,30\n"
                   "0,1,2.0,0,0,99,99,99\n"  // flagged: overwritten by the next
                   "0,0,2.5,0,0,-5,0,1\n"
                   "0,0,3,0,0\n"  // missing columns read as 0
                   "0,0,151.0,0,0,1,1,1\n");
    PrepareMotionDevice(MotionFileKind::kHeadCsv, 0, false);
    // The last row, 151 s after the name's start, lies past the end of the recording, so the
    // result is 1 although three entries were kept before it.
    EXPECT_EQ(ReadMotionFile(MotionFileKind::kHeadCsv, path, 0), 1);
    ASSERT_EQ(HeadCount(0), 3);
    // Time: the integer part + the name's start (10:15:00.5) truncated, the
    // fraction as milliseconds.
    EXPECT_EQ(Head(0, 0).seconds, static_cast<uint32_t>(kHeadStart + 1));
    // For 1.75 the whole second is 10:15:00.5 + 1 cut to 10:15:01, and .75 alone gives the 750 ms.
    // Adding the name's 500 ms in full would have made it 10:15:02.250.
    EXPECT_EQ(Head(0, 0).ms, 750);
    EXPECT_EQ(Head(0, 0).yaw, 100);
    EXPECT_EQ(Head(0, 0).roll, 200);
    EXPECT_EQ(Head(0, 0).pitch, 300);
    EXPECT_EQ(Head(0, 1).yaw, -49);
    EXPECT_EQ(Head(0, 1).seconds, static_cast<uint32_t>(kHeadStart + 2));
    EXPECT_EQ(Head(0, 2).yaw, 0);
    // A name without a stamp has no start of its own.
    const std::string plain = tmp_.Write("c/plain.csv", "h\n0,0,1704158105.0,0,0,1,2,3\n");
    // The time column is then taken as seconds since 1970, so 1704158105 lies 5 s after the
    // recording's start.
    PrepareMotionDevice(MotionFileKind::kHeadCsv, 0, false);
    EXPECT_EQ(ReadMotionFile(MotionFileKind::kHeadCsv, plain, 0), 0);
    EXPECT_EQ(Head(0, 0).seconds, static_cast<uint32_t>(kHeadStart + 5));
}

TEST_F(HeadMotionFiles, ReadingStopsAtTheBuffersSizeAndAppendGrowsIt) {
    FeatExtr& rec0 = myFeatExtr[0];
    rec0.nstotal = 3 * 160;  // room for three entries
    std::string rows = "header\n";
    for (int i = 0; i < 5; ++i) rows += std::to_string(kHeadStart + i) + " 1 1 1\n";
    const std::string path = tmp_.Write("a.txt", rows);
    PrepareMotionDevice(MotionFileKind::kTorsoText, 0, false);
    // A full buffer ends the reading with 0, not 1: the last two rows find no room, but they do
    // not lie past the recording's end.
    EXPECT_EQ(ReadMotionFile(MotionFileKind::kTorsoText, path, 0), 0);
    EXPECT_EQ(myAudioTracker->torsoMotionCount[0], 3);
    // A joined recording: the entries stay and the buffer takes the new size.
    rec0.nstotal = 6 * 160;
    PrepareMotionDevice(MotionFileKind::kTorsoText, 0, true);
    EXPECT_EQ(myAudioTracker->torsoMotionCount[0], 3);
    EXPECT_EQ(myAudioTracker->torsoMotion[0][2].seconds, static_cast<uint32_t>(kHeadStart + 2));
    // The same file is read from its top again, so its first three rows fill entries 3 to 5 and
    // the fourth finds no room.
    EXPECT_EQ(ReadMotionFile(MotionFileKind::kTorsoText, path, 0), 0);
    EXPECT_EQ(myAudioTracker->torsoMotionCount[0], 6);
    EXPECT_EQ(myAudioTracker->torsoMotion[0].size(), 6u);
}

TEST_F(HeadMotionFiles, MedianOfEveryTenthEntry) {
    const struct {
        std::vector<int> values;
        int median;
    } cases[] = {
        {{}, 0},
        {{5}, 5},
        // 20 entries: entries 0 and 10, the larger of the two.
        {{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7},
        {{9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, -4}, 2},
    };
    // Only entries 0, 10, 20 and so on count. In the last list these are 9, 2 and -4, with 2 in
    // the middle. The values between them would give 0 and 1 as the medians of the two long lists
    // if they were counted.
    for (const auto& c : cases) EXPECT_EQ(MedianOfEveryTenth(c.values), c.median);
}

TEST_F(HeadMotionFiles, UnwrapsOnlyAnglesAcrossTheBack) {
    FillHead(0, {1790, -1790, 1780, -1785});  // negative side larger: + 3600
    FillHead(1, {1790, -1780, 1795, -1770});  // positive side larger: - 3600
    FillHead(2, {1790, 1780, 100, 1795});     // only positive values
    // 3600 is a full turn, and a head facing backwards jumps between 1800 and -1800. On device 0
    // the negative values are larger in size (3575 against 3570 in sum) and move up, -1790 to
    // 1810. On device 1 the positive ones are (3585 against 3550) and move down, 1790 to -1810.
    // The other side keeps its values.
    for (int d = 0; d < 3; ++d) UnwrapHeadAngles(d);
    EXPECT_EQ(Head(0, 0).yaw, 1790);
    EXPECT_EQ(Head(0, 1).yaw, 1810);
    EXPECT_EQ(Head(0, 3).yaw, 1815);
    EXPECT_EQ(Head(1, 0).yaw, -1810);
    EXPECT_EQ(Head(1, 1).yaw, -1780);
    EXPECT_EQ(Head(2, 0).yaw, 1790);
    // Means inside +-90 degrees are left.
    FillHead(0, {800, -1790, 850, -1790});
    // The positive values average 825, less than the 900 of 90 degrees, so this does not count as
    // a head facing backwards.
    UnwrapHeadAngles(0);
    EXPECT_EQ(Head(0, 1).yaw, -1790);
}

TEST_F(HeadMotionFiles, ActuatorValues) {
    const struct {
        ActuatorAxis axis;
        int angle;
        int value;
    } cases[] = {
        {ActuatorAxis::kHeadYaw, 900, 0},     {ActuatorAxis::kHeadYaw, 0, 128},
        {ActuatorAxis::kHeadYaw, -100, 156},  {ActuatorAxis::kHeadPitch, 510, 255},
        {ActuatorAxis::kHeadPitch, -100, 78}, {ActuatorAxis::kHeadRoll, 300, 0},
        {ActuatorAxis::kHeadRoll, 10, 120},   {ActuatorAxis::kTorsoYaw, 620, 0},
        {ActuatorAxis::kTorsoYaw, -62, 153},  {ActuatorAxis::kTorsoPitch, 0, 190},
        {ActuatorAxis::kTorsoPitch, -400, 0}, {ActuatorAxis::kTorsoPitch, 10, 202},
        {ActuatorAxis::kTorsoRoll, 280, 1},   {ActuatorAxis::kTorsoRoll, -280, 255},
    };
    // The third argument, 190, is the value of the torso pitch at angle 0, where the head yaw has
    // 128. Results are held within 0 to 255: a yaw of -100 adds 28 to 128, so at the same slope
    // 900 would end far below 0, and it gives 0. Positive yaw lowers the value while positive
    // pitch raises it.
    for (const auto& c : cases)
        EXPECT_EQ(ActuatorValue(c.axis, c.angle, 190), c.value)
            << static_cast<int>(c.axis) << " " << c.angle;
}

TEST_F(HeadMotionFiles, DevicePassCentresAndDrivesTheTracks) {
    LipsyncSettings& s = myFeatExtr[0].options.lipsync;
    s.headYawActuator = 5;
    s.headPitchActuators[0] = 6;
    s.headRollActuator = 0;  // unused
    // Samples at 0.0, 0.5 and 1.0 s with yaw 100, 200, 300 (median 100 from
    // entry 0 alone: yaw becomes 0, 100, 200).
    PrepareMotionDevice(MotionFileKind::kHeadText, 0, false);
    std::vector<HeadSample>& h = myAudioTracker->headMotion[0];
    for (int i = 0; i < 3; ++i) {
        h[i].seconds = static_cast<uint32_t>(kHeadStart + (i == 2 ? 1 : 0));
        h[i].ms = static_cast<int16_t>(i == 1 ? 500 : 0);
        h[i].yaw = static_cast<int16_t>(100 * (i + 1));
        // A constant pitch is its own median, so centring turns 51 into 0 and the pitch actuator
        // rests at 128.
        h[i].pitch = 51;
        h[i].roll = 0;
    }
    myAudioTracker->headMotionCount[0] = 3;
    std::vector<FrameTrack>& tracks = myFeatExtr[0].motion.motiontracks;
    // Track 0 exists although actuator number 0 stands for unused, so a value is planted there: it
    // would be overwritten if the roll setting were taken as a track number.
    kelvora::testing::MotionEntry(myFeatExtr[0].motion, tracks, 0, 10) = 77;
    FinishMotionDevice(MotionFileKind::kHeadText, 0);
    EXPECT_EQ(h[0].yaw, 0);
    EXPECT_EQ(h[2].yaw, 200);
    EXPECT_EQ(h[0].pitch, 0);
    // Frame 0 at 0.0 s takes sample 0; frames up to 0.5 s sample 1; later ones sample 2.
    EXPECT_EQ(tracks[5][0], 128);
    // Frame 30 lies at 0.30 s and takes the first sample that is not earlier, the one at 0.5 s.
    EXPECT_EQ(tracks[5][30], 128 - 28);  // yaw 100
    EXPECT_EQ(tracks[5][60], 128 - 56);  // yaw 200
    // A frame later than every sample uses the last one.
    EXPECT_EQ(tracks[5][kHeadFrames - 1], 128 - 56);
    EXPECT_EQ(tracks[6][70], 128);
    EXPECT_EQ(tracks[0][10], 77);  // unused actuators keep their tracks
}

TEST_F(HeadMotionFiles, CsvPassNegatesPitchAndSubtractsTheTorsoWithoutCentring) {
    PrepareMotionDevice(MotionFileKind::kHeadCsv, 0, false);
    PrepareMotionDevice(MotionFileKind::kTorsoText, 0, false);
    AudioTracker& t = *myAudioTracker;
    for (int i = 0; i < 2; ++i) {
        t.headMotion[0][i] = HeadSample{};
        t.headMotion[0][i].yaw = 50;
        t.headMotion[0][i].pitch = 40;
        t.torsoMotion[0][i] = HeadSample{};
        // The second torso entry gets values too, but the torso count of 1 leaves it out, so head
        // entry 1 keeps its yaw of 50.
        t.torsoMotion[0][i].yaw = 20;
        t.torsoMotion[0][i].pitch = 10;
    }
    t.headMotionCount[0] = 2;
    t.torsoMotionCount[0] = 1;  // only the first index has a torso
    FinishMotionDevice(MotionFileKind::kHeadCsv, 0);
    EXPECT_EQ(t.headMotion[0][0].yaw, 30);
    // The sign is turned before the torso is taken off: -40 - 10 = -50, where subtracting first
    // would give -(40 - 10) = -30.
    EXPECT_EQ(t.headMotion[0][0].pitch, -50);
    EXPECT_EQ(t.headMotion[0][1].yaw, 50);
    EXPECT_EQ(t.headMotion[0][1].pitch, -40);
}

TEST_F(HeadMotionFiles, TheRecordedHeadAnglesAreKeptAsReadPerFrame) {
    // Frame 50 lies at 100.50 s, frame 60 at 100.60 s; the data end just after.
    const std::string path = tmp_.Write("head/20240102-101500-000.txt",
                                        "time yaw pitch roll\n"
                                        "1704158100.505 10.0 20.0 30.0\n"
                                        "1704158100.605 5.0 6.0 7.0\n");
    PrepareMotionDevice(MotionFileKind::kHeadText, 0, false);
    ASSERT_EQ(ReadMotionFile(MotionFileKind::kHeadText, path, 0), 0);
    // The angle tracks must hold the values from before centring, which would turn the first yaw
    // of 100 into 0.
    FinishMotionDevice(MotionFileKind::kHeadText, 0);
    const auto& t = myFeatExtr[0].motion.headAngleTracks;
    ASSERT_EQ(t.size(), 3u);
    struct Case {
        int frame, yaw, pitch, roll;
    };
    // Frame n lies at n x 10 ms and takes the first sample that is not earlier. Frame 50 at .50
    // gets the one at .505, and frame 51 at .51 already gets the next, at .605. Frame 61 is later
    // than both and has no value, whereas the actuator tracks go on with the last sample.
    const Case cases[] = {{0, 100, 200, 300},
                          {50, 100, 200, 300},
                          {51, 50, 60, 70},
                          {60, 50, 60, 70},
                          {61, -10000, -10000, -10000},
                          {kHeadFrames - 1, -10000, -10000, -10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(t[0][c.frame], c.yaw);
        EXPECT_EQ(t[1][c.frame], c.pitch);
        EXPECT_EQ(t[2][c.frame], c.roll);
    }
    // The torso file leaves them; an empty head device clears them.
    FinishMotionDevice(MotionFileKind::kTorsoText, 0);
    EXPECT_EQ(t[0][50], 100);
    // Preparing without reading leaves no samples, so finishing has to replace the 100 that frame
    // 50 still holds.
    PrepareMotionDevice(MotionFileKind::kHeadText, 0, false);
    FinishMotionDevice(MotionFileKind::kHeadText, 0);
    EXPECT_EQ(kelvora::testing::MotionAt(myFeatExtr[0].motion, t, 0, 50), -10000);
}

}  // namespace
}  // namespace kelvora
