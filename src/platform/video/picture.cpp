/*
 * Resizes a packed RGB picture through FFmpeg's swscale, with a context made and freed within the
 * call; each failure leaves `out` empty.
 */
#include "platform/video/picture.h"

#include "platform/video/video_libraries.h"

namespace kelvora::video {

bool ScaleImage(const RgbImage& in, int width, int height, RgbImage& out) {
    // The byte count matters too: sws_scale goes by stride and height and would read past a
    // shorter buffer.
    if (in.Empty() || width <= 0 || height <= 0 ||
        in.rgb.size() < static_cast<std::size_t>(in.width) * in.height * 3) {
        out = RgbImage{};
        return false;
    }
    if (width == in.width && height == in.height) {
        out = in;
        return true;
    }
    const FfmpegFunctions* av = Ffmpeg();
    if (av == nullptr) {
        out = RgbImage{};
        return false;
    }
    // Both sides must shrink for area averaging: 200 x 100 to 100 x 200 takes bilinear.
    const bool shrinking = width < in.width && height < in.height;
    SwsContext* sws = av->sws_getContext(
        in.width, in.height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_RGB24,
        (shrinking ? SWS_AREA : SWS_BILINEAR) | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (sws == nullptr) {
        out = RgbImage{};
        return false;
    }
    // Overwrites the pixels of `out`, so `in` must be another object here; data() is taken only
    // after this allocation.
    out.Resize(width, height);
    const std::uint8_t* src[4] = {in.rgb.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {3 * in.width, 0, 0, 0};
    std::uint8_t* dst[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {3 * width, 0, 0, 0};
    const int rows = av->sws_scale(sws, src, srcStride, 0, in.height, dst, dstStride);
    av->sws_freeContext(sws);
    if (rows != height) {
        out = RgbImage{};
        return false;
    }
    return true;
}

}  // namespace kelvora::video
