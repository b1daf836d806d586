/*
 * Turns recorded angles into angles about a rest pose, in place in the shared tracker's sample
 * lists. Both entry points first take the mean of a time segment and change nothing when it holds
 * no sample. The head then goes through rotation matrices, because its three angles do not combine
 * by subtraction, while the torso simply subtracts. The whole stored list is rewritten, not just
 * the segment, so a second call measures angles that were already turned or centred.
 */
#include "motion/neutral_pose.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "analysis/tracker/audio_tracker.h"

namespace kelvora {

namespace {

constexpr double kTenthsPerRadian = 1800.0 / std::numbers::pi;

double Radians(int tenths) {
    return tenths / 1800.0 * std::numbers::pi;
}

bool ValidDevice(int device) {
    return device >= 0 && device < kTrackerMotionDevices;
}

double SampleTime(const HeadSample& s) {
    return s.seconds + s.ms / 1000.0;
}

// The truncated means of the samples from the first up to the last not
// later than `to` that lie at or after `from`; none when there are none.
std::optional<PoseAngles> SegmentMeans(const std::vector<HeadSample>& samples, int count,
                                       double from, double to) {
    double yaw = 0.0, pitch = 0.0, roll = 0.0;
    int n = 0;
    // The loop ends at the first sample later than `to`, so the samples must be in time order; one
    // that follows a later sample would not be counted.
    for (int i = 0; i < count && SampleTime(samples[i]) <= to; ++i) {
        if (SampleTime(samples[i]) < from) continue;
        yaw += samples[i].yaw;
        pitch += samples[i].pitch;
        roll += samples[i].roll;
        ++n;
    }
    if (n == 0) return std::nullopt;
    return PoseAngles{static_cast<int>(yaw / n), static_cast<int>(pitch / n),
                      static_cast<int>(roll / n)};
}

// The samples of a head or torso device and their means over the segment.
struct DeviceSegment {
    // A reference to the tracker's own list, through which the callers rewrite the samples; the
    // mean beside it is a copy and stays fixed meanwhile.
    std::vector<HeadSample>& samples;
    int count;
    std::optional<PoseAngles> mean;
};

DeviceSegment SegmentOf(std::vector<HeadSample>& samples, int storedCount, double from, double to) {
    // The stored count is bounded by the list's real size, so no loop over the segment can index
    // past its end.
    const int count = std::clamp(storedCount, 0, static_cast<int>(samples.size()));
    return {samples, count, SegmentMeans(samples, count, from, to)};
}

}  // namespace

linalg::Matrix PoseRotation(double y, double p, double r) {
    linalg::Matrix m = linalg::NewRealMatrix(3, 3);
    const double cy = std::cos(y), sy = std::sin(y);
    const double cp = std::cos(p), sp = std::sin(p);
    const double cr = std::cos(r), sr = std::sin(r);
    m.re[1][1] = cp * cr;
    m.re[1][2] = cy * sr + sy * sp * cr;
    m.re[1][3] = sy * sr - cy * sp * cr;
    m.re[2][1] = -cp * sr;
    m.re[2][2] = cy * cr - sy * sp * sr;
    m.re[2][3] = sy * cr + cy * sp * sr;
    m.re[3][1] = sp;
    m.re[3][2] = -sy * cp;
    m.re[3][3] = cy * cp;
    return m;
}

PoseAngles AnglesOfRotation(const linalg::Matrix& m) {
    // Rounding may carry M31 a hair past 1.
    const double pitch = std::asin(std::clamp(m.re[3][1], -1.0, 1.0));
    // Both arguments carry the factor cos p, which is not negative for a pitch from asin, so it
    // cancels and the quadrant of the yaw is kept.
    const double yaw = std::atan2(-m.re[3][2], m.re[3][3]);
    const double roll = std::atan2(-m.re[2][1], m.re[1][1]);
    return {static_cast<int>(yaw * kTenthsPerRadian), static_cast<int>(pitch * kTenthsPerRadian),
            static_cast<int>(roll * kTenthsPerRadian)};
}

int WrapTenthsOfDegree(int angle) {
    // One turn is added or removed, which is enough for the difference of two angles within
    // -1800..1800: 2000 becomes -1600.
    if (angle < -1800) return angle + 3600;
    if (angle > 1800) return angle - 3600;
    return angle;
}

bool SetNeutralHeadPose(int device, double from, double to) {
    if (!ValidDevice(device)) return false;
    AudioTracker& t = *myAudioTracker;
    const DeviceSegment segment =
        SegmentOf(t.headMotion[device], t.headMotionCount[device], from, to);
    if (!segment.mean) return false;
    const PoseAngles* mean = &*segment.mean;
    t.neutralYaw[device] = static_cast<int16_t>(mean->yaw);
    t.neutralPitch[device] = static_cast<int16_t>(mean->pitch);
    t.neutralRoll[device] = static_cast<int16_t>(mean->roll);

    // The neutral rotation is built from the same truncated mean that was just stored, so the
    // stored angles describe exactly the pose the samples are turned against.
    linalg::Matrix neutral =
        PoseRotation(Radians(mean->yaw), Radians(mean->pitch), Radians(mean->roll));
    linalg::Matrix inverse = linalg::NewRealMatrix(3, 3);
    linalg::InvertMatrix(neutral, inverse);
    linalg::Matrix relative = linalg::NewRealMatrix(3, 3);
    for (int i = 0; i < segment.count; ++i) {
        HeadSample& s = segment.samples[i];
        linalg::Matrix own = PoseRotation(Radians(s.yaw), Radians(s.pitch), Radians(s.roll));
        // The order matters, as rotations do not commute. A sample equal to the neutral pose gives
        // the identity, up to rounding, and so angles of 0. `relative` is reused for each sample,
        // while `own` is allocated anew and freed in each pass.
        linalg::MultiplyRealMatrices(own, inverse, relative);
        linalg::FreeMatrix(own);
        const PoseAngles a = AnglesOfRotation(relative);
        s.yaw = static_cast<int16_t>(WrapTenthsOfDegree(a.yaw));
        s.pitch = static_cast<int16_t>(WrapTenthsOfDegree(a.pitch));
        s.roll = static_cast<int16_t>(WrapTenthsOfDegree(a.roll));
    }
    linalg::FreeMatrix(relative);
    linalg::FreeMatrix(inverse);
    linalg::FreeMatrix(neutral);
    return true;
}

bool CentreTorsoOnSegment(int device, double from, double to) {
    if (!ValidDevice(device)) return false;
    AudioTracker& t = *myAudioTracker;
    const DeviceSegment segment =
        SegmentOf(t.torsoMotion[device], t.torsoMotionCount[device], from, to);
    if (!segment.mean) return false;
    const PoseAngles* mean = &*segment.mean;
    for (int i = 0; i < segment.count; ++i) {
        HeadSample& s = segment.samples[i];
        // The difference is taken as an int and wrapped before it is narrowed to 16 bits: yaw 1700
        // with a mean of -300 gives 2000, stored as -1600.
        s.yaw = static_cast<int16_t>(WrapTenthsOfDegree(s.yaw - mean->yaw));
        s.pitch = static_cast<int16_t>(WrapTenthsOfDegree(s.pitch - mean->pitch));
        s.roll = static_cast<int16_t>(WrapTenthsOfDegree(s.roll - mean->roll));
    }
    return true;
}

}  // namespace kelvora
