// The working power thresholds of an analysis record, estimated from a stretch
// of background frames. The frame loop and the parameter loader run it on
// frames 30 to 100 when "[power threshold]" is automatic; the noise-interval
// command, the online engine and the batch tools run it on any frame range.
//
//   EstimatePowerThresholds(rec, 30, 100);
//   bool sonorant = rec.sonorantPower[i] > rec.options.powerThreshold;
#pragma once

namespace kelvora {

struct FeatExtr;

// The frames taken as background when the thresholds are automatic.
constexpr int kNoiseFirstFrame = 30;
constexpr int kNoiseLastFrame = 100;

// Noise levels are the truncated means (dB x 100) of the frames startFrame ..
// endFrame whose value is -9999 or above. The sonorant-band level (0 when no
// frame counts) plus 600 first becomes all four thresholds; then each of the
// whole, mid and high bands with at least one counted frame sets its own noise
// level and threshold (+600, +600, +1500). Does nothing when endFrame is above
// the frame count (nstotal / frameshift), beyond the sized tracks, or when
// either argument is negative.
void EstimatePowerThresholds(FeatExtr& rec, int startFrame, int endFrame);

// The working thresholds as the analysis configuration asks: estimated from
// the background frames when "[power threshold]" is automatic, else all three
// band thresholds take the setting.
void SetConfiguredPowerThresholds(FeatExtr& rec);

}  // namespace kelvora
