/*
 * Checks how two text files beside a recording fill a MicArray: source counts per block, and
 * reference azimuth and elevation tracks per source. The fixture builds a fresh 11-block array for
 * every test; the test writes a small text into a temporary folder, runs a reader and compares the
 * per-block values, where N marks a block that no reference covers. The last test enters through
 * ReadSourceSideFiles, which derives both paths from the parameter folder and the array's base
 * name.
 */
#include "array/files/source_side_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "array/array_fixtures.h"
#include "array/core/mic_array.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

using testing::N;

// One second of recording in blocks of 1600 samples: blocks 0 .. 10, B = 10.
class SourceSideFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        a_ = std::make_unique<MicArray>();
        a_->baseName = "rec 1";
        a_->nstotal = 16000;
        a_->BLOCK_LENGTH = 1600;
        a_->blockSourceCount.assign(11, 0);
    }
    TempFolder tmp_;
    std::unique_ptr<MicArray> a_;
};

TEST_F(SourceSideFiles, BlockCountsAreReadUpToTheLastWholeBlockAndTheFirstNonNumber) {
    // CRLF, a blank line, spaces and a tab all just separate numbers. The x ends the reading, so
    // the 9 behind it is not stored.
    ASSERT_EQ(ReadBlockSourceCounts(*a_, tmp_.Write("a.txt", "2 3\r\n1\n\n 0\t4 x 9\n")), 0);
    EXPECT_EQ(a_->blockSourceCount, (std::vector<int16_t>{2, 3, 1, 0, 4, 0, 0, 0, 0, 0, 0}));
    // More numbers than the ten whole blocks (16000 / 1600): the surplus is dropped and entry 10
    // stays 0.
    ASSERT_EQ(ReadBlockSourceCounts(*a_, tmp_.Write("b.txt", "1 1 1 1 1 1 1 1 1 1 1 1 1\n")), 0);
    EXPECT_EQ(a_->blockSourceCount, (std::vector<int16_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(ReadBlockSourceCounts(*a_, tmp_ / "missing.txt"), -1);
}

TEST_F(SourceSideFiles, ReferenceLinesFillRunsAndRampsPerSource) {
    const std::string text =
        "2 7\n"
        "1 100 200 2 4\n"    // blocks 2..4
        "1 160 260 7 8\n"    // ramp from block 4 to 7, then 7..8
        "1 300 400 -1 10\n"  // end cut to block 9; ramp from the previous start block 7
        "3 1 1 0 5\n"        // no such source
        "0 1 1 0 5\n"
        "2 50 60 3 3\n"    // a new source: nothing before it
        "2 70 80 6 -1\n"   // a start without end: constant from the previous end block 3
        "2 90 100 9 20\n"  // the previous line has no end: no ramp
        "2 5 5\n";         // not five numbers
    ASSERT_EQ(ReadSourceLocInfo(*a_, tmp_.Write("info.txt", text)), 0);
    EXPECT_EQ(a_->numRefSources, 2);
    ASSERT_EQ(a_->refAzimuth.size(), 2u);
    // The first ramp climbs from 100 at block 4 to 160 at block 7, 20 a block. The next runs from
    // 160 at block 7 to 300 at block 9, so 230 replaces the 160 that the run 7..8 had put in block
    // 8.
    EXPECT_EQ(a_->refAzimuth[0],
              (std::vector<int16_t>{N, N, 100, 100, 100, 120, 140, 160, 230, 300, N}));
    EXPECT_EQ(a_->refElevation[0],
              (std::vector<int16_t>{N, N, 200, 200, 200, 220, 240, 260, 330, 400, N}));
    // The 70 of the open-ended line also replaces the 50 at block 3. End block 20 is cut to 9.
    EXPECT_EQ(a_->refAzimuth[1], (std::vector<int16_t>{N, N, N, 70, 70, 70, 70, N, N, 90, N}));
    EXPECT_EQ(a_->refElevation[1], (std::vector<int16_t>{N, N, N, 80, 80, 80, 80, N, N, 100, N}));
}

TEST_F(SourceSideFiles, RampsTruncateTowardsZero) {
    // The ramp to -10 over three blocks passes -3.33 and -6.67; rounding down would give -4 and -7
    // instead of -3 and -6.
    ASSERT_EQ(ReadSourceLocInfo(*a_, tmp_.Write("i.txt", "1 0\n1 0 0 0 0\n1 -10 10 -1 3\n")), 0);
    EXPECT_EQ(a_->refAzimuth[0], (std::vector<int16_t>{0, -3, -6, -10, N, N, N, N, N, N, N}));
    EXPECT_EQ(a_->refElevation[0], (std::vector<int16_t>{0, 3, 6, 10, N, N, N, N, N, N, N}));
}

TEST_F(SourceSideFiles, AnImplausibleSourceCountIsRefused) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadSourceLocInfo(*a_, tmp_.Write("i.txt", "100000000 0\n1 0 0 0 0\n")), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
    EXPECT_TRUE(a_->refAzimuth.empty());
    EXPECT_EQ(a_->numRefSources, 0);
}

TEST_F(SourceSideFiles, BothFilesAreFoundInTheSourceFolderOfTheParameterFolder) {
    // The space, the dot and the two-byte UTF-8 letter must pass through the path building
    // unchanged.
    const std::string param = tmp_ / "pa ram.\xc3\xa9/";
    tmp_.Write("pa ram.\xc3\xa9/soundloc/SOURCE/rec 1-source.txt", "3 2 1\n");
    tmp_.Write("pa ram.\xc3\xa9/soundloc/SOURCE/rec 1-sourcelocinfo.txt", "1 0\n1 -50 300 1 2\n");
    ReadSourceSideFiles(*a_, param);
    EXPECT_EQ(a_->soundlocDir, param + "soundloc/SOURCE/");
    EXPECT_EQ(a_->blockSourceCount[2], 1);
    ASSERT_EQ(a_->refAzimuth.size(), 1u);
    EXPECT_EQ(a_->refAzimuth[0][2], -50);
}

}  // namespace
}  // namespace kelvora
