// The pose keypoint data of a recording's cameras and the annotations made
// from them, as free functions taking the view:
//
//   OnReadCudaPoseData(view);      // "Read Cuda Pose data": each camera's tables
//   OnReadHandMotionLabels(view);  // the gesture label files of three channels
//   OnSetNeutralPose(view);        // head angles relative to the marked segment
#pragma once

namespace kelvora {

class CKelvoraView;

// Command 33173: finds each camera's pose tables beside the recording (or
// asks for them), reads them with their minute continuations into the
// tracker's skeleton frames, computes the eye openness and shows the
// head- and body-motion panels. One camera per open video group (one or
// two), three otherwise. A cancelled question keeps the cameras read, whose
// times move back by the time shift of their group's first video.
void OnReadCudaPoseData(CKelvoraView& view);

// Command 33169: the left- and right-hand gesture label files of channels 1
// to 3 from "hand/" beside the recording (or "gesture/hand/" two folders up)
// as new label tiers, each followed by its minute files.
void OnReadHandMotionLabels(CKelvoraView& view);

// Command 33166: the marked segment becomes the neutral pose; head angles
// are re-expressed relative to it and torso angles centred on it. Nothing is
// redrawn. Without a marked segment a message asks for one.
void OnSetNeutralPose(CKelvoraView& view);

// Registers the pose commands on the view.
void RegisterPoseCommands(CKelvoraView& view);

}  // namespace kelvora
