#include "analysis/extract/frame_extraction.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/extract/power_thresholds.h"
#include "analysis/extraction_fixtures.h"
#include "analysis/new_record.h"
#include "analysis/record/feat_extr.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::ExpectSameFrame;
using testing::LoadForExtraction;
using testing::MakeNoiseThenSawtooth;
using testing::NewRecord;
using testing::TempFolder;

// 1.5 s of quiet noise, then 2 s of a 125 Hz sawtooth: 350 frames, the
// sawtooth from frame 150 on.
class NoiseThenSawtooth : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string path = MakeNoiseThenSawtooth(tmp.Path());
        ASSERT_FALSE(path.empty());
        LoadForExtraction(*rec, path, 0);
        ASSERT_EQ(rec->nstotal, 56000);
    }
    TempFolder tmp;
    std::unique_ptr<FeatExtr> rec = std::make_unique<FeatExtr>();
};

TEST_F(NoiseThenSawtooth, FindsTheSawtoothPeriodAndAThresholdBetweenNoiseAndVoice) {
    FeatExtr& r = *rec;
    ExtractFrameFeatures(r, r.samples, r.nstotal);
    const int M = 350;
    for (int i = 0; i < M; ++i) ASSERT_NE(r.power[i], -10000) << i;
    EXPECT_EQ(r.power[M], -10000);

    int onPeriod = 0, inside = 0;
    for (int i = 170; i < 330; ++i, ++inside) onPeriod += std::abs(r.f0cand[0][i] - 128) <= 2;
    EXPECT_GE(onPeriod, inside * 9 / 10);

    int noiseMax = *std::max_element(r.sonorantPower.begin() + 30, r.sonorantPower.begin() + 101);
    int voiceMin = *std::min_element(r.sonorantPower.begin() + 170, r.sonorantPower.begin() + 330);
    EXPECT_GT(r.options.powerThreshold, noiseMax);
    EXPECT_LT(r.options.powerThreshold, voiceMin);
    EXPECT_NE(r.options.powerHfThreshold, -10000);

    for (int i : {0, 1, M - 2, M - 1}) EXPECT_EQ(r.deltaPower[i], 0) << i;
    for (int i : {2, 150, 151, M - 3}) {
        EXPECT_EQ(r.deltaPower[i],
                  static_cast<int16_t>(r.sonorantPower[i + 2] - r.sonorantPower[i - 2]))
            << i;
    }
    // The band signals beyond the last frame's centre stay 0; within, not.
    EXPECT_TRUE(std::all_of(r.lowBandWave.begin() + M * 160, r.lowBandWave.begin() + r.nstotal,
                            [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::any_of(r.lowBandWave.begin() + 30000, r.lowBandWave.begin() + 31000,
                            [](int16_t v) { return v != 0; }));
}

TEST_F(NoiseThenSawtooth, AFixedPowerThresholdIsCopiedIntoThreeThresholds) {
    FeatExtr& r = *rec;
    r.options.powerThresholdSetting = 1000;
    ExtractFrameFeatures(r, r.samples, r.nstotal);
    EXPECT_EQ(r.options.powerThreshold, 1000);
    EXPECT_EQ(r.options.powerHfThreshold, 1000);
    EXPECT_EQ(r.options.powerAfThreshold, 1000);
    EXPECT_EQ(r.options.powerMfThreshold, -10000);
}

TEST_F(NoiseThenSawtooth, AStopRequestBeforeTheLoopAnalysesNothingAndIsCleared) {
    FeatExtr& r = *rec;
    r.stopRequest = 1;
    ExtractFrameFeatures(r, r.samples, r.nstotal);
    EXPECT_EQ(r.stopRequest.load(), 0);
    for (int i = 0; i < 350; ++i) {
        ASSERT_EQ(r.power[i], -10000);
        ASSERT_EQ(r.f0cand[0][i], -10000);
        ASSERT_EQ(r.parcor[1][i], -10000);
    }
    EXPECT_TRUE(std::all_of(r.lowBandWave.begin(), r.lowBandWave.begin() + r.nstotal,
                            [](int16_t v) { return v == 0; }));
}

// A parameter-file run (the "-outff" batch run) stores every track as a run
// with every track sized does, the per-sample band signal that the vocal-fry
// detector reads included; neither keeps a per-sample band envelope.
TEST_F(NoiseThenSawtooth, AParameterFileRunStoresTheTracksOfAFullRun) {
    FeatExtr& kept = *rec;
    ExtractFrameFeatures(kept, kept.samples, kept.nstotal);
    auto released = std::make_unique<FeatExtr>();
    LoadForExtraction(*released, tmp.Path() + "qs.wav", 0);
    ResizeFrameArrays(*released, released->nframes, TrackUse::kParameterFiles);
    ExtractFrameFeaturesReleasingSamples(*released);
    for (int i = 0; i < 350; ++i) ExpectSameFrame(kept, i, *released, i);
    // The tracks the resize left reading 0 were filled by the loop, margins included.
    auto filledKept = FilledAheadFrameTracks(kept), filled = FilledAheadFrameTracks(*released);
    ASSERT_EQ(filledKept.size(), filled.size());
    for (size_t t = 0; t < filled.size(); ++t) EXPECT_EQ(*filledKept[t], *filled[t]) << t;
    EXPECT_EQ(kept.deltaPower, released->deltaPower);
    EXPECT_EQ(kept.lowBandWave, released->lowBandWave);
    EXPECT_EQ(kept.subframePowerLow, released->subframePowerLow);
    EXPECT_TRUE(released->midBandEnvelope.empty());
    EXPECT_TRUE(kept.midBandEnvelope.empty());
}

// A parameter-file loop stopped before its first frame still leaves every
// track that the resize left reading 0 as a stopped loop after a full resize
// leaves it (-10000, deltaPower 0 over the frames), on one thread and on
// several.
TEST_F(NoiseThenSawtooth, AStoppedParameterFileLoopStillFillsItsTracks) {
    FeatExtr& kept = *rec;
    kept.stopRequest = 1;
    ExtractFrameFeatures(kept, kept.samples, kept.nstotal);
    for (int threads : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        auto r = std::make_unique<FeatExtr>();
        LoadForExtraction(*r, tmp.Path() + "qs.wav", 0);
        ResizeFrameArrays(*r, r->nframes, TrackUse::kParameterFiles);
        EXPECT_EQ(r->power[0], 0);  // not filled yet
        r->stopRequest = 1;
        SetFrameLoopThreads(threads);
        ExtractFrameFeaturesReleasingSamples(*r);
        SetFrameLoopThreads(0);
        auto filledKept = FilledAheadFrameTracks(kept), filled = FilledAheadFrameTracks(*r);
        ASSERT_EQ(filledKept.size(), filled.size());
        for (size_t t = 0; t < filled.size(); ++t) EXPECT_EQ(*filledKept[t], *filled[t]) << t;
        EXPECT_EQ(std::count(r->power.begin(), r->power.end(), int16_t{-10000}), 360);
    }
}

// Runs the frame loop on `threads` threads (restoring the default after).
void ExtractOn(int threads, FeatExtr& r) {
    SetFrameLoopThreads(threads);
    ExtractFrameFeatures(r, r.samples, r.nstotal);
    SetFrameLoopThreads(0);
}

// A loop that gives the samples back as it passes them (from frame 231 on
// here, in steps of 32768 samples) reads none of them afterwards: every track
// is as from the loop that keeps them, on one thread and on several, and the
// samples end without memory.
TEST_F(NoiseThenSawtooth, ReleasingTheSamplesBehindTheLoopChangesNoTrack) {
    auto kept = std::make_unique<FeatExtr>();
    LoadForExtraction(*kept, tmp.Path() + "qs.wav", 0);
    ExtractOn(1, *kept);
    for (int threads : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        auto released = std::make_unique<FeatExtr>();
        LoadForExtraction(*released, tmp.Path() + "qs.wav", 0);
        SetFrameLoopThreads(threads);
        ExtractFrameFeaturesReleasingSamples(*released);
        SetFrameLoopThreads(0);
        for (int i = 0; i < 350; ++i) ExpectSameFrame(*kept, i, *released, i);
        EXPECT_EQ(kept->deltaPower, released->deltaPower);
        EXPECT_EQ(kept->lowBandWave, released->lowBandWave);
        EXPECT_EQ(kept->options.powerThreshold, released->options.powerThreshold);
        EXPECT_EQ(released->samples.capacity(), 0u);
        EXPECT_EQ(released->nstotal, 56000);
    }
}

// The calling thread's affinity mask and the KELVORA_THREADS variable, put
// back as they were when the test ends.
class RestoredThreadSettings {
  public:
    RestoredThreadSettings() {
        CPU_ZERO(&mask_);
        sched_getaffinity(0, sizeof mask_, &mask_);
        if (const char* v = std::getenv("KELVORA_THREADS")) variable_ = v;
        unsetenv("KELVORA_THREADS");
    }
    ~RestoredThreadSettings() {
        sched_setaffinity(0, sizeof mask_, &mask_);
        if (variable_) setenv("KELVORA_THREADS", variable_->c_str(), 1);
        SetFrameLoopThreads(0);
    }
    // The first `count` processors of the original mask.
    cpu_set_t FirstAllowed(int count) const {
        cpu_set_t m;
        CPU_ZERO(&m);
        for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < count; ++c) {
            if (CPU_ISSET(c, &mask_)) {
                CPU_SET(c, &m);
                ++taken;
            }
        }
        return m;
    }
    int Allowed() const { return CPU_COUNT(&mask_); }

  private:
    cpu_set_t mask_;
    std::optional<std::string> variable_;
};

// Under a mask narrower than the machine (as "taskset -c 2-7" gives), the
// default is one thread per allowed processor; the variable and the setter
// still choose another number.
TEST(FrameLoopThreadCount, FollowsTheAllowedProcessorsNotTheMachine) {
    RestoredThreadSettings saved;
    ASSERT_GE(saved.Allowed(), 1);
    for (int wanted : {1, 2, 3}) {
        if (wanted > saved.Allowed()) break;
        cpu_set_t m = saved.FirstAllowed(wanted);
        ASSERT_EQ(sched_setaffinity(0, sizeof m, &m), 0);
        EXPECT_EQ(FrameLoopThreads(), wanted) << wanted << " allowed processors";
    }
    setenv("KELVORA_THREADS", "5", 1);
    EXPECT_EQ(FrameLoopThreads(), 5);
    setenv("KELVORA_THREADS", "none", 1);
    EXPECT_EQ(FrameLoopThreads(), std::min(3, saved.Allowed()));  // the last mask above
    SetFrameLoopThreads(7);
    EXPECT_EQ(FrameLoopThreads(), 7);
}

// One thread and several (an odd count, so that the blocks of frames end
// unevenly, and more threads than cores) give the same tracks byte for byte,
// in the view's mode too, and leave the work area holding the last frame.
TEST_F(NoiseThenSawtooth, SeveralThreadsGiveTheTracksOfOneThreadByteForByte) {
    for (short mode : {0, 2}) {
        auto one = std::make_unique<FeatExtr>();
        LoadForExtraction(*one, tmp.Path() + "qs.wav", mode);
        ExtractOn(1, *one);
        for (int threads : {3, 16}) {
            auto many = std::make_unique<FeatExtr>();
            LoadForExtraction(*many, tmp.Path() + "qs.wav", mode);
            ExtractOn(threads, *many);
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << threads << " threads");
            for (int i = 0; i < 350; ++i) ExpectSameFrame(*one, i, *many, i);
            EXPECT_EQ(one->deltaPower, many->deltaPower);
            EXPECT_EQ(one->lowBandWave, many->lowBandWave);
            EXPECT_EQ(one->options.powerThreshold, many->options.powerThreshold);
            EXPECT_EQ(one->options.frameHalfWindow, many->options.frameHalfWindow);
            const FrameAnalysis &a = one->analysis, &b = many->analysis;
            EXPECT_EQ(a.mainLag, b.mainLag);
            EXPECT_EQ(a.powerDb, b.powerDb);
            EXPECT_TRUE(std::equal(a.lpcInversePower, a.lpcInversePower + 257, b.lpcInversePower));
            EXPECT_TRUE(std::equal(a.midEnvelope, a.midEnvelope + 512, b.midEnvelope));
        }
    }
}

