/*
 * Follows the localization state of one array from set-up to release. InitSoundLoc builds the
 * direction grid, the finer meshes and the candidate distances; AllocSoundLocResults then sizes
 * the block results, signal buffers and neighbour table from the sample, channel and block counts.
 * DeleteSoundLocParams frees those results but keeps the grids, which FinalizeSoundLoc empties
 * afterwards. A test therefore sets the sample count between Init and the allocation, and some
 * tests skip Init to reach the refusals.
 */
#include "array/core/soundloc_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "array/array_fixtures.h"
#include "array/core/mic_array.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// A recording folder whose settings name an 8-sensor ring of radius 0.1 m; the
// other settings are the defaults.
class SoundLocState : public ::testing::Test {
  protected:
    // Only writes the files and creates the array. Initialization is left to the tests because
    // some need an array that has no grid yet.
    void SetUp() override {
        tmp_.Write("rec/config/ring8.txt", kelvora::testing::RingGeometryText("ring8", 8, 0.1));
        tmp_.Write("rec/config/config-soundlocalization.txt",
                   kelvora::testing::SettingsText({{"[sensor geometry]", "ring8.txt"}}));
        array_ = std::make_unique<MicArray>();
    }

    // Runs InitSoundLoc and returns what it printed on standard output.
    std::string Init() {
        CaptureStdout();
        CaptureStderr();
        // The argument is the recording folder; the settings are found in its config subfolder,
        // and the geometry file they name lies beside them.
        array_->InitSoundLoc(tmp_ / "rec");
        GetCapturedStderr();
        return GetCapturedStdout();
    }

    TempFolder tmp_;
    std::unique_ptr<MicArray> array_;
};

TEST_F(SoundLocState, InitBuildsTheGridTheMeshesAndTheCandidateDistances) {
    MicArray& a = *array_;
    const std::string out = Init();
    EXPECT_THAT(
        out,
        HasSubstr(
            "initialized localization processing: sensorgeometry.Nsensor=8;arraysetup.Ndir=4739;"
            "N_SENSORS=8,arrayfine.Ndir=42,arrayfinerange.Ndir=50,arrayfine2.Ndir=30,"
            "arrayfine3.Ndir=25.\n"));
    EXPECT_EQ(a.locMode, 1);
    for (const ArraySetup* mesh : {&a.arrayfine, &a.arrayfine2, &a.arrayfine3, &a.arrayfinerange}) {
        // A mesh holds one matrix per direction, with a row per sensor and a column per frequency
        // bin.
        ASSERT_EQ(static_cast<int>(mesh->A.size()), mesh->Ndir);
        EXPECT_EQ(mesh->A.back().rows, 8);
        EXPECT_EQ(mesh->A.back().cols, 33);
    }
    // The first azimuth of the fine mesh is 0.5 - 3 = -2.5 degrees, about -0.0436 in radians.
    EXPECT_NEAR(a.arrayfine.angles[0][0],
                0.5 * std::numbers::pi / 180.0 - 3.0 * std::numbers::pi / 180.0, 1e-6);
    ASSERT_EQ(a.numRanges, 50);
    ASSERT_EQ(a.ranges.size(), 50u);
    // The candidate distances run from 0.1 to 5.0 in steps of 0.1.
    for (int r = 0; r < 50; ++r) EXPECT_NEAR(a.ranges[r], 0.1 * (r + 1), 1e-6);
    // The entries of the range mesh differ in distance only, so both of their angles stay zero.
    for (const auto& angles : a.arrayfinerange.angles)
        EXPECT_TRUE(std::all_of(angles.begin(), angles.end(), [](double v) { return v == 0.0; }));
}

TEST_F(SoundLocState, ResultsAreSizedPerBlockAndEmpty) {
    MicArray& a = *array_;
    Init();
    // With blocks of 1600 samples this gives 16000 / 1600 = 10 whole blocks, and one more entry is
    // kept, hence the 11 below.
    a.nstotal = 16000;
    a.N_arraysignals = 8;
    ASSERT_EQ(a.AllocSoundLocResults(), 0);
    ASSERT_EQ(a.azimuth.size(), 11u);
    for (size_t b = 0; b < 11; ++b) {
        // Angles and distances start at -10000, which marks an empty slot because 0 is a valid
        // angle; powers and counts start at 0.
        for (const auto* rows : {&a.azimuth, &a.elevation, &a.range})
            EXPECT_EQ((*rows)[b], std::vector<int16_t>(8, -10000));
        EXPECT_EQ(a.power[b], std::vector<int16_t>(8, 0));
        // Each block has one value per direction of the grid, so the row length follows
        // arraysetup.Ndir.
        EXPECT_EQ(a.musicRows[b], std::vector<int16_t>(4739, 0));
    }
    EXPECT_EQ(a.sourceCount, std::vector<int>(11, 0));
    EXPECT_EQ(a.blockSourceCount, std::vector<int16_t>(11, 0));
    ASSERT_EQ(a.signals.size(), 8u);
    EXPECT_EQ(a.signals[7].size(), 16000u);
    EXPECT_TRUE(a.extraPower.empty() && a.extraThreshold.empty());
    ASSERT_EQ(a.neighbourCount.size(), 4739u);
}

