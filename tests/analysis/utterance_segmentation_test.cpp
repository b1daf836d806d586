/*
 * Checks the steps that mark frames as speech, syllables or spectral peaks, and the one that moves
 * label times onto silence. The tests share one pattern: NewRecord makes a record, Fill writes
 * power or other tracks by hand, one function runs, and the resulting codes are compared frame by
 * frame. Since no audio is analysed, thresholds and tracks must be set before the call. A frame is
 * 160 samples or 10 ms, so frame 50 lies at 0.5 s.
 */
#include "analysis/segment/utterance_segmentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/new_record.h"
#include "analysis/record/feat_extr.h"
#include "speechfiles/label_tier.h"

namespace kelvora {
namespace {

using testing::NewRecord;

constexpr int kSegmentationFrames = 300;
constexpr int kThreshold = 3000;    // sonorant and whole-band threshold, dB x 100
constexpr int kHfThreshold = 2000;  // high-band threshold

struct Stretch {
    int first, last;  // frames, inclusive
    int16_t value;
};

// Both ends are written, so {100, 108} covers 9 frames and {100, 109} covers 10. A later Fill
// overwrites an earlier one where they overlap.
void Fill(FrameTrack& t, const Stretch& s) {
    for (int i = s.first; i <= s.last; ++i) t[i] = s.value;
}

// ---------------------------------------------------------------------------
// SegmentUtterances with the default durations (0.2, 0.4, 0.1, 0.2 s).

struct UtteranceCase {
    std::string name;
    std::vector<Stretch> power;
    std::vector<Stretch> highPower;
    std::vector<Stretch> expected;  // frameState over each stretch
};

class SegmentUtterancesTest : public ::testing::TestWithParam<UtteranceCase> {};

TEST_P(SegmentUtterancesTest, MarksFramesAsTheTableSays) {
    const UtteranceCase& c = GetParam();
    auto rec = NewRecord(kSegmentationFrames * 160, kSegmentationFrames);
    rec->options.powerThreshold = kThreshold;
    rec->options.powerHfThreshold = kHfThreshold;
    for (const Stretch& s : c.power) Fill(rec->power, s);
    for (const Stretch& s : c.highPower) Fill(rec->highPower, s);
    // At 10 ms a frame, 0.4 s is the 40 frames that a pause needs to be kept, and 0.1 s the 10
    // frames that a burst needs. The two values of 0.2 s go with the margins of about 20 frames
    // around speech.
    SegmentUtterances(*rec, kSegmentationFrames, 0.2, 0.4, 0.1, 0.2);
    for (const Stretch& e : c.expected)
        for (int i = e.first; i <= e.last; ++i)
            EXPECT_EQ(rec->frameState[i], e.value) << c.name << " frame " << i;
}

constexpr int16_t kLoud = 5000;
constexpr int16_t kHigh = kHfThreshold + 100;

// The cases come in pairs on either side of a limit. Speech gets 9, its margins and nearby
// fricatives 6, a dropped burst 3 and the rest 0. In pause40_kept the quiet runs from 100 to 139:
// 20 frames of margin after the first stretch, 19 before the second, and frame 120 alone stays 0.
// One frame less and the whole pause becomes 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentUtterancesTest,
    ::testing::Values(
        UtteranceCase{"pause39_filled",
                      {{50, 99, kLoud}, {139, 188, kLoud}},
                      {},
                      {{50, 99, 9}, {100, 138, 6}, {139, 188, 9}}},
        UtteranceCase{"pause40_kept",
                      {{50, 99, kLoud}, {140, 189, kLoud}},
                      {},
                      {{100, 119, 6}, {120, 120, 0}, {121, 139, 6}}},
        UtteranceCase{
            "burst9_dropped", {{100, 108, kLoud}}, {}, {{99, 99, 0}, {100, 108, 3}, {109, 109, 0}}},
        UtteranceCase{"burst10_kept_with_rolls",
                      {{100, 109, kLoud}},
                      {},
                      {{80, 80, 0}, {81, 99, 6}, {100, 109, 9}, {110, 129, 6}, {130, 130, 0}}},
        UtteranceCase{"fricative_within_100_frames_after",
                      {{50, 99, kLoud}},
                      {{150, 159, kHigh}},
                      {{100, 119, 6}, {120, 120, 0}, {130, 130, 0}, {150, 159, 6}}},
        UtteranceCase{"fricative_beyond_100_frames_after",
                      {{50, 99, kLoud}},
                      {{210, 219, kHigh}},
                      {{120, 120, 0}, {200, 219, 0}}},
        UtteranceCase{"fricative_within_49_frames_before",
                      {{80, 129, kLoud}},
                      {{35, 44, kHigh}},
                      {{35, 44, 6}}},
        UtteranceCase{"utterance_gains_19_before_and_20_after",
                      {{100, 149, kLoud}},
                      {},
                      {{80, 80, 0}, {81, 99, 6}, {150, 169, 6}, {170, 170, 0}}}),
    [](const auto& info) { return info.param.name; });

TEST(SegmentUtterances, DurationsSpanTruncatedFrameCounts) {
    auto rec = NewRecord(1600, 10);
    EXPECT_EQ(DurationFrames(*rec, 0.4), 40);
    EXPECT_EQ(DurationFrames(*rec, 0.1), 10);
    // 0.0149 s is 1.49 frames, and the part of a frame is dropped.
    EXPECT_EQ(DurationFrames(*rec, 0.0149), 1);
}

TEST(SegmentUtterances, VoicingMarksKeepReliableCodesAndMarkTheUtteranceAround) {
    auto rec = NewRecord(kSegmentationFrames * 160, kSegmentationFrames);
    rec->options.powerThreshold = kThreshold;
    Fill(rec->power, {50, 99, kLoud});
    Fill(rec->f0reliability, {60, 69, 12});
    Fill(rec->f0reliability, {70, 70, 3});
    // Frame 0 is given a code on purpose: the call must clear it in both tracks.
    rec->f0reliability[0] = 7;
    SegmentUtterances(*rec, kSegmentationFrames, 0.2, 0.4, 0.1, 0.2);
    EXPECT_EQ(rec->voicingMarks[0], 0);
    EXPECT_EQ(rec->f0reliability[0], 0);
    EXPECT_EQ(rec->voicingMarks[49], 0);
    // Code 12 survives in frames 60 to 69, while the loud frames before it and frame 70 with its
    // lower code 3 become 5. Frame 71 gets 0 although the power stays loud up to frame 99, so the
    // marks do not simply follow the utterance.
    for (int i = 50; i < 60; ++i) EXPECT_EQ(rec->voicingMarks[i], 5) << i;
    for (int i = 60; i < 70; ++i) EXPECT_EQ(rec->voicingMarks[i], 12) << i;
    EXPECT_EQ(rec->voicingMarks[70], 5);
    EXPECT_EQ(rec->voicingMarks[71], 0);
}

TEST(SegmentUtterances, FrameCountBeyondTheTracksIsLowered) {
    auto rec = NewRecord(100 * 160, 100);
    rec->options.powerThreshold = kThreshold;
    // This writes ten entries past the 100 frames of the record, so it relies on tracks that are
    // longer than the frame count.
    Fill(rec->power, {0, 109, kLoud});
    // The count of 100000 has to be cut to what the tracks hold before any loop uses it, or the
    // call would run far outside them.
    SegmentUtterances(*rec, 100000, 0.2, 0.4, 0.1, 0.2);
    EXPECT_EQ(rec->frameState[50], 9);
}

// ---------------------------------------------------------------------------
// FixUtteranceSegmentation: speech (sonorant power above the threshold) with
// quiet frames where the case says.

struct FixCase {
    std::string name;
    int quietFirst, quietLast;  // silence inside the second stretch of speech
    float boundaryPrevEnd, boundaryStart;
};

class FixUtteranceSegmentationTest : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixUtteranceSegmentationTest, TouchingLabelsMoveOntoTheSilence) {
    const FixCase& c = GetParam();
    auto rec = NewRecord(200 * 160, 200);
    rec->options.powerThreshold = kThreshold;
    Fill(rec->sonorantPower, {20, 99, kLoud});
    // Must come after the loud fill, since it cuts the silence out of the middle of that stretch.
    Fill(rec->sonorantPower,
         {static_cast<int>(c.quietFirst), static_cast<int>(c.quietLast), -2000});
    LabelTier tier;
    tier.Allocate(10);
    tier.InsertLabel(0.2f, 0.5f, 0, "a");
    // The two labels touch at 0.5 s, inside the silence of both cases, so the shared boundary has
    // to be settled for both labels together.
    tier.InsertLabel(0.5f, 1.0f, 1, "a");
    FixUtteranceSegmentation(*rec, 200, tier);
    EXPECT_FLOAT_EQ(tier.tf[0], c.boundaryPrevEnd) << c.name;
    EXPECT_FLOAT_EQ(tier.ti[1], c.boundaryStart) << c.name;
    EXPECT_FLOAT_EQ(tier.ti[0], 0.19f) << c.name;  // onto the last quiet frame before it
    EXPECT_FLOAT_EQ(tier.tf[1], 1.0f) << c.name;   // already at the first quiet frame
    EXPECT_EQ(tier.modified, 1) << c.name;
}

