/*
 * Checks the per-segment voice quality summary: counts of voice-type frames, means and medians of
 * the spectral, F0 and formant tracks, and the per-frame breathiness and aspiration tracks. Each
 * test takes a fresh 100-frame record, writes a few frames into its tracks, runs
 * AnalyzeSegmentVoiceQuality over a half-open frame range and reads the result from r->prosody or
 * from the tracks themselves. Tracks hold scaled integers (dB x 100, synchrony x 1000), while most
 * of the means come back as floats in plain units. A statistic with too few usable frames must
 * come back as its empty value, such as -100 or -10000.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "analysis/segment/segment_analysis.h"
#include "analysis/segment_fixtures.h"

namespace kelvora {
namespace {

using testing::SegmentRecord;
using testing::SetF0;
using testing::SetFry;

constexpr int kStart = 10;
constexpr int kEnd = 60;  // frames 10..59

// Frame f sounds aspirated: quiet synchrony, mid-band power near the peak,
// A1-A3 below 25 dB.
void MakeAspirated(FeatExtr& r, int f) {
    r.f1f3syn[f] = 0;
    r.midPower[f] = 5000;
    r.a1a3[f] = 1000;
}

void MakeFry(FeatExtr& r, int f) {
    SetFry(r, f);
}

// Candidate 0 is a pair of tracks: the lag in f0cand[0] and its score x 1000 in f0cand[1], so this
// is a peak of 0.8 at lag 100.
void MakePeriodic(FeatExtr& r, int f) {
    r.f0cand[0][f] = 100;
    r.f0cand[1][f] = 800;
}

// Pressed: H1-A1 below -15 dB, strong synchrony, mid band above its threshold.
void MakePressed(FeatExtr& r, int f) {
    r.h1a1[f] = -2000;
    r.f1f3syn[f] = 900;
    r.midPower[f] = 5000;
}

// Needs all four tracks: no synchrony, A1-A3 of 10 dB, an F0 reliability of 8 and a score of only
// 0.1 in the fourth candidate pair.
void MakeAperiodic(FeatExtr& r, int f) {
    r.f1f3syn[f] = 0;
    r.a1a3[f] = 1000;
    r.f0reliability[f] = 8;
    r.f0cand[7][f] = 100;
}

// Each voice type has its own minimum run: 3 aspirated frames count for nothing but 4 count in
// full, while 3 fry or periodic frames are enough. A run that passes adds its whole length. For
// the aperiodic case the range is clipped first, so 10..14 shrinks to 2 frames and is dropped,
// leaving 3 + 3 = 6.
TEST(AnalyzeSegmentVoiceQuality, CountsOnlyRunsLongerThanTheMinimum) {
    struct Case {
        const char* name;
        std::function<void(FeatExtr&, int)> make;
        std::vector<std::pair<int, int>> runs;  // first frame, length
        // A pointer to member, so one loop can read a different counter for each case.
        int16_t SegmentProsody::*count;
        int expected;
    } cases[] = {
        {"aspirated 4 and 3", MakeAspirated, {{20, 4}, {30, 3}}, &SegmentProsody::cnt_aspfrm, 4},
        {"aspirated open at the end",
         MakeAspirated,
         {{20, 3}, {55, 5}},
         &SegmentProsody::cnt_aspfrm,
         5},
        {"fry 3 and 2", MakeFry, {{20, 3}, {30, 2}}, &SegmentProsody::cnt_vffrm, 3},
        {"periodic 3, 3 and 1",
         MakePeriodic,
         {{20, 3}, {30, 3}, {40, 1}},
         &SegmentProsody::cnt_perfrm,
         6},
        {"pressed 5 and 2", MakePressed, {{20, 5}, {30, 2}}, &SegmentProsody::cnt_pressedfrm, 5},
        // Over frames start + 3 .. end - 6 only: 10..14 keeps 2 frames, 52..55 keeps 3.
        {"aperiodic inside the inner range",
         MakeAperiodic,
         {{10, 5}, {20, 3}, {52, 4}},
         &SegmentProsody::cnt_aperfrm,
         6},
    };
    for (const Case& c : cases) {
        auto r = SegmentRecord(100);
        for (auto [first, length] : c.runs) {
            for (int f = first; f < first + length; ++f) c.make(*r, f);
        }
        AnalyzeSegmentVoiceQuality(*r, kStart, kEnd);
        EXPECT_EQ(r->prosody.*c.count, c.expected) << c.name;
    }
}

TEST(AnalyzeSegmentVoiceQuality, WritesAspirationFlagsOverTheSegmentOnly) {
    auto r = SegmentRecord(100);
    // Filling with 1 shows both effects: frames inside the segment must be cleared to 0, and
    // frames outside it must keep the 1.
    r->aspirationFlags.assign(r->aspirationFlags.size(), 1);
    for (int f = 20; f < 24; ++f) MakeAspirated(*r, f);
    AnalyzeSegmentVoiceQuality(*r, kStart, kEnd);
    for (int f = kStart; f < kEnd; ++f)
        EXPECT_EQ(r->aspirationFlags[f], f >= 20 && f < 24 ? 1 : 0) << f;
    EXPECT_EQ(r->aspirationFlags[kStart - 1], 1);
    EXPECT_EQ(r->aspirationFlags[kEnd], 1);
}

// Two loud frames give the empty value -100. Three give (-200 - 300 - 400) / 3 = -300, which is -3
// dB.
TEST(AnalyzeSegmentVoiceQuality, MeansNeedThreeLoudFrames) {
    struct Case {
        int frames;
        float mean;
    } cases[] = {{2, -100.0f}, {3, -3.0f}};
    for (const Case& c : cases) {
        auto r = SegmentRecord(100);
        const int16_t values[3] = {-200, -300, -400};
        for (int k = 0; k < c.frames; ++k) r->h1a1[20 + k] = values[k];
        // An outlier on a frame that is too quiet to count. If it did count, it would make up the
        // third frame of the first case and pull the second mean far below -3.
        r->h1a1[40] = -5000;
        r->sonorantPower[40] = 4700;  // 13 dB below the peak: not loud
        AnalyzeSegmentVoiceQuality(*r, kStart, kEnd);
        EXPECT_FLOAT_EQ(r->prosody.h1a1r_mean, c.mean) << c.frames;
    }
}

// The A1-A3 deviation divides by the number of frames: around the mean of 13 the squares are 9 + 1
// + 1 + 9 = 20, and 20 / 4 = 5. A1-A2 is the difference of the two levels, 50 - 40 = 10 dB. A1-A4
// stays at -100 because no A4 level was set.
TEST(AnalyzeSegmentVoiceQuality, SpectralMeansOfLoudFrames) {
    auto r = SegmentRecord(100);
    for (int f = 20; f < 24; ++f) {
        r->a1a3[f] = static_cast<int16_t>(1000 + 200 * (f - 20));  // 10, 12, 14, 16 dB
        r->a1Level[f] = 5000;
        r->a2Level[f] = 4000;
        r->hnr[1][f] = f < 22 ? 1000 : 2000;  // 10 and 20 dB
        r->f1f3syn[f] = 400;
        r->f1f4syn[f] = -200;
    }
    AnalyzeSegmentVoiceQuality(*r, kStart, kEnd);
    const SegmentProsody& p = r->prosody;
    EXPECT_FLOAT_EQ(p.a1a3_mean, 13.0f);
    EXPECT_NEAR(p.a1a3_std, std::sqrt(5.0), 1e-5);
    EXPECT_FLOAT_EQ(p.a1a2r_mean, 10.0f);
    EXPECT_FLOAT_EQ(p.a1a4r_mean, -100.0f);
    // Harmonic-to-noise ratios are averaged as energies, not as dB: 10 and 20 dB are 10 and 100,
    // whose mean of 55 is about 17.4 dB, where a mean of the dB values would give 15.
    EXPECT_NEAR(p.hnr_mean[1], 10.0 * std::log10((10.0 + 100.0) / 2.0), 1e-4);
    EXPECT_FLOAT_EQ(p.hnr_mean[0], -100.0f);
    EXPECT_FLOAT_EQ(p.hnr_mean[2], -100.0f);
    EXPECT_FLOAT_EQ(p.f1f3syn_mean, 0.4f);
    EXPECT_FLOAT_EQ(p.f1f4syn_mean, -0.2f);
}

// The peak position counts from the segment start, so frame 21 gives 21 - 10 = 11. The fall is
// stored x 100 and looks only at frames from the peak on: (54 - 51) x 100 = 300. The lower 50
// comes before the peak and must not enter it.
TEST(AnalyzeSegmentVoiceQuality, F0StatisticsOfLoudReliableFrames) {
    auto r = SegmentRecord(100);
    const double f0[5] = {50.0, 54.0, 52.0, 51.0, 53.0};
    for (int k = 0; k < 5; ++k) SetF0(*r, 20 + k, f0[k]);
    AnalyzeSegmentVoiceQuality(*r, kStart, kEnd);
    const SegmentProsody& p = r->prosody;
    EXPECT_FLOAT_EQ(p.f0_mean, 52.0f);
    EXPECT_NEAR(p.f0_std, std::sqrt(2.0), 1e-4);
    EXPECT_FLOAT_EQ(p.f0_max, 54.0f);
    EXPECT_FLOAT_EQ(p.f0_min, 50.0f);
    EXPECT_FLOAT_EQ(p.f0_median, 52.0f);
    EXPECT_EQ(p.f0_peakpos, 11);
    EXPECT_EQ(p.f0_peakfall, 300);  // from the peak at 54 on, 51 is the lowest
}

// A peak at position 0 is a valid position, but the fall then gets the empty value although F0
// does drop from 56 to 51 afterwards.
TEST(AnalyzeSegmentVoiceQuality, PeakOnTheFirstFrameHasNoFall) {
    auto r = SegmentRecord(100);
    const double f0[4] = {56.0, 54.0, 52.0, 51.0};
    for (int k = 0; k < 4; ++k) SetF0(*r, kStart + k, f0[k]);
    AnalyzeSegmentVoiceQuality(*r, kStart, kEnd);
    EXPECT_EQ(r->prosody.f0_peakpos, 0);
    EXPECT_EQ(r->prosody.f0_peakfall, -10000);
}

// The formant medians depend on the number of reliable F0 frames in the segment, not on F0 in the
// same frames: F0 sits at 20 onwards and the formants at 30 onwards. With three F0 frames the
// median is taken over 20, 30 and 40, giving 30.
TEST(AnalyzeSegmentVoiceQuality, FormantMediansCountFramesTheMotionGeneratorPassed) {
    struct Case {
        int reliableF0Frames;
        float f1median;
    } cases[] = {{2, -100.0f}, {3, 30.0f}};
    for (const Case& c : cases) {
        auto r = SegmentRecord(100);
        for (int k = 0; k < c.reliableF0Frames; ++k) SetF0(*r, 20 + k, 50.0);
        const int16_t f1[4] = {20, 40, 30, 25};
        for (int k = 0; k < 4; ++k) {
            r->formant[0][30 + k] = f1[k];
            r->formant[1][30 + k] = 60;
            r->motionAux1[30 + k] = k < 3 ? 1 : 0;  // the fourth frame did not pass
        }
        AnalyzeSegmentVoiceQuality(*r, kStart, kEnd);
        const SegmentProsody& p = r->prosody;
        EXPECT_FLOAT_EQ(p.f1median, c.f1median) << c.reliableF0Frames;
        if (c.reliableF0Frames < 3) {
            for (float v : {p.f0_mean, p.f0_median, p.f0_max, p.f0_min, p.f0_std})
                EXPECT_EQ(v, -100.0f);
            EXPECT_EQ(p.f0_peakpos, -10000);
            EXPECT_EQ(p.f2median, -100.0f);
        } else {
            EXPECT_EQ(p.f2median, 60.0f);
        }
    }
}

// Synchrony of +0.5 and -0.5 takes off the same 1204, so only its size matters. Both frames end at
// 4000 - 1204 - 7000 = -4204, relative to the segment's peak power and not to the frame's own.
TEST(AnalyzeSegmentVoiceQuality, BreathinessPowerSubtractsTheSynchronyTermAndThePeak) {
    auto r = SegmentRecord(100);
    r->sonorantPower[30] = 7000;
    r->f1f3syn[25] = 500;
    r->f1f3syn[26] = -500;
    r->midPower[25] = r->midPower[26] = 4000;
    AnalyzeSegmentVoiceQuality(*r, kStart, kEnd);
    EXPECT_EQ(r->prosody.power_max, 7000);
    EXPECT_EQ(r->breathpow[25], 4000 - 1204 - 7000);
    EXPECT_EQ(r->breathpow[26], 4000 - 1204 - 7000);
}

// With the threshold above every frame, all means over loud frames are empty, yet the peak power,
// the breathiness track with its mean, and the marking of quiet frames in bestLobeWidth do not
// depend on that threshold and must still be written. The empty synchrony mean is -10, not -100.
TEST(AnalyzeSegmentVoiceQuality, QuietSegmentStillGetsItsPeakBreathinessAndTracks) {
    auto r = SegmentRecord(100);
    r->options.powerThreshold = 7000;  // above every frame
    for (int f = 0; f < 100; ++f) {
        r->midPower[f] = 3000;
        r->h1a1[f] = 500;
        r->a1a3[f] = 1000;
    }
    // Only this frame gets -1000 as its lobe width; its neighbour at the peak level keeps the 5
    // set below.
    r->sonorantPower[30] = 2000;  // 40 dB below the peak: quiet
    r->bestLobeWidth.assign(r->bestLobeWidth.size(), 5);
    r->breathpow.assign(r->breathpow.size(), 1);
    AnalyzeSegmentVoiceQuality(*r, kStart, kEnd);
    const SegmentProsody& p = r->prosody;
    EXPECT_EQ(p.power_max, 6000);
    EXPECT_EQ(p.power_mean, -10000);
    for (float v : {p.h1a1r_mean, p.a1a3_mean, p.h1a3r_mean, p.a1a2r_mean, p.hnr_mean[1]})
        EXPECT_EQ(v, -100.0f);
    EXPECT_EQ(p.f1f3syn_mean, -10.0f);
    EXPECT_FLOAT_EQ(p.breathpow_mean, 3000 - 6000);
    EXPECT_EQ(r->breathpow[20], 3000 - 6000);
    EXPECT_EQ(r->bestLobeWidth[30], -1000);
    EXPECT_EQ(r->bestLobeWidth[31], 5);
    EXPECT_EQ(r->breathpow[kEnd], 1);
}

TEST(AnalyzeSegmentVoiceQuality, PowerMeanIsTheEnergyMeanOfFramesAboveTheThreshold) {
    auto r = SegmentRecord(100);
    // Frames 10..34 and 35..59 are 25 each, so the energy mean is the plain average of the two
    // levels: 505000, or 5703 after truncation. Averaging the dB values would give 5000.
    for (int f = kStart; f < kEnd; ++f) r->sonorantPower[f] = f < 35 ? 6000 : 4000;
    AnalyzeSegmentVoiceQuality(*r, kStart, kEnd);
    double mean = (std::pow(10.0, 6.0) + std::pow(10.0, 4.0)) / 2.0;
    EXPECT_EQ(r->prosody.power_mean, static_cast<int16_t>(std::trunc(1000.0 * std::log10(mean))));
}

// The end is exclusive, so 100 would be the last valid end and 101 is refused. The marks 123 and 9
// show that a refused call writes neither the summary nor the tracks.
TEST(AnalyzeSegmentVoiceQuality, RefusesEmptyAndOutsideRanges) {
    struct Case {
        int start, end;
    } cases[] = {{20, 20}, {30, 20}, {-1, 20}, {90, 101}};
    for (const Case& c : cases) {
        auto r = SegmentRecord(100);
        r->prosody.power_max = 123;
        r->breathpow.assign(r->breathpow.size(), 9);
        AnalyzeSegmentVoiceQuality(*r, c.start, c.end);
        EXPECT_EQ(r->prosody.power_max, 123) << c.start << ".." << c.end;
        EXPECT_EQ(r->breathpow[20], 9);
    }
}

}  // namespace
}  // namespace kelvora
