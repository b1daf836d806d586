/*
 * Checks how directions heard by several microphone arrays become points in the room and ray
 * counts for people. The fixture builds the global arrays, gives them known poses and per-block
 * source directions through PlaceArray, and fills the person table through AddHuman.
 * TriangulateSoundSources reads those globals and leaves points in frameSources and head hits in
 * frameHumans.rays. Arrays and people must therefore be in place before the run.
 */
#include "array/core/triangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/array_fixtures.h"
#include "array/core/human_track.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"

namespace kelvora {
namespace {

using testing::N;
constexpr int kFrames = 100;  // one second
// The expected counts put ten frames to a block, a frame reading the blocks around frame / 10
// rounded: frame 45 reads 4, 5 and 6. Frame 99 rounds to 10, hence the eleventh row.
constexpr int kBlocks = 11;   // blocks 0 .. 10

struct Target {
    double x, y, z;  // mm
};

// Azimuth and elevation (0.1 degree) at which an array at `pos` turned by
// `turnZ` degrees about z sees `target`.
std::pair<int16_t, int16_t> LocalDirection(const Target& pos, double turnZ, const Target& target) {
    const double dx = target.x - pos.x, dy = target.y - pos.y, dz = target.z - pos.z;
    // The offset is turned back by the array's own rotation, hence the minus sign. For an array at
    // (3000, 0, 1500) turned by 90 degrees and a source at (1000, 1000, 1200), the offset (-2000,
    // 1000, -300) becomes (1000, 2000, -300): azimuth 634, elevation -76.
    const double c = std::cos(-turnZ * std::numbers::pi / 180.0),
                 s = std::sin(-turnZ * std::numbers::pi / 180.0);
    const double lx = c * dx - s * dy, ly = s * dx + c * dy;
    double az = std::atan2(ly, lx) * 1800.0 / std::numbers::pi;
    if (az < 0) az += 3600.0;
    const double el = std::atan2(dz, std::hypot(lx, ly)) * 1800.0 / std::numbers::pi;
    return {static_cast<int16_t>(std::lround(az)), static_cast<int16_t>(std::lround(el))};
}

class Triangulation : public ::testing::Test {
  protected:
    void SetUp() override {
        myMicArray.Construct();
        FeatExtr& rec = myFeatExtr[0];
        rec.frameshift = 160;
        rec.nstotal = kFrames * 160;
        SetDefaultRoomGeometry();
        frameHumans.Reset(0);
        frameHumans.frames = 0;
        numArrays = 0;
    }
    void TearDown() override {
        numArrays = 0;
        frameHumans.Reset(0);
        myMicArray.Destroy();
    }

    // Places array i and gives it, in every block, one source per direction.
    void PlaceArray(int i, const Target& pos, double turnZ,
                    const std::vector<std::pair<int16_t, int16_t>>& sources, int16_t power = 500) {
        MicArray& a = myMicArray[i];
        a.posX = static_cast<int>(pos.x);
        a.posY = static_cast<int>(pos.y);
        a.posZ = static_cast<int>(pos.z);
        a.rotZ = static_cast<float>(turnZ);
        const int n = static_cast<int>(sources.size());
        a.sourceCount.assign(kBlocks, n);
        a.azimuth.assign(kBlocks, std::vector<int16_t>(n));
        a.elevation.assign(kBlocks, std::vector<int16_t>(n));
        a.power.assign(kBlocks, std::vector<int16_t>(n, power));
        for (int b = 0; b < kBlocks; ++b) {
            for (int j = 0; j < n; ++j) {
                a.azimuth[b][j] = sources[j].first;
                a.elevation[b][j] = sources[j].second;
            }
        }
        // The count does not shrink, so placing array 1 again replaces it and keeps the others.
        // Indices must have no gaps, since a skipped array would still lie below the count.
        numArrays = std::max(numArrays, i + 1);
    }

