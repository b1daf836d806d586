// VideoPlayer: one video file shown in a rectangle of the view's window, in
// step with the recording beside it. The player decodes (platform/video) and
// keeps the current frame and where it goes; the window it shows in paints
// that picture, told through VideoWindow whenever the picture or its place
// changes.
//
//   VideoPlayer player(&window);               // Closed; no decoder yet
//   if (player.Open(path) == S_OK) {           // Stopped
//       player.Mute();
//       player.Seek(20'000'000);               // 2 s: that frame becomes the picture
//       VideoRect r{10, 10, 210, 110};
//       player.UpdateVideoWindow(&r);          // letter-boxed into r
//       player.Run();                          // frames follow the clock
//       player.Pause();
//   }
//
// Every operation runs on the window's thread. While the player runs, a
// decode thread of its own replaces the picture frame by frame and calls
// VideoWindow::PictureChanged from that thread. Media times are signed
// counts of 100 ns. Results are the codes below; a call in the wrong state
// changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/video/media_source.h"
#include "platform/video/picture.h"

namespace kelvora {

namespace video {
class MediaSource;
class Playback;
}  // namespace video

// Result codes of the player's operations (negative: failure).
using VideoResult = std::int32_t;
constexpr VideoResult S_OK = 0;
constexpr VideoResult VFW_E_WRONG_STATE = static_cast<VideoResult>(0x80040227u);
constexpr VideoResult E_UNEXPECTED = static_cast<VideoResult>(0x8000FFFFu);
constexpr VideoResult VFW_E_CANNOT_RENDER = static_cast<VideoResult>(0x80040218u);
constexpr VideoResult E_POINTER = static_cast<VideoResult>(0x80004003u);
// No file at the path (or it cannot be read).
constexpr VideoResult kVideoFileNotFound = static_cast<VideoResult>(0x80070002u);
// The file could not be decoded at the position asked for.
constexpr VideoResult kVideoDecodeFailed = static_cast<VideoResult>(0x80004005u);

enum class VideoState { Running = 0, Paused = 1, Stopped = 2, Closed = 3 };

// Seeking capabilities (seekCaps).
constexpr std::uint32_t AM_SEEKING_CanSeekAbsolute = 0x1;
constexpr std::uint32_t AM_SEEKING_CanGetDuration = 0x20;

// Volume in hundredths of a decibel: 0 full, kVideoSilent silent.
constexpr int kVideoSilent = -10000;

// A rectangle in the window's client coordinates; right and bottom one past
// the last pixel.
struct VideoRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool AllZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    friend bool operator==(const VideoRect&, const VideoRect&) = default;
};

// The largest rectangle of width-to-height ratio `aspect` centred in `r`;
// `r` itself when the aspect is unknown (0) or `r` is empty.
VideoRect LetterBox(double aspect, const VideoRect& r);

class VideoPlayer;

// The window a player shows in, as its owner gives it.
class VideoWindow {
  public:
    virtual ~VideoWindow() = default;
    // The window's client area (the picture's place when none is given).
    virtual VideoRect ClientRect() const = 0;
    // The player's picture or its place changed: the window shows
    // player.Shown() again. Called on the window's thread by the player's
    // operations and on the player's decode thread while it runs.
    virtual void PictureChanged(VideoPlayer& player) = 0;
};

// What a player shows: `place` is the rectangle it was given (all zero:
// hidden); the frame, scaled to `picture` (letter-boxed in `place`), is
// `image`, null while no frame is decoded or no picture is shown.
struct VideoShown {
    VideoRect place;
    VideoRect picture;
    const video::RgbImage* image = nullptr;
};

class VideoPlayer {
  public:
    explicit VideoPlayer(VideoWindow* window);
    ~VideoPlayer();  // stops the decode thread, then releases the file
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Releases the previous file (state Closed, no capabilities, no audio),
    // then opens `path`: S_OK and Stopped; kVideoFileNotFound for a path
    // that cannot be read; VFW_E_CANNOT_RENDER for a file with neither a
    // video nor an audio stream. A file without video opens but shows nothing.
    VideoResult Open(const std::string& path);
    // Why the last Open failed, in words for the user; "" after a success.
    std::string OpenFailure() const { return video::OpenStatusText(openStatus_); }
    VideoResult Run();    // from Paused or Stopped
    VideoResult Pause();  // from Running
    VideoResult Stop();   // from Running or Paused
    // Places the picture letter-boxed in `r` (client coordinates); null: the
    // whole client area; all zero: hidden. S_OK and nothing else without video.
    VideoResult UpdateVideoWindow(const VideoRect* r);
    // Moves to `position` (clamped to the file) and keeps the state; a
    // stopped or paused player shows the frame there. E_UNEXPECTED before a
    // file is open.
    VideoResult Seek(std::int64_t position);
    VideoResult GetDuration(std::int64_t* duration) const;
    VideoResult GetPosition(std::int64_t* position) const;
    bool CanSeek() const;
    // Sets `muted` and applies the volume; there is no unmute.
    VideoResult Mute();
    // Stores `volume` (0.01 dB) and applies it.
    VideoResult SetVolume(int volume);
    // Applies kVideoSilent when muted, else `volume`. No sound is played
    // (every video is muted by its panel), so this only keeps the state.
    VideoResult ApplyVolume();

    // The picture as it shows now (window's thread; valid until the next call
    // on this player).
    VideoShown Shown();
    // Width-to-height ratio of the picture; 0 without video.
    double Aspect() const;
    bool HasPicture() const { return hasVideo_; }

    VideoState state = VideoState::Closed;
    VideoWindow* const videoWindow;
    std::uint32_t seekCaps = 0;
    int hasAudio = 0;
    int volume = 0;
    int muted = 0;

  private:
    void ReleaseMedia();
    // Starts the clock and the decode thread at position_.
    void StartPlayback();
    void ShowFrame(video::RgbImage&& frame);
    bool Ready() const { return opened_; }

    std::unique_ptr<video::MediaSource> source_;
    std::unique_ptr<video::Playback> playback_;
    bool opened_ = false;
    video::OpenStatus openStatus_ = video::OpenStatus::kOk;
    bool hasVideo_ = false;
    std::int64_t duration_ = 0;
    std::int64_t position_ = 0;  // while not running
    VideoRect place_;            // all zero: hidden

    // The frame last decoded, shared with the decode thread.
    std::mutex frameLock_;
    video::RgbImage frame_;
    std::uint64_t frameVersion_ = 0;

    // The frame scaled to the picture's size, made on the window's thread.
    video::RgbImage scaled_;
    std::uint64_t scaledVersion_ = 0;
};

}  // namespace kelvora
