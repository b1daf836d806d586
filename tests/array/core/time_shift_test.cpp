/*
 * Checks the time shifts kept in small text files beside the recordings. For arrays,
 * ReadArrayTimeShift turns seconds into samples, ApplyArrayTimeShift moves the signals and block
 * results and adds to the array's shift, and WriteArrayTimeShift stores that shift in seconds;
 * ReadVideoTimeShift returns the whole number found in its file. These functions work on the
 * global arrays and records, so the fixture sets those up and takes them down around each test.
 * Tests that need an array call LoadArray first, which also sets numArrays to 1.
 */
#include "array/core/time_shift.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/array_fixtures.h"
#include "array/core/mic_array.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

using testing::N;

class TimeShift : public ::testing::Test {
  protected:
    // Construct has to run before an element of myMicArray is used. The record's rate, folder and
    // base name are set here because the shift functions take them from the globals.
    void SetUp() override {
        myMicArray.Construct();
        FeatExtr& rec = myFeatExtr[0];
        rec.sampfreq = 16000.0f;
        rec.nstotal = 0;
        rec.timeShift = 0;
        rec.wavDir = tmp_.Path();
        rec.wavBase = "20240102-101500-000";
        numArrays = 0;
        curArray = 0;
    }
    void TearDown() override {
        // The count goes to zero before the arrays are destroyed, so it does not announce arrays
        // that are gone.
        numArrays = 0;
        myMicArray.Destroy();
    }

    // Array 0 of two sensors, 8000 samples of value i + 1, 1600-sample
    // blocks whose results carry the block number.
    MicArray& LoadArray() {
        MicArray& a = myMicArray[0];
        a.folder = tmp_.Path();
        a.baseName = "20240102-101500-000-array1";
        a.nstotal = 8000;
        a.BLOCK_LENGTH = 1600;
        a.N_SENSORS = 2;
        // One channel more than the sensors, which lets the tests see that a shift leaves the
        // extra channel alone.
        a.N_arraysignals = 3;
        a.arraysetup.Ndir = 4;
        a.signals.assign(3, std::vector<int16_t>(8000));
        for (auto& channel : a.signals)
            for (int i = 0; i < 8000; ++i) channel[i] = static_cast<int16_t>(i + 1);
        // 8000 / 1600 = 5 whole blocks and one further entry, the same rule as in the allocation
        // of the results.
        const int nb = 6;
        a.azimuth.assign(nb, {0, 0});
        a.elevation.assign(nb, {0, 0});
        a.range.assign(nb, {0, 0});
        a.power.assign(nb, {0, 0});
        a.musicRows.assign(nb, std::vector<int16_t>(4));
        a.sourceCount.assign(nb, 0);
        a.blockSourceCount.assign(nb, 0);
        for (int b = 0; b < nb; ++b) {
            a.azimuth[b] = {static_cast<int16_t>(b + 1), static_cast<int16_t>(b + 1)};
            a.power[b] = {static_cast<int16_t>(100 * (b + 1)), 0};
            a.musicRows[b].assign(4, static_cast<int16_t>(b + 1));
            a.sourceCount[b] = b + 1;
            a.blockSourceCount[b] = static_cast<int16_t>(b + 1);
        }
        FeatExtr& rec = myFeatExtr[0];
        rec.nstotal = 8000;
        ResizeSignalBuffers(rec, 8000);
        // A nonzero filling, so a later 0 shows that applying a shift cleared the second channel.
        for (auto& s : rec.samples2) s = 7;
        numArrays = 1;
        return a;
    }

    TempFolder tmp_;
};

TEST_F(TimeShift, ReadsSecondsIntoSamplesWithTheSmallAddition) {
    LoadArray();
    // The addition is 0.00001 s, or 0.16 samples at 16000 Hz. "0.25" becomes 0.25001 x 16000 =
    // 4000.16 and is cut to 4000; "-0.5" becomes -7999.84 and is cut to -7999.
    const struct {
        const char* text;
        int samples;
    } cases[] = {
        {"0.1", 1600},        // 0.1 lies just below; the addition keeps 1600
        {"-0.5", -7999},      // -0.49999 s truncates toward zero
        {"  0.25\n9", 4000},  // the first word counts
        {"abc", 0},
    };
    for (const auto& c : cases) {
        tmp_.Write("20240102-101500-000-array1-shift.txt", c.text);
        EXPECT_EQ(ReadArrayTimeShift(0), c.samples) << c.text;
    }
}

TEST_F(TimeShift, FallsBackToTheFirstFileOfTheHourInNameOrder) {
    LoadArray();
    // "20240102-101500-000-array1" less 8 characters is "20240102-101500-000-".
    tmp_.Write("20240102-101500-000-b-shift.txt", "0.2");
    // Written after the "b" file but sorted before it, so its 0.1 s, or 1600 samples, must win.
    tmp_.Write("20240102-101500-000-a-shift.txt", "0.1");
    tmp_.Write("20240102-101400-000-a-shift.txt", "0.3");  // another stem
    EXPECT_EQ(ReadArrayTimeShift(0), 1600);
    // The array's own file goes before the fallback: 0.05 s x 16000 = 800.
    tmp_.Write("20240102-101500-000-array1-shift.txt", "0.05");
    EXPECT_EQ(ReadArrayTimeShift(0), 800);
}

TEST_F(TimeShift, NothingFoundIsNoShift) {
    LoadArray();
    // A missing file gives the same 0 as a stored shift of zero, so the caller cannot tell them
    // apart.
    EXPECT_EQ(ReadArrayTimeShift(0), 0);
}

