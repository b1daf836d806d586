// The neutral head and torso pose: head angles re-expressed as rotations
// relative to the mean pose of a segment, torso angles centred on theirs.
//
//   SetNeutralHeadPose(d, from, to);   // neutralYaw/Pitch/Roll of d, every sample turned
//   CentreTorsoOnSegment(d, from, to);
//
// Angles are tenths of a degree; segment times are seconds since 1970, as the
// samples' own times (seconds + milliseconds / 1000).
#pragma once

#include "linalg/matrix.h"

namespace kelvora {

// The rotation of (yaw, pitch, roll) in radians, a 3 x 3 real matrix indexed
// from 1 that the caller frees with linalg::FreeMatrix:
//   row 1: cos p cos r,  cos y sin r + sin y sin p cos r,  sin y sin r - cos y sin p cos r
//   row 2: -cos p sin r, cos y cos r - sin y sin p sin r,  sin y cos r + cos y sin p sin r
//   row 3: sin p,        -sin y cos p,                     cos y cos p
linalg::Matrix PoseRotation(double yaw, double pitch, double roll);

// Angles of a rotation made by PoseRotation, in tenths of a degree (truncated):
// pitch = asin(M31), yaw = atan2(-M32, M33), roll = atan2(-M21, M11).
struct PoseAngles {
    int yaw = 0, pitch = 0, roll = 0;
};
PoseAngles AnglesOfRotation(const linalg::Matrix& m);

// Into -1800..1800: below -1800 adds 3600, above 1800 subtracts 3600.
int WrapTenthsOfDegree(int angle);

// Head device d: the truncated mean angles of its samples in [from, to]
// become its neutral angles, and every sample becomes R x N^-1 of its own
// rotation R and the neutral one N. A device without samples in the segment
// is left as it is. False then.
bool SetNeutralHeadPose(int device, double from, double to);

// Torso device d: the truncated mean angles of its samples in [from, to] are
// subtracted from every sample and the results wrapped. False without
// samples in the segment.
bool CentreTorsoOnSegment(int device, double from, double to);

}  // namespace kelvora
