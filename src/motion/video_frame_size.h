// The pixel size of each video or pose device's frames, read from the devices'
// frame index files; 1080 x 1080 while no size has been read. The room view
// and the pose figure leave room for the first two devices' frames.
//
//   videoFrameWidth[device] = width;   // the video readers
//   int space = videoFrameWidth[0] + videoFrameWidth[1] + 20;
#pragma once

namespace kelvora {

constexpr int kVideoDevices = 8;
constexpr int kDefaultVideoFrameSize = 1080;  // pixels, when unknown

extern int videoFrameWidth[kVideoDevices];   // pixels
extern int videoFrameHeight[kVideoDevices];  // pixels

}  // namespace kelvora