TEST_F(TimeShift, NegativeShiftMovesSamplesAndWholeBlocks) {
    MicArray& a = LoadArray();
    ASSERT_EQ(ApplyArrayTimeShift(-2400, 0), 0);
    EXPECT_EQ(a.timeShift, -2400);
    // Samples move 2400 earlier; the last 2400 become 0; extra channels stay.
    EXPECT_EQ(a.signals[0][0], 2401);
    // Sample i now holds the former sample i + 2400, so the last one filled is 8000 - 2400 - 1 =
    // 5599.
    EXPECT_EQ(a.signals[1][5599], 8000);
    EXPECT_EQ(a.signals[0][5600], 0);
    EXPECT_EQ(a.signals[2][0], 1);
    // -2400 / 1600 truncates to one block over the 5 whole blocks.
    EXPECT_EQ(a.azimuth[0][0], 2);
    // Block 3 takes over the results of block 4, whose source count was 5.
    EXPECT_EQ(a.sourceCount[3], 5);
    // The block left free at the end is emptied: N for the angles and the range, 0 for powers,
    // spectrum rows and counts.
    EXPECT_EQ(a.azimuth[4][1], N);
    EXPECT_EQ(a.elevation[4][0], N);
    EXPECT_EQ(a.range[4][0], N);
    EXPECT_EQ(a.power[4][0], 0);
    EXPECT_EQ(a.musicRows[4][3], 0);
    EXPECT_EQ(a.sourceCount[4], 0);
    EXPECT_EQ(a.blockSourceCount[4], 0);
    EXPECT_EQ(a.azimuth[5][0], 6);  // the partial block beyond nb is not moved
    // The first record shows the shifted first channel without a second one.
    EXPECT_EQ(myFeatExtr[0].samples[0], 2401);
    EXPECT_EQ(myFeatExtr[0].samples2[0], 0);
}

TEST_F(TimeShift, PositiveShiftDelays) {
    MicArray& a = LoadArray();
    // 3200 / 1600 moves the results by exactly two blocks, so blocks 0 and 1 are emptied and the
    // former block 0 lands in block 2.
    ApplyArrayTimeShift(3200, 0);
    EXPECT_EQ(a.signals[0][3199], 0);
    EXPECT_EQ(a.signals[0][3200], 1);
    EXPECT_EQ(a.azimuth[0][0], N);
    EXPECT_EQ(a.azimuth[1][0], N);
    EXPECT_EQ(a.azimuth[2][0], 1);
    EXPECT_EQ(a.musicRows[2][0], 1);
    ApplyArrayTimeShift(-1000, 0);
    // Shifts add up over the calls: 3200 - 1000 = 2200.
    EXPECT_EQ(a.timeShift, 2200);
}

TEST_F(TimeShift, ApplyWithoutArraysRefuses) {
    // LoadArray was not called, so numArrays is still 0.
    EXPECT_EQ(ApplyArrayTimeShift(100, 0), -1);
}

TEST_F(TimeShift, WritesFourDecimalsOfTheArraysShift) {
    MicArray& a = LoadArray();
    a.timeShift = 1600;
    ASSERT_EQ(WriteArrayTimeShift(), 0);
    // 1600 samples / 16000 Hz = 0.1 s, written with four decimals and no line end.
    EXPECT_EQ(TempFolder::Read(tmp_ / "20240102-101500-000-array1-shift.txt"), "0.1000");
    a.timeShift = -2400;
    WriteArrayTimeShift();
    EXPECT_EQ(ReadArrayTimeShift(0), -2399);  // -0.15 + 0.00001 truncates toward zero
    // Without arrays the first record's shift goes beside its recording.
    numArrays = 0;
    // With numArrays at 0 the file name is built from the record's folder and base name, and 800 /
    // 16000 gives 0.05 s.
    myFeatExtr[0].timeShift = 800;
    ASSERT_EQ(WriteArrayTimeShift(), 0);
    EXPECT_EQ(TempFolder::Read(tmp_ / "20240102-101500-000-shift.txt"), "0.0500");
    // A folder that cannot take the file.
    myFeatExtr[0].wavDir = tmp_ / "missing/";
    EXPECT_EQ(WriteArrayTimeShift(), -1);
}

TEST_F(TimeShift, VideoShiftFilesInTheirOrder) {
    const std::string video = tmp_ / "20240102-101520-123.avi";
    EXPECT_EQ(ReadVideoTimeShift(video), 0);
    // Written from the last tried to the first: each newer one wins.
    const struct {
        const char* file;
        const char* value;
    } order[] = {
        {"20240102-shift.txt", "8"},
        {"20240102-10-shift.txt", "11"},
        {"20240102-101520-shift.txt", "15"},
        {"20240102-101520-123-shift.txt", "19"},
        {"shift.txt", "1"},
    };
    // Earlier files stay in the folder, so each pass proves that the file just written goes before
    // all those already there. "shift.txt" comes first, then the full name, then the name without
    // its last field, the date with the hour, and the date alone.
    for (const auto& o : order) {
        tmp_.Write(o.file, o.value);
        EXPECT_EQ(ReadVideoTimeShift(video), std::stoi(o.value)) << o.file;
    }
    // An undated name only has the folder's and its own file.
    const std::string plain = tmp_ / "camera.avi";
    // The dated files are still there but do not match this name, so "shift.txt" with its 1 is
    // what counts.
    EXPECT_EQ(ReadVideoTimeShift(plain), 1);
    std::filesystem::remove(tmp_ / "shift.txt");
    EXPECT_EQ(ReadVideoTimeShift(plain), 0);
    tmp_.Write("camera-shift.txt", "-250 ms");
    // Reading stops after the leading whole number, so the unit behind it is ignored. The value is
    // returned unscaled, unlike the seconds in the array files.
    EXPECT_EQ(ReadVideoTimeShift(plain), -250);
}

}  // namespace
}  // namespace kelvora