// A stop request from another thread while the workers run ends the loop
// early and is cleared; the band signals from the first frame not analysed
// on are 0.
TEST_F(NoiseThenSawtooth, AStopRequestDuringTheParallelLoopEndsItEarlyAndIsCleared) {
    FeatExtr& r = *rec;
    // 60 s of the same recording, so that the loop runs long after the request.
    std::vector<int16_t> once(r.samples.begin(), r.samples.begin() + r.nstotal);
    ResizeSignalBuffers(r, 60 * 16000);
    for (int i = 0; i < 60 * 16000; ++i) r.samples[i] = once[i % once.size()];
    r.nstotal = 60 * 16000;
    r.nframes = r.nstotal / r.frameshift;
    ResizeFrameArrays(r, r.nframes);
    SetFrameLoopThreads(4);
    std::thread loop([&] { ExtractFrameFeatures(r, r.samples, r.nstotal); });
    r.stopRequest = 1;
    loop.join();
    SetFrameLoopThreads(0);
    EXPECT_EQ(r.stopRequest.load(), 0);
    int analysed = 0;
    while (analysed < r.nframes && r.power[analysed] != -10000) ++analysed;
    EXPECT_LT(analysed, r.nframes / 2);
    EXPECT_EQ(r.power[r.nframes - 1], -10000);
    EXPECT_TRUE(std::all_of(r.lowBandWave.begin() + static_cast<long>(analysed) * 160,
                            r.lowBandWave.begin() + r.nstotal, [](int16_t v) { return v == 0; }));
}