// Four quiet frames, 48 to 51, bring both labels to frame 49, the middle rounded down. Ten quiet
// frames, 45 to 54, part them: the first label ends at 0.45 s and the second starts at 0.54 s,
// leaving the silence unlabelled.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixUtteranceSegmentationTest,
    ::testing::Values(FixCase{"four_frame_silence_meets_in_middle", 48, 51, 0.49f, 0.49f},
                      FixCase{"ten_frame_silence_splits_at_edges", 45, 54, 0.45f, 0.54f}),
    [](const auto& info) { return info.param.name; });

TEST(FixUtteranceSegmentation, LabelAlreadyOnTheSilenceStaysAndTierStaysUnmodified) {
    auto rec = NewRecord(200 * 160, 200);
    rec->options.powerThreshold = kThreshold;
    Fill(rec->sonorantPower, {20, 99, kLoud});
    LabelTier tier;
    tier.Allocate(10);
    // Speech fills frames 20 to 99, so 0.19 s is the last quiet frame before it and 1.0 s the
    // first one after. Nothing has to move, and modified must stay 0.
    tier.InsertLabel(0.19f, 1.0f, 0, "a");
    tier.InsertLabel(-1.0f, -1.0f, 1, "a");  // unset times are left alone
    FixUtteranceSegmentation(*rec, 200, tier);
    EXPECT_FLOAT_EQ(tier.ti[0], 0.19f);
    EXPECT_FLOAT_EQ(tier.tf[0], 1.0f);
    EXPECT_FLOAT_EQ(tier.ti[1], -1.0f);
    EXPECT_EQ(tier.modified, 0);
}