    void AddHuman(int slot, int id, int x, int y, int z) {
        // The table is sized on first use, not per call, so that people added earlier stay in it.
        if (!frameHumans.HasData()) frameHumans.Reset(kFrames);
        for (int f = 0; f < kFrames; ++f) {
            frameHumans.id[slot][f] = id;
            frameHumans.x[slot][f] = x;
            frameHumans.y[slot][f] = y;
            frameHumans.z[slot][f] = z;
        }
    }
};

TEST_F(Triangulation, TwoArraysMeetAtTheSource) {
    const Target source{1000, 1000, 1200};
    const Target a{0, 0, 1000}, b{3000, 0, 1500};
    PlaceArray(0, a, 0.0, {LocalDirection(a, 0.0, source)}, 700);
    // The point's expected power of 500 is the sum of 700 and -200; a mean would be 250.
    PlaceArray(1, b, 90.0, {LocalDirection(b, 90.0, source)}, -200);
    ASSERT_EQ(TriangulateSoundSources(), 0);
    ASSERT_EQ(frameSources.count.size(), static_cast<size_t>(kFrames + 10));
    EXPECT_EQ(frameSources.count[0], 2);   // blocks 0 and 1
    EXPECT_EQ(frameSources.count[50], 3);  // blocks 4, 5 and 6
    EXPECT_EQ(frameSources.count[99], 2);  // blocks 9 and 10
    EXPECT_EQ(frameSources.count[100], 0);
    // Directions rounded to 0.1 degree move the rays by a few millimetres at these distances,
    // hence the tolerance.
    for (int f : {0, 37, 99}) {
        EXPECT_NEAR(frameSources.x[0][f], source.x, 50.0);
        EXPECT_NEAR(frameSources.y[0][f], source.y, 50.0);
        EXPECT_NEAR(frameSources.z[0][f], source.z, 50.0);
        EXPECT_EQ(frameSources.power[0][f], 500);
        EXPECT_LT(frameSources.lineDistance[0][f], 50);
        EXPECT_GE(frameSources.lineDistance[0][f], 0);
    }
    EXPECT_EQ(frameSources.x[3][50], N);
    EXPECT_EQ(myMicArray[0].curBlock, 10);
}

TEST_F(Triangulation, AFrameKeepsAtMost127Points) {
    const Target source{1000, 1000, 1200};
    const Target a{0, 0, 1000}, b{3000, 0, 1500};
    // Nine sources on both sides give 9 x 9 = 81 pairs per block, so two blocks already exceed the
    // limit of 127.
    PlaceArray(0, a, 0.0, std::vector(9, LocalDirection(a, 0.0, source)));
    PlaceArray(1, b, 90.0, std::vector(9, LocalDirection(b, 90.0, source)));
    ASSERT_EQ(TriangulateSoundSources(), 0);
    EXPECT_EQ(frameSources.count[0], 127);                 // 162 pairs
    EXPECT_EQ(frameSources.count[50], 127);                // 243 pairs
    EXPECT_NEAR(frameSources.x[127][50], source.x, 50.0);  // the slot the later pairs overwrite
}

TEST_F(Triangulation, PairsMustPassWithinTheSpreadOfThreeDegreesInFrontOfBothArrays) {
    // Array 0 looks along x at z = 1000; array 1 looks along y at z = 1250, so the
    // rays pass 250 mm apart with their closest points `range` from each array.
    struct Case {
        int range;
        int16_t secondAzimuth;
        int count;
    };
    // Three degrees widen a ray by about 105 mm at 2000 mm and 157 mm at 3000 mm. Two such rays
    // bridge 210 or 314 mm, so the 250 mm gap fails at the first range and passes at the second.
    // Azimuth 2700 turns array 1 away from the meeting point.
    const Case cases[] = {{2000, 900, 0}, {3000, 900, 3}, {3000, 2700, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        PlaceArray(0, {0, 0, 1000}, 0.0, {{0, 0}});
        PlaceArray(1, {static_cast<double>(c.range), -static_cast<double>(c.range), 1250}, 0.0,
                   {{c.secondAzimuth, 0}});
        ASSERT_EQ(TriangulateSoundSources(), 0);
        EXPECT_EQ(frameSources.count[50], c.count);
        if (c.count > 0) {
            EXPECT_NEAR(frameSources.lineDistance[0][50], 250, 1);
            EXPECT_NEAR(frameSources.x[0][50], c.range, 1.0);
            EXPECT_NEAR(frameSources.z[0][50], 1125, 1.0);
        }
    }
    // Lines that cross exactly, behind the first array.
    PlaceArray(1, {-2000, -2000, 1000}, 0.0, {{900, 0}});
    ASSERT_EQ(TriangulateSoundSources(), 0);
    EXPECT_EQ(frameSources.count[50], 0);
    // Slot 0 held a point in the second case above, so N here shows that a new run clears old
    // points.
    EXPECT_EQ(frameSources.x[0][50], N);
}

TEST_F(Triangulation, PointsOutsideTheRoomAreWrittenButNotCounted) {
    // The third corner moves in to x = 2500, which leaves the meeting point at x = 3000 outside.
    roomX[2] = 2500;
    PlaceArray(0, {0, 0, 1000}, 0.0, {{0, 0}});
    PlaceArray(1, {3000, -3000, 1250}, 0.0, {{900, 0}});
    ASSERT_EQ(TriangulateSoundSources(), 0);
    // Slot 0 is filled while the count stays 0, so readers must go by the count and not by filled
    // slots.
    EXPECT_EQ(frameSources.count[50], 0);
    EXPECT_NEAR(frameSources.x[0][50], 3000, 1.0);
}

TEST_F(Triangulation, RaysThroughAHeadAreCountedForThePerson) {
    // Rays along x at several heights from arrays at x = 0; people 2 m away.
    PlaceArray(0, {0, 0, 1000}, 0.0, {{0, 0}});
    PlaceArray(1, {0, 100, 1900}, 0.0, {{0, 0}});
    PlaceArray(2, {0, -100, 1400}, 0.0, {{0, 0}});
    PlaceArray(3, {0, 0, 1650}, 0.0, {{0, 0}});
    AddHuman(0, 5, 2000, 0, 0);       // no height: 800 .. 1700 mm, rays at 1000, 1400 and 1650
    AddHuman(1, 6, 2000, 0, 1600);    // head band 1300 .. 1700 mm: rays at 1400 and 1650
    AddHuman(2, 7, 5000, 0, 1600);    // too far from the arrays
    AddHuman(3, 8, 2000, 500, 1600);  // 400 mm beside the rays
    AddHuman(4, 0, 2000, 0, 1600);    // no id
    AddHuman(5, 9, -2000, 0, 1000);   // behind the arrays
    ASSERT_EQ(TriangulateSoundSources(), 0);
    EXPECT_EQ(frameSources.count[50], 0);  // parallel rays make no point
    const int blocks = 3;
    // Rays count once per block, so three hits in blocks 4, 5 and 6 make 9. The ray of array 2
    // passes 100 mm beside the head and still counts.
    EXPECT_EQ(frameHumans.rays[0][50], 3 * blocks);
    EXPECT_EQ(frameHumans.rays[1][50], 2 * blocks);
    EXPECT_EQ(frameHumans.rays[0][0], 3 * 2);  // frame 0 sees blocks 0 and 1
    for (int h : {2, 3, 4, 5}) EXPECT_EQ(frameHumans.rays[h][50], 0) << h;
    // A second run counts afresh.
    ASSERT_EQ(TriangulateSoundSources(), 0);
    EXPECT_EQ(frameHumans.rays[0][50], 3 * blocks);
}

TEST_F(Triangulation, OneArrayMakesNoPointsButItsRaysCount) {
    const Target a{0, 0, 1000};
    // The ray at 45 degrees passes about a metre from the person, so just the straight one counts.
    PlaceArray(0, a, 0.0, {LocalDirection(a, 0.0, {1000, 1000, 1200}), {0, 0}});
    AddHuman(0, 5, 1500, 0, 1100);
    ASSERT_EQ(TriangulateSoundSources(), 0);
    for (int f = 0; f < kFrames; ++f) ASSERT_EQ(frameSources.count[f], 0);
    EXPECT_EQ(frameHumans.rays[0][50], 3);
}

TEST_F(Triangulation, BlocksWithoutResultsAreSkipped) {
    PlaceArray(0, {0, 0, 1000}, 0.0, {{0, 0}});
    PlaceArray(1, {3000, -3000, 1250}, 0.0, {{900, 0}});
    // sourceCount still covers eleven blocks, so the run has to check the result rows as well.
    myMicArray[1].azimuth.resize(5);    // results of blocks 0 .. 4 only
    // The row holds one source. Frame 20 reads blocks 1, 2 and 3 and still expects one point from
    // each, so the count of 40 must be cut to the row.
    myMicArray[0].sourceCount[2] = 40;  // more than the row holds
    ASSERT_EQ(TriangulateSoundSources(), 0);
    EXPECT_EQ(frameSources.count[20], 3);
    EXPECT_EQ(frameSources.count[45], 1);  // blocks 4, 5, 6
    EXPECT_EQ(frameSources.count[70], 0);
}

}  // namespace
}  // namespace kelvora