TEST(FrameExtraction, ASignalShorterThanOneShiftAnalysesNothing) {
    auto rec = NewRecord(100, 0);
    for (int i = 0; i < 100; ++i) rec->samples[i] = static_cast<int16_t>(1000 * std::sin(i * 0.3));
    rec->options.powerThresholdSetting = 1000;
    ExtractFrameFeatures(*rec, rec->samples, 100);
    EXPECT_EQ(rec->power[0], -10000);
    EXPECT_EQ(rec->deltaPower[0], 0);
    EXPECT_EQ(rec->deltaPower[1], 0);
    EXPECT_EQ(rec->deltaPower[2], -10000);
    EXPECT_EQ(rec->options.powerThreshold, 1000);
}

// A ring of 16000 samples of a voiced signal with a noise floor, fixed seed.
std::vector<int16_t> VoicedRing() {
    std::vector<int16_t> ring(16000);
    unsigned s = 12345;
    for (int i = 0; i < 16000; ++i) {
        s = s * 1103515245u + 12345u;
        double noise = static_cast<int>((s >> 16) % 201) - 100;
        double phase = std::fmod(i * 140.0 / 16000.0, 1.0);
        ring[i] = static_cast<int16_t>(6000.0 * (phase - 0.5) + 1500.0 * std::sin(i * 0.4) + noise);
    }
    return ring;
}

