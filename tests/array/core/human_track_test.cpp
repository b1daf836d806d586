/*
 * Checks how tracker files become a per-frame table of people, how that table is shifted in time,
 * and how the shift is stored and found again. The tests work on process-wide state, namely the
 * recording record, the audio tracker, the frame table and the current shift, which the fixture
 * prepares before each test. Tracker text is built from offsets to a dated recording, written to a
 * temporary folder, read back and compared frame by frame. The recording's dated name must be set
 * before a read, because frame numbers are counted from it.
 */
#include "array/core/human_track.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/array_fixtures.h"
#include "array/core/mic_array.h"
#include "support/temp_program_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;
using kelvora::testing::TempProgramFolder;
using kelvora::testing::TimeZone;

using testing::N;

struct Zone {
    const char* tz;
    const char* recording;  // dated name of the recording, 10:15:00.250 local time
    // The recording's 250 ms are left out here, so an offset of 1.400 s lies 1.150 s into the
    // recording, which is frame 115 at 10 ms a frame.
    long long epoch;        // 10:15:00 of that day, seconds since 1970
};

// The same local time is 01:15 UTC for the Tokyo row and 08:15 UTC for the Berlin row, so a reader
// that ignored the zone or the summer hour would miss the expected frames.
const Zone kZones[] = {
    {"Asia/Tokyo", "20210315-101500-250", 1615770900},
    {"Europe/Berlin", "20210715-101500-250", 1626336900},  // summer time
};

// A 10-second recording of 1000 frames in analysis record 0.
class HumanTrack : public ::testing::Test {
  protected:
    void SetUp() override {
        myMicArray.Construct();
        myAudioTracker.Construct();
        numArrays = 0;
        // wavBase is not set here; a test that reads a tracker file sets its own. 160 samples at
        // 16 kHz make a frame of 10 ms.
        FeatExtr& rec = myFeatExtr[0];
        rec.sampfreq = 16000.0f;
        rec.frameshift = 160;
        rec.nstotal = 160000;
        frameHumans.Reset(0);
        frameHumans.frames = 0;
        humanTrackShift = 0;
    }
    void TearDown() override {
        myAudioTracker.Destroy();
        myMicArray.Destroy();
    }

    TempProgramFolder program_;
    TempFolder tmp_;
};

// A tracker file whose times are `epoch` plus the given offsets ("+1.300").
struct Row {
    int id;
    const char* offset;  // whole seconds after 10:15:00, then the fraction as written
    int x, y, z;
};

// Fractions are copied digit for digit, because the reader takes them as a count of milliseconds:
// .5 is 5 ms and .400 is 400 ms. Formatting a floating-point sum would lose that difference. The
// csv form puts the time first, the text form puts the id first and mixes spaces with a tab.
std::string TrackerText(long long epoch, const std::vector<Row>& rows, bool csv) {
    std::string text = "# human tracker\n";
    auto line = [&](const Row& r) {
        const std::string offset = r.offset;
        const size_t dot = offset.find('.');
        // An offset of "0" has no dot, so substr(0, npos) yields the whole string and no fraction
        // is appended.
        const long long whole = epoch + std::stoll(offset.substr(0, dot));
        const std::string time =
            std::to_string(whole) + (dot == std::string::npos ? "" : offset.substr(dot));
        const std::string id = std::to_string(r.id);
        const std::string xyz[3] = {std::to_string(r.x), std::to_string(r.y), std::to_string(r.z)};
        return csv ? time + ",a," + id + ",b," + xyz[0] + "," + xyz[1] + "," + xyz[2] + "\n"
                   : id + " " + time + " c " + xyz[0] + "  " + xyz[1] + "\t" + xyz[2] + "\n";
    };
    text += line({1, "0", 9, 9, 9});      // the clock line
    // Taken as a record, this one at 2.000 would make the 1.x rows after it late, and late records
    // are dropped.
    text += line({2, "2.000", 9, 9, 9});  // skipped
    for (const Row& r : rows) text += line(r);
    return text;
}