TEST_F(SoundLocState, ChannelsBeyondTheSensorsGetExtraPowerArrays) {
    MicArray& a = *array_;
    Init();
    a.nstotal = 16000;
    // 12 channels less 8 sensors leave 4 extra ones. Each gets a power value per block, while the
    // signal buffers cover all 12.
    a.N_arraysignals = 12;
    ASSERT_EQ(a.AllocSoundLocResults(), 0);
    EXPECT_EQ(a.signals.size(), 12u);
    ASSERT_EQ(a.extraPower.size(), 4u);
    for (const auto& p : a.extraPower) EXPECT_EQ(p, std::vector<int16_t>(11, 0));
    EXPECT_EQ(a.extraThreshold.size(), 4u);
}

TEST_F(SoundLocState, NeighboursLieWithinThreeDegreesAcrossTheZeroAzimuth) {
    MicArray& a = *array_;
    Init();
    // One block is enough here, since the neighbours depend on the grid and not on the signal.
    a.nstotal = 1600;
    ASSERT_EQ(a.AllocSoundLocResults(), 0);
    // Direction 0 (azimuth 1, elevation 5): azimuth 3 and 359 on its ring, azimuth
    // 0 and 2.01 on the ring at 7 degrees; the ring at 9 degrees is 4 degrees away.
    ASSERT_EQ(a.neighbourCount[0], 4);
    // The ring at 5 degrees holds indices 0 to 179, so 179 is azimuth 359 and 180 opens the ring
    // at 7 degrees. Azimuth 0 on that ring is 1 degree across and 2 up, about 2.2 degrees away. A
    // direction is not listed as its own neighbour.
    EXPECT_EQ(std::vector<int>(a.neighbours[0].begin(), a.neighbours[0].begin() + 4),
              (std::vector<int>{1, 179, 180, 181}));
    // The relation is symmetric.
    const int n = a.arraysetup.Ndir;
    // A full table of n x n flags, about 22 million bytes for 4739 directions, makes each reverse
    // lookup a single access.
    std::vector<std::vector<char>> linked(n, std::vector<char>(n, 0));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < a.neighbourCount[i]; ++c) linked[i][a.neighbours[i][c]] = 1;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < a.neighbourCount[i]; ++c)
            ASSERT_TRUE(linked[a.neighbours[i][c]][i]) << i;
}

TEST(Neighbours, TheThirtySecondNeighbourEndsTheTable) {
    // All directions coincide, so each has ndir - 1 neighbours. With 32 directions that is 31 and
    // the search succeeds; with 33 it is 32, which ends it with -1.
    for (int ndir : {32, 33}) {
        ArraySetup grid;
        grid.Ndir = ndir;
        grid.angles[0].assign(ndir, 0.5);
        grid.angles[1].assign(ndir, 0.1);
        std::vector<NeighbourList> neighbours;
        std::vector<int16_t> counts;
        EXPECT_EQ(FindNeighbours(grid, neighbours, counts), ndir == 32 ? 0 : -1);
        // The count of the first direction is filled in even when the search fails, and it does
        // not go beyond kMaxNeighbours.
        EXPECT_EQ(counts[0], ndir - 1 < kMaxNeighbours ? ndir - 1 : kMaxNeighbours);
    }
}

TEST_F(SoundLocState, ADenseGridIsRefusedBeforeTheSpectrogramAndSignalsExist) {
    MicArray& a = *array_;
    const float az[2] = {0.0f, 360.0f};
    const float el[2] = {0.0f, 10.0f};
    // Half a degree is too fine for the neighbour table: even at the lower edge, where only half
    // of the 3 degree circle holds directions, there are roughly pi x 9 / 0.25 / 2 = 57 of them.
    MakeDirectionGrid(0.5f, a.arraysetup, az, el);
    a.N_SENSORS = 8;
    a.nstotal = 16000;
    a.N_arraysignals = 8;
    EXPECT_EQ(a.AllocSoundLocResults(), -1);
    EXPECT_TRUE(a.musicRows.empty());
    EXPECT_TRUE(a.sourceCount.empty());
    EXPECT_TRUE(a.signals.empty());
    CaptureStdout();
    // Release has to work after a failed allocation too, when only part of the results may have
    // been sized.
    EXPECT_EQ(a.DeleteSoundLocParams(), 0);
    a.FinalizeSoundLoc();
    GetCapturedStdout();
    EXPECT_TRUE(a.azimuth.empty() && a.neighbours.empty());
}

