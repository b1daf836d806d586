/*
 * Checks how noise levels and power thresholds are estimated from a range of frames assumed to
 * hold background noise. Each test fills four band powers with constants, runs
 * EstimatePowerThresholds and reads the options back. A threshold is the band's mean over the
 * defined frames plus a margin, in hundredths of a dB, and the sonorant band serves as the
 * fallback for the others.
 */
#include "analysis/extract/power_thresholds.h"

#include <gtest/gtest.h>

#include "analysis/new_record.h"
#include "analysis/record/feat_extr.h"

namespace kelvora {
namespace {

using testing::NewRecord;

// 2 s at 16 kHz: 200 frames.
std::unique_ptr<FeatExtr> RecordWithPowers(int sonorant, int whole, int mid, int high) {
    auto rec = NewRecord(32000, 200);
    // Fills ten entries past the 200 frames, so a range ending at index 200 still reads real
    // values.
    for (int i = 0; i < 210; ++i) {
        rec->sonorantPower[i] = static_cast<int16_t>(sonorant);
        rec->power[i] = static_cast<int16_t>(whole);
        rec->midPower[i] = static_cast<int16_t>(mid);
        rec->highPower[i] = static_cast<int16_t>(high);
    }
    FeatExtrOptions& o = rec->options;
    // Four distinct values, so a noise level that was left alone can be told from one that was
    // computed.
    o.sonorantNoiseLevel = 11;
    o.powerNoiseLevel = 22;
    o.midNoiseLevel = 33;
    o.highNoiseLevel = 44;
    return rec;
}

TEST(PowerThresholds, AllUndefinedFramesGiveTheBareMarginAndKeepTheOtherNoiseLevels) {
    auto rec = RecordWithPowers(-10000, -10000, -10000, -10000);
    EstimatePowerThresholds(*rec, 30, 100);
    const FeatExtrOptions& o = rec->options;
    EXPECT_EQ(o.sonorantNoiseLevel, 0);
    EXPECT_EQ(o.powerThreshold, 600);
    EXPECT_EQ(o.powerAfThreshold, 600);
    EXPECT_EQ(o.powerMfThreshold, 600);
    // The high band shows the fallback: it takes the sonorant threshold of 600, not its own margin
    // of 1500.
    EXPECT_EQ(o.powerHfThreshold, 600);
    EXPECT_EQ(o.powerNoiseLevel, 22);
    EXPECT_EQ(o.midNoiseLevel, 33);
    EXPECT_EQ(o.highNoiseLevel, 44);
}

TEST(PowerThresholds, EachBandGetsItsMeanPlusItsMargin) {
    auto rec = RecordWithPowers(-3000, -2000, -3500, -4000);
    // Undefined frames do not count; the mean is truncated toward zero.
    rec->sonorantPower[50] = -10000;
    rec->sonorantPower[51] = -2999;
    EstimatePowerThresholds(*rec, 30, 100);
    const FeatExtrOptions& o = rec->options;
    // (69 * -3000 - 2999) / 70 = -2999.98..., truncated.
    EXPECT_EQ(o.sonorantNoiseLevel, -2999);
    EXPECT_EQ(o.powerThreshold, -2399);
    EXPECT_EQ(o.powerNoiseLevel, -2000);
    EXPECT_EQ(o.powerAfThreshold, -1400);
    EXPECT_EQ(o.midNoiseLevel, -3500);
    EXPECT_EQ(o.powerMfThreshold, -2900);
    EXPECT_EQ(o.highNoiseLevel, -4000);
    // The high band's margin is 1500 and the other three use 600: -4000 + 1500 = -2500.
    EXPECT_EQ(o.powerHfThreshold, -2500);
}

TEST(PowerThresholds, ABandWithoutMeasuredFramesKeepsTheSonorantThreshold) {
    auto rec = RecordWithPowers(-3000, -2000, -10000, -4000);
    EstimatePowerThresholds(*rec, 30, 100);
    // The sonorant threshold, -3000 + 600, is copied, while the mid noise level keeps its old
    // value.
    EXPECT_EQ(rec->options.powerMfThreshold, -2400);
    EXPECT_EQ(rec->options.midNoiseLevel, 33);
}

TEST(PowerThresholds, RangesOutsideTheRecordChangeNothing) {
    struct Case {
        int a, e;
    } cases[] = {{30, 201}, {-1, 100}, {30, -1}, {0, 5000}};
    for (const Case& c : cases) {
        auto rec = RecordWithPowers(-3000, -2000, -3500, -4000);
        EstimatePowerThresholds(*rec, c.a, c.e);
        const FeatExtrOptions& o = rec->options;
        // -10000 is the value a new record starts with, so a rejected range leaves the thresholds
        // unset.
        EXPECT_EQ(o.powerThreshold, -10000) << c.a << " " << c.e;
        EXPECT_EQ(o.powerHfThreshold, -10000);
        EXPECT_EQ(o.sonorantNoiseLevel, 11);
        EXPECT_EQ(o.highNoiseLevel, 44);
    }
    // The last frame itself is a valid end.
    auto rec = RecordWithPowers(-3000, -2000, -3500, -4000);
    // An end equal to the frame count is accepted here, whereas PostProcessF0 rejects it.
    EstimatePowerThresholds(*rec, 150, 200);
    EXPECT_EQ(rec->options.powerThreshold, -2400);
}

TEST(PowerThresholds, AnEmptyRangeSetsOnlyTheBareMargin) {
    auto rec = RecordWithPowers(-3000, -2000, -3500, -4000);
    // Both bounds lie inside the record, so the call is not rejected; it behaves as if all frames
    // were undefined.
    EstimatePowerThresholds(*rec, 100, 30);
    EXPECT_EQ(rec->options.sonorantNoiseLevel, 0);
    EXPECT_EQ(rec->options.powerHfThreshold, 600);
    EXPECT_EQ(rec->options.highNoiseLevel, 44);
}

}  // namespace
}  // namespace kelvora
