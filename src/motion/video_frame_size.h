// The pixel size of each video or pose device's frames, read from the devices'
// frame index files; 1080 x 1080 while no size has been read. The room view
// and the pose figure leave room for the first two devices' frames.
//
//   videoFrameWidth[device] = width;   // the video readers
//   int space = videoFrameWidth[0] + videoFrameWidth[1] + 20;
#pragma once

#include <string>

namespace kelvora {

constexpr int kVideoDevices = 8;
constexpr int kDefaultVideoFrameSize = 1080;  // pixels, when unknown

extern int videoFrameWidth[kVideoDevices];   // pixels
extern int videoFrameHeight[kVideoDevices];  // pixels

// Takes a device's frame size from the first line of a frame index ("%d %d"):
// a positive first value becomes the width and a positive second value the
// height; both become 1080 when the file is missing or its first value is 0.
// A device outside the table changes nothing.
void ReadVideoFrameSize(const std::string& indexPath, int device);

}  // namespace kelvora
