#include "motion/video_frame_size.h"

namespace kelvora {

int videoFrameWidth[kVideoDevices] = {
    kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize,
    kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize};
int videoFrameHeight[kVideoDevices] = {
    kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize,
    kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize};

}  // namespace kelvora