TEST(FixUtteranceSegmentation, LabelsPastTheSignalAreClippedNotRead) {
    auto rec = NewRecord(200 * 160, 200);
    rec->options.powerThreshold = kThreshold;
    LabelTier tier;
    tier.Allocate(10);
    tier.InsertLabel(1.5f, 30.0f, 0, "a");
    // The signal ends at 2 s. The first label runs across that end and this one lies wholly beyond
    // it, so its times must come back unchanged.
    tier.InsertLabel(40.0f, 50.0f, 1, "a");
    FixUtteranceSegmentation(*rec, 200, tier);
    EXPECT_FLOAT_EQ(tier.ti[1], 40.0f);
    EXPECT_FLOAT_EQ(tier.tf[1], 50.0f);
}

// ---------------------------------------------------------------------------
// SegmentSyllables on a power contour set frame by frame (noise level 0).

TEST(SegmentSyllables, OnsetsPeaksAndFallsGetTheirCodes) {
    constexpr int n = 60;
    auto rec = NewRecord(n * 160, n);
    rec->options.sonorantNoiseLevel = 0;
    FrameTrack& p = rec->sonorantPower;
    FrameTrack& d = rec->deltaPower;
    // The background reaches ten entries past n, so a look ahead from the last frames meets
    // ordinary values.
    Fill(p, {0, n + 9, 2000});
    Fill(d, {0, n + 9, 0});
    Fill(p, {10, 19, 3000});  // first onset at 10
    d[10] = 100;
    Fill(p, {20, 29, 4000});  // second onset at 20, no fall between
    d[20] = 100;
    d[30] = -100;             // fall at 30
    Fill(p, {40, 43, 3000});  // a short syllable: onset at 40, fall at 42
    Fill(p, {44, n + 9, 1000});
    d[40] = 100;
    d[42] = -100;
    rec->frameState[5] = 7;  // an earlier mark that the walk overwrites
    // The onset at 20 comes before any fall, so the stretch from 10 is given up and marked 1. The
    // second stretch keeps 9 until the fall at 30, which marks three frames with 3, and frame 33
    // is 0 again. In the short syllable only the onset frame 40 keeps 9.
    SegmentSyllables(*rec, n);
    const FrameTrack& s = rec->frameState;
    for (int i = 10; i <= 19; ++i) EXPECT_EQ(s[i], 1) << "replaced onset, frame " << i;
    EXPECT_EQ(s[20], 9);
    for (int i = 21; i <= 29; ++i) EXPECT_EQ(s[i], 9) << i;
    EXPECT_EQ(s[30], 3);
    EXPECT_EQ(s[31], 3);
    EXPECT_EQ(s[32], 3);
    EXPECT_EQ(s[33], 0);
    EXPECT_EQ(s[40], 9);
    EXPECT_EQ(s[41], 2);  // syllable shorter than 4 frames, ended by the fall
    EXPECT_EQ(s[42], 3);
    EXPECT_EQ(s[45], 0);
    EXPECT_EQ(s[5], 0);
    for (int k : {0, 1, n - 2, n - 1}) EXPECT_EQ(s[k], 0) << k;
    EXPECT_EQ(rec->voicingMarks[0], 0);
    // Apart from frame 0, the voicing marks end up as a copy of the frame states.
    for (int i = 1; i < n; ++i) EXPECT_EQ(rec->voicingMarks[i], s[i]) << i;
}

