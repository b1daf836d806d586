// Sound directions in the room picture: banded rays by height, shading by
// response, range marks, the newest records of each sensor, point clouds,
// the arrays' own directions with their reflections and mirrored copies, the
// separation direction and the height legend.
#include "paint/room/room_view_sounds.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/core/triangulation.h"
#include "paint/pure_colours.h"
#include "room_scene_fixture.h"

namespace kelvora {
namespace {

using testing::kRoomWhite;
using testing::SetRoom;

using testing::kBlue;
using testing::kCyan;
using testing::kGreen;
using testing::kMagenta;
using testing::kRed;

class RoomSoundsTest : public testing::RoomSceneTest {
  protected:
    // Sensor `id` at world (x, y, z), unturned.
    static void AddSensor(int id, int x, int y, int z) {
        AudioTracker& t = *myAudioTracker;
        RoomSensor& s = t.roomSensors[t.numRoomSensors++];
        s.sensorId = id;
        s.x = x;
        s.y = y;
        s.z = z;
    }
    // A record of sensor `id`, its index returned.
    static int AddRecord(int id, int seconds, int ms, int source, int azimuth, int elevation,
                         int response = 1000, int range = 0) {
        AudioTracker& t = *myAudioTracker;
        const int i = t.numSoundLocRecords++;
        SoundLocRecord& r = t.soundLocRecords[i];
        r.sensorId = id;
        r.seconds = seconds;
        r.ms = ms;
        r.sourceIndex = source;
        r.azimuth = static_cast<int16_t>(azimuth);
        r.elevation = static_cast<int16_t>(elevation);
        r.response = static_cast<int16_t>(response);
        r.range = static_cast<int16_t>(range);
        return i;
    }
    // Array n at world (x, y, z) with one localised block holding the given
    // sources (azimuth, elevation; power 10 dB), blocks of 1600 samples.
    static MicArray& AddArray(int n, int x, int y, int z,
                              std::vector<std::pair<int, int>> sources) {
        MicArray& a = myMicArray[n];
        numArrays = std::max(numArrays, n + 1);
        a.posX = x;
        a.posY = y;
        a.posZ = z;
        a.rotX = a.rotY = a.rotZ = 0.0f;
        a.arraysetup.Ndir = 1;
        a.BLOCK_LENGTH = 1600;
        a.sourceCount.assign(4, 0);
        a.azimuth.assign(4, std::vector<int16_t>(8, 0));
        a.elevation = a.azimuth;
        a.power = a.azimuth;
        a.sourceCount[2] = static_cast<int>(sources.size());
        for (size_t j = 0; j < sources.size(); ++j) {
            a.azimuth[2][j] = static_cast<int16_t>(sources[j].first);
            a.elevation[2][j] = static_cast<int16_t>(sources[j].second);
            a.power[2][j] = 1000;
        }
        return a;
    }
    void SetUp() override {
        RoomSceneTest::SetUp();
        view->showDirectionLines = 1;
    }
};

TEST(HeightBandsTest, ColoursAndShadesFollowTheBandTable) {
    EXPECT_EQ(HeightBandColour(0, 0), kGreen);
    EXPECT_EQ(HeightBandColour(1, 0), kCyan);
    EXPECT_EQ(HeightBandColour(2, 100), gdi::Rgb(100, 100, 255));
    EXPECT_EQ(HeightBandColour(3, 0), kMagenta);
    EXPECT_EQ(HeightBandColour(4, 255), kRoomWhite);
    EXPECT_EQ(PowerShade(1000), 0);
    EXPECT_EQ(PowerShade(2500), 0);
    EXPECT_EQ(PowerShade(500), 128);
    EXPECT_EQ(PowerShade(0), 255);
    EXPECT_EQ(PowerShade(-300), 255);
}

// Rays at 30 degrees along world x from a sensor at (1000, 4000): colours read
// at horizontal distances from the sensor.
TEST_F(RoomSoundsTest, RaysChangeColourWhereTheyCrossEachBand) {
    const double run = 1.0 / std::tan(30.0 / 180.0 * 3.14159265358979);  // mm along per mm up
    struct Probe {
        double dx;  // mm from the sensor along x
        gdi::Colour colour;
    };
    struct Case {
        const char* what;
        int z;
        int elevation;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"rising from 1200",
         1200,
         300,
         {{150 * run, kBlue},
          {(300 + 250) * run, kMagenta},
          {(800 + 250) * run, kRed},
          {1300 * run + 60, kRoomWhite}}},
        {"falling from 1200",
         1200,
         -300,
         {{100 * run, kBlue}, {(200 + 250) * run, kCyan}, {(700 + 250) * run, kGreen}}},
        {"rising from 3000 runs back to 2500",
         3000,
         300,
         {{-250 * run, kRed}, {-500 * run - 60, kRoomWhite}, {80, kRoomWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearPicture();
        myAudioTracker->AllocBuffers();
        AddSensor(11001, 1000, 4000, c.z);
        AddRecord(11001, 100, 400, 0, 0, c.elevation);
        RoomScene s = Scene(100, 500);
        DrawTrackerSoundLoc(s);
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(p.dx);
            EXPECT_EQ(At(static_cast<float>(1000 + p.dx), 4000.0f), p.colour);
        }
    }
    // falling from 1200: the floor ends the ray
    EXPECT_EQ(At(static_cast<float>(1000 + 1200 * run + 60), 4000.0f), kRoomWhite);
}

TEST_F(RoomSoundsTest, ResponseShadesTheRayAndRangeMarksStopAt4900) {
    view->showDetectedRange = 1;
    struct Case {
        int response, range;
        gdi::Colour ray;
        bool mark;
    };
    const Case cases[] = {
        {1000, 3000, kBlue, true},
        {0, 4899, kRoomWhite, true},
        {1000, 4900, kBlue, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        ClearPicture();
        myAudioTracker->AllocBuffers();
        AddSensor(11001, 1000, 2000, 1200);
        AddRecord(11001, 100, 400, 0, 0, 0, c.response, c.range);  // level, along x
        RoomScene s = Scene(100, 500);
        DrawTrackerSoundLoc(s);
        EXPECT_EQ(At(2000.0f, 2000.0f), c.ray);
        // the mark's outline about 4 pixels above the ray at the range
        const gdi::Point p = PixelOf(1000.0f + static_cast<float>(c.range), 2000.0f);
        int black = 0;
        for (int y = p.y - 5; y <= p.y - 3; ++y) {
            for (int x = p.x - 2; x <= p.x + 2; ++x)
                black += Dc().GetPixel(x, y) == testing::kBlack;
        }
        EXPECT_EQ(black > 0, c.mark);
    }
}

// Blocks A (older) and B of one sensor, sources 0 and 1 each, level rays in
// four directions: A's source 0 is the second source 0 met going back.
TEST_F(RoomSoundsTest, OnlyRecordsNewerThanTheOlderBlocksSourceZeroAreDrawn) {
    AddSensor(11001, 4000, 4000, 1200);
    AddRecord(11001, 100, 350, 0, 0, 0);     // A0: +x
    AddRecord(11001, 100, 350, 1, 900, 0);   // A1: +y
    AddRecord(11001, 100, 400, 0, 1800, 0);  // B0: -x
    AddRecord(11001, 100, 400, 1, 2700, 0);  // B1: -y
    AddRecord(99, 100, 450, 0, 450, 0);      // a sensor not in the table
    RoomScene s = Scene(100, 500);
    DrawTrackerSoundLoc(s);
    EXPECT_EQ(At(5000.0f, 4000.0f), kRoomWhite);
    EXPECT_EQ(At(4000.0f, 5000.0f), kBlue);
    EXPECT_EQ(At(3000.0f, 4000.0f), kBlue);
    EXPECT_EQ(At(4000.0f, 3000.0f), kBlue);
    EXPECT_EQ(At(4700.0f, 4700.0f), kRoomWhite);
}

TEST_F(RoomSoundsTest, RecordsOutsideTheWindowAreNotDrawnAndTheRingWrapsOnline) {
    AddSensor(11001, 4000, 4000, 1200);
    AddRecord(11001, 100, 250, 0, 0, 0);  // 0.25 s old offline: outside 0.2 s
    RoomScene offline = Scene(100, 500);
    DrawTrackerSoundLoc(offline);
    EXPECT_EQ(At(5000.0f, 4000.0f), kRoomWhite);

    // online: record 0 is the newest, the one before it sits at the ring's end
    audioTrackerMode = 1;
    AudioTracker& t = *myAudioTracker;
    t.soundLocRecords[0].ms = 300;
    t.soundLocRecords[0].azimuth = 1800;
    SoundLocRecord& wrapped = t.soundLocRecords[kTrackerSoundLocRecords - 1];
    wrapped = t.soundLocRecords[0];
    wrapped.sourceIndex = 1;
    wrapped.azimuth = 900;
    RoomScene online = Scene(100, 500);
    DrawTrackerSoundLoc(online);
    EXPECT_EQ(At(3000.0f, 4000.0f), kBlue);
    EXPECT_EQ(At(4000.0f, 5000.0f), kBlue);
}

TEST_F(RoomSoundsTest, PointCloudSpreadsWithTheDistanceBetweenTheRays) {
    view->showDirectionLines = 0;
    view->showIntersections = 1;
    AddSensor(11001, 500, 500, 1200);
    const int i = AddRecord(11001, 100, 400, 0, 0, 0);
    RayResult& points = myAudioTracker->rayResults[i];
    points.count = 2;
    points.x[0] = 3000;  // spread 0: all twenty circles on one spot
    points.y[0] = 4000;
    points.z[0] = 1200;
    points.respSum[0] = 1000;
    points.rayDistance[0] = 0;
    points.x[1] = 6000;  // spread 300 mm
    points.y[1] = 4000;
    points.z[1] = 1200;
    points.respSum[1] = 1000;
    points.rayDistance[1] = 300;
    RoomScene s = Scene(100, 500);
    DrawTrackerSoundLoc(s);
    const int tight = CountNear(3000.0f, 4000.0f, 30, kBlue);
    EXPECT_GT(tight, 0);
    EXPECT_EQ(CountNear(3000.0f, 4000.0f, 4, kBlue), tight);  // one 3-pixel circle
    EXPECT_GT(CountNear(6000.0f, 4000.0f, 60, kBlue), 3 * tight);
}

TEST_F(RoomSoundsTest, PointBelowTheFloorWithNoPointBeforeItTakesBandZero) {
    view->showIntersections = 1;
    frameSources.count.assign(10, 0);
    for (int j = 0; j < 2; ++j) {
        frameSources.x[j].assign(10, -10000);
        frameSources.y[j].assign(10, 4000);
        frameSources.z[j].assign(10, -600);
        frameSources.power[j].assign(10, 1000);
        frameSources.lineDistance[j].assign(10, 0);
    }
    SetAnalysisGeometry(myFeatExtr[0], 16000.0f);  // frames of 160 samples
    frameSources.count[5] = 2;
    frameSources.x[0][5] = 2000;
    frameSources.x[1][5] = 5000;
    frameSources.z[1][5] = 2200;  // band 4
    RoomScene s = Scene(100, 500, 5 * 160 + 10);
    DrawOfflineSourcePoints(s);
    EXPECT_GT(CountNear(2000.0f, 4000.0f, 4, kGreen), 0);
    EXPECT_GT(CountNear(5000.0f, 4000.0f, 4, kRed), 0);
    frameSources = FrameSourceTable{};
}

TEST_F(RoomSoundsTest, ArraysOwnDirectionsAreLeftOutWhileTheTrackerHoldsRecords) {
    MicArray& a = AddArray(0, 4000, 4000, 1200, {{0, 0}});
    AddSensor(11001, 500, 500, 1200);
    AddRecord(11001, 1, 0, 0, 0, 0);  // far outside the window
    RoomScene s = Scene(100, 500, 2 * 1600 + 100);
    DrawArrayDirectionLines(s);
    EXPECT_EQ(At(5000.0f, 4000.0f), kRoomWhite);

    myAudioTracker->numSoundLocRecords = 0;
    DrawArrayDirectionLines(s);
    EXPECT_EQ(At(5000.0f, 4000.0f), kBlue);
    EXPECT_EQ(a.curBlock, 2);
    s.sample = 2 * 1600 - 700;  // 1.56 blocks: rounds up to block 2
    a.curBlock = 0;
    DrawArrayDirectionLines(s);
    EXPECT_EQ(a.curBlock, 2);
}

// A wall at world x = 6000; the room's corner 0 at (-1000, -1000), so the ray
// starts at the array's world position.
TEST_F(RoomSoundsTest, RayHittingAReflectorPlaneReportsTheHitInTheStatusBar) {
    SetRoom(-1000, -1000, 7000, 7000);
    ClearPicture();
    ReflectorPlane& wall = reflectorPlanes[0];
    const float xs[4] = {6000, 6000, 6000, 6000}, ys[4] = {0, 8000, 8000, 0},
                zs[4] = {0, 0, 3000, 3000};
    for (int c = 0; c < 4; ++c) {
        wall.x[c] = xs[c];
        wall.y[c] = ys[c];
        wall.z[c] = zs[c];
    }
    linalg::PlaneNormal(wall);
    numReflectorPlanes = 1;
    AddArray(0, 4000, 4000, 1200, {{1800, 0}});  // away from the wall: no hit
    RoomScene s = Scene(100, 500, 2 * 1600);
    DrawArrayDirectionLines(s);
    EXPECT_EQ(view->statusMessage, "");
    AddArray(0, 4000, 4000, 1200, {{0, 0}});
    DrawArrayDirectionLines(s);
    EXPECT_EQ(view->statusMessage, "reflection: 6000 4000 1200");
    AddArray(0, 4000, 9000, 1200, {{0, 0}});  // passes beside the wall
    view->statusMessage.clear();
    DrawArrayDirectionLines(s);
    EXPECT_EQ(view->statusMessage, "");
}

TEST_F(RoomSoundsTest, MirroredCopiesAreDrawnAboutTheWorldsXAndYPlanes) {
    SetRoom(-4000, -4000, 4000, 4000);
    ClearPicture();
    view->showReflection = 1;
    AddArray(0, 2000, 3000, 1200, {{0, 0}});  // level, along +x
    RoomScene s = Scene(100, 500, 2 * 1600);
    DrawArrayDirectionLines(s);
    EXPECT_EQ(At(3000.0f, 3000.0f), kBlue);   // the ray itself
    EXPECT_EQ(At(-3000.0f, 3000.0f), kBlue);  // mirrored about x = 0
    EXPECT_EQ(At(3000.0f, -3000.0f), kBlue);  // mirrored about y = 0
    EXPECT_EQ(At(-3000.0f, -3000.0f), kRoomWhite);
    EXPECT_EQ(At(1000.0f, 3000.0f), kRoomWhite);
}

TEST_F(RoomSoundsTest, SeparationDirectionComesFromTheCurrentArraysSlot) {
    view->showSoundLocFrame = 1;
    AddArray(0, 1000, 1000, 1200, {});
    AddArray(1, 4000, 4000, 1200, {});
    curArray = 1;
    clickAzimuth[0] = 0;
    clickElevation[0] = 0;
    clickAzimuth[1] = 900;  // along +y
    clickElevation[1] = 0;
    RoomScene s = Scene(100, 500);
    DrawSeparationDirection(s);
    EXPECT_EQ(At(4000.0f, 6000.0f), kBlue);
    EXPECT_EQ(At(6000.0f, 4000.0f), kRoomWhite);
    EXPECT_EQ(Dc().GetPixel(1, kSize - 10), kGreen);  // the legend comes with it
}

TEST_F(RoomSoundsTest, LegendShowsTheBandsAtTheLeftEdgeOnThePicturesScale) {
    RoomScene s = Scene(100, 500);
    DrawHeightLegend(s);
    const gdi::Colour bands[5] = {kGreen, kCyan, kBlue, kMagenta, kRed};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Dc().GetPixel(x, kSize - 50 * k - 25), bands[k]);
        EXPECT_EQ(Dc().GetPixel(3, kSize - 50 * k - 25), kRoomWhite);
    }
    EXPECT_EQ(Dc().GetPixel(1, kSize - 260), kRoomWhite);
}

}  // namespace
}  // namespace kelvora
