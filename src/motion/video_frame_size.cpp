/*
 * Keeps one width and height per device, at the default until the first line of a frame index
 * supplies others.
 */
#include "motion/video_frame_size.h"

#include <cstdio>
#include <string>

#include "platform/sys/line_reader.h"

namespace kelvora {

int videoFrameWidth[kVideoDevices] = {
    kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize,
    kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize};
int videoFrameHeight[kVideoDevices] = {
    kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize,
    kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize, kDefaultVideoFrameSize};

void ReadVideoFrameSize(const std::string& indexPath, int device) {
    if (device < 0 || device >= kVideoDevices) return;
    int width = 0;
    int height = 0;
    sys::LineReader in;
    std::string line;
    if (in.Open(indexPath) && in.ReadLine(line))
        std::sscanf(line.c_str(), "%d %d", &width, &height);
    // A width of 0 also covers a file that can't be opened and a line that doesn't begin with a
    // number, since both values start at 0.
    if (width == 0) {
        videoFrameWidth[device] = kDefaultVideoFrameSize;
        videoFrameHeight[device] = kDefaultVideoFrameSize;
        return;
    }
    // The two values are taken separately: "640" alone sets the width and keeps the former height,
    // and a negative width keeps the former width.
    if (width > 0) videoFrameWidth[device] = width;
    if (height > 0) videoFrameHeight[device] = height;
}

}  // namespace kelvora
