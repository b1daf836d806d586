// The engine thread's per-frame analysis: ring frames copied into the
// analysis record, utterances found by power, their slots and labels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "speechfiles/label_tier.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

// Plays a synthetic signal to the engine in the test's own thread and checks the record, slots and
// labels it leaves. The fixture sets up the global engines, six label tiers and the options of
// record 0. Six of the cases go through Analyse, which fills the ring, steps the engine and notes
// where inUtterance flips; expected frames are counted back from those flips. The last two drive
// ProcessFrame and CleanUpRingLabels with positions set by hand.
constexpr int kAnalysisFrame = 160;  // 10 ms at 16 kHz

// Low noise with loud tone bursts over the given frame ranges [first, last).
std::vector<int16_t> NoiseWithBursts(int frames, std::vector<std::pair<int, int>> bursts) {
    std::vector<int16_t> s(static_cast<size_t>(frames) * kAnalysisFrame);
    // The fixed seed gives the same noise on each run, so the frames found do not vary.
    uint32_t seed = 12345;
    for (size_t i = 0; i < s.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The cast to int comes before the remainder and the subtraction; in unsigned arithmetic,
        // values below 300 would wrap. Noise of -300 to 300 plus one tone peaks at 7300, which
        // fits an int16_t.
        double v = static_cast<int>(seed >> 16) % 601 - 300;  // about 30 dB below the tone
        for (const auto& [first, last] : bursts) {
            if (i >= static_cast<size_t>(first) * kAnalysisFrame &&
                i < static_cast<size_t>(last) * kAnalysisFrame)
                v += 7000 * std::sin(2 * M_PI * 440 * i / 16000.0);
        }
        s[i] = static_cast<int16_t>(v);
    }
    return s;
}

class LiveAnalysisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        recsounds.Construct();
        // The tier count is a global that outlives the test. TearDown puts it back, so a test may
        // call TearDown and SetUp in turn.
        savedTiers_ = nLabelTiers;
        nLabelTiers = 6;
        for (int t = 0; t < 6; ++t) labelTiers[t].CreateNew("live", folder_.Path(), 0.0, 100);
        RecSound& r = engine();
        r.ReadConfig(folder_.Path() + "none.txt");
        r.input.format = kFormatMic;
        r.sampleRate = 16000.0f;
        r.inputAsynchronous = 0;
        r.saveParam = 1;
        r.processSegment = 0;
        r.ResetSession(0);
        FeatExtrOptions& o = myFeatExtr[0].options;
        // Durations are in ms and a frame lasts 10 ms: 10 loud frames start an utterance with 20
        // frames of pre-roll before them, and 30 quiet frames end it, of which 10 stay in as
        // after-roll. The expected frames below rest on these values.
        o.minUtteranceDur = 100;
        o.preRoll = 200;
        o.pauseDur = 300;
        o.afterRoll = 100;
        // -10000 marks a threshold as not set, which leaves it to the engine to estimate.
        o.powerThreshold = -10000;
        o.powerAfThreshold = -10000;
    }
    void TearDown() override {
        for (int t = 0; t < 6; ++t) labelTiers[t].Free();
        nLabelTiers = savedTiers_;
        testing::EmptyRecord(myFeatExtr[0]);
        recsounds.Destroy();
        recsound.Destroy();
    }
    static RecSound& engine() { return EngineInstance(0); }

    // Where the utterance state changed while the engine analysed `signal`.
    struct Change {
        int frame;
        int inUtterance;
    };
    // The capture wrote `signal` from ring frame `ringFrame` on, where every
    // reader of the engine stands.
    std::vector<Change> Analyse(const std::vector<int16_t>& signal, int ringFrame = 0) {
        RecSound& r = engine();
        const size_t ring = r.channelRings[0].size();
        const size_t at = static_cast<size_t>(ringFrame) * kAnalysisFrame;
        // The index wraps, so a signal may run over the ring's end. It must be shorter than the
        // ring, or its tail would overwrite its head.
        for (size_t i = 0; i < signal.size(); ++i) r.channelRings[0][(at + i) % ring] = signal[i];
        for (auto* pos : {&r.copyPos, &r.recordPos, &r.analysisPos, &r.speechFlagPos})
            *pos = static_cast<int32_t>(at);
        // From frame 1600, 580 frames end at 2180, which is frame 180 in a ring of 2000.
        r.ringbuf_reccnt = static_cast<int32_t>((at + signal.size()) % ring);
        r.runFlag = 1;
        std::vector<Change> changes;
        int state = 0;
        const int frames = static_cast<int>(signal.size()) / kAnalysisFrame;
        // The bound of 10 steps beyond the signal keeps the test from hanging if RunStep goes on
        // returning true.
        for (int i = 0; i < frames + 10 && r.RunStep(); ++i) {
            if (r.inUtterance != state) {
                state = r.inUtterance;
                changes.push_back({r.analysisFrame, state});
            }
        }
        r.runFlag = 0;
        return changes;
    }

    testing::TempFolder folder_;
    int savedTiers_ = 0;
};