TEST_F(HumanTrack, RecordsFallIntoTheirFramesAndShortGapsAreFilled) {
    const std::vector<Row> rows = {
        {3, "0.5", 1, 1, 1},          // 10:15:00.005, before the recording's start
        {5, "1.5", 100, 200, 1500},   // 10:15:01.005: frame 75
        {7, "1.5", -300, 400, 1600},  // the same frame, next slot
        {5, "1.400", 1, 1, 1},        // 10:15:01.400: frame 115
        {5, "1.400", 1, 1, 1},       {5, "1.400", 110, 210, 1510},
        {9, "1.200", 1, 1, 1},   // frame 95, earlier than the last record: dropped
        {8, "11.000", 1, 1, 1},  // after the end
    };
    // The four passes share one fixture set-up, so each read also has to clear what the one before
    // it left; otherwise frame 75 would gain more people.
    for (const Zone& zone : kZones) {
        for (bool csv : {false, true}) {
            SCOPED_TRACE(std::string(zone.tz) + (csv ? " csv" : " txt"));
            TimeZone tz(zone.tz);
            myFeatExtr[0].wavBase = zone.recording;
            const std::string path =
                tmp_.Write(csv ? "t r.csv" : "t r.txt", TrackerText(zone.epoch, rows, csv));
            ASSERT_EQ(ReadFrameHumanTrack(path), 0);
            EXPECT_EQ(humanTrackBase, tmp_ / "t r");
            ASSERT_EQ(frameHumans.frames, 1000);
            ASSERT_EQ(frameHumans.id[0].size(), 1010u);
            EXPECT_EQ(frameHumans.id[0][75], 5);
            EXPECT_EQ(frameHumans.x[0][75], 100);
            EXPECT_EQ(frameHumans.z[0][75], 1500);
            EXPECT_EQ(frameHumans.id[1][75], 7);
            EXPECT_EQ(frameHumans.y[1][75], 400);
            EXPECT_EQ(frameHumans.id[2][75], N);
            EXPECT_EQ(frameHumans.id[0][115], 5);
            EXPECT_EQ(frameHumans.id[1][115], 5);
            EXPECT_EQ(frameHumans.x[2][115], 110);
            // Frame 115's person 5 is carried back 20 frames, to frame 95.
            EXPECT_EQ(frameHumans.id[0][95], 5);
            // The three records of frame 115 all belong to person 5; the copy holds that person
            // once, with the first record's x of 1.
            EXPECT_EQ(frameHumans.x[0][95], 1);
            EXPECT_EQ(frameHumans.id[1][95], N);
            // The gap from 75 to 115 is longer than the 20 frames a copy may reach, so the frames
            // next to 75 stay unfilled.
            EXPECT_EQ(frameHumans.id[0][94], N);
            EXPECT_EQ(frameHumans.id[0][76], N);
            // Frame 75's people are carried back 20 frames, to frame 55.
            EXPECT_EQ(frameHumans.id[0][55], 5);
            EXPECT_EQ(frameHumans.id[1][55], 7);
            EXPECT_EQ(frameHumans.x[1][55], -300);
            EXPECT_EQ(frameHumans.id[0][54], N);
            EXPECT_EQ(frameHumans.id[0][0], N);
            EXPECT_EQ(frameHumans.rays[0][75], 0);  // triangulated without arrays
            EXPECT_EQ(frameHumans.id[0][999], N);
        }
    }
}

// A name without a date and an unknown extension both count as success with nobody placed, while a
// missing file gives -1.
TEST_F(HumanTrack, AnUndatedRecordingOrAnUnknownKindLeavesTheTableEmpty) {
    TimeZone tz("Asia/Tokyo");
    const std::string text = TrackerText(1615770900, {{5, "1.5", 1, 2, 3}}, false);
    myFeatExtr[0].wavBase = "recording";
    ASSERT_EQ(ReadFrameHumanTrack(tmp_.Write("a.txt", text)), 0);
    EXPECT_EQ(frameHumans.id[0][75], N);
    myFeatExtr[0].wavBase = "20210315-101500-250";
    ASSERT_EQ(ReadFrameHumanTrack(tmp_.Write("a.dat", text)), 0);
    EXPECT_EQ(frameHumans.id[0][75], N);
    // This mark would vanish if a failed read touched the table.
    frameHumans.id[0][75] = 1;
    EXPECT_EQ(ReadFrameHumanTrack(tmp_ / "missing.txt"), -1);
    EXPECT_EQ(frameHumans.id[0][75], 1);
}

TEST_F(HumanTrack, ShiftsMoveTrackerSamplesByTimeAndTheTableByWholeFrames) {
    frameHumans.Reset(100);
    for (int f = 0; f < 100; ++f) frameHumans.id[0][f] = f;
    AudioTracker& t = *myAudioTracker;
    t.AllocBuffers();
    t.numHumanTrack = 1;
    t.humanTrack[0].seconds = 100;
    t.humanTrack[0].ms = 0;

    // 80 samples are 5 ms; the tolerance leaves room for one millisecond lost to truncation.
    ASSERT_EQ(ShiftHumanTrack(80), 0);  // half a frame
    EXPECT_NEAR(t.humanTrack[0].seconds + t.humanTrack[0].ms / 1000.0, 100.005, 0.0011);
    EXPECT_EQ(frameHumans.id[0][10], 10);
    ASSERT_EQ(ShiftHumanTrack(5), 0);
    EXPECT_EQ(frameHumans.id[0][10], 10);
    EXPECT_EQ(t.humanTimeShift, 85);
    EXPECT_EQ(humanTrackShift, 85);

    ASSERT_EQ(ShiftHumanTrack(330), 0);  // two frames and a bit
    EXPECT_EQ(frameHumans.id[0][0], N);
    EXPECT_EQ(frameHumans.id[0][1], N);
    EXPECT_EQ(frameHumans.id[0][2], 0);
    EXPECT_EQ(frameHumans.id[0][99], 97);
    // -500 / 160 truncates to -3 for this call alone. After the +2 of the call before, the table
    // stands one frame early, although the running total is 415 - 500 = -85 samples, less than a
    // frame.
    ASSERT_EQ(ShiftHumanTrack(-500), 0);  // back three frames
    EXPECT_EQ(frameHumans.id[0][0], 1);
    EXPECT_EQ(frameHumans.id[0][96], 97);
    EXPECT_EQ(frameHumans.id[0][97], N);
    EXPECT_EQ(frameHumans.id[0][99], N);
    // Each move keeps whole milliseconds, truncated.
    EXPECT_NEAR(t.humanTrack[0].seconds + t.humanTrack[0].ms / 1000.0, 100.0 - 85.0 / 16000, 0.004);
    t.humanTrack[0].seconds = 100;
    t.humanTrack[0].ms = 0;
    // -8000 samples are -500 ms. A second is borrowed, giving 99 s and 500 ms instead of 100 s and
    // a negative millisecond part.
    ASSERT_EQ(ShiftHumanTrack(-8000), 0);
    EXPECT_EQ(t.humanTrack[0].seconds, 99);
    EXPECT_EQ(t.humanTrack[0].ms, 500);
}

