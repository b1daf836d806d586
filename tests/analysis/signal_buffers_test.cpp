/*
 * Checks the routines that move a record's stored signal in time, plus two repairs on raw sample
 * arrays. ShiftSignal moves the first channel by any signed number of samples and adds the shift
 * to timeShift. ShiftFrameTracks and ShiftSignalBuffers take a length and drop its first half,
 * moving the second half to the front as a rolling buffer does. The tests fill buffers with ramps,
 * so each value tells which index it came from, and they place marks beyond the used length to
 * catch writes into the margin.
 */
#include "analysis/signal/signal_buffers.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/new_record.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "support/motion_entries.h"

namespace kelvora {
namespace {

using testing::NewRecord;

// A record of n samples 1, 2, 3, ... (and 7s beyond nstotal in the margin).
std::unique_ptr<FeatExtr> Ramp(int n) {
    auto rec = NewRecord(n, n / 160);
    // Values start at 1, so a 0 after a shift can only be a freed sample.
    for (int i = 0; i < n; ++i) rec->samples[i] = static_cast<int16_t>(i + 1);
    for (size_t i = n; i < rec->samples.size(); ++i) rec->samples[i] = 7;
    return rec;
}

// A positive shift moves samples to later positions. Shifts of n or more in either direction leave
// only zeros, but timeShift still takes the full amount, so -5000 gives 40 - 5000 = -4960.
TEST(ShiftSignal, MovesTheFirstChannelAndCountsTheShift) {
    const int n = 1000;
    struct Case {
        int shift;
    } cases[] = {{-160}, {160}, {0}, {-n}, {n}, {-5000}, {5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        auto rec = Ramp(n);
        rec->timeShift = 40;
        ShiftSignal(*rec, c.shift);
        for (int i = 0; i < n; ++i) {
            int from = i - c.shift;
            int expected = from >= 0 && from < n ? from + 1 : 0;
            ASSERT_EQ(rec->samples[i], expected) << i;
        }
        for (size_t i = n; i < rec->samples.size(); ++i) ASSERT_EQ(rec->samples[i], 7) << i;
        EXPECT_EQ(rec->timeShift, 40 + c.shift);
    }
}

// The counter adds up to 160 - 100 + 0 = 60, but samples pushed out are gone. The first shift
// drops the values above 840, and the second cannot bring them back, so 840 ends at index 899 and
// zeros follow.
TEST(ShiftSignal, ShiftsAddUp) {
    auto rec = Ramp(1000);
    rec->samples2[0] = 99;
    ShiftSignal(*rec, 160);
    ShiftSignal(*rec, -100);
    ShiftSignal(*rec, 0);
    EXPECT_EQ(rec->timeShift, 60);
    EXPECT_EQ(rec->samples[59], 0);
    EXPECT_EQ(rec->samples[60], 1);
    EXPECT_EQ(rec->samples[899], 840);
    EXPECT_EQ(rec->samples[900], 0);
    // The second channel is not shifted.
    EXPECT_EQ(rec->samples2[0], 99);
}

// The second argument is the frame count of the buffer, and the move is half of it: 100 frames
// move by 50. Tracks with five values per frame must move by 250 entries and the band wave by 50 x
// 160 = 8000 samples to stay aligned with the frames. The freed half gets a fill that differs by
// track: -10000 for most, 0 for reliability and flags, -1 for emotion, -24464 for the subframe
// powers.
TEST(ShiftFrameTracks, MovesHalfAndFillsEachTrackWithItsEmptyValue) {
    auto rec = NewRecord(16000, 100);
    FeatExtr& r = *rec;
    ResizeMarkerTracks(r, 100);  // as a capture file of 100 rows leaves them
    for (int i = 0; i < 100; ++i) {
        r.power[i] = static_cast<int16_t>(i);
        r.f0reliability[i] = static_cast<int16_t>(i);
        r.f0cand[3][i] = static_cast<int16_t>(i);
        r.lpcmcep[2][i] = static_cast<float>(i);
        testing::MotionEntry(r.motion, r.motion.emotionTracks, 1, i) = static_cast<int16_t>(i);
        r.motion.f0HeadPitch[i] = static_cast<int16_t>(i);
        testing::MotionEntry(r.motion, r.motion.headAngleTracks, 2, i) = static_cast<int16_t>(i);
        r.motion.markerZ[4][i] = static_cast<float>(i);
        for (int j = 0; j < 5; ++j) {
            r.vfflags[5 * i + j] = static_cast<int16_t>(i);
            r.subframePowerMid[5 * i + j] = static_cast<int16_t>(i);
        }
    }
    // The ramp repeats every 1000 samples to stay small. Sample 8999 holds 999 and lands at index
    // 999 after the move.
    for (int i = 0; i < 16000; ++i) r.lowBandWave[i] = static_cast<int16_t>(i % 1000);
    r.power[100] = 555;  // beyond the frames: untouched
    ShiftFrameTracks(r, 100);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(r.power[i], i + 50);
        ASSERT_EQ(r.f0reliability[i], i + 50);
        ASSERT_EQ(r.f0cand[3][i], i + 50);
        ASSERT_EQ(r.lpcmcep[2][i], i + 50.0f);
        ASSERT_EQ(testing::MotionAt(r.motion, r.motion.emotionTracks, 1, i), i + 50);
        ASSERT_EQ(r.motion.f0HeadPitch[i], i + 50);
        ASSERT_EQ(testing::MotionAt(r.motion, r.motion.headAngleTracks, 2, i), i + 50);
        ASSERT_EQ(r.motion.markerZ[4][i], i + 50.0f);
        ASSERT_EQ(r.vfflags[5 * i + 4], i + 50);
        ASSERT_EQ(r.subframePowerMid[5 * i], i + 50);
    }
    for (int i = 50; i < 100; ++i) {
        ASSERT_EQ(r.power[i], -10000);
        ASSERT_EQ(r.f0reliability[i], 0);
        ASSERT_EQ(r.f0cand[3][i], -10000);
        ASSERT_EQ(r.lpcmcep[2][i], -10000.0f);
        ASSERT_EQ(testing::MotionAt(r.motion, r.motion.emotionTracks, 1, i), -1);
        ASSERT_EQ(r.motion.f0HeadPitch[i], -10000);
        ASSERT_EQ(testing::MotionAt(r.motion, r.motion.headAngleTracks, 2, i), -10000);
        ASSERT_EQ(r.motion.markerZ[4][i], -10000.0f);
        ASSERT_EQ(r.vfflags[5 * i + 4], 0);
        ASSERT_EQ(r.subframePowerMid[5 * i], -24464);
        ASSERT_EQ(r.subframePowerLow[5 * i + 2], -24464);
    }
    EXPECT_EQ(r.power[100], 555);
    EXPECT_EQ(r.lowBandWave[0], 0);  // sample 8000
    EXPECT_EQ(r.lowBandWave[999], 999);
    EXPECT_EQ(r.lowBandWave[8000], 0);  // freed half
    EXPECT_EQ(r.lowBandWave[15999], 0);
}

// Index i must now hold what was at i + 500: i + 501 in the first channel, whose ramp starts at 1,
// and -(i + 500) in the second. Unlike ShiftSignal, this moves both channels.
TEST(ShiftSignalBuffers, MovesBothChannelsByHalfTheLength) {
    auto rec = Ramp(1000);
    for (int i = 0; i < 1000; ++i) rec->samples2[i] = static_cast<int16_t>(-i);
    ShiftSignalBuffers(*rec, 1000);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(rec->samples[i], i + 501);
        ASSERT_EQ(rec->samples2[i], -(i + 500));
    }
    for (int i = 500; i < 1000; ++i) {
        ASSERT_EQ(rec->samples[i], 0);
        ASSERT_EQ(rec->samples2[i], 0);
    }
    EXPECT_EQ(rec->samples[1000], 7);
}

// The line starts two samples before the run, so the sample right before it has no influence: in
// {100, -100, 0, 100} the gap becomes 100. A run needs values on both sides, which is why runs at
// the start or end stay zero. The last case spans 65535, more than 16 bits hold, so the slope
// needs a wider type; index 2 gives -32768 + 2 x 65535 / 7 = -14043.7, rounded to -14044.
TEST(SampleRepairs, ZeroRunsBecomeALineFromTwoBeforeToTheNextSample) {
    struct Case {
        std::vector<int16_t> in, out;
    } cases[] = {
        {{10, 20, 0, 0, 0, 60},
         {10, 20, 30, 40, 50, 60}},            // line from index 0 (10) to index 5 (60)
        {{0, 0, 5, 9}, {0, 0, 5, 9}},          // run at the start stays
        {{4, 8, 12, 0, 0}, {4, 8, 12, 0, 0}},  // run at the end stays
        {{100, -100, 0, 100}, {100, -100, 100, 100}},
        {{-32768, 1, 0, 0, 0, 0, 0, 32767}, {-32768, 1, -14044, -4682, 4681, 14043, 23405, 32767}},
    };
    for (auto& c : cases) {
        std::vector<int16_t> v = c.in;
        BridgeZeroRuns(v.data(), static_cast<int>(v.size()));
        EXPECT_EQ(v, c.out);
    }
}

// -2 is 0xfffe and becomes 0xfeff. Swapping twice restores the input, negative values included.
TEST(SampleRepairs, SwapsTheTwoBytesOfEachValue) {
    std::vector<int16_t> v = {0x0102, -2, 0x7f00, 0};
    SwapSampleBytes(v.data(), 4);
    EXPECT_EQ(v, (std::vector<int16_t>{0x0201, static_cast<int16_t>(0xfeff), 0x007f, 0}));
    SwapSampleBytes(v.data(), 4);
    EXPECT_EQ(v, (std::vector<int16_t>{0x0102, -2, 0x7f00, 0}));
}

}  // namespace
}  // namespace kelvora