TEST_F(LiveAnalysisTest, OneBurstMakesOneUtteranceWithItsRollsAndCodes) {
    // A burst in the first 100 frames is ignored; 3 s of noise, 0.8 s of tone, 2 s of noise.
    const auto signal = NoiseWithBursts(580, {{10, 25}, {300, 380}});
    const auto changes = Analyse(signal);
    ASSERT_EQ(changes.size(), 2u);
    // The burst starts at frame 300, so its tenth loud frame is 309; the range allows three frames
    // more.
    const int detected = changes[0].frame, ended = changes[1].frame;
    EXPECT_GE(detected, 309);
    EXPECT_LE(detected, 312);
    const RecSound& r = engine();
    const FeatExtr& rec = myFeatExtr[0];
    EXPECT_EQ(r.uttCount, 1);
    EXPECT_EQ(r.uttSlot, 1);
    const UtteranceSlot& slot = r.utterances[0];
    // The 30 frames are the 10 that proved the burst and 20 of pre-roll: detection at 309 gives a
    // start of 279. At the other end, 30 quiet frames less 10 of after-roll leave 20, so 409 gives
    // 389.
    EXPECT_EQ(slot.startFrame, detected - 30);
    EXPECT_EQ(slot.endFrame, ended - 20);
    EXPECT_EQ(r.utterances[1].startFrame, -1);
    // The codes are 6 on the start frame, 7 in the pre-roll, 9 on the loud frames up to detection,
    // 4 on the end frame and 0 after it. Frame detected - 10, between 7 and 9, is not checked.
    EXPECT_EQ(rec.voiceActivity[slot.startFrame], 6);
    EXPECT_EQ(rec.voiceActivity[slot.startFrame + 1], 7);
    EXPECT_EQ(rec.voiceActivity[detected - 11], 7);
    for (int f = detected - 9; f <= detected; ++f) EXPECT_EQ(rec.voiceActivity[f], 9) << f;
    EXPECT_EQ(rec.voiceActivity[slot.endFrame], 4);
    for (int f = slot.endFrame + 1; f <= ended; ++f) EXPECT_EQ(rec.voiceActivity[f], 0) << f;
    for (int f = 0; f <= 100; ++f) ASSERT_EQ(rec.voiceActivity[f], 0) << f;
    // One label, from the start frame to the end frame.
    ASSERT_EQ(labelTiers[0].nLabels, 1);
    EXPECT_FLOAT_EQ(labelTiers[0].ti[0], slot.startFrame * 0.01f);
    EXPECT_FLOAT_EQ(labelTiers[0].tf[0], slot.endFrame * 0.01f);
    EXPECT_NE(rec.options.powerThreshold, -10000);  // estimated
}

