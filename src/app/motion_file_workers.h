// Installs the motion workers into the view's front ends: the android motion
// file writer ("Save Android Motion" and the list extraction of the analysis
// commands), the eye-blink segmentation of the pose frames ("Segment eye
// blink") and the two pose batch jobs ("Batch Process Cuda", "Batch Convert
// Cuda Txt to Bin"). Until they are installed those front ends do nothing.
#pragma once

namespace kelvora {

void InstallMotionFileWorkers();

}  // namespace kelvora
