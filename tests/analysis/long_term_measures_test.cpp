/*
 * Checks measures taken over a long stretch of a record: mean spectra, mean power and pitch inside
 * chosen labels, amplitude normalisation, and power and frame counts by label text. Records are
 * synthetic, with per-frame power and pitch set by hand so that each expected mean can be worked
 * out on paper. Levels are in dB x 100, and the tests expect -9000 for a spectrum value and -10000
 * for a power or pitch with nothing to average. Most cases sit in one table of named lambdas, each
 * building its own record.
 */
#include "analysis/segment/long_term_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analysis/frame/display_columns.h"
#include "analysis/new_record.h"
#include "speechfiles/label_tier.h"

namespace kelvora {
namespace {

constexpr int kSamples = 16000;
constexpr int kMeasureFrames = 100;

// White noise whose level grows along the signal (fixed seed), so that
// spectra at different positions differ.
std::unique_ptr<FeatExtr> NoiseRecord() {
    auto rec = testing::NewRecord(kSamples, kMeasureFrames);
    std::mt19937 rng(11);
    std::normal_distribution<double> d(0.0, 1.0);
    for (int i = 0; i < kSamples; ++i)
        rec->samples[i] = static_cast<int16_t>(d(rng) * (200.0 + i / 4.0));
    // The frame power of 5000 set below lies above this threshold; a test silences every frame by
    // raising the threshold over 5000.
    rec->options.powerThreshold = 3000;
    for (int f = 0; f < kMeasureFrames; ++f) rec->sonorantPower[f] = 5000;  // all loud
    return rec;
}

std::vector<int16_t> Ltas(FeatExtr& rec, int first, int last) {
    // The fill value 1 differs from -9000, so an entry the call fails to write shows up in the
    // checks.
    std::vector<int16_t> out(kLongTermSpectrumSize, 1);
    ComputeLongTermSpectrum(rec, rec.samples, first, last, out.data());
    return out;
}

// One label with its two label columns.
void AddLabel(LabelTier& tier, float ti, float tf, const char* label1, const char* label2) {
    // The index is taken before the insertion, which raises nLabels; the columns set below then
    // belong to the new label.
    int i = tier.nLabels;
    tier.InsertLabel(ti, tf, i, "x");
    tier.labelColumns[i][1] = label1;
    tier.labelColumns[i][2] = label2;
}

struct MeasureCase {
    const char* name;
    std::function<void()> run;
};

TEST(LongTermMeasures, EdgeCases) {
    const MeasureCase cases[] = {
        {"no loud frame gives -9000 everywhere",
         [] {
             auto rec = NoiseRecord();
             rec->options.powerThreshold = 6000;
             for (int16_t v : Ltas(*rec, 0, kSamples - 1)) EXPECT_EQ(v, -9000);
         }},
        {"1 to 101 samples from 0 analyse position 0 alone",
         [] {
             auto rec = NoiseRecord();
             auto one = Ltas(*rec, 0, 0);
             // The range is inclusive, so 0 to 100 is 101 samples and still has only the position
             // 0.
             EXPECT_EQ(Ltas(*rec, 0, 100), one);
             EXPECT_NE(Ltas(*rec, 0, 102), one);  // 102 adds the position 102
             int16_t direct[256];
             ASSERT_EQ(ComputeFrameSpectrum(rec->analysis, rec->samples, 0, direct, 0, 512, 512),
                       0);
             // With one position the mean is that frame's own spectrum; the slack of 1 is 0.01 dB
             // for rounding.
             for (int k = 0; k < 256; ++k) EXPECT_NEAR(one[k], direct[k], 1) << k;
         }},
        {"all 257 values are measured, the rest -9000",
         [] {
             auto rec = NoiseRecord();
             auto ltas = Ltas(*rec, 2000, 12000);
             for (int k = 0; k < kLongTermSpectrumBins; ++k) {
                 EXPECT_GT(ltas[k], 2000) << k;  // white noise of a few hundred: about 40 to 60 dB
                 EXPECT_LT(ltas[k], 9000) << k;
             }
             // Bin 256 is the Nyquist bin, the last one measured; it must lie within 6 dB of its
             // neighbour.
             EXPECT_NEAR(ltas[256], ltas[255], 600);
             for (int k = kLongTermSpectrumBins; k < kLongTermSpectrumSize; ++k)
                 EXPECT_EQ(ltas[k], -9000) << k;
         }},
        {"labels with label2 ka count, with label1 w as well they do not",
         [] {
             auto rec = NoiseRecord();
             for (int f = 0; f < kMeasureFrames; ++f) rec->f0semitone[f] = 4000;
             // Each raised block is exactly the ten frames its label spans. One frame too many
             // would bring in the background of 5000 and 4000 and shift the means.
             for (int f = 20; f < 30; ++f) rec->sonorantPower[f] = 7000, rec->f0semitone[f] = 5000;
             for (int f = 60; f < 70; ++f) rec->sonorantPower[f] = 8000, rec->f0semitone[f] = 6000;
             // A pitch of -10000 means undefined: the frame drops out of the pitch mean but still
             // counts for power, which leaves 9 pitch frames against 10 power frames in the first
             // label.
             rec->f0semitone[25] = -10000;
             LabelTier tier;
             tier.Allocate(10);
             AddLabel(tier, 0.2f, 0.305f, "", "ka");
             AddLabel(tier, 0.6f, 0.705f, "w", "ka");
             int16_t power = 0, pitch = 0;
             ComputeLongTermPowerPitch(*rec, tier, 0, kSamples - 1, power, pitch);
             EXPECT_EQ(power, 7000);
             EXPECT_EQ(pitch, 5000);
             tier.labelColumns[1][1] = "u";
             ComputeLongTermPowerPitch(*rec, tier, 0, kSamples - 1, power, pitch);
             // Power is averaged as energy, not as dB: (1e8 + 1e9) / 20 = 5.5e7 gives 7740, while
             // a plain mean of 7000 and 8000 would give 7500.
             EXPECT_EQ(power, static_cast<int>(1000.0 * std::log10((10 * 1e7 + 10 * 1e8) / 20.0)));
             EXPECT_EQ(pitch, (9 * 5000 + 10 * 6000) / 19);
             // Samples 5600 to 8000 are frames 35 to 50, past the first label and before the
             // second.
             ComputeLongTermPowerPitch(*rec, tier, 5600, 8000, power, pitch);  // between the labels
             EXPECT_EQ(power, -10000);
             EXPECT_EQ(pitch, -10000);
             // Such a time does not fit an int as a frame number, so it has to be limited to the
             // signal; frames 90 to 99 then give the background values.
             AddLabel(tier, 0.9f, 1e30f, "", "ga");  // an end time far beyond the signal
             ComputeLongTermPowerPitch(*rec, tier, 14400, 15999, power, pitch);
             EXPECT_EQ(power, 5000);
             EXPECT_EQ(pitch, 4000);
         }},
        {"samples between 100 and 300 scale by 1000 / 150",
         [] {
             auto rec = testing::NewRecord(1000, 6);
             for (int i = 0; i < 1000; ++i) rec->samples[i] = static_cast<int16_t>(100 + i % 201);
             NormalizeAmplitude(*rec, 0, 1000, 1000);
             // The divisor 150 is half of the span from 0 to 300, not from 100 to 300. Sample 200
             // is 300 and becomes 2000; sample 0 is 100 and becomes 666.67, cut to 666.
             EXPECT_EQ(rec->samples[200], 2000);
             EXPECT_EQ(rec->samples[0], 666);
         }},
        {"zeros stay zero",
         [] {
             auto rec = testing::NewRecord(1000, 6);
             // All-zero input has a span of 0, which must not end up as a divisor.
             NormalizeAmplitude(*rec, 0, 1000, 1000);
             for (int i = 0; i < 1000; ++i) EXPECT_EQ(rec->samples[i], 0);
         }},
        {"a one-sided loud range clips at 32767",
         [] {
             auto rec = testing::NewRecord(1000, 6);
             for (int i = 0; i < 1000; ++i) rec->samples[i] = static_cast<int16_t>(i * 30);
             NormalizeAmplitude(*rec, 0, 1000, 30000);
             EXPECT_EQ(rec->samples[999], 32767);
             // The peak is 999 x 30 = 29970, so the factor is 30000 / 14985, about 2.002. Sample
             // 100 goes from 3000 to 6006, while the peak would reach 60000 and is clipped.
             EXPECT_EQ(rec->samples[100], static_cast<int>(3000 * (30000 / (29970 * 0.5))));
             EXPECT_EQ(rec->samples[1000], 0);  // outside the range
         }},
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(LongTermMeasures, MaskedSpectrumAveragesEveryPositionWithoutPowerTest) {
    auto rec = NoiseRecord();
    rec->options.powerThreshold = 30000;  // no frame loud: the masked variant ignores it
    std::vector<int16_t> out(1024, 1);
    ASSERT_EQ(ComputeLongTermMaskedSpectrum(*rec, rec->samples, 0, 2000, 1024, out.data()), 0);
    for (int k = 1; k < 512; ++k) EXPECT_GT(out[k], -9000) << k;
    EXPECT_EQ(out[512], 1);  // F/2 values only
    // 1000 is not a power of two and is refused as a transform length.
    EXPECT_EQ(ComputeLongTermMaskedSpectrum(*rec, rec->samples, 0, 2000, 1000, out.data()), 1);
    // A signal too short to analyse is no error: the call returns 0 and marks each value as
    // undefined.
    auto empty = testing::NewRecord(100, 1);
    ASSERT_EQ(ComputeLongTermMaskedSpectrum(*empty, empty->samples, 0, 2000, 1024, out.data()), 0);
    for (int k = 0; k < 512; ++k) EXPECT_EQ(out[k], -9000) << k;
}

TEST(LongTermMeasures, LabelClassPowersAndFrameCounts) {
    auto rec = testing::NewRecord(kSamples, kMeasureFrames);
    // In linear terms the first 50 frames have power 10 and the others 100.
    for (int f = 0; f < kMeasureFrames; ++f) rec->sonorantPower[f] = f < 50 ? 1000 : 2000;
    LabelTier tier;
    tier.Allocate(10);
    // The borders lie half a frame off the 10 ms grid, so rounding cannot move a frame into the
    // next label; each label holds ten frames.
    const struct {
        float ti, tf;
        const char* text;
    } labels[] = {{0.005f, 0.105f, "pau"}, {0.105f, 0.205f, "C?"}, {0.205f, 0.305f, "C1"},
                  {0.305f, 0.405f, "SH"},  {0.505f, 0.605f, "CW"}, {0.605f, 0.705f, "s"},
                  {0.705f, 0.805f, "s"}};
    for (const auto& l : labels) {
        int i = tier.nLabels;
        tier.InsertLabel(l.ti, l.tf, i, "x");
        tier.text1[i] = l.text;
    }
    ComputeLabelClassPowers(*rec, tier, 0, kMeasureFrames - 1);
    EXPECT_NEAR(rec->options.longTermMeasures[0], 10.0, 1e-9);
    // Twenty frames of power 10 and ten of power 100 give 1200 / 30 = 40; the mean is linear and
    // is not turned back into dB.
    EXPECT_NEAR(rec->options.longTermMeasures[1], (20 * 10.0 + 10 * 100.0) / 30.0, 1e-9);
    EXPECT_EQ(rec->options.longTermMeasures[2], -10000.0);
    EXPECT_EQ(CountFramesWithLabelText(tier, 0, kMeasureFrames - 1, "s"), 20);
    // Frames 65 to 70 lie in the first "s" label and 71 to 72 in the second, so 6 + 2 = 8.
    EXPECT_EQ(CountFramesWithLabelText(tier, 65, 72, "s"), 8);
}

}  // namespace
}  // namespace kelvora
