/*
 * Checks the F0 post-processing pass on synthetic records whose expected codes, lags and powers
 * can be worked out by hand. A test builds a loud, unvoiced record, writes voiced candidates or
 * band powers into some frames, runs PostProcessF0 on an inclusive frame range or
 * PostProcessFeatures on the record, and reads the results back from the same record. Powers are
 * in hundredths of a dB and scores in thousandths, and -10000 usually marks an undefined value.
 * The per-segment tests also go through the global label tiers, whose counts their fixture saves
 * and restores.
 */
#include "analysis/track/post_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "speechfiles/label_tier.h"

namespace kelvora {
namespace {

constexpr int kPostFrames = 60;

// A record of n frames at 16 kHz whose frames are all loud and unvoiced,
// with thresholds of 10 dB.
std::unique_ptr<FeatExtr> MakePostRecord(int n = kPostFrames) {
    auto r = std::make_unique<FeatExtr>();
    r->sampfreq = 16000.0f;
    r->frameshift = 160;
    r->lpcorder = 19;
    r->nstotal = n * 160;
    r->nframes = n;
    // The loop below fills ten entries past the last frame, so the arrays it writes must hold at
    // least n + 10 frames after this call. Several tests also count on f0reliability starting at 0
    // in frames that are not processed.
    ResizeFrameArrays(*r, n);
    r->options.f0candState = 1;
    r->options.powerThreshold = 1000;
    r->options.powerMfThreshold = 1000;
    r->options.powerHfThreshold = 1000;
    for (int t = 0; t < n + 10; ++t) {
        r->sonorantPower[t] = 5000;
        r->power[t] = 5000;
        r->midPower[t] = 4000;
        r->highPower[t] = 2000;
        r->f0cand[0][t] = 0;
        r->f0cand[1][t] = 0;
        for (int j = 1; j <= 19; ++j) r->lpcmcep[j][t] = 0.0f;
    }
    return r;
}

// Writes only the first candidate pair, so the tests that leave f0Method alone rely on the default
// method reading that pair. At 16 kHz a lag of 160 samples is 16000 / 160 = 100 Hz.
void SetVoiced(FeatExtr& r, int t, int lag, int score = 900) {
    r.f0cand[0][t] = static_cast<int16_t>(lag);
    r.f0cand[1][t] = static_cast<int16_t>(score);
}

TEST(PostProcessF0, SemitoneValueOfLag128At16kHzIs4721) {
    // The value is a MIDI note number in hundredths: lag 128 is 125 Hz, and 69 + 12 log2(125 /
    // 440) = 47.21. A lag of zero or less has no pitch and gives the undefined marker.
    EXPECT_EQ(F0SemitoneValue(16000.0, 128), 4721);
    EXPECT_EQ(F0SemitoneValue(16000.0, 0), -10000);
    EXPECT_EQ(F0SemitoneValue(16000.0, -5), -10000);
}

TEST(PostProcessF0, InvalidRangesChangeNothing) {
    auto r = MakePostRecord();
    r->f0reliability.assign(r->f0reliability.size(), 42);
    // In turn: a single frame, a reversed range, a negative start, an end equal to the frame count
    // and an end past it. The end is inclusive, so the largest valid one is kPostFrames - 1.
    for (auto [s, e] :
         {std::pair{5, 5}, {6, 5}, {-1, 10}, {0, kPostFrames}, {3, kPostFrames + 3}}) {
        PostProcessF0(*r, s, e);
        for (int16_t v : r->f0reliability) ASSERT_EQ(v, 42) << s << ".." << e;
    }
}

TEST(PostProcessF0, ShortRangeSetsNoSlopeAndNoSpectralChange) {
    struct Case {
        int s, e;
    };
    // Ranges of 2 and 6 frames are both too short for a slope. The first three frames from the
    // start are still marked undefined, so for 10..11 the mark reaches frame 12, past the end of
    // the range.
    for (Case c : {Case{10, 11}, Case{10, 15}}) {
        auto r = MakePostRecord();
        r->deltaF0.assign(r->deltaF0.size(), 55);
        r->spectralChange.assign(r->spectralChange.size(), 77);
        PostProcessF0(*r, c.s, c.e);
        for (int t = 0; t < kPostFrames; ++t) {
            bool undefined = t >= c.s && t <= c.s + 2;
            EXPECT_EQ(r->deltaF0[t], undefined ? -10000 : 55) << t;
            EXPECT_EQ(r->spectralChange[t], 77) << t;
        }
    }
}

TEST(PostProcessF0, SpectralChangeIsFiveLog10OfTheMeanSquaredChange) {
    auto r = MakePostRecord();
    // The change at a frame compares its two neighbours, so a step in frame 21 alone shows at 20
    // and 22 while 21 sees two equal frames. All 19 squared differences are 0.01, and 5
    // log10(0.01) = -10 is stored in thousandths as -10000, here a computed value and not the
    // undefined marker.
    for (int j = 1; j <= 19; ++j) r->lpcmcep[j][21] = 0.1f;  // frames 20 and 22 see D = 0.01
    PostProcessF0(*r, 0, kPostFrames - 1);
    EXPECT_EQ(r->spectralChange[20], -10000);
    EXPECT_EQ(r->spectralChange[22], -10000);
    EXPECT_EQ(r->spectralChange[21], -32700);  // no change: the floor
    EXPECT_EQ(r->spectralChange[30], -32700);
}

TEST(PostProcessF0, IsolatedVoicedFramesAndPairsGetCode6) {
    auto r = MakePostRecord();
    SetVoiced(*r, 10, 160);
    SetVoiced(*r, 20, 160);
    SetVoiced(*r, 21, 160);
    for (int t = 30; t < 36; ++t) SetVoiced(*r, t, 160);
    // Runs of one and two voiced frames count as isolated, while the run of six gets the normal
    // voiced code 13. Code 6 does not remove the pitch: frame 10 keeps its semitone value.
    PostProcessF0(*r, 0, kPostFrames - 1);
    EXPECT_EQ(r->f0reliability[10], 6);
    EXPECT_EQ(r->f0reliability[20], 6);
    EXPECT_EQ(r->f0reliability[21], 6);
    for (int t = 30; t < 36; ++t) EXPECT_EQ(r->f0reliability[t], 13) << t;
    EXPECT_EQ(r->f0reliability[11], 0);
    EXPECT_EQ(r->f0semitone[10], F0SemitoneValue(16000.0, 160));
    EXPECT_EQ(r->f0semitone[11], -10000);
}

TEST(PostProcessF0, LowSonorantPowerGivesCode1AndStillASemitoneValue) {
    auto r = MakePostRecord();
    for (int t = 20; t < 30; ++t) SetVoiced(*r, t, 128);
    // One below the threshold of 1000. The code changes for this frame only, and the voiced run
    // around it is not treated as broken into isolated pieces.
    r->sonorantPower[25] = 999;
    PostProcessF0(*r, 0, kPostFrames - 1);
    EXPECT_EQ(r->f0reliability[25], 1);
    EXPECT_EQ(r->f0semitone[25], 4721);
    EXPECT_EQ(r->f0reliability[22], 13);
    EXPECT_EQ(r->f0reliability[5], 0);
}

TEST(PostProcessF0, IsolatedJumpGetsCode7) {
    auto r = MakePostRecord();
    for (int t = 20; t < 30; ++t) SetVoiced(*r, t, 160);
    SetVoiced(*r, 25, 120);  // 5 semitones above both neighbours
    PostProcessF0(*r, 0, kPostFrames - 1);
    EXPECT_EQ(r->f0reliability[25], 7);
    EXPECT_EQ(r->f0reliability[24], 13);
    EXPECT_EQ(r->f0reliability[26], 13);
}

// One syllable: sonorant power rising to 70 dB at frame 20 and falling back,
// voiced throughout at 100 Hz; the anchor is frame 15 (the highest scores).
// Frames 18 to 25 have half the lag, exactly an octave up.
std::unique_ptr<FeatExtr> OctaveJumpRecord() {
    auto r = MakePostRecord(41);
    for (int t = 0; t <= 40; ++t) {
        // The level climbs from 5000 at both ends to 7000 at frame 20, a single 20 dB peak, so the
        // whole record forms one syllable.
        r->sonorantPower[t] = static_cast<int16_t>(7000 - 100 * std::abs(t - 20));
        SetVoiced(*r, t, t >= 18 && t <= 25 ? 80 : 160, t >= 14 && t <= 16 ? 950 : 900);
    }
    return r;
}

TEST(PostProcessF0, OctaveJumpIsCorrectedWhenSwitchedOn) {
    auto r = OctaveJumpRecord();
    // The correction option is not set here, so this test depends on its default being on. Walking
    // forward from the anchor at 15, the lag drops from 160 to 80 at frame 18; it is doubled back
    // to 160 and the frame gets code 11.
    PostProcessF0(*r, 0, 40);
    EXPECT_EQ(r->frameState[20], 2);
    EXPECT_EQ(r->frameState[0], -2);
    EXPECT_EQ(r->chosenLag[17], 160);
    EXPECT_EQ(r->f0reliability[17], 13);
    for (int t = 18; t <= 25; ++t) {
        EXPECT_EQ(r->chosenLag[t], 160) << t;
        EXPECT_EQ(r->f0reliability[t], 11) << t;
    }
    EXPECT_EQ(r->f0semitone[18], F0SemitoneValue(16000.0, 160));
}

TEST(PostProcessF0, OctaveJumpIsFollowedWhenSwitchedOff) {
    auto r = OctaveJumpRecord();
    r->options.octaveJumpCorrection = 0;
    PostProcessF0(*r, 0, 40);
    for (int t = 18; t <= 25; ++t) {
        EXPECT_EQ(r->chosenLag[t], 80) << t;
        EXPECT_EQ(r->f0reliability[t], 13) << t;
    }
    // The fall back from lag 80 to 160 is also an octave, and it is accepted as normal voicing as
    // well.
    EXPECT_EQ(r->f0reliability[26], 13);
}

TEST(PostProcessF0, NonOctaveJumpInTheWalkGetsCode5) {
    auto r = OctaveJumpRecord();
    // 12 log2(160 / 110) = 6.49 semitones is too far from an octave to be folded back, so frame 18
    // keeps its own lag and is only marked with code 5.
    for (int t = 18; t <= 25; ++t) SetVoiced(*r, t, 110);  // about 6.5 semitones up
    PostProcessF0(*r, 0, 40);
    EXPECT_EQ(r->f0reliability[18], 5);
    EXPECT_EQ(r->chosenLag[18], 110);
    EXPECT_EQ(r->f0reliability[17], 13);
}

TEST(PostProcessF0, SmallPeakReplacesTheLastPeakOnlyWhenHigher) {
    struct Case {
        int second;        // level of the second peak, 4 dB above the valley or less
        int peakFrame;     // the frame marked 2
        int clearedFrame;  // the frame not marked
    };
    // The first peak is 6000 and the valley 5600. A second peak of 6100 is higher, so the mark
    // moves from frame 10 to 20; one of 5900 is lower, so the mark stays on 10. Only one of the
    // two may keep state 2.
    for (Case c : {Case{6100, 20, 10}, Case{5900, 10, 20}}) {
        auto r = MakePostRecord();
        for (int t = 0; t < kPostFrames; ++t) r->sonorantPower[t] = 5000;
        r->sonorantPower[10] = 6000;  // 10 dB above the start: a peak
        for (int t = 11; t < 20; ++t) r->sonorantPower[t] = 5700;
        r->sonorantPower[15] = 5600;  // the valley
        r->sonorantPower[20] = static_cast<int16_t>(c.second);
        PostProcessF0(*r, 0, kPostFrames - 1);
        EXPECT_EQ(r->frameState[c.peakFrame], 2) << c.second;
        EXPECT_EQ(r->frameState[c.clearedFrame], 0) << c.second;
        EXPECT_EQ(r->frameState[0], -2);
    }
}

TEST(PostProcessF0, UnknownMethodKeepsTheChosenLagsAndGivesNoVoicedCode) {
    for (short method : {2, 4}) {
        auto r = MakePostRecord();
        for (int t = 0; t < kPostFrames; ++t) {
            SetVoiced(*r, t, 160);
            // Prefilled so that a lag copied from the valid candidates of 160 would show. Frame 30
            // still gets code 1, since the power check does not depend on the method.
            r->chosenLag[t] = 77;
        }
        r->sonorantPower[30] = 500;
        r->options.f0Method = method;
        PostProcessF0(*r, 0, kPostFrames - 1);
        for (int t = 0; t < kPostFrames; ++t) {
            EXPECT_EQ(r->chosenLag[t], 77);
            EXPECT_LE(r->f0reliability[t], 1);
        }
        EXPECT_EQ(r->f0reliability[30], 1);
    }
}

TEST(PostProcessF0, MethodsTakeTheirOwnCandidates) {
    struct Case {
        short method;
        int lagTrack;  // -1: f0Lag and periodicity
    };
    for (Case c : {Case{0, 0}, Case{6, 2}, Case{1, 4}, Case{3, 6}, Case{5, -1}}) {
        auto r = MakePostRecord();
        for (int t = 0; t < kPostFrames; ++t) {
            for (int k = 0; k < 16; k += 2) {
                // Each pair carries its own lag, 100 + k, so the chosen lag tells which pair was
                // read: method 1 must give 104, from track 4. Only the expected source scores 900;
                // the others stay at 100.
                r->f0cand[k][t] = static_cast<int16_t>(100 + k);
                r->f0cand[k + 1][t] = 100;
            }
            r->f0Lag[t] = 99;
            r->periodicity[t] = 100;
            if (c.lagTrack >= 0)
                r->f0cand[c.lagTrack + 1][t] = 900;
            else
                r->periodicity[t] = 900;
        }
        r->options.f0Method = c.method;
        PostProcessF0(*r, 0, kPostFrames - 1);
        int lag = c.lagTrack >= 0 ? 100 + c.lagTrack : 99;
        EXPECT_EQ(r->chosenLag[30], lag) << c.method;
        EXPECT_EQ(r->f0reliability[30], 13) << c.method;
    }
}

TEST(PostProcessF0, BreathinessPowerIsDefinedForEveryFrame) {
    auto r = MakePostRecord();
    // The loudest frame sets the reference that is subtracted from every breathiness value, so the
    // expected values below end in -6000.
    r->power[30] = 6000;  // Pmax
    // Silent frame: the powers and the synchrony are missing or at their floor.
    r->midPower[10] = -10000;
    r->f1f3syn[10] = -1000;
    r->f0cand[7][10] = -10000;
    // Synchrony of 0.5 with the default weight: 12.04 dB below.
    r->f1f3syn[20] = 500;
    r->f0cand[7][20] = 100;
    // Loaded synchrony missing: no logarithmic term.
    r->f1f3syn[21] = -10000;
    r->f0cand[7][21] = -10000;
    // A pair-3 score of 1.2: no logarithmic term either.
    r->f1f3syn[22] = 100;
    r->f0cand[7][22] = 1200;
    PostProcessF0(*r, 0, kPostFrames - 1);
    EXPECT_EQ(r->breathpow[10], -10000);
    // The synchrony term is 4000 log10(1 - 0.5) = -1204, so the result is 4000 - 1204 - 6000 =
    // -3204.
    EXPECT_EQ(r->breathpow[20], 4000 - 1204 - 6000);
    EXPECT_EQ(r->breathpow[21], 4000 - 6000);
    EXPECT_EQ(r->breathpow[22], 4000 - 6000);
}

TEST(PostProcessF0, LargeBreathinessWeightSaturates) {
    auto r = MakePostRecord();
    r->breathyConfig.breathpowWeight = 30000;
    // 1 - 0.999 = 0.001 has a logarithm of -3. Multiplied by the large weight, it falls far below
    // the 16-bit range, and the result must clamp there instead of wrapping to a positive power.
    r->f1f3syn[20] = 999;
    PostProcessF0(*r, 0, kPostFrames - 1);
    EXPECT_EQ(r->breathpow[20], -32768);
}

TEST(PostProcessF0, AspiratedFramesAreFlagged) {
    auto r = MakePostRecord();
    for (int t = 0; t < kPostFrames; ++t) {
        r->power[t] = 4000;  // Pmax
        r->f1f3syn[t] = 100;
        r->a1a3[t] = 1000;
        r->f0cand[7][t] = 100;
    }
    // Only this input differs from frame 20, so an undefined a1a3 is enough to clear the flag.
    r->a1a3[25] = -10000;
    PostProcessF0(*r, 0, kPostFrames - 1);
    // breathpow = 4000 - trunc(-4000 log10 0.9) - 4000 = -183: above -20 dB.
    EXPECT_EQ(r->breathpow[20], -183);
    EXPECT_EQ(r->aspirationFlags[20], 1);
    EXPECT_EQ(r->aspirationFlags[25], 0);
    EXPECT_EQ(r->aspirationFlags[0], 0);  // frame s has no mid-band activity
}

TEST(PostProcessF0, VoicedAspiratedFramesGetCode12) {
    auto r = MakePostRecord();
    for (int t = 20; t < 30; ++t) {
        SetVoiced(*r, t, 160);
        r->f1f3syn[t] = 100;
        // The loudest power is 5000 here, so the breathiness is 4000 - 183 - 5000 = -1183, still
        // above the -2000 limit. Frame 24 shows that a high score in track 7 alone brings back
        // code 13.
        r->a1a3[t] = 1000;
        r->f0cand[7][t] = 100;
    }
    r->f0cand[7][24] = 600;  // F3-band periodicity too high
    PostProcessF0(*r, 0, kPostFrames - 1);
    EXPECT_EQ(r->f0reliability[23], 12);
    EXPECT_EQ(r->f0reliability[24], 13);
}

TEST(PostProcessF0, SlopeOfAConstantF0IsZeroAndNeedsSixValidFrames) {
    auto r = MakePostRecord();
    for (int t = 10; t < 40; ++t) SetVoiced(*r, t, 160);
    r->sonorantPower[30] = 500;  // code 1: a gap
    PostProcessF0(*r, 0, kPostFrames - 1);
    EXPECT_EQ(r->deltaF0[20], 0);
    // The cases fit a window of three frames on either side. Frame 29 sees 26..32 and misses only
    // 30, which leaves six; frame 12 misses only 9; frame 11 misses 8 and 9, and five are too few.
    EXPECT_EQ(r->deltaF0[29], 0);       // six valid frames around it
    EXPECT_EQ(r->deltaF0[11], -10000);  // frames 8 and 9 unvoiced
    EXPECT_EQ(r->deltaF0[12], 0);
    EXPECT_EQ(r->deltaF0[0], -10000);
}

TEST(PostProcessF0, SlopeFollowsARisingF0) {
    auto r = MakePostRecord();
    // Lags falling by 2% a frame: F0 rising by 12 log2(1/0.98) = 0.35 semitones a frame.
    for (int t = 10; t < 40; ++t)
        SetVoiced(*r, t, static_cast<int>(std::lround(200 * std::pow(0.98, t - 10))));
    PostProcessF0(*r, 0, kPostFrames - 1);
    // 0.35 semitones a frame is 35 a second at 100 frames a second, or 3500 in hundredths. The
    // tolerance covers the rounding of lags to whole samples, up to about 0.06 semitones near lag
    // 148.
    EXPECT_NEAR(r->deltaF0[25], 3500, 200);
}

// Sets up one empty label tier for per-segment processing. The tier count and current tier are
// globals shared with other tests, so they are saved first and put back in TearDown, which
// googletest also runs after a failed assertion. Tier 0 itself is freed at the end.
class PerSegmentMode : public ::testing::Test {
  protected:
    void SetUp() override {
        savedTiers = nLabelTiers;
        savedCur = curLabelTier;
        nLabelTiers = 1;
        curLabelTier = 0;
        labelTiers[0].Allocate(10);
        labelTiers[0].nLabels = 0;
    }
    void TearDown() override {
        labelTiers[0].Free();
        nLabelTiers = savedTiers;
        curLabelTier = savedCur;
    }
    int savedTiers = 0, savedCur = 0;
};

TEST_F(PerSegmentMode, EmptyTierProcessesNothingButResetsTheMotionState) {
    auto r = MakePostRecord();
    for (int t = 0; t < kPostFrames; ++t) SetVoiced(*r, t, 160);
    r->options.perSegmentMode = 1;
    r->options.lipsync.lookTargetX = 5;
    r->options.lipsync.emotionAnger = 2;
    // With no labels there is no range to process, so the codes stay 0 although every frame is
    // voiced and loud. The motion state is reset all the same.
    PostProcessFeatures(*r);
    for (int t = 0; t < kPostFrames; ++t) EXPECT_EQ(r->f0reliability[t], 0);
    EXPECT_EQ(r->options.lipsync.lookTargetX, -10000);
    EXPECT_EQ(r->options.lipsync.emotionAnger, 0);
}

TEST_F(PerSegmentMode, LabelTimesBecomeFramesOf10Milliseconds) {
    auto r = MakePostRecord();
    for (int t = 0; t < kPostFrames; ++t) SetVoiced(*r, t, 160);
    // The times fall at frames 11.3 and 29.4, which give 11 and 29 whether truncated or rounded.
    // The end frame is included.
    labelTiers[0].InsertLabel(0.113f, 0.294f, 0, "x");
    r->options.perSegmentMode = 1;
    PostProcessFeatures(*r);
    EXPECT_EQ(r->f0reliability[10], 0);
    EXPECT_EQ(r->f0reliability[11], 13);
    EXPECT_EQ(r->f0reliability[29], 13);
    EXPECT_EQ(r->f0reliability[30], 0);
}

TEST(PostProcessFeatures, DoesNothingWithoutFeatures) {
    auto r = MakePostRecord();
    for (int t = 0; t < kPostFrames; ++t) SetVoiced(*r, t, 160);
    // With this state at 0 the call returns before the motion reset too, unlike the empty tier,
    // which still resets it.
    r->options.f0candState = 0;
    r->options.lipsync.lookTargetX = 5;
    PostProcessFeatures(*r);
    EXPECT_EQ(r->f0reliability[30], 0);
    EXPECT_EQ(r->options.lipsync.lookTargetX, 5);
}

TEST(PostProcessFeatures, ProcessesTheWholeSignal) {
    auto r = MakePostRecord();
    for (int t = 0; t < kPostFrames; ++t) SetVoiced(*r, t, 160);
    r->options.lipsync.lookTargetY = 5;
    PostProcessFeatures(*r);
    EXPECT_EQ(r->f0reliability[0], 13);
    EXPECT_EQ(r->f0reliability[kPostFrames - 1], 13);
    // Frame 60 holds no candidate and lies past the inclusive end 59; reading it relies on the
    // extra entries of the arrays.
    EXPECT_EQ(r->f0reliability[kPostFrames], 0);
    EXPECT_EQ(r->options.lipsync.lookTargetY, -10000);
}

}  // namespace
}  // namespace kelvora
