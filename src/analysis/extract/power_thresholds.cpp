/*
 * Averages stored band powers over a stretch of background frames and writes noise levels and
 * working thresholds into the record's options. The sonorant band first supplies one threshold for
 * all bands; the mid, high and whole bands then replace their share where they hold measured
 * values. The power tracks must be filled for the stretch beforehand, since they are only read
 * here. A configured setting skips the averaging.
 */
#include "analysis/extract/power_thresholds.h"

#include <algorithm>
#include <optional>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"

namespace kelvora {

namespace {

// Frames at or above this value carry a measured power.
constexpr int kLowestMeasured = -9999;
constexpr int kThresholdMargin = 600;  // dB x 100 above the noise level
constexpr int kHighThresholdMargin = 1500;

// Truncated mean of the measured values of t[a .. e], or none.
std::optional<int> MeanOfMeasured(const FrameTrack& t, int a, int e) {
    // The sum is 64-bit because 16-bit values can exceed the int range after about 65,000 frames.
    long long sum = 0;
    int count = 0;
    for (int i = a; i <= e; ++i) {
        if (t[i] >= kLowestMeasured) {
            sum += t[i];
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    // Integer division drops the fraction toward zero, so a sum of -2001 over 2 frames gives
    // -1000.
    return static_cast<int>(sum / count);
}

short ToShort(int v) {
    return static_cast<short>(std::clamp(v, -32768, 32767));
}

// Sets a band's noise level and threshold when the band has measured frames.
void SetBand(const FrameTrack& t, int a, int e, int margin, short& level, short& threshold) {
    if (std::optional<int> mean = MeanOfMeasured(t, a, e)) {
        level = ToShort(*mean);
        threshold = ToShort(*mean + margin);
    }
}

}  // namespace

void EstimatePowerThresholds(FeatExtr& rec, int startFrame, int endFrame) {
    if (startFrame < 0 || endFrame < 0 || rec.frameshift <= 0) return;
    if (endFrame > FrameCount(rec)) return;
    for (const FrameTrack* t : {&rec.sonorantPower, &rec.power, &rec.midPower, &rec.highPower}) {
        // endFrame is itself read, so it must be a valid index; a value equal to the frame count
        // passes the test above but is stopped here when the tracks are exactly that long.
        if (static_cast<size_t>(endFrame) >= t->size()) return;
    }
    FeatExtrOptions& o = rec.options;
    int a = startFrame, e = endFrame;
    o.sonorantNoiseLevel = ToShort(MeanOfMeasured(rec.sonorantPower, a, e).value_or(0));
    short common = ToShort(o.sonorantNoiseLevel + kThresholdMargin);
    // This has to precede the SetBand calls: a band without measured frames leaves its threshold
    // alone and so keeps this common value, which is 600 when the sonorant band has none either.
    o.powerThreshold = o.powerMfThreshold = o.powerHfThreshold = o.powerAfThreshold = common;
    SetBand(rec.midPower, a, e, kThresholdMargin, o.midNoiseLevel, o.powerMfThreshold);
    SetBand(rec.highPower, a, e, kHighThresholdMargin, o.highNoiseLevel, o.powerHfThreshold);
    SetBand(rec.power, a, e, kThresholdMargin, o.powerNoiseLevel, o.powerAfThreshold);
}

void SetConfiguredPowerThresholds(FeatExtr& rec) {
    FeatExtrOptions& o = rec.options;
    if (o.powerThresholdSetting == kEstimatedPowerThreshold) {
        EstimatePowerThresholds(rec, kNoiseFirstFrame, kNoiseLastFrame);
    } else {
        o.powerThreshold = o.powerHfThreshold = o.powerAfThreshold = o.powerThresholdSetting;
    }
}

}  // namespace kelvora
