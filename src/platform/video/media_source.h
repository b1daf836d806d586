// A video file opened for showing its pictures: which streams it holds, its
// duration, absolute seeking and frame-by-frame decoding into 24-bit RGB.
// FFmpeg stays behind this header.
//
// Media times are signed counts of 100 ns (kTicksPerSecond) from the file's
// first video frame (from the file's start without video). The frame "at" a
// time is the one whose display interval holds it: the last frame that starts
// at or before the time (the first frame for earlier times, the last for
// later ones).
//
//   video::MediaSource source;
//   if (source.Open(path) != video::OpenStatus::kOk) ...;
//   source.Duration();                      // 100 ns
//   if (source.HasVideo() && source.SeekToFrame(25'000'000)) {   // 2.5 s
//       video::RgbImage picture;
//       source.ConvertFrame(picture);       // the frame shown at 2.5 s
//       while (source.NextFrame()) ...      // the following frames, FrameTime()
//   }
//
// One thread at a time uses a source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/video/picture.h"

namespace kelvora::video {

constexpr std::int64_t kTicksPerSecond = 10'000'000;

enum class OpenStatus {
    kOk,
    kNotFound,     // no file at the path, or it cannot be read
    kNotMedia,     // a file, but no media format recognised in it
    kNoStream,     // media, but neither a decodable video stream nor an audio stream
    kNoLibraries,  // FFmpeg's libraries cannot be loaded: no file can be read
};

// Why a file did not open, in words for the user ("" for kOk).
const char* OpenStatusText(OpenStatus status);

class MediaSource {
  public:
    MediaSource();
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    // Opens the file at `path` (bytes as the file system takes them; never read
    // as a URL or a protocol). Whatever was open before is released first.
    OpenStatus Open(const std::string& path);
    // Releases the file and the decoder.
    void Close();

    bool HasVideo() const;          // a video stream that can be decoded
    bool HasAudio() const;          // an audio stream (never decoded: pictures only)
    std::int64_t Duration() const;  // 100 ns; 0 when unknown
    // Absolute seeking works and the duration is known.
    bool CanSeek() const;
    // Frame size in pixels and the width-to-height ratio of the picture as
    // shown (pixel aspect applied); 0 without video.
    int Width() const;
    int Height() const;
    double DisplayAspect() const;
    // The nominal interval between frames (100 ns).
    std::int64_t FrameInterval() const;

    // Decodes forward from the key frame at or before `time` and holds the frame
    // at `time`; the frames between are decoded but not converted. False when
    // there is no video or nothing could be decoded.
    bool SeekToFrame(std::int64_t time);
    // Holds the next frame in display order; false at the end or on an error
    // (the frame held before stays).
    bool NextFrame();
    // True when a frame is held and it is the frame at `time`.
    bool HoldsFrameAt(std::int64_t time) const;
    // The held frame's start (100 ns); -1 when none is held.
    std::int64_t FrameTime() const;
    // The held frame as RGB; false when none is held.
    bool ConvertFrame(RgbImage& out);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelvora::video
