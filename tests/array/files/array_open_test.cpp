/*
 * Checks the steps around opening array recordings: proposing where the partner array's files lie,
 * turning localisation results into records, releasing the arrays, and reading settings with a
 * fallback folder. The fixture constructs the global arrays and the audio tracker, and LoadResults
 * plants values that encode block and source, so that a misplaced record shows.
 * BuildSoundLocRecords reads those arrays and fills the tracker's table. The settings tests use a
 * temporary tree with one folder for the recording and one for the program.
 */
#include "array/files/array_open.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

class ArrayOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        myMicArray.Construct();
        myAudioTracker.Construct();
        numArrays = 0;
    }
    void TearDown() override {
        numArrays = 0;
        myAudioTracker.Destroy();
        myMicArray.Destroy();
    }

    // Array k of `sensors` sensors with 1000-sample blocks and the given source
    // count per block; source s of block b has azimuth 100 b + s, elevation
    // -s, power 10 b and range 1000 + s.
    MicArray& LoadResults(int k, int sensorId, const std::vector<int>& counts, int sensors = 4) {
        MicArray& a = myMicArray[k];
        a.BLOCK_LENGTH = 1000;
        a.N_SENSORS = sensors;
        a.sensorId = sensorId;
        a.nstotal = static_cast<int>(counts.size()) * a.BLOCK_LENGTH;
        a.sourceCount = counts;
        const size_t rows = counts.size();
        // Unused slots hold -10000, so a record built from beyond the count would stand out. A
        // count must not exceed `sensors`, or the loop below writes past the row.
        a.azimuth.assign(rows, std::vector<int16_t>(sensors, -10000));
        a.elevation = a.range = a.power = a.azimuth;
        for (size_t b = 0; b < rows; ++b) {
            for (int s = 0; s < counts[b]; ++s) {
                a.azimuth[b][s] = static_cast<int16_t>(100 * b + s);
                a.elevation[b][s] = static_cast<int16_t>(-s);
                a.power[b][s] = static_cast<int16_t>(10 * b);
                a.range[b][s] = static_cast<int16_t>(1000 + s);
            }
        }
        numArrays = std::max(numArrays, k + 1);
        return a;
    }
    TempFolder tmp_;
};