TEST_F(LiveAnalysisTest, AnUtteranceAcrossTheRingsEndHasItsRollsAndCodes) {
    // The same 0.8 s burst as above, placed so that the ring's end (frame
    // 2000 of 20 s) falls in its pause, its first frames or its pre-roll.
    struct Case {
        int ringFrame;  // where the signal starts in the ring
        const char* where;
    };
    // The burst begins at ring frames 1900, 1940, 1995 and 2010 before wrapping, so only the last
    // two are detected past the wrap.
    for (const Case c : {Case{1600, "in the pause after it"}, Case{1640, "in the burst"},
                         Case{1695, "just before its detection"}, Case{1710, "in its pre-roll"}}) {
        SCOPED_TRACE(c.where);
        // Slots, labels and codes of the previous case would spoil the counts, so the fixture is
        // rebuilt.
        TearDown();
        SetUp();
        const auto changes = Analyse(NoiseWithBursts(580, {{300, 380}}), c.ringFrame);
        ASSERT_EQ(changes.size(), 2u);
        const int frames = 2000;
        // One ring length is added first because % keeps a negative sign: detection at ring frame
        // 19 from a start at 1710 gives -1691, which becomes 309.
        const auto ring = [&](int frame) { return (frame + frames) % frames; };
        const RecSound& r = engine();
        const FeatExtr& rec = myFeatExtr[0];
        EXPECT_EQ(r.uttCount, 1);
        // Found and ended where the burst lies, counted from the signal's start.
        const int detected = changes[0].frame, ended = changes[1].frame;
        EXPECT_GE(ring(detected - c.ringFrame), 309);
        EXPECT_LE(ring(detected - c.ringFrame), 312);
        EXPECT_GE(ring(ended - c.ringFrame), 409);
        EXPECT_LE(ring(ended - c.ringFrame), 412);
        const int start = ring(detected - 30), end = ring(ended - 20);
        const UtteranceSlot& slot = r.utterances[0];
        EXPECT_EQ(slot.startFrame, start);
        EXPECT_EQ(ring(slot.endFrame), end);
        EXPECT_EQ(rec.voiceActivity[start], 6);
        EXPECT_EQ(rec.voiceActivity[ring(start + 1)], 7);
        EXPECT_EQ(rec.voiceActivity[ring(detected - 11)], 7);
        EXPECT_EQ(rec.voiceActivity[ring(detected - 9)], 9);
        EXPECT_EQ(rec.voiceActivity[end], 4);
        EXPECT_EQ(rec.voiceActivity[ring(end + 1)], 0);
        ASSERT_EQ(labelTiers[0].nLabels, 1);
        // Label times are ring times, so an end can be smaller than its start: from 1710,
        // detection at 309 and the end at 409 give 19.89 and 0.99.
        EXPECT_FLOAT_EQ(labelTiers[0].ti[0], start * 0.01f);
        EXPECT_FLOAT_EQ(labelTiers[0].tf[0], end * 0.01f);
    }
}

