/*
 * Plays one media file at a time and hands its pictures to a window. Open readies the source, Run
 * starts the playback from position_, and each delivered frame goes through ShowFrame into frame_,
 * after which the window is told that the picture changed. Shown scales that frame to fit the
 * place set by UpdateVideoWindow. frameLock_ guards frame_ and frameVersion_ between delivery and
 * drawing. The playback works on the source while running, so it is stopped before the source is
 * closed or used directly by Seek.
 */
#include "motion/video_player.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/video/media_source.h"
#include "platform/video/playback.h"

namespace kelvora {

VideoRect LetterBox(double aspect, const VideoRect& r) {
    const int w = r.Width();
    const int h = r.Height();
    if (aspect <= 0.0 || w <= 0 || h <= 0) return r;
    int pw = w;
    int ph = h;
    // A place too wide for the picture keeps its height, any other keeps its width: 16:9 in 400 x
    // 400 becomes 400 x 225, starting 87 pixels below the top.
    if (w > h * aspect) {
        pw = std::max(1, static_cast<int>(std::lround(h * aspect)));
    } else {
        ph = std::max(1, static_cast<int>(std::lround(w / aspect)));
    }
    const int left = r.left + (w - pw) / 2;
    const int top = r.top + (h - ph) / 2;
    return VideoRect{left, top, left + pw, top + ph};
}

VideoPlayer::VideoPlayer(VideoWindow* window)
    : videoWindow(window), playback_(std::make_unique<video::Playback>()) {}

VideoPlayer::~VideoPlayer() {
    // The frame callback holds this, so the playback has to end before the members are destroyed.
    playback_->Stop();
}

void VideoPlayer::ReleaseMedia() {
    playback_->Stop();
    // Worked out before hasVideo_ and place_ are cleared; the window is told at the end only if
    // the video had a place on it.
    const bool wasShown = hasVideo_ && !place_.AllZero();
    if (source_) source_->Close();
    opened_ = hasVideo_ = false;
    duration_ = position_ = 0;
    place_ = VideoRect{};
    {
        std::lock_guard<std::mutex> guard(frameLock_);
        frame_ = video::RgbImage{};
        ++frameVersion_;
    }
    scaled_ = video::RgbImage{};
    state = VideoState::Closed;
    seekCaps = 0;
    hasAudio = 0;
    if (wasShown && videoWindow != nullptr) videoWindow->PictureChanged(*this);
}

VideoResult VideoPlayer::Open(const std::string& path) {
    // The earlier file is released first, so a failed open leaves the player Closed, with no
    // duration and no seek flags.
    ReleaseMedia();
    if (!source_) source_ = std::make_unique<video::MediaSource>();
    openStatus_ = source_->Open(path);
    switch (openStatus_) {
        case video::OpenStatus::kOk:
            break;
        case video::OpenStatus::kNotFound:
        case video::OpenStatus::kNoLibraries:
            return kVideoFileNotFound;
        case video::OpenStatus::kNotMedia:
        case video::OpenStatus::kNoStream:
            return VFW_E_CANNOT_RENDER;
    }
    opened_ = true;
    hasVideo_ = source_->HasVideo();
    hasAudio = source_->HasAudio() ? 1 : 0;
    duration_ = source_->Duration();
    if (source_->CanSeek()) seekCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
    ApplyVolume();
    state = VideoState::Stopped;
    return S_OK;
}

VideoResult VideoPlayer::Run() {
    if (state != VideoState::Paused && state != VideoState::Stopped) return VFW_E_WRONG_STATE;
    StartPlayback();
    state = VideoState::Running;
    return S_OK;
}

void VideoPlayer::StartPlayback() {
    playback_->Start(*source_, position_, [this](video::RgbImage&& frame, std::int64_t) {
        ShowFrame(std::move(frame));
    });
}

VideoResult VideoPlayer::Pause() {
    if (state != VideoState::Running) return VFW_E_WRONG_STATE;
    // The position returned by the playback is kept so that Run resumes from there.
    position_ = playback_->Stop();
    state = VideoState::Paused;
    return S_OK;
}

VideoResult VideoPlayer::Stop() {
    if (state != VideoState::Running && state != VideoState::Paused) return VFW_E_WRONG_STATE;
    // When paused, position_ already holds the place. Stopping doesn't rewind, so a later Run
    // continues from it.
    if (state == VideoState::Running) position_ = playback_->Stop();
    state = VideoState::Stopped;
    return S_OK;
}

VideoResult VideoPlayer::UpdateVideoWindow(const VideoRect* r) {
    if (!hasVideo_) return S_OK;
    if (r != nullptr) {
        place_ = *r;
    } else {
        // Without a window the place is all zero, which Shown treats as nothing to draw.
        place_ = videoWindow != nullptr ? videoWindow->ClientRect() : VideoRect{};
    }
    if (videoWindow != nullptr) videoWindow->PictureChanged(*this);
    return S_OK;
}

VideoResult VideoPlayer::Seek(std::int64_t position) {
    if (!Ready()) return E_UNEXPECTED;
    // The inner max keeps the upper bound from falling below 0, as std::clamp needs ordered
    // bounds. With a duration of 3000, a request for 5000 becomes 3000.
    position = std::clamp<std::int64_t>(position, 0, std::max<std::int64_t>(duration_, 0));
    if (state == VideoState::Running) {
        playback_->Stop();
        position_ = position;
        StartPlayback();
        return S_OK;
    }
    // Stored before decoding, so position_ has moved even when kVideoDecodeFailed is returned.
    position_ = position;
    if (!hasVideo_) return S_OK;
    // The frame at the new position becomes the picture (the playback is
    // stopped, so the source is this thread's).
    video::RgbImage frame;
    if (!source_->SeekToFrame(position) || !source_->ConvertFrame(frame)) return kVideoDecodeFailed;
    ShowFrame(std::move(frame));
    return S_OK;
}

VideoResult VideoPlayer::GetDuration(std::int64_t* duration) const {
    if (!Ready()) return E_UNEXPECTED;
    if (duration == nullptr) return E_POINTER;
    *duration = duration_;
    return S_OK;
}

VideoResult VideoPlayer::GetPosition(std::int64_t* position) const {
    if (!Ready()) return E_UNEXPECTED;
    if (position == nullptr) return E_POINTER;
    *position = state == VideoState::Running ? playback_->Position() : position_;
    return S_OK;
}

bool VideoPlayer::CanSeek() const {
    const std::uint32_t needed = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
    return (seekCaps & needed) == needed;
}

VideoResult VideoPlayer::Mute() {
    muted = 1;
    return ApplyVolume();
}

VideoResult VideoPlayer::SetVolume(int v) {
    volume = v;
    return ApplyVolume();
}

VideoResult VideoPlayer::ApplyVolume() {
    return S_OK;
}

double VideoPlayer::Aspect() const {
    return hasVideo_ ? source_->DisplayAspect() : 0.0;
}

void VideoPlayer::ShowFrame(video::RgbImage&& frame) {
    {
        std::lock_guard<std::mutex> guard(frameLock_);
        frame_ = std::move(frame);
        ++frameVersion_;
    }
    // Called after the lock is released, so that a window calling Shown from here can take
    // frameLock_, which is not recursive.
    if (videoWindow != nullptr) videoWindow->PictureChanged(*this);
}

VideoShown VideoPlayer::Shown() {
    VideoShown shown;
    if (!hasVideo_) return shown;
    shown.place = place_;
    if (place_.AllZero()) return shown;
    shown.picture = LetterBox(Aspect(), place_);
    const int w = shown.picture.Width();
    const int h = shown.picture.Height();
    std::lock_guard<std::mutex> guard(frameLock_);
    if (frame_.Empty() || w <= 0 || h <= 0) return shown;
    // Scaling is repeated only for a new frame or a new size; other redraws reuse scaled_.
    if (scaledVersion_ != frameVersion_ || scaled_.width != w || scaled_.height != h) {
        if (!video::ScaleImage(frame_, w, h, scaled_)) return shown;
        scaledVersion_ = frameVersion_;
    }
    // Points into the player itself, so a later Shown or ReleaseMedia can change the image the
    // caller holds.
    shown.image = &scaled_;
    return shown;
}

}  // namespace kelvora
