// The eyelid gap of each pose-keypoint frame, from the face points of the
// pose estimator (tenths of a pixel): right eye points 38 and 40, left eye
// points 43 and 47, each used only when the upper point's reliability is above
// 5 and both x are above 0; the larger gap counts, -10000 when neither eye is
// usable. The eye-blink segmentation and the painter read the values.
//
//   ComputeEyeOpenness(device);   // after the pose reader filled the frames
#pragma once

namespace kelvora {

// Fills myAudioTracker->eyeOpenness[device] for every skeleton frame of the
// device (the table grows to the frame count when it is shorter). Returns 0,
// -1 for a device number outside the tracker's devices.
int ComputeEyeOpenness(int device);

}  // namespace kelvora
