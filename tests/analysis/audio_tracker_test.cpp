/*
 * Exercises the tracker's buffer life cycle and pins the byte layout of its records. AllocBuffers
 * must size the tables, clear what an earlier use left and set ready; FreeBuffers must empty the
 * tables and bring the counts back to zero. The two buffer tests dirty a tracker first, so that a
 * zero afterwards is the work of the call and not of construction.
 */
#include "analysis/tracker/audio_tracker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

namespace kelvora {
namespace {

// The tables have their full size as soon as they are allocated, so these counts, and not size(),
// tell how many entries are in use.
bool AllCountsZero(const AudioTracker& t) {
    return t.numHumans == 0 && t.numHumanTrack == 0 && t.numSoundLocRecords == 0 &&
           t.numRoomSensors == 0;
}

TEST(AudioTrackerBuffers, AllocSizesTheTablesAndFreeEmptiesThemWithEveryCountZero) {
    auto t = std::make_unique<AudioTracker>();
    t->numHumans = 5;
    t->numHumanTrack = 6;
    t->numSoundLocRecords = 7;
    t->numRoomSensors = 8;
    t->quit = 1;
    t->recordingStartTime = 1615770900;
    EXPECT_EQ(t->AllocBuffers(), 0);
    EXPECT_TRUE(AllCountsZero(*t));
    EXPECT_EQ(t->humans.size(), 2048u);
    EXPECT_EQ(t->humanTrack.size(), 4096u);
    EXPECT_EQ(t->soundLocRecords.size(), 2048u);
    EXPECT_EQ(t->rayResults.size(), 2048u);
    EXPECT_EQ(t->roomSensors.size(), 32u);
    EXPECT_EQ(t->quit, 0);
    EXPECT_EQ(t->recordingStartTime, 0);
    EXPECT_EQ(t->ready, 1);
    t->roomSensors[3].updated = 1;
    t->numRoomSensors = 4;
    EXPECT_EQ(t->AllocBuffers(), 0);  // again: entries cleared
    EXPECT_EQ(t->roomSensors[3].updated, 0);

    t->numHumans = 3;
    t->numSoundLocRecords = 9;
    EXPECT_EQ(t->FreeBuffers(), 0);
    EXPECT_TRUE(AllCountsZero(*t));
    EXPECT_TRUE(t->humans.empty());
    EXPECT_TRUE(t->humanTrack.empty());
    EXPECT_TRUE(t->soundLocRecords.empty());
    EXPECT_TRUE(t->rayResults.empty());
    EXPECT_TRUE(t->roomSensors.empty());
}

TEST(AudioTrackerBuffers, AllocResetsTheRenderersSourcesAndSendCountersAndFreeEndsTheTrackerMode) {
    auto t = std::make_unique<AudioTracker>();
    t->audioOutSendCount[19][31] = 12;
    // The reference is read again after AllocBuffers, so the sources must keep their storage
    // through that call.
    RendererSource& used = t->rendererSources[31];
    // None of these values is 1000, so the range checked below must come from AllocBuffers: a
    // reset source has range 1000, not 0.
    used = {1, 1, -1, 100, 200, 300, 450, -30, 800, 1700, 4.0};
    EXPECT_EQ(t->AllocBuffers(), 0);
    for (const auto& block : t->prosodyBlocks) EXPECT_EQ(block.size(), 2048u);
    EXPECT_EQ(t->audioOutSendCount[19][31], 0);
    EXPECT_EQ(used.kind, 0);
    EXPECT_EQ(used.azimuth, 0);
    EXPECT_EQ(used.elevation, 0);
    EXPECT_EQ(used.focus, 0);
    EXPECT_EQ(used.direction, 0);
    EXPECT_EQ(used.range, 1000);
    EXPECT_EQ(t->rendererSources[0].range, 1000);

    // The mode is a program-wide atomic and not a member, so freeing one tracker changes it for
    // whatever else reads it.
    audioTrackerMode = 1;
    t->audioOutSendCount[0][0] = 3;
    EXPECT_EQ(t->FreeBuffers(), 0);
    EXPECT_EQ(audioTrackerMode.load(), 0);
    EXPECT_EQ(t->audioOutSendCount[0][0], 0);
    for (const auto& block : t->prosodyBlocks) EXPECT_TRUE(block.empty());
}

// The records keep the layout of the tracker's buffers and the head sockets'
// ring entries: field order and sizes as the tables give them.
TEST(AudioTrackerRecords, RecordsHaveTheLayoutOfTheTrackerBuffers) {
    EXPECT_EQ(sizeof(TrackedHuman), 184u);  // 2048 of them: 376,832 bytes
    EXPECT_EQ(offsetof(TrackedHuman, activity), 4u);
    EXPECT_EQ(offsetof(TrackedHuman, hitAngle), 68u);
    EXPECT_EQ(offsetof(TrackedHuman, distance), 96u);
    EXPECT_EQ(offsetof(TrackedHuman, name), 120u);
    EXPECT_EQ(sizeof(HumanTrackSample), 132u);
    EXPECT_EQ(offsetof(HumanTrackSample, intersections), 44u);
    EXPECT_EQ(offsetof(HumanTrackSample, headDirection), 52u);
    EXPECT_EQ(offsetof(HumanTrackSample, name), 68u);
    EXPECT_EQ(sizeof(SoundLocRecord), 32u);
    EXPECT_EQ(offsetof(SoundLocRecord, azimuth), 20u);
    EXPECT_EQ(offsetof(SoundLocRecord, delay), 28u);
    EXPECT_EQ(sizeof(RayResult), 5380u);
    EXPECT_EQ(offsetof(RayResult, count), 1536u);
    // The angle block fills the last 256 bytes, 5380 - 5124; a field added behind it would change
    // the size checked above.
    EXPECT_EQ(offsetof(RayResult, angle), 5124u);
    EXPECT_EQ(sizeof(RoomSensor), 32u);
    EXPECT_EQ(offsetof(RoomSensor, rotZ), 16u);
    EXPECT_EQ(offsetof(RoomSensor, updated), 28u);
    EXPECT_EQ(sizeof(HeadSample), 24u);
    EXPECT_EQ(offsetof(HeadSample, sampleNumber), 8u);
    EXPECT_EQ(offsetof(HeadSample, yaw), 12u);
    EXPECT_EQ(offsetof(SkeletonFrame, jointX), 24u);
    // Ties the size to the last field: humanIndex must end the frame, with no padding or further
    // field behind it.
    EXPECT_EQ(offsetof(SkeletonFrame, humanIndex) + sizeof(int), sizeof(SkeletonFrame));
}

TEST(AudioTrackerRecords, AFreshRecordIsEmptyWithItsLockUsable) {
    auto t = std::make_unique<AudioTracker>();
    EXPECT_TRUE(AllCountsZero(*t));
    EXPECT_EQ(t->ready, 0);
    EXPECT_EQ(t->dataStartTime, 0.0);
    EXPECT_EQ(t->speakerActivityFile, nullptr);
    // The lock is taken and released at once, because a mutex must not be destroyed while it is
    // held.
    EXPECT_TRUE(t->humanDataMutex.try_lock());
    t->humanDataMutex.unlock();
}

}  // namespace
}  // namespace kelvora