TEST(OnlineFrame, SlotZeroWrapsAroundTheRingLikeTheOfflineLoopOnALinearCopy) {
    std::vector<int16_t> ring = VoicedRing();
    // The ring rotated so that its sample 0 lies at 480, the centre of frame 3:
    // frame 3's window (224 .. 735) holds ring samples 15744 .. 15999, 0 .. 255.
    auto offline = NewRecord(16000, 100);
    for (int j = 0; j < 16000; ++j) offline->samples[j] = ring[(j - 480 + 16000) % 16000];
    ExtractFrameFeatures(*offline, offline->samples, 16000);

    auto online = NewRecord(16000, 100);
    AnalyzeOnlineFrame(*online, ring.data(), 16000, 0);
    ASSERT_NE(online->power[0], -10000);
    ExpectSameFrame(*online, 0, *offline, 3);
    // Nothing else was stored.
    EXPECT_EQ(online->power[1], -10000);
}

TEST(OnlineFrame, SlotsOutsideTheRingChangeNothing) {
    std::vector<int16_t> ring = VoicedRing();
    auto rec = NewRecord(16000, 100);
    for (int col : {-1, 100, 101, -100}) AnalyzeOnlineFrame(*rec, ring.data(), 16000, col);
    auto fresh = NewRecord(16000, 100);
    for (int i = 0; i < 110; ++i) ExpectSameFrame(*rec, i, *fresh, i);
    EXPECT_EQ(rec->lowBandWave, fresh->lowBandWave);
    // The last slot wraps at the far end and is analysed.
    AnalyzeOnlineFrame(*rec, ring.data(), 16000, 99);
    EXPECT_NE(rec->power[99], -10000);
}

