#include "analysis/record/frame_track.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/new_record.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/motion_track_sizing.h"
#include "support/resident_pages.h"

namespace kelvora {
namespace {

using testing::NewRecord;
using testing::ResidentPages;

TEST(FrameTrack, ResizeForZeroFramesLeavesTheMargins) {
    auto rec = NewRecord(0, 0);
    EXPECT_EQ(rec->power.size(), 10u);
    EXPECT_EQ(rec->f0reliability.size(), 10u);
    EXPECT_EQ(rec->parcor[19].size(), 10u);  // order 19 at 16 kHz
    EXPECT_EQ(rec->lowBandWave.size(), 100u);
    EXPECT_TRUE(rec->midBandEnvelope.empty());  // no per-sample copy of the envelope is kept
    EXPECT_EQ(MotionTrackLength(rec->motion, rec->motion.motiontracks), 20u);
    EXPECT_EQ(rec->motion.lipTracks[0].size(), 20u);
}

template <typename Track, typename T>
void ExpectTrack(const Track& t, size_t size, T fill, const std::string& name) {
    ASSERT_EQ(t.size(), size) << name;
    for (size_t i = 0; i < size; ++i) {
        if (t[i] != fill) {
            ADD_FAILURE() << name << "[" << i << "] = " << t[i] << ", expected " << fill;
            return;
        }
    }
}

TEST(FrameTrack, ResizeSizesAndFillsEveryTrack) {
    auto rec = NewRecord(80000, 500);
    FeatExtr& r = *rec;
    struct Single {
        const char* name;
        const FrameTrack* track;
        size_t size;
        int16_t fill;
    };
    const Single singles[] = {
        {"power", &r.power, 510, -10000},
        {"sonorantPower", &r.sonorantPower, 510, -10000},
        {"highPower", &r.highPower, 510, -10000},
        {"midPower", &r.midPower, 510, -10000},
        {"lowPower", &r.lowPower, 510, -10000},
        {"deltaPower", &r.deltaPower, 510, -10000},
        {"power1000to2500", &r.power1000to2500, 510, -10000},
        {"chosenLag", &r.chosenLag, 510, -10000},
        {"f0semitone", &r.f0semitone, 510, -10000},
        {"deltaF0", &r.deltaF0, 510, -10000},
        {"motionAux1", &r.motionAux1, 510, -10000},
        {"motionAux3", &r.motionAux3, 510, -10000},
        {"periodicity", &r.periodicity, 510, -10000},
        {"f0Lag", &r.f0Lag, 510, -10000},
        {"peakRatio", &r.peakRatio, 510, -10000},
        {"lobeWidthRatio", &r.lobeWidthRatio, 510, -10000},
        {"bestLobeWidth", &r.bestLobeWidth, 510, -10000},
        {"tilt", &r.tilt, 510, -10000},
        {"a1a3", &r.a1a3, 510, -10000},
        {"h1a3", &r.h1a3, 510, -10000},
        {"breathpow", &r.breathpow, 510, -10000},
        {"a5Level", &r.a5Level, 510, -10000},
        {"ips", &r.ips, 510, -10000},
        {"spectralChange", &r.spectralChange, 510, 0},
        {"spectralChangeLong", &r.spectralChangeLong, 510, 0},
        {"f0reliability", &r.f0reliability, 510, 0},
        {"frameState", &r.frameState, 510, 0},
        {"midActivity", &r.midActivity, 510, 0},
        {"voicingMarks", &r.voicingMarks, 510, 0},
        {"specPeaks", &r.specPeaks, 510, 0},
        {"aspirationFlags", &r.aspirationFlags, 510, 0},
        {"speechRate", &r.speechRate, 510, 0},
        {"f0HeadPitch", &r.motion.f0HeadPitch, 520, -10000},
        {"vfflags", &r.vfflags, 2550, 0},
        {"subframePowerLow", &r.subframePowerLow, 2510, 0},
        {"subframePowerMid", &r.subframePowerMid, 2510, 0},
    };
    for (const Single& s : singles) ExpectTrack(*s.track, s.size, s.fill, s.name);
    ExpectTrack(r.lowBandWave, 80100, int16_t{0}, "lowBandWave");
    EXPECT_TRUE(r.midBandEnvelope.empty());

    struct Group {
        const char* name;
        const std::vector<FrameTrack>* group;
        size_t tracks, size;
        int16_t fill;
    };
    const MotionTracks& m = r.motion;
    const Group groups[] = {
        {"f0cand", &r.f0cand, 16, 510, -10000},
        {"formant", &r.formant, 4, 510, -10000},
        {"hnr", &r.hnr, 6, 510, -10000},
        {"parcor", &r.parcor, 20, 510, -10000},  // tracks 0 .. p, p = 19 at 16 kHz
        {"motiontracks", &m.motiontracks, 64, 520, -10000},
        {"motionStateTracks", &m.motionStateTracks, 16, 520, 0},
        {"lookTargetTracks", &m.lookTargetTracks, 3, 520, -10000},
        {"androidMotion", &m.androidMotion, 6, 520, -1},
        {"emotionTracks", &m.emotionTracks, 6, 520, -1},
        {"trackedFaceTracks", &m.trackedFaceTracks, 4, 520, -1},
        {"lipTracks", &m.lipTracks, 2, 520, -10000},
        {"headPitchTracks", &m.headPitchTracks, 2, 520, -10000},
        {"torsoTracks", &m.torsoTracks, 2, 520, -10000},
        {"angleTracks[2]", &m.angleTracks[2], 2, 520, -10000},
        {"angleDeltaTracks[0]", &m.angleDeltaTracks[0], 2, 520, -10000},
        {"angleAux1", &m.angleAux1, 2, 520, -10000},
        {"angleAux2", &m.angleAux2, 2, 520, -10000},
    };
    // The motion tracks as their readers see them, written or not.
    for (const Group& g : groups) {
        ASSERT_EQ(g.group->size(), g.tracks) << g.name;
        for (size_t k = 0; k < g.tracks; ++k)
            ExpectTrack(ViewMotionTrack(m, *g.group, static_cast<int>(k)), g.size, g.fill,
                        std::string(g.name) + " " + std::to_string(k));
    }
    // The groups the speech-motion generator writes only in part hold no
    // memory until written.
    for (const auto* group :
         {&m.lookTargetTracks, &m.emotionTracks, &m.headPitchTracks, &m.torsoTracks})
        for (const FrameTrack& t : *group) EXPECT_EQ(t.capacity(), 0u);
    ASSERT_EQ(r.lpcmcep.size(), 40u);  // c0 .. cp, then tracks nothing fills
    for (size_t k = 0; k < 20; ++k) ExpectTrack(r.lpcmcep[k], size_t{510}, -10000.0f, "lpcmcep");
    for (size_t k = 20; k < 40; ++k) EXPECT_EQ(r.lpcmcep[k].capacity(), 0u) << k;
    // The capture markers hold capture rows, which no frame count gives.
    for (const auto* markers : {&m.markerX, &m.markerY, &m.markerZ}) {
        ASSERT_EQ(markers->size(), 20u);
        for (const FloatTrack& t : *markers) EXPECT_EQ(t.capacity(), 0u);
    }
}

// Capture markers get the rows a capture file needs, however long the frame
// tracks are (a 120 rows/s file has more rows than the recording has frames),
// and the next resize of the motion tracks gives the memory back.
TEST(FrameTrack, MarkerTracksTakeTheirLengthFromTheCaptureRows) {
    auto rec = NewRecord(16000, 100);
    MotionTracks& m = rec->motion;
    ResizeMarkerTracks(*rec, 1200);
    for (const auto* markers : {&m.markerX, &m.markerY, &m.markerZ}) {
        ASSERT_EQ(markers->size(), 20u);
        for (const FloatTrack& t : *markers) ExpectTrack(t, size_t{1200}, -10000.0f, "marker");
    }
    m.markerY[13][1199] = 4.5f;
    ResizeMarkerTracks(*rec, 10);
    ExpectTrack(m.markerY[13], size_t{10}, -10000.0f, "marker after a shorter file");
    ResizeMotionArrays(*rec, 100);
    EXPECT_EQ(m.lipTracks[0].size(), 120u);
    for (const auto* markers : {&m.markerX, &m.markerY, &m.markerZ}) {
        ASSERT_EQ(markers->size(), 20u);
        for (const FloatTrack& t : *markers) EXPECT_EQ(t.capacity(), 0u);
    }
}

// A parameter-file run leaves the tracks it never reads without memory (the
// actuator tracks the speech-motion generator would write and the
// mel-cepstrum included), keeps every track it fills, and the next full
// resize sizes them all again.
TEST(FrameTrack, AParameterFileResizeReleasesOnlyTheTracksThatRunLeavesUnread) {
    auto rec = NewRecord(16000, 100);
    MotionTracks& m = rec->motion;
    ResizeFrameArrays(*rec, 100, TrackUse::kParameterFiles);
    const std::vector<const std::vector<FrameTrack>*> unread = {
        &m.motionStateTracks, &m.trackedFaceTracks,   &m.angleTracks[0],
        &m.angleTracks[2],    &m.angleDeltaTracks[1], &m.motiontracks};
    const size_t counts[] = {16, 4, 2, 2, 2, MotionTracks::kActuators};
    for (size_t g = 0; g < unread.size(); ++g) {
        ASSERT_EQ(unread[g]->size(), counts[g]) << g;
        for (const FrameTrack& t : *unread[g]) EXPECT_EQ(t.capacity(), 0u) << g;
    }
    ASSERT_EQ(rec->lpcmcep.size(), 40u);  // 2 (p + 1), p = 19
    for (const FloatTrack& t : rec->lpcmcep) EXPECT_EQ(t.capacity(), 0u);
    EXPECT_TRUE(MelCepstrumReleased(*rec));
    EXPECT_TRUE(rec->midBandEnvelope.empty());
    EXPECT_EQ(rec->lowBandWave.size(), 16100u);
    EXPECT_EQ(rec->power.size(), 110u);
    // The motion tracks the run writes come after its frame loop.
    const std::vector<std::vector<FrameTrack>*> later = {
        &m.emotionTracks, &m.lookTargetTracks, &m.lipTracks, &m.headPitchTracks,
        &m.torsoTracks,   &m.androidMotion,    &m.angleAux1, &m.angleAux2};
    for (const auto* group : later)
        for (const FrameTrack& t : *group) EXPECT_EQ(t.capacity(), 0u);
    EXPECT_EQ(m.f0HeadPitch.capacity(), 0u);
    ResizeMotionArrays(*rec, 100, TrackUse::kParameterFiles);
    for (const auto* group : later)
        for (int k = 0; k < static_cast<int>(group->size()); ++k)
            EXPECT_EQ(ViewMotionTrack(m, *group, k).size(), 120u);
    EXPECT_EQ(m.androidMotion.size(), 6u);
    ExpectTrack(m.lipTracks[1], size_t{120}, int16_t{-10000}, "lipTracks 1");
    ExpectTrack(ViewMotionTrack(m, m.emotionTracks, 5), size_t{120}, int16_t{-1},
                "emotionTracks 5");
    ExpectTrack(m.f0HeadPitch, size_t{120}, int16_t{-10000}, "f0HeadPitch");
    for (const FrameTrack& t : m.motiontracks) EXPECT_EQ(t.capacity(), 0u);

    EXPECT_EQ(MotionTrackLength(m, m.motiontracks), 0u);
    EXPECT_EQ(MotionTrackToWrite(m, m.motiontracks, 5)->size(), 0u);  // nothing to write into

    ResizeFrameArrays(*rec, 100);
    EXPECT_FALSE(MelCepstrumReleased(*rec));
    ExpectTrack(rec->lpcmcep[19], size_t{110}, -10000.0f, "lpcmcep 19");
    EXPECT_EQ(rec->lpcmcep[39].capacity(), 0u);
    ExpectTrack(ViewMotionTrack(m, m.motiontracks, 63), size_t{120}, int16_t{-10000},
                "motiontracks 63");
    EXPECT_TRUE(rec->midBandEnvelope.empty());
    ExpectTrack(m.motionStateTracks[15], size_t{120}, int16_t{0}, "motionStateTracks 15");
    ExpectTrack(ViewMotionTrack(m, m.angleDeltaTracks[2], 1), size_t{120}, int16_t{-10000},
                "angleDeltaTracks");
}

// In the window the actuator tracks and those of the motion files take their
// frames only when written: until then they hold no memory and read their
// fill. A write sizes that one track; the next resize empties it again.
TEST(FrameTrack, MotionTracksSizedOnWriteTakeMemoryOnlyOnceWritten) {
    auto rec = NewRecord(16000, 100);
    MotionTracks& m = rec->motion;
    ResizeFrameArrays(*rec, 100);
    struct OnWrite {
        const char* name;
        std::vector<FrameTrack>* group;
        int16_t fill;
    };
    const OnWrite groups[] = {
        {"motiontracks", &m.motiontracks, -10000},
        {"androidMotion", &m.androidMotion, -1},
        {"trackedFaceTracks", &m.trackedFaceTracks, -1},
        {"headAngleTracks", &m.headAngleTracks, -10000},
        {"angleTracks[1]", &m.angleTracks[1], -10000},
        {"angleDeltaTracks[2]", &m.angleDeltaTracks[2], -10000},
        {"angleAux2", &m.angleAux2, -10000},
    };
    for (const OnWrite& g : groups) {
        const int last = static_cast<int>(g.group->size()) - 1;
        for (const FrameTrack& t : *g.group) EXPECT_EQ(t.capacity(), 0u) << g.name;
        FrameTrack* t = MotionTrackToWrite(m, *g.group, last);
        ASSERT_NE(t, nullptr) << g.name;
        ExpectTrack(*t, size_t{120}, g.fill, g.name);
        (*t)[7] = 42;
        EXPECT_EQ(ViewMotionTrack(m, *g.group, last)[7], 42) << g.name;
        EXPECT_EQ((*g.group)[0].capacity(), 0u) << g.name;  // the other tracks stay empty
        EXPECT_EQ(MotionTrackToWrite(m, *g.group, last + 1), nullptr) << g.name;
        EXPECT_FALSE(ViewMotionTrack(m, *g.group, -1).exists()) << g.name;
    }
    EXPECT_EQ(m.lipOpening.capacity(), 0u);
    ExpectTrack(MotionTrackToWrite(m, m.lipOpening), size_t{120}, int16_t{-10000}, "lipOpening");
    // A work copy of a group is not one of the record's: it stays as it is.
    std::vector<FrameTrack> copy(1);
    EXPECT_EQ(MotionTrackToWrite(m, copy, 0)->size(), 0u);
    ResizeMotionArrays(*rec, 50);
    EXPECT_EQ(m.motiontracks[MotionTracks::kActuators - 1].capacity(), 0u);
    EXPECT_EQ(ViewMotionTrack(m, m.motiontracks, 63).size(), 70u);
}

// The live engine's records hold every motion track, written or not.
TEST(FrameTrack, SizingMotionTracksNowGivesEveryTrackItsFrames) {
    auto rec = NewRecord(16000, 100);
    MotionTracks& m = rec->motion;
    ResizeFrameArrays(*rec, 100);
    SizeMotionTracksNow(m);
    for (const MotionGroup& g : MotionGroups(m))
        for (const FrameTrack& t : *g.tracks) ExpectTrack(t, size_t{120}, g.kind.fill, "group");
    ExpectTrack(m.lipOpening, size_t{120}, int16_t{-10000}, "lipOpening");
}

// Tracks filled with 0 take memory only where written (an hour's zero tracks
// are 19 MB); tracks filled with -10000 hold it all. Both read their fill.
// After a parameter-file resize the -10000 tracks read 0 and hold nothing
// until its frame loop fills them.
// The second channel reads 0 after a resize but takes memory only where
// written; the first channel is held whole.
TEST(FrameTrack, SignalBuffersOfZerosTakeNoMemoryUntilWritten) {
    auto rec = NewRecord(16000, 100);
    FeatExtr& r = *rec;
    ResizeSignalBuffers(r, 2000000);
    auto bytes = [](const FrameTrack& t) { return t.size() * sizeof(int16_t); };
    FrameTrack& t = r.samples2;
    EXPECT_LE(ResidentPages(t.data(), bytes(t)), 2u);
    t[1000000] = 7;
    EXPECT_LE(ResidentPages(t.data(), bytes(t)), 3u);
    EXPECT_EQ(t[1000000], 7);
    t[1000000] = 0;
    ExpectTrack(t, size_t{2000100}, int16_t{0}, "second channel");
    ExpectTrack(r.samples, size_t{2000100}, int16_t{0}, "samples");
}

TEST(FrameTrack, ZeroFilledTracksTakeNoMemoryUntilWritten) {
    auto rec = NewRecord(16000, 20000);
    FeatExtr& r = *rec;
    auto bytes = [](const FrameTrack& t) { return t.size() * sizeof(int16_t); };
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (const FrameTrack* t :
         {&r.vfflags, &r.subframePowerLow, &r.f0reliability, &r.frameState, &r.speechRate})
        EXPECT_LE(ResidentPages(t->data(), bytes(*t)), 2u);  // the partial pages at the ends
    EXPECT_GE(ResidentPages(r.power.data(), bytes(r.power)), bytes(r.power) / page);
    r.vfflags[50000] = 3;
    EXPECT_LE(ResidentPages(r.vfflags.data(), bytes(r.vfflags)), 3u);
    EXPECT_EQ(r.vfflags[50000], 3);
    r.vfflags[50000] = 0;
    ExpectTrack(r.vfflags, size_t{100050}, int16_t{0}, "vfflags");
    ExpectTrack(r.f0reliability, size_t{20010}, int16_t{0}, "f0reliability");
    ExpectTrack(r.power, size_t{20010}, int16_t{-10000}, "power");

    // A parameter-file resize leaves the -10000 tracks to its frame loop.
    ResizeFrameArrays(r, 20000, TrackUse::kParameterFiles);
    for (FrameTrack* t : FilledAheadFrameTracks(r)) {
        EXPECT_LE(ResidentPages(t->data(), bytes(*t)), 2u);
        ExpectTrack(*t, size_t{20010}, int16_t{0}, "a track filled by the loop");
    }
}

// A higher order, from a setting or a parameter file, or a wave whose rate
// gives one, adds the tracks that order reads, as long as the others and
// filled; a lower order keeps the tracks there are until the next resize.
TEST(FrameTrack, ARaisedLpcOrderAddsTheTracksItReads) {
    auto rec = NewRecord(8000, 50);
    FeatExtr& r = *rec;
    r.parcor[3][7] = 123;
    SetAnalysisLpcOrder(r, 40);
    ASSERT_EQ(r.parcor.size(), 41u);
    ASSERT_EQ(r.lpcmcep.size(), 82u);
    EXPECT_EQ(r.parcor[3][7], 123);
    ExpectTrack(r.parcor[40], size_t{60}, int16_t{-10000}, "parcor 40");
    ExpectTrack(r.lpcmcep[40], size_t{60}, -10000.0f, "lpcmcep 40");
    EXPECT_EQ(r.lpcmcep[41].capacity(), 0u);

    SetAnalysisLpcOrder(r, 4);
    EXPECT_EQ(r.parcor.size(), 41u);
    ResizeFrameArrays(r, 50);
    EXPECT_EQ(r.parcor.size(), 5u);
    EXPECT_EQ(r.lpcmcep.size(), 10u);

    SetAnalysisGeometry(r, 48000.0f);  // order 51
    EXPECT_EQ(r.parcor.size(), 52u);
    EXPECT_EQ(r.lpcmcep.size(), 104u);
    ExpectTrack(r.lpcmcep[51], size_t{60}, -10000.0f, "lpcmcep 51");
    EXPECT_EQ(r.lpcmcep[103].capacity(), 0u);
}

}  // namespace
}  // namespace kelvora