TEST_F(SoundLocState, NothingIsSizedOrFreedWithoutSamplesOrBlocks) {
    MicArray& a = *array_;
    a.nstotal = 0;
    // Gives the release something it could free, so the size check below shows that it left the
    // signals alone.
    a.signals.assign(2, std::vector<int16_t>(10, 1));
    CaptureStdout();
    // Without samples the opening line is printed but not the closing one, and -1 is returned.
    EXPECT_EQ(a.DeleteSoundLocParams(), -1);
    EXPECT_EQ(GetCapturedStdout(),
              "start deleting soundloc parameters: nstotal = 0; BLOCK_LENGTH = 1600; "
              "N_SENSORS = 0; N_arraysignals = 0;\n");
    EXPECT_EQ(a.signals.size(), 2u);
    a.nstotal = 100;
    // The number of blocks is the sample count divided by this length, so a length of 0 has to be
    // refused before the division.
    a.BLOCK_LENGTH = 0;
    CaptureStdout();
    EXPECT_EQ(a.DeleteSoundLocParams(), -1);
    GetCapturedStdout();
    CaptureStderr();
    EXPECT_EQ(a.AllocSoundLocResults(), -1);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("BLOCK_LENGTH = 0"));
}

TEST_F(SoundLocState, ReleaseEmptiesEverythingAndTheArrayCanBeReopened) {
    MicArray& a = *array_;
    // The second round shows that a released array can be initialized and allocated again with the
    // same results.
    for (int round = 0; round < 2; ++round) {
        Init();
        a.nstotal = 32000;
        // One channel more than the sensors, so the extra power arrays are filled and their
        // release is tested as well.
        a.N_arraysignals = 9;
        ASSERT_EQ(a.AllocSoundLocResults(), 0);
        EXPECT_EQ(a.musicRows.size(), 21u);
        CaptureStdout();
        ASSERT_EQ(a.DeleteSoundLocParams(), 0);
        EXPECT_EQ(GetCapturedStdout(),
                  "start deleting soundloc parameters: nstotal = 32000; BLOCK_LENGTH = 1600; "
                  "N_SENSORS = 8; N_arraysignals = 9;\nfinished deleting soundloc parameters\n");
        EXPECT_TRUE(a.signals.empty() && a.extraPower.empty() && a.extraThreshold.empty());
        EXPECT_TRUE(a.azimuth.empty() && a.elevation.empty() && a.range.empty() && a.power.empty());
        EXPECT_TRUE(a.musicRows.empty() && a.sourceCount.empty() && a.blockSourceCount.empty());
        EXPECT_TRUE(a.neighbours.empty() && a.neighbourCount.empty());
        // Freeing the results leaves the direction grid in place; only FinalizeSoundLoc below
        // empties it.
        EXPECT_EQ(a.arraysetup.Ndir, 4739);

        CaptureStdout();
        a.FinalizeSoundLoc();
        // The sizes printed are those from before the release, so the message has to be written
        // before the grids are cleared.
        EXPECT_EQ(
            GetCapturedStdout(),
            "finalizing localization processing: "
            "sensorgeometry.Nsensor=8;arraysetup.Ndir=4739;N_SENSORS=8,"
            "arrayfine.Ndir=42,arrayfinerange.Ndir=50,arrayfine2.Ndir=30,arrayfine3.Ndir=25.\n"
            "finished finalizing localization processing.\n");
        for (const ArraySetup* g :
             {&a.arraysetup, &a.arrayfine, &a.arrayfine2, &a.arrayfine3, &a.arrayfinerange}) {
            EXPECT_EQ(g->Ndir, 0);
            EXPECT_TRUE(g->A.empty() && g->angles[0].empty() && g->angles[1].empty());
        }
        EXPECT_EQ(a.numRanges, 0);
        EXPECT_TRUE(a.ranges.empty());
    }
}

TEST_F(SoundLocState, ASecondInitWithoutReleaseReplacesTheGrids) {
    MicArray& a = *array_;
    Init();
    // If the second call appended to the grids instead of replacing them, the sizes would double,
    // for example to 9478 and 84.
    Init();
    EXPECT_EQ(static_cast<int>(a.arraysetup.A.size()), 4739);
    EXPECT_EQ(static_cast<int>(a.arrayfine.A.size()), 42);
    EXPECT_EQ(static_cast<int>(a.arrayfinerange.A.size()), 50);
}

}  // namespace
}  // namespace kelvora
