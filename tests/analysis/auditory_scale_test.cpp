/*
 * Checks the frequency scale conversions in three ways: against values worked out by hand, by
 * going there and back, and by comparing two versions of the same threshold curve. The float
 * functions get looser tolerances than the Precise ones, which work in double.
 */
#include "analysis/frame/auditory_scale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora {
namespace {

TEST(AuditoryScale, FormulasAtKnownPoints) {
    struct Case {
        const char* name;
        float got, want, tolerance;
    };
    // Inputs are picked so that the formula collapses: at 700 Hz the mel logarithm is log10(1 +
    // 700/700) = log10(2), about 781 mel. A tolerance of 0 demands an exact result.
    const Case cases[] = {
        {"HzToMel(700)", HzToMel(700.0f), 2595.0f * std::log10(2.0f), 1e-3f},
        {"HzToMel(0)", HzToMel(0.0f), 0.0f, 0.0f},
        {"HzToMel(1000)", HzToMel(1000.0f), 999.99f, 0.05f},
        {"HzToBark(1000)", HzToBark(1000.0f), 8.51f, 0.01f},
        {"BarkToHz(6)", BarkToHz(6.0f), 600.0f * std::sinh(1.0f), 1e-3f},
        {"CriticalBandwidth(0)", CriticalBandwidth(0.0f), 100.0f, 1e-4f},
        {"CriticalBandwidth(1000)", CriticalBandwidth(1000.0f), 162.2f, 0.1f},
        {"ThresholdInQuiet(1000)", ThresholdInQuiet(1000.0f), 3.37f, 0.01f},
        {"SpreadingFunction(-0.474)", SpreadingFunction(-0.474f), 15.81f - 17.5f, 1e-4f},
        {"HzToErbRate(1000)", HzToErbRate(1000.0f), 15.62f, 0.01f},
        {"ThresholdCurve(1000)", ThresholdCurve(1000.0f),
         2.4f - 0.5f + 4.0f * std::exp(-2.4f * 0.09f) + 2.0f * std::exp(-2.4f) -
             4.0f * std::exp(-3.2f) + 13.0f * std::exp(-3.84f),
         1e-4f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, c.tolerance) << c.name;
}

TEST(AuditoryScale, InversePairsRoundTrip) {
    for (float f : {50.0f, 440.0f, 1000.0f, 3000.0f, 7999.0f}) {
        // The way to Bark is written out because HzToBark is another formula: it gives 8.51 at
        // 1000 Hz, where 6 * asinh(1000/600) is 7.70.
        EXPECT_NEAR(BarkToHz(6.0f * std::asinh(f / 600.0f)), f, f * 1e-5f);
        EXPECT_NEAR(ErbRateToHz(HzToErbRate(f)), f, f * 1e-4f);
        EXPECT_NEAR(ErbRateToHzPrecise(HzToErbRatePrecise(f)), f, f * 1e-12);
        EXPECT_NEAR(BarkToHzPrecise(6.0 * std::asinh(f / 600.0)), f, f * 1e-12);
    }
}

TEST(AuditoryScale, MaskingCurveIsTheThresholdCurveInKilohertz) {
    for (double f : {0.1, 1.0, 4.0, 12.0})
        EXPECT_NEAR(MaskingCurveKhz(f), ThresholdCurve(f * 1000.0), 1e-4);
    // The curve has no finite value at 0 Hz, which is why the loop starts at 0.1 kHz.
    EXPECT_TRUE(std::isinf(ThresholdCurve(0.0f)));
}

}  // namespace
}  // namespace kelvora
