/*
 * Reduces the face points of each pose frame to one number, the wider of the two eyelid gaps, and
 * stores it at the frame's own index in the tracker. SegmentEyeBlinks later reads both tables side
 * by side, so the indices must keep matching.
 */
#include "motion/eye_openness.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "analysis/tracker/audio_tracker.h"

namespace kelvora {

namespace {

constexpr int16_t kUnknown = -10000;
constexpr int kRightUpper = 38, kRightLower = 40;
constexpr int kLeftUpper = 43, kLeftLower = 47;
constexpr int kMinReliability = 5;  // exclusive

// The truncated distance of two face points; none when they are not usable.
std::optional<int> EyelidGap(const SkeletonFrame& f, int upper, int lower) {
    if (f.faceX[upper] <= 0 || f.faceX[lower] <= 0) return std::nullopt;
    if (f.faceReliability[upper] <= kMinReliability) return std::nullopt;
    const double dx = f.faceX[upper] - f.faceX[lower];
    const double dy = f.faceY[upper] - f.faceY[lower];
    // Offsets of 30 and 40 give 50; fractions are dropped.
    return static_cast<int>(std::sqrt(dx * dx + dy * dy));
}

}  // namespace

int ComputeEyeOpenness(int device) {
    if (device < 0 || device >= kTrackerMotionDevices) return -1;
    AudioTracker& t = *myAudioTracker;
    const std::vector<SkeletonFrame>& frames = t.skeletonFrames[device];
    const int count = std::clamp(t.skeletonFrameCount[device], 0, static_cast<int>(frames.size()));
    std::vector<int16_t>& eyes = t.eyeOpenness[device];
    // The table only grows; entries past count keep what an earlier run left there.
    if (static_cast<int>(eyes.size()) < count) eyes.resize(count, kUnknown);
    for (int i = 0; i < count; ++i) {
        int value = kUnknown;
        if (const auto right = EyelidGap(frames[i], kRightUpper, kRightLower)) value = *right;
        if (const auto left = EyelidGap(frames[i], kLeftUpper, kLeftLower)) {
            // The wider eye wins, so a single closed eye does not lower the value: gaps of 40 and
            // 120 give 120.
            if (value == kUnknown || value < *left) value = *left;
        }
        // The cap keeps a very large distance from wrapping to a negative number in the cast.
        eyes[i] = static_cast<int16_t>(std::min(value, 32767));
    }
    return 0;
}

}  // namespace kelvora