TEST(OnlineFrame, AStreamThroughTheRecordsOwnRingMatchesTheOfflineFrames) {
    // A stream of 3.5 s is written 160 samples at a time into the record's own
    // first channel, used as a ring of 32000 samples (200 slots); after each
    // block the newest frame whose window is complete (3 frames of look-ahead)
    // is analysed in its slot, and the thresholds are estimated once, after
    // slot 100, while they are automatic.
    const int ringLength = 32000, S = 160, lookAhead = 3, slots = ringLength / S;
    std::vector<int16_t> stream;
    for (int k = 0; k < 4; ++k) {
        std::vector<int16_t> part = VoicedRing();
        for (int16_t& v : part) v = static_cast<int16_t>(v / (k + 1));
        stream.insert(stream.end(), part.begin(), part.end());
    }
    stream.resize(56000);
    auto offline = NewRecord(56000, 350);
    std::copy(stream.begin(), stream.end(), offline->samples.begin());
    ExtractFrameFeatures(*offline, offline->samples, 56000);

    auto online = NewRecord(ringLength, slots);
    std::vector<int> frameInSlot(slots, -1);
    bool estimated = false;
    for (int written = S; written <= 56000; written += S) {
        for (int j = written - S; j < written; ++j) online->samples[j % ringLength] = stream[j];
        int writePos = written % ringLength;
        int e = writePos / S - lookAhead;
        if (e < 0) e += slots;
        int frame = written / S - lookAhead;
        if (frame < 0) continue;  // nothing complete yet
        AnalyzeOnlineFrame(*online, online->samples.data(), online->nstotal, e);
        frameInSlot[e] = frame;
        if (e > 100 && !estimated && online->options.powerThreshold == -10000) {
            EstimatePowerThresholds(*online, 30, 100);
            estimated = true;
        }
    }
    EXPECT_TRUE(estimated);
    EXPECT_NE(online->options.powerThreshold, -10000);
    int compared = 0;
    for (int e = 0; e < slots; ++e) {
        int frame = frameInSlot[e];
        // Frames whose windows reach before the stream's start differ (the
        // ring holds zeros there only until it wraps).
        if (frame < 2) continue;
        SCOPED_TRACE(::testing::Message() << "slot " << e << " frame " << frame);
        ExpectSameFrame(*online, e, *offline, frame);
        ++compared;
    }
    EXPECT_GE(compared, 195);
    EXPECT_EQ(frameInSlot[0], 200);  // the ring wrapped
}

TEST(SubBands, ASignalShorterThanOneShiftLeavesTheBandSignalZero) {
    auto rec = NewRecord(100, 0);
    for (int i = 0; i < 100; ++i) rec->samples[i] = static_cast<int16_t>(3000 * std::sin(i * 0.2));
    std::fill(rec->lowBandWave.begin(), rec->lowBandWave.end(), int16_t{5});
    ComputeSubBands(*rec, rec->samples, 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(rec->lowBandWave[i], 0);
    EXPECT_EQ(rec->subframePowerLow[0], 0);
    EXPECT_EQ(rec->analysis.mode, 5);
}

TEST(SubBands, OneSecondFillsFiveSubframePowersPerFrameAndClearsTheTail) {
    std::vector<int16_t> ring = VoicedRing();
    auto rec = NewRecord(16000, 100);
    std::copy(ring.begin(), ring.end(), rec->samples.begin());
    std::fill(rec->lowBandWave.begin(), rec->lowBandWave.end(), int16_t{5});
    ComputeSubBands(*rec, rec->samples, 16000);
    for (int i = 0; i < 5 * 100; ++i) ASSERT_NE(rec->subframePowerLow[i], 0) << i;
    for (int i = 0; i < 5 * 100; ++i) ASSERT_NE(rec->subframePowerMid[i], 0) << i;
    EXPECT_EQ(rec->subframePowerLow[500], 0);
    for (int i = 99 * 160; i < 16000; ++i) ASSERT_EQ(rec->lowBandWave[i], 0) << i;
    int nonZero = 0;
    for (int i = 0; i < 99 * 160; ++i)
        nonZero += rec->lowBandWave[i] != 0 && rec->lowBandWave[i] != 5;
    EXPECT_GT(nonZero, 99 * 160 * 9 / 10);
    EXPECT_EQ(rec->lowBandWave[16000], 5);  // beyond the signal
}

}  // namespace
}  // namespace kelvora