TEST(PartnerArrayFolder, TheThreeRuleGroupsApplyInTurnAndTheFirstMatchOfEachWins) {
    struct Case {
        const char* folder;
        const char* partner;
    };
    // Numbered arrays step on by one, and array06 wraps to array01. The five-digit names are not
    // symmetric pairs: 11001 gives 11004, but 11004 gives 11003. A name with array_1 or array_2 is
    // replaced as a whole, losing the x_ in front, and the host that belongs to the new number is
    // appended. A name that fits no rule comes back unchanged.
    const Case cases[] = {
        {"array03", "array04"},
        {"array06", "array01"},
        {"11003", "11004"},
        {"11004", "11003"},
        {"11001", "11004"},
        {"11002", "11003"},
        {"array_1", "array_2_hostB"},
        {"x_array_2", "array_1_hostA"},
        {"room", "room"},
        {"array01", "array02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartnerArrayFolder(c.folder, "hostA", "hostB"), c.partner) << c.folder;
    // Empty host names leave the bare prefixes.
    EXPECT_EQ(PartnerArrayFolder("array_1", "", ""), "array_2_");
    EXPECT_EQ(PartnerArrayFolder("array_2", "", ""), "array_1_");
}

TEST(PartnerArrayFolder, TheDialogKeepsTheDayFolderAndTheMinuteOfADatedName) {
    const PartnerProposal day =
        ProposePartnerFile("/data/my rec.é/array03/20240102/20240102-101530-123-c01.wav", "", "");
    EXPECT_EQ(day.folder, "/data/my rec.é/array04/20240102/");
    // Seconds and milliseconds become a star, so a partner file begun at another second of 10:15
    // still matches, while the channel stays fixed.
    EXPECT_EQ(day.fileName, "20240102-1015*-c01*");

    const PartnerProposal plain =
        ProposePartnerFile("/data/11004/20240102-101530-123-c01.raw", "", "");
    EXPECT_EQ(plain.folder, "/data/11003/");

    // Without a date in front there is no minute to keep, so just the channel part remains in the
    // pattern.
    const PartnerProposal shortName = ProposePartnerFile("/data/array06/a-c01.wav", "", "");
    EXPECT_EQ(shortName.folder, "/data/array01/");
    EXPECT_EQ(shortName.fileName, "*-c01*");
}

TEST_F(ArrayOpen, OneRecordPerBlockArrayAndSourceInBlockOrder) {
    LoadResults(0, 11, {1, 0, 2, 1});
    LoadResults(1, 12, {1, 1});  // fewer blocks: only those it has are used
    AudioTracker& tracker = *myAudioTracker;
    tracker.dataStartTime = 1700000000.25;

    // Records run by block, then array, then source. Array 0 gives 1 + 0 + 2 + 1 and array 1 gives
    // 1 + 1, which makes 6.
    EXPECT_EQ(BuildSoundLocRecords(tracker, 16000.0, false), 6);
    ASSERT_EQ(tracker.numSoundLocRecords, 6);
    // Both tables keep ten entries beyond the records in use: 6 + 10 = 16.
    EXPECT_EQ(tracker.soundLocRecords.size(), 16u);
    EXPECT_EQ(tracker.rayResults.size(), 16u);

    struct Expected {
        int sensor, packet, source, azimuth, ms;
    };
    // Block b starts b / 16 s after the start: 250, 312, 375, 437 ms.
    const Expected expected[] = {{11, 0, 0, 0, 250},    {12, 0, 0, 0, 250},
                                 {12, 10, 0, 100, 312}, {11, 20, 0, 200, 375},
                                 {11, 20, 1, 201, 375}, {11, 30, 0, 300, 437}};
    for (int i = 0; i < 6; ++i) {
        const SoundLocRecord& r = tracker.soundLocRecords[i];
        EXPECT_EQ(r.sensorId, expected[i].sensor) << i;
        EXPECT_EQ(r.seconds, 1700000000) << i;
        // Milliseconds are cut, not rounded: block 1 starts at 312.5 ms and gives 312. These
        // sixteenths of a second are exact in a double, so the cut is stable.
        EXPECT_EQ(r.ms, expected[i].ms) << i;
        // The packet index advances by ten per block. The planted power is also 10 b, which lets
        // the same column serve for the response below.
        EXPECT_EQ(r.packetIndex, expected[i].packet) << i;
        EXPECT_EQ(r.sourceIndex, expected[i].source) << i;
        EXPECT_EQ(r.azimuth, expected[i].azimuth) << i;
        EXPECT_EQ(r.elevation, -expected[i].source) << i;
        EXPECT_EQ(r.response, expected[i].packet) << i;
        EXPECT_EQ(r.range, 1000 + expected[i].source) << i;
        EXPECT_EQ(r.delay, -1) << i;
    }
}

TEST_F(ArrayOpen, AppendingKeepsTheRecordsAndGrowsTheTableWithoutOverflow) {
    LoadResults(0, 5, {3, 3, 3, 3});
    AudioTracker& tracker = *myAudioTracker;
    tracker.soundLocRecords.assign(1, SoundLocRecord{});  // far below what is built
    tracker.numSoundLocRecords = 0;
    EXPECT_EQ(BuildSoundLocRecords(tracker, 16000.0, false), 12);
    // The build gives record 0 the source index 0, so this mark shows whether the append leaves
    // old records alone.
    tracker.soundLocRecords[0].sourceIndex = 77;

    EXPECT_EQ(BuildSoundLocRecords(tracker, 16000.0, true), 12);
    EXPECT_EQ(tracker.numSoundLocRecords, 24);
    EXPECT_GE(tracker.soundLocRecords.size(), 34u);
    EXPECT_EQ(tracker.soundLocRecords[0].sourceIndex, 77);
    // The appended records begin at 12 with block 0 again and end with block 3, hence packet 30.
    EXPECT_EQ(tracker.soundLocRecords[12].packetIndex, 0);
    EXPECT_EQ(tracker.soundLocRecords[23].packetIndex, 30);

    // A fresh build starts the table again.
    EXPECT_EQ(BuildSoundLocRecords(tracker, 16000.0, false), 12);
    EXPECT_EQ(tracker.numSoundLocRecords, 12);
}

TEST_F(ArrayOpen, ReleaseLetsEveryArrayGoTheLastFirst) {
    LoadResults(0, 1, {1, 1});
    LoadResults(1, 2, {1, 1, 1});
    CaptureStdout();
    ReleaseMicArrays();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(numArrays, 0);
    // The printed lengths reveal the order: array 1 has three blocks and prints 3000, array 0 has
    // two and prints 2000.
    const size_t second = out.find("nstotal = 3000;");
    const size_t first = out.find("nstotal = 2000;");
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(second, first);
    for (int a = 0; a < 2; ++a) {
        EXPECT_TRUE(myMicArray[a].sourceCount.empty());
        CaptureStdout();
        // -1 tells that nothing was left to delete. The capture must be collected before the next
        // pass, since GoogleTest allows one stdout capture at a time.
        EXPECT_EQ(myMicArray[a].DeleteSoundLocParams(), -1);
        GetCapturedStdout();
    }
}

TEST_F(ArrayOpen, RoomFilesOfTheRecordingWinOverTheProgramsAndMissingOnesFallBack) {
    // The room corners and planes are globals that this fixture does not reset, so the test sets
    // them here and restores them at the end.
    SetDefaultRoomGeometry();
    numReflectorPlanes = 0;
    const std::string record = tmp_ / "rec ording.d/";
    const std::string program = tmp_ / "prögram/";
    tmp_.Write("rec ording.d/config/roomgeometry.txt", "-1 -2 0\n-1 2 0\n1 2 3\n1 -2 0\n");
    // A corner of -9 would show that the program's room file was taken. The reflector file exists
    // in the program folder alone, so its one plane proves the fallback.
    tmp_.Write("prögram/config/roomgeometry.txt", "-9 -9 0\n-9 9 0\n9 9 9\n9 -9 0\n");
    tmp_.Write("prögram/config/reflectorplanes.txt", "0 0 0\n1000 0 0\n1000 0 1000\n0 0 1000\n");
    EXPECT_EQ(ReadArrayRoomFiles(record, program), 2);
    EXPECT_EQ(roomX[0], -1);
    EXPECT_EQ(roomZ[2], 3);
    EXPECT_EQ(numReflectorPlanes, 1);
    SetDefaultRoomGeometry();
    numReflectorPlanes = 0;
}

TEST_F(ArrayOpen, SpeechActivitySettingsFallBackToTheProgramFolder) {
    const std::string record = tmp_ / "rec/";
    const std::string program = tmp_ / "prog/";
    // Neither folder has the file yet, so the result is -1. A file with nothing but a comment is
    // enough for 0.
    EXPECT_EQ(ReadArraySpeechActivity(*myAudioTracker, record, program), -1);
    tmp_.Write("prog/config/config-multiarrayspeechactivity.txt", "# none\n");
    EXPECT_EQ(ReadArraySpeechActivity(*myAudioTracker, record, program), 0);
}

}  // namespace
}  // namespace kelvora
