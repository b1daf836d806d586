/*
 * Converts frequencies between Hz and the Bark, ERB-rate and mel scales, and evaluates
 * hearing-threshold, bandwidth and spreading curves. The functions keep no state, and some
 * conversions exist in both float and double.
 */
#include "analysis/frame/auditory_scale.h"

#include <cmath>

namespace kelvora {

// Takes kHz, unlike ThresholdCurve, which divides Hz by 1000 first. The frequency must be above
// zero, as the negative power has no finite value there.
double MaskingCurveKhz(double f) {
    return 2.4 * std::pow(f, -0.8) - 0.5 + 4.0 * std::exp(-2.4 * (f - 1.3) * (f - 1.3)) +
           2.0 * std::exp(-2.4 * (f - 2.0) * (f - 2.0)) -
           4.0 * std::exp(-0.2 * (f - 5.0) * (f - 5.0)) +
           13.0 * std::exp(-0.06 * (f - 9.0) * (f - 9.0));
}

double BarkToHzPrecise(double z) {
    return 600.0 * std::sinh(z / 6.0);
}

double HzToErbRatePrecise(double f) {
    return 21.4 * std::log10(0.00437 * f + 1.0);
}

double ErbRateToHzPrecise(double e) {
    return (std::pow(10.0, e / 21.4) - 1.0) / 0.00437;
}

float ThresholdCurve(float f) {
    return static_cast<float>(MaskingCurveKhz(f / 1000.0f));
}

float HzToBark(float f) {
    float r = f / 7500.0f;
    return 13.0f * std::atan(0.00076f * f) + 3.5f * std::atan(r * r);
}

// Not the inverse of HzToBark, which uses another formula: 1000 Hz becomes about 8.51 Bark, which
// comes back as roughly 1170 Hz.
float BarkToHz(float z) {
    return 600.0f * std::sinh(z / 6.0f);
}

float CriticalBandwidth(float f) {
    float k = f / 1000.0f;
    return 25.0f + 75.0f * std::pow(1.0f + 1.4f * k * k, 0.69f);
}

float ThresholdInQuiet(float f) {
    float k = f / 1000.0f;
    return 3.64f * std::pow(k, -0.8f) - 6.5f * std::exp(-0.6f * (k - 3.3f) * (k - 3.3f)) +
           0.001f * k * k * k * k;
}

// Peaks near 0 around x = 0, then falls by about 25 per unit below and 10 above.
float SpreadingFunction(float x) {
    float d = x + 0.474f;
    return 15.81f + 7.5f * d - 17.5f * std::sqrt(1.0f + d * d);
}

float HzToErbRate(float f) {
    return 21.4f * std::log10(0.00437f * f + 1.0f);
}

float ErbRateToHz(float e) {
    return (std::pow(10.0f, e / 21.4f) - 1.0f) / 0.00437f;
}

float HzToMel(float f) {
    return 2595.0f * std::log10(1.0f + f / 700.0f);
}

}  // namespace kelvora