TEST_F(HumanTrack, TheShiftIsWrittenBesideTheTrackerFileOrTheHumanTable) {
    EXPECT_EQ(WriteHumanShiftFile(), -1);  // nothing loaded
    frameHumans.Reset(100);
    humanTrackBase = tmp_ / "h one";
    // 320 samples at 16 kHz are 0.020 s, written with three decimals; the second write replaces
    // the whole file.
    humanTrackShift = 320;
    ASSERT_EQ(WriteHumanShiftFile(), 0);
    EXPECT_EQ(TempFolder::Read(tmp_ / "h one-humanshift.txt"), "0.020");
    humanTrackShift = -8000;
    ASSERT_EQ(WriteHumanShiftFile(), 0);
    EXPECT_EQ(TempFolder::Read(tmp_ / "h one-humanshift.txt"), "-0.500");

    AudioTracker& t = *myAudioTracker;
    t.AllocBuffers();
    t.numHumanTrack = 3;
    t.humanTrackBase = tmp_ / "tracker";
    t.humanTimeShift = 16000;
    // The frame table is still loaded with its shift of -8000, so 1.000 can come only from the
    // tracker's 16000 samples: once the tracker holds samples, its own base and shift take
    // precedence.
    ASSERT_EQ(WriteHumanShiftFile(), 0);
    EXPECT_EQ(TempFolder::Read(tmp_ / "tracker-humanshift.txt"), "1.000");
    // The folder is not created on demand, so this write fails.
    t.humanTrackBase = tmp_ / "no folder/tracker";
    EXPECT_EQ(WriteHumanShiftFile(), -1);
}

TEST_F(HumanTrack, AStoredShiftIsFoundByNameOrByPatternAndApplied) {
    TimeZone tz("Asia/Tokyo");
    myFeatExtr[0].wavBase = "20210315-101500-250";
    const std::string text = TrackerText(1615770900, {{5, "1.5", 100, 200, 1500}}, false);
    const std::string folder = "d\xc3\xa9.x/";
    const std::string path = tmp_.Write(folder + "ht-0315.txt", text);
    tmp_.Write(folder + "ht-0399-humanshift.txt", "5.0\n");
    // No shift file is named after ht-0315 yet, so a similar name is searched for. This one is
    // preferred to ht-0399, and its leading spaces and line end do no harm.
    tmp_.Write(folder + "ht-0314-humanshift.txt", "  0.020\n");
    tmp_.Write(folder + "other-humanshift.txt", "7.0\n");
    const auto cwd = std::filesystem::current_path();

    ASSERT_EQ(ReadFrameHumanTrack(path), 0);
    EXPECT_EQ(humanTrackShift, 320);
    EXPECT_EQ(frameHumans.id[0][77], 5);  // frame 75 moved by two
    EXPECT_EQ(frameHumans.id[0][76], 5);  // a gap-filled copy, moved as well
    // The copies filled frames 55 to 74 and now lie in 57 to 76, so 56 is empty.
    EXPECT_EQ(frameHumans.id[0][56], N);

    // A file with the exact name wins over the pattern. Its shift replaces the 320 instead of
    // adding to it, and -159 samples are less than a frame, so person 5 stays in frame 75.
    tmp_.Write(folder + "ht-0315-humanshift.txt", "-0.010");
    ASSERT_EQ(ReadFrameHumanTrack(path), 0);
    EXPECT_EQ(humanTrackShift, -159);  // -0.01 + 0.00001 s, truncated
    EXPECT_EQ(frameHumans.id[0][75], 5);

    // The search must leave the working directory as it was and write nothing into the program
    // folder.
    EXPECT_EQ(std::filesystem::current_path(), cwd);
    EXPECT_TRUE(std::filesystem::is_empty(program_.Path()));
}

}  // namespace
}  // namespace kelvora
