// Pictures of the video layer: 24-bit RGB images in plain memory, and their
// scaling to the size a picture is shown at.
//
//   video::RgbImage frame;                       // from MediaSource::ConvertFrame
//   video::RgbImage shown;
//   video::ScaleImage(frame, 133, 100, shown);   // the picture for a 133 x 100 place
//   const std::uint8_t* p = shown.Row(y) + 3 * x;  // red, green, blue
#pragma once

#include <cstdint>
#include <vector>

namespace kelvora::video {

// A picture of width x height pixels, 3 bytes (red, green, blue) per pixel, rows
// top to bottom without padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    bool Empty() const { return width <= 0 || height <= 0; }
    void Resize(int w, int h) {
        width = w;
        height = h;
        rgb.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
    }
    std::uint8_t* Row(int y) { return rgb.data() + static_cast<std::size_t>(y) * width * 3; }
    const std::uint8_t* Row(int y) const {
        return rgb.data() + static_cast<std::size_t>(y) * width * 3;
    }
};

// Scales `in` to width x height into `out` (area averaging when shrinking,
// bilinear when growing). False, with `out` empty, when either size is empty or
// the scaling library cannot be loaded.
bool ScaleImage(const RgbImage& in, int width, int height, RgbImage& out);

}  // namespace kelvora::video