// ---------------------------------------------------------------------------
// ComputeSpectralChange.

double ExpectedChange(int P, double diff1) {
    // Only coefficient 1 differs between frames in these tests, so the weighted sum has a single
    // term, with weight w1. Doubling diff1 adds 5 * log10(4), about 3.01, or some 3010 after the
    // scaling. The result is rounded to a whole number, which makes exact comparison with the
    // track possible.
    double w1 = 1.0 + 1.4 * std::sin(M_PI / P);
    return std::round(1000.0 * (5.0 * std::log10(w1 * diff1 * diff1 / P) + 20.0));
}

// Cepstra of frames 0 .. n - 1 set to 0; the track entries past them keep the
// -10000 fill.
void ZeroCepstra(FeatExtr& rec, int n) {
    for (int k = 0; k <= rec.lpcorder; ++k)
        for (int f = 0; f < n; ++f) rec.lpcmcep[k][f] = 0.0f;
}

TEST(ComputeSpectralChange, PeaksTwoFramesApartKeepTheLarger) {
    constexpr int n = 60;
    auto rec = NewRecord(n * 160, n);
    const int P = rec->lpcorder;
    ZeroCepstra(*rec, n);
    rec->lpcmcep[1][20] = 1.0f;  // the short measure peaks at 18 and 22 (1) ...
    rec->lpcmcep[1][22] = 2.0f;  // ... and at 20 and 24 (2)
    // The short measure compares the cepstra two frames before and after. Frame 20 sees 2 against
    // 0 and frame 18 sees 1 against 0. Peaks 18 and 22 lie two frames from the larger one at 20
    // and are dropped; 20 and 24 are four apart and both stay. Frame 30 sees no change and gets
    // the floor of -32700.
    ComputeSpectralChange(*rec, n);
    EXPECT_EQ(rec->spectralChange[18], ExpectedChange(P, 1.0));
    EXPECT_EQ(rec->spectralChange[20], ExpectedChange(P, 2.0));
    EXPECT_EQ(rec->spectralChange[30], -32700);
    EXPECT_EQ(rec->specPeaks[18], 0);
    EXPECT_EQ(rec->specPeaks[20], 10);
    EXPECT_EQ(rec->specPeaks[22], 0);
    EXPECT_EQ(rec->specPeaks[24], 10);
    int marked = 0;
    for (int f = 0; f < n; ++f) marked += rec->specPeaks[f] != 0;
    EXPECT_EQ(marked, 2);
}

TEST(ComputeSpectralChange, LongSpanPastTheLastFrameTakesZeroCepstra) {
    constexpr int n = 40;
    auto rec = NewRecord(n * 160, n);
    ZeroCepstra(*rec, n);
    // A value put there beforehand shows that the long measure does not write to frame 3.
    rec->spectralChangeLong[3] = 77;
    ComputeSpectralChange(*rec, n);
    EXPECT_EQ(rec->spectralChangeLong[n - 2], -32700);  // not the -10000 fill past the end
    EXPECT_EQ(rec->spectralChangeLong[n - 1], 0);
    EXPECT_EQ(rec->spectralChangeLong[3], 77);
    // The short span from frame n - 2 would reach frame n, past the end, so this entry is 0,
    // whereas the long measure gives its floor for the same frame.
    EXPECT_EQ(rec->spectralChange[n - 2], 0);
}

}  // namespace
}  // namespace kelvora