TEST_F(LiveAnalysisTest, AFinishedUtteranceIsMeasuredIntoItsSlotAndLabel) {
    engine().processSegment = 1;
    testing::CapturedStderr err;
    Analyse(NoiseWithBursts(580, {{300, 380}}));
    const std::string lines = err.Take();
    const RecSound& r = engine();
    ASSERT_EQ(r.uttCount, 1);
    const UtteranceSlot& slot = r.utterances[0];
    // "<ds> <dz> <label> <three strings>" with every empty string shown as "-".
    int ds = -1, de = -1;
    char strings[4][64] = {};
    // Without the dash, %s would skip an empty field and take the next one in its place.
    ASSERT_EQ(std::sscanf(slot.resultText, "%d %d %63s %63s %63s %63s", &ds, &de, strings[0],
                          strings[1], strings[2], strings[3]),
              6)
        << slot.resultText;
    EXPECT_GE(ds, 0);
    EXPECT_GE(de, 0);
    // Both are counts of frames, and together they must leave at least one frame of the utterance.
    EXPECT_LT(ds + de, slot.endFrame - slot.startFrame);
    EXPECT_NE(lines.find("[Process Segment] "), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Error"), std::string::npos) << lines;
    EXPECT_FLOAT_EQ(slot.refinedStart, slot.startTime + ds * 0.01f);
    // The label holds the utterance and the measured part of it.
    const LabelTier& tier = labelTiers[0];
    ASSERT_EQ(tier.nLabels, 1);
    EXPECT_FLOAT_EQ(tier.ti[0], slot.startFrame * 0.01f);
    EXPECT_FLOAT_EQ(tier.lsti[0], (slot.startFrame + ds) * 0.01f);
    EXPECT_EQ(tier.f0Features[0][3], tier.f0Features[0][5]);
    EXPECT_EQ(tier.labelColumns[0][1], strings[1]);
}

TEST_F(LiveAnalysisTest, BurstsShorterThanTheMinimumStartNothing) {
    std::vector<std::pair<int, int>> bursts;
    // Seventeen bursts of 5 frames lie 10 frames apart. Two of them add up to the minimum of 10
    // loud frames, so a count carried over a gap would start an utterance.
    for (int f = 150; f < 400; f += 15) bursts.push_back({f, f + 5});
    const auto changes = Analyse(NoiseWithBursts(450, bursts));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(engine().uttCount, 0);
    EXPECT_EQ(labelTiers[0].nLabels, 0);
}

TEST_F(LiveAnalysisTest, AConfiguredSonorantThresholdIsKeptFromFrame101) {
    FeatExtrOptions& o = myFeatExtr[0].options;
    o.powerThreshold = 1234;
    o.powerAfThreshold = 30000;  // nothing is loud enough
    Analyse(NoiseWithBursts(200, {{120, 180}}));
    EXPECT_EQ(engine().thresholdsKnown, 1);
    EXPECT_EQ(o.powerThreshold, 1234);
    EXPECT_EQ(o.powerAfThreshold, 30000);
    EXPECT_EQ(engine().uttCount, 0);
}

TEST_F(LiveAnalysisTest, ThresholdsAreSettledOnlyAfterTheRunsFirstHundredFrames) {
    // These are frames 0 to 99, so the signal ends before the thresholds are settled.
    Analyse(NoiseWithBursts(100, {}));
    EXPECT_EQ(engine().thresholdsKnown, 0);
    EXPECT_EQ(myFeatExtr[0].options.powerThreshold, -10000);
}

TEST_F(LiveAnalysisTest, ReceivedFlagsMarkTheUtteranceOfAsynchronousWav16) {
    RecSound& r = engine();
    r.input.format = kFormatWav16;
    r.inputAsynchronous = 1;
    const int flags[] = {0, 1, 1, 0};
    // There is one flag per frame, while analysisPos below counts samples.
    for (int e = 0; e < 4; ++e) r.speechFlags[e] = static_cast<int16_t>(flags[e]);
    for (int e = 0; e < 4; ++e) {
        r.analysisPos = e * kAnalysisFrame;
        r.ProcessFrame();
    }
    EXPECT_EQ(r.uttCount, 1);
    EXPECT_EQ(r.utterances[0].startFrame, 1);
    EXPECT_EQ(r.utterances[0].endFrame, 2);
    ASSERT_EQ(labelTiers[0].nLabels, 1);
    EXPECT_FLOAT_EQ(labelTiers[0].ti[0], 0.01f);
    // This label ends when frame 2 is over, whereas that of an utterance found by power ends at
    // endFrame * 0.01.
    EXPECT_FLOAT_EQ(labelTiers[0].tf[0], 0.03f);
}

TEST_F(LiveAnalysisTest, TheRingTakesBackItsLabelsFromTheEnginesOwnTier) {
    RecSound& r = recsounds[3];
    r.instanceNo = 3;
    // Engine number and tier differ, so deleting by engine number would take the wrong label.
    r.labelTierIndex = 5;
    r.sampleRate = 16000.0f;
    r.frameSamples = kAnalysisFrame;
    for (int t : {3, 5}) labelTiers[t].InsertLabel(2.0f, 2.5f, 0, "live");
    // 32000 samples at 16 kHz are 2.00 s, where both labels start.
    r.speechFlagPos = 200 * kAnalysisFrame;
    r.CleanUpRingLabels();
    EXPECT_EQ(labelTiers[5].nLabels, 0);
    EXPECT_EQ(labelTiers[3].nLabels, 1);
    // An engine whose tier does not exist deletes nothing.
    labelTiers[5].InsertLabel(2.0f, 2.5f, 0, "live");
    r.labelTierIndex = 9;
    r.CleanUpRingLabels();
    EXPECT_EQ(labelTiers[5].nLabels, 1);
}

}  // namespace
}  // namespace kelvora
