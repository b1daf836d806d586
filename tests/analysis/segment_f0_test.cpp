/*
 * Each test sets tracks by hand in a new record, runs AnalyzeSegmentF0 over a range of frames and
 * checks the measures it leaves in r->prosody. The tracks hold hundredths of a semitone or decibel
 * and the F0 measures semitones, so a track value of 5000 comes back as 50. In whole-segment calls
 * the end frame is exclusive: 10, 60 gives segEnd 59. Last-syllable calls narrow the range first,
 * to a part around a nucleus or, without one, to the inside of the range. Where power weights
 * matter, the expected value is recomputed from the same tracks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/segment/segment_analysis.h"
#include "analysis/segment_fixtures.h"

namespace kelvora {
namespace {

using testing::SegmentRecord;
using testing::SetF0;
using testing::SetFry;
using testing::SetUnvoiced;

// Exactly representable as a float, so the tests can compare it with EXPECT_EQ and need no
// tolerance.
constexpr float kMissing = -10000.0f;
constexpr int kWholeSegment = 0;

// Lists the fields by hand, so a new F0 measure is checked for the missing value only once it is
// added here. f0prev stays out because it is measured before the segment and can be present when
// these are missing.
std::vector<float> F0Fields(const SegmentProsody& p) {
    return {p.f0avg1,  p.f0med1,      p.f0tgt1,    p.f0slp1,  p.f0avg2a, p.f0med2a,
            p.f0tgt2a, p.f0slp2a,     p.f0avg2b,   p.f0med2b, p.f0tgt2b, p.f0slp2b,
            p.f0tgt3c, p.f0slp_begin, p.f0slp_end, p.f0reset, p.f0move1, p.f0move2};
}

TEST(AnalyzeSegmentF0, WithoutReliableF0LeavesEveryF0FieldMissingButMeasuresThePrecedingF0) {
    auto r = SegmentRecord(100);
    for (int f = 0; f < 10; ++f) SetF0(*r, f, 50.0);
    for (int f = 10; f < 60; ++f) r->f0semitone[f] = 5500;  // present, but unreliable
    // A stale value from an earlier segment: the check below fails if the analysis merely skips
    // the field instead of resetting it.
    r->prosody.f0slp1 = 3.0f;
    AnalyzeSegmentF0(*r, 10, 60, kWholeSegment);
    const SegmentProsody& p = r->prosody;
    for (float v : F0Fields(p)) EXPECT_EQ(v, kMissing);
    EXPECT_EQ(p.tone_text, "0;0;0");
    // Comes from frames 0..9, which lie before the segment and are reliable.
    EXPECT_FLOAT_EQ(p.f0prev, 50.0f);
    EXPECT_EQ(p.segStart, 10);
    EXPECT_EQ(p.segEnd, 59);
}

// The four ranges have a start below 0, a start at the frame count, an end below 0 and an end one
// past the frame count. All frames carry F0, so a range that got through would replace the planted
// segStart and tone_text and fill f0avg1.
TEST(AnalyzeSegmentF0, RefusesFrameRangesOutsideTheTracks) {
    struct Case {
        int start, end;
    } cases[] = {{-1, 20}, {100, 100}, {10, -1}, {10, 101}};
    for (const Case& c : cases) {
        auto r = SegmentRecord(100);
        for (int f = 0; f < 100; ++f) SetF0(*r, f, 50.0);
        r->prosody.segStart = 7;
        r->prosody.tone_text = "x";
        AnalyzeSegmentF0(*r, c.start, c.end, kLastSyllableMode);
        EXPECT_EQ(r->prosody.segStart, 7) << c.start << ".." << c.end;
        EXPECT_EQ(r->prosody.tone_text, "x");
        EXPECT_EQ(r->prosody.f0avg1, kMissing);
    }
}

// No frame has state 2 here, so there is no nucleus to choose. Frames 10 and 60 themselves stay
// outside the part, and F0 covers the whole range so that the average is 50 wherever the onset
// lands.
TEST(AnalyzeSegmentF0, LastSyllableWithoutNucleusTakesTheSegmentInsideItsEnds) {
    auto r = SegmentRecord(100);
    for (int f = 10; f <= 60; ++f) SetF0(*r, f, 50.0);
    r->prosody.trimStart = 33;
    AnalyzeSegmentF0(*r, 10, 60, kLastSyllableMode);
    // The part is 11..59; the onset walk over flat power ends one frame in.
    EXPECT_EQ(r->prosody.segEnd, 59);
    EXPECT_EQ(r->prosody.segStart, 12);
    EXPECT_EQ(r->prosody.trimStart, 33);  // untouched in this mode
    EXPECT_FLOAT_EQ(r->prosody.f0avg1, 50.0f);
}

// Two plateaus at 80 dB and 80 dB minus the drop stand on a floor of 20 dB, each with a nucleus
// (state 2) in its middle. At 12 dB down the later one is taken, 55..66; at 16 dB down the earlier
// one stays, 25..36. The part ends one frame after the plateau.
TEST(AnalyzeSegmentF0, LaterNucleusBecomesThePeakUnlessFifteenDecibelsBelow) {
    struct Case {
        int drop;
        int segStart, segEnd;
    } cases[] = {{1200, 55, 66}, {1600, 25, 36}};
    for (const Case& c : cases) {
        auto r = SegmentRecord(100);
        for (int f = 0; f < 100; ++f) r->sonorantPower[f] = 2000;
        for (int f = 25; f <= 35; ++f) r->sonorantPower[f] = 8000;
        for (int f = 55; f <= 65; ++f) r->sonorantPower[f] = static_cast<int16_t>(8000 - c.drop);
        r->frameState[30] = 2;
        r->frameState[60] = 2;
        AnalyzeSegmentF0(*r, 10, 80, kLastSyllableMode);
        EXPECT_EQ(r->prosody.segStart, c.segStart) << c.drop;
        EXPECT_EQ(r->prosody.segEnd, c.segEnd) << c.drop;
    }
}

TEST(AnalyzeSegmentF0, LastSyllableModeRewritesTheSpectralChangeOfTheSegment) {
    auto r = SegmentRecord(100);
    // 777 marks the frames the analysis does not write; the checks below find it at 9 and 61, so
    // the rewrite covers 10..60 with both ends.
    r->spectralChange.assign(r->spectralChange.size(), 777);
    for (int f = 30; f < 100; ++f) r->lpcmcep[1][f] = 1.0f;  // a step at frame 30
    AnalyzeSegmentF0(*r, 10, 60, kLastSyllableMode);
    // d = 1 over 19 coefficients around the step, capped at 0.6 before x 50000.
    int stepValue = static_cast<int>(std::lround(1.0 / r->lpcorder * 50000.0));
    // The step lies between frames 29 and 30 and shows in the two frames on either side of it.
    // With an order of 19 the value is 50000 / 19, rounded to 2632.
    for (int f : {28, 29, 30, 31}) EXPECT_EQ(r->spectralChange[f], stepValue) << f;
    for (int f : {10, 11, 20, 32, 58, 59, 60}) EXPECT_EQ(r->spectralChange[f], 0) << f;
    for (int f : {9, 61}) EXPECT_EQ(r->spectralChange[f], 777) << f;
}

// An end below the start means that the range runs past the last frame and goes on at frame 0:
// here 90..99, then 0..9. F0 rises from 50.0 to 51.9 in that order, so the mean is 50.95 and the
// target is the last value. Reading the frames in index order would break the slope.
TEST(AnalyzeSegmentF0, WholeSegmentIsMeasuredAcrossTheWrapOfTheFrameStore) {
    auto r = SegmentRecord(100);
    for (int k = 0; k < 20; ++k) SetF0(*r, (90 + k) % 100, 50.0 + 0.1 * k);
    AnalyzeSegmentF0(*r, 90, 10, kWholeSegment);
    const SegmentProsody& p = r->prosody;
    EXPECT_EQ(p.trimStart, 90);
    EXPECT_EQ(p.trimEnd, 9);
    EXPECT_EQ(p.segStart, 90);
    EXPECT_EQ(p.segEnd, 9);
    ASSERT_EQ(p.partF0.size(), 20u);
    EXPECT_NEAR(p.f0slp1, 0.1f, 1e-4);
    EXPECT_NEAR(p.f0avg1, 50.95f, 1e-4);
    EXPECT_NEAR(p.f0tgt1, 51.9f, 1e-4);
    EXPECT_NEAR(p.f0med1, 50.9f, 1e-4);  // element 10 of 20 in descending order
}

// Ten voiced frames on a line of 0.2 semitones per frame, the first the
// loudest, the others within 10 dB.
std::unique_ptr<FeatExtr> LineRecord(double bumpAt4) {
    auto r = SegmentRecord(100);
    // Uneven on purpose, so that weighted and unweighted results differ. The range is exactly 10
    // dB, 7000 to 6000, and the tests assert that all ten frames stay in the part.
    const int power[10] = {7000, 6100, 6500, 6200, 6900, 6000, 6300, 6700, 6400, 6800};
    for (int k = 0; k < 10; ++k) {
        r->sonorantPower[20 + k] = static_cast<int16_t>(power[k]);
        SetF0(*r, 20 + k, 50.0 + 0.2 * k + (k == 4 ? bumpAt4 : 0.0));
    }
    return r;
}

// Points exactly on a line give the same fit under any positive weights, so slope and target need
// no weights here: the target is 50 + 9 x 0.2 = 51.8. The median is element 5 of 10 in descending
// order, 50.8. The mean does depend on the weights and is recomputed below.
TEST(AnalyzeSegmentF0, FitsOfALineGiveItsSlopeAndTargetWhateverThePowers) {
    auto r = LineRecord(0.0);
    AnalyzeSegmentF0(*r, 20, 30, kWholeSegment);
    const SegmentProsody& p = r->prosody;
    ASSERT_EQ(p.segEnd - p.segStart + 1, 10);
    EXPECT_NEAR(p.f0slp1, 0.2f, 1e-4);
    EXPECT_NEAR(p.f0slp_begin, 0.2f, 1e-4);
    EXPECT_NEAR(p.f0tgt1, 51.8f, 1e-4);
    EXPECT_NEAR(p.f0med1, 50.8f, 1e-4);
    // Weighted mean with 2^(p/1000).
    double sw = 0, swy = 0;
    for (int k = 0; k < 10; ++k) {
        // A frame 10 dB louder counts twice as much: 2^7 = 128 at 70 dB against 2^6 = 64 at 60 dB.
        double w = std::pow(2.0, r->sonorantPower[20 + k] / 1000.0);
        sw += w, swy += w * (50.0 + 0.2 * k);
    }
    EXPECT_NEAR(p.f0avg1, swy / sw, 1e-4);
}

// The bump sits at frame 4, the middle of the fitted frames 2..6. With equal weights it would
// leave the slope at 0.2 by symmetry, so a changed slope shows that the weights are applied.
TEST(AnalyzeSegmentF0, BeginningSlopeWeightsFramesByTheirEnergy) {
    auto r = LineRecord(1.0);
    AnalyzeSegmentF0(*r, 20, 30, kWholeSegment);
    // Weighted least squares over frames 2..6 with weights 10^(p/1000).
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int k = 2; k <= 6; ++k) {
        double w = std::pow(10.0, r->sonorantPower[20 + k] / 1000.0);
        // Read back from the track rather than computed, so that the expected slope includes the
        // rounding to hundredths.
        double y = r->f0semitone[20 + k] / 100.0;
        sw += w, sx += w * k, sy += w * y, sxx += w * k * k, sxy += w * k * y;
    }
    double slope = (sxy / sw - sx / sw * sy / sw) / (sxx / sw - sx / sw * sx / sw);
    EXPECT_NEAR(r->prosody.f0slp_begin, slope, 1e-4);
    EXPECT_GT(std::abs(slope - 0.2), 0.01);  // the bump moves it off the line
}

TEST(AnalyzeSegmentF0, BeginningSlopeNeedsMoreThanEightFrames) {
    struct Case {
        int n;
        bool present;
    } cases[] = {{8, false}, {9, true}};
    for (const Case& c : cases) {
        auto r = SegmentRecord(100);
        for (int k = 0; k < c.n; ++k) SetF0(*r, 20 + k, 50.0 + 0.2 * k);
        AnalyzeSegmentF0(*r, 20, 20 + c.n, kWholeSegment);
        // Makes sure that trimming took no frames away; otherwise the case would not test the
        // limit between 8 and 9.
        ASSERT_EQ(r->prosody.segEnd - r->prosody.segStart + 1, c.n);
        if (c.present) {
            EXPECT_NEAR(r->prosody.f0slp_begin, 0.2f, 1e-4);
        } else {
            EXPECT_EQ(r->prosody.f0slp_begin, kMissing);
        }
    }
}

// The second half of the 20 frames holds two voiced frames, 10 and 11. Three are needed, so the
// walk back goes over the middle and takes frame 9 from the first half.
TEST(AnalyzeSegmentF0, SecondHalfWithFewVoicedFramesTakesTheLastThreeWalkingBack) {
    auto r = SegmentRecord(100);
    for (int k = 0; k < 12; ++k) SetF0(*r, 10 + k, 50.0 + 0.2 * k);
    AnalyzeSegmentF0(*r, 10, 30, kWholeSegment);
    const SegmentProsody& p = r->prosody;
    ASSERT_EQ(p.segEnd - p.segStart + 1, 20);
    // Frames 11, 10, 9 of the part: 52.2, 52.0, 51.8.
    EXPECT_NEAR(p.f0avg2b, 52.0f, 1e-4);
    EXPECT_NEAR(p.f0med2b, 52.0f, 1e-4);
    EXPECT_NEAR(p.f0slp2b, 0.2f, 1e-4);
}

// Fry frames keep their F0 and reliability and differ by their flag alone, while unvoiced frames
// lose the F0 itself. Both cases leave at least ten voiced frames on each side of the middle,
// enough for the measures that must survive.
TEST(AnalyzeSegmentF0, MostlyUnvoicedOrFryMiddleDropsTheShapeMeasures) {
    struct Case {
        const char* name;
        bool fry;
        int from, to;
    } cases[] = {{"fry", true, 10, 29}, {"unvoiced", false, 12, 27}};
    for (const Case& c : cases) {
        auto r = SegmentRecord(100);
        for (int k = 0; k < 40; ++k) {
            bool middle = k >= c.from && k <= c.to;
            if (middle && !c.fry) {
                SetUnvoiced(*r, 10 + k);
            } else {
                SetF0(*r, 10 + k, 55.0 - 0.1 * k);
            }
            if (middle && c.fry) SetFry(*r, 10 + k);
        }
        AnalyzeSegmentF0(*r, 10, 50, kWholeSegment);
        const SegmentProsody& p = r->prosody;
        ASSERT_EQ(p.segEnd - p.segStart + 1, 40) << c.name;
        for (float v : {p.f0avg2a, p.f0tgt2b, p.f0tgt3c, p.f0slp1})
            EXPECT_EQ(v, kMissing) << c.name;
        for (float v : {p.f0avg1, p.f0med1, p.f0med2a, p.f0tgt2a, p.f0slp2a, p.f0avg2b, p.f0med2b,
                        p.f0slp2b}) {
            EXPECT_NE(v, kMissing) << c.name;
        }
    }
}

// A fall of 0.15 per frame leaves the middle flag at 0 and one of 0.25 sets it. The first flag
// joins it when the beginning is level or its slope is missing: the frame without F0, 4, lies
// among the frames 2..6 of that fit.
TEST(AnalyzeSegmentF0, ToneFlagsFollowTheSteepestFallAndTheBeginning) {
    struct Case {
        const char* name;
        double slope;
        int flatUntil;  // frames up to this one stay level
        int unvoiced;   // a frame without F0 (-1 none)
        const char* tone;
    } cases[] = {
        {"gentle fall", -0.15, -1, -1, "0;0;0"},
        {"steep fall from the start", -0.25, -1, -1, "0;1;0"},
        {"steep fall after a level start", -0.25, 10, -1, "1;1;0"},
        {"steep fall, no beginning slope", -0.25, -1, 4, "1;1;0"},
    };
    for (const Case& c : cases) {
        auto r = SegmentRecord(100);
        for (int k = 0; k < 40; ++k) {
            // Counts frames of fall: with flatUntil 10, frame 14 gives 4 and thus 59.0. The inner
            // max turns -1 into 0, so that the fall starts at frame 0.
            int x = std::max(k - std::max(c.flatUntil, 0), 0);
            SetF0(*r, 10 + k, 60.0 + c.slope * x);
        }
        if (c.unvoiced >= 0) SetUnvoiced(*r, 10 + c.unvoiced);
        AnalyzeSegmentF0(*r, 10, 50, kWholeSegment);
        EXPECT_EQ(r->prosody.tone_text, c.tone) << c.name;
    }
}

TEST(AnalyzeSegmentF0, FallThenRiseGivesTheMovementsOfBothParts) {
    auto r = SegmentRecord(100);
    // Level 60, a fall of 0.5 per frame to 50 at frame 30, then a rise of 0.5
    // per frame to 57.5.
    for (int k = 0; k < 60; ++k) {
        double y = k < 10   ? 60.0
                   : k < 30 ? 60.0 - 0.5 * (k - 10)
                            : std::min(50.0 + 0.5 * (k - 30), 57.5);
        SetF0(*r, 10 + k, y);
    }
    AnalyzeSegmentF0(*r, 10, 70, kWholeSegment);
    const SegmentProsody& p = r->prosody;
    EXPECT_EQ(p.tone_text, "1;1;1");
    EXPECT_NEAR(p.f0avg2a, 60.0f, 1e-4);     // highest window before the fall
    // The window of three frames around the turn: (50.5 + 50.0 + 50.5) / 3.
    EXPECT_NEAR(p.f0tgt2b, 50.3333f, 1e-3);  // lowest window between fall and rise
    EXPECT_NEAR(p.f0tgt3c, 57.5f, 1e-4);     // highest window after the rise
    // Both movements are measured from a median, not from the highest or lowest window before
    // them.
    EXPECT_NEAR(p.f0move1, p.f0tgt2b - p.f0med2a, 1e-4);
    EXPECT_NEAR(p.f0move2, p.f0tgt3c - p.f0med2b, 1e-4);
}

}  // namespace
}  // namespace kelvora
